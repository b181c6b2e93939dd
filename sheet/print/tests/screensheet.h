#pragma once

#include "sheet/print/sheetonscreen.h"

namespace kb::sheet::test {

// A sheet as the windows would show it, for tests that vary single texts; it
// reaches the builders parsed, as readSheetOnScreen() hands it to them.
struct ScreenSheet : SheetSnapshot
{
    ShownTexts shown;

    operator SheetOnScreen() const { return sheetOnScreen(*this, shown); }
};

} // namespace kb::sheet::test

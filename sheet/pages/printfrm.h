#pragma once

#include "sheet/pages/sheetpage.h"

namespace kb::sheet {

// The print window of the sheet (caption "印刷"). Printing from the sheet
// program is not available yet: the window says so, and its `Cmd_受療者票`
// returns to the main window.
class PrintFrm : public SheetPage
{
    Q_OBJECT
public:
    explicit PrintFrm(const QString &monthCaption);

    static QString notAvailableText();
};

} // namespace kb::sheet

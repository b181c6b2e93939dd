#pragma once

#include "batch/batchvalues.h"

class QWidget;

namespace kb {
class Database;
}

namespace kb::batch::test {

// R_一括出力's start without its window, for the programs that stand for it
// in tests and benchmarks: the databases of the installation of
// KERBORA_APPLICATION_PATH, the institution, the form-style switches and the
// margin settings, as the window's start reads them. `window` parents the
// start's messages. False, with the reason on the error output, when the
// databases cannot be opened or the institution has no row.
bool startWithoutWindow(QWidget &window, Database &month, Database &work, BatchValues &values);

} // namespace kb::batch::test

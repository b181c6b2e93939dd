/*
 * Starts scripted input before the event loop and closes kept work tables after it.
 */
#include "report/printingprogram.h"

#include "common/scriptedinput.h"
#include "report/printworktables.h"

#include <QApplication>

namespace kb {

int runPrintingProgram()
{
    startScriptedInput();
    const int code = QApplication::exec();
    PrintWorkTables::closeKept();
    return code;
}

} // namespace kb

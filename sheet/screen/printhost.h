#pragma once

#include "printdata/printdatacontext.h"

// The print window's ties to the main window: the sheet's windows, the
// program's values as the print builders read them, and the ways back.
namespace kb::sheet {

class MeinFrm;

// The program's start-up values, connections and fee settings as one print context.
PrintDataContext sheetPrintContext(MeinFrm &window);

// Gives the main window's page owner what each print window is created with; run once.
void wirePrintWindow(MeinFrm &window);

} // namespace kb::sheet

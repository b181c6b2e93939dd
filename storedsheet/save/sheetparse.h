#pragma once

#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

// The one step that reads the sheet's screen texts: a snapshot of the windows
// (texts as shown) becomes the typed sheet the save, its checks and the print
// documents work with.
namespace kb::sheet {

SheetValue parseSheet(const SheetSnapshot &snapshot);

// The parts, for callers that hold one window's values.
SheetMain parseMain(const MainValues &main);
// The calendar's days with what the value keeps of each beside them (the
// number of the first mark's set and the practitioner number).
void setTechniqueDays(SheetTechnique &technique, const QList<DayCell> &cells);
SheetReceipt parseReceipt(const SheetPrintOptions &options);

} // namespace kb::sheet

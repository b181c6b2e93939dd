#pragma once

#include "storedsheet/save/sheetsnapshot.h"

#include <QString>

class QWidget;

// The one reading of the sheet's four windows into a snapshot: what the save
// stores and what the print window prints come from it.
namespace kb::sheet {

class InsuranceFrm;
class SickFrm;
class TechniqueFrm;

// The four windows of the sheet (any may be null: its values then read empty).
struct SheetWindows
{
    QWidget *main = nullptr; // the main window, read through SheetMainWindow
    TechniqueFrm *technique = nullptr;
    SickFrm *sick = nullptr;
    InsuranceFrm *insurance = nullptr;
};

// The values of the four windows as their controls hold them. A day's second
// set of massage regions reads as the first unless the main window gives a
// second set. The home-visit rows, the program values and the save's own fields
// are left to the caller.
SheetSnapshot readSheetWindows(const SheetWindows &windows);

} // namespace kb::sheet

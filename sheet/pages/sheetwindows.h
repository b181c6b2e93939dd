#pragma once

#include "sheet/save/sheetsnapshot.h"

#include <QString>

class QWidget;

// The one reading of the sheet's four windows into a snapshot: what the save
// stores and what the print window prints come from it.
namespace kb::sheet {

// The four windows of the sheet (any may be null: its values then read empty).
struct SheetWindows
{
    QWidget *main = nullptr;
    QWidget *technique = nullptr; // a TechniqueFrm
    QWidget *sick = nullptr;      // a SickFrm
    QWidget *insurance = nullptr; // an InsuranceFrm
};

// The values of the four windows as their controls hold them. The home-visit
// rows, the program values and the save's own fields are left to the caller.
SheetSnapshot readSheetWindows(const SheetWindows &windows);

// A control's text by name as the document shows it (a button's caption, a
// multi-line box with CR LF line ends); "" when the window has no such control.
QString controlText(const QWidget *window, const QString &name);

} // namespace kb::sheet

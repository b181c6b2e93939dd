#pragma once

#include "platform/database.h"
#include "sheet/save/sheetsnapshot.h"

#include <QString>

class QWidget;

// The sheet as its windows hold it: the one reading of the four windows that
// both the save stores and the print window prints, and the few shown texts
// only the print needs beside it.
namespace kb::sheet {

// The main window's shown texts the print builders need beside the snapshot.
struct ShownTexts
{
    QString 老保FLG;         // hidden label: "1" for an old-age insurance kind
    QString まる福FLG;       // hidden label: the welfare kind, "0" for none
    QString 前患家名_施術所; // the clinic row of the visit list
    QString 住所_施術所;
    QString 施術者名;        // practitioner label
};

struct SheetOnScreen : SheetSnapshot
{
    ShownTexts shown;
};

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

// The shown texts of the main window that only the print reads.
ShownTexts readShownTexts(const QWidget *main);

// The sheet for the print builders: the windows as the save reads them, the
// shown texts, and the home-visit places of W_往療 that have a name. Throws
// DbError.
SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work);

// A control's text by name as the document shows it (a button's caption, a
// multi-line box with CR LF line ends): the shown texts above are read with it.
QString controlText(const QWidget *window, const QString &name);

} // namespace kb::sheet

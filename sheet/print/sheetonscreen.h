#pragma once

#include "platform/database.h"
#include "sheet/pages/sheetwindows.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

#include <QString>

class QWidget;

// The sheet as the print builders take it: the windows read and parsed as the
// save reads them (storedsheet/save/sheetparse.h), and the few values of the main
// window only the print needs beside them.
namespace kb::sheet {

// The main window's values the print builders need beside the snapshot.
struct ShownTexts
{
    bool lateElderly = false; // the main window's insurance kind is an old-age one
    int welfareKind = 0;      // the main window's welfare kind, 0 for none
    QString 前患家名_施術所; // the clinic row of the visit list
    QString 住所_施術所;
    QString 施術者名;        // practitioner label
};

// The same as values.
struct ShownValues
{
    bool oldAge = false;  // the kind is an old-age insurance: its block is printed
    bool welfare = false; // a welfare kind is chosen: its block is printed
    QString 前患家名_施術所;
    QString 住所_施術所;
    QString 施術者名;
};
ShownValues parseShown(const ShownTexts &texts);

struct SheetOnScreen : SheetValue
{
    ShownValues shown;
};

// The shown texts of the main window that only the print reads.
ShownTexts readShownTexts(const QWidget *main);

// The sheet for the print builders from a reading of the windows.
SheetOnScreen sheetOnScreen(const SheetSnapshot &sheet, const ShownTexts &shown);

// The sheet for the print builders: the windows as the save reads them, the
// shown texts, and the home-visit places of W_往療 that have a name. Throws
// DbError.
SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work);

} // namespace kb::sheet

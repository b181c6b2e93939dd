#pragma once

#include "platform/database.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/save/sheetsnapshot.h"

#include <QString>

class QWidget;

// The sheet as the print builders take it: the windows read as the save reads
// them (sheet/pages/sheetwindows.h), and the few shown texts only the print
// needs beside them.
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

// The shown texts of the main window that only the print reads (by controlText).
ShownTexts readShownTexts(const QWidget *main);

// The sheet for the print builders: the windows as the save reads them, the
// shown texts, and the home-visit places of W_往療 that have a name. Throws
// DbError.
SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work);

} // namespace kb::sheet

#pragma once

#include "platform/database.h"
#include "sheet/save/sheetsnapshot.h"

#include <QString>

class QWidget;

// The sheet as the print window sees it: the values of the open windows that
// the print builders read, copied once per print, so that the builders work on
// plain data (and are tested without windows).
namespace kb::sheet {

// The shown texts the builders need beside the snapshot the save reads.
struct ShownTexts
{
    // Main window.
    QString 年号;            // birth-date era name as shown
    QString 老保FLG;         // hidden label: "1" for an old-age insurance kind
    QString まる福FLG;       // hidden label: the welfare kind, "0" for none
    QString 前患家名_施術所; // the clinic row of the visit list
    QString 住所_施術所;
    QString 施術者名;        // practitioner label
    int 鍼灸施術内容 = -1;   // list position; 0 is the empty item
    // Illness page: era names as shown.
    QString 初療年号;
    QString 同意年号;
    QString 同意加療期間_自年号;
    QString 同意加療期間_至年号;
    QString 交付年号;
    // Card page.
    QString 資格取得年号;
    QString 有効期限年号;
};

struct SheetOnScreen : SheetSnapshot
{
    ShownTexts shown;
};

// The four windows of the sheet (any may be null: its values then read empty).
struct SheetWindows
{
    QWidget *main = nullptr;
    QWidget *technique = nullptr;
    QWidget *sick = nullptr;
    QWidget *insurance = nullptr;
};

// Reads the sheet from the windows' controls by name, and the home-visit
// places from W_往療 of the work database. Throws DbError.
SheetOnScreen readSheetOnScreen(const SheetWindows &windows, Database &work);

// The control readers the adapter uses, for the print window's own reads.
QString controlText(const QWidget *window, const QString &name);
bool controlTicked(const QWidget *window, const QString &name);
int controlIndex(const QWidget *window, const QString &name);

} // namespace kb::sheet

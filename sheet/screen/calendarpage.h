#pragma once

#include "platform/database.h"
#include "sheet/pages/techniquefrm.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// The calendar page's ties to the main window: what it is built with, its
// preparation before it is shown, the load stage that fills it from a stored
// sheet, and the page buttons of the pages.
namespace kb::sheet {

class MeinFrm;

// The era names of the tally month: M_年号 rows with 集計FLG<>0, by 集計FLG.
QStringList readTallyEras(Database &month);

// The named places of W_往療 in 行 order.
struct NamedPlace
{
    int 行 = 0;
    QString 前患家名;
    QString 住所;
    double 距離 = 0.0;
};
QList<NamedPlace> readNamedPlaces(Database &work);

// What the main window's calendar page is built with.
TechniqueHost techniqueHost(MeinFrm &window);

// Brings the calendar page up to date with the main window before it is
// shown: header, captions, widths, cleared days, the place lists rebuilt and
// every treatment day's place re-checked (a lost place is reported and sets
// 施術エラーFLG to "1").
void prepareCalendarPage(MeinFrm &window);

// Fills the calendar page (created hidden) from the stored sheet.
void loadCalendarStage(MeinFrm &window, const QString &patientId);

// Connects the pages' buttons and keys and the calendar page's host; run
// once by the main window.
void wireSheetPages(MeinFrm &window);

} // namespace kb::sheet

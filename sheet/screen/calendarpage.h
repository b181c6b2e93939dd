#pragma once

#include "sheet/pages/techniquefrm.h"
#include "storedsheet/daymarks.h"
#include "storedsheet/sheetvalue.h"

#include <QList>
#include <QString>

// The calendar page's ties to the main window: what it is built with, its
// preparation before it is shown, the load stage that fills it from a stored
// sheet, and the page buttons of the pages.
namespace kb::sheet {

class MeinFrm;

// The marks the calendar page offers for a sheet; an empty caption hides its
// mark.
using PageMarks = DayMarks;
PageMarks pageMarks(const SheetMain &main);

// A place the days of the calendar page may name, in the order of the days'
// lists: the clinic, then the named home-visit rows by row (rows outside the
// place table left out).
struct PagePlace
{
    int row = 0;
    QString name;
    QString address;
    Distance distance;
};
QList<PagePlace> pagePlaces(const PagePlace &clinic, QList<VisitWorkRow> rows);

// A day as the page's preparation leaves it.
struct PreparedDay
{
    days::DayCell cell;
    bool cleared = false;    // neither first nor second mark: no place, visit group or practitioner
    bool visitReset = false; // the visit box back to 訪問, unticked
    QString lostPlace;       // the place the day named that the list no longer holds
};
// The days as the preparation leaves them for the sheet `main`: marks it no
// longer offers unticked, the second set read as the first without one, an
// untreated day emptied; on a sheet with home visits a treated day keeps a
// place still listed (its visit group only while the place has a distance),
// on one without no day keeps a place or a group. The page and the save both
// take the days from here.
QList<PreparedDay> prepareCalendar(const SheetMain &main, const QList<days::DayCell> &cells,
                                   const QList<PagePlace> &places);

// What the main window's calendar page is built with.
TechniqueHost techniqueHost(MeinFrm &window);

// Brings the calendar page up to date with the main window before it is
// shown: header, captions, widths, cleared days, the place lists rebuilt and
// every treatment day's place re-checked (a lost place is reported and
// recorded in the window's placeLost()).
void prepareCalendarPage(MeinFrm &window);

// Fills the calendar page (created hidden) from the stored sheet.
void loadCalendarStage(MeinFrm &window, const QString &patientId);

// Connects the pages' buttons and keys and the calendar page's host; run
// once by the main window.
void wireSheetPages(MeinFrm &window);

} // namespace kb::sheet

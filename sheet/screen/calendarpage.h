#pragma once

#include "sheet/pages/techniquefrm.h"

#include <QString>

// The calendar page's ties to the main window: what it is built with, its
// preparation before it is shown, the load stage that fills it from a stored
// sheet, and the page buttons of the pages.
namespace kb::sheet {

class MeinFrm;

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

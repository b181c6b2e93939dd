#pragma once

#include "calendar/sheetloader.h"
#include "storedsheet/days/daycolours.h"
#include "storedsheet/days/dayrules.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace kb::calendar {

namespace colours = days::colours;
using days::MassageStep;
using days::SheetTraits;
using days::VisitStep;
using days::massageCaption;
using days::massageCycle;
using days::visitCycle;
using days::visitGroupLook;

// What the day rules need of the loaded sheet; `staffNumbers` when the
// practitioner number shows in a treated cell.
SheetTraits sheetTraits(const LoadedSheet &sheet, bool staffNumbers);

// How a stored day shows in this program: the day rules of a load with the
// program's own colours for the day and the visit box.
struct LoadedDay : days::LoadedDay
{
    unsigned dayBack = colours::Cleared;
    QString visitCaption = QStringLiteral("訪問");
    unsigned visitBack = colours::ButtonFace;
};

// The day rules of a load: `placeItems` are the items of the day's place
// list (item 0 the clinic), `places` the table they stand for.
LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const VisitPlaceTable &places);

// The recount: every treated home-visit day's chosen place text counts one
// visit for the first entry with that name among entries 0..lastEntry (every
// place of the list). Counts of the other entries are set to 0.
void countVisits(VisitPlaceTable &places, const QStringList &chosenPlaces, int lastEntry);

// Rows of the home-visit grid: for each entry 0..lastEntry with visits, the
// cells running number, row number, name, address, distance "0.0" and count.
QList<QStringList> visitGridRows(const VisitPlaceTable &places, int lastEntry);

} // namespace kb::calendar

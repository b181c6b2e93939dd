#pragma once

#include "storedsheet/daycell.h"
#include "storedsheet/days/daycolours.h"
#include "storedsheet/storedday.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace kb::days {

// What the day rules need of the sheet, as each program reads it.
struct SheetTraits
{
    bool massage = true;       // a massage sheet (else acupuncture)
    QString parts1;            // the first set's region count
    QString parts2;            // the second set's; empty: no second set
    bool homeVisits = false;   // the sheet has home visits
    bool staffNumbers = false; // the practitioner number shows in a treated cell
    bool secondSet() const { return !parts2.isEmpty(); }
};

// The first mark's value kept as it is with a second set of massage regions;
// without one, the second set becomes the first.
TreatmentMark firstTreatmentFlag(TreatmentMark mark, bool secondSet);

// The caption of the first mark for a massage day's set with a second set of
// regions: its region count in full-width digits; "マ" otherwise.
QString massageCaption(TreatmentMark mark, const SheetTraits &traits);

// One step of the massage cycle of the first mark: unticked → the first set →
// the second set (with one) → unticked.
struct MassageStep
{
    bool ticked = false;
    QString caption; // "マ" or the region count in full-width digits
    TreatmentMark mark = TreatmentMark::None;
};
MassageStep massageCycle(TreatmentMark before, const SheetTraits &traits);

// A visit box: 訪問 (no group) or 訪１…訪４ (group 1-4) in the group's colour.
struct VisitStep
{
    QString caption;
    unsigned back = colours::ButtonFace;
    bool ticked = false;
    VisitGroup group = VisitGroup::None;
};
// The caption and colour of a visit group; no group gives 訪問, off.
VisitStep visitGroupLook(VisitGroup group);
// One step of a visit box's cycle: 訪問 → 訪１ → 訪２ → 訪３ → 訪４ → 訪問.
VisitStep visitCycle(VisitGroup before);

// A row of the visit summary: running number, row number, name, address,
// distance with one decimal, and the count of visits.
QStringList visitSummaryRow(int number, int row, const QString &name, const QString &address, Distance distance,
                            int count);

// How a stored day shows after the load. Colours are each program's own.
struct LoadedDay
{
    bool treated = false;
    bool markA = false, markB = false, markC = false;
    TreatmentMark 施術FLG = TreatmentMark::None;
    QString captionA;          // empty: the mark keeps its caption
    bool placeVisible = false;
    int placeIndex = -1;       // item of the place list; -1 none
    bool visitVisible = false;
    bool visitTicked = false;  // a stored 同一算定 above 0
    VisitGroup visitGroup = VisitGroup::None; // the group of a ticked box (none for a number beyond 4)
    bool numberVisible = false;
    QString numberText;
};

// The day rules of a load: `placeItems` are the items of the day's place
// list (item 0 the clinic); a visit box shows for a place with a distance.
LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const PlaceDistance &distance);

} // namespace kb::days

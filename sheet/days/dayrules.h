#pragma once

#include "sheet/days/daycell.h"
#include "sheet/days/daycolours.h"
#include "sheet/days/storedday.h"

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

// The first mark's day value (施術FLG "0", "1" or "2") kept as it is with a
// second set of massage regions; without one, "2" becomes "1".
QString firstTreatmentFlag(const QString &flg, bool secondSet);

// The caption of the first mark for a massage day value ("1"/"2") with a
// second set of regions: its region count in full-width digits; "マ" otherwise.
QString massageCaption(const QString &flg, const SheetTraits &traits);

// One step of the massage cycle of the first mark: unticked → the first set →
// the second set (with one) → unticked.
struct MassageStep
{
    bool ticked = false;
    QString caption; // "マ" or the region count in full-width digits
    QString 施術FLG;
};
MassageStep massageCycle(const QString &flgBefore, const SheetTraits &traits);

// A visit box: 訪問 (no group) or 訪１…訪４ (group 1-4) in the group's colour.
struct VisitStep
{
    QString caption;
    unsigned back = colours::ButtonFace;
    bool ticked = false;
    int group = 0;
};
// The caption and colour of visit group 1..4; other values give 訪問, off.
VisitStep visitGroupLook(int group);
// One step of a visit box's cycle: 訪問 → 訪１ → 訪２ → 訪３ → 訪４ → 訪問.
VisitStep visitCycle(const QString &captionBefore);
// The group a caption names: 1-4 for exactly "訪１"…"訪４", 0 otherwise.
int visitGroupOf(const QString &caption);

// A row of the visit summary: running number, row number, name, address,
// distance with one decimal, and the count of visits.
QStringList visitSummaryRow(int number, int row, const QString &name, const QString &address, double km, int count);

// How a stored day shows after the load. Colours are each program's own.
struct LoadedDay
{
    bool treated = false;
    bool markA = false, markB = false, markC = false;
    QString 施術FLG = QStringLiteral("0");
    QString captionA;          // empty: the mark keeps its caption
    bool placeVisible = false;
    int placeIndex = -1;       // item of the place list; -1 none
    bool visitVisible = false;
    bool visitTicked = false;
    int visitGroup = 0;        // 1-4 of a ticked box (decodeStoredDay)
    bool numberVisible = false;
    QString numberText;
};

// The day rules of a load: `placeItems` are the items of the day's place
// list (item 0 the clinic); a visit box shows for a place with a distance.
LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const PlaceDistance &distance);

} // namespace kb::days

#pragma once

#include "platform/database.h"
#include "storedsheet/daycell.h"
#include "storedsheet/distance.h"

#include <QStringList>

#include <functional>

namespace kb::days {

// The distance of the place an item of a day's place list stands for.
using PlaceDistance = std::function<Distance(int item)>;

// One stored calendar day as typed values: the one reading of a stored day for
// every program that reads it (the sheet's calendar page, E_来院暦 and the
// print data), so that a stored day is priced alike everywhere.
struct DecodedDay
{
    bool treated = false;     // 施術 at least 1 or 施術B 1; an untreated day carries nothing more
    TreatmentMark first = TreatmentMark::None; // 施術 (storedTreatmentMark)
    bool second = false;      // 施術B is 1
    bool third = false;       // 温罨 is not 0
    int place = -1;           // the item of the day's place list (0 the clinic); -1 none
    bool visitBox = false;    // the place has a distance above 0: the day may be a visit
    bool visitTicked = false; // 同一算定 above 0 at such a place
    VisitGroup visitGroup = VisitGroup::None;  // the group of a ticked box; none beyond 4
    int practitioner = 0;     // 往療順

    friend bool operator==(const DecodedDay &, const DecodedDay &) = default;
};

// The sheet's settings a stored day is read with.
struct DayReading
{
    bool secondSet = false;   // a massage sheet with a second set of regions
    bool homeVisits = false;  // 往療種別 1
};

// Reads one stored day. A first treatment above 1 is the second set, and
// without a second set the first (storedTreatmentMark). Only a sheet with home visits gives a day a place: the first item
// of `placeItems` (item 0 the clinic) that equals the stored name, none when
// no item does. The visit group counts only at a place with a distance above
// 0 (at any other place the day is 通所); `distance` is asked for the chosen
// item only.
DecodedDay decodeStoredDay(const StoredDay &day, const DayReading &reading, const QStringList &placeItems,
                           const PlaceDistance &distance);

// Where a row holds one stored day (施術3, 施術B3 … of the calendar views):
// the index of each column in the statement's row.
struct StoredDayColumns
{
    int 施術 = -1, 施術B = -1, 温罨 = -1, 前患家名 = -1, 同一算定 = -1, 往療順 = -1;
};
// The columns of day `day` (1-31) in the statement's row. Each is required
// (DbError naming it when the row lacks it) unless `optional`, when a missing
// one reads as Null.
StoredDayColumns storedDayColumns(const Statement &st, int day, bool optional = false);

// The one reading of a stored day from a row, for every program that reads
// one (E_来院暦, the sheet's calendar page, the prints and the tallies): Null
// numbers read 0; a code no choice of its box stands for (dayCodeColumns) is
// kept as stored in `unlisted`, and 往療順 as its box shows it where that is
// not its number (往療順Shown).
StoredDay readStoredDay(const Statement &st, const StoredDayColumns &columns);

} // namespace kb::days

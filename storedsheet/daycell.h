#pragma once

#include "common/storedentry.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace kb::days {

inline constexpr int MonthDayColumns = 31;

// Which first treatment a day has: none, or the massage's first or second set
// of regions (acupuncture's needle is always the first). The stored 施術 of
// the day holds its number.
enum class TreatmentMark { None = 0, FirstSet = 1, SecondSet = 2 };

// A day's visit group: none (the visit box reads 訪問) or 訪１ … 訪４. The
// stored 同一算定 of the day holds its number.
enum class VisitGroup { None = 0, Group1 = 1, Group2 = 2, Group3 = 3, Group4 = 4 };

inline int storedCode(TreatmentMark mark) { return int(mark); }
inline int storedCode(VisitGroup group) { return int(group); }

// What a stored 施術 reads as: 0 or less none, 1 the first set, above 1 the
// second set (as the fees price it); without a second set of regions every
// set is the first.
TreatmentMark storedTreatmentMark(int stored, bool secondSet);
// What a stored 同一算定 reads as: 1-4 that group, any other number none.
VisitGroup storedVisitGroup(int stored);

// A stored day column whose box shows a choice, and the codes its choices
// store: 施術 (the first mark: 0 none, 1 and 2 its sets), 施術B (the second
// mark: 0 or 1), 温罨 (the third mark, 施術C: 0 or 1) and 同一算定 (the visit
// box: 0 訪問, 1-4 訪１-訪４). Any other code (12, -1, 1.5, 「１」, 'a') the
// box would save as the choice it shows or as 0; it is kept as stored instead
// (DayCell::unlisted), named by its column. 往療順 is a number its box shows
// as stored, not a code.
struct DayCodeColumn
{
    QString column;  // the stored column without its day: 施術B
    QString control; // the day's box that shows it, without its index: 施術C
    qint64 highest;  // its codes run from 0 to this
};
const QList<DayCodeColumn> &dayCodeColumns();
// The column's entry by its name; nullptr for a column no box codes.
const DayCodeColumn *dayCodeColumn(const QString &column);

// One day cell of a treatment calendar as its controls hold it (the sheet's
// calendar page and the calendar program have the same cells).
struct DayCell
{
    bool 施術A = false;   // first treatment ticked
    bool 施術B = false;   // second treatment ticked
    bool 施術C = false;   // third treatment ticked
    bool 訪問 = false;    // visit box ticked
    TreatmentMark 施術FLG = TreatmentMark::None; // which first treatment
    VisitGroup 訪問Group = VisitGroup::None;      // the group the visit box shows
    QString 前患家名;     // the chosen place as shown; empty when none
    QString 施術者番号;   // one digit, or empty
    // The day's stored codes no choice of their box stands for
    // (dayCodeColumns), each named by its column as stored: kept from the
    // load until the person makes a choice in that box, and refused by the
    // save meanwhile.
    UnlistedCodes unlisted;

    // A day counts as treated with its first or second treatment ticked.
    bool treated() const { return 施術A || 施術B; }

    friend bool operator==(const DayCell &, const DayCell &) = default;
};

// One stored day of a sheet's calendar (Null numbers read 0).
struct StoredDay
{
    int 施術 = 0;
    int 施術B = 0;
    int 温罨 = 0;
    QString 前患家名;
    int 同一算定 = 0;
    int 往療順 = 0;
    // 往療順 as stored where its box shows it otherwise than its number
    // (「１」, 1.5): storedNumberText; "" for a whole number or none.
    QString 往療順Shown;
    // The day's codes no choice of their box stands for (dayCodeColumns), as stored.
    UnlistedCodes unlisted;
};
using StoredMonth = std::array<StoredDay, MonthDayColumns>;

} // namespace kb::days

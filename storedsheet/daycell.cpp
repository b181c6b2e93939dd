/*
 * Turns the numbers stored for a calendar day into its marks and visit group, and lists which
 * columns hold codes and how high these run. Unknown numbers fall back to a defined choice instead
 * of failing.
 */
#include "storedsheet/daycell.h"

#include <algorithm>

namespace kb::days {

TreatmentMark storedTreatmentMark(int stored, bool secondSet)
{
    if (stored <= 0)
        return TreatmentMark::None;
    return stored > 1 && secondSet ? TreatmentMark::SecondSet : TreatmentMark::FirstSet;
}

VisitGroup storedVisitGroup(int stored)
{
    return stored >= 1 && stored <= 4 ? VisitGroup(stored) : VisitGroup::None;
}

const QList<DayCodeColumn> &dayCodeColumns()
{
    static const QList<DayCodeColumn> columns = {
        {QStringLiteral("施術"), QStringLiteral("施術A"), 2},
        {QStringLiteral("施術B"), QStringLiteral("施術B"), 1},
        {QStringLiteral("温罨"), QStringLiteral("施術C"), 1},
        {QStringLiteral("同一算定"), QStringLiteral("訪問"), 4},
    };
    return columns;
}

const DayCodeColumn *dayCodeColumn(const QString &column)
{
    const QList<DayCodeColumn> &columns = dayCodeColumns();
    const auto it = std::find_if(columns.begin(), columns.end(), [&column](const DayCodeColumn &c) { return c.column == column; });
    // Points into the static list, so it stays valid after the call and must not be freed.
    return it == columns.end() ? nullptr : &*it;
}

} // namespace kb::days

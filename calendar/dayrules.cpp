/*
 * Turns a loaded sheet and its stored days into what the calendar cells show, and sums the home
 * visits for the grid. The shared rules in the days namespace decide the content of a day; this
 * code adds the colours and the caption of the visit box. The visit counts live in the place table
 * itself, so countVisits must run before visitGridRows, which only reads them.
 */
#include "calendar/dayrules.h"

namespace kb::calendar {

SheetTraits sheetTraits(const LoadedSheet &sheet, bool staffNumbers)
{
    SheetTraits t;
    t.massage = sheet.massage();
    // The first region count is set for massage only, while the second follows its own optional
    // value whatever the kind.
    if (t.massage)
        t.parts1 = QString::number(sheet.massageRegions);
    if (sheet.massageRegions2)
        t.parts2 = QString::number(*sheet.massageRegions2);
    t.homeVisits = sheet.homeVisits();
    t.staffNumbers = staffNumbers;
    return t;
}

LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const VisitPlaceTable &places)
{
    LoadedDay v;
    // Assigns only the base part, so the day colour, visit caption and visit colour keep their
    // defaults for an untreated day. Items past the end of the place table get an empty distance.
    static_cast<days::LoadedDay &>(v) = days::loadedDay(day, traits, placeItems, [&places](int item) {
        return item < VisitPlaceEntries ? places[std::size_t(item)].distance : Distance();
    });
    if (!v.treated)
        return v;
    v.dayBack = v.placeIndex >= 0 ? colours::LoadedWithPlace : colours::LoadedTreated;
    if (v.visitTicked) {
        const VisitStep look = visitGroupLook(v.visitGroup);
        v.visitCaption = look.caption;
        v.visitBack = look.back;
    }
    return v;
}

void countVisits(VisitPlaceTable &places, const QStringList &chosenPlaces, int lastEntry)
{
    // The bound keeps at least entry 0 in play: a lastEntry of -1 becomes 0, and one past the
    // table becomes its last index.
    const int last = qBound(0, lastEntry, VisitPlaceEntries - 1);
    for (VisitPlace &p : places)
        p.count = 0;
    for (const QString &name : chosenPlaces) {
        for (int k = 0; k <= last; ++k) {
            if (places[std::size_t(k)].name == name) {
                ++places[std::size_t(k)].count;
                // Stops at the first match, so a name that stands twice in the table counts on its
                // earlier entry alone.
                break;
            }
        }
    }
}

QList<QStringList> visitGridRows(const VisitPlaceTable &places, int lastEntry)
{
    const int last = qBound(0, lastEntry, VisitPlaceEntries - 1);
    QList<QStringList> rows;
    for (int k = 0; k <= last; ++k) {
        const VisitPlace &p = places[std::size_t(k)];
        if (p.count == 0)
            continue;
        // The running number comes from the rows already added: with visits on entries 0 and 2
        // only, the rows are numbered 1 and 2.
        rows.append(days::visitSummaryRow(int(rows.size()) + 1, p.row, p.name, p.address, p.distance, p.count));
    }
    return rows;
}

} // namespace kb::calendar

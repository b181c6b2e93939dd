/*
 * Turns shown texts and stored columns into the sheet's values and derives chart and flag values
 * from them. A home-visit flag makes a round trip: storedVisitRow reads it as a number and,
 * through unlistedPlaceFlag, as text when it is neither 0 nor 1, and storedPlaceFlag picks which
 * of the two goes back. The functions share no changing state, so they can be called in any order.
 */
#include "storedsheet/sheetvalue.h"

#include "common/storedentry.h"
#include "platform/database.h"
#include "storedsheet/valueforms.h"

#include <algorithm>

namespace kb::sheet {

SheetText sheetText(const QString &shown)
{
    return {shown, trimmedText(shown)};
}

bool SheetDate::partPastBox() const
{
    for (const QString *part : {&yearShown, &monthShown, &dayShown}) {
        const QString kept = trimmedText(*part);
        if (kept.isEmpty())
            continue;
        // The explicit range admits ASCII digits only: 「１２」 and -1 fit the two places but fail on
        // their characters, while 123 fails on length.
        if (kept.size() > PartPlaces || std::any_of(kept.cbegin(), kept.cend(), [](QChar c) { return c < u'0' || c > u'9'; }))
            return true;
    }
    return false;
}

std::array<bool, MassageRegionCount> massageRegionsOf(const std::array<bool, BodyRegionCount> &boxes)
{
    // The boxes of each region, in the regions' order.
    static const std::initializer_list<const char16_t *> regions[MassageRegionCount] = {
        {u"前体幹", u"後首", u"後体幹", u"後腰"}, {u"前右腕", u"後右肩", u"後右腕"}, {u"前左腕", u"後左肩", u"後左腕"},
        {u"前右足", u"後右足"},                   {u"前左足", u"後左足"},
    };
    const auto &names = bodyRegionNames();
    std::array<bool, MassageRegionCount> marked{};
    for (int r = 0; r < MassageRegionCount; ++r) {
        for (const char16_t *box : regions[r]) {
            const auto at = std::find(names.begin(), names.end(), QString::fromUtf16(box));
            // The position found is used unchecked as the index into boxes, so each name in the
            // table must match one in bodyRegionNames() exactly.
            marked[size_t(r)] = marked[size_t(r)] || boxes[size_t(at - names.begin())];
        }
    }
    return marked;
}

bool hasSecondChart(TreatmentKind kind, qint64 secondCount)
{
    return kind == TreatmentKind::Massage && secondCount != 0;
}

std::array<int, 2 * BodyRegionCount> printedBodyChart(const std::array<bool, BodyRegionCount> &first,
                                                      const std::array<bool, BodyRegionCount> &second,
                                                      bool secondChart)
{
    std::array<int, 2 * BodyRegionCount> values{};
    for (std::size_t i = 0; i < first.size(); ++i) {
        values[i] = first[i] ? 1 : 0;
        // Box i of the second set lands BodyRegionCount places after box i of the first.
        values[BodyRegionCount + i] = secondChart && second[i] ? 1 : 0;
    }
    return values;
}

VisitWorkRow storedVisitRow(const Statement &st)
{
    // The initializers follow the member order of VisitWorkRow, so reordering its fields would
    // misplace values.
    VisitWorkRow r{int(st.integer(0)), st.text(1), st.text(2), st.text(3), storedDistance(st, 4),
                   int(st.integer(5)), storedDistancePastBox(st.value(4))};
    r.特別地域Unlisted = unlistedPlaceFlag(st.value(5));
    return r;
}

QString unlistedPlaceFlag(const QVariant &stored)
{
    return unlistedCode(stored, [](qint64 flag) { return flag == 0 || flag == 1; }).value_or(QString());
}

QVariant storedPlaceFlag(const VisitWorkRow &row)
{
    // A stored 2 goes back as its text, a 1 as the number.
    return row.特別地域Unlisted.isEmpty() ? QVariant(row.特別地域FLG) : QVariant(row.特別地域Unlisted);
}

} // namespace kb::sheet

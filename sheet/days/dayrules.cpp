/*
 * Turns a day's stored codes into what its cell shows, and steps the treatment mark and the visit
 * box through their cycles. Nothing is kept between calls, so the caller passes the mark or group
 * it now holds and takes over the returned one. visitCycle and visitGroupLook share one source of
 * caption and colour; loadedDay is the path for a whole stored day.
 */
#include "sheet/days/dayrules.h"

#include "common/textentry.h"

namespace kb::days {

namespace {

// Indexed by the group's stored code, with 0 for no group, so the order must stay.
const QString VisitCaptions[] = {QStringLiteral("訪問"), QStringLiteral("訪１"), QStringLiteral("訪２"),
                                 QStringLiteral("訪３"), QStringLiteral("訪４")};

} // namespace

TreatmentMark firstTreatmentFlag(TreatmentMark mark, bool secondSet)
{
    return !secondSet && mark == TreatmentMark::SecondSet ? TreatmentMark::FirstSet : mark;
}

QString massageCaption(TreatmentMark mark, const SheetTraits &traits)
{
    if (traits.secondSet()) {
        if (mark == TreatmentMark::FirstSet)
            return toFullWidth(traits.parts1);
        if (mark == TreatmentMark::SecondSet)
            return toFullWidth(traits.parts2);
    }
    return QStringLiteral("マ");
}

MassageStep massageCycle(TreatmentMark before, const SheetTraits &traits)
{
    // With parts1 "3" and parts2 "2" the steps read ３, ２, then マ unticked; without parts2 the
    // second step already unticks.
    if (before == TreatmentMark::None)
        return {true, traits.secondSet() ? toFullWidth(traits.parts1) : QStringLiteral("マ"), TreatmentMark::FirstSet};
    if (before == TreatmentMark::FirstSet && traits.secondSet())
        return {true, toFullWidth(traits.parts2), TreatmentMark::SecondSet};
    return {false, QStringLiteral("マ"), TreatmentMark::None};
}

VisitStep visitGroupLook(VisitGroup group)
{
    const int g = storedCode(group);
    // Guards both lookups below: group 3 reads caption 3 but colour 2, as the colours have no
    // entry for "no group".
    if (g < 1 || g > 4)
        return {VisitCaptions[0], colours::ButtonFace, false, VisitGroup::None};
    return {VisitCaptions[g], colours::VisitGroup[g - 1], true, group};
}

VisitStep visitCycle(VisitGroup before)
{
    return visitGroupLook(before == VisitGroup::Group4 ? VisitGroup::None : VisitGroup(storedCode(before) + 1));
}

QStringList visitSummaryRow(int number, int row, const QString &name, const QString &address, double km, int count)
{
    return {QString::number(number), QString::number(row), name, address, QString::number(km, 'f', 1),
            QString::number(count)};
}

LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const PlaceDistance &distance)
{
    LoadedDay v;
    // 温罨 alone does not make a day treated: with 施術 0 and 施術B 0 the defaults return, and even a
    // stored place stays hidden.
    v.treated = day.施術 >= 1 || day.施術B == 1;
    if (!v.treated)
        return v;
    v.markA = day.施術 >= 1;
    v.施術FLG = storedTreatmentMark(day.施術, traits.secondSet());
    v.markB = day.施術B == 1;
    v.markC = day.温罨 != 0;
    // A day with only 施術B has no first mark, so its caption here is マ.
    if (traits.secondSet())
        v.captionA = massageCaption(v.施術FLG, traits);
    if (traits.homeVisits) {
        v.placeVisible = true;
        if (!day.前患家名.isEmpty())
            v.placeIndex = int(placeItems.indexOf(day.前患家名));
        // The order matters: a name not in the list leaves the index at -1, which must never reach
        // distance.
        if (v.placeIndex >= 0 && distance && distance(v.placeIndex) > 0) {
            v.visitVisible = true;
            v.visitTicked = day.同一算定 > 0;
            v.visitGroup = storedVisitGroup(day.同一算定);
        }
    }
    if (traits.staffNumbers) {
        v.numberVisible = true;
        if (day.往療順 != 0)
            v.numberText = QString::number(day.往療順);
    }
    return v;
}

} // namespace kb::days

/*
 * Works out what a day cell shows and returns it as plain values, leaving the controls to the
 * caller. The click cycles depend only on the state passed in, so the caller has to keep the
 * returned mark or group and hand it back at the next click. loadedDay first decodes the stored
 * day, then fills in the parts that the sheet's traits call for, sharing massageCaption for the
 * first mark.
 */
#include "storedsheet/days/dayrules.h"

#include "platform/textforms.h"
#include "storedsheet/storedday.h"

namespace kb::days {

namespace {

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
    if (before == TreatmentMark::None)
        return {true, traits.secondSet() ? toFullWidth(traits.parts1) : QStringLiteral("マ"), TreatmentMark::FirstSet};
    if (before == TreatmentMark::FirstSet && traits.secondSet())
        return {true, toFullWidth(traits.parts2), TreatmentMark::SecondSet};
    // Reached from the second set, and from the first when the sheet has no second. A second-set
    // mark on a sheet without one also ends here, unticked.
    return {false, QStringLiteral("マ"), TreatmentMark::None};
}

VisitStep visitGroupLook(VisitGroup group)
{
    const int g = storedCode(group);
    // This range check guards both arrays, which count differently: group 3 takes caption 3 but
    // colour 2, since caption 0 belongs to no group.
    if (g < 1 || g > 4)
        return {VisitCaptions[0], colours::ButtonFace, false, VisitGroup::None};
    return {VisitCaptions[g], colours::VisitGroup[g - 1], true, group};
}

VisitStep visitCycle(VisitGroup before)
{
    // Adding 1 relies on the groups' stored codes being consecutive.
    return visitGroupLook(before == VisitGroup::Group4 ? VisitGroup::None : VisitGroup(storedCode(before) + 1));
}

QStringList visitSummaryRow(int number, int row, const QString &name, const QString &address, Distance distance,
                            int count)
{
    return {QString::number(number), QString::number(row), name, address, distance.text(),
            QString::number(count)};
}

LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const PlaceDistance &distance)
{
    const DecodedDay d = decodeStoredDay(day, {traits.secondSet(), traits.homeVisits}, placeItems, distance);
    LoadedDay v;
    v.treated = d.treated;
    // An untreated day keeps the defaults, so its place, visit and number boxes stay hidden even
    // on a sheet that uses them.
    if (!v.treated)
        return v;
    v.markA = d.first != TreatmentMark::None;
    v.施術FLG = d.first;
    v.markB = d.second;
    v.markC = d.third;
    // With a second set, a treated day without a first mark still gets a caption, マ.
    if (traits.secondSet())
        v.captionA = massageCaption(v.施術FLG, traits);
    if (traits.homeVisits) {
        v.placeVisible = true;
        v.placeIndex = d.place;
        if (d.visitBox) {
            v.visitVisible = true;
            v.visitTicked = d.visitTicked;
            v.visitGroup = d.visitGroup;
        }
    }
    // When the practitioner is 0 and no text is kept as stored, the box shows but stays empty.
    if (traits.staffNumbers) {
        v.numberVisible = true;
        // A stored number no person types there (「１」, 1.5) shows as stored.
        if (!day.往療順Shown.isEmpty())
            v.numberText = day.往療順Shown;
        else if (d.practitioner != 0)
            v.numberText = QString::number(d.practitioner);
    }
    return v;
}

} // namespace kb::days

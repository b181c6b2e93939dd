#include "sheet/days/dayrules.h"

#include "common/textentry.h"
#include "sheet/days/storedday.h"

namespace kb::days {

namespace {

const QString VisitCaptions[] = {QStringLiteral("訪問"), QStringLiteral("訪１"), QStringLiteral("訪２"),
                                 QStringLiteral("訪３"), QStringLiteral("訪４")};

} // namespace

QString firstTreatmentFlag(const QString &flg, bool secondSet)
{
    return !secondSet && flg == QLatin1String("2") ? QStringLiteral("1") : flg;
}

QString massageCaption(const QString &flg, const SheetTraits &traits)
{
    if (traits.secondSet()) {
        if (flg == QLatin1String("1"))
            return toFullWidth(traits.parts1);
        if (flg == QLatin1String("2"))
            return toFullWidth(traits.parts2);
    }
    return QStringLiteral("マ");
}

MassageStep massageCycle(const QString &flgBefore, const SheetTraits &traits)
{
    if (flgBefore == QLatin1String("0"))
        return {true, traits.secondSet() ? toFullWidth(traits.parts1) : QStringLiteral("マ"), QStringLiteral("1")};
    if (flgBefore == QLatin1String("1") && traits.secondSet())
        return {true, toFullWidth(traits.parts2), QStringLiteral("2")};
    return {false, QStringLiteral("マ"), QStringLiteral("0")};
}

VisitStep visitGroupLook(int group)
{
    if (group < 1 || group > 4)
        return {VisitCaptions[0], colours::ButtonFace, false, 0};
    return {VisitCaptions[group], colours::VisitGroup[group - 1], true, group};
}

int visitGroupOf(const QString &caption)
{
    for (int g = 1; g <= 4; ++g) {
        if (caption == VisitCaptions[g])
            return g;
    }
    return 0;
}

VisitStep visitCycle(const QString &captionBefore)
{
    for (int g = 0; g < 4; ++g) {
        if (captionBefore == VisitCaptions[g])
            return visitGroupLook(g + 1);
    }
    return visitGroupLook(0);
}

QStringList visitSummaryRow(int number, int row, const QString &name, const QString &address, double km, int count)
{
    return {QString::number(number), QString::number(row), name, address, QString::number(km, 'f', 1),
            QString::number(count)};
}

LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const PlaceDistance &distance)
{
    const DecodedDay d = decodeStoredDay(day, {traits.secondSet(), traits.homeVisits}, placeItems, distance);
    LoadedDay v;
    v.treated = d.treated;
    if (!v.treated)
        return v;
    if (d.first >= 1) {
        v.markA = true;
        v.施術FLG = QString::number(d.first);
    }
    v.markB = d.second;
    v.markC = d.third;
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
    if (traits.staffNumbers) {
        v.numberVisible = true;
        if (d.practitioner != 0)
            v.numberText = QString::number(d.practitioner);
    }
    return v;
}

} // namespace kb::days

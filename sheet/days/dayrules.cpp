#include "sheet/days/dayrules.h"

#include "common/textentry.h"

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
    LoadedDay v;
    v.treated = day.施術 >= 1 || day.施術B == 1;
    if (!v.treated)
        return v;
    if (day.施術 >= 1) {
        v.markA = true;
        v.施術FLG = QString::number(day.施術);
    }
    v.markB = day.施術B == 1;
    v.markC = day.温罨 != 0;
    if (traits.secondSet())
        v.captionA = massageCaption(v.施術FLG, traits);
    v.施術FLG = firstTreatmentFlag(v.施術FLG, traits.secondSet());
    if (traits.homeVisits) {
        v.placeVisible = true;
        if (!day.前患家名.isEmpty())
            v.placeIndex = int(placeItems.indexOf(day.前患家名));
        if (v.placeIndex >= 0 && distance && distance(v.placeIndex) > 0) {
            v.visitVisible = true;
            v.visitTicked = day.同一算定 > 0;
            v.visitGroup = v.visitTicked ? day.同一算定 : 0;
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

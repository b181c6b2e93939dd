#include "calendar/dayrules.h"

#include "common/textentry.h"

namespace kb::calendar {

LoadedDay loadedDay(const StoredDay &day, const SheetTraits &traits, const QStringList &placeItems,
                    const VisitPlaceTable &places)
{
    LoadedDay v;
    v.treated = day.施術 >= 1 || day.施術B == 1;
    if (!v.treated)
        return v;
    v.dayBack = colours::LoadedTreated;
    if (day.施術 >= 1) {
        v.markA = true;
        v.施術FLG = QString::number(day.施術);
    }
    v.markB = day.施術B == 1;
    v.markC = day.温罨 != 0;
    if (traits.secondSet())
        v.captionA = massageCaption(v.施術FLG, traits);
    else if (v.施術FLG == QLatin1String("2"))
        v.施術FLG = QStringLiteral("1");
    if (traits.homeVisits) {
        v.placeVisible = true;
        if (!day.前患家名.isEmpty())
            v.placeIndex = int(placeItems.indexOf(day.前患家名));
        if (v.placeIndex >= 0) {
            v.dayBack = colours::LoadedWithPlace;
            if (v.placeIndex < VisitPlaceEntries && places[std::size_t(v.placeIndex)].distance > 0) {
                v.visitVisible = true;
                if (day.同一算定 > 0) {
                    const VisitStep look = visitGroupLook(day.同一算定);
                    v.visitTicked = true;
                    v.visitCaption = look.caption;
                    v.visitBack = look.back;
                }
            }
        }
    }
    if (traits.staffNumbers) {
        v.numberVisible = true;
        if (day.往療順 != 0)
            v.numberText = QString::number(day.往療順);
    }
    return v;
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
    static const QString captions[] = {QStringLiteral("訪１"), QStringLiteral("訪２"), QStringLiteral("訪３"),
                                       QStringLiteral("訪４")};
    if (group < 1 || group > 4)
        return {QStringLiteral("訪問"), colours::ButtonFace, false};
    return {captions[group - 1], colours::VisitGroup[group - 1], true};
}

VisitStep visitCycle(const QString &captionBefore)
{
    static const QString order[] = {QStringLiteral("訪問"), QStringLiteral("訪１"), QStringLiteral("訪２"),
                                    QStringLiteral("訪３")};
    for (int g = 0; g < 4; ++g) {
        if (captionBefore == order[g])
            return visitGroupLook(g + 1);
    }
    return visitGroupLook(0);
}

void countVisits(VisitPlaceTable &places, const QStringList &chosenPlaces, int lastEntry)
{
    const int last = qBound(0, lastEntry, VisitPlaceEntries - 1);
    for (VisitPlace &p : places)
        p.count = 0;
    for (const QString &name : chosenPlaces) {
        for (int k = 0; k <= last; ++k) {
            if (places[std::size_t(k)].name == name) {
                ++places[std::size_t(k)].count;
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
        rows.append({QString::number(rows.size() + 1), QString::number(p.row), p.name, p.address,
                     QString::number(p.distance, 'f', 1), QString::number(p.count)});
    }
    return rows;
}

} // namespace kb::calendar

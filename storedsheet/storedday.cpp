#include "storedsheet/storedday.h"

namespace kb::days {

DecodedDay decodeStoredDay(const StoredDay &day, const DayReading &reading, const QStringList &placeItems,
                           const PlaceDistance &distance)
{
    DecodedDay d;
    d.treated = day.施術 >= 1 || day.施術B == 1;
    if (!d.treated)
        return d;
    d.first = storedTreatmentMark(day.施術, reading.secondSet);
    d.second = day.施術B == 1;
    d.third = day.温罨 != 0;
    if (reading.homeVisits && !day.前患家名.isEmpty())
        d.place = int(placeItems.indexOf(day.前患家名));
    d.visitBox = d.place >= 0 && distance && distance(d.place).isPositive();
    if (d.visitBox) {
        d.visitTicked = day.同一算定 > 0;
        d.visitGroup = storedVisitGroup(day.同一算定);
    }
    d.practitioner = day.往療順;
    return d;
}

StoredDayColumns storedDayColumns(const Statement &st, int day, bool optional)
{
    const QString n = QString::number(day);
    const auto column = [&](const QString &name) {
        return optional ? st.columnIndex(name + n) : st.requireColumn(name + n);
    };
    return {column(QStringLiteral("施術")),     column(QStringLiteral("施術B")),    column(QStringLiteral("温罨")),
            column(QStringLiteral("前患家名")), column(QStringLiteral("同一算定")), column(QStringLiteral("往療順"))};
}

StoredDay readStoredDay(const Statement &st, const StoredDayColumns &c)
{
    const auto stored = [&st](int column) { return column < 0 ? QVariant() : st.value(column); };
    const auto number = [&st](int column) { return column < 0 ? 0 : int(st.integer(column)); };
    StoredDay d;
    d.施術 = number(c.施術);
    d.施術B = number(c.施術B);
    d.温罨 = number(c.温罨);
    if (c.前患家名 >= 0)
        d.前患家名 = st.text(c.前患家名);
    d.同一算定 = number(c.同一算定);
    d.往療順 = number(c.往療順);
    // A whole number (or none) is shown as its digits; only another stored
    // form needs the text its box shows.
    if (c.往療順 >= 0 && (!st.holdsWholeNumber(c.往療順) || st.integer(c.往療順) != d.往療順)) {
        if (const QString shown = st.numberText(c.往療順); shown != QString::number(d.往療順))
            d.往療順Shown = shown;
    }
    const int coded[] = {c.施術, c.施術B, c.温罨, c.同一算定}; // in the order of dayCodeColumns
    for (int k = 0; k < int(std::size(coded)); ++k) {
        const DayCodeColumn &column = dayCodeColumns().at(k);
        const auto listed = [&column](qint64 v) { return v >= 0 && v <= column.highest; };
        // Nearly every stored day is a listed whole number, read above.
        if (coded[k] < 0 || (st.holdsWholeNumber(coded[k]) && listed(st.integer(coded[k]))))
            continue;
        if (const std::optional<QString> code = unlistedCode(stored(coded[k]), listed))
            d.unlisted.append({column.column, *code});
    }
    return d;
}

} // namespace kb::days

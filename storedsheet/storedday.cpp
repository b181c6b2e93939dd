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
    // Each number in one look: a whole number (or none) as stored, another
    // form as integer() makes it, judged below by what was stored.
    struct Number
    {
        qint64 value = 0;
        bool whole = true;
    };
    const auto number = [&st](int column) {
        if (column < 0)
            return Number{};
        if (const std::optional<qint64> whole = st.wholeNumber(column))
            return Number{*whole, true};
        return Number{st.integer(column), false};
    };
    const Number treatment = number(c.施術), second = number(c.施術B), compress = number(c.温罨),
                 group = number(c.同一算定), order = number(c.往療順);
    StoredDay d;
    d.施術 = int(treatment.value);
    d.施術B = int(second.value);
    d.温罨 = int(compress.value);
    if (c.前患家名 >= 0)
        d.前患家名 = st.text(c.前患家名);
    d.同一算定 = int(group.value);
    d.往療順 = int(order.value);
    // A whole number (or none) is shown as its digits; only another stored
    // form needs the text its box shows.
    if (c.往療順 >= 0 && (!order.whole || order.value != d.往療順)) {
        if (const QString shown = st.numberText(c.往療順); shown != QString::number(d.往療順))
            d.往療順Shown = shown;
    }
    const std::pair<int, Number> coded[] = {{c.施術, treatment}, {c.施術B, second}, {c.温罨, compress}, {c.同一算定, group}};
    for (int k = 0; k < int(std::size(coded)); ++k) { // in the order of dayCodeColumns
        const auto &[column, read] = coded[k];
        const DayCodeColumn &codes = dayCodeColumns().at(k);
        const auto listed = [&codes](qint64 v) { return v >= 0 && v <= codes.highest; };
        // Nearly every stored day is a listed whole number.
        if (column < 0 || (read.whole && listed(read.value)))
            continue;
        if (const std::optional<QString> code = unlistedCode(st.value(column), listed))
            d.unlisted.append({codes.column, *code});
    }
    return d;
}

} // namespace kb::days

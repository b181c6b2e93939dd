/*
 * Converts a month of calendar cells into the two stored rows and reads a stored month back.
 * Building spreads each day over six parallel lists, one per stored value, which are then joined
 * behind the patient ID; reading takes both rows through one query.
 */
#include "storedsheet/save/dayrows.h"

#include "storedsheet/days/dayrules.h"
#include "storedsheet/save/rowwriter.h"
#include "storedsheet/valueforms.h"

namespace kb::sheet {

DayRows buildDayRows(const QString &patientId, const QList<DayCell> &cells, int wIndex)
{
    // A wIndex of 30 gives 31 days; a negative one gives none, and a large one stops at
    // MonthDayColumns.
    const int dayCount = qBound(0, wIndex + 1, MonthDayColumns);
    QVariantList first, second, third, places, practitioners, groups;
    for (int i = 0; i < MonthDayColumns; ++i) {
        const bool inMonth = i < dayCount && i < cells.size();
        const DayCell cell = inMonth ? cells.at(i) : DayCell();
        first << QVariant(qint64(cell.施術A ? storedCode(cell.施術FLG) : 0));
        second << QVariant(box(cell.施術B));
        third << QVariant(box(cell.施術C));
        places << QVariant(cell.前患家名.isNull() ? QString(QLatin1String("")) : cell.前患家名);
        practitioners << QVariant(wholeNumberOf(cell.施術者番号));
        groups << QVariant(qint64(cell.訪問 ? storedCode(cell.訪問Group) : 0));
    }
    const QVariant id(patientId.isNull() ? QString(QLatin1String("")) : patientId);
    DayRows rows;
    // Appending a list adds its elements one by one, all days of one value before the next value.
    // The insert is positional, so this order must match the table's columns.
    rows.施術 << id << first << second << third << places;
    rows.往療順 << id << practitioners << groups;
    return rows;
}

void insertDayRows(Database &db, const DayRows &rows)
{
    insertPositional(db, QStringLiteral("E_受療者票（施術）"), rows.施術);
    insertPositional(db, QStringLiteral("E_受療者票（往療順）"), rows.往療順);
}

std::optional<StoredMonth> readStoredDays(Database &db, const QString &patientId)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [Q_受療者票（施術・往療順）] WHERE [患者ID]=?"));
    st.bind(1, patientId);
    if (!st.step())
        return std::nullopt;
    StoredMonth month;
    // Column names count days from 1, the array from 0.
    for (int n = 1; n <= MonthDayColumns; ++n)
        month[std::size_t(n - 1)] = days::readStoredDay(st, days::storedDayColumns(st, n));
    return month;
}

} // namespace kb::sheet

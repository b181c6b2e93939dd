#pragma once

#include "platform/database.h"
#include "storedsheet/daycell.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <array>
#include <optional>

namespace kb::sheet {

using days::DayCell;
using days::storedCode;
using days::MonthDayColumns;
using days::StoredDay;
using days::StoredMonth;

// The two calendar rows of a patient, each led by the patient ID as given:
// 125 values for E_受療者票（施術） (施術, 施術B, 温罨 and 前患家名 for days 1-31)
// and 63 for E_受療者票（往療順） (往療順 and 同一算定 for days 1-31).
struct DayRows
{
    QVariantList 施術;
    QVariantList 往療順;
};

// Builds both rows from the cells of days 1 to wIndex + 1 (wIndex is the
// caption of w_INDEX: the month's last day minus one). Later days, and cells
// missing from the list, are stored empty: 0 and ''. A day's first treatment
// is the number of its set only while 施術A is ticked; its visit group is
// stored only while 訪問 is ticked; an empty practitioner cell is 0.
DayRows buildDayRows(const QString &patientId, const QList<DayCell> &cells, int wIndex);

// Inserts both rows (positional, every value bound). Throws DbError.
void insertDayRows(Database &db, const DayRows &rows);

// Days 1-31 of the patient's stored calendar, read from
// Q_受療者票（施術・往療順） with the ID bound; nullopt when the sheet lacks either
// calendar row. Throws DbError.
std::optional<StoredMonth> readStoredDays(Database &db, const QString &patientId);

} // namespace kb::sheet

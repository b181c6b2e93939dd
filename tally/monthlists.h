#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kb::tally {

// 年月, the months a report run visits: the current month's folder name
// (yyyyMM, without a test), then each of the eight months before it whose name
// exists below the data folder, newest first. Eight months are examined, not
// eight existing ones.
QStringList visitMonthFolders(const QString &dataFolder, const QDate &currentMonth);

// The month table behind comb_月度名: the 月度 of every folder below the data
// folder whose six-digit name lies after the month twelve months back and not
// after the current month, newest first. A folder whose database cannot be
// opened or has no control row is left out; a name that is not six digits is
// skipped, so the table holds at most twelve months.
QList<QDate> startMonthTable(const QString &dataFolder, const QDate &currentMonth);

// An item of comb_月度名: "ee年 m月分", months 1 to 9 with a half-width and an
// ideographic blank before the digit so that they line up.
QString startMonthLabel(const QDate &month);

} // namespace kb::tally

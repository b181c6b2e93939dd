#pragma once

#include "platform/database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kb::patientcopy {

// One month the copy can reach: the month database's M_管理.月度 and its label.
struct TargetMonth
{
    QDate month;
    QString label;
};

// The list label of a month: "ee年 m月分" for January to September (one blank
// before the month), "ee年m月分" for October to December.
QString monthListLabel(const QDate &month);

// The month list of the window: one month (its M_管理.月度 and its label) for
// every folder of dataFolder, hidden and system ones included, whose
// six-digit name lies within eleven months of currentMonth, newest first. A
// folder whose name is not a number, whose database does not open, or that
// has no M_管理 row is skipped. The list lives in the window: its start
// writes nothing, so another program's use of the work database never holds
// it up, and the launcher's month rows in W_月度切替 stay as they are.
QList<TargetMonth> buildMonthList(const QString &dataFolder, const QDate &currentMonth);

// The month of a list label; a null date when no month of the list has it.
QDate targetMonthOf(const QList<TargetMonth> &months, const QString &label);

// The name of the target's sheet with this ID; nullopt when the ID is free.
// Throws DbError.
std::optional<QString> targetPatientName(Database &targetDb, const QString &patientId);

// The next free ID of the target: its highest 患者ID + 1 as four digits
// ("0001" for an empty month). Throws DbError, also when the next ID would
// not fit four digits.
QString nextPatientId(Database &targetDb);

// The full years reached on the first day of targetMonth by a birth date
// given as western year, month and day; 0 when they make no valid date.
int ageOn(const QDate &targetMonth, qint64 year, qint64 month, qint64 day);

// Copies the sheet of sourceId from the source month into the target month
// under newId, in one transaction on the target: the old rows of newId go,
// the five copied tables arrive by column name with bound values, a calendar
// row with the ID alone is written, the age is worked out again and the
// receipt, report and home-visit columns are reset. Any failure rolls the
// target back and throws DbError. progress gets the status texts.
void copySheet(Database &sourceDb, Database &targetDb, const QString &sourceId, const QString &newId,
               const QDate &targetMonth, const QDate &today,
               const std::function<void(const QString &)> &progress = {});

} // namespace kb::patientcopy

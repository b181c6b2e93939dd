#pragma once

#include "launcher/launcherstate.h"

#include <QStringList>

#include <optional>

namespace kb::launcher {

struct MonthList
{
    QStringList labels; // newest first
    int preselected = -1; // the current month's entry, -1 when none
};

// Refills W_月度切替 with the months from five before to six after the current
// one whose database knows the institution in use, and returns the labels the
// dialog offers: up to six later months from the latest down, then the current
// month and up to five earlier ones. A folder whose database cannot be opened
// or read is left out. Throws DbError when the work database fails.
MonthList buildMonthSwitchList(const LauncherState &state, Database &workDb);

struct MonthChoice
{
    QDate month;        // W_月度切替.月度
    QString folderName; // W_月度切替.ﾌｫﾙﾀﾞ名
};

// The row of W_月度切替 that bears label; nullopt when there is none.
std::optional<MonthChoice> findMonthChoice(Database &workDb, const QString &label);

// Makes the chosen month the month in use and writes it as `[DATASOURCE] NAME`.
// Returns false when the INI file cannot be written.
bool applyMonthChoice(LauncherState &state, const MonthChoice &choice);

} // namespace kb::launcher

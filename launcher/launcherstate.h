#pragma once

#include "launcher/launcherlogic.h"
#include "platform/database.h"

#include <QDate>
#include <QString>

namespace kb::launcher {

// What the launcher keeps for its lifetime: the paths of the installation and
// the month and practitioner in use.
struct LauncherState
{
    QString installFolder;  // the install folder as stored
    QString envIniPath;     // Exe/環境設定.INI
    QString versionIniPath; // Exe/バージョン.ini
    QString dataFolder;     // Data/ (ends in a separator)
    QString reportsFolder;  // Reports/ (ends in a separator)

    QString currentMonthFolder;   // yyyymm, `[DATASOURCE] NAME`
    QString currentMonth;         // "yyyy/MM/dd", the first day of the month in use
    QString currentInstitutionId; // `[PERSON] NO` as read

    QDate month() const { return monthFromText(currentMonth); }
    qint64 institutionNumber() const { return leadingNumber(currentInstitutionId); }
};

// Opens the month database of a folder under Data. Returns false, with the
// engine's text in *error, when it cannot be opened.
bool openMonthFolder(Database &db, const LauncherState &state, const QString &folderName, QString *error = nullptr);

// Opens the work database with its two linked tables. Returns false, with the
// engine's text in *error, when it cannot be opened.
bool openLauncherWorkDatabase(Database &db, QString *error = nullptr);

} // namespace kb::launcher

#pragma once

#include "rollover/monthresets.h"

#include <QDate>
#include <QString>

class QWidget;

namespace kb {
class Database;
}

namespace kb::rollover {

// The caption of the roll-over window, by which a second start finds the first.
inline constexpr char16_t RolloverCaption[] = u"期末繰越";
// The box that refuses a second copy.
inline constexpr char16_t RolloverRunningText[] = u"『期末繰越』は既に開かれています。";

// What start-up has found and the run works on.
struct RolloverSetup
{
    QString installFolder;
    QString dataFolder;    // Data/, ending in "/"
    QString latestFolder;  // the latest month folder's name (yyyymm)
    QDate latestMonth;     // 月度 of its database
    QDate newMonth;        // the latest month plus one month
    bool listFlag = false; // [期末繰越] PRINT is 1
    QString fromLabel;     // 更新元: the folder's month as "ee年 m月分"
    QString toLabel;       // 更新先: the new month as "ee年 m月分"

    QString newFolder() const { return newMonth.toString(QStringLiteral("yyyyMM")); }
};

// The latest month folder under dataFolder: the greatest name among the
// six-digit names, compared as text. Empty when there is none (or no folder).
QString findLatestMonthFolder(const QString &dataFolder);

// "ee年 m月分" of the month a six-digit folder name stands for; nullopt when
// the name is no month.
std::optional<QString> folderMonthLabel(const QString &folderName);

// The window's start-up after the install folder has been found and the
// caption announced: the latest folder, its month and the new month, the work
// database (kept open in workDb), and the list flag.
// Every failure shows its box, ends the program through fatalExit() and gives
// nullopt; nothing is written. progress gets the status texts.
std::optional<RolloverSetup> loadRollover(Database &workDb, const ProgressFn &progress);

struct RolloverOutcome
{
    bool succeeded = false;
    QString failure; // what failed, with the engine's or the system's text
};

// Test-only: called at each checkpoint of every run while set.
void setCheckpointHook(CheckpointFn hook);

// The roll-over: builds the new month in Data/.rollover-<yyyymm> from a copy
// of the latest month (copy, resets and fee renewal in one transaction, the
// lists when the flag is on, VACUUM) and renames it to Data/<yyyymm>. It is
// refused before anything is written when Data/<yyyymm> exists. On any
// failure only the staging folder is removed; the latest month is never
// opened for writing. Succeeds only when every step has completed.
RolloverOutcome RunMonthlyRollOver(const RolloverSetup &setup, Database &workDb, const ProgressFn &progress,
                                   QWidget *parent = nullptr);

// The start button: the question, the run and its outcome boxes. Returns
// false when the user cancelled (nothing has happened); true when the run has
// been attempted and the program is to end.
bool startRollOver(const RolloverSetup &setup, Database &workDb, const ProgressFn &progress,
                   QWidget *parent = nullptr);

} // namespace kb::rollover

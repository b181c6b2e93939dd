#pragma once

#include "platform/database.h"

#include <QDate>
#include <QString>

#include <functional>

namespace kb::rollover {

// The points of a roll-over at which a test can stop it (see RolloverHooks).
enum class Checkpoint {
    Copied,        // the latest month has been copied into the staging folder
    ControlMonth,  // M_管理.月度
    SheetMonth,    // 集計月度, receipts and flags
    ReceiptCount,  // レセプト回数
    Ages,          // 年齢
    ReportDates,   // the treatment-report dates
    Calendars,     // the calendar rows
    VisitOrder,    // E_受療者票（往療順） emptied
    FeeRenewal,    // the fee renewal of a cut-over month (also when none applies)
    Committed,     // the month data of the copy has been committed
    ConsentList,   // the consent-expiry list has been filled
    AgeList,       // the age list has been filled
    Compacted,     // VACUUM has run on the copy
    BeforeRename,  // the copy is closed; the staging folder is about to be renamed
    Renamed,       // the staging folder is the new month folder; the folder sync follows
};
inline constexpr int CheckpointCount = int(Checkpoint::Renamed) + 1;

using ProgressFn = std::function<void(const QString &)>;
using CheckpointFn = std::function<void(Checkpoint)>;

// The month data of a copied month database made the new month's: M_管理.月度,
// the sheet resets (集計月度, receipts, flags, レセプト回数, ages, the
// treatment-report dates), one empty calendar row per sheet and no per-day
// practitioner rows. latestMonth is the month being closed, newMonth the first
// day of the new one. Runs inside the caller's transaction; progress gets the
// status texts, checkpoint is called after each step. Throws DbError.
void applyMonthResets(Database &db, const QDate &latestMonth, const QDate &newMonth, const ProgressFn &progress,
                      const CheckpointFn &checkpoint);

// The fee renewal of the cut-over months: for 2024/06 the ordinary rows of the
// three fee tables, for 2024/10 the ordinary and the workers' compensation
// rows, each with the report fee and the base distance of M_管理. Returns
// whether newMonth was one of them; other months change nothing. Throws DbError.
bool renewFeeTables(Database &db, const QDate &newMonth);

} // namespace kb::rollover

/*
 * Takes a month roll-over from start-up to its outcome boxes. Start-up fills a setup record from
 * the newest month folder and leaves the work database open; the run needs both, so it can only
 * follow a successful start-up. The run does its work on a copy in a staging folder, and the
 * rename near its end is what makes the new month appear, so a failure before it is undone by
 * deleting that folder. Failures inside the run travel as exceptions and end as one text in the
 * outcome. The checkpoint hook is the only state kept between calls.
 */
#include "rollover/rolloverrun.h"

#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/ownerfiles.h"
#include "platform/windowregistry.h"
#include "rollover/rolloverlists.h"
#include "rollover/stagedmonth.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace kb::rollover {

namespace {

const QString MonthDatabaseFile = QStringLiteral("ケルボラ.dat");
const QString FailureTitle = QStringLiteral("期末繰越 失敗");

// Holds the one hook of the process in a function-local static, empty until setCheckpointHook()
// fills it. Returning a reference lets the setter and the run share the same object.
CheckpointFn &checkpointHook()
{
    static CheckpointFn hook;
    return hook;
}

// Callers still return nullopt after this call, so none of them goes on with a half-filled setup.
void failStartup(const QString &text, const QString &title = QStringLiteral("ロードエラー"))
{
    MessageService::show(text, title, MsgIcon::Critical);
    fatalExit();
}

QString withCause(const QString &what, const QString &cause)
{
    return what + QStringLiteral("\r\n【エラー内容】\r\n") + cause;
}

// A step of the run that failed; its text is shown in the failure's first box.
struct StepFailure : std::runtime_error
{
    // what() carries only a fixed English text; the message for the user is in the text member, so
    // this type has to be caught before std::exception.
    explicit StepFailure(const QString &text) : std::runtime_error("roll-over step failed"), text(text) {}
    QString text;
};

// Bridges the two error styles: the file-system helpers report by a text that is empty on success,
// and a non-empty one becomes a StepFailure that leaves the run at once.
void require(const QString &error, const QString &what)
{
    if (!error.isEmpty())
        throw StepFailure(withCause(what, error));
}

} // namespace

QString findLatestMonthFolder(const QString &dataFolder)
{
    // Only month names take part: a folder such as "backup" would otherwise
    // be the greatest name and no month could ever be rolled over.
    QString latest;
    const QFileInfoList entries =
        QDir(dataFolder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString name = entry.fileName();
        // With six digits in every name, text order is date order: "202409" < "202410" < "202501".
        // The empty start value sorts below them all.
        if (entry.isDir() && isMonthFolderName(name) && name > latest)
            latest = name;
    }
    return latest;
}

std::optional<QString> folderMonthLabel(const QString &folderName)
{
    // toInt() gives 0 for text that is no number, and month 0 or 13 makes the date invalid, so
    // "202413" is refused. The length is tested as well because left() and mid() would read
    // "2024061" as June 2024.
    const QDate month(folderName.left(4).toInt(), folderName.mid(4, 2).toInt(), 1);
    if (folderName.size() != 6 || !month.isValid())
        return std::nullopt;
    return FormatEra(month, QStringLiteral("ee年 m月分"));
}

std::optional<RolloverSetup> loadRollover(Database &workDb, const ProgressFn &progressFn)
{
    // The caller may pass an empty function, and calling that directly would throw
    // std::bad_function_call.
    const ProgressFn progress = [&](const QString &text) {
        if (progressFn)
            progressFn(text);
    };
    RolloverSetup setup;
    setup.installFolder = appPaths().InstallFolder;
    setup.dataFolder = appPaths().DataFolder;

    progress(QStringLiteral("※※　最大年月 設定中　※※※"));
    setup.latestFolder = findLatestMonthFolder(setup.dataFolder);
    if (setup.latestFolder.isEmpty()) {
        failStartup(QStringLiteral("月度データのフォルダがありません。(%1)\r\nプログラムを起動できません。")
                        .arg(QDir::toNativeSeparators(setup.dataFolder)));
        return std::nullopt;
    }
    const std::optional<QString> fromLabel = folderMonthLabel(setup.latestFolder);
    if (!fromLabel) {
        failStartup(QStringLiteral("月度フォルダ（%1）の名前が年月ではありません。\r\nプログラムを起動できません。")
                        .arg(setup.latestFolder));
        return std::nullopt;
    }
    setup.fromLabel = *fromLabel;

    // The latest month is only read: opened read-only, closed again below.
    progress(QStringLiteral("※※　データベース接続中　※※"));
    // The month's own opening names the file and, for a damaged one, what to do.
    Database monthDb;
    try {
        openMonthDatabase(monthDb, setup.latestFolder, Database::OpenMode::ReadOnly);
    } catch (const DbError &e) {
        failStartup(withCause(QStringLiteral("月度データ（%1）を開くことができません。\r\nプログラムを起動できません。")
                                  .arg(setup.latestFolder),
                              e.message()));
        return std::nullopt;
    }

    progress(QStringLiteral("※※　ワークデータベース接続中　※※"));
    try {
        openWorkDatabase(workDb);
    } catch (const DbError &e) {
        failStartup(withCause(QStringLiteral("作業用データベース（Work.mdb）を開くことができません。\r\n"
                                             "プログラムを起動できません。"),
                              e.message()));
        return std::nullopt;
    }
    progress(QStringLiteral("※※ レコードセット オープン中 ※※"));

    progress(QStringLiteral("※※ 管理マスタ・年月 取得中 ※※"));
    try {
        const std::optional<QVariant> month = monthDb.scalar(QStringLiteral("SELECT [月度] FROM [M_管理]"));
        // A table without a row gives an invalid date here, which the check after this block turns
        // into the control-row box.
        setup.latestMonth = month ? dateFromStored(month->toString()) : QDate();
    } catch (const DbError &e) {
        failStartup(withCause(QStringLiteral("月度データ（%1）を読み込むことができません。\r\nプログラムを起動できません。")
                                  .arg(setup.latestFolder),
                              e.message()));
        return std::nullopt;
    }
    if (!setup.latestMonth.isValid()) {
        showControlRowFault(BracketStyle::Corner);
        fatalExit();
        return std::nullopt;
    }
    // Setting the day to 1 keeps addMonths() from shortening a late day: 31 January plus one month
    // would be 28 or 29 February. A stored 2024-12-15 becomes 2024-12-01, the new month 2025-01-01
    // and the new folder "202501".
    setup.latestMonth = QDate(setup.latestMonth.year(), setup.latestMonth.month(), 1);
    setup.newMonth = setup.latestMonth.addMonths(1);
    setup.toLabel = FormatEra(setup.newMonth, QStringLiteral("ee年 m月分")).value_or(QString());
    monthDb.close();

    // A missing entry reads as the default 0, which leaves the lists off.
    setup.listFlag = ReadMarginIni(QStringLiteral("期末繰越"), QStringLiteral("PRINT"), 0) == 1.0;
    progress(QString());
    return setup;
}

void setCheckpointHook(CheckpointFn hook)
{
    checkpointHook() = std::move(hook);
}

RolloverOutcome RunMonthlyRollOver(const RolloverSetup &setup, Database &workDb, const ProgressFn &progressFn,
                                   QWidget *parent)
{
    const ProgressFn progress = [&](const QString &text) {
        if (progressFn)
            progressFn(text);
    };
    // The hook is looked up at each checkpoint, so without one the call does nothing.
    const CheckpointFn checkpoint = [](Checkpoint point) {
        if (checkpointHook())
            checkpointHook()(point);
    };

    RolloverOutcome outcome;
    const QString newFolder = setup.newFolder();
    const QString target = setup.dataFolder + newFolder;
    const QFileInfo targetInfo(target);
    // exists() follows a link and is false for one whose target is gone; isSymLink() catches that
    // case, so a dangling link also counts as taken.
    if (targetInfo.exists() || targetInfo.isSymLink()) {
        outcome.failure = QStringLiteral("%1 は既にあります。\r\n期末繰越を中止しました。何も変更していません。")
                              .arg(QDir::toNativeSeparators(target));
        return outcome;
    }

    const QString staging = setup.dataFolder + stagingFolderName(newFolder);
    Database monthDb;
    try {
        // Leftovers go first: mkdir() fails on an existing folder, so a crashed run for the same
        // month would otherwise block this one.
        require(removeStagingFolders(setup.dataFolder), QStringLiteral("前回の作業フォルダを削除できませんでした。"));
        // The staging folder holds a copy of the patients' data: its owner's only.
        if (!QDir().mkdir(staging) || !makeOwnerOnly(staging))
            throw StepFailure(QStringLiteral("作業フォルダ %1 を作成できませんでした。").arg(QDir::toNativeSeparators(staging)));

        const QString source = monthDatabasePathIn(setup.dataFolder, setup.latestFolder);
        const QString copy = staging + QLatin1Char('/') + MonthDatabaseFile;
        require(copyMonthDatabase(source, copy, databasePassword()), QStringLiteral("月度データをコピーできませんでした。"));
        checkpoint(Checkpoint::Copied);

        // Names the phase in progress, so that the single DbError handler below can tell which one
        // failed. It has to be changed before each new phase starts.
        QString step = QStringLiteral("新しい月度データを更新できませんでした。");
        try {
            progress(QStringLiteral("※※　新年度 データベース接続中　※※"));
            monthDb.open(copy, databasePassword(), Database::OpenMode::ReadWrite);
            {
                // The inner block ends the transaction before the later steps, as SQLite refuses
                // VACUUM inside one. An exception before commit() leaves the month data of the
                // copy uncommitted.
                WriteTransaction tx(monthDb);
                applyMonthResets(monthDb, setup.latestMonth, setup.newMonth, progress, checkpoint);
                // The result is not needed: outside the cut-over months nothing changes, and the
                // checkpoint is reported either way.
                renewFeeTables(monthDb, setup.newMonth);
                checkpoint(Checkpoint::FeeRenewal);
                tx.commit();
            }
            checkpoint(Checkpoint::Committed);

            if (setup.listFlag) {
                step = QStringLiteral("リストを作成できませんでした。");
                // An empty list or a No gives an empty text and the run goes on. A failed print
                // throws, and the staged month is discarded although its data has been committed.
                const QString printFailure =
                    makeRollOverLists(monthDb, workDb, setup.latestMonth, progress, checkpoint, parent);
                if (!printFailure.isEmpty())
                    throw StepFailure(withCause(QStringLiteral("リストを印刷できませんでした。"), printFailure));
            }

            step = QStringLiteral("新しい月度データを最適化できませんでした。");
            progress(QStringLiteral("※※　最適化中　※※"));
            monthDb.execScript(QStringLiteral("VACUUM"));
            checkpoint(Checkpoint::Compacted);
            // Closed before the rename, since Windows does not rename a folder while a file in it
            // is open.
            monthDb.close();
        } catch (const DbError &e) {
            throw StepFailure(withCause(step, e.message()));
        }

        checkpoint(Checkpoint::BeforeRename);
        require(renameFolderNoReplace(staging, target), QStringLiteral("新しい月度フォルダを作成できませんでした。"));
        // A rename keeps the modes; set again in place all the same.
        makeOwnerOnly(target);
        makeOwnerOnly(target + QLatin1Char('/') + MonthDatabaseFile);
        checkpoint(Checkpoint::Renamed);
    } catch (const StepFailure &e) {
        outcome.failure = e.text;
    } catch (const std::exception &e) {
        outcome.failure = QString::fromLocal8Bit(e.what());
    }
    if (!outcome.failure.isEmpty()) {
        // After a failure the copy may still be open, and Windows would then not let its file be
        // deleted.
        monthDb.close();
        // Only what this run built goes; a month folder is never removed.
        removeFolder(staging);
        return outcome;
    }

    // The month is in place; the folder entry is made durable before success is told.
    const QString syncError = syncFolder(setup.dataFolder);
    // The rename has already happened, so the new month folder stays even though the outcome
    // reports a failure.
    if (!syncError.isEmpty()) {
        outcome.failure = withCause(QStringLiteral("%1 は作成されましたが、ディスクへの書き込みを確認できませんでした。")
                                        .arg(QDir::toNativeSeparators(target)),
                                    syncError);
        return outcome;
    }
    outcome.succeeded = true;
    return outcome;
}

bool startRollOver(const RolloverSetup &setup, Database &workDb, const ProgressFn &progress, QWidget *parent)
{
    if (MessageService::show(QStringLiteral("期末繰越を開始しますが、よろしいですか？"), QStringLiteral("期末繰越"),
                             MsgIcon::Question, MsgButtons::OkCancel, 1, parent)
        != MsgResult::Ok)
        return false;
    const RolloverOutcome outcome = RunMonthlyRollOver(setup, workDb, progress, parent);
    if (progress)
        progress(QStringLiteral("※※　期末繰越 状態確認中　※※"));
    if (outcome.succeeded) {
        if (progress)
            progress(QString());
        MessageService::show(QStringLiteral("期末繰越が完了しました。"), QStringLiteral("期末繰越完了"),
                             MsgIcon::Information, MsgButtons::Ok, 1, parent);
    } else {
        // Two boxes in turn: first the cause from the outcome, then the general notice.
        MessageService::show(outcome.failure, FailureTitle, MsgIcon::Critical, MsgButtons::Ok, 1, parent);
        MessageService::show(QStringLiteral("期末繰越が失敗しました。\r\n再度、期末繰越を行って下さい。"), FailureTitle,
                             MsgIcon::Critical, MsgButtons::Ok, 1, parent);
    }
    // True after a failed run as well; only the cancelled question gives false.
    return true;
}

} // namespace kb::rollover

/*
 * Checks that a rollover either completes or leaves the data folder as it found it. Faults come
 * from exceptions thrown at checkpoints, a report template moved away, a separate driver process
 * killed at a checkpoint, and a target folder that is already taken. Each test records listings,
 * hashes or dumps first and compares them after the run, so those snapshots have to be taken
 * before the fault is set up. The checkpoint hook and the message list belong to the whole
 * process, so a test that loops sets them again on each round.
 */
#include "platform/profileini.h"
#include "platform/windowregistry.h"
#include "rollover/mainwindow.h"
#include "rollover/stagedmonth.h"
#include "rollover/tests/rolloverfixture.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

using namespace kb;
using kb::test::RolloverEnv;
using rollover::Checkpoint;

namespace {

const QString FailureText = QStringLiteral("期末繰越が失敗しました。\r\n再度、期末繰越を行って下さい。");

// Hidden folders are listed as well, because a plain listing passes over names that begin with a
// dot.
bool anyStagingFolder(const RolloverEnv &env)
{
    for (const QString &name : QDir(env.install->dataFolder()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        if (rollover::isStagingFolderName(name))
            return true;
    return false;
}

// Whether a month database is the complete new month: it opens with the
// password, passes the integrity check and carries every reset.
void expectCompleteNewMonth(const RolloverEnv &env, const QDate &month)
{
    Database db = env.install->openMonth(month);
    // SQLite answers with the single row "ok" for a sound file and otherwise with a description of
    // the first problem, so comparing the text is enough.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA integrity_check"))->toString(), QStringLiteral("ok"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [月度] FROM [M_管理]"))->toDate(), month);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [集計月度]<>?"), month)->toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（往療順）]"))->toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（傷病等）] WHERE [施術報告書FLG]<>0"))->toInt(), 0);
    // Days 1, 2 and 15 stand as samples for the month. SUM over an empty table is NULL and shows
    // nothing about the calendar, so the row count below also has to match the number of sheets.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT SUM([施術1]+[施術2]+[施術15]) FROM [E_受療者票（施術）]"))->toInt(), 0);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票（施術）]"))->toInt(),
              db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toInt());
}

} // namespace

TEST(RolloverCrashSafety, AFailureAtAnyStepLeavesTheLatestMonthAsItWas)
{
    RolloverEnv env(QDate(2024, 5, 1), kb::test::TestInstall::Demo);
    env.installListTemplates();
    // startRollOver is expected to return true for the failing attempts too, so whether a run
    // succeeded is read from the messages, which are cleared first.
    const auto attempt = [&env] {
        MessageService::clearShown();
        Database work = env.install->openWork();
        EXPECT_TRUE(rollover::startRollOver(env.setup(true), work, {}));
    };

    // An undisturbed run gives the reference; its folder is then taken away again.
    attempt();
    ASSERT_EQ(MessageService::lastShown().text, QStringLiteral("期末繰越が完了しました。"));
    const QStringList reference = env.dumpMonth(env.next());
    // While the June folder exists, June is the latest month and a second attempt would not build
    // it again. The listing below is taken after the removal, so it describes May alone.
    ASSERT_TRUE(QDir(env.install->monthFolder(env.next())).removeRecursively());
    const QStringList before = env.dataListing();

    std::vector<int> stops;
    // BeforeRename is the last checkpoint at which a failure must leave no new month; from Renamed
    // on the folder is already in place.
    for (int k = 0; k <= int(Checkpoint::BeforeRename); ++k)
        stops.push_back(k);
    stops.push_back(-1); // a failed print: the age list's template is missing
    for (int stop : stops) {
        const QString missing = env.install->reportsFolder() + QStringLiteral("/R_期末繰越（満年齢）.rpt");
        if (stop < 0) {
            ASSERT_TRUE(QFile::rename(missing, missing + QStringLiteral(".away")));
        }
        // With stop at -1 no checkpoint matches and the hook throws nothing, so the failure of
        // that round comes from the missing template alone.
        rollover::setCheckpointHook([stop](Checkpoint point) {
            if (int(point) == stop)
                throw std::runtime_error("injected fault");
        });
        attempt();
        // Cleared before the assertions, since a failing ASSERT returns from the test and would
        // leave the hook set.
        rollover::setCheckpointHook({});
        if (stop < 0) {
            // The template has to be back in place for the undisturbed attempt that follows the
            // loop.
            ASSERT_TRUE(QFile::rename(missing + QStringLiteral(".away"), missing));
        }

        const QList<MessageRequest> shown = MessageService::shown();
        // The check below reads the last message but one, so there must be at least two: the cause
        // under its own title, then the general failure text.
        ASSERT_GE(shown.size(), 2) << stop;
        EXPECT_EQ(shown.last().text, FailureText) << stop;
        EXPECT_EQ(shown.last().icon, MsgIcon::Critical) << stop;
        EXPECT_EQ(shown[shown.size() - 2].title, QStringLiteral("期末繰越 失敗")) << stop;
        EXPECT_FALSE(env.messageTitles().contains(QStringLiteral("期末繰越完了"))) << stop;
        // An equal listing also means that no staging folder was left behind.
        EXPECT_EQ(env.dataListing(), before) << stop;
    }

    // A run after all the failures must give the same June as the first one, so nothing they left
    // behind may influence it.
    attempt();
    ASSERT_EQ(MessageService::lastShown().text, QStringLiteral("期末繰越が完了しました。"));
    EXPECT_EQ(env.dumpMonth(env.next()), reference);
}

TEST(RolloverCrashSafety, KilledAtAnyCheckpointTheNextStartRollsOver)
{
    RolloverEnv env(QDate(2024, 5, 1), kb::test::TestInstall::Demo);
    env.installListTemplates();
    ASSERT_TRUE(ini::writeProfileString(QStringLiteral("期末繰越"), QStringLiteral("PRINT"), QStringLiteral("1"),
                                        env.install->marginIniPath()));
    const QString source = env.install->monthDbPath();
    // Hashed once before the first kill. Neither the killed runs nor the completed ones may alter
    // the source month, so the same hash holds for every round.
    const QString sourceHash = RolloverEnv::fileHash(source);
    const QString target = env.install->monthFolder(env.next());
    QTemporaryDir prints;

    for (int k = 0; k < rollover::CheckpointCount; ++k) {
        QProcess driver;
        driver.start(QStringLiteral(ROLLOVER_CRASH_DRIVER), {QString::number(k), prints.path()});
        ASSERT_TRUE(driver.waitForFinished(120000)) << k;
        // The driver must die abnormally. A normal exit would mean that it ran past checkpoint k
        // without being stopped there.
        EXPECT_EQ(driver.exitStatus(), QProcess::CrashExit) << k << " exit code " << driver.exitCode();
        EXPECT_EQ(RolloverEnv::fileHash(source), sourceHash) << k;

        if (QFileInfo::exists(target)) {
            // Only a kill after the rename leaves the month folder, and then complete.
            EXPECT_GE(k, int(Checkpoint::Renamed));
            expectCompleteNewMonth(env, env.next());
        } else {
            // The kill came before the rename, so this run must succeed in spite of what the dead
            // process left and must clear its staging folder away.
            MessageService::clearShown();
            // Answers No to whatever the run asks, so the result does not depend on how many
            // questions come up.
            MessageService::setResponder([](const MessageRequest &) { return MsgResult::No; });
            const rollover::RolloverOutcome outcome = env.run(true);
            MessageService::setResponder({});
            ASSERT_TRUE(outcome.succeeded) << k << qPrintable(outcome.failure);
            EXPECT_FALSE(anyStagingFolder(env)) << k;
            expectCompleteNewMonth(env, env.next());
        }
        // Both branches end with June in place. Removing it makes May the latest month again for
        // the next checkpoint.
        ASSERT_TRUE(QDir(target).removeRecursively());
    }
}

TEST(RolloverCrashSafety, AnExistingNextMonthIsRefusedAndLeftByteForByte)
{
    // Folder 202405 holds the month 2024/03, so the run would build 202404,
    // which exists: as a month with its database, as a folder of other files,
    // or as a file.
    enum class Existing { Month, OtherFiles, File };
    for (Existing kind : {Existing::Month, Existing::OtherFiles, Existing::File}) {
        RolloverEnv env(QDate(2024, 3, 1));
        // The latest month is found by folder name and the month to build by the date in the
        // database, so renaming 202403 to 202405 sets the two against each other.
        ASSERT_TRUE(QDir().rename(env.install->monthFolder(), env.install->dataFolder() + QStringLiteral("/202405")));
        const QString existing = env.install->dataFolder() + QStringLiteral("/202404");
        if (kind == Existing::Month) {
            env.install->addMonth(QDate(2024, 4, 1));
        } else {
            if (kind == Existing::OtherFiles) {
                ASSERT_TRUE(QDir().mkdir(existing));
            }
            // For File the memo takes the very path of the month folder; for OtherFiles it lies
            // inside that folder.
            QFile memo(kind == Existing::File ? existing : existing + QStringLiteral("/memo.txt"));
            ASSERT_TRUE(memo.open(QIODevice::WriteOnly));
            memo.write("kept");
        }
        const QStringList before = env.dataListing();

        // The window is given the registry, so the registry is declared first and destroyed last.
        WindowRegistry registry;
        rollover::MainWindow window(registry);
        window.show();
        ASSERT_TRUE(window.load());
        // The source label follows the folder name 202405, while the target label follows the
        // stored month, 2024/03 plus one. 2024 is 令和6年, hence 06年.
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("更新元"))->text(), QStringLiteral("06年 5月分"));
        EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("更新先"))->text(), QStringLiteral("06年 4月分"));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Cmd_更新開始")), Qt::LeftButton);

        const QStringList texts = env.messageTexts();
        // The refusal, which names the folder, comes second and the general failure text third, so
        // the count is asserted before the list is indexed.
        ASSERT_EQ(texts.size(), 3) << int(kind);
        EXPECT_TRUE(texts[1].contains(QStringLiteral("202404"))) << qPrintable(texts[1]);
        EXPECT_TRUE(texts[1].contains(QStringLiteral("何も変更していません"))) << qPrintable(texts[1]);
        EXPECT_EQ(texts[2], FailureText);
        EXPECT_FALSE(env.messageTitles().contains(QStringLiteral("期末繰越完了")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000)); // once the command is over
        EXPECT_EQ(env.dataListing(), before) << int(kind);
    }
}

TEST(RolloverFiles, TheStagingCopyItsJournalAndTheNewMonthAreTheOwnersOnly)
{
    const kb::test::SessionUmask umask;
    RolloverEnv env(QDate(2024, 5, 1), kb::test::TestInstall::Demo);
    const QString staging = env.install->dataFolder() + u'/' + rollover::stagingFolderName(QStringLiteral("202406"));
    const QString copy = staging + QStringLiteral("/ケルボラ.dat");
    QStringList seen;
    // The modes are read while the run is under way, because the staging folder and the journal
    // are gone once it has finished.
    rollover::setCheckpointHook([&](Checkpoint point) {
        if (point == Checkpoint::Copied)
            seen << kb::test::modeOf(staging) + u' ' + kb::test::modeOf(copy);
        // SQLite keeps a rollback journal beside the database only while a write transaction is
        // open, so its mode can be read only at a checkpoint inside one.
        if (point == Checkpoint::FeeRenewal) // inside the transaction of the resets
            seen << kb::test::modeOf(copy + QStringLiteral("-journal"));
    });
    ASSERT_TRUE(env.run().succeeded);
    // One entry for each checkpoint, in the order they are reached: folder and copy first, then
    // the journal.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("700 600"), QStringLiteral("600")}));
    EXPECT_EQ(kb::test::modeOf(env.install->monthFolder(env.next())), QStringLiteral("700"));
    EXPECT_EQ(kb::test::modeOf(env.install->monthDbPath(env.next())), QStringLiteral("600"));
}

// The run of the updater on fixture installations: the version rules, the
// migrations recorded per database, one transaction per month database, the
// INI defaults, the form-style flag and the installation of the files.

#include "common/halfdone.h"
#include "common/programs.h"
#include "common/updatemark.h"
#include "common/monthdb.h"
#include "platform/localsockets.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "platform/profileini.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"
#include "schema/schema.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"
#include "updater/tests/dump.h"
#include "updater/updaterun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <optional>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kb::updater {
namespace {

using test::logicalDump;

// Runs the updater on a temporary installation and checks what it left in the databases, files,
// message boxes and update mark. SetUp lays out three months and an update folder, settings()
// wires hooks that record migrations in ran and status texts in statuses, and runWithOk() answers
// every box with OK and runs the update. The tests take dumps before and after a run and compare
// them, often with one obstacle placed in between. ran collects over several runs of one test, so
// a test that checks it after a later run clears it first.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(bytes);
}

// A file that cannot be opened gives an empty array, so comparing with an empty array is how a
// test says that a program was not installed.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The default text stands for an absent key, so a test can tell a key that was not written from
// one with a value.
QString iniValue(const QString &file, const QString &section, const QString &key)
{
    QString value;
    kb::ini::getProfileString(section, key, QStringLiteral("<missing>"), value, 64, file);
    return value;
}

// An installation of three months (2024/08 to 2024/10) and an update folder
// that carries one program, the version file and a template in each Reports folder.
class UpdaterRunTest : public ::testing::Test, public kb::test::ScriptedProgram
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running on a broken installation.
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        // The fixture already holds 2024/10 from its constructor. These two make the three months
        // that several tests count on.
        install.addMonth(QDate(2024, 8, 1));
        install.addMonth(QDate(2024, 9, 1));
        const QString system = update.path() + QStringLiteral("/System");
        writeFile(system + QStringLiteral("/Exe/E_受療者票"), "new program");
        // The execute bit is set on the source file so that tests can check that the copy carries
        // it along.
        QFile::setPermissions(system + QStringLiteral("/Exe/E_受療者票"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The run installs this file like any other, so the installed version becomes 20250501
        // only once the files have been copied.
        writeFile(system + QStringLiteral("/Exe/バージョン.ini"),
                  "[SYSTEM]\nVERSION=20250501\nPREFECTURE=MISAKINO\n");
        writeFile(system + QStringLiteral("/Reports/請求書.rpt"), "report");
        writeFile(system + QStringLiteral("/Reports/データ/データ.rpt"), "data report");
    }

    // In name order, which is also the order in which the run takes them. Tests use the index to
    // speak of the first, second and last month.
    QStringList months() const
    {
        return {install.monthDbPath(QDate(2024, 8, 1)), install.monthDbPath(QDate(2024, 9, 1)), install.monthDbPath()};
    }

    RunSettings settings()
    {
        RunSettings s;
        s.installFolder = install.root();
        s.updaterFolder = update.path();
        // The database path is the key, and the steps are listed in the order they run. A test
        // that puts its own hook in this place has to fill ran itself if it wants to check it.
        s.hooks.beforeMigration = [this](kb::Database &, const QString &path, const QString &name) {
            ran[path] << name;
        };
        s.hooks.status = [this](const QString &text) { statuses << text; };
        return s;
    }

    void setVersion(const QString &value)
    {
        // A fatal assertion in a helper leaves only the helper; the test that called it goes on.
        ASSERT_TRUE(kb::ini::writeProfileString(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), value,
                                                install.versionIniPath()));
    }

    // Answers every box with OK and returns the run's outcome.
    RunOutcome runWithOk()
    {
        MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
        return runUpdate(settings());
    }

    // Starts at version 20250501, the same as the update. Tests that want a run without the
    // warning about an installed update set an older version first.
    kb::test::TestInstall install{QDate(2024, 10, 1)};
    QTemporaryDir update;
    // Months that were not reached have no entry, so the size tells how many databases the run
    // started on.
    std::map<QString, QStringList> ran;
    QStringList statuses;
};

// A step is due when the installed version lies below the date in its name. 20221001 therefore
// leaves out MigrateBefore20221001, and MigrateAlways is due whatever the version.
TEST_F(UpdaterRunTest, InstalledVersionDecidesTheMigrations)
{
    struct Case
    {
        const char *key; // nullptr: the key is removed
        int version;
        QStringList due;
    };
    // The full list in running order. It is what a version that cannot be read gets, since such a
    // version counts as 0.
    const QStringList all = {
        "MigrateBefore20190501", "MigrateBefore20190701", "MigrateBefore20191001", "MigrateBefore20201201",
        "MigrateBefore20210301", "MigrateBefore20210701", "MigrateBefore20220601", "MigrateBefore20221001",
        "MigrateBefore20241001", "MigrateBefore20241003", "MigrateAlways"};
    const std::vector<Case> cases = {
        {nullptr, 0, all},
        {"NG", 0, all},
        {"abc", 0, all},
        {"20221001", 20221001, {"MigrateBefore20241001", "MigrateBefore20241003", "MigrateAlways"}},
        {"20241003", 20241003, {"MigrateAlways"}},
        {"20250501", 20250501, {"MigrateAlways"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key ? c.key : "missing");
        if (c.key) {
            setVersion(QString::fromLatin1(c.key));
        } else {
            // The helper can only set a value, so the whole file is written again without the key.
            writeFile(install.versionIniPath(), "[SYSTEM]\nPREFECTURE=MISAKINO\n");
        }
        EXPECT_EQ(readInstalledVersion(install.root()), c.version);
        QStringList due;
        // The steps are compared by name and order without running any of them.
        for (const MigrationStep &step : migrationsDue(c.version))
            due << step.name;
        EXPECT_EQ(due, c.due);
    }
}

TEST_F(UpdaterRunTest, AVersionFileNamedInOtherCaseIsTheSameFile)
{
    // On a file system that tells case apart this is a different name, so the look-up has to find
    // the file without regard to case.
    QFile::rename(install.versionIniPath(), install.exeFolder() + QStringLiteral("/バージョン.INI"));
    EXPECT_EQ(readInstalledVersion(install.root()), 20250501);
    EXPECT_TRUE(editionAccepted(install.root()));
}

// Equal versions bring a second box after the first. Cancelling there has to leave databases and
// files alone.
TEST_F(UpdaterRunTest, UpToDateInstallationIsWarnedAndCancelStopsBeforeAnything)
{
    const QString before = logicalDump(install.monthDbPath());
    MessageService::queueAnswer(MsgResult::Ok);     // 更新開始
    MessageService::queueAnswer(MsgResult::Cancel); // 更新確認
    // The two queued answers are used in order: OK for the start, Cancel for the warning.
    EXPECT_EQ(runUpdate(settings()), RunOutcome::Cancelled);
    const MessageRequest warning = MessageService::lastShown();
    EXPECT_EQ(warning.title, QStringLiteral("更新確認"));
    EXPECT_EQ(warning.icon, MsgIcon::Exclamation);
    // The text shows the last six digits of the version, so 20250501 appears as 250501. Both
    // numbers are equal here because installation and update have the same version.
    EXPECT_EQ(warning.text, QStringLiteral("このコンピュータは、既にバージョンアップされています。\r\n"
                                           "（現在のバージョンは、Ver.250501です）\r\n\r\n"
                                           "再度、更新プログラム (Ver.250501) を実行しますか？\r\n"
                                           "注意：ユーザー登録した値が、初期設定に戻ります。"));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(logicalDump(install.monthDbPath()), before);
    EXPECT_EQ(readFile(install.exeFolder() + QStringLiteral("/E_受療者票")), QByteArray());
}

TEST_F(UpdaterRunTest, CompletedRunMigratesEveryMonthAndInstallsTheFiles)
{
    // An older version than the update's, so the warning box does not come up and only two titles
    // are expected below.
    setVersion(QStringLiteral("20241003"));
    EXPECT_EQ(runWithOk(), RunOutcome::Completed);
    EXPECT_EQ(messageTitles(), (QStringList{QStringLiteral("更新開始"), QStringLiteral("更新プログラム完了")}));
    ASSERT_EQ(ran.size(), 3u);
    // From 20241003 on no dated step is due, so each month gets the one step that runs every time.
    for (const QString &path : months())
        EXPECT_EQ(ran[path], QStringList{QStringLiteral("MigrateAlways")}) << qPrintable(path);
    // The months in name order, then the three folders.
    ASSERT_GE(statuses.size(), 6);
    // Entries 0 to 2 belong to the three months and entry 3 to the first folder copied. The last
    // status is empty, which clears the display.
    EXPECT_TRUE(statuses[0].contains(QStringLiteral("202408")));
    EXPECT_TRUE(statuses[2].contains(QStringLiteral("202410")));
    EXPECT_EQ(statuses[3], QStringLiteral("※※　Exeプログラム コピー中　※※"));
    EXPECT_EQ(statuses.last(), QString());

    EXPECT_EQ(readFile(install.exeFolder() + QStringLiteral("/E_受療者票")), QByteArray("new program"));
    EXPECT_TRUE(QFileInfo(install.exeFolder() + QStringLiteral("/E_受療者票")).permissions() & QFile::ExeOwner);
    EXPECT_EQ(readFile(install.reportsFolder() + QStringLiteral("/データ/データ.rpt")), QByteArray("data report"));
    // The version file came with the copied files, so the new number also shows that the copy went
    // through.
    EXPECT_EQ(readInstalledVersion(install.root()), 20250501);
    // The practice's own files stay.
    EXPECT_TRUE(QFileInfo::exists(install.envIniPath()));
    EXPECT_TRUE(QFileInfo::exists(install.formStyleDbPath()));
}

// Starts from files that every account may read and expects modes 700 and 600 afterwards, for the
// databases as well as for the journals written during the run.
TEST_F(UpdaterRunTest, PatientFilesOfAnEarlierInstallationBecomeTheOwnersOnly)
{
    const kb::test::SessionUmask umask;
    // As an earlier release left them: readable by every account.
    const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // Folders also need the execute bits, without which they could not be entered.
    const auto everyoneFolder = everyone | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(install.dataFolder(), everyoneFolder);
    for (const QString &path : months()) {
        QFile::setPermissions(QFileInfo(path).absolutePath(), everyoneFolder);
        QFile::setPermissions(path, everyone);
    }
    QFile::setPermissions(install.workDbPath(), everyone);

    RunSettings s = settings();
    QStringList journals;
    // Replaces the recording hook of settings(), so ran stays empty in this test. The journal
    // exists only while the transaction is open, so its mode has to be read here and not after the
    // run.
    s.hooks.beforeMigration = [&](kb::Database &db, const QString &path, const QString &) {
        db.exec(QStringLiteral("UPDATE [M_管理] SET [月度]=[月度]")); // a page written: the journal is there
        journals << kb::test::modeOf(path + QStringLiteral("-journal"));
    };
    MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
    ASSERT_EQ(runUpdate(s), RunOutcome::Completed);
    // One entry per month: at the installed version 20250501 only MigrateAlways is due, so the
    // hook is called three times.
    EXPECT_EQ(journals, QStringList(3, QStringLiteral("600")));
    EXPECT_EQ(kb::test::modeOf(install.dataFolder()), QStringLiteral("700"));
    for (const QString &path : months()) {
        EXPECT_EQ(kb::test::modeOf(QFileInfo(path).absolutePath()), QStringLiteral("700")) << qPrintable(path);
        EXPECT_EQ(kb::test::modeOf(path), QStringLiteral("600")) << qPrintable(path);
    }
    EXPECT_EQ(kb::test::modeOf(install.workDbPath()), QStringLiteral("600"));
    EXPECT_EQ(kb::test::modeOf(install.exeFolder() + QStringLiteral("/E_受療者票")), QStringLiteral("700"));
}

TEST_F(UpdaterRunTest, MissingInstallFolderEndsTheProgram)
{
    RunSettings s = settings();
    // The folder does not exist. The run ends with an outcome of its own, apart from Stopped, and
    // shows a different title.
    s.installFolder = install.root() + QStringLiteral("/nowhere");
    MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
    EXPECT_EQ(runUpdate(s), RunOutcome::NotRunnable);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("更新プログラム実行不可"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("ケルボラ 更新プログラムを 実行出来ません。\r\n"
                                                               "ケルボラシステムが正常に動作するか確認して下さい。"));
}

TEST_F(UpdaterRunTest, TwoRunsEqualOneAndUserFlagsSurvive)
{
    {
        kb::Database db = install.openMonth();
        // Covers the three states of the flag: 1 entered by the user, NULL and 0. NULL becomes 0,
        // and the 1 has to outlast two runs. The block closes the connection before the run opens
        // the file.
        db.exec(QStringLiteral("INSERT INTO [E_受療者票] ([患者ID], [福祉施術所名FLG]) VALUES ('1', 1), ('2', NULL), ('3', 0)"));
    }
    ASSERT_EQ(runWithOk(), RunOutcome::Completed);
    const QString once = logicalDump(install.monthDbPath());
    ASSERT_EQ(runWithOk(), RunOutcome::Completed);
    // Compares the whole content after the second run with that after the first, so any step that
    // is not repeatable shows up.
    EXPECT_EQ(logicalDump(install.monthDbPath()), once);
    kb::Database db = install.openMonth();
    EXPECT_EQ(kb::test::column(db, QStringLiteral("SELECT [福祉施術所名FLG] FROM [E_受療者票] ORDER BY [患者ID]")),
              (QStringList{"1", "0", "0"}));
}

// The rounding keys DAY and MONTH are handled as a pair that depends on DAY, and each PRINT key is
// handled by itself.
TEST_F(UpdaterRunTest, MarginDefaultsFillOnlyMissingKeys)
{
    const QString ini = install.marginIniPath();
    writeFile(ini, "[保険請求端数処理]\nDAY=0\n[期末繰越]\nPRINT=1\n");
    writeMarginDefaults(install.root());
    EXPECT_EQ(iniValue(ini, "保険請求端数処理", "DAY"), "0");
    // DAY is there, so the pair is left alone and MONTH is not added, although it is missing.
    EXPECT_EQ(iniValue(ini, "保険請求端数処理", "MONTH"), "<missing>");
    EXPECT_EQ(iniValue(ini, "期末繰越", "PRINT"), "1");
    EXPECT_EQ(iniValue(ini, "まる福施術所名", "PRINT"), "0");
    // No default is written for this section, so the key stays absent.
    EXPECT_EQ(iniValue(ini, "申請者名", "PRINT"), "<missing>");

    // DAY is missing now, so both keys are written and the MONTH=3 entered before becomes 1.
    // PRINT=NG counts as missing and is replaced by 0.
    writeFile(ini, "[保険請求端数処理]\nMONTH=3\n[期末繰越]\nPRINT=NG\n");
    writeMarginDefaults(install.root());
    EXPECT_EQ(iniValue(ini, "保険請求端数処理", "DAY"), "2");
    EXPECT_EQ(iniValue(ini, "保険請求端数処理", "MONTH"), "1");
    EXPECT_EQ(iniValue(ini, "期末繰越", "PRINT"), "0");
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(UpdaterRunTest, FormStyleFlagIsSet)
{
    {
        kb::Database db;
        db.open(install.formStyleDbPath());
        // Set to 0 beforehand, so that the 1 read at the end can only come from the run.
        db.exec(QStringLiteral("UPDATE [M_様式設定] SET [ﾚｾﾌﾟﾄ様式]=0"));
    }
    ASSERT_EQ(runWithOk(), RunOutcome::Completed);
    kb::Database db;
    db.open(install.formStyleDbPath());
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [ﾚｾﾌﾟﾄ様式] FROM [M_様式設定]"))->toInt(), 1);
}

TEST_F(UpdaterRunTest, CopyReplacesReadOnlyAndCaseDifferentFilesAndKeepsExtras)
{
    const QString exe = install.exeFolder();
    writeFile(exe + QStringLiteral("/E_受療者票"), "old program");
    // Without the write permission the old file could not be opened for writing. The copy has to
    // replace it all the same and give it the permissions of the new one.
    QFile::setPermissions(exe + QStringLiteral("/E_受療者票"), QFile::ReadOwner | QFile::ExeOwner);
    QFile::rename(install.versionIniPath(), exe + QStringLiteral("/バージョン.INI"));
    writeFile(exe + QStringLiteral("/X_会計帳"), "theirs");

    QString error;
    // Called directly, without the migrations, so only the copying is tested here.
    ASSERT_TRUE(copyUpdateFiles(update.path(), install.root(), {}, &error)) << qPrintable(error);
    EXPECT_EQ(readFile(exe + QStringLiteral("/E_受療者票")), QByteArray("new program"));
    EXPECT_TRUE(QFileInfo(exe + QStringLiteral("/E_受療者票")).permissions() & QFile::WriteOwner);
    // Collects every spelling of the name. Exactly one may remain, in the spelling of the update,
    // or a later look-up would have two files to choose from.
    QStringList versions;
    for (const QString &name : QDir(exe).entryList(QDir::Files)) {
        if (name.compare(QStringLiteral("バージョン.ini"), Qt::CaseInsensitive) == 0)
            versions << name;
    }
    EXPECT_EQ(versions, QStringList{QStringLiteral("バージョン.ini")});
    // Files that the update does not carry are left in the folder, such as this one and the
    // settings file below.
    EXPECT_EQ(readFile(exe + QStringLiteral("/X_会計帳")), QByteArray("theirs"));
    EXPECT_TRUE(QFileInfo::exists(exe + QStringLiteral("/環境設定.INI")));
}

TEST_F(UpdaterRunTest, CopyFailureStopsTheRunAndKeepsTheInstalledFile)
{
    // A folder in the place of a file: the rename over it fails.
    QDir().mkpath(install.reportsFolder() + QStringLiteral("/請求書.rpt"));
    // The databases come before the files in a run, so this failure finds all three months already
    // migrated and committed.
    EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(
        QStringLiteral("エラーが発生しました。システム更新を中断します。\r\n【エラー内容】")));
    // The obstacle is still a folder, so the failed copy did not clear it away to make room.
    EXPECT_TRUE(QFileInfo(install.reportsFolder() + QStringLiteral("/請求書.rpt")).isDir());
    EXPECT_EQ(ran.size(), 3u); // the databases were migrated before
}

// Months A, B and C: B fails in the layout check after MigrateAlways changed it.
TEST_F(UpdaterRunTest, FailingMonthIsRolledBackAndStopsTheRun)
{
    // Index 0 is A, 1 is B and 2 is C in what follows.
    const QStringList paths = months();
    {
        kb::Database b;
        b.open(paths[1], kb::databasePassword());
        // MigrateAlways turns this NULL into 0 before the layout check fails. An unchanged dump of
        // B therefore proves a rollback and not merely a step that did nothing.
        b.exec(QStringLiteral("INSERT INTO [E_受療者票] ([患者ID], [福祉施術所名FLG]) VALUES ('1', NULL)"));
        // A column the layout does not know. The layout check rejects it, and the box has to name
        // both the table and the column.
        b.execScript(QStringLiteral("ALTER TABLE [M_管理] ADD COLUMN [余計] INTEGER"));
        kb::Database a;
        a.open(paths[0], kb::databasePassword());
        // The same row as in B. In A the change is kept, since each month is committed by itself.
        a.exec(QStringLiteral("INSERT INTO [E_受療者票] ([患者ID], [福祉施術所名FLG]) VALUES ('1', NULL)"));
    }
    // Removed so that its absence at the end shows that the run stopped before it wrote the INI
    // defaults.
    QFile::remove(install.marginIniPath());
    const QString dumpB = logicalDump(paths[1]);
    const QString dumpC = logicalDump(paths[2]);

    EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
    const MessageRequest box = MessageService::lastShown();
    EXPECT_EQ(box.title, QStringLiteral("エラー"));
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(box.text.contains(QStringLiteral("M_管理"))) << qPrintable(box.text);
    EXPECT_TRUE(box.text.contains(QStringLiteral("余計")));

    kb::Database a;
    a.open(paths[0], kb::databasePassword());
    // A was finished before B failed, so its NULL has become 0 and stays so.
    EXPECT_EQ(a.scalar(QStringLiteral("SELECT [福祉施術所名FLG] FROM [E_受療者票]"))->toInt(), 0);
    EXPECT_EQ(logicalDump(paths[1]), dumpB);
    EXPECT_EQ(logicalDump(paths[2]), dumpC);
    // No step was even started on C, which is more than its unchanged dump alone would show.
    EXPECT_FALSE(ran.count(paths[2]));
    EXPECT_FALSE(QFileInfo::exists(install.marginIniPath()));
    EXPECT_FALSE(QFileInfo::exists(install.exeFolder() + QStringLiteral("/E_受療者票")));
    // The first month is at the new layout, the others not: nothing starts
    // until an update finishes.
    const std::optional<UpdateMark> mark = updateMark(install.root());
    ASSERT_TRUE(mark);
    // The run is over but its mark remains, and it stands for an update of the whole installation,
    // not of the databases alone.
    EXPECT_FALSE(mark->running);
    EXPECT_TRUE(mark->whole);
}

TEST_F(UpdaterRunTest, DiskFullInsideAMigrationLeavesTheDatabaseAsItWas)
{
    const QString path = install.monthDbPath();
    {
        kb::Database db = install.openMonth();
        // Gives the step a row to change, so that a missing rollback would show in the dump.
        db.exec(QStringLiteral("INSERT INTO [E_受療者票] ([患者ID], [福祉施術所名FLG]) VALUES ('1', NULL)"));
        // The claim view must be written anew, on pages the file does not have.
        db.execScript(QStringLiteral("DROP VIEW [Q_一括出力（レセプト）]; VACUUM;"));
    }
    const QString before = logicalDump(path);
    RunSettings s = settings();
    // Limits only the last month. The two before it migrate without hindrance, so the run really
    // reaches this database.
    s.hooks.beforeMigration = [&](kb::Database &db, const QString &p, const QString &name) {
        if (p == path && name == QLatin1String("MigrateAlways")) {
            // The limit equals the present size, so the file cannot grow by a single page. VACUUM
            // has removed the free pages, so the view that has to be written finds no room.
            const qint64 pages = db.scalar(QStringLiteral("PRAGMA page_count"))->toLongLong();
            db.scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
        }
    };
    MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
    EXPECT_EQ(runUpdate(s), RunOutcome::Stopped);
    // The user is told of the lack of disk space in plain words.
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("【エラー内容】ディスクの空き容量が足りないため")))
        << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(logicalDump(path), before);
}

TEST_F(UpdaterRunTest, WrongPasswordStopsTheRunAndWritesNothing)
{
    const QString first = months().first();
    // The first month is replaced by a database of the right layout under another key, so opening
    // it fails before the run has changed anything.
    QFile::remove(first);
    {
        kb::Database other;
        other.open(first, QStringLiteral("another key"), kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createMonthDatabase(other, QDate(2024, 8, 1));
    }
    const QString dumpC = logicalDump(install.monthDbPath());
    QFile::remove(install.marginIniPath());
    EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    // The last month stands for those after the failure: the run does not skip the unreadable
    // database and go on.
    EXPECT_EQ(logicalDump(install.monthDbPath()), dumpC);
    EXPECT_FALSE(QFileInfo::exists(install.marginIniPath()));
}

// Nothing is migrated and no file installed while a program of the
// installation runs, whatever the launcher's wait left: one that runs (this
// process registered under its caption), one stopped in its start (a process
// that holds its registration's lock and is stopped). The box names it, and
// each file stays as it was; once it is gone the run goes on. The updater's
// own registration counts for nothing, and a second updater does.
TEST_F(UpdaterRunTest, NothingIsMigratedWhileAProgramOfTheInstallationRuns)
{
    // Older than the update's version, so unchanged() can tell by the number that the version file
    // was not replaced.
    setVersion(QStringLiteral("20241003"));
    const QString formStyle = readFile(install.formStyleDbPath());
    QStringList before;
    for (const QString &path : months())
        before << logicalDump(path);
    // Called after each refused run. ran is not cleared in between, so finding it empty covers all
    // runs of the test so far.
    const auto unchanged = [&] {
        EXPECT_TRUE(ran.empty());
        QStringList now;
        for (const QString &path : months())
            now << logicalDump(path);
        EXPECT_EQ(now, before);
        EXPECT_EQ(readFile(install.formStyleDbPath()), formStyle);
        EXPECT_NE(readFile(install.exeFolder() + QStringLiteral("/E_受療者票")), QByteArray("new program"));
        EXPECT_EQ(readInstalledVersion(install.root()), 20241003);
    };
    const QString refused = QStringLiteral("ケルボラ 更新プログラムを実行できません。");
    WindowRegistry own;
    // Stands for the updater's own window, which is open during a run. The refusals below
    // therefore have to name the other program and not this one.
    ASSERT_TRUE(own.announce(install.root(), QString::fromUtf16(UpdaterCaption)));
    {
        SCOPED_TRACE("a program that runs");
        WindowRegistry sheet;
        // Announced from within this block only, so the next case starts without it.
        ASSERT_TRUE(sheet.announce(install.root(), QStringLiteral("受療者票")));
        EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
        const QString said = MessageService::lastShown().text;
        EXPECT_TRUE(said.startsWith(refused)) << qPrintable(said);
        // The box names the program and the folder, so that the user knows which window of which
        // installation to close.
        EXPECT_TRUE(said.contains(QStringLiteral("受療者票（%1）を閉じてから").arg(install.root()))) << qPrintable(said);
        unchanged();
    }
    {
        SCOPED_TRACE("a program stopped in its start");
        // Built from the same parts as the lock of a real start: the registry's folder, the socket
        // name for installation and caption, and the suffix. Otherwise the run would not look at
        // this file.
        const QString lock = kb::usableRegistryPlace() + u'/'
                             + WindowRegistry::socketName(install.root(), QStringLiteral("来院暦"))
                             + QLatin1String(kb::RegistrationLockSuffix);
        // Encoded before the fork, so the child needs nothing but plain system calls.
        const QByteArray lockPath = QFile::encodeName(lock);
        const pid_t holder = ::fork();
        ASSERT_GE(holder, 0);
        if (holder == 0) {
            // The child takes the lock and then stops itself. A stopped process keeps its locks,
            // so the registration looks like a start that hangs. The exit code 3 is for a lock
            // that could not be taken.
            const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(3);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        // Gone, and its lock file with it (it wrote no number, as a start
        // killed before it wrote one leaves it: a start would wait for it).
        const auto ended = qScopeGuard([holder, lock] {
            ::kill(holder, SIGKILL);
            ::waitpid(holder, nullptr, 0);
            QFile::remove(lock);
        });
        // The parent may get here before the child has its lock. The child stops only after taking
        // it, so waiting for the stop also makes sure of the lock.
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(holder); }, 10000));
        EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
        const QString said = MessageService::lastShown().text;
        EXPECT_TRUE(said.startsWith(refused)) << qPrintable(said);
        // A stopped program has no window to close, so the box gives the process number and the
        // registration it holds.
        EXPECT_TRUE(said.contains(QStringLiteral("停止しているプロセス %1").arg(holder))) << qPrintable(said);
        EXPECT_TRUE(said.contains(QStringLiteral("来院暦 の記録ファイル"))) << qPrintable(said);
        unchanged();
    }
    {
        SCOPED_TRACE("the run of a second updater, without a window");
        // The first registration is taken away, so that whatever is found now can only be the
        // second one.
        own.withdraw();
        WindowRegistry other;
        ASSERT_TRUE(other.announce(install.root(), QString::fromUtf16(UpdaterCaption)));
        // Without a caption to leave out, every registration counts, the updater's included.
        const QString said = installationInUse(install.root()).value_or(QString());
        EXPECT_TRUE(said.contains(QString::fromUtf16(UpdaterCaption))) << qPrintable(said);
        // With its own caption left out, as for the updater's own run, the same registration is no
        // obstacle.
        const std::optional<QString> ownLeftOut = installationInUse(install.root(), QString::fromUtf16(UpdaterCaption));
        EXPECT_FALSE(ownLeftOut) << qPrintable(ownLeftOut.value_or(QString()));
    }
    // A journal left by either of these two operations also blocks the run. The box then points to
    // --recover instead of to a program to close.
    for (const QString &journal : {putBackJournalPath(install.root()), forceJournalPath(install.root())}) {
        SCOPED_TRACE(qPrintable(journal));
        QFile file(journal);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}\n");
        file.close();
        // Removes the journal at the end of each round, so that the second one is tested alone and
        // the last run finds none.
        const auto removed = qScopeGuard([&] { QFile::remove(journal); });
        EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
        const QString said = MessageService::lastShown().text;
        EXPECT_TRUE(said.startsWith(refused)) << qPrintable(said);
        EXPECT_TRUE(said.contains(QStringLiteral("--recover"))) << qPrintable(said);
        unchanged();
    }
    // With every obstacle gone the same installation updates normally, so none of the refused runs
    // left anything behind that blocks it.
    EXPECT_EQ(runWithOk(), RunOutcome::Completed);
    EXPECT_EQ(readInstalledVersion(install.root()), 20250501);
}


// A program of the installation that starts while the run migrates (between
// two month databases, or before 様式設定.mdb) stops the run before the next
// file: the box names the program and the file, that file and those after it
// stay as they were, and the mark stays, so that nothing else starts and the
// set-up tool refuses, naming the updater to run again. Run again once the
// program is gone, the update finishes and the mark goes.
TEST_F(UpdaterRunTest, AProgramThatStartsBetweenTwoFilesStopsTheRunBeforeTheNext)
{
    const QStringList paths = months();
    struct Case
    {
        const char *name;
        int startsDuring;  // the month database during whose migration it starts
        QString stopsAt;   // the file the run stops before
    };
    // A program that starts during month 0 stops the run before month 1. One that starts during
    // month 2, the last, stops it before 様式設定.mdb, the next file in line.
    const Case cases[] = {
        {"between the first two months", 0, paths[1]},
        {"before 様式設定.mdb", 2, install.formStyleDbPath()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with a finished update, so the version is set back and the
        // installed program removed to start from the same state.
        setVersion(QStringLiteral("20241003"));
        QFile::remove(install.exeFolder() + QStringLiteral("/E_受療者票"));
        ran.clear();
        QStringList before;
        for (const QString &path : paths)
            before << logicalDump(path);
        const QByteArray formStyle = readFile(install.formStyleDbPath());
        // Declared outside the hook, so the program goes on running after the migration that it
        // started in, until it is reset below.
        std::optional<WindowRegistry> sheet;
        RunSettings s = settings();
        s.hooks.beforeMigration = [&](kb::Database &, const QString &path, const QString &name) {
            ran[path] << name;
            // The hook is called once for each step, and the program may be announced only once.
            if (path == paths[c.startsDuring] && !sheet) {
                sheet.emplace();
                ASSERT_TRUE(sheet->announce(install.root(), QStringLiteral("受療者票")));
            }
        };
        MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
        EXPECT_EQ(runUpdate(s), RunOutcome::Stopped);
        const MessageRequest box = MessageService::lastShown();
        EXPECT_EQ(box.title, QStringLiteral("更新プログラム中断"));
        EXPECT_TRUE(box.text.contains(QStringLiteral("受療者票（%1）を閉じてから").arg(install.root()))) << qPrintable(box.text);
        EXPECT_TRUE(box.text.contains(QStringLiteral("%1 から先は何も変更していません").arg(c.stopsAt))) << qPrintable(box.text);
        // Months up to the one in which the program started were migrated, since the run finishes
        // a database it has begun. Those after it must equal their dumps; in the second case there
        // are none.
        for (int i = 0; i < paths.size(); ++i) {
            if (i <= c.startsDuring)
                EXPECT_TRUE(ran.count(paths[i])) << i;
            else
                EXPECT_EQ(logicalDump(paths[i]), before[i]) << i;
        }
        EXPECT_EQ(readFile(install.formStyleDbPath()), formStyle);
        EXPECT_NE(readFile(install.exeFolder() + QStringLiteral("/E_受療者票")), QByteArray("new program"));
        // The files are copied after the databases, so the old number still stands.
        EXPECT_EQ(readInstalledVersion(install.root()), 20241003);

        const std::optional<UpdateMark> mark = updateMark(install.root());
        ASSERT_TRUE(mark);
        EXPECT_FALSE(mark->running);
        // The mark records that a whole update was under way, which decides below who may take it
        // over.
        EXPECT_FALSE(mark->databasesOnly);
        // The mark keeps the path of the updater, so that later messages can name the program to
        // run again.
        EXPECT_EQ(mark->updater, update.path() + QStringLiteral("/ケルボラ改版"));
        // The program is gone now, so the refusal that follows comes from the mark alone.
        sheet.reset();
        const QString refused = installationInUse(install.root()).value_or(QString());
        EXPECT_TRUE(refused.contains(QStringLiteral("更新が途中で止まっています"))) << qPrintable(refused);
        EXPECT_TRUE(refused.contains(QStringLiteral("'%1/ケルボラ改版'").arg(update.path()))) << qPrintable(refused);
        // The database part alone cannot finish a whole update.
        const DatabasesRun databases = runDatabasePart(install.root(), QStringLiteral("/build/ケルボラ改版"));
        EXPECT_EQ(databases.exitCode, 1) << qPrintable(databases.message);
        // The same text as from installationInUse, so the user is told the same thing whichever
        // way the refusal is met.
        EXPECT_EQ(databases.message, refused);

        ran.clear();
        EXPECT_EQ(runWithOk(), RunOutcome::Completed);
        // Months finished in the first attempt go through the step again, which works because it
        // can be repeated without further change.
        for (const QString &path : paths)
            EXPECT_EQ(ran[path], QStringList{QStringLiteral("MigrateAlways")}) << qPrintable(path);
        EXPECT_EQ(readInstalledVersion(install.root()), 20250501);
        // A completed run removes the mark, and with it the last obstacle to starting programs.
        EXPECT_FALSE(updateMark(install.root()));
        EXPECT_FALSE(installationInUse(install.root())) << qPrintable(installationInUse(install.root()).value_or(QString()));
    }
}

// The mark of an updater that runs (its lock held: here by flock(1) for it,
// -o keeping it from flock's command)
// keeps a second run and the database part out, changing nothing; once its
// process is gone (killed), the mark says the update stopped half way, and
// the next run of the updater takes it over and finishes. The database part
// alone takes over its own kind of mark, and one cut short (left before any
// change); an update that changed nothing takes its mark away again.
TEST_F(UpdaterRunTest, AMarkOfARunningOrKilledUpdaterIsHeldOrTakenOver)
{
    // Older than the update, so the runs below do not bring up the warning about an installed
    // update.
    setVersion(QStringLiteral("20241003"));
    const QString markPath = updateMarkPath(install.root());
    // The file is closed as the lambda returns, so the text is complete on disk before anyone
    // reads the mark.
    const auto writeMark = [&](const QByteArray &text) {
        QFile file(markPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    // A whole update, started from a place other than this test's update folder. The message has
    // to repeat this path and not that of the updater asking.
    writeMark("{\"databases\":false,\"updater\":\"/media/usb/update/ケルボラ改版\"}\n");
    QProcess holder;
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), markPath, QStringLiteral("cat")});
    ASSERT_TRUE(holder.waitForStarted());
    // cat, flock's command, ends as its input does.
    const auto ended = qScopeGuard([&] {
        // Killing flock frees the lock, but cat may live on. Closing its input lets it end as
        // well.
        holder.kill();
        holder.closeWriteChannel();
        holder.waitForFinished();
    });
    // That the process has started does not mean that it has the lock yet. A mark counts as
    // running through that lock, so the test waits until it is seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return updateMark(install.root()).value_or(UpdateMark{}).running; }, 10000));
    const QString monthBefore = logicalDump(install.monthDbPath());
    {
        SCOPED_TRACE("while it runs");
        const QString said = installationInUse(install.root()).value_or(QString());
        EXPECT_TRUE(said.contains(QStringLiteral("ケルボラ改版（ケルボラ 更新プログラム）が %1 を更新しています").arg(install.root())))
            << qPrintable(said);
        EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
        // The box of the refused run is a fixed first line followed by the very text that
        // installationInUse gives.
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("ケルボラ 更新プログラムを実行できません。\r\n") + said);
        const DatabasesRun databases = runDatabasePart(install.root(), QStringLiteral("/build/ケルボラ改版"));
        EXPECT_EQ(databases.exitCode, 1);
        EXPECT_EQ(databases.message, said);
        EXPECT_TRUE(ran.empty());
        EXPECT_EQ(logicalDump(install.monthDbPath()), monthBefore);
    }
    // The lock goes with its holder, while the mark file stays. That is the state a killed updater
    // leaves behind.
    holder.kill();
    holder.closeWriteChannel();
    holder.waitForFinished();
    {
        SCOPED_TRACE("its process killed");
        const std::optional<UpdateMark> mark = updateMark(install.root());
        ASSERT_TRUE(mark);
        EXPECT_FALSE(mark->running);
        const QString text = updateMarkText(install.root(), *mark, QStringLiteral("\r\n"));
        EXPECT_TRUE(text.contains(QStringLiteral("更新が途中で止まっています"))) << qPrintable(text);
        // The message ends with the updater's path on a line of its own, ready to be run again.
        EXPECT_TRUE(text.endsWith(QStringLiteral("：\r\n  '/media/usb/update/ケルボラ改版'"))) << qPrintable(text);
        // The stopped update was a whole one, so the database part may not take its mark over.
        EXPECT_EQ(runDatabasePart(install.root(), QStringLiteral("/build/ケルボラ改版")).exitCode, 1);
        EXPECT_TRUE(ran.empty());
        // The full run may, though the mark names another updater. It migrates all three months
        // and removes the mark.
        EXPECT_EQ(runWithOk(), RunOutcome::Completed);
        EXPECT_EQ(ran.size(), 3u);
        EXPECT_FALSE(QFileInfo::exists(markPath));
    }
    // The first mark is that of a database part. The second breaks off inside the word false, as
    // when the writer was killed while writing, so it cannot say which kind it was and no database
    // had been changed yet.
    for (const QByteArray &left : {QByteArray("{\"databases\":true,\"updater\":\"/build/ケルボラ改版\"}\n"),
                                   QByteArray("{\"databases\":fa")}) {
        SCOPED_TRACE(left.constData());
        writeMark(left);
        ran.clear();
        RunSettings s = settings();
        // The hooks are passed here so that the migrations are recorded. That the database part
        // completes all three months shows that it took the mark over.
        const DatabasesRun databases = runDatabasePart(install.root(), QStringLiteral("/build/ケルボラ改版"), s.hooks);
        EXPECT_EQ(databases.exitCode, 0) << qPrintable(databases.message);
        EXPECT_EQ(ran.size(), 3u);
        EXPECT_FALSE(QFileInfo::exists(markPath));
    }
    {
        // A mark standing as a link is opened by nobody: it reads as neither
        // running nor stopped, is named with why, and the run changes nothing.
        SCOPED_TRACE("a mark that cannot be opened");
        ran.clear();
        const QString elsewhere = markPath + QStringLiteral(".elsewhere");
        // The content is that of a proper mark, so what stops the run is the link and not the text
        // behind it.
        writeMark("{\"databases\":false,\"updater\":\"/build/ケルボラ改版\"}\n");
        ASSERT_TRUE(QFile::rename(markPath, elsewhere));
        ASSERT_TRUE(QFile::link(elsewhere, markPath));
        const std::optional<UpdateMark> mark = updateMark(install.root());
        ASSERT_TRUE(mark);
        // The reason is kept in the mark and goes into the message, and the text must not claim
        // that an update stopped half way, which nobody could know.
        EXPECT_EQ(mark->unreadable, QStringLiteral("リンクです"));
        const QString text = updateMarkText(install.root(), *mark, QStringLiteral("\r\n"));
        EXPECT_TRUE(text.startsWith(QStringLiteral("%1 の更新の記録 %2 を読めません（").arg(install.root(), markPath)))
            << qPrintable(text);
        EXPECT_FALSE(text.contains(QStringLiteral("途中で止まっています"))) << qPrintable(text);
        const DatabasesRun databases = runDatabasePart(install.root(), QStringLiteral("/build/ケルボラ改版"));
        EXPECT_EQ(databases.exitCode, 1);
        EXPECT_TRUE(databases.message.contains(markPath)) << qPrintable(databases.message);
        EXPECT_TRUE(databases.message.endsWith(QStringLiteral("何も変更していません。"))) << qPrintable(databases.message);
        EXPECT_TRUE(ran.empty());
        // Removes the link itself first and then the file it points to, so that the next case
        // starts without a mark.
        QFile::remove(markPath);
        QFile::remove(elsewhere);
    }
    {
        // The program is open before the run begins, so both the full run and the database part
        // are refused before their first change. A mark left behind here would block the
        // installation for nothing.
        SCOPED_TRACE("a run that changed nothing");
        WindowRegistry sheet;
        ASSERT_TRUE(sheet.announce(install.root(), QStringLiteral("受療者票")));
        EXPECT_EQ(runWithOk(), RunOutcome::Stopped);
        EXPECT_EQ(runDatabasePart(install.root(), QStringLiteral("/build/ケルボラ改版")).exitCode, 1);
        EXPECT_FALSE(QFileInfo::exists(markPath));
    }
}

} // namespace
} // namespace kb::updater

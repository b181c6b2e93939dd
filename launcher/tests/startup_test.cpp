/*
 * Runs the launcher's start-up against a test installation that each case first damages or
 * changes, and checks what comes back. A successful start returns a StartupResult with the labels,
 * the state and the open work database. A failed one returns nothing, shows a box and is counted
 * in env.fatalExits, which here replaces the end of the program. The WindowRegistry handed in
 * carries the announcement that a launcher is running, so its lifetime decides whether a later
 * start is refused. The last two tests cover the work around the start-up: deriving the month's
 * key ahead, and painting the menu before it is filled.
 */
#include "launcher/startup.h"

#include "launcher/mainwindow.h"

#include "common/monthdb.h"
#include "launcher/tests/launchertestenv.h"
#include "platform/profileini.h"
#include "platform/windowregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace kb;
using namespace kb::launcher;
using kb::test::LauncherEnv;

namespace {

// Returns nothing both when another launcher is already announced and when the start-up fails; the
// tests tell the two apart by env.fatalExits, 0 for the refusal and 1 for the failure. The
// announcement belongs to the caller's registry and lasts until withdraw() or the end of that
// object.
std::optional<StartupResult> start(WindowRegistry &registry)
{
    return kb::test::startLauncher(registry);
}

// What the menu held, and which boxes had been shown, at its first painting.
class FirstPaintRecord : public QObject
{
public:
    // The window is held by reference and has to outlive the record. Declaring the record after
    // the window gives that order, and Qt drops an event filter when the filter object is
    // destroyed.
    explicit FirstPaintRecord(MainMenuWindow &window) : m_window(window) { window.installEventFilter(this); }

    // A filter sees the event before the window handles it, so the values are those from just
    // before the first painting. The painted flag keeps later paintings, when the heading is
    // filled, from overwriting them.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_window && event->type() == QEvent::Paint && !painted) {
            painted = true;
            heading = m_window.findChild<QLabel *>(QStringLiteral("見出"))->text();
            boxes = int(MessageService::shown().size());
        }
        // Passing the event on lets the window paint as usual; true would swallow it.
        return false;
    }

    bool painted = false;
    QString heading;
    // Stays -1 if no painting came, which keeps that case apart from a painting with 0 boxes
    // shown.
    int boxes = -1;

private:
    MainMenuWindow &m_window;
};

} // namespace

// The setting is an environment variable of the whole test process, so the old value is put back
// right after the start and before the checks; otherwise the tests that follow would run with an
// empty path.
TEST(LauncherStartup, MissingInstallFolderSettingEnds)
{
    LauncherEnv env;
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    qputenv("KERBORA_APPLICATION_PATH", "");
    WindowRegistry registry;
    EXPECT_FALSE(start(registry));
    qputenv("KERBORA_APPLICATION_PATH", saved);
    EXPECT_EQ(env.fatalExits, 1);
    const MessageRequest last = MessageService::lastShown();
    EXPECT_EQ(last.text, QStringLiteral("セットアップパスが取得できません"));
    EXPECT_EQ(last.title, QStringLiteral("セットアップ情報 不正"));
    EXPECT_EQ(last.icon, MsgIcon::Critical);
}

// Each INI replaces the whole file and lacks one thing: the institution, the month, or a usable
// month name. NG2025 is present but is no month, and ends with the same message as a missing NAME.
TEST(LauncherStartup, MissingIniKeysEndWithTheirMessage)
{
    const struct
    {
        const char *ini;
        const char *message;
    } cases[] = {
        {"[DATASOURCE]\nNAME=202503\n", "INIファイル初期化に失敗しました。（機関ID不正）"},
        {"[PERSON]\nNO=1\n", "INIファイル初期化に失敗しました。（月度不正）"},
        {"[DATASOURCE]\nNAME=NG2025\n[PERSON]\nNO=1\n", "INIファイル初期化に失敗しました。（月度不正）"},
    };
    for (const auto &c : cases) {
        // A new environment for each round starts the exit count at 0, so the expected 1 belongs
        // to this INI alone.
        LauncherEnv env;
        env.writeEnvIni(QString::fromUtf8(c.ini));
        WindowRegistry registry;
        EXPECT_FALSE(start(registry)) << c.ini;
        EXPECT_EQ(env.fatalExits, 1) << c.ini;
        EXPECT_EQ(MessageService::lastShown().text, QString::fromUtf8(c.message));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
    }
}

TEST(LauncherStartup, BrokenMonthFolderEnds)
{
    LauncherEnv env;
    // A month folder whose database is not a database at all.
    QDir().mkpath(env.install->dataFolder() + QStringLiteral("/202504"));
    QFile broken(env.install->dataFolder() + QStringLiteral("/202504/ケルボラ.dat"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a database");
    // Closing writes the buffered text to disk before the start-up opens the file.
    broken.close();
    env.writeEnvIni(QStringLiteral("[DATASOURCE]\nNAME=202504\n[PERSON]\nNO=1\n"));
    WindowRegistry registry;
    EXPECT_FALSE(start(registry));
    EXPECT_EQ(env.fatalExits, 1);
    EXPECT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("月度データ（202504）を開くことができません。")));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_FALSE(MessageService::lastShown().text.contains(QStringLiteral("Talvin")));

    // A folder named in the INI that does not exist ends the same way.
    LauncherEnv env2;
    env2.writeEnvIni(QStringLiteral("[DATASOURCE]\nNAME=209901\n[PERSON]\nNO=1\n"));
    WindowRegistry registry2;
    EXPECT_FALSE(start(registry2));
    // env2 counts its own exits, so this 1 is not the one already counted in env.
    EXPECT_EQ(env2.fatalExits, 1);
}

TEST(LauncherStartup, EmptyControlRowEnds)
{
    LauncherEnv env;
    // The table itself stays; the start-up finds M_管理 but no row in it, and has to stop instead of
    // going on with empty settings.
    env.install->openMonth().exec(QStringLiteral("DELETE FROM [M_管理]"));
    WindowRegistry registry;
    EXPECT_FALSE(start(registry));
    EXPECT_EQ(env.fatalExits, 1);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("管理マスタに不備があります。\r\nプログラムを起動できません。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("管理マスタ 不正"));
}

// Three starts share one installation that is changed between them. Each registry lives in its own
// block, because one still announced would make the next start count as a second launcher. The
// version key 20250501 appears in the label as 250501, without the century.
TEST(LauncherStartup, TitleLabelsAndRolloverForMonthAndVersion)
{
    LauncherEnv env(QDate(2025, 3, 1));
    env.addInstitution(QDate(2025, 3, 1), 1, QStringLiteral("岬野 太郎"));
    env.addInstitution(QDate(2025, 3, 1), 12, QStringLiteral("十二 次郎"));
    ASSERT_TRUE(ini::writeProfileString(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), QStringLiteral("20250501"),
                                        env.install->versionIniPath()));
    {
        WindowRegistry registry;
        std::optional<StartupResult> r = start(registry);
        // The optional has to be checked with ASSERT: after an empty result the lines below would
        // dereference nothing.
        ASSERT_TRUE(r);
        EXPECT_EQ(env.fatalExits, 0);
        EXPECT_TRUE(MessageService::shown().isEmpty());
        EXPECT_EQ(r->heading, QStringLiteral("ケルボラ [令和7年 3月分]"));
        EXPECT_EQ(r->practitionerLabel, QStringLiteral("（施術者） 岬野 太郎"));
        EXPECT_EQ(r->versionLabel, QStringLiteral("岬野版 Ver.250501"));
        EXPECT_EQ(r->rolloverCaption, QStringLiteral("期末繰越（3月⇒4月）"));
        EXPECT_EQ(r->latestMonthFolder, QStringLiteral("202503"));
        // The rollover is offered because the month in the INI, 202503, is also the latest month
        // folder.
        EXPECT_TRUE(r->rolloverEnabled);
        EXPECT_EQ(r->state.currentMonth, QStringLiteral("2025/03/01"));
        EXPECT_TRUE(r->workDb.isOpen());
        // The linked tables are reachable through the new work database.
        EXPECT_TRUE(r->workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_様式設定]")).has_value());
        EXPECT_TRUE(r->workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_郵便番号]")).has_value());
    }
    // Institution 12, a missing version key and a later month folder.
    env.writeEnvIni(QStringLiteral("[DATASOURCE]\nNAME=202503\n[PERSON]\nNO=12\n"));
    QFile::remove(env.install->versionIniPath());
    // The INI still names 202503 while 202504 is now the latest folder, so the rollover of March
    // is no longer offered. The missing version file only turns the label into Error and does not
    // stop the start.
    env.install->addMonth(QDate(2025, 4, 1));
    {
        WindowRegistry registry;
        std::optional<StartupResult> r = start(registry);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->practitionerLabel, QStringLiteral("（施術者） 十二 次郎"));
        EXPECT_EQ(r->versionLabel, QStringLiteral("Error"));
        EXPECT_EQ(r->latestMonthFolder, QStringLiteral("202504"));
        EXPECT_FALSE(r->rolloverEnabled);
    }
    // An institution that is not in M_機関 still starts, with the warning.
    env.writeEnvIni(QStringLiteral("[DATASOURCE]\nNAME=202503\n[PERSON]\nNO=7\n"));
    {
        WindowRegistry registry;
        std::optional<StartupResult> r = start(registry);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->practitionerLabel, QStringLiteral("（施術者）？？施術者を設定してください。"));
    }
}

// The table 印 is a marker put into the work database after the first start. Finding it later means
// the file is still the same one; its absence means the file was made anew from the template.
TEST(LauncherStartup, WorkDatabaseIsRecreatedAndASecondLauncherLeavesItAlone)
{
    LauncherEnv env;
    WindowRegistry first;
    std::optional<StartupResult> r = start(first);
    ASSERT_TRUE(r);
    r->workDb.execScript(QStringLiteral("CREATE TABLE [印] (x INTEGER); INSERT INTO [印] VALUES (1);"));

    WindowRegistry second;
    EXPECT_FALSE(start(second));
    EXPECT_EQ(env.fatalExits, 0); // refused before the start-up: the program's start returns
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("メインメニューは既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
    EXPECT_TRUE(r->workDb.tableExists(QStringLiteral("印")));

    // Once the first launcher is gone, a new start begins from the template.
    r->workDb.close();
    // The object first is still in scope here, so its announcement has to be taken back by hand;
    // without this the third start would be refused like the second.
    first.withdraw();
    WindowRegistry third;
    std::optional<StartupResult> again = start(third);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->workDb.tableExists(QStringLiteral("印")));
}

// A menu that ended without closing the programs is started again: the work
// database they keep open stays in its place. A program without one does not
// hold it back. A kept file that does not open names the programs to close.
TEST(LauncherStartup, WorkDatabaseIsKeptWhileItsProgramsRun)
{
    // The caption under which a program is announced, and whether the marker table has to survive
    // the next start while it is.
    struct Case
    {
        const char *running;
        bool kept;
    };
    for (const Case c : {Case{"受療者票", true}, Case{"期末繰越", true}, Case{"印字位置", false}}) {
        SCOPED_TRACE(c.running);
        LauncherEnv env;
        {
            WindowRegistry first;
            std::optional<StartupResult> r = start(first);
            ASSERT_TRUE(r);
            r->workDb.execScript(QStringLiteral("CREATE TABLE [印] (x INTEGER);"));
        }
        WindowRegistry program;
        // No process is started: the announced caption alone stands for the running program. The
        // three rounds differ in nothing else, so the caption decides whether Work.mdb is kept.
        ASSERT_TRUE(program.announce(env.install->root(), QString::fromUtf8(c.running)));
        WindowRegistry menu;
        std::optional<StartupResult> again = start(menu);
        ASSERT_TRUE(again);
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(again->workDb.tableExists(QStringLiteral("印")), c.kept);
    }

    LauncherEnv env;
    {
        WindowRegistry first;
        ASSERT_TRUE(start(first));
    }
    // Both programs hold the work database, and the box has to list them one to a line in the
    // order checked below.
    WindowRegistry sheet, tally;
    ASSERT_TRUE(sheet.announce(env.install->root(), QStringLiteral("受療者票")));
    ASSERT_TRUE(tally.announce(env.install->root(), QStringLiteral("集計表")));
    QFile work(env.install->workDbPath());
    ASSERT_TRUE(work.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is there but is no database. With the two programs announced the start-up may not
    // replace it, so it has to fail, and the size of 4096 bytes is looked for again at the end.
    work.write(QByteArray(4096, 'x'));
    work.close();
    WindowRegistry menu;
    EXPECT_FALSE(start(menu));
    EXPECT_EQ(env.fatalExits, 1);
    const QString text = MessageService::lastShown().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("作業用データベース（Work.mdb）を準備できません。"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("すべてのプログラムを終了し、メニュー（ケルボラ）を起動し直すと作り直されます。")))
        << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("使用中のプログラム：\r\n・受療者票\r\n・集計表"))) << qPrintable(text);
    EXPECT_EQ(QFileInfo(env.install->workDbPath()).size(), 4096); // left as it was
}

// With no other program announced the work database would be made anew, and the template for that
// is gone. The box opens with the same sentence as for a kept file that does not open.
TEST(LauncherStartup, MissingWorkTemplateEnds)
{
    LauncherEnv env;
    ASSERT_TRUE(QFile::remove(env.install->workTemplatePath()));
    WindowRegistry registry;
    EXPECT_FALSE(start(registry));
    EXPECT_EQ(env.fatalExits, 1);
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("作業用データベース（Work.mdb）を準備できません。")));
}

TEST(LauncherStartup, AWorkDatabaseStartsReadableByItsOwnerOnly)
{
    LauncherEnv env;
    WindowRegistry registry;
    ASSERT_TRUE(start(registry));
    const QFileDevice::Permissions perms = QFile::permissions(env.install->workDbPath());
    // The owner needs both bits, while a single read or write bit for group or others fails the
    // second check. Execute bits are not looked at.
    EXPECT_TRUE(perms.testFlag(QFileDevice::ReadOwner) && perms.testFlag(QFileDevice::WriteOwner));
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                          | QFileDevice::WriteOther));
}

// A damaged installation is reported by what is really wrong with it.
TEST(LauncherStartup, DamagedInstallationsNameTheirCause)
{
    struct Case
    {
        const char *name;
        // Runs on a freshly made installation, before the start.
        std::function<void(const kb::test::TestInstall &)> damage;
        const char *expected; // a piece of the message
    };
    const Case cases[] = {
        {"install folder gone", [](const auto &install) { QDir(install.root()).removeRecursively(); },
         "インストールフォルダ"},
        {"postal database broken",
         [](const auto &install) {
             QFile f(install.postalDbPath());
             // A failed ASSERT inside a lambda leaves only the lambda; the test itself would go on
             // to the start.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(4096, 'x'));
         },
         "郵便番号データベース（"},
        {"form-style database broken",
         [](const auto &install) {
             QFile f(install.formStyleDbPath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write(QByteArray(4096, 'x'));
         },
         "様式設定データベース（"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LauncherEnv env;
        c.damage(*env.install);
        WindowRegistry registry;
        EXPECT_FALSE(start(registry));
        EXPECT_EQ(env.fatalExits, 1);
        const QString text = MessageService::lastShown().text;
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.expected))) << text.toStdString();
        // In the two database cases the template was not touched, and in the first the missing
        // folder is the cause to name, so no box may put the blame on ZWork.mdb.
        EXPECT_FALSE(text.contains(QStringLiteral("ZWork.mdb がありません"))) << text.toStdString();
    }
}

// The month's key is derived ahead for the month the INI names, and quietly:
// a missing install folder, a bad month name or a missing month show nothing
// and end nothing, leaving their messages to the start-up.
TEST(LauncherStartup, MonthKeyIsDerivedAheadQuietly)
{
    {
        LauncherEnv env;
        // Keys are remembered across the whole process. Without clearing them, one left by an
        // earlier start could satisfy the check below although nothing was derived ahead.
        Database::clearKeyCache();
        MonthKeyAhead ahead;
        // The key can be looked for only once the derivation has ended.
        ahead.wait();
        EXPECT_TRUE(Database::keyRemembered(monthDatabasePath(QStringLiteral("202503")), databasePassword()));
        WindowRegistry registry;
        EXPECT_TRUE(start(registry));
        EXPECT_TRUE(MessageService::shown().isEmpty());
    }
    // In turn: a name that is no month, one that is too short, a well-formed month without a
    // folder, and an empty INI.
    const char *const brokenInis[] = {"[DATASOURCE]\nNAME=NG2025\n", "[DATASOURCE]\nNAME=2025\n",
                                      "[DATASOURCE]\nNAME=209901\n", ""};
    for (const char *ini : brokenInis) {
        LauncherEnv env;
        env.writeEnvIni(QString::fromUtf8(ini));
        Database::clearKeyCache();
        {
            // Ends at the closing brace without wait(), so these rounds also cover an object
            // destroyed right after it was made.
            MonthKeyAhead ahead;
        }
        // 202503 exists in the installation but is not what the INI names; the derivation must not
        // fall back to it.
        EXPECT_FALSE(Database::keyRemembered(monthDatabasePath(QStringLiteral("202503")), databasePassword())) << ini;
        EXPECT_TRUE(MessageService::shown().isEmpty()) << ini;
        EXPECT_EQ(env.fatalExits, 0) << ini;
    }
    LauncherEnv env;
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    qputenv("KERBORA_APPLICATION_PATH", "");
    Database::clearKeyCache();
    MonthKeyAhead ahead;
    ahead.wait();
    // Put back only after wait(), so that the whole derivation meets the empty path.
    qputenv("KERBORA_APPLICATION_PATH", saved);
    EXPECT_FALSE(Database::keyRemembered(monthDatabasePath(QStringLiteral("202503")), databasePassword()));
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(env.fatalExits, 0);
}

// The program draws its menu before the start-up runs and fills it afterwards;
// a failing start-up shows its box over the drawn menu and leaves it empty.
TEST(LauncherStartup, MenuIsDrawnBeforeTheStartUpFillsIt)
{
    for (const bool broken : {false, true}) {
        LauncherEnv env;
        if (broken)
            env.writeEnvIni(QStringLiteral("[PERSON]\nNO=1\n"));
        WindowRegistry registry;
        // This test takes the steps one by one instead of calling start(), because the window has
        // to exist before the start-up runs.
        ASSERT_TRUE(announceSingleInstance(registry, launcherCopy()));
        MonthKeyAhead monthKey;
        MainMenuWindow window;
        // Installed before startWhenDrawn, so that the first painting cannot be missed.
        FirstPaintRecord first(window);
        QLabel *heading = window.findChild<QLabel *>(QStringLiteral("見出"));
        startWhenDrawn(window, registry, monthKey);
        // Runs the event loop until the heading is filled (the good round) or an exit is counted
        // (the broken one), and gives up after five seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !heading->text().isEmpty() || env.fatalExits > 0; }, 5000));
        EXPECT_TRUE(first.painted);
        EXPECT_EQ(first.heading, QString());
        EXPECT_EQ(first.boxes, 0);
        if (broken) {
            EXPECT_EQ(env.fatalExits, 1);
            EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("INIファイル初期化に失敗しました。（月度不正）"));
            EXPECT_EQ(heading->text(), QString());
        } else {
            EXPECT_EQ(heading->text(), QStringLiteral("ケルボラ [令和7年 3月分]"));
            EXPECT_TRUE(MessageService::shown().isEmpty());
        }
    }
}

// The program's start-up: its failures, each with its box, and what it leaves behind.
#include "common/monthdb.h"
#include "platform/dbfailure.h"
#include "platform/profileini.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetstartup.h"
#include "sheet/screen/tests/screenfixture.h"

#include "common/step.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QtTest/qtestspontaneevent.h>

namespace kb::sheet {
namespace {

// The ASSERT_TRUE only leaves this helper: a file that cannot be opened marks the test as failed,
// but the calling test runs on. Truncate replaces whatever the file held, so no key of the old
// content survives.
void writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The cases climb through the checks of the start: each ini supplies what the one before it
// lacked, so the start gets one check further before it fails. A value such as 1x is refused as a
// whole although it begins with a digit, and 7 is a proper number that fails only later, with the
// box about 管理マスタ.
TEST(SheetStartup, FailuresEndWithTheirBox)
{
    struct Case { const char *name; const char *ini; const char *text; const char *title; };
    const Case cases[] = {
        {"NAME missing", "[PERSON]\nNO=1\n", "INIファイル初期化に失敗しました。", "初期化失敗"},
        {"NO missing", "[DATASOURCE]\nNAME=202410\n", "INIファイル初期化に失敗しました。（機関ID不正）", "初期化失敗"},
        {"NO not a number", "[DATASOURCE]\nNAME=202410\n[PERSON]\nNO=1x\n",
         "INIファイル初期化に失敗しました。（機関ID不正）", "初期化失敗"},
        {"no institution", "[DATASOURCE]\nNAME=202410\n[PERSON]\nNO=7\n",
         "[管理マスタ]に不備があります。\r\nプログラムを起動できません。", "管理マスタ 不正"},
    };
    for (const Case &c : cases) {
        // A new environment for each case, so the expected count of one fatal exit belongs to that
        // case alone.
        test::ScreenEnv env;
        writeFile(env.install->envIniPath(), QString::fromUtf8(c.ini));
        EXPECT_FALSE(env.start()) << c.name;
        EXPECT_EQ(env.fatalExits, 1) << c.name;
        EXPECT_EQ(MessageService::lastShown().text, QString::fromUtf8(c.text)) << c.name;
        EXPECT_EQ(MessageService::lastShown().title, QString::fromUtf8(c.title)) << c.name;
    }

    test::ScreenEnv env;
    // The variable belongs to the whole process, so it is kept here and put back right after the
    // start. The check between the two is an EXPECT, not an ASSERT, because leaving the test early
    // would pass the emptied path on to the tests that follow.
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    qputenv("KERBORA_APPLICATION_PATH", "");
    EXPECT_FALSE(env.start());
    qputenv("KERBORA_APPLICATION_PATH", saved);
    EXPECT_EQ(env.fatalExits, 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("セットアップパスが取得できません"));
}

TEST(SheetStartup, SecondCopyIsRefusedBeforeTheControlRowIsWritten)
{
    test::ScreenEnv env;
    env.addInstitution(2, QStringLiteral("汐見 次郎"));
    writeFile(env.install->envIniPath(), QStringLiteral("[DATASOURCE]\nNAME=202410\n[PERSON]\nNO=2\n"));
    // Comes before InstallFolder is read, so that the announcement below is made under the folder
    // the start itself will look at.
    GetApplicationPath();
    // Plays the copy already running. It has to stay in scope until env.start() has returned.
    WindowRegistry first;
    ASSERT_TRUE(first.announce(appPaths().InstallFolder, sheetCaption()));
    EXPECT_FALSE(env.start());
    EXPECT_EQ(env.fatalExits, 0); // the program's start returns: main ends it
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[受療者票]は既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
    // The ini asks for institution 2, so a start that had gone on would have put 2 in the control
    // row. The 1 shows that the refusal came first.
    EXPECT_EQ(env.count(QStringLiteral("SELECT [機関ID] FROM [M_管理]")), 1);
}

// Another program in the middle of a long write of the month (a tally, a
// roll-over) does not hold up a start that finds its institution current.
TEST(SheetStartup, StartsBesideAnotherProgramsWrite)
{
    test::ScreenEnv env;
    Database other;
    other.open(env.month.path(), databasePassword());
    // Never committed: it stays open across env.start(). Locals are destroyed in reverse order, so
    // the transaction ends before its connection closes, and both are gone before env.
    WriteTransaction held(other);
    // Sets the column to its own value: a real write that takes the lock but changes no data.
    other.exec(QStringLiteral("UPDATE [M_機関] SET [施術者名]=[施術者名]"));
    // With a short limit, a start that did need the write lock would fail quickly instead of
    // waiting.
    setBusyWaitLimit(50);
    // The result is kept and checked only after the limit is back at 5000, so that a failure
    // cannot leave the short limit behind.
    const bool started = env.start();
    setBusyWaitLimit(5000);
    EXPECT_TRUE(started) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(env.fatalExits, 0);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
}

// The ini value is not the mode itself: -1 gives mode 2 and 1 gives mode 1. A missing key does not
// stop the start; it gives mode 0 and a message.
TEST(SheetStartup, RoundingModesFromTheMarginIni)
{
    struct Case { const char *day; int expected; };
    // nullptr stands for a key that is absent, which is not the same as an empty value.
    for (const Case &c : {Case{nullptr, 0}, Case{"-1", 2}, Case{"1", 1}}) {
        test::ScreenEnv env;
        QFile file(env.install->marginIniPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        // Takes out each line beginning with DAY=, in whatever section, together with its line
        // break. The value written below is then the only one left, and the nullptr case really
        // has none.
        text.remove(QRegularExpression(QStringLiteral("(?m)^DAY=.*\\n?")));
        writeFile(env.install->marginIniPath(), text);
        if (c.day)
            ini::writeProfileString(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), QString::fromUtf8(c.day),
                                    env.install->marginIniPath());
        ASSERT_TRUE(env.start());
        EXPECT_EQ(FeeCalc.DayRoundingMode, c.expected) << (c.day ? c.day : "missing");
        if (!c.day) { // the missing key was reported
            EXPECT_FALSE(MessageService::shown().isEmpty());
        }
    }
}

TEST(SheetStartup, LeavesTheWindowIdleWithItsListsAndValues)
{
    test::ScreenEnv env;
    env.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=10"));
    // Leaves a gap on purpose: only the third name is filled. It must keep its index 3 in
    // PractitionerNames, and one name anywhere is enough to set HasVisitPractitioners to 1.
    env.exec(QStringLiteral("UPDATE [M_機関] SET [往療施術者名1]=NULL,[往療施術者名2]=NULL,[往療施術者名3]='岡本 誠'"));
    ASSERT_TRUE(env.start());
    EXPECT_EQ(env.fatalExits, 0);
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("当月度"))->text(), QStringLiteral("[ 10月分 ]"));
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("施術者名"))->text(), QStringLiteral("浜田 健一"));
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("住所_施術所"))->text(), QStringLiteral("岬野市桜ケ丘２－５－８"));
    EXPECT_EQ(env.window().windowTitle(), QStringLiteral("受療者票"));
    EXPECT_EQ(CurrentMonth, QStringLiteral("2024/10/01"));
    EXPECT_EQ(CurrentInstitutionId, QStringLiteral("1"));
    EXPECT_EQ(CurrentInstitution.最大距離, 10);
    EXPECT_EQ(PractitionerNames[1], QString());
    EXPECT_EQ(PractitionerNames[3], QStringLiteral("岡本 誠"));
    EXPECT_EQ(HasVisitPractitioners, 1);

    // The place of the blank entry differs by list: first here and in the two マッサージ部位数 lists, last
    // in 続柄 and 往療理由. Here it also carries the code 0.
    QComboBox *content = env.list(QStringLiteral("鍼灸施術内容"));
    EXPECT_EQ(content->itemText(0), QString());
    EXPECT_EQ(content->itemData(0).toString(), QStringLiteral("0"));
    EXPECT_EQ(env.list(QStringLiteral("続柄"))->itemText(env.list(QStringLiteral("続柄"))->count() - 1), QString());
    EXPECT_EQ(env.list(QStringLiteral("往療理由"))->itemText(env.list(QStringLiteral("往療理由"))->count() - 1),
              QString());
    EXPECT_EQ(env.list(QStringLiteral("マッサージ部位数"))->itemText(0), QString());
    EXPECT_EQ(env.list(QStringLiteral("マッサージ部位数2"))->itemText(0), QString());
    for (int i = 0; i < env.list(QStringLiteral("年号"))->count(); ++i)
        EXPECT_FALSE(env.list(QStringLiteral("年号"))->itemData(i).toString().isEmpty()) << i; // each era carries its code

    // Idle: only the mode list and the exit accept input.
    EXPECT_TRUE(env.list(QStringLiteral("処理区分"))->isEnabled());
    // Index -1 is Qt's "nothing selected": the person has yet to choose a mode.
    EXPECT_EQ(env.list(QStringLiteral("処理区分"))->currentIndex(), -1);
    EXPECT_FALSE(env.edit(QStringLiteral("患者ID"))->isEnabled());
    EXPECT_FALSE(env.control<QWidget>(QStringLiteral("Frame"))->isEnabled());
    EXPECT_TRUE(env.control<QWidget>(QStringLiteral("Cmd_Esc"))->isEnabled());
    for (const char *name : {"Cmd_検索", "Cmd_削除", "Cmd_登録", "Cmd_施術", "Cmd_印刷"})
        EXPECT_FALSE(env.control<QWidget>(QString::fromUtf8(name))->isEnabled()) << name;

    // All eight further practitioners empty.
    test::ScreenEnv none;
    // NULL and an empty string both count as no name. HasVisitPractitioners is shared by the whole
    // program, so the 0 below comes from this second start replacing the 1 checked above.
    none.exec(QStringLiteral("UPDATE [M_機関] SET [往療施術者名1]=NULL,[往療施術者名2]=''"));
    ASSERT_TRUE(none.start());
    EXPECT_EQ(HasVisitPractitioners, 0);
}

TEST(SheetStartup, QuitRequestEndsWithoutAQuestion)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    // Puts the window to work in a mode first, so the quit request does not merely meet an idle
    // screen.
    env.chooseMode(1);
    bool ended = false;
    // Connected before the request is made, so an immediate end is not missed.
    QObject::connect(&env.window(), &MeinFrm::ended, [&] { ended = true; });
    { const QuitAndWait asked(appPaths().InstallFolder, {sheetCaption()}, 0); }
    // Keeps the event loop running until the window has ended, for at most 50 turns of 20 ms,
    // about one second.
    for (int i = 0; i < 50 && !ended; ++i)
        QTest::qWait(20);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_FALSE(env.window().monthDb().isOpen());
}

// The window has no close command: the title bar's × is refused, in a step
// as at rest, and nothing of it comes back once the step is over; the
// program's own end (mode 9, 終了) given in a step comes once it is over.
TEST(SheetStartup, TheTitleBarsCloseIsRefusedAndTheProgramsOwnEndWaitsForTheStep)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    // A counter rather than a flag, so that a second end would show as well.
    int ended = 0;
    QObject::connect(&env.window(), &MeinFrm::ended, [&ended] { ++ended; });
    // Imitates a close from the window system. Those events are marked spontaneous, and
    // sendEvent() would clear that mark, so the event goes straight to notify(). A new QCloseEvent
    // starts out accepted; false therefore means that the window turned it down.
    const auto titleBarClose = [&env] {
        QCloseEvent close;
        QSpontaneKeyEvent::setSpontaneous(&close);
        QApplication::instance()->notify(&env.window(), &close);
        return close.isAccepted();
    };
    EXPECT_FALSE(titleBarClose());
    {
        const Step step;
        EXPECT_FALSE(titleBarClose());
        // The refused close must not be remembered as one to carry out after the step.
        EXPECT_FALSE(Step::closeComing());
    }
    // Gives a close that was wrongly put off the time to arrive before the window is checked.
    QTest::qWait(100);
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(env.window().isVisible());
    EXPECT_TRUE(env.window().monthDb().isOpen());

    {
        const Step step;
        // Unlike the title bar's close, this one is noted while the step lasts. The end itself may
        // come only after the closing brace has destroyed the step.
        env.window().shutdown();
        EXPECT_TRUE(Step::closeComing());
        EXPECT_EQ(ended, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&ended] { return ended == 1; }, 5000));
    EXPECT_FALSE(env.window().monthDb().isOpen());
}

} // namespace
} // namespace kb::sheet

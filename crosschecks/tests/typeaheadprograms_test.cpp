// What a person types or clicks during a step acts as the same input given
// right after it, in the programs as a practice meets them: each program a
// process of its own on a real X server with a window manager, the keys and
// clicks the X server's. A double click on a button that opens a preview
// opens one; the key or click that starts a hand-over, repeated during its
// wait for the other programs, asks once; a title bar's close given behind
// keys typed during a load comes after them. Skipped where Xvfb, openbox or
// xdotool is missing.
//
// Every wait is for a state (a window shown, a line said, the program at
// rest or ended), never for a set time: the tests hold on a machine whose
// every core is busy.
#include "crosschecks/tests/desktopprogram.h"
#include "platform/processes.h"
#include "platform/windowregistry.h"

#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

class TypeAheadProgramsTest : public kb::test::DesktopProgramTest
{
protected:
    void TearDown() override
    {
        if (other.state() != QProcess::NotRunning) {
            ::kill(pid_t(other.processId()), SIGCONT);
            other.kill();
            other.waitForFinished(5000);
        }
        DesktopProgramTest::TearDown();
    }

    // Clicks count times at a place of the program's window.
    void clickAt(const QPoint &at, int count = 1) const
    {
        const QPoint screen = desktop->geometry(window).topLeft() + at;
        desktop->tool(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screen.x()),
                       QString::number(screen.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                       QString::number(count), QStringLiteral("--delay"), QStringLiteral("40"), QStringLiteral("1")});
    }

    // A click where the pointer stands: xdotool's mousemove --sync to where
    // the pointer is already waits for a move that never comes.
    void clickAgain() const
    {
        desktop->tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
    }

    // The program's shown windows.
    int shownWindows() const
    {
        const QString found = desktop->tool(QStringLiteral("xdotool"),
                                            {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                             QString::number(program.processId()), QStringLiteral("--name"), QStringLiteral(".")});
        return int(found.split(u'\n', Qt::SkipEmptyParts).size());
    }

    // Reads what the program says until a line begins with start.
    bool saidUntil(const QString &start)
    {
        return kb::test::readLinesUntil(program, lines, [&start](const QString &l) { return l.startsWith(start); },
                                        QDeadlineTimer(StartLimitMs));
    }

    // R_印字位置 beside the menu, stopped once it has registered: a hand-over
    // asks it to quit and waits for it in vain.
    void startStoppedProgram()
    {
        other.setProcessEnvironment(programEnvironment(install));
        other.start(QStringLiteral(KERBORA_PROGRAM_DIR "/R_印字位置"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return kb::WindowRegistry::isRunning(install.root(), QStringLiteral("印字位置")) || other.state() == QProcess::NotRunning; },
            StartLimitMs));
        ASSERT_TRUE(kb::stopProcess(other.processId()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(other.processId()); }, StartLimitMs));
    }

    QProcess other;
};

// A double click on a button that opens a preview: the preview opens once,
// beside the program's window.
TEST_F(TypeAheadProgramsTest, ADoubleClickOnAPreviewsButtonOpensOnePreview)
{
    struct Case
    {
        const char *program;
        const char *title;
        const char *button;
        QPoint at; // the button's middle in the window
    };
    const Case cases[] = {
        {"R_月計帳", "集計表", "集計表", {207, 95}},
        {"R_月計帳", "集計表", "集計表（患者別）", {207, 131}},
        {"R_月計帳", "集計表", "集計表（日別）", {207, 167}},
        {"R_月計帳", "集計表", "総括表", {207, 221}},
        {"R_一括出力", "出力（一括・単票）", "発行一覧表", {587, 49}},
        {"R_一括出力", "出力（一括・単票）", "領収書 プレビュー", {320, 600}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        start(c.program, QString::fromUtf8(c.title));
        ASSERT_FALSE(HasFatalFailure());
        clickAt(c.at, 2);
        ASSERT_TRUE(atRest()) << qPrintable(said());
        EXPECT_EQ(shownWindows(), 2) << qPrintable(said());
        endProgram();
    }
}

// The roll-over's and the restore's hand-over, started from the keyboard or
// by a click, and the same key or click again during its wait for a program
// that does not end: the question comes once, and the box naming the program
// once the wait is over.
struct HandOver
{
    const char *title;
    bool fromTheMaster; // in 基本業務
    int tabs;           // from the menu's first button to it
    QPoint at;
    // From the keyboard: the key that gives the command, and the key given
    // again during the wait; none for a click.
    QString key;
    QString again;
};

class HandOverTest : public TypeAheadProgramsTest
{
protected:
    void SetUp() override
    {
        TypeAheadProgramsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *name : {"Z_期末繰越", "X_システム復元"}) {
            QFile exe(install.exeFolder() + u'/' + QString::fromUtf8(name));
            ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
            exe.write("#!/bin/sh\nexit 0\n");
            exe.close();
            ASSERT_TRUE(exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    void asksOnce(const HandOver &c)
    {
        const QString title = QString::fromUtf8(c.title);
        const bool click = c.key.isEmpty();
        SCOPED_TRACE(c.title + std::string(click ? ", clicked" : ", " + c.key.toStdString() + " then " + c.again.toStdString()));
        startStoppedProgram();
        ASSERT_FALSE(HasFatalFailure());
        start("ケルボラ", QStringLiteral("ケルボラ"));
        ASSERT_FALSE(HasFatalFailure());
        if (c.fromTheMaster) {
            clickAt({412, 108});
            ASSERT_TRUE(QTest::qWaitFor([&] { return (window = desktop->window(QStringLiteral("基本業務"))) != 0; },
                                        StartLimitMs));
            ASSERT_TRUE(atRest()) << qPrintable(said());
        }
        const QString question = QStringLiteral("message: %1: [%1]を実行すると").arg(title);
        if (click) {
            clickAt(c.at);
            ASSERT_TRUE(saidUntil(question)) << qPrintable(said());
            clickAgain();
        } else {
            type(QStringList(c.tabs, kb::test::Tab));
            ASSERT_TRUE(atRest()) << qPrintable(said());
            type({c.key});
            ASSERT_TRUE(saidUntil(question)) << qPrintable(said());
            type({c.again});
        }
        ASSERT_TRUE(saidUntil(QStringLiteral("message: %1: 次のプログラムが終了していません").arg(title))) << qPrintable(said());
        ASSERT_TRUE(atRest()) << qPrintable(said());
        EXPECT_EQ(saidLines(question).size(), 1) << qPrintable(said());
        endProgram();
        ::kill(pid_t(other.processId()), SIGCONT);
        other.kill();
        other.waitForFinished(5000);
    }
};

using kb::test::Return;
using kb::test::Space;
using kb::test::Tab;

TEST_F(HandOverTest, SpaceRepeatedDuringTheWaitAsksOnce)
{
    for (const HandOver &c : {HandOver{"期末繰越", false, 12, {145, 444}, Space, Space},
                              HandOver{"システム復元", true, 13, {413, 492}, Space, Space}})
        asksOnce(c);
}

// Enter presses システム復元 as Space does. The roll-over acts on a click
// only (Enter does not press it): Space starts it, and Enter comes during the
// wait.
TEST_F(HandOverTest, EnterRepeatedDuringTheWaitAsksOnce)
{
    for (const HandOver &c : {HandOver{"期末繰越", false, 12, {145, 444}, Space, Return},
                              HandOver{"システム復元", true, 13, {413, 492}, Return, Return}})
        asksOnce(c);
}

TEST_F(HandOverTest, AClickRepeatedDuringTheWaitAsksOnce)
{
    for (const HandOver &c : {HandOver{"期末繰越", false, 12, {145, 444}, {}, {}},
                              HandOver{"システム復元", true, 13, {413, 492}, {}, {}}})
        asksOnce(c);
}

// E_来院暦: a title bar's close (the window manager's alt+F4) typed behind
// the ID's Enter, a mark and F12, all while the patient loads: the mark is
// saved, then the program ends, as the same keys at rest do.
class CloseInALoadTest : public TypeAheadProgramsTest
{
protected:
    void endsAfter(const QStringList &keys, int saves)
    {
        start("E_来院暦", QStringLiteral("来院暦"));
        ASSERT_FALSE(HasFatalFailure());
        type(QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"),
                         QStringLiteral("Return")}
             + keys + QStringList{QStringLiteral("alt+F4")});
        ASSERT_TRUE(program.waitForFinished(StartLimitMs)) << qPrintable(said());
        lines += QString::fromUtf8(program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(said());
        EXPECT_EQ(program.exitCode(), 0) << qPrintable(said());
        EXPECT_EQ(saidLines(QStringLiteral("message: 保存:")).size(), saves) << qPrintable(said());
    }
};

TEST_F(CloseInALoadTest, ACloseBehindKeysTypedDuringALoadComesAfterThem)
{
    endsAfter({QStringLiteral("space"), QStringLiteral("Tab"), QStringLiteral("1"), QStringLiteral("F12")}, 1);
}

// With nothing typed between the load's Enter and the close, the close comes
// once the patient is loaded and asks, as the same close at rest does
// (「入力中に終了ボタンが押されました。…」), once; answered as a box is
// answered here (no), the program stays.
TEST_F(CloseInALoadTest, ACloseRightBehindTheLoadsEnterAsksAsAtRest)
{
    start("E_来院暦", QStringLiteral("来院暦"));
    ASSERT_FALSE(HasFatalFailure());
    type({QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("Return"),
          QStringLiteral("alt+F4")});
    ASSERT_TRUE(atRest()) << qPrintable(said());
    EXPECT_EQ(program.state(), QProcess::Running) << qPrintable(said());
    EXPECT_EQ(saidLines(QStringLiteral("message: 終了: 入力中に終了ボタンが押されました。")).size(), 1)
        << qPrintable(said());
}

// The question F12 asks before a save, a real box: the ⏎ typed straight on
// behind F12 answers it and the save stores what was typed, whether the keys
// come during a load (E_受療者票: the held F12 brings the question, which
// reads the held ⏎) or at rest (M_主治者: the ⏎ reaches the program before
// the window manager has given the box the keyboard).
TEST_F(TypeAheadProgramsTest, TheEnterTypedStraightOnBehindF12AnswersTheQuestion)
{
    using kb::test::F12;
    using kb::test::keys;
    realBoxes = true;
    start("E_受療者票", QStringLiteral("受療者票"));
    ASSERT_FALSE(HasFatalFailure());
    type(keys({QStringLiteral("2"), Return, QStringLiteral("0005"), Return, QStringLiteral("End"), QStringLiteral("12"),
               F12, Return}));
    ASSERT_TRUE(atRest()) << qPrintable(said());
    EXPECT_EQ(stored(QStringLiteral("SELECT [患者名] FROM [E_受療者票] WHERE 患者ID=?"), QStringLiteral("0005")).toString(),
              QStringLiteral("大西 和子12"));
    endProgram();

    start("M_主治者", QStringLiteral("同意医師"));
    ASSERT_FALSE(HasFatalFailure());
    for (const QString &k : keys({QStringLiteral("2"), Return, QStringLiteral("1"), Return, QStringLiteral("End"),
                                  QStringLiteral("BackSpace")})) {
        type({k});
        ASSERT_TRUE(atRest()) << qPrintable(said());
    }
    type({F12, Return});
    ASSERT_TRUE(atRest()) << qPrintable(said());
    EXPECT_EQ(stored(QStringLiteral("SELECT [医師名] FROM [M_主治者] WHERE 医師ID=?"), QStringLiteral("001")).toString(),
              QStringLiteral("岬野 一"));
}

// Every question a command asks before its save, a real box: the key that
// brings it, its answer and the keys after it typed with no delay between,
// so that the window system hands several over with the key that brings the
// box. ⏎ saves and Esc cancels as typed slowly, and the keys after the answer
// reach the window it leaves them in: the next record's ID and a second save,
// or the same record changed on and saved.
TEST_F(TypeAheadProgramsTest, KeysTypedWithNoDelayBehindTheKeyThatBringsAQuestionAnswerIt)
{
    using kb::test::F12;
    using kb::test::keys;
    const QString Esc = QStringLiteral("Escape");
    const QString End = QStringLiteral("End");
    struct Case
    {
        const char *program;
        const char *title;
        QStringList keys;
        QString sql; // one value, by the key below
        QVariant key;
        QString wanted;
        bool ends = false; // the save ends the program
    };
    const QString doctorName = QStringLiteral("SELECT [医師名] FROM [M_主治者] WHERE 医師ID=?");
    const QString clinicName = QStringLiteral("SELECT [施術所名] FROM [M_機関] WHERE 機関ID=?");
    const QString firstMark = QStringLiteral("SELECT [施術1] FROM [E_受療者票（施術）] WHERE 患者ID=?");
    const QString firstFee = QStringLiteral("SELECT [通所] FROM [M_マッサージ料金] WHERE 料金FLG=0 AND 部位数=?");
    const QString firstVisitFee = QStringLiteral("SELECT [開始距離] FROM [M_往療料金] WHERE 料金FLG=0 AND 料金ID=?");
    const QString patientName = QStringLiteral("SELECT [患者名] FROM [E_受療者票] WHERE 患者ID=?");
    const Case cases[] = {
        {"M_主治者", "同意医師", keys({QStringLiteral("2"), Return, QStringLiteral("1"), Return, End, QStringLiteral("12"), F12, Return,
                                     QStringLiteral("1"), Return, End, QStringLiteral("34"), F12, Return}),
         doctorName, QStringLiteral("001"), QStringLiteral("岬野 一郎1234")},
        {"M_主治者", "同意医師", keys({QStringLiteral("2"), Return, QStringLiteral("1"), Return, End, QStringLiteral("12"), F12, Esc,
                                     QStringLiteral("34"), F12, Return}),
         doctorName, QStringLiteral("001"), QStringLiteral("岬野 一郎1234")},
        {"M_施設届出", "施設届出", keys({QStringLiteral("2"), Return, QStringLiteral("1"), Return, Tab, End, QStringLiteral("12"), F12,
                                      Return, QStringLiteral("1"), Return, Tab, End, QStringLiteral("34"), F12, Return}),
         clinicName, 1, QStringLiteral("みさきの鍼灸マッサージ院1234")},
        {"M_施設届出", "施設届出", keys({QStringLiteral("2"), Return, QStringLiteral("1"), Return, Tab, End, QStringLiteral("12"), F12,
                                      Esc, QStringLiteral("34"), F12, Return}),
         clinicName, 1, QStringLiteral("みさきの鍼灸マッサージ院1234")},
        {"E_来院暦", "来院暦", keys({QStringLiteral("0001"), Return, Space, F12, Return, QStringLiteral("0002"), Return, Space, F12, Return}),
         firstMark, QStringLiteral("0002"), QStringLiteral("1")},
        {"E_来院暦", "来院暦", keys({QStringLiteral("0001"), Return, Space, F12, Esc, F12, Return}), firstMark, QStringLiteral("0001"),
         QStringLiteral("1")},
        // The save ends with its box 「正常に登録されました。」, answered by the
        // second ⏎, and then the program ends.
        {"M_単価表（手技）", "単価表（手技）", keys({QStringLiteral("460"), F12, Return, Return}), firstFee, 1, QStringLiteral("460"), true},
        {"M_単価表（手技）", "単価表（手技）", keys({QStringLiteral("460"), F12, Esc, QStringLiteral("BackSpace"), QStringLiteral("7"), F12, Return, Return}),
         firstFee, 1, QStringLiteral("467"), true},
        // 単価表（出張）: the first cell takes no 460; the save's end box is
        // answered by the second ⏎ all the same, and the program ends.
        {"M_単価表（出張）", "単価表（出張）", keys({QStringLiteral("460"), F12, Return, Return}), firstVisitFee, 1, QStringLiteral("0.1"), true},
        // Two patients: the second ID reaches 患者ID selected, as the save left it.
        {"E_受療者票", "受療者票", keys({QStringLiteral("2"), Return, QStringLiteral("0005"), Return, End, QStringLiteral("12"), F12, Return,
                                      QStringLiteral("0006"), Return, End, QStringLiteral("56"), F12, Return}),
         patientName, QStringLiteral("0006"), QStringLiteral("岡本 茂56")},
    };
    realBoxes = true;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program + (u' ' + c.keys.join(u' ')).toStdString());
        // Each on a demo installation of its own, as it was made.
        const kb::test::TestInstall own(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
        ASSERT_TRUE(own.isValid()) << qPrintable(own.error());
        start(c.program, QString::fromUtf8(c.title), &own);
        ASSERT_FALSE(HasFatalFailure());
        type(c.keys, 0);
        if (c.ends) {
            ASSERT_TRUE(program.state() == QProcess::NotRunning || program.waitForFinished(StartLimitMs))
                << qPrintable(said());
        } else {
            ASSERT_TRUE(atRest()) << qPrintable(said());
        }
        kb::Database month = own.openMonth();
        EXPECT_EQ(month.scalar(c.sql, c.key).value_or(QVariant()).toString(), c.wanted) << qPrintable(said());
        // No box is left open.
        if (!c.ends) {
            EXPECT_EQ(shownWindows(), 1) << qPrintable(said());
        }
        endProgram();
    }
}

// E_来院暦's × clicked while F12's question is up: the question stays, the ⏎
// behind answers it and saves, and the window closes once the save is over,
// as a desktop keeps a box up over the window it blocks.
TEST_F(TypeAheadProgramsTest, ATitleBarCloseUnderAQuestionWaitsForItsAnswer)
{
    using kb::test::F12;
    using kb::test::keys;
    realBoxes = true;
    start("E_来院暦", QStringLiteral("来院暦"));
    ASSERT_FALSE(HasFatalFailure());
    type(keys({QStringLiteral("0001"), Return, Space, F12}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownWindows() == 2 || program.state() == QProcess::NotRunning; }, StartLimitMs))
        << qPrintable(said());
    desktop->clickClose(window);
    type({Return}, 0);
    ASSERT_TRUE(program.waitForFinished(StartLimitMs)) << qPrintable(said());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(said());
    EXPECT_EQ(program.exitCode(), 0) << qPrintable(said());
    kb::Database month = install.openMonth();
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT [施術1] FROM [E_受療者票（施術）] WHERE 患者ID=?"), QStringLiteral("0001"))
                  .value_or(QVariant())
                  .toString(),
              QStringLiteral("1"))
        << qPrintable(said());
}

// R_印字位置's question, the same way: the margins land in the forms' sections.
TEST_F(TypeAheadProgramsTest, KeysTypedWithNoDelayAnswerThePrintPositionsQuestion)
{
    const auto margin = [](const kb::test::TestInstall &in, const QString &section, const QString &name) {
        QFile file(in.exeFolder() + QStringLiteral("/印字位置.INI"));
        if (!file.open(QIODevice::ReadOnly))
            return QString();
        QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (QString &line : lines)
            line = line.trimmed(); // written with CR LF
        const qsizetype at = lines.indexOf(u'[' + section + u']');
        for (qsizetype i = at + 1; at >= 0 && i < lines.size() && !lines.at(i).startsWith(u'['); ++i) {
            if (lines.at(i).startsWith(name + u'='))
                return lines.at(i).mid(name.size() + 1).trimmed();
        }
        return QString();
    };
    using kb::test::F12;
    const QString Down = QStringLiteral("Down");
    const QString period = QStringLiteral("period");
    realBoxes = true;
    // The first Down chooses 施術録(裏面), the second, once the save has
    // emptied the choice, 施術録(表面).
    start("R_印字位置", QStringLiteral("印字位置"));
    ASSERT_FALSE(HasFatalFailure());
    type({Down, Tab, QStringLiteral("0"), period, QStringLiteral("5"), F12, Return, Down, Tab, Tab, QStringLiteral("1"), period,
          QStringLiteral("5"), F12, Return},
         0);
    ASSERT_TRUE(atRest()) << qPrintable(said());
    EXPECT_EQ(margin(install, QStringLiteral("施術録(裏面)"), QStringLiteral("TOPMARGIN")), QStringLiteral("0.50"));
    EXPECT_EQ(margin(install, QStringLiteral("施術録(表面)"), QStringLiteral("LEFTMARGIN")), QStringLiteral("1.50"));
    EXPECT_EQ(shownWindows(), 1) << qPrintable(said());
    endProgram();

    // Esc leaves the form chosen and the focus in its top margin: Tab goes on
    // to the left margin, saved with the top by the second F12.
    const kb::test::TestInstall second(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
    ASSERT_TRUE(second.isValid()) << qPrintable(second.error());
    start("R_印字位置", QStringLiteral("印字位置"), &second);
    ASSERT_FALSE(HasFatalFailure());
    type({Down, Tab, QStringLiteral("0"), period, QStringLiteral("5"), F12, QStringLiteral("Escape"), Tab, QStringLiteral("1"),
          period, QStringLiteral("5"), F12, Return},
         0);
    ASSERT_TRUE(atRest()) << qPrintable(said());
    EXPECT_EQ(margin(second, QStringLiteral("施術録(裏面)"), QStringLiteral("TOPMARGIN")), QStringLiteral("0.50"));
    EXPECT_EQ(margin(second, QStringLiteral("施術録(裏面)"), QStringLiteral("LEFTMARGIN")), QStringLiteral("1.50"));
    EXPECT_EQ(shownWindows(), 1) << qPrintable(said());
}

// R_一括出力's 患者 全解除, a real box: a click asks, Esc cancels, and Space ⏎
// typed with no delay behind the Esc ask again and answer はい, as typed
// slowly. The Space comes as the answered box goes: the
// keyboard is with the window below before the box is unmapped, so the window
// manager has no moment in which it holds the keyboard itself; and the ⏎,
// handed over with the Space, is the new question's, not a second press of the
// button below it. Three times, each on the installation as it was made.
TEST_F(TypeAheadProgramsTest, SpaceAndEnterTypedStraightOnBehindTheEscThatCancelsAQuestionAskAndAnswer)
{
    realBoxes = true;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const kb::test::TestInstall own(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
        ASSERT_TRUE(own.isValid()) << qPrintable(own.error());
        start("R_一括出力", QStringLiteral("出力（一括・単票）"), &own);
        ASSERT_FALSE(HasFatalFailure());
        // A click on 患者 全解除 asks; the keys follow it straight on.
        clickAt({193, 625});
        type({QStringLiteral("Escape"), Space, Return}, 0);
        ASSERT_TRUE(atRest()) << qPrintable(said());
        kb::Database month = own.openMonth();
        EXPECT_EQ(month.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE 機関ID=1 AND 一括出力FLG<>0"))
                      .value_or(QVariant())
                      .toInt(),
                  0)
            << qPrintable(said());
        EXPECT_EQ(shownWindows(), 1) << qPrintable(said());
        endProgram();
    }
}

} // namespace

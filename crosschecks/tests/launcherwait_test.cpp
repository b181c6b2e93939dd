// The launcher's own waits for its programs to end, met as a practice meets
// them on a desktop: the launcher, a program it waits for (stopped, so that it
// does not end while it is) and the updater run as processes of their own on
// an X server with a window manager, the boxes are real ones, answered from
// the keyboard, and the menu's × is the window manager's. A quit request or a
// × that comes during a wait starts nothing and is taken once the wait's
// handler has returned; the box naming the programs left stays, above the
// updater's window, until it is answered. Skipped where Xvfb, openbox or
// xdotool is missing. With KERBORA_DESKTOP_SHOTS naming a folder, the screen
// is kept there as each box shows.
#include "crosschecks/tests/desktop.h"
#include "crosschecks/tests/registeredprograms.h"
#include "platform/processes.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <vector>

namespace {

using kb::QuitAndWait;
using kb::WindowRegistry;
using kb::test::Desktop;

constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
// The launcher's wait (10 s), once or twice, and its close, under load.
constexpr int WaitLimitMs = 90000;
// How long a box is watched once shown: a request held during the wait used
// to close it within 2.6 s.
constexpr int WatchMs = 6000;
// How long a × is given to reach the launcher before the program it waits for
// goes on: the launcher takes its events throughout the wait.
constexpr int DeliveryMs = 2000;

const QString MenuCaption = QString::fromUtf8(kb::test::Launcher.caption);

class LauncherWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = Desktop::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing) << " is not installed";
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(temp.isValid());
        desktop.emplace();
        ASSERT_FALSE(desktop->display().isEmpty()) << "no X server: " << qPrintable(desktop->error());
        // The programs a hand-over starts, each leaving a mark that it was.
        for (const char *name : {"Z_期末繰越", "X_システム復元"}) {
            QFile exe(install.exeFolder() + u'/' + QString::fromUtf8(name));
            ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
            exe.write("#!/bin/sh\ntouch '" + QFile::encodeName(mark(name)) + "'\n");
            exe.close();
            ASSERT_TRUE(exe.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
    }

    void TearDown() override
    {
        for (const std::unique_ptr<QProcess> &p : processes) {
            if (p->state() != QProcess::NotRunning) {
                ::kill(pid_t(p->processId()), SIGCONT);
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString mark(const char *program) const { return temp.filePath(QString::fromUtf8(program) + ".started"); }
    bool started(const char *program) const { return QFileInfo::exists(mark(program)); }

    // A program of the build on the desktop, worked by the steps of input.
    QProcess &start(const char *file, const QString &input = {})
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess &p = *processes.back();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop->display());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"));
        if (!input.isEmpty())
            env.insert(QStringLiteral("KERBORA_SCRIPTED_INPUT"), input);
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), install.root() + u'/');
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("CUPS_SERVER"), temp.filePath(QStringLiteral("no-printer")));
        p.setProcessEnvironment(env);
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(file));
        return p;
    }

    // R_印字位置, stopped once it has registered: the launcher asks it to quit
    // and waits for it in vain, until it goes on.
    QProcess &stoppedProgram()
    {
        QProcess &margins = start("R_印字位置");
        const QDeadlineTimer limit(StartLimitMs);
        while (!WindowRegistry::isRunning(install.root(), QStringLiteral("印字位置"))
               && margins.state() != QProcess::NotRunning && !limit.hasExpired())
            QTest::qWait(100);
        EXPECT_TRUE(WindowRegistry::isRunning(install.root(), QStringLiteral("印字位置")));
        EXPECT_TRUE(kb::stopProcess(margins.processId()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(margins.processId()); }, StartLimitMs));
        return margins;
    }

    // Reads what the program says up to the line `line`.
    bool said(QProcess &p, const QString &line, int limitMs)
    {
        return kb::test::readLinesUntil(p, lines, [&line](const QString &l) { return l == line; },
                                        QDeadlineTimer(limitMs));
    }

    // The shown window of that title, once it is there (0 if it never is).
    qulonglong shownWindow(const QString &title, int limitMs = 20000)
    {
        qulonglong found = 0;
        (void)QTest::qWaitFor([&] { return (found = desktop->window(title)) != 0; }, limitMs);
        return found;
    }

    void keepScreen(const QString &name)
    {
        const QString folder = qEnvironmentVariable("KERBORA_DESKTOP_SHOTS");
        if (!folder.isEmpty())
            desktop->screenshot(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    QString said() const { return lines.join(u'\n'); }

    kb::test::TestInstall install{QDate(2024, 10, 1), kb::test::TestInstall::Demo};
    QTemporaryDir temp;
    std::optional<Desktop> desktop;
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList lines; // what the launcher said so far
};

// システム終了 with a program that does not end, and the updater's quit
// request during the wait: the box naming the program stays until it is
// answered, then the launcher ends.
TEST_F(LauncherWaitTest, AQuitDuringTheCloseLeavesTheBoxNamingTheProgramsUntilItIsAnswered)
{
    stoppedProgram();
    ASSERT_FALSE(HasFailure());
    QProcess &launcher = start(kb::test::Launcher.file, QStringLiteral("Cmd_END"));
    ASSERT_TRUE(said(launcher, QStringLiteral("input: Cmd_END"), StartLimitMs)) << qPrintable(said());
    { const QuitAndWait updater(install.root(), {MenuCaption}, 0); }

    ASSERT_TRUE(said(launcher, QStringLiteral("shown: 終了エラー"), WaitLimitMs)) << qPrintable(said());
    const qulonglong box = shownWindow(QStringLiteral("終了エラー"));
    ASSERT_NE(box, 0u);
    keepScreen(QStringLiteral("close-wait-box"));
    EXPECT_FALSE(launcher.waitForFinished(WatchMs)) << "the box went unanswered:\n" << qPrintable(said());
    EXPECT_EQ(desktop->window(QStringLiteral("終了エラー")), box);

    desktop->key(box, QStringLiteral("Return"));
    ASSERT_TRUE(launcher.waitForFinished(WaitLimitMs)) << "did not end once the box was answered";
    EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(launcher.exitCode(), 0);
}

// The updater started while 期末繰越's hand-over waits: the roll-over is not
// started, and the launcher's box naming the program left comes above the
// updater's window, which stays on top of the others.
TEST_F(LauncherWaitTest, AnUpdateDuringAHandOverShowsTheBoxAboveTheUpdatersWindow)
{
    stoppedProgram();
    ASSERT_FALSE(HasFailure());
    QProcess &launcher = start(kb::test::Launcher.file, QStringLiteral("Cmd_期末繰越"));
    ASSERT_TRUE(said(launcher, QStringLiteral("shown: 期末繰越"), StartLimitMs)) << qPrintable(said());
    const qulonglong question = shownWindow(QStringLiteral("期末繰越"));
    ASSERT_NE(question, 0u);
    desktop->key(question, QStringLiteral("Return"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->window(QStringLiteral("期末繰越")) == 0; }, StartLimitMs));

    start(kb::test::Updater.file);
    const QString updaterCaption = QString::fromUtf8(kb::test::Updater.caption);
    ASSERT_NE(shownWindow(updaterCaption), 0u);

    ASSERT_TRUE(said(launcher, QStringLiteral("shown: 終了エラー"), 2 * WaitLimitMs)) << qPrintable(said());
    const qulonglong box = shownWindow(QStringLiteral("終了エラー"));
    ASSERT_NE(box, 0u);
    keepScreen(QStringLiteral("update-during-hand-over"));
    // The updater's window as it stands now: a change of its flags shows it anew.
    const qulonglong updater = shownWindow(updaterCaption);
    const QList<qulonglong> stacking = desktop->stacking();
    EXPECT_GT(stacking.indexOf(box), stacking.indexOf(updater)) << "the box is under the updater's window";
    EXPECT_GE(stacking.indexOf(updater), 0);
    EXPECT_FALSE(started("Z_期末繰越"));

    desktop->key(box, QStringLiteral("Return"));
    ASSERT_TRUE(launcher.waitForFinished(WaitLimitMs)) << "did not end once the box was answered";
    EXPECT_EQ(launcher.exitCode(), 0);
    EXPECT_FALSE(started("Z_期末繰越"));
}

// The menu's × during a hand-over's wait, both heads, with the program waited
// for ending meanwhile and staying stopped: nothing is started, and the × is
// taken once the wait is over, as the menu takes it: the main menu ends the
// launcher (naming a program left), 基本業務 goes back to the main menu.
TEST_F(LauncherWaitTest, TheMenusCloseDuringAHandOverStartsNothing)
{
    struct Head
    {
        const char *input;
        const char *question;
        const char *menu;
        const char *program;
        bool endsLauncher;
    };
    const Head heads[] = {
        {"Cmd_メインメニュー_4|Cmd_システム復元", "システム復元", "基本業務", "X_システム復元", false},
        {"Cmd_期末繰越", "期末繰越", "ケルボラ", "Z_期末繰越", true},
    };
    for (const Head &head : heads) {
        for (const bool programEnds : {true, false}) {
            SCOPED_TRACE(head.program);
            SCOPED_TRACE(programEnds ? "the program ends" : "the program stays stopped");
            // Each on a desktop of its own, where nothing of the one before is left.
            lines.clear();
            desktop.emplace();
            ASSERT_FALSE(desktop->display().isEmpty()) << "no X server: " << qPrintable(desktop->error());
            QProcess &margins = stoppedProgram();
            ASSERT_FALSE(HasFailure());
            QProcess &launcher = start(kb::test::Launcher.file, QString::fromUtf8(head.input));
            const QString question = QString::fromUtf8(head.question);
            ASSERT_TRUE(said(launcher, QStringLiteral("shown: ") + question, StartLimitMs)) << qPrintable(said());
            const qulonglong box = shownWindow(question);
            ASSERT_NE(box, 0u) << qPrintable(said());
            const qulonglong menu = shownWindow(QString::fromUtf8(head.menu));
            ASSERT_NE(menu, 0u);
            desktop->key(box, QStringLiteral("Return"));
            ASSERT_TRUE(QTest::qWaitFor([&] { return desktop->window(question) == 0; }, StartLimitMs));

            desktop->clickClose(menu);
            if (programEnds) {
                QTest::qWait(DeliveryMs);
                ASSERT_EQ(::kill(pid_t(margins.processId()), SIGCONT), 0);
                EXPECT_TRUE(margins.waitForFinished(WaitLimitMs)) << "did not end on the launcher's request";
            }
            if (head.endsLauncher) {
                if (!programEnds) {
                    ASSERT_TRUE(said(launcher, QStringLiteral("shown: 終了エラー"), 2 * WaitLimitMs))
                        << qPrintable(said());
                    const qulonglong left = shownWindow(QStringLiteral("終了エラー"));
                    ASSERT_NE(left, 0u);
                    desktop->key(left, QStringLiteral("Return"));
                }
                ASSERT_TRUE(launcher.waitForFinished(WaitLimitMs)) << qPrintable(said());
                EXPECT_EQ(launcher.exitCode(), 0);
            } else {
                // The main menu comes back once the wait is over.
                EXPECT_NE(shownWindow(MenuCaption, WaitLimitMs), 0u) << qPrintable(said());
                EXPECT_EQ(desktop->window(QString::fromUtf8(head.menu)), 0u);
                EXPECT_EQ(launcher.state(), QProcess::Running);
                margins.kill();
                margins.waitForFinished(5000);
                EXPECT_TRUE(QuitAndWait(install.root(), {MenuCaption}, WaitLimitMs).waitForEnd().isEmpty());
            }
            EXPECT_FALSE(started(head.program)) << "the hand-over started its program";
            if (margins.state() != QProcess::NotRunning) {
                margins.kill();
                margins.waitForFinished(5000);
            }
        }
    }
}

} // namespace

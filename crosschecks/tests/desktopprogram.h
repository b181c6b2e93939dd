#pragma once

// A program of the build driven on a desktop of the test's own (Xvfb with
// openbox, tests/desktop.h) as a person drives it, through the X server's
// keys and clicks: started as a process of its own on a demo installation,
// with a home and runtime folder of its own, and what it said and stored read
// back. Every wait is for a state (a window shown, a value stored, the
// program at rest), never for a set time: the tests hold on a machine whose
// every core is busy. With KERBORA_DESKTOP_SHOTS naming a folder,
// keepScreen() keeps the screen there.

#include "crosschecks/tests/desktop.h"
#include "crosschecks/tests/processrest.h"
#include "platform/database.h"
#include "testsupport/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>

namespace kb::test {

class DesktopProgramTest : public ::testing::Test
{
protected:
    static constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
    static constexpr int StepLimitMs = 60000;
    // Between two keys typed straight on: a quick typist's burst, or a card
    // reader's. The loads of one patient end within tens of milliseconds on a
    // quiet machine, and most of the keys still come while they run.
    static constexpr int KeyDelayMs = 5;

    void SetUp() override
    {
        if (const QString missing = Desktop::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing) << " is not installed";
        if (runnableNs(QCoreApplication::applicationPid()) < 0)
            GTEST_SKIP() << "the kernel does not count the time a process runs or waits to run";
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(temp.isValid());
        for (const char *folder : {"home", "run"}) {
            ASSERT_TRUE(QDir(temp.path()).mkdir(QString::fromLatin1(folder)));
            ASSERT_TRUE(QFile::setPermissions(temp.filePath(QString::fromLatin1(folder)),
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder()));
        desktop.emplace();
        ASSERT_FALSE(desktop->display().isEmpty()) << "no X server: " << qPrintable(desktop->error());
    }

    void TearDown() override { endProgram(); }

    void endProgram()
    {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        lines.clear();
    }

    // How long start() waits: until the program is at rest, or only until its
    // window has shown, for keys typed from that moment on, through the rest
    // of the program's start.
    enum class Until { AtRest, Shown };

    // Starts the program on the desktop, its boxes answered as their default
    // button would be and named on its error output; returns once its window
    // of that title has the focus and (Until::AtRest) the program is at rest.
    void start(const char *file, const QString &title, const TestInstall *on = nullptr, Until until = Until::AtRest)
    {
        launch(file, on);
        ASSERT_TRUE(QTest::qWaitFor([&] { return (window = desktop->window(title)) != 0 || program.state() == QProcess::NotRunning; },
                                    StartLimitMs))
            << "no window " << qPrintable(title);
        ASSERT_NE(window, 0u) << "ended before its window showed:\n" << qPrintable(said());
        if (until == Until::AtRest) {
            ASSERT_TRUE(atRest()) << qPrintable(said());
        }
        desktop->tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                 QString::number(window)});
        // Marked active is not yet given the keyboard: on a busy machine the
        // window manager hands it over a moment later, and keys typed before
        // went to no window.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return desktop->tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).toULongLong() == window; },
            StartLimitMs))
            << "the window never had the keyboard";
    }

    // Starts the program on the desktop and returns at once.
    void launch(const char *file, const TestInstall *on = nullptr)
    {
        program.setProcessEnvironment(programEnvironment(on ? *on : install));
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(file));
    }

    // The environment a program of the installation runs in, on the desktop,
    // its boxes answered as their default button would be and named on its
    // error output.
    QProcessEnvironment programEnvironment(const TestInstall &on) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop->display());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("KERBORA_SCRIPTED_INPUT"));
        if (realBoxes)
            env.remove(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"));
        else
            env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), on.root() + u'/');
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        // A home and a runtime folder of its own: the program registers where
        // no other program of the user's (another test's) can ask it to quit.
        env.insert(QStringLiteral("HOME"), temp.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("CUPS_SERVER"), temp.filePath(QStringLiteral("no-printer")));
        return env;
    }

    // The keys, as xdotool names them, typed at the window that has the focus,
    // one behind the other, as a person types them (delayMs apart; with none,
    // the window system may hand several over at once).
    void type(const QStringList &keys, int delayMs = KeyDelayMs) const
    {
        desktop->tool(QStringLiteral("xdotool"),
                      QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QString::number(delayMs)} + keys);
    }

    // Reads what the program says until it has been at rest for three looks
    // on end, half a second apart.
    bool atRest(int ms = StepLimitMs)
    {
        return waitForRest(program, 500, ms, [this](int lookMs) {
            readLinesUntil(program, lines, [](const QString &) { return false; }, QDeadlineTimer(lookMs));
            return false;
        });
    }

    // The lines the program wrote that begin so.
    QStringList saidLines(const QString &start) const
    {
        QStringList found;
        for (const QString &line : lines) {
            if (line.startsWith(start))
                found.append(line);
        }
        return found;
    }

    // What the program wrote, and how it ended if it did; still running, the
    // titles of the windows it shows, so a wait that failed says where the
    // program stood.
    QString said()
    {
        readLinesUntil(program, lines, [](const QString &) { return false; }, QDeadlineTimer(200));
        QString text = lines.join(u'\n');
        if (program.state() != QProcess::NotRunning && desktop) {
            const QStringList shown =
                desktop->tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                          QStringLiteral("--pid"), QString::number(program.processId()),
                                                          QStringLiteral("--name"), QStringLiteral(".")})
                    .split(u'\n', Qt::SkipEmptyParts);
            QStringList titles;
            for (const QString &id : shown)
                titles.append(desktop->tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id}).trimmed());
            text += QStringLiteral("\nstill running, showing: ") + titles.join(QStringLiteral(" | "));
        }
        if (program.state() == QProcess::NotRunning) {
            text += QStringLiteral("\n%1 %2, exit code %3\n")
                        .arg(QString::fromUtf8(program.readAllStandardError()), program.exitStatus() == QProcess::NormalExit
                                                                                   ? QStringLiteral("ended")
                                                                                   : QStringLiteral("crashed"))
                        .arg(program.exitCode());
        }
        return text;
    }

    void keepScreen(const QString &name) const
    {
        const QString folder = qEnvironmentVariable("KERBORA_DESKTOP_SHOTS");
        if (!folder.isEmpty())
            desktop->screenshot(QDir(folder).filePath(name + QStringLiteral(".png")));
    }

    // One value of the month.
    QVariant stored(const QString &sql, const QVariant &key) const
    {
        kb::Database month = install.openMonth();
        return month.scalar(sql, key).value_or(QVariant());
    }

    // The program's boxes shown and answered by the keys, not scripted.
    bool realBoxes = false;
    TestInstall install{QDate(2024, 10, 1), TestInstall::Demo};
    QTemporaryDir temp;
    std::optional<Desktop> desktop;
    QProcess program;
    qulonglong window = 0;
    QStringList lines; // what the program said so far
};

// Keys as xdotool names them: the characters of text, one a key, between others.
inline QStringList keys(std::initializer_list<QString> parts)
{
    QStringList all;
    for (const QString &part : parts) {
        if (part.size() > 1 && part.at(0).isDigit()) {
            for (const QChar c : part)
                all.append(QString(c));
        } else {
            all.append(part);
        }
    }
    return all;
}

inline const QString Return = QStringLiteral("Return");
inline const QString F12 = QStringLiteral("F12");
inline const QString Space = QStringLiteral("space");
inline const QString Tab = QStringLiteral("Tab");
inline const QString BackTab = QStringLiteral("shift+Tab");

} // namespace kb::test

// The title bar's × of a preview whose PDF保存 file dialog is open, in the
// middle of R_一括出力's batch preview, on a real X server with a window
// manager: the preview is deleted on its close, and a close taken under its
// own dialog would delete it with the dialog's loop still running in it. The
// × is Qt's, which drops it; the dialog, the run and the program go on and
// end as the user has them end, with exit code 0 and nothing on the error
// output. Several tries on one server, and one on a fresh server, where the
// first try used to abort. Skipped where Xvfb, openbox or xdotool is missing.
//
// Every wait is for a state of the program or the screen (a window shown or
// gone, the program at rest or ended), never for a set time, and every tool
// is waited for within a limit: the test holds on a machine whose every core
// is busy.
#include "crosschecks/tests/desktop.h"
#include "crosschecks/tests/processrest.h"
#include "testsupport/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace {

using kb::test::Desktop;

constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int StepLimitMs = 30000;

class PreviewCloseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = Desktop::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing) << " is not installed";
#ifndef KB_HAVE_XCB
        GTEST_SKIP() << "built without xcb's headers";
#endif
        if (kb::test::runnableNs(QCoreApplication::applicationPid()) < 0)
            GTEST_SKIP() << "the kernel does not count the time a process runs or waits to run";
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(temp.isValid());
        for (const char *folder : {"home", "run"}) {
            ASSERT_TRUE(QDir(temp.path()).mkdir(QString::fromLatin1(folder)));
            ASSERT_TRUE(QFile::setPermissions(temp.filePath(QString::fromLatin1(folder)),
                                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        ASSERT_TRUE(kb::test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder()));
    }

    // The previews shown before the file dialog opened, and in all.
    struct Previews
    {
        qsizetype beforeDialog = -1;
        qsizetype all = -1;
    };

    // One try: the batch preview, PDF保存 on a preview while the run goes
    // on, that preview's × while the dialog is open, the dialog cancelled,
    // the run's end, the program's window closed from its title bar.
    void tryOnce(const Desktop &desktop, Previews *previews)
    {
        ASSERT_FALSE(desktop.display().isEmpty()) << "no X server: " << qPrintable(desktop.error());
        QProcess program;
        QStringList lines;
        const auto end = qScopeGuard([&program] {
            if (program.state() != QProcess::NotRunning) {
                program.kill();
                program.waitForFinished(5000);
            }
        });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), desktop.display());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        env.insert(QStringLiteral("KERBORA_SCRIPTED_INPUT"), QStringLiteral("Cmd_プレビュー"));
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), install.root() + u'/');
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        // A home and a runtime folder of its own: the program registers where
        // no other program of the user's (another test's) can ask it to quit
        // or hold its registry.
        env.insert(QStringLiteral("HOME"), temp.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), temp.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("CUPS_SERVER"), temp.filePath(QStringLiteral("no-printer")));
        program.setProcessEnvironment(env);
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(KERBORA_PROGRAM_DIR "/R_一括出力"));

        auto shown = [&lines] {
            QStringList titles;
            for (const QString &line : std::as_const(lines)) {
                if (line.startsWith(QStringLiteral("shown: ")))
                    titles.append(line.mid(7));
            }
            return titles;
        };
        auto readFor = [&](int ms) {
            kb::test::readLinesUntil(program, lines, [](const QString &) { return false; }, QDeadlineTimer(ms));
        };
        // Reads what the program says until the window of that title is shown
        // (or gone); whether it came to that within the limit.
        auto waitForWindow = [&](const QString &title, bool shownWanted, int ms) {
            const QDeadlineTimer limit(ms);
            while ((desktop.window(title) != 0) != shownWanted) {
                if (limit.hasExpired() || program.state() != QProcess::Running)
                    return false;
                readFor(200);
            }
            return true;
        };
        // Reads what the program says until it has been at rest for three
        // looks on end, a second apart, no window shown meanwhile.
        auto waitForRest = [&](int ms) {
            return kb::test::waitForRest(program, 1000, ms, [&](int lookMs) {
                const qsizetype shownBefore = shown().size();
                readFor(lookMs);
                return shown().size() != shownBefore;
            });
        };

        // The first preview.
        ASSERT_TRUE(kb::test::readLinesUntil(
            program, lines, [](const QString &l) { return l.startsWith(QStringLiteral("shown: ")); },
            QDeadlineTimer(StartLimitMs)))
            << "no preview:\n" << qPrintable(lines.join(u'\n'));
        // Its PDF保存, pressed until the dialog shows: a click that comes while
        // the run reads its data waits until the run lets the previews take
        // their input, and one that comes on the preview under the dialog is
        // not taken.
        const QString first = shown().constFirst();
        qulonglong dialog = 0;
        QDeadlineTimer limit(StartLimitMs);
        while (!dialog && !limit.hasExpired() && program.state() == QProcess::Running) {
            if (!shown().contains(QStringLiteral("PDF保存"))) {
                if (const qulonglong preview = desktop.window(first))
                    desktop.click(desktop.geometry(preview).topLeft() + QPoint(85, 24));
            } else {
                dialog = desktop.window(QStringLiteral("PDF保存"));
            }
            readFor(200);
        }
        ASSERT_NE(dialog, 0u) << "no file dialog:\n" << qPrintable(lines.join(u'\n'));
        const qsizetype previewsBefore = shown().size() - 1;

        // The × of the preview under the dialog, on its frame's top right.
        const qulonglong preview = desktop.transientFor(dialog);
        ASSERT_NE(preview, 0u);
        const QRect frame = desktop.geometry(desktop.frame(preview));
        desktop.click(frame.topLeft() + QPoint(frame.width() - 10, 9));
        // Whatever the close does is done once the program is at rest again
        // (the run waits under the dialog).
        waitForRest(StartLimitMs);
        ASSERT_EQ(program.state(), QProcess::Running) << qPrintable(lines.join(u'\n'));
        EXPECT_NE(desktop.window(QStringLiteral("PDF保存")), 0u) << "the dialog went with its preview";

        // The dialog cancelled, the run goes on to its end: the program at rest.
        desktop.key(dialog, QStringLiteral("Escape"));
        ASSERT_TRUE(waitForWindow(QStringLiteral("PDF保存"), false, StepLimitMs))
            << "the file dialog stayed after Escape:\n" << qPrintable(lines.join(u'\n'));
        ASSERT_TRUE(waitForRest(StartLimitMs)) << "the run did not end:\n" << qPrintable(lines.join(u'\n'));
        *previews = {previewsBefore, shown().size() - 1};

        // The program's window closed from its title bar, as a user closes it.
        const qulonglong main = desktop.window(QStringLiteral("出力（一括・単票）"));
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(desktop.closeThroughManager(main));
        ASSERT_TRUE(program.waitForFinished(StartLimitMs)) << "did not end after its window's close:\n"
                                                          << qPrintable(lines.join(u'\n'));
        lines.append(QString::fromUtf8(program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(lines.join(u'\n'));
        EXPECT_EQ(program.exitCode(), 0) << qPrintable(lines.join(u'\n'));
        for (const QString &line : std::as_const(lines)) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("input: ")) || line.startsWith(QStringLiteral("shown: "))
                        || line == QStringLiteral("quit: requested"))
                << line.toStdString();
        }
    }

    kb::test::TestInstall install{QDate(2024, 10, 1), kb::test::TestInstall::Demo};
    QTemporaryDir temp;
};

// A try whose dialog opened only once the run had shown every preview (a
// machine so busy that the click came after the run) tests nothing: it is
// made again. Every preview of a run that goes on to its end is shown, so the
// most previews of any try is what a run shows; a try whose dialog opened
// before that and whose run then showed fewer stopped under the dialog.
TEST_F(PreviewCloseTest, APreviewsTitleBarCloseUnderItsFileDialogInABatchRunIsDropped)
{
    constexpr int Tries = 3;    // the first on a fresh server, the others on one server
    constexpr int Attempts = 4; // at each try, until its dialog opens in the middle of the run
    QList<QList<Previews>> tries(Tries);
    std::optional<Desktop> reused;
    for (int t = 0; t < Tries; ++t) {
        SCOPED_TRACE(t == 0 ? "a fresh server" : "the same server");
        for (int attempt = 0; attempt < Attempts; ++attempt) {
            SCOPED_TRACE(attempt);
            std::optional<Desktop> fresh;
            if (t == 0)
                fresh.emplace();
            else if (!reused)
                reused.emplace();
            Previews previews;
            tryOnce(t == 0 ? *fresh : *reused, &previews);
            if (HasFatalFailure() || previews.all < 0)
                return;
            tries[t].append(previews);
            // More shown after the dialog: it opened in the middle of the run.
            if (previews.all > previews.beforeDialog)
                break;
        }
    }
    qsizetype inRun = 0;
    for (const QList<Previews> &attempts : std::as_const(tries)) {
        for (const Previews &p : attempts)
            inRun = std::max(inRun, p.all);
    }
    for (int t = 0; t < Tries; ++t) {
        SCOPED_TRACE(t);
        bool tested = false;
        for (const Previews &p : std::as_const(tries[t])) {
            if (p.beforeDialog >= inRun)
                continue; // opened after the run
            tested = true;
            EXPECT_EQ(p.all, inRun) << "the run stopped under the dialog after " << p.beforeDialog << " previews";
        }
        EXPECT_TRUE(tested) << "the file dialog never opened in the middle of the run (" << inRun << " previews)";
    }
}

} // namespace

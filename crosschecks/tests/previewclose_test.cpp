// The title bar's × of a preview whose PDF保存 file dialog is open, in the
// middle of R_一括出力's batch preview, on a real X server with a window
// manager: the preview is deleted on its close, and a close taken under its
// own dialog would delete it with the dialog's loop still running in it. The
// × is Qt's, which drops it; the dialog, the run and the program go on and
// end as the user has them end, with exit code 0 and nothing on the error
// output. Several tries on one server, and one on a fresh server, where the
// first try used to abort. Skipped where Xvfb, openbox or xdotool is missing.
#include "crosschecks/tests/desktop.h"
#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>


namespace {

constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int StepLimitMs = 30000;

using kb::test::Desktop;

class PreviewCloseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = kb::test::Desktop::missingTool(); !missing.isEmpty())
            GTEST_SKIP() << qPrintable(missing) << " is not installed";
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(temp.isValid());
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
        ASSERT_FALSE(desktop.display().isEmpty()) << "no X server";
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

        // The first preview.
        ASSERT_TRUE(kb::test::readLinesUntil(
            program, lines, [](const QString &l) { return l.startsWith(QStringLiteral("shown: ")); },
            QDeadlineTimer(StartLimitMs)))
            << "no preview:\n" << qPrintable(lines.join(u'\n'));
        // Its PDF保存, pressed until the dialog shows: a click that comes while
        // the run reads its data is dropped, as a user's is.
        const QString first = shown().constFirst();
        qulonglong dialog = 0;
        QDeadlineTimer limit(StepLimitMs);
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
        readFor(1500);
        ASSERT_EQ(program.state(), QProcess::Running) << qPrintable(lines.join(u'\n'));
        EXPECT_NE(desktop.window(QStringLiteral("PDF保存")), 0u) << "the dialog went with its preview";

        // The dialog cancelled, the run goes on to its end.
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"),
                                                 QString::number(dialog), QStringLiteral("Escape")});
        qsizetype count = -1;
        limit = QDeadlineTimer(StartLimitMs);
        while (count != shown().size() && !limit.hasExpired() && program.state() == QProcess::Running) {
            count = shown().size();
            readFor(3000);
        }
        ASSERT_EQ(program.state(), QProcess::Running) << qPrintable(lines.join(u'\n'));
        *previews = {previewsBefore, shown().size() - 1};

        // The program's window closed from its title bar, as a user closes it.
        const qulonglong main = desktop.window(QStringLiteral("出力（一括・単票）"));
        ASSERT_NE(main, 0u);
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                                 QString::number(main)});
        desktop.tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("alt+F4")});
        ASSERT_TRUE(program.waitForFinished(StepLimitMs)) << "did not end";
        lines.append(QString::fromUtf8(program.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << qPrintable(lines.join(u'\n'));
        EXPECT_EQ(program.exitCode(), 0) << qPrintable(lines.join(u'\n'));
        for (const QString &line : std::as_const(lines)) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("input: ")) || line.startsWith(QStringLiteral("shown: ")))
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

// Every built program refuses to start on an installation that the set-up
// tool's put-back or replacement has left half done (killed at one of its
// points), in one box that names the command and the line that finishes or
// undoes it; that line, run as printed in a new shell, lets them start again.
// The same while the updater changes the installation or left it half
// changed: every program but the updater refuses, and so does every option
// of the set-up tool.
#include "common/halfdone.h"
#include "common/updatemark.h"
#include "crosschecks/tests/programsonahome.h"
#include "crosschecks/tests/registeredprograms.h"
#include "platform/windowregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using kb::test::Outcome;
using kb::test::ProgramsOnAHome;

class HalfDoneStart : public ProgramsOnAHome
{
protected:
    // The set-up tool with the settings of the test's own (KERBORA_SETUP_STOP_AT=stopAt).
    QProcessEnvironment toolEnvironment(const QString &stopAt) const
    {
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        if (!stopAt.isEmpty())
            env.insert(QStringLiteral("KERBORA_SETUP_STOP_AT"), stopAt);
        return env;
    }

    Outcome runTool(const QStringList &arguments, const QString &stopAt = QString())
    {
        QProcess process;
        process.setProcessEnvironment(toolEnvironment(stopAt));
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral(KERBORA_PROGRAM_DIR "/kerbora-setup"), arguments);
        EXPECT_TRUE(process.waitForFinished(kb::test::StartLimitMs));
        Outcome outcome{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                        QString::fromUtf8(process.readAll())};
        return outcome;
    }

    // Every program started on the installation: each refused alone, with `said`.
    void everyProgramRefuses(const QString &said)
    {
        for (const kb::test::Program &program : kb::test::RegisteredPrograms) {
            const Outcome outcome = finish(start(program.file));
            EXPECT_GT(outcome.exitCode, 0) << program.file << qPrintable(outcome.output);
            EXPECT_TRUE(outcome.output.contains(QStringLiteral("message: ロードエラー: ") + said))
                << program.file << qPrintable(outcome.output);
            EXPECT_TRUE(outcome.output.contains(QStringLiteral("--recover '%1'").arg(install.root())))
                << program.file << qPrintable(outcome.output);
            EXPECT_EQ(outcome.output.count(QStringLiteral("message: ")), 1) << program.file << qPrintable(outcome.output);
            EXPECT_FALSE(kb::WindowRegistry::isRunning(install.root(), QString::fromUtf8(program.caption))) << program.file;
        }
    }

    QTemporaryDir settings;
    QTemporaryDir copies;
};

TEST_F(HalfDoneStart, everyProgramRefusesWhileAPutBackOrAReplacementIsHalfDone)
{
    const QString root = install.root();
    const QString copy = copies.path() + QStringLiteral("/copy");
    ASSERT_EQ(runTool({QStringLiteral("--copy-away"), copy, root}).exitCode, 0);
    struct Case
    {
        QString point;
        QStringList arguments;
        QString said;
    };
    const QList<Case> cases = {
        {QStringLiteral("put-back-move-1"), {QStringLiteral("--put-back"), copy, root},
         QStringLiteral("%1 への写しの書き戻し（kerbora-setup --put-back）が途中で止まっています。").arg(root)},
        {QStringLiteral("force-set-aside"), {QStringLiteral("--force"), QStringLiteral("--no-register"), root},
         QStringLiteral("%1 の置き換え（kerbora-setup --force）が途中で止まっています。").arg(root)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.point.toStdString());
        runTool(c.arguments, c.point);
        ASSERT_TRUE(kb::halfDoneCommand(root));
        everyProgramRefuses(c.said);
        const Outcome check = runTool({QStringLiteral("--check-closed"), root});
        EXPECT_EQ(check.exitCode, 1) << qPrintable(check.output);
        EXPECT_TRUE(check.output.startsWith(c.said)) << qPrintable(check.output);

        // The line the check printed, in a new shell, finishes or undoes it.
        QString line;
        for (const QString &l : check.output.split(u'\n')) {
            if (l.startsWith(QLatin1String("  '")))
                line = l.mid(2);
        }
        ASSERT_FALSE(line.isEmpty()) << qPrintable(check.output);
        QProcess shell;
        QProcessEnvironment clean;
        clean.insert(QStringLiteral("HOME"), home.path());
        clean.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
        clean.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (qEnvironmentVariableIsSet(name))
                clean.insert(QLatin1String(name), qEnvironmentVariable(name));
        }
        shell.setProcessEnvironment(clean);
        shell.setProcessChannelMode(QProcess::MergedChannels);
        shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line});
        ASSERT_TRUE(shell.waitForFinished(kb::test::StartLimitMs));
        EXPECT_EQ(shell.exitCode(), 0) << qPrintable(shell.readAll());
        EXPECT_FALSE(kb::halfDoneCommand(root));
        EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Exe/環境設定.INI")));
        EXPECT_EQ(runTool({QStringLiteral("--check-closed"), root}).exitCode, 0);
    }
}

// The same installation given to the programs through a link, the
// replacement stopped through the link too: every program refuses as
// through its path, at each point, the new installation in place included.
TEST_F(HalfDoneStart, everyProgramGivenALinkRefusesAsThroughThePath)
{
    const QString root = install.root();
    const QString link = copies.path() + QStringLiteral("/リンク");
    ASSERT_TRUE(QFile::link(root, link));
    applicationPath = link;
    for (const QString &point : {QStringLiteral("force-listed"), QStringLiteral("force-in-place")}) {
        SCOPED_TRACE(point.toStdString());
        runTool({QStringLiteral("--force"), QStringLiteral("--no-register"), link}, point);
        ASSERT_TRUE(kb::halfDoneCommand(link));
        everyProgramRefuses(QStringLiteral("%1 の置き換え（kerbora-setup --force）が途中で止まっています。").arg(root));
        const Outcome recovered = runTool({QStringLiteral("--recover"), link});
        EXPECT_EQ(recovered.exitCode, 0) << qPrintable(recovered.output);
        EXPECT_FALSE(kb::halfDoneCommand(root));
    }
}

// The updater's mark held by a running updater (here flock(1) holds its
// lock), then left by one that was killed: every program of the installation
// but the updater refuses in one box naming ケルボラ改版 (the killed one's
// with the line that runs it again), every option of the set-up tool that
// would act on the installation refuses (exit code 1) changing nothing, and
// the updater itself starts, as it is the one that finishes the update.
TEST_F(HalfDoneStart, everyProgramButTheUpdaterRefusesWhileAnUpdateRunsOrStoppedHalfWay)
{
    const QString root = install.root();
    const QString copy = copies.path() + QStringLiteral("/copy");
    ASSERT_EQ(runTool({QStringLiteral("--copy-away"), copy, root}).exitCode, 0);
    const QString markPath = kb::updateMarkPath(root);
    {
        QFile mark(markPath);
        ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
        mark.write("{\"databases\":false,\"updater\":\"/media/usb/update/ケルボラ改版\"}\n");
    }
    running.push_back(std::make_unique<QProcess>());
    QProcess *updater = running.back().get();
    updater->start(QStringLiteral("flock"), {QStringLiteral("-x"), QStringLiteral("-o"), markPath, QStringLiteral("cat")});
    ASSERT_TRUE(updater->waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::updateMark(root).value_or(kb::UpdateMark{}).running; }, kb::test::EndLimitMs));
    const QString work = root + QStringLiteral("/Exe/Work.mdb");
    const QDateTime workWritten = QFileInfo(work).lastModified();
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "the updater killed" : "the updater running");
        if (killed) {
            updater->kill();
            updater->closeWriteChannel(); // cat, flock's command, ends with its input
            ASSERT_TRUE(updater->waitForFinished(kb::test::EndLimitMs));
        }
        const QString said = killed ? QStringLiteral("ケルボラ改版（ケルボラ 更新プログラム）による %1 の更新が途中で止まっています。").arg(root)
                                    : QStringLiteral("ケルボラ改版（ケルボラ 更新プログラム）が %1 を更新しています（プロセス番号：%2（flock））。")
                                          .arg(root)
                                          .arg(updater->processId());
        for (const kb::test::Program &program : kb::test::RegisteredPrograms) {
            if (&program == &kb::test::RegisteredPrograms.back())
                continue; // the updater, below
            const Outcome outcome = finish(start(program.file));
            EXPECT_GT(outcome.exitCode, 0) << program.file << qPrintable(outcome.output);
            EXPECT_TRUE(outcome.output.contains(QStringLiteral("message: ロードエラー: ") + said))
                << program.file << qPrintable(outcome.output);
            if (killed)
                EXPECT_TRUE(outcome.output.contains(QStringLiteral("  '/media/usb/update/ケルボラ改版'")))
                    << program.file << qPrintable(outcome.output);
            EXPECT_EQ(outcome.output.count(QStringLiteral("message: ")), 1) << program.file << qPrintable(outcome.output);
            EXPECT_FALSE(kb::WindowRegistry::isRunning(root, QString::fromUtf8(program.caption))) << program.file;
        }
        const QStringList options[] = {
            {QStringLiteral("--check-closed"), root},
            {QStringLiteral("--refresh-work"), root},
            {QStringLiteral("--force"), QStringLiteral("--no-register"), root},
            {QStringLiteral("--copy-away"), copies.path() + QStringLiteral("/another"), root},
            {QStringLiteral("--put-back"), copy, root},
            {QStringLiteral("--recover"), root},
        };
        for (const QStringList &arguments : options) {
            SCOPED_TRACE(arguments.first().toStdString());
            const Outcome refused = runTool(arguments);
            EXPECT_EQ(refused.exitCode, 1) << qPrintable(refused.output);
            EXPECT_TRUE(refused.output.contains(said.chopped(1))) << qPrintable(refused.output);
            EXPECT_TRUE(refused.output.contains(QStringLiteral("何も変更していません。"))) << qPrintable(refused.output);
        }
        EXPECT_FALSE(QFileInfo::exists(copies.path() + QStringLiteral("/another")));
        EXPECT_EQ(QFileInfo(work).lastModified(), workWritten);
        EXPECT_TRUE(QFileInfo::exists(markPath));
    }
    // The updater starts on the mark its killed run left.
    QProcess *started = start(kb::test::Updater.file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return kb::WindowRegistry::isRunning(root, QString::fromUtf8(kb::test::Updater.caption)); },
                                kb::test::StartLimitMs))
        << qPrintable(QString::fromUtf8(started->readAll()));
    started->kill();
    started->waitForFinished(kb::test::EndLimitMs);
}

} // namespace

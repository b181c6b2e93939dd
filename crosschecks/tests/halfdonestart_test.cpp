// Every built program refuses to start on an installation that the set-up
// tool's put-back or replacement has left half done (killed at one of its
// points), in one box that names the command and the line that finishes or
// undoes it; that line, run as printed in a new shell, lets them start again.
#include "common/halfdone.h"
#include "crosschecks/tests/programsonahome.h"
#include "crosschecks/tests/registeredprograms.h"
#include "platform/windowregistry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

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

} // namespace

#pragma once

// What the tests of a put-back or a replacement stopped half-way share: the
// tool killed at a named point, the command lines it prints, each run as a
// practice runs it in a new shell, and a look for a file's bytes anywhere.

#include "platform/processes.h"
#include "schema/setup/setup.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

namespace kb::test {

// A plain installation's options: the month 202410, the settings left alone.
inline kb::setup::Options installOptions(const QString &folder)
{
    kb::setup::Options o;
    o.installFolder = folder;
    o.month = QStringLiteral("202410");
    o.registerPath = false;
    return o;
}

// An installation at parent/install, and the environment the tool runs in
// there: its own settings' folder, and a home for lines run in a new shell.
class InstalledFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = parent.path() + QStringLiteral("/install");
        ASSERT_TRUE(kb::setup::run(installOptions(root)).ok);
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settings.path());
    }

    QTemporaryDir parent;
    QTemporaryDir settings;
    QTemporaryDir home;
    QString root;
    QProcessEnvironment env;
};

// Every entry of a folder, the hidden ones too.
inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// The set-up tool run as a practice runs it, in env: its exit code and all it said.
inline std::pair<int, QString> runTool(const QProcessEnvironment &env, const QStringList &arguments)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KERBORA_SETUP_EXE), arguments);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
}

// A program, the variable that names the point it stops itself at
// (kb::stopAtTestPoint) and the folder it runs in: the set-up tool, where
// the test runs, by default.
struct StoppingProgram
{
    QString program = QStringLiteral(KERBORA_SETUP_EXE);
    QString variable = QStringLiteral("KERBORA_SETUP_STOP_AT");
    QString workingFolder;
};

// The program run with `env` and its variable set to point: whether it was
// killed there.
inline bool killedAt(const QProcessEnvironment &env, const QString &point, const QStringList &arguments,
                     const StoppingProgram &stopping = {})
{
    QProcess tool;
    QProcessEnvironment pointed = env;
    pointed.insert(stopping.variable, point);
    tool.setProcessEnvironment(pointed);
    tool.setWorkingDirectory(stopping.workingFolder);
    tool.start(stopping.program, arguments);
    EXPECT_TRUE(tool.waitForFinished(120000));
    return tool.exitStatus() == QProcess::CrashExit;
}

// Ends process pid (SIGKILL), waiting until it is gone. A number of 0 or
// less names no one process (kill would take it for the test's own group):
// nothing is done.
inline void endProcess(qint64 pid)
{
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGKILL);
    for (int tries = 0; tries < 200 && kb::processLives(pid); ++tries) {
        ::waitpid(pid_t(pid), nullptr, WNOHANG);
        QThread::msleep(20);
    }
}

// The program started with its variable set to "point:stop", waited for
// until it has stopped itself there (SIGSTOP, as Ctrl+Z stops it): its
// process, which the caller ends (endProcess); 0 where it could not be
// started or did not stop there.
inline qint64 stoppedAt(const QProcessEnvironment &env, const QString &point, const QStringList &arguments,
                        const StoppingProgram &stopping = {})
{
    QProcessEnvironment pointed = env;
    pointed.insert(stopping.variable, point + QStringLiteral(":stop"));
    QProcess tool;
    tool.setProcessEnvironment(pointed);
    tool.setProgram(stopping.program);
    tool.setArguments(arguments);
    tool.setWorkingDirectory(stopping.workingFolder);
    tool.setStandardOutputFile(QProcess::nullDevice());
    qint64 pid = 0;
    if (!tool.startDetached(&pid) || pid <= 0)
        return 0;
    for (int tries = 0; tries < 1200 && kb::processLives(pid); ++tries) {
        if (kb::processStopped(pid))
            return pid;
        QThread::msleep(50);
    }
    endProcess(pid);
    return 0;
}


// The command lines of what the tool said: each on a line of its own,
// indented by two spaces.
inline QStringList printedCommands(const QString &said)
{
    QStringList lines;
    for (const QString &line : said.split(u'\n')) {
        if (line.startsWith(QLatin1String("  '")))
            lines.append(line.mid(2));
    }
    return lines;
}

// A printed line run by bash in a new shell whose environment holds only
// the home, the settings' folder and the system's PATH (and the sanitizer's
// options of the test run): its exit code and all it said.
inline std::pair<int, QString> runInNewShell(const QString &line, const QString &home, const QString &configHome)
{
    QProcessEnvironment clean;
    clean.insert(QStringLiteral("HOME"), home);
    clean.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    clean.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (system.contains(QLatin1String(name)))
            clean.insert(QLatin1String(name), system.value(QLatin1String(name)));
    }
    QProcess shell;
    shell.setProcessEnvironment(clean);
    shell.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), line});
    EXPECT_TRUE(shell.waitForFinished(120000));
    return {shell.exitCode(), QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError())};
}

inline QByteArray sumOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The files below `folder` (hidden ones too) whose bytes have the checksum `sum`.
inline QStringList filesWithSum(const QString &folder, const QByteArray &sum)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (sumOf(file) == sum)
            found.append(file);
    }
    return found;
}

// Copies the tree `from` into the new folder `to`, hidden files too.
inline void copyTree(const QString &from, const QString &to)
{
    ASSERT_TRUE(QDir().mkpath(to));
    const QDir base(from);
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString target = to + u'/' + base.relativeFilePath(entry.filePath());
        if (entry.isDir())
            ASSERT_TRUE(QDir().mkpath(target));
        else
            ASSERT_TRUE(QFile::copy(entry.filePath(), target)) << qPrintable(target);
    }
}

} // namespace kb::test

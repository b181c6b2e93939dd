// Which programs run, on a machine where the kernel's list of sockets is
// refused (a sandbox without netlink): this test program refuses it to itself
// before anything else, and so to every program it starts, the built programs
// and the set-up tool, each a process of its own on a home of the test's own.
#include "common/programs.h"
#include "platform/localsockets.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/tests/withoutsockdiag.h"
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
#include <vector>

namespace {

using kb::WindowRegistry;

// Before main, so before any thread: every thread and program started from
// here on inherits the refusal.
const bool Refused = kb::test::refuseSocketDiagnostics();

constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int EndLimitMs = 30000;

struct Outcome
{
    int exitCode = -1;
    QString output; // standard output and error
};

class RegistryFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Refused && kb::test::socketDiagnosticsRefused()) << "the kernel's list must be refused here";
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(home.isValid());
        savedHome = qgetenv("HOME");
        runtimeSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // This process looks where the programs register: the same home, no runtime folder named.
        qputenv("HOME", QFile::encodeName(home.path()));
        qunsetenv("XDG_RUNTIME_DIR");
        kb::MessageService::reset();
    }

    void TearDown() override
    {
        for (auto &process : running) {
            if (process->state() != QProcess::NotRunning) {
                ::kill(pid_t(process->processId()), SIGCONT);
                process->kill();
                process->waitForFinished(EndLimitMs);
            }
        }
        qputenv("HOME", savedHome);
        if (runtimeSet)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    QProcess *start(const char *program, const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), install.root() + u'/');
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(program), arguments);
        running.push_back(std::move(process));
        return running.back().get();
    }

    static Outcome finish(QProcess *process)
    {
        process->waitForFinished(StartLimitMs);
        Outcome outcome;
        outcome.output = QString::fromUtf8(process->readAll());
        outcome.exitCode = process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit
                               ? process->exitCode()
                               : -1;
        return outcome;
    }

    Outcome checkClosed()
    {
        return finish(start("kerbora-setup", {QStringLiteral("--check-closed"), install.root()}));
    }

    QString socketFile(const QString &caption) const
    {
        for (const QString &folder : kb::lookFolders()) {
            const QString path = folder + u'/' + WindowRegistry::socketName(install.root(), caption);
            if (QFileInfo::exists(path))
                return path;
        }
        return {};
    }

    // Starts R_月計帳 and waits until it has registered.
    QProcess *startTally()
    {
        QProcess *tally = start("R_月計帳");
        const QDeadlineTimer started(StartLimitMs);
        while (socketFile(Tally).isEmpty() && tally->state() != QProcess::NotRunning && !started.hasExpired())
            QTest::qWait(100);
        return tally;
    }

    const QString Tally = QStringLiteral("集計表");
    kb::test::TestInstall install{QDate(2024, 9, 1), kb::test::TestInstall::Demo};
    QTemporaryDir home;
    QByteArray savedHome;
    bool runtimeSet = false;
    QByteArray savedRuntime;
    std::vector<std::unique_ptr<QProcess>> running;
};

// R_月計帳 runs; its socket file is deleted (or the home's cache emptied with
// it) and it is stopped at once, before it can register again. The set-up
// tool names it and refuses, a second copy is refused, and the menu's wait
// before a roll-over names it after the wait. Killed, it has ended: the set-up
// tool finds nothing running, and the program starts again and is known.
TEST_F(RegistryFallbackTest, ATallyWhoseSocketFileIsGoneIsKnownUntilItEnds)
{
    for (const bool emptyCache : {false, true}) {
        SCOPED_TRACE(emptyCache ? "the cache emptied" : "the socket file deleted");
        QProcess *tally = startTally();
        const QString socket = socketFile(Tally);
        ASSERT_FALSE(socket.isEmpty()) << tally->readAll().constData();
        if (emptyCache && socket.startsWith(home.path() + "/.cache/"))
            ASSERT_TRUE(QDir(home.path() + "/.cache").removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(socket));
        ASSERT_EQ(::kill(pid_t(tally->processId()), SIGSTOP), 0);
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(tally->processId()); }, EndLimitMs));

        const Outcome check = checkClosed();
        EXPECT_EQ(check.exitCode, 1) << qPrintable(check.output);
        EXPECT_TRUE(check.output.contains(QStringLiteral("Close 集計表 of"))) << qPrintable(check.output);

        const Outcome second = finish(start("R_月計帳"));
        EXPECT_EQ(second.exitCode, 1) << qPrintable(second.output);
        EXPECT_TRUE(second.output.contains(QStringLiteral("message: ロードエラー: 『集計表』は既に開かれています。")))
            << qPrintable(second.output);

        EXPECT_FALSE(kb::CloseSubPrograms(install.root()));
        EXPECT_TRUE(kb::MessageService::lastShown().text.contains(Tally))
            << qPrintable(kb::MessageService::lastShown().text);

        tally->kill();
        ASSERT_TRUE(tally->waitForFinished(EndLimitMs));
        const Outcome closed = checkClosed();
        EXPECT_EQ(closed.exitCode, 0) << qPrintable(closed.output);
        QProcess *again = startTally();
        EXPECT_FALSE(socketFile(Tally).isEmpty()) << again->readAll().constData();
        EXPECT_TRUE(kb::CloseSubPrograms(install.root()));
        EXPECT_TRUE(again->waitForFinished(EndLimitMs));
    }
}

} // namespace

// Which programs run, on a machine where the kernel's list of sockets is
// refused (a sandbox without netlink): this test program refuses it to itself
// before anything else, and so to every program it starts, the built programs
// and the set-up tool, each a process of its own on a home of the test's own.
#include "common/programs.h"
#include "crosschecks/tests/programsonahome.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "platform/tests/withoutsockdiag.h"
#include "platform/windowregistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Before main, so before any thread: every thread and program started from
// here on inherits the refusal.
const bool Refused = kb::test::refuseSocketDiagnostics();

using kb::test::EndLimitMs;
using kb::test::Outcome;
using kb::test::StartLimitMs;

class RegistryFallbackTest : public kb::test::ProgramsOnAHome
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Refused && kb::test::socketDiagnosticsRefused()) << "the kernel's list must be refused here";
        ProgramsOnAHome::SetUp();
        kb::MessageService::reset();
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
};

// R_月計帳 runs; its socket file is deleted (or the home's cache emptied with
// it) and it is stopped at once, before it can register again. The set-up
// tool names it and refuses, a second copy is refused, and the menu's wait
// before a roll-over names it after the wait. Killed, it has ended: the set-up
// tool finds nothing running, and the program starts again, is known and
// takes the quit request.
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
        ASSERT_TRUE(kb::stopProcess(tally->processId()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(tally->processId()); }, EndLimitMs));

        const Outcome check = checkClosed();
        EXPECT_EQ(check.exitCode, 1) << qPrintable(check.output);
        EXPECT_TRUE(check.output.contains(QStringLiteral("集計表（%1）を閉じてから").arg(install.root()))) << qPrintable(check.output);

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
        ASSERT_FALSE(socketFile(Tally).isEmpty()) << again->readAll().constData();
        EXPECT_TRUE(kb::WindowRegistry::isRunning(install.root(), Tally));
        // Ended by a request once it has taken its events, however long that takes here.
        EXPECT_FALSE(kb::QuitAndWait(install.root(), {Tally}, StartLimitMs).waitForEnd().contains(Tally));
        // The wait takes its events: the program's end may have been taken there already.
        EXPECT_TRUE(again->state() == QProcess::NotRunning || again->waitForFinished(EndLimitMs));
    }
}

} // namespace

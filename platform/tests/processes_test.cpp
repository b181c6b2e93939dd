#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <csignal>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using kb::ProcessAction;
using kb::ProcessRecorder;

class ProcessesTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        ProcessRecorder::setRecording(false);
        ProcessRecorder::clear();
    }
};

TEST_F(ProcessesTest, RecordingStartsNothingAndGivesTheConfiguredResult)
{
    ProcessRecorder::setRecording(true);
    EXPECT_TRUE(kb::startProgram("/opt/kerbora/Exe/E_受療者票"));
    EXPECT_TRUE(kb::openWithDesktop(QUrl::fromLocalFile("/opt/kerbora/Exe/使用説明書.pdf")));

    ProcessRecorder::setRecording(true, false, "ごみ箱へ移動できません");
    QString error;
    EXPECT_FALSE(kb::moveToTrash("/opt/kerbora/Data/202301", &error));
    EXPECT_EQ(error, "ごみ箱へ移動できません");

    const QList<kb::ProcessRequest> requests = ProcessRecorder::requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].action, ProcessAction::StartProgram);
    EXPECT_EQ(requests[0].target, "/opt/kerbora/Exe/E_受療者票");
    EXPECT_EQ(requests[1].action, ProcessAction::OpenWithDesktop);
    EXPECT_EQ(requests[1].target, "file:///opt/kerbora/Exe/使用説明書.pdf");
    EXPECT_EQ(requests[2].action, ProcessAction::MoveToTrash);
    ProcessRecorder::clear();
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
}

TEST_F(ProcessesTest, MissingProgramIsNotStarted)
{
    QTemporaryDir dir;
    EXPECT_FALSE(kb::startProgram(dir.filePath("nothing-here")));
}

// A month folder goes to the trash whole. The trash is redirected into a
// temporary folder so that the user's own trash is left alone.
TEST_F(ProcessesTest, MovesAFolderToTheTrash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
    const bool hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.filePath("share").toLocal8Bit());
    QDir().mkpath(dir.filePath("share"));

    const QString month = dir.filePath("Data/202301");
    ASSERT_TRUE(QDir().mkpath(month));
    {
        QFile db(month + "/ケルボラ.dat");
        ASSERT_TRUE(db.open(QIODevice::WriteOnly));
        db.write("x");
    }
    QString error;
    const bool moved = kb::moveToTrash(month, &error);
    if (hadDataHome)
        qputenv("XDG_DATA_HOME", savedDataHome);
    else
        qunsetenv("XDG_DATA_HOME");

    ASSERT_TRUE(moved) << error.toStdString();
    EXPECT_FALSE(QDir(month).exists());
    EXPECT_FALSE(kb::moveToTrash(month, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

#ifdef Q_OS_LINUX
// A process held by a signal is stopped; one only traced (a debugger's stop)
// is not, nor one that runs; one that has ended no longer lives.
TEST(Processes, OnlyAProcessStoppedByASignalIsStopped)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (;;)
            ::pause();
    }
    const auto reap = qScopeGuard([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    const auto stateIs = [child](char wanted) {
        return QTest::qWaitFor(
            [&] {
                QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
                if (!stat.open(QIODevice::ReadOnly))
                    return false;
                const QByteArray line = stat.readAll();
                const qsizetype end = line.lastIndexOf(')');
                return end >= 0 && line.size() > end + 2 && line.at(end + 2) == wanted;
            },
            30000);
    };
    EXPECT_TRUE(kb::processLives(child));
    ASSERT_TRUE(stateIs('S'));
    EXPECT_FALSE(kb::processStopped(child));

    ASSERT_EQ(::kill(child, SIGSTOP), 0);
    ASSERT_TRUE(stateIs('T'));
    EXPECT_TRUE(kb::processStopped(child));
    ASSERT_EQ(::kill(child, SIGCONT), 0);

    if (::ptrace(PTRACE_ATTACH, child, nullptr, nullptr) == 0) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(stateIs('t'));
        EXPECT_FALSE(kb::processStopped(child));
        ::ptrace(PTRACE_DETACH, child, nullptr, nullptr);
    }

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(kb::processLives(child));
    EXPECT_FALSE(kb::processLives(0));
    EXPECT_FALSE(kb::processStopped(child));
}
#endif

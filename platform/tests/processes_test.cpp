#include "platform/processes.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStorageInfo>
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

// A month folder goes to the trash whole. HOME, the user's data folder and
// the working folder are redirected into a temporary folder so that the
// user's own trash is left alone.
class TrashTest : public ProcessesTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_saved = {{"HOME", qgetenv("HOME")}, {"XDG_DATA_HOME", qgetenv("XDG_DATA_HOME")}};
        m_had = {qEnvironmentVariableIsSet("HOME"), qEnvironmentVariableIsSet("XDG_DATA_HOME")};
        m_cwd = QDir::currentPath();
        ASSERT_TRUE(QDir().mkpath(path("home")));
        ASSERT_TRUE(QDir().mkpath(path("started-in")));
        qputenv("HOME", path("home").toLocal8Bit());
        qunsetenv("XDG_DATA_HOME");
        QDir::setCurrent(path("started-in"));
    }
    void TearDown() override
    {
        QDir::setCurrent(m_cwd);
        for (int i = 0; i < 2; ++i) {
            if (m_had[i])
                qputenv(m_saved[i].first, m_saved[i].second);
            else
                qunsetenv(m_saved[i].first);
        }
        ProcessesTest::TearDown();
    }
    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    static QString makeMonth(const QString &parent)
    {
        const QString month = parent + "/Data/202301";
        QDir().mkpath(month);
        QFile db(month + "/ケルボラ.dat");
        if (db.open(QIODevice::WriteOnly))
            db.write("x");
        return month;
    }

    QTemporaryDir m_dir;
    QList<QPair<const char *, QByteArray>> m_saved;
    QList<bool> m_had;
    QString m_cwd;
};

// The home trash, whether the user's data folder is there or not: a missing
// one is made (for the user alone) rather than a trash's files/ and info/ in
// the folder the program was started from.
TEST_F(TrashTest, AMonthGoesToTheHomeTrashWhetherTheDataFolderIsThereOrNot)
{
    for (const bool dataFolderThere : {true, false}) {
        SCOPED_TRACE(dataFolderThere ? "data folder there" : "data folder missing");
        const QString share = path("home/.local/share");
        QDir(path("home/.local")).removeRecursively();
        if (dataFolderThere) {
            ASSERT_TRUE(QDir().mkpath(share));
        }
        const QString month = makeMonth(path("practice"));

        QString error;
        ASSERT_TRUE(kb::moveToTrash(month, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(month));
        EXPECT_TRUE(QFileInfo::exists(share + "/Trash/files/202301/ケルボラ.dat"));
        EXPECT_TRUE(QFileInfo::exists(share + "/Trash/info/202301.trashinfo"));
        if (!dataFolderThere) {
            EXPECT_EQ(QFile::permissions(share) & (QFile::ReadGroup | QFile::ReadOther), 0);
        }
        EXPECT_EQ(QDir(path("started-in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString(), "");

        EXPECT_FALSE(kb::moveToTrash(month, &error)); // gone already
        EXPECT_FALSE(error.isEmpty());
    }
}

// Where no trash can be made the month stays where it was, whole, nothing is
// left beside the program, and the message says why.
TEST_F(TrashTest, AMonthStaysWhereNoTrashCanBeMade)
{
    QFile blocker(path("home/.local"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the data folder's parent should be
    blocker.close();
    const QString month = makeMonth(path("practice"));

    QString error;
    EXPECT_FALSE(kb::moveToTrash(month, &error));
    EXPECT_TRUE(QFileInfo::exists(month + "/ケルボラ.dat"));
    EXPECT_TRUE(error.contains("ごみ箱")) << error.toStdString();
    EXPECT_EQ(QDir(path("started-in")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString(), "");
}

#ifdef Q_OS_LINUX
// A month on another drive goes to that drive's trash, as a desktop's file
// manager puts it.
TEST_F(TrashTest, AMonthOnAnotherDriveGoesToThatDrivesTrash)
{
    QTemporaryDir other("/dev/shm/kerbora-trash-XXXXXX");
    if (!other.isValid() || QStorageInfo(other.path()).device() == QStorageInfo(path("home")).device())
        GTEST_SKIP() << "no second drive to try";
    const QString driveTrash = QStorageInfo(other.path()).rootPath() + "/.Trash-" + QString::number(::getuid());
    const bool trashWasThere = QFileInfo::exists(driveTrash);
    const QString month = makeMonth(other.path());
    QString error;
    const bool moved = kb::moveToTrash(month, &error);
    const QString inTrash = driveTrash + "/files/202301";
    const bool landed = QFileInfo::exists(inTrash + "/ケルボラ.dat");
    if (trashWasThere) {
        QDir(inTrash).removeRecursively();
        QFile::remove(driveTrash + "/info/202301.trashinfo");
    } else {
        QDir(driveTrash).removeRecursively();
    }
    ASSERT_TRUE(moved) << error.toStdString();
    EXPECT_TRUE(landed);
    EXPECT_FALSE(QFileInfo::exists(month));
}
#endif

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

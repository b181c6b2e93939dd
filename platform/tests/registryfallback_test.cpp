// Which programs run, where the kernel's list of sockets is refused: this
// program and every program it starts read the text table of /proc instead.
// A program whose socket file is gone is known by the lock of its
// registration, whatever a line of the table says.
#include "platform/localsockets.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/tests/registryhome.h"
#include "platform/tests/withoutsockdiag.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using kb::WindowRegistry;

// Started as "<this binary> --registered <install folder> <caption>": a
// program that registers, says READY (TAKEN, exit code 5, where another holds
// the caption) and ends on a quit request (exit code 7).
constexpr char HelperArgument[] = "--registered";
constexpr int QuitExitCode = 7;
constexpr int TakenExitCode = 5;

int runHelper(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    QCoreApplication app(argc, argv);
    WindowRegistry registry;
    if (!registry.announce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))) {
        std::printf("TAKEN\n");
        std::fflush(stdout);
        return TakenExitCode;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    QObject::connect(&registry, &WindowRegistry::quitRequested, &app, [] { QCoreApplication::exit(QuitExitCode); });
    // Never left behind by a test that did not end.
    QTimer::singleShot(300000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

// Started as "<this binary> --posing <socket path> <file>": a process of the
// user's own that is no program of the system: it listens at socket path,
// deletes the socket's file, keeps file open (reading, no lock taken) and
// says READY.
constexpr char PoserArgument[] = "--posing";

int runPoser(char **argv)
{
    const QByteArray path(argv[2]);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof address.sun_path)
        return 2;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.constData());
    if (listener < 0 || ::bind(listener, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::listen(listener, 4) != 0 || ::unlink(path.constData()) != 0)
        return 2;
    if (::open(argv[3], O_RDONLY | O_CLOEXEC) < 0)
        return 2;
    std::printf("READY\n");
    std::fflush(stdout);
    // Never left behind by a test that did not end.
    ::sleep(300);
    return 0;
}

// A helper on a loaded machine may take many seconds to come up; a wait ends
// when its state comes.
constexpr int HelperLimitMs = 60000;

class RegistryFallbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kb::test::socketDiagnosticsRefused()) << "the kernel's list must be refused here";
        ASSERT_TRUE(home.isValid());
        // The registry in a home of the test's own: the helpers register there too.
        registryHome.emplace(home.path());
    }

    void TearDown() override
    {
        for (auto &process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(HelperLimitMs);
            }
        }
        registryHome.reset();
    }

    QProcess *startHelper(const QString &caption)
    {
        return startThis({HelperArgument, folder, caption});
    }

    QProcess *startThis(const QStringList &arguments)
    {
        auto process = std::make_unique<QProcess>();
        process->start(QCoreApplication::applicationFilePath(), arguments);
        processes.push_back(std::move(process));
        return processes.back().get();
    }

    static QByteArray waitForLine(QProcess *process)
    {
        const QDeadlineTimer limit(HelperLimitMs);
        while (!process->canReadLine() && process->state() != QProcess::NotRunning && !limit.hasExpired())
            process->waitForReadyRead(100);
        return process->readLine().trimmed();
    }

    // A second copy of caption's program: whether it was refused.
    bool secondCopyRefused(const QString &caption)
    {
        QProcess *second = startHelper(caption);
        const QByteArray said = waitForLine(second);
        if (said == "READY")
            second->kill();
        second->waitForFinished(HelperLimitMs);
        return said == "TAKEN" && second->exitCode() == TakenExitCode;
    }

    QString socketFile(const QString &caption) const
    {
        for (const QString &place : kb::lookFolders()) {
            const QString path = place + u'/' + WindowRegistry::socketName(folder, caption);
            if (QFileInfo::exists(path))
                return path;
        }
        return {};
    }

    QTemporaryDir home;
    std::optional<kb::test::RegistryHome> registryHome;
    QString folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
    std::vector<std::unique_ptr<QProcess>> processes;
};

// A program whose socket file is deleted, or whose whole registry folder is
// emptied, and which is stopped before it can register again: it is reported
// running, not as one in the middle of its start; a second copy is refused,
// here and as a process; the launcher's wait for it names it after the wait.
// Going on, it registers again and takes the request; once it has ended, its
// caption is free.
TEST_F(RegistryFallbackTest, AProgramWhoseSocketFileIsGoneIsKnownByItsLock)
{
    const QString tally = QStringLiteral("集計表");
    for (const bool emptyFolder : {false, true}) {
        SCOPED_TRACE(emptyFolder ? "registry folder emptied" : "socket file deleted");
        QProcess *program = startHelper(tally);
        ASSERT_EQ(waitForLine(program), "READY") << program->readAllStandardError().constData();
        const QString socket = socketFile(tally);
        ASSERT_FALSE(socket.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(socket + kb::RegistrationLockSuffix)) << "a registered program holds its lock";
        if (emptyFolder)
            ASSERT_TRUE(QDir(QFileInfo(socket).path()).removeRecursively());
        else
            ASSERT_TRUE(QFile::remove(socket));
        ASSERT_TRUE(kb::stopProcess(program->processId()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(program->processId()); }, HelperLimitMs));

        EXPECT_TRUE(WindowRegistry::isRunning(folder, tally));
        EXPECT_EQ(WindowRegistry::runningCaptions(folder, {"来院暦", tally}), QStringList{tally});
        EXPECT_TRUE(WindowRegistry::lockHolders(folder, {tally}).isEmpty()) << "it runs; it is not in its start";
        EXPECT_TRUE(secondCopyRefused(tally));
        WindowRegistry here;
        EXPECT_FALSE(here.announce(folder, tally));
        EXPECT_EQ(here.refusal(), WindowRegistry::Refusal::Running);

        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(kb::QuitAndWait(folder, {"受療者票", tally}, 1500).waitForEnd(), QStringList{tally});
        EXPECT_GE(clock.elapsed(), 1500) << "the wait did not wait";

        ASSERT_EQ(::kill(pid_t(program->processId()), SIGCONT), 0);
        EXPECT_TRUE(kb::QuitAndWait(folder, {tally}, HelperLimitMs).waitForEnd().isEmpty());
        // The wait takes its events: the helper's end may have been taken there already.
        ASSERT_TRUE(program->state() == QProcess::NotRunning || program->waitForFinished(HelperLimitMs));
        EXPECT_EQ(program->exitCode(), QuitExitCode);
        EXPECT_FALSE(WindowRegistry::isRunning(folder, tally));
        EXPECT_TRUE(here.announce(folder, tally));
        here.withdraw();
    }
}

// A program killed after its socket file was deleted has ended, whatever its
// lock file and the socket's last line say: nothing waits for it or refuses
// beside it.
TEST_F(RegistryFallbackTest, AProgramThatEndedIsNotTakenForRunning)
{
    const QString calendar = QStringLiteral("来院暦");
    QProcess *program = startHelper(calendar);
    ASSERT_EQ(waitForLine(program), "READY") << program->readAllStandardError().constData();
    const QString socket = socketFile(calendar);
    ASSERT_TRUE(QFile::remove(socket));
    program->kill();
    ASSERT_TRUE(program->waitForFinished(HelperLimitMs));
    ASSERT_TRUE(QFileInfo::exists(socket + kb::RegistrationLockSuffix)) << "a killed program leaves its lock file";

    EXPECT_FALSE(WindowRegistry::isRunning(folder, calendar));
    EXPECT_TRUE(WindowRegistry::lockHolders(folder, {calendar}).isEmpty());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(kb::QuitAndWait(folder, {calendar}, HelperLimitMs).waitForEnd().isEmpty());
    EXPECT_LT(clock.elapsed(), HelperLimitMs) << "waited for a program that has ended";
    QProcess *next = startHelper(calendar);
    EXPECT_EQ(waitForLine(next), "READY");
}

// The text table, with a program registered in this process whose socket
// file was deleted: its own line stands for it, and so does a copy of that
// line (whose inode then stands on two lines). A line made up under another
// program's name with the inode of that program's socket, or of a socket of
// another kind, names no one: no process holds that program's lock. Nor does
// a line of a listener that holds no registration lock, once its file is gone.
TEST_F(RegistryFallbackTest, ALineOfTheTableStandsForAProgramOnlyBesideItsLock)
{
    const QString calendarName = WindowRegistry::socketName(folder, "来院暦");
    const QString tallyName = WindowRegistry::socketName(folder, "集計表");
    const QString doctorsName = WindowRegistry::socketName(folder, "同意医師");
    WindowRegistry calendar;
    ASSERT_TRUE(calendar.announce(folder, "来院暦"));
    const QString calendarPath = socketFile("来院暦");
    ASSERT_TRUE(QFile::remove(calendarPath));
    // A listener with a program's name but no lock, as a build before this one listened.
    QTemporaryDir own;
    QLocalServer bare;
    ASSERT_TRUE(bare.listen(own.path() + u'/' + doctorsName));
    ASSERT_TRUE(QFile::remove(own.path() + u'/' + doctorsName));
    const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(tcp, 0);
    const auto closeTcp = qScopeGuard([tcp] { ::close(tcp); });
    struct stat tcpSocket{};
    ASSERT_EQ(::fstat(tcp, &tcpSocket), 0);

    QFile file(QStringLiteral("/proc/net/unix"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray table = file.readAll();
    QByteArray calendarLine;
    for (const QByteArray &line : table.split('\n')) {
        if (line.endsWith(QFile::encodeName(calendarPath)))
            calendarLine = line;
    }
    ASSERT_FALSE(calendarLine.isEmpty());
    const QByteArray calendarInode = calendarLine.simplified().split(' ').value(6);
    const auto line = [](const QByteArray &inode, const QString &path) {
        return "0000000000000000: 00000002 00000000 00010000 0001 01 " + inode + ' ' + QFile::encodeName(path) + '\n';
    };

    EXPECT_EQ(kb::listeningSocketsInTable(table, {calendarName}).value(calendarName), QStringList{calendarPath});
    EXPECT_EQ(kb::listeningSocketsInTable(table + calendarLine + '\n', {calendarName}).value(calendarName),
              QStringList{calendarPath});
    EXPECT_TRUE(kb::listeningSocketsInTable(table, {doctorsName}).isEmpty());
    EXPECT_TRUE(kb::listeningSocketsInTable(table + line(calendarInode, "/a/" + tallyName), {tallyName}).isEmpty());
    const QByteArray tcpInode = QByteArray::number(quint64(tcpSocket.st_ino));
    EXPECT_TRUE(kb::listeningSocketsInTable(table + line(tcpInode, "/a/" + tallyName), {tallyName}).isEmpty());
    EXPECT_TRUE(
        kb::listeningSocketsInTable(table + line(tcpInode, own.path() + u'/' + doctorsName), {doctorsName}).isEmpty());

    // The same through the looks at the real table.
    EXPECT_EQ(WindowRegistry::runningCaptions(folder, {"集計表", "来院暦", "同意医師"}), QStringList{"来院暦"});
    WindowRegistry second;
    EXPECT_FALSE(second.announce(folder, "来院暦"));
    EXPECT_EQ(second.refusal(), WindowRegistry::Refusal::Running);
}


// A process of the user's own that listens at a deleted socket under a
// program's name and keeps a file of the name of that program's lock open: a
// file of its own beside the socket, a copy of the lock a killed copy of the
// program left (in another folder, or beside the socket), or that very lock
// file, unlocked. None is the program's lock held: the program is not taken
// for running, and it starts. (The program itself, its socket file deleted,
// is found by its lock: above.)
TEST_F(RegistryFallbackTest, AFileOfTheLocksNameProvesNothing)
{
    const QString margins = QStringLiteral("印字位置");
    const QString name = WindowRegistry::socketName(folder, margins);
    QTemporaryDir beside;
    QTemporaryDir another;
    struct Case
    {
        const char *what;
        QString socket; // empty: where the killed program listened
        QString file;   // empty: the lock file the killed program left
        enum { Own, Copy, Left } kind;
    };
    const Case cases[] = {
        {"a file of its own beside its socket", beside.filePath(name), beside.filePath(name) + ".lock", Case::Own},
        {"a copy of the left lock in another folder", {}, another.filePath(name) + ".lock", Case::Copy},
        {"a copy of the left lock beside its socket", beside.filePath(name), beside.filePath(name) + ".lock",
         Case::Copy},
        {"the lock file the killed program left", {}, {}, Case::Left},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // What a killed copy of the program leaves: its socket file and its lock file.
        QProcess *killed = startHelper(margins);
        ASSERT_EQ(waitForLine(killed), "READY") << killed->readAllStandardError().constData();
        const QString left = socketFile(margins);
        ASSERT_FALSE(left.isEmpty());
        killed->kill();
        ASSERT_TRUE(killed->waitForFinished(HelperLimitMs));
        const QString leftLock = left + kb::RegistrationLockSuffix;
        ASSERT_TRUE(QFileInfo::exists(leftLock));

        const QString file = c.file.isEmpty() ? leftLock : c.file;
        if (c.kind != Case::Left)
            QFile::remove(file);
        if (c.kind == Case::Copy) {
            ASSERT_TRUE(QFile::copy(leftLock, file));
        } else if (c.kind == Case::Own) {
            QFile own(file);
            ASSERT_TRUE(own.open(QIODevice::WriteOnly));
            own.write("12345\n印字位置\n\n");
        }
        QProcess *poser = startThis({PoserArgument, c.socket.isEmpty() ? left : c.socket, file});
        ASSERT_EQ(waitForLine(poser), "READY") << poser->readAllStandardError().constData();

        EXPECT_FALSE(WindowRegistry::isRunning(folder, margins));
        EXPECT_TRUE(WindowRegistry::runningCaptions(folder, {margins}).isEmpty());
        QProcess *second = startHelper(margins);
        EXPECT_EQ(waitForLine(second), "READY") << "the program starts";
        second->kill();
        ASSERT_TRUE(second->waitForFinished(HelperLimitMs));
        poser->kill();
        ASSERT_TRUE(poser->waitForFinished(HelperLimitMs));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything else: every thread and program started from here on
    // inherits the refusal.
    kb::test::refuseSocketDiagnostics();
    if (argc >= 4 && std::strcmp(argv[1], HelperArgument) == 0)
        return runHelper(argc, argv);
    if (argc >= 4 && std::strcmp(argv[1], PoserArgument) == 0)
        return runPoser(argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "platform/windowregistry.h"
#include "platform/localsockets.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/runtimefolder.h"
#include "platform/tests/registryhome.h"
#include "platform/tests/registryhelper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QScopeGuard>
#include <QProcess>
#include <QCloseEvent>
#include <QDialog>
#include <QLineEdit>
#include <QWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <csignal>

#include <arpa/inet.h>
#include <grp.h>
#include <linux/netlink.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace kb::test {

// A number no process has: above any the kernel gives (at most 2^22).
constexpr qint64 kEndedProcess = 2147483646;

namespace {

// The lock file of the registration the helper's arguments name, where a start registers.
QString helperLockFile(char **argv)
{
    return kb::usableRegistryPlace() + u'/'
           + WindowRegistry::socketName(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]))
           + QStringLiteral(".lock");
}

// Says READY, then stops itself, or waits half a minute.
int readyThen(bool stop)
{
    std::printf("READY\n");
    std::fflush(stdout);
    if (stop)
        std::raise(SIGSTOP);
    else
        ::sleep(30);
    return 0;
}

} // namespace

int runRegistryHelper(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    const QByteArray mode = argv[4];
    if (mode == "stopped-lock" || mode == "held-lock" || mode == "misnamed-lock") {
        // A copy in the middle of its start: holds the lock of the caption's
        // registration where a start registers, and stops ("stopped-lock")
        // or runs on ("held-lock"); or stops with its file naming another
        // live process, the one that started it ("misnamed-lock").
        QCoreApplication app(argc, argv);
        const QString path = helperLockFile(argv);
        QLockFile lock(path);
        if (!lock.tryLock(0))
            return kHelperTakenExitCode;
        if (mode == "misnamed-lock") {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                || file.write(QByteArray::number(qint64(::getppid())) + "\nkb_helper\n\n") < 0)
                return 2;
        }
        return readyThen(mode != "held-lock");
    }
    if (mode == "unnamed-lock" || mode == "open-lock" || mode == "posix-lock" || mode == "ofd-lock") {
        // A lock taken a moment ago, its taker's number not yet written
        // ("unnamed-lock"); a lock file naming this process, kept open
        // without its lock, as an editor or a backup might ("open-lock"); a
        // file left by a program that ended, locked by fcntl's write lock of
        // a process ("posix-lock") or of an open file ("ofd-lock").
        QCoreApplication app(argc, argv);
        const QByteArray path = QFile::encodeName(helperLockFile(argv));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return kHelperTakenExitCode;
        const QByteArray info =
            QByteArray::number(mode == "open-lock" ? qint64(::getpid()) : kEndedProcess) + "\nkb_helper\n\n";
        struct flock range{};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        const bool done =
            mode == "unnamed-lock"
                ? ::flock(fd, LOCK_EX | LOCK_NB) == 0
                : ::write(fd, info.constData(), size_t(info.size())) == info.size()
                      && (mode == "open-lock" || ::fcntl(fd, mode == "posix-lock" ? F_SETLK : F_OFD_SETLK, &range) == 0);
        if (!done)
            return 2;
        return readyThen(false);
    }
    if (mode == "foreign") {
        // Another user's program listening at the path argv[2] (the test
        // starts it as that user): says GOT for every connection it gets.
        QCoreApplication app(argc, argv);
        QLocalServer server;
        if (!server.listen(QString::fromLocal8Bit(argv[2])))
            return 2;
        QObject::connect(&server, &QLocalServer::newConnection, [] {
            std::printf("GOT\n");
            std::fflush(stdout);
        });
        std::printf("READY\n");
        std::fflush(stdout);
        QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
        return app.exec();
    }
    // "window" stands for a program with windows: Qt connects to the desktop,
    // lent a runtime folder as a window program's start lends it.
    if (mode == "window")
        lendRuntimeFolder(kb::usableRegistryPlace());
    const std::unique_ptr<QCoreApplication> app = mode == "window"
                                                      ? std::make_unique<QApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    putBackRuntimeFolder();
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString caption = QString::fromLocal8Bit(argv[3]);

    WindowRegistry registry;
    if (!registry.announce(folder, caption)) {
        std::printf("TAKEN\n");
        std::fflush(stdout);
        return kHelperTakenExitCode;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    if (mode == "crash")
        std::_Exit(kHelperCrashExitCode); // no destructors: the socket stays behind

    QObject::connect(&registry, &WindowRegistry::quitRequested, app.get(),
                     [] { QCoreApplication::exit(kHelperQuitExitCode); });
    QTimer::singleShot(30000, app.get(), [] { QCoreApplication::exit(1); });
    return app->exec();
}

} // namespace kb::test

namespace {

using kb::WindowRegistry;

// Sets (or with nullopt removes) an environment variable of this process,
// which the helpers it starts inherit, until the end of the scope.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char *name, const std::optional<QByteArray> &value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// A home whose cache holds the registry folder open to all, as a build once
// left it, and no runtime folder: another user may put anything there.
struct OnceOpenRegistryFolder
{
    OnceOpenRegistryFolder()
    {
        ready = ::chmod(QFile::encodeName(home.path()).constData(), 0755) == 0 && QDir().mkpath(folder)
                && ::chmod(QFile::encodeName(home.path() + "/.cache").constData(), 0755) == 0
                && ::chmod(QFile::encodeName(folder).constData(), 0777) == 0;
    }

    QTemporaryDir home;
    ScopedEnvironment noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnvironment homeFolder{"HOME", home.path().toLocal8Bit()};
    QString folder = home.path() + "/.cache/kerbora-running";
    bool ready = false;
};

class WindowRegistryTest : public ::testing::Test
{
protected:
    // A home of the test's own, so that the registry folder holds only what
    // the test and its helpers leave there: a program another test starts
    // meanwhile would look at, and for a moment take, the same locks.
    QTemporaryDir m_home;
    kb::test::RegistryHome m_registryHome{m_home.path()};

    // A fresh install folder per test, so that runs never meet each other.
    QString m_folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";

    // Starts this binary as another program announcing caption; tempFolder,
    // when given, is the TMPDIR it starts with.
    QProcess *startHelper(const QString &caption, const char *mode, const std::optional<QString> &tempFolder = {},
                          const QString &folder = {})
    {
        auto *process = new QProcess;
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({kb::test::kRegistryHelperArgument, folder.isEmpty() ? m_folder : folder, caption,
                               QString::fromLatin1(mode)});
        if (tempFolder) {
            // Nor does it inherit a runtime folder: it finds its own.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), *tempFolder);
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            process->setProcessEnvironment(env);
        }
        process->start();
        m_processes.emplace_back(process);
        return process;
    }

    // Where a socket for caption lies in the registry folders (empty if none).
    QString socketFile(const QString &caption) const
    {
        for (const QString &folder : kb::lookFolders()) {
            const QString path = folder + u'/' + WindowRegistry::socketName(m_folder, caption);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                return path;
        }
        return {};
    }

    // What "/" holds, sockets and hidden entries too, one name a line.
    static std::string rootEntries()
    {
        return QDir("/")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join('\n')
            .toStdString();
    }

    // The folder a start registers in now (made by a first start if need be).
    static QString firstRegistryFolder()
    {
        WindowRegistry probe;
        probe.announce(QDir::tempPath() + "/kerbora-test-probe-" + QUuid::createUuid().toString(QUuid::Id128),
                       "probe");
        const QStringList folders = kb::lookFolders();
        return folders.isEmpty() ? QString() : folders.first();
    }

    // Starts program as another user (nobody): only root can.
    QProcess *startAsAnotherUser(const QString &program, const QStringList &arguments)
    {
        auto *process = new QProcess;
        m_processes.emplace_back(process);
        process->setProgram(program);
        process->setArguments(arguments);
        process->setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(9);
        });
        process->start();
        return process;
    }

    static constexpr uid_t kOtherUser = 65534;

    // The helper's next line. A helper started on a loaded machine (the
    // suite beside other work) may take many seconds to come up: the wait is
    // long, and ends as soon as the line comes or the helper has ended.
    static QByteArray waitForLine(QProcess *process)
    {
        const QDeadlineTimer limit(kHelperLimitMs);
        while (!process->canReadLine() && process->state() != QProcess::NotRunning && !limit.hasExpired())
            process->waitForReadyRead(100);
        return process->readLine().trimmed();
    }

    static constexpr int kHelperLimitMs = 60000;

    // Whether the helper has ended, or ends within the helpers' limit: a wait
    // for programs to end takes this thread's events, and with them its end.
    static bool hasEnded(QProcess *helper)
    {
        return helper->state() == QProcess::NotRunning || helper->waitForFinished(kHelperLimitMs);
    }

    // Whether this process can start one in a PID namespace of its own (root can).
    static bool canMakePidNamespaces()
    {
        return QProcess::execute(QStringLiteral("unshare"),
                                 {"-p", "-f", "--mount-proc", "/bin/true"}) == 0;
    }

    // Starts the helper as startHelper does, in a PID namespace of its own
    // with a /proc of its own, where it has another number than here: under
    // a shell, the namespace's first process (which could not stop itself).
    // The namespace ends with the process returned.
    QProcess *startHelperInAPidNamespace(const QString &caption, const char *mode)
    {
        auto *process = new QProcess;
        m_processes.emplace_back(process);
        process->setProgram(QStringLiteral("unshare"));
        process->setArguments({"-p", "-f", "--kill-child", "--mount-proc", "/bin/sh", "-c", "\"$@\" & wait", "sh",
                               QCoreApplication::applicationFilePath(), kb::test::kRegistryHelperArgument, m_folder,
                               caption, QString::fromLatin1(mode)});
        process->start();
        return process;
    }

    // The first child of process parent found, or 0.
    static qint64 childOf(qint64 parent)
    {
        const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString &process : processes) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            // "pid (name) state ppid …": the name may hold blanks.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
                return process.toLongLong();
        }
        return 0;
    }

    // The lock file of caption's registration in the folder a start registers in.
    QString lockFileOf(const QString &caption) const
    {
        return kb::usableRegistryPlace() + u'/' + WindowRegistry::socketName(m_folder, caption) + ".lock";
    }

    // Makes the file at path look unchanged for a minute, longer than QLockFile
    // counts a lock file without its lock as one taken a moment ago.
    static bool age(const QString &path)
    {
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    }

    // Asks the programs of captions to quit, as the launcher does, and waits
    // for them to end: those still running after waitMs.
    QStringList quitAndWait(const QStringList &captions, int waitMs = kHelperLimitMs) const
    {
        return kb::QuitAndWait(m_folder, captions, waitMs).waitForEnd();
    }

    // Asks the program of caption to quit once, without waiting: one of this
    // process, whose request its own events bring.
    void ask(const QString &caption) const { const kb::QuitAndWait asked(m_folder, {caption}, 0); }

    void TearDown() override
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(kHelperLimitMs);
            }
        }
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

// A holder is named by a number a person can find it by, never 0, a number
// below it or an empty name: one this process cannot number (in another PID
// namespace, as the kernel's list gives it 0 or the look -1) is left to its
// lock file, and fuser run where it runs.
TEST(LockHolderText, NamesOnlyANumberAPersonCanFind)
{
    const QString file = QStringLiteral("/run/user/1000/kerbora/0123456789abcdef01234567.lock");
    struct Case
    {
        qint64 pid;
        QString program;
        std::optional<QString> named;
    };
    const Case cases[] = {
        {0, QString(), std::nullopt},
        {0, QStringLiteral("E_受療者票"), std::nullopt},
        {kb::UnseenLockHolder, QString(), std::nullopt},
        {4321, QString(), QStringLiteral("4321")},
        {4321, QStringLiteral("  "), QStringLiteral("4321")},
        {4321, QStringLiteral("E_受療者票"), QStringLiteral("4321（E_受療者票）")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pid);
        const kb::RegistrationLockHolder holder{QStringLiteral("受療者票"), c.pid, c.program, file, false};
        EXPECT_EQ(kb::lockHolderProcess(holder), c.named);
    }
    EXPECT_EQ(kb::lockHolderFinder(file), QStringLiteral("fuser -v '%1'").arg(file));
    EXPECT_EQ(kb::lockHolderFinder(QStringLiteral("/home/o'brien/x.lock")), QStringLiteral("fuser -v '/home/o'\\''brien/x.lock'"));
}

TEST_F(WindowRegistryTest, SocketNameIsShortAndKeyedByFolderAndCaption)
{
    const QString name = WindowRegistry::socketName(m_folder, "受療者票");
    EXPECT_LE(name.size(), 40);
    EXPECT_EQ(name, WindowRegistry::socketName(m_folder, "受療者票"));
    // The trailing separator of a stored folder does not make another installation.
    QString bare = m_folder;
    bare.chop(1);
    EXPECT_EQ(name, WindowRegistry::socketName(bare, "受療者票"));
    EXPECT_NE(name, WindowRegistry::socketName(m_folder, "来院暦"));
    EXPECT_NE(name, WindowRegistry::socketName(m_folder + "other", "受療者票"));
}

// However long the install folder's path, its programs register (a socket
// path has room for about a hundred bytes), and only in folders that no other
// user can enter.
TEST_F(WindowRegistryTest, ALongInstallFolderRegistersInAFolderOfTheUsersOwn)
{
    m_folder = QDir::tempPath() + "/" + QString(60, u'ケ') + "/" + QString(60, u'ル') + "/";
    WindowRegistry registry;
    ASSERT_TRUE(registry.announce(m_folder, "受療者票"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));
    EXPECT_FALSE(QFileInfo::exists(m_folder)); // nothing is made in the installation

    const QStringList folders = kb::lookFolders();
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_FALSE(socketFile("受療者票").isEmpty());
    for (const QString &folder : folders) {
        struct stat info{};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << qPrintable(folder);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << qPrintable(folder);
        EXPECT_EQ(info.st_uid, ::geteuid()) << qPrintable(folder);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << qPrintable(folder);
    }
}

// One installation is one, however its folder is written: through a symbolic
// link, a linked parent folder or "..", by either side.
TEST_F(WindowRegistryTest, AProgramStartedThroughALinkIsOfTheSameInstallation)
{
    QTemporaryDir place;
    const QString real = place.path() + "/ケルボラ";
    ASSERT_TRUE(QDir().mkpath(real + "/Exe"));
    ASSERT_TRUE(QFile::link(real, place.path() + "/link"));
    ASSERT_TRUE(QFile::link(place.path(), place.path() + "/parent"));
    const QStringList forms = {place.path() + "/link/", place.path() + "/parent/ケルボラ",
                               real + "/Exe/..", place.path() + "/link/Exe/../"};
    for (const QString &form : forms) {
        EXPECT_EQ(WindowRegistry::socketName(form, "受療者票").toStdString(),
                  WindowRegistry::socketName(real, "受療者票").toStdString())
            << qPrintable(form);
    }

    QProcess *sheet = new QProcess;
    m_processes.emplace_back(sheet);
    sheet->setProgram(QCoreApplication::applicationFilePath());
    sheet->setArguments({kb::test::kRegistryHelperArgument, place.path() + "/link", "受療者票", "wait"});
    sheet->start();
    ASSERT_EQ(waitForLine(sheet), "READY");
    EXPECT_TRUE(WindowRegistry::isRunning(real, "受療者票"));
    WindowRegistry second;
    EXPECT_FALSE(second.announce(place.path() + "/parent/ケルボラ/", "受療者票"));
    EXPECT_TRUE(kb::QuitAndWait(real + "/", {"受療者票"}, kHelperLimitMs).waitForEnd().isEmpty());
    ASSERT_TRUE(hasEnded(sheet));
    EXPECT_EQ(sheet->exitCode(), kb::test::kHelperQuitExitCode);
}

TEST_F(WindowRegistryTest, SecondInstanceIsRefusedWhileTheFirstLives)
{
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "受療者票"));
    EXPECT_TRUE(quitAndWait({"受療者票"}, 0).isEmpty());

    WindowRegistry first;
    ASSERT_TRUE(first.announce(m_folder, "受療者票"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));

    WindowRegistry second;
    EXPECT_FALSE(second.announce(m_folder, "受療者票"));
    EXPECT_FALSE(second.isAnnounced());
    // The refused announce must not have taken the name from the first.
    EXPECT_TRUE(first.isAnnounced());
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));

    // Another caption of the same installation is free.
    WindowRegistry calendar;
    EXPECT_TRUE(calendar.announce(m_folder, "来院暦"));

    first.withdraw();
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "受療者票"));
    EXPECT_TRUE(second.announce(m_folder, "受療者票"));
}

TEST_F(WindowRegistryTest, AQuitRequestReachesOnlyTheProgramWithThatCaption)
{
    WindowRegistry sheet;
    WindowRegistry calendar;
    ASSERT_TRUE(sheet.announce(m_folder, "受療者票"));
    ASSERT_TRUE(calendar.announce(m_folder, "来院暦"));
    QSignalSpy sheetSpy(&sheet, &WindowRegistry::quitRequested);
    QSignalSpy calendarSpy(&calendar, &WindowRegistry::quitRequested);

    ask("来院暦");
    EXPECT_TRUE(calendarSpy.wait(3000));
    EXPECT_EQ(calendarSpy.count(), 1);
    EXPECT_EQ(sheetSpy.count(), 0);

    // A mere look (second-instance check) is no quit request.
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));
    QCoreApplication::processEvents();
    QTest::qWait(100);
    EXPECT_EQ(sheetSpy.count(), 0);
}

// A program announces before its window listens for a quit: a request that
// comes meanwhile is kept and handed over once something listens, once; a
// registry withdrawn meanwhile hands over nothing.
TEST_F(WindowRegistryTest, AQuitBeforeAnythingListensIsHandedOverOnceSomethingDoes)
{
    for (const bool withdrawn : {false, true}) {
        SCOPED_TRACE(withdrawn ? "withdrawn" : "listening");
        WindowRegistry early;
        ASSERT_TRUE(early.announce(m_folder, "来院暦"));
        auto *server = early.findChild<QLocalServer *>();
        ASSERT_NE(server, nullptr);
        bool accepted = false;
        QObject::connect(server, &QLocalServer::newConnection, [&] { accepted = true; });
        ask("来院暦");
        // The request read and its connection gone: nothing listened then.
        ASSERT_TRUE(QTest::qWaitFor([&] { return accepted && early.findChildren<QLocalSocket *>().isEmpty(); }, 10000));
        QCoreApplication::processEvents();
        if (withdrawn)
            early.withdraw();
        QSignalSpy spy(&early, &WindowRegistry::quitRequested);
        if (withdrawn) {
            EXPECT_FALSE(spy.wait(300));
        } else {
            EXPECT_TRUE(spy.count() == 1 || spy.wait(10000));
            QSignalSpy second(&early, &WindowRegistry::quitRequested);
            QCoreApplication::processEvents();
            EXPECT_EQ(second.count(), 0);
        }
        EXPECT_EQ(spy.count(), withdrawn ? 0 : 1);
    }
}

// A window withdraws (or deletes) its registry while it closes on the quit
// request, that is from inside the registry's own signal.
TEST_F(WindowRegistryTest, RegistryMayBeWithdrawnOrDeletedByItsOwnQuitRequest)
{
    auto *registry = new WindowRegistry;
    QPointer<WindowRegistry> alive(registry);
    ASSERT_TRUE(registry->announce(m_folder, "同意医師"));
    int quits = 0;
    QMetaObject::Connection withdraw = QObject::connect(registry, &WindowRegistry::quitRequested, [&] {
        ++quits;
        registry->withdraw();
    });
    ask("同意医師");
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 3000));
    EXPECT_FALSE(registry->isAnnounced());
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "同意医師"));
    EXPECT_TRUE(quitAndWait({"同意医師"}, 0).isEmpty());

    // Announced again, it answers again; this time the window deletes it.
    ASSERT_TRUE(registry->announce(m_folder, "同意医師"));
    QObject::disconnect(withdraw);
    QObject::connect(registry, &WindowRegistry::quitRequested, [&] {
        ++quits;
        delete registry;
    });
    ask("同意医師");
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
    QTest::qWait(50); // the rest of the request meets nothing
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "同意医師"));
}

TEST_F(WindowRegistryTest, StaleSocketFileDoesNotBlockTheNextStart)
{
    // Whatever a dead program left under the name (here a plain file) is cleared.
    const QString folder = firstRegistryFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString socketPath = folder + u'/' + WindowRegistry::socketName(m_folder, "集計表");
    {
        QFile stale(socketPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "集計表"));
    EXPECT_TRUE(quitAndWait({"集計表"}, 0).isEmpty());
    WindowRegistry registry;
    EXPECT_TRUE(registry.announce(m_folder, "集計表"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "集計表"));
}

// A killed program leaves its socket, and nothing of it outside its user's
// registry folder, whatever temporary folder it had; its own next start takes
// the name over, and the start of any other program clears what is left.
TEST_F(WindowRegistryTest, AKilledProgramLeavesNothingThatBlocksOrStays)
{
    const std::string rootBefore = rootEntries();
    for (const char *caption : {"書式切替", "期末繰越"}) {
        QProcess *crashed = startHelper(caption, "crash", QStringLiteral("/"));
        EXPECT_EQ(waitForLine(crashed), "READY");
        ASSERT_TRUE(hasEnded(crashed));
        EXPECT_EQ(crashed->exitCode(), kb::test::kHelperCrashExitCode);
        // Its socket is left behind, as after a real kill (unless a program
        // started meanwhile elsewhere has cleared it already).
        EXPECT_FALSE(WindowRegistry::isRunning(m_folder, caption));
        EXPECT_TRUE(quitAndWait({caption}, 0).isEmpty());
    }
    EXPECT_EQ(rootEntries(), rootBefore);

    WindowRegistry next;
    EXPECT_TRUE(next.announce(m_folder, "書式切替"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "書式切替"));
    EXPECT_TRUE(socketFile("期末繰越").isEmpty()) << "another program's leftover stays";
    const QString lock = socketFile("書式切替") + ".lock";
    EXPECT_TRUE(QFileInfo::exists(lock)) << "a registered program holds its lock";

    next.withdraw();
    EXPECT_TRUE(socketFile("書式切替").isEmpty()) << "a program that ends takes its socket along";
    EXPECT_FALSE(QFileInfo::exists(lock)) << "and its lock";
}

// A program that runs is seen by every other program of the installation,
// whatever temporary folder each was started with: an unwritable one, one that
// does not exist, "/" or simply another one. Nothing is made in any of them,
// and a program with windows says nothing about its runtime folder.
TEST_F(WindowRegistryTest, ProgramsMeetWhateverTemporaryFolderEachHas)
{
    QTemporaryDir place;
    const QString readOnly = place.path() + "/readonly";
    const QString missing = place.path() + "/missing";
    const QString one = place.path() + "/one";
    const QString other = place.path() + "/other";
    for (const QString &folder : {readOnly, one, other})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(readOnly).constData(), 0755); });

    struct Case
    {
        const char *name;
        QString first;
        QString second;
    };
    const Case cases[] = {
        {"read-only", readOnly, readOnly},
        {"missing", missing, missing},
        {"root", "/", "/"},
        {"two folders", one, other},
        {"root beside read-only", "/", readOnly},
    };
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const std::string rootBefore = rootEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess *running = startHelper("一括出力", "window", c.first);
        ASSERT_EQ(waitForLine(running), "READY") << running->readAllStandardError().constData();
        QProcess *second = startHelper("一括出力", "wait", c.second);
        EXPECT_EQ(waitForLine(second), "TAKEN");
        ASSERT_TRUE(hasEnded(second));
        EXPECT_EQ(second->exitCode(), kb::test::kHelperTakenExitCode);
        EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "一括出力"));
        WindowRegistry here;
        EXPECT_FALSE(here.announce(m_folder, "一括出力"));

        EXPECT_TRUE(quitAndWait({"一括出力"}).isEmpty());
        ASSERT_TRUE(hasEnded(running));
        EXPECT_EQ(running->exitCode(), kb::test::kHelperQuitExitCode);
        EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "一括出力"));
        for (const QString &folder : {readOnly, one, other})
            EXPECT_TRUE(QDir(folder).entryList(filter).isEmpty()) << qPrintable(folder);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_EQ(rootEntries(), rootBefore);
        for (const QByteArray &warning : {running->readAllStandardError(), second->readAllStandardError()})
            EXPECT_TRUE(warning.isEmpty()) << warning.constData();
    }
}

// The build before registered in the temporary folder, under a name keyed by
// the home folder too. While one of its programs runs, this build's start is
// refused, and a look (the updater's, the run command's) finds it and can ask
// it to quit.
TEST_F(WindowRegistryTest, AProgramOfTheBuildBeforeIsStillFound)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QDir::homePath().toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(QDir::cleanPath(m_folder).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(QStringLiteral("ケルボラ").toUtf8());
    QLocalServer earlier;
    earlier.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(earlier.listen("kerbora-" + QString::fromLatin1(hash.result().toHex().left(24))));

    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "ケルボラ"));
    WindowRegistry now;
    EXPECT_FALSE(now.announce(m_folder, "ケルボラ"));
    ask("ケルボラ");
    QByteArray received;
    while (earlier.waitForNewConnection(1000)) {
        while (QLocalSocket *peer = earlier.nextPendingConnection()) {
            peer->waitForReadyRead(200);
            received += peer->readAll();
        }
    }
    EXPECT_EQ(received, "QUIT\n");

    earlier.close();
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "ケルボラ"));
    EXPECT_TRUE(now.announce(m_folder, "ケルボラ"));
}

// The runtime folder lent to Qt while the application object was made is not
// left in the environment that the programs started from here get.
TEST_F(WindowRegistryTest, TheEnvironmentKeepsTheMachinesRuntimeFolder)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const QString &folder : kb::lookFolders())
        EXPECT_NE(runtime.toStdString(), folder.toStdString());
}

TEST_F(WindowRegistryTest, OtherProcessRefusesAndQuitsOnRequest)
{
    QProcess *running = startHelper("印字位置", "wait");
    ASSERT_EQ(waitForLine(running), "READY");
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "印字位置"));

    // A second start of the same program is refused; the first goes on.
    QProcess *second = startHelper("印字位置", "wait");
    EXPECT_EQ(waitForLine(second), "TAKEN");
    ASSERT_TRUE(hasEnded(second));
    EXPECT_EQ(second->exitCode(), kb::test::kHelperTakenExitCode);
    EXPECT_EQ(running->state(), QProcess::Running);

    // In this process the name is refused as well.
    WindowRegistry local;
    EXPECT_FALSE(local.announce(m_folder, "印字位置"));

    EXPECT_TRUE(quitAndWait({"印字位置"}).isEmpty());
    ASSERT_TRUE(hasEnded(running));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running->exitCode(), kb::test::kHelperQuitExitCode);
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "印字位置"));
}

// Sockets go where the desktop puts them: the user's runtime folder comes
// before the cache folder, which cleaners empty. A program started with no
// runtime folder and another home still meets the one that registered there.
TEST_F(WindowRegistryTest, ProgramsRegisterInTheRuntimeFolderFirst)
{
    QTemporaryDir place;
    const QString runtime = place.path() + "/runtime";
    const QString home = place.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(runtime));
    ASSERT_TRUE(QDir().mkpath(home));
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    const ScopedEnvironment homeFolder("HOME", home.toLocal8Bit());

    EXPECT_EQ(kb::registryPlaces().value(0), runtime + "/kerbora-running");
    QProcess *running = startHelper("月計帳", "wait");
    ASSERT_EQ(waitForLine(running), "READY") << running->readAllStandardError().constData();
    const QString name = WindowRegistry::socketName(m_folder, "月計帳");
    EXPECT_TRUE(QFileInfo(runtime + "/kerbora-running/" + name).exists());
    EXPECT_FALSE(QFileInfo::exists(home + "/.cache/kerbora-running/" + name));

    {
        const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
        const ScopedEnvironment otherHome("HOME", place.path().toLocal8Bit());
        QProcess *second = startHelper("月計帳", "wait");
        EXPECT_EQ(waitForLine(second), "TAKEN");
        EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "月計帳"));
        EXPECT_TRUE(quitAndWait({"月計帳"}).isEmpty());
    }
    ASSERT_TRUE(hasEnded(running));
    EXPECT_EQ(running->exitCode(), kb::test::kHelperQuitExitCode);
}

// A runtime folder whose registration path stands at the limit of a socket
// address: the place the probe takes is the place the program listens in, and
// one too long for that is passed for the next, saying why. Another program
// finds the program and reaches it with its request either way.
TEST_F(WindowRegistryTest, ARegistrationPathAtTheSocketAddressLimitTakesOnePlaceOrTheNext)
{
    const QString name = WindowRegistry::socketName(m_folder, "月計帳");
    for (const int length : {106, 107, 108}) {
        SCOPED_TRACE(length);
        QTemporaryDir place;
        const QString home = place.path() + "/home";
        ASSERT_TRUE(QDir().mkpath(home));
        // The runtime folder padded so that its registration path has length bytes.
        const int pad = length - int(QFile::encodeName(place.path() + "/r/kerbora-running/" + name).size());
        ASSERT_GT(pad, 0);
        const QString runtime = place.path() + "/r" + QString(pad, u'x');
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        const QString inRuntime = runtime + "/kerbora-running/" + name;
        ASSERT_EQ(QFile::encodeName(inRuntime).size(), length);
        const ScopedEnvironment runtimeFolder("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        const ScopedEnvironment homeFolder("HOME", home.toLocal8Bit());

        const bool fits = length <= 106;
        const QString expected = fits ? runtime + "/kerbora-running" : home + "/.cache/kerbora-running";
        EXPECT_EQ(kb::usableRegistryPlace(), expected);
        WindowRegistry here;
        ASSERT_TRUE(here.announce(m_folder, "月計帳")) << int(here.refusal());
        ASSERT_FALSE(here.placesTried().isEmpty());
        EXPECT_EQ(here.placesTried().first().fault, fits ? kb::PlaceFault::None : kb::PlaceFault::TooLong);
        EXPECT_EQ(here.placesTried().last().folder, expected);
        EXPECT_EQ(QFileInfo(expected + u'/' + name).exists(), true);
        EXPECT_EQ(QFileInfo::exists(inRuntime), fits);

        // A program started beside it is refused, and its request arrives.
        QProcess *second = startHelper("月計帳", "wait");
        EXPECT_EQ(waitForLine(second), "TAKEN");
        QSignalSpy quit(&here, &WindowRegistry::quitRequested);
        ask("月計帳");
        EXPECT_TRUE(quit.wait(10000));
    }
}

// The home's cache emptied while a program runs (no runtime folder): the
// program is still found at once, a second copy is refused, and within a few
// seconds it answers again, so that the launcher's quit reaches it. Where a
// runtime folder exists, the program's own socket file is deleted instead.
TEST_F(WindowRegistryTest, AProgramWhoseSocketFileIsDeletedIsFoundAndRegistersAgain)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    QProcess *running = startHelper("月計帳", "wait");
    ASSERT_EQ(waitForLine(running), "READY") << running->readAllStandardError().constData();
    const QString socket = socketFile("月計帳");
    ASSERT_FALSE(socket.isEmpty());
    if (socket.startsWith(home.path() + "/.cache/"))
        ASSERT_TRUE(QDir(home.path() + "/.cache").removeRecursively());
    else
        ASSERT_TRUE(QFile::remove(socket));
    ASSERT_FALSE(QFileInfo::exists(socket));

    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "月計帳"));
    EXPECT_EQ(WindowRegistry::runningCaptions(m_folder, {"来院暦", "月計帳"}), QStringList{"月計帳"});
    QProcess *second = startHelper("月計帳", "wait");
    EXPECT_EQ(waitForLine(second), "TAKEN");
    WindowRegistry here;
    EXPECT_FALSE(here.announce(m_folder, "月計帳"));

    EXPECT_TRUE(QTest::qWaitFor([&] { return !socketFile("月計帳").isEmpty(); }, 8000));
    EXPECT_TRUE(quitAndWait({"月計帳"}).isEmpty());
    ASSERT_TRUE(hasEnded(running));
    EXPECT_EQ(running->exitCode(), kb::test::kHelperQuitExitCode);
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "月計帳"));
}

// In a registry folder that was once open to all, another user's socket under
// a program's name counts for nothing: the program starts, takes the name, and
// the launcher's quit reaches it alone. Only root can start the other user's.
TEST_F(WindowRegistryTest, AnotherUsersSocketUnderTheNameCountsForNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    const OnceOpenRegistryFolder registry;
    ASSERT_TRUE(registry.ready);

    const QString path = registry.folder + u'/' + WindowRegistry::socketName(m_folder, "集計表");
    QProcess *foreign = startAsAnotherUser(QCoreApplication::applicationFilePath(),
                                           {kb::test::kRegistryHelperArgument, path, "集計表", "foreign"});
    ASSERT_EQ(waitForLine(foreign), "READY") << foreign->readAllStandardError().constData();

    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "集計表"));
    EXPECT_TRUE(quitAndWait({"集計表"}, 0).isEmpty());
    WindowRegistry here;
    ASSERT_TRUE(here.announce(m_folder, "集計表"));
    QSignalSpy quit(&here, &WindowRegistry::quitRequested);
    ask("集計表");
    EXPECT_TRUE(quit.wait(3000));
    QTest::qWait(100);
    EXPECT_FALSE(foreign->readAllStandardOutput().contains("GOT"));
}

// With the home unusable, no runtime folder and the temporary registry folder
// made by another user, there is nowhere to register: a start cannot take its
// name, and usableRegistryPlace() and the start's refusal say so. Only root can make the other user's folder.
TEST_F(WindowRegistryTest, WithNoPlaceLeftNothingRegistersAndTheRegistrySaysSo)
{
    const QString tempFolder = QStringLiteral("/tmp/kerbora-running-%1").arg(::geteuid());
    // Made here, by one test at a time: another test program running beside
    // this one skips.
    if (::geteuid() != 0 || !kb::userRuntimeFolders().isEmpty() || !QDir().mkdir(tempFolder))
        GTEST_SKIP() << "needs root, no runtime folder and no " << qPrintable(tempFolder);
    const auto removeFolder = qScopeGuard([&] { QDir().rmdir(tempFolder); });
    QTemporaryDir place;
    const QString notAFolder = place.path() + "/home";
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", notAFolder.toLocal8Bit());
    ASSERT_EQ(::chown(QFile::encodeName(tempFolder).constData(), 65534, 65534), 0);

    EXPECT_TRUE(kb::usableRegistryPlace().isEmpty());
    EXPECT_TRUE(kb::registryPlaces().contains(tempFolder));
    QProcess *helper = startHelper("集計表", "wait");
    EXPECT_EQ(waitForLine(helper), "TAKEN");
    WindowRegistry here;
    EXPECT_FALSE(here.announce(m_folder, "集計表"));
    EXPECT_EQ(here.refusal(), WindowRegistry::Refusal::NoPlace);
    EXPECT_TRUE(QDir(tempFolder).isEmpty());
}

// Another user binds a socket at a path that holds a newline and, after it,
// a copy of a line of the socket table: a listening socket under the name of
// a program that does not run, with the inode of a socket of this user's (a
// Unix one, whose own line the table has too, or a UDP one, which
// /proc/net/udp shows to all). Nothing takes that program for running: the
// kernel's list keeps a path apart from the inodes, and the text table's
// reader takes no inode that stands on two lines or in another table. Only
// root can listen as another user.
TEST_F(WindowRegistryTest, AForgedLineOfTheSocketTableNamesNoProgram)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    // This user's programs whose socket files were deleted: found only by their listening sockets.
    QTemporaryDir own;
    QLocalServer calendar;
    QLocalServer doctors;
    const QString calendarName = WindowRegistry::socketName(m_folder, "来院暦");
    const QString doctorsName = WindowRegistry::socketName(m_folder, "同意医師");
    ASSERT_TRUE(calendar.listen(own.path() + u'/' + calendarName));
    ASSERT_TRUE(doctors.listen(own.path() + u'/' + doctorsName));
    ASSERT_TRUE(QFile::remove(own.path() + u'/' + calendarName));
    ASSERT_TRUE(QFile::remove(own.path() + u'/' + doctorsName));
    struct stat calendarSocket{};
    ASSERT_EQ(::fstat(int(calendar.socketDescriptor()), &calendarSocket), 0);

    const QString tallyName = WindowRegistry::socketName(m_folder, "集計表");
    const QByteArray forged = "0000000000000000: 00000002 00000000 00010000 0001 01 "
                              + QByteArray::number(quint64(calendarSocket.st_ino)) + " /a/" + tallyName.toLatin1();
    QTemporaryDir theirs(QStringLiteral("/tmp/kbfXXXXXX"));
    ASSERT_EQ(::chmod(QFile::encodeName(theirs.path()).constData(), 0755), 0);
    const QString path = theirs.path() + "/x\n" + QString::fromLatin1(forged);
    ASSERT_LT(QFile::encodeName(path).size(), 108) << "a socket address holds no more";
    const QString bindFolder = QFileInfo(path).path();
    ASSERT_TRUE(QDir().mkpath(bindFolder));
    ASSERT_EQ(::chmod(QFile::encodeName(QFileInfo(bindFolder).path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(bindFolder).constData(), kOtherUser, kOtherUser), 0);
    QProcess *foreign = startAsAnotherUser(QCoreApplication::applicationFilePath(),
                                           {kb::test::kRegistryHelperArgument, path, "集計表", "foreign"});
    ASSERT_EQ(waitForLine(foreign), "READY") << foreign->readAllStandardError().constData();

    // A UDP socket of this user's (a program of the practice talking to a printer, say).
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(udp, 0);
    const auto closeUdp = qScopeGuard([udp] { ::close(udp); });
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(udp, reinterpret_cast<const sockaddr *>(&loopback), sizeof loopback), 0);
    struct stat udpSocket{};
    ASSERT_EQ(::fstat(udp, &udpSocket), 0);
    const QString institutionName = WindowRegistry::socketName(m_folder, "施設届出");
    const QByteArray forgedUdp = "0000000000000000: 00000002 00000000 00010000 0001 01 "
                                 + QByteArray::number(quint64(udpSocket.st_ino)) + " /a/" + institutionName.toLatin1();
    const QString udpPath = theirs.path() + "/y\n" + QString::fromLatin1(forgedUdp);
    ASSERT_LT(QFile::encodeName(udpPath).size(), 108) << "a socket address holds no more";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(udpPath).path()));
    ASSERT_EQ(::chown(QFile::encodeName(QFileInfo(udpPath).path()).constData(), kOtherUser, kOtherUser), 0);
    QProcess *foreignUdp = startAsAnotherUser(QCoreApplication::applicationFilePath(),
                                              {kb::test::kRegistryHelperArgument, udpPath, "施設届出", "foreign"});
    ASSERT_EQ(waitForLine(foreignUdp), "READY") << foreignUdp->readAllStandardError().constData();

    QFile file(QStringLiteral("/proc/net/unix"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray table = file.readAll();
    ASSERT_TRUE(table.contains("\n" + forged + "\n")) << "the forgery stands as a line of its own";
    ASSERT_TRUE(table.contains("\n" + forgedUdp + "\n")) << "the forgery stands as a line of its own";
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "施設届出"));
    EXPECT_TRUE(kb::listeningSocketsInTable(table, {institutionName}).isEmpty());

    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "集計表"));
    EXPECT_TRUE(kb::listeningSockets({tallyName}).isEmpty());
    EXPECT_TRUE(kb::listeningSocketsInTable(table, {tallyName}).isEmpty());
    // The program whose line was copied is still found through the kernel's
    // list; the text table, where a line is taken only at a socket file that
    // answers, gives neither it nor the one whose line no one copied.
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "来院暦"));
    EXPECT_EQ(kb::listeningSockets({calendarName}).value(calendarName), QStringList{own.path() + u'/' + calendarName});
    EXPECT_TRUE(kb::listeningSocketsInTable(table, {calendarName}).isEmpty());
    EXPECT_TRUE(kb::listeningSocketsInTable(table, {doctorsName}).isEmpty());
    EXPECT_EQ(WindowRegistry::runningCaptions(m_folder, {"集計表", "来院暦", "同意医師"}),
              QStringList({"来院暦", "同意医師"}));
    WindowRegistry tally;
    EXPECT_TRUE(tally.announce(m_folder, "集計表"));
}

// In a registry folder that was once open to all, another user has left, under
// the names of lock files, FIFOs (whose opening waits for a writer for ever)
// and a file of his. A start neither waits on them nor counts them: it
// registers, and what he left is gone. Only root can make them as another user.
TEST_F(WindowRegistryTest, AnotherUsersFifoUnderALockFileNameHoldsNoStartUp)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make files as another user";
    const OnceOpenRegistryFolder registry;
    ASSERT_TRUE(registry.ready);
    const QString &folder = registry.folder;
    const QStringList left = {folder + u'/' + WindowRegistry::socketName(m_folder, "集計表") + ".lock",
                              folder + u'/' + WindowRegistry::socketName(m_folder, "来院暦") + ".lock",
                              folder + u'/' + WindowRegistry::socketName(m_folder, "同意医師") + ".lock"};
    QProcess *maker = startAsAnotherUser(QStringLiteral("/bin/sh"),
                                         {"-c", "mkfifo \"$1\" \"$2\" && echo 1 > \"$3\"", "sh", left[0], left[1], left[2]});
    ASSERT_TRUE(hasEnded(maker));
    ASSERT_EQ(maker->exitCode(), 0) << maker->readAllStandardError().constData();
    for (const QString &path : left) {
        struct stat info{};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
        ASSERT_EQ(info.st_uid, kOtherUser);
    }

    QProcess *tally = startHelper("集計表", "wait");
    ASSERT_EQ(waitForLine(tally), "READY") << tally->readAllStandardError().constData();
    EXPECT_EQ(QFileInfo(socketFile("集計表")).path(), folder);
    // Gone, or in the program's own place its lock, a file of this user's.
    for (const QString &path : left) {
        struct stat info{};
        EXPECT_TRUE(::lstat(QFile::encodeName(path).constData(), &info) != 0
                    || (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()))
            << qPrintable(path);
    }
    EXPECT_TRUE(quitAndWait({"集計表"}).isEmpty());
    ASSERT_TRUE(hasEnded(tally));
    EXPECT_EQ(tally->exitCode(), kb::test::kHelperQuitExitCode);
}

// No registry folder is made, nor registered in, under a link or in a folder
// that another user owns or that is open to others: he could rename it away
// and put his own in its place. Only root can make the other user's folders.
TEST_F(WindowRegistryTest, NoRegistryFolderIsMadeUnderALinkOrAnotherUsersFolder)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make another user's folders";
    struct Case
    {
        const char *name;
        std::function<void(const QString &home, const QString &other)> make;
        bool usable;
    };
    const auto own = [](const QString &folder, mode_t mode) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
    };
    const auto others = [](const QString &folder) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser), 0);
    };
    const Case cases[] = {
        {"the cache folder a link into another user's folder",
         [&](const QString &home, const QString &other) {
             others(other);
             ASSERT_TRUE(QFile::link(other, home + "/.cache"));
         },
         false},
        {"the cache folder a link into a folder of the user's own",
         [&](const QString &home, const QString &other) {
             own(other, 0700);
             ASSERT_TRUE(QFile::link(other, home + "/.cache"));
         },
         false},
        {"the cache folder another user's", [&](const QString &home, const QString &) { others(home + "/.cache"); },
         false},
        {"the cache folder open to all", [&](const QString &home, const QString &) { own(home + "/.cache", 0777); },
         false},
        {"no cache folder in a home of another user's",
         [&](const QString &home, const QString &) { others(home); }, false},
        {"the user's own cache folder", [&](const QString &home, const QString &) { own(home + "/.cache", 0755); },
         true},
        {"no cache folder in the user's own home", [](const QString &, const QString &) {}, true},
    };
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        const QString home = place.path() + "/home";
        const QString other = place.path() + "/other";
        ASSERT_TRUE(QDir().mkpath(home));
        c.make(home, other);
        const QString folder = home + "/.cache/kerbora-running";
        EXPECT_EQ(kb::isOwnFolder(folder, true), c.usable);
        EXPECT_EQ(QFileInfo(folder).isDir(), c.usable);
        if (QFileInfo(other).isDir()) {
            EXPECT_TRUE(QDir(other).entryList(filter).isEmpty());
        }
        if (!c.usable && !QFileInfo(home + "/.cache").exists()) {
            EXPECT_TRUE(QDir(home).entryList(filter).isEmpty());
        }
    }
}

// The launcher's quit right after the socket files of running programs were
// deleted, before they have registered again: each program takes the request
// once it has, rather than being missed; a program that does not run is not
// waited for.
TEST_F(WindowRegistryTest, AQuitRightAfterTheSocketFilesAreDeletedReachesThePrograms)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QProcess *tally = startHelper("集計表", "wait");
        QProcess *calendar = startHelper("来院暦", "wait");
        ASSERT_EQ(waitForLine(tally), "READY") << tally->readAllStandardError().constData();
        ASSERT_EQ(waitForLine(calendar), "READY") << calendar->readAllStandardError().constData();
        for (const char *caption : {"集計表", "来院暦"})
            ASSERT_TRUE(QFile::remove(socketFile(caption)));

        EXPECT_TRUE(quitAndWait({"受療者票", "集計表", "来院暦"}).isEmpty());
        for (QProcess *program : {tally, calendar}) {
            ASSERT_TRUE(hasEnded(program));
            EXPECT_EQ(program->exitCode(), kb::test::kHelperQuitExitCode);
        }
    }
}

} // namespace

namespace {

// A start beside a process stopped while it held the lock of the caption's
// registration (a copy frozen in its start) is refused at once, not after the
// wait a running holder gets, and the refusal names that process; a look
// names it too. Other captions are not held up, and once the process is gone
// the caption is taken.
TEST_F(WindowRegistryTest, AStoppedHolderOfTheLockIsNamedAtOnce)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    QProcess *frozen = startHelper("集計表", "stopped-lock");
    ASSERT_EQ(waitForLine(frozen), "READY") << frozen->readAllStandardError().constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(frozen->processId()); }, 10000));

    WindowRegistry here;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(here.announce(m_folder, "集計表"));
    EXPECT_LT(clock.elapsed(), 3000) << "waited for a stopped process";
    EXPECT_EQ(here.refusal(), WindowRegistry::Refusal::LockHeld);
    EXPECT_EQ(here.lockHolder().pid, frozen->processId());
    EXPECT_TRUE(here.lockHolder().stopped);
    EXPECT_EQ(here.lockHolder().caption, "集計表");
    EXPECT_EQ(here.lockHolder().lockFile,
              kb::usableRegistryPlace() + u'/' + WindowRegistry::socketName(m_folder, "集計表") + ".lock");
    EXPECT_FALSE(here.lockHolder().program.isEmpty());

    const QList<kb::RegistrationLockHolder> holders = WindowRegistry::lockHolders(m_folder, {"受療者票", "集計表"});
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders.first().caption, "集計表");
    EXPECT_EQ(holders.first().pid, frozen->processId());
    EXPECT_TRUE(holders.first().stopped);

    WindowRegistry calendar;
    EXPECT_TRUE(calendar.announce(m_folder, "来院暦"));

    frozen->kill();
    ASSERT_TRUE(hasEnded(frozen));
    EXPECT_TRUE(WindowRegistry::lockHolders(m_folder, {"集計表"}).isEmpty());
    EXPECT_TRUE(here.announce(m_folder, "集計表"));
    EXPECT_EQ(here.refusal(), WindowRegistry::Refusal::None);
}

// Who holds a registration's lock is read from /proc, the lock untaken: a
// registered program, a copy stopped in its start and a start whose number
// is not yet in the file hold it; a file left by a program that ended, or
// one kept open without its lock, is held by none once it is older than a
// start waits for. The look leaves the file as it stands. Beyond the look,
// lockHolders names the holders that are not found running, and none once
// they are gone and a start would take their files.
TEST_F(WindowRegistryTest, TheHolderOfALockIsReadWithoutTakingIt)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    struct Case
    {
        const char *mode;
        bool held;
        bool named; // by lockHolders: held, and its program not found running
    };
    const Case cases[] = {
        {"wait", true, false},
        {"stopped-lock", true, true},
        {"unnamed-lock", true, true},
        {"open-lock", false, false},
        {"crash", false, false},
    };
    if (!kb::ListedFileLocks().complete())
        GTEST_SKIP() << "this process does not see every process's locks: a look takes a lock to tell";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const QString caption = QStringLiteral("集計表 ") + QString::fromLatin1(c.mode);
        QProcess *helper = startHelper(caption, c.mode);
        ASSERT_EQ(waitForLine(helper), "READY") << helper->readAllStandardError().constData();
        const qint64 pid = helper->processId();
        if (QByteArray(c.mode) == "stopped-lock") {
            ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(pid); }, 10000));
        }
        if (QByteArray(c.mode) == "crash") {
            ASSERT_TRUE(hasEnded(helper));
        }
        const QString lockFile = lockFileOf(caption);
        if (!c.held) {
            ASSERT_TRUE(age(lockFile));
        }
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();

        EXPECT_EQ(kb::registrationLockHolder(lockFile), c.held ? pid : 0);
        const QList<kb::RegistrationLockHolder> holders = WindowRegistry::lockHolders(m_folder, {caption});
        ASSERT_EQ(holders.size(), c.named ? 1 : 0);
        if (c.named) {
            EXPECT_EQ(holders.first().pid, pid);
            EXPECT_EQ(holders.first().stopped, QByteArray(c.mode) == "stopped-lock");
            EXPECT_FALSE(holders.first().program.isEmpty());
        }
        file.seek(0);
        EXPECT_EQ(file.readAll(), before) << "the look rewrote the lock file";
        EXPECT_TRUE(QFileInfo::exists(lockFile)) << "the look cleared the lock file";
        helper->kill();
        ASSERT_TRUE(hasEnded(helper));
        if (QByteArray(c.mode) == "unnamed-lock") {
            // Left by a start killed before it wrote its number: a start
            // counts it taken until it is older than a start waits for.
            EXPECT_EQ(WindowRegistry::lockHolders(m_folder, {caption}).size(), 1);
            ASSERT_TRUE(age(lockFile));
        }
        EXPECT_TRUE(WindowRegistry::lockHolders(m_folder, {caption}).isEmpty());
    }
}

// Whoever holds the lock of flock's on a registration's lock file holds it,
// whatever number the file gives, as a start finds it: a copy in its start
// in another PID namespace (its number there in the file), running or
// stopped, and a stopped one whose file names another live process are named
// by the look and by a second start, which is refused. A lock of fcntl's
// (POSIX, or an open file's) on a file left by a program that ended keeps no
// start out: the look names no holder, and a start takes the name.
TEST_F(WindowRegistryTest, WhoeverHoldsALockFileHoldsItAsAStartFindsIt)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    const bool namespaces = canMakePidNamespaces();
    struct Case
    {
        const char *mode;
        bool otherNamespace;
        bool stopped;
        bool held;
    };
    const Case cases[] = {
        {"stopped-lock", true, true, true},
        {"held-lock", true, false, true},
        {"misnamed-lock", false, true, true},
        {"posix-lock", false, false, false},
        {"ofd-lock", false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        if (c.otherNamespace && !namespaces) {
            std::printf("skipped %s in another PID namespace: unshare is refused here\n", c.mode);
            continue;
        }
        const QString caption = QStringLiteral("受療者票 ") + QString::fromLatin1(c.mode);
        QProcess *helper = c.otherNamespace ? startHelperInAPidNamespace(caption, c.mode) : startHelper(caption, c.mode);
        ASSERT_EQ(waitForLine(helper), "READY") << helper->readAllStandardError().constData();
        const qint64 holder = c.otherNamespace ? childOf(childOf(helper->processId())) : helper->processId();
        ASSERT_GT(holder, 0);
        if (c.stopped) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(holder); }, 10000));
        }
        const QString lockFile = lockFileOf(caption);
        const std::optional<kb::RegistrationLockFile> file = kb::registrationLockFile(lockFile);
        ASSERT_TRUE(file);
        EXPECT_NE(file->named, holder) << "the file names its holder";
        if (QByteArray(c.mode) == "misnamed-lock") {
            EXPECT_EQ(file->named, QCoreApplication::applicationPid());
        }

        if (c.held) {
            EXPECT_EQ(kb::registrationLockHolder(lockFile), holder);
            const QList<kb::RegistrationLockHolder> holders = WindowRegistry::lockHolders(m_folder, {caption});
            ASSERT_EQ(holders.size(), 1);
            EXPECT_EQ(holders.first().pid, holder);
            EXPECT_EQ(holders.first().stopped, c.stopped);
            WindowRegistry second;
            EXPECT_FALSE(second.announce(m_folder, caption));
            EXPECT_EQ(second.refusal(), WindowRegistry::Refusal::LockHeld);
            EXPECT_EQ(second.lockHolder().pid, holder);
            EXPECT_EQ(second.lockHolder().stopped, c.stopped);
        } else {
            // Told without taking it once the file is older than a start
            // waits for, where this process sees every process's locks.
            ASSERT_TRUE(age(lockFile));
            EXPECT_EQ(kb::registrationLockHolder(lockFile),
                      kb::ListedFileLocks().complete() ? std::optional<qint64>(0) : std::nullopt);
            EXPECT_TRUE(WindowRegistry::lockHolders(m_folder, {caption}).isEmpty());
            WindowRegistry second;
            EXPECT_TRUE(second.announce(m_folder, caption));
        }
        helper->kill();
        ASSERT_TRUE(hasEnded(helper));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !kb::processLives(holder); }, 10000));
    }
}

// The look takes which file stands at a lock's path and what it names from
// one open file, and calls it free only where that file stands there still
// after the kernel's list was read: a file left by a program that ended,
// read, then replaced by a copy in its start that holds its own new file, is
// not found free; a list read before the new file was is read again.
TEST_F(WindowRegistryTest, ALockFileReplacedDuringTheLookIsNotFoundFree)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    const QString caption = QStringLiteral("受療者票");
    firstRegistryFolder();
    const QString lockFile = lockFileOf(caption);
    {
        QFile left(lockFile);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(QByteArray::number(kb::test::kEndedProcess) + "\nkb_helper\n\n");
    }
    ASSERT_TRUE(age(lockFile));
    const std::optional<kb::RegistrationLockFile> leftOver = kb::registrationLockFile(lockFile);
    ASSERT_TRUE(leftOver);
    const kb::ListedFileLocks before;
    if (!before.complete())
        GTEST_SKIP() << "this process does not see every process's locks";
    EXPECT_EQ(kb::registrationLockHolder(*leftOver, before), 0);

    QProcess *copy = startHelper(caption, "stopped-lock");
    ASSERT_EQ(waitForLine(copy), "READY") << copy->readAllStandardError().constData();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(copy->processId()); }, 10000));
    const std::optional<kb::RegistrationLockFile> now = kb::registrationLockFile(lockFile);
    ASSERT_TRUE(now);
    EXPECT_NE(kb::registrationLockHolder(*leftOver, kb::ListedFileLocks()), std::optional<qint64>(0));
    EXPECT_EQ(kb::registrationLockHolder(*now, before), copy->processId());
    const QList<kb::RegistrationLockHolder> holders = WindowRegistry::lockHolders(m_folder, {caption});
    ASSERT_EQ(holders.size(), 1);
    EXPECT_EQ(holders.first().pid, copy->processId());
}

// One look names every holder of a lock whose program is not found running,
// each by its own lock file, the kernel's list read once for them all: two
// copies stopped in their start, beside a registered program that holds its
// lock as it runs.
TEST_F(WindowRegistryTest, OneLookNamesEachHolderByItsOwnLock)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    QProcess *tally = startHelper("集計表", "stopped-lock");
    QProcess *calendar = startHelper("来院暦", "stopped-lock");
    QProcess *doctors = startHelper("同意医師", "wait");
    for (QProcess *helper : {tally, calendar, doctors})
        ASSERT_EQ(waitForLine(helper), "READY") << helper->readAllStandardError().constData();
    for (QProcess *helper : {tally, calendar})
        ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(helper->processId()); }, 10000));

    const QList<kb::RegistrationLockHolder> holders =
        WindowRegistry::lockHolders(m_folder, {"受療者票", "集計表", "同意医師", "来院暦"});
    ASSERT_EQ(holders.size(), 2);
    EXPECT_EQ(holders.at(0).caption, "集計表");
    EXPECT_EQ(holders.at(0).pid, tally->processId());
    EXPECT_EQ(holders.at(1).caption, "来院暦");
    EXPECT_EQ(holders.at(1).pid, calendar->processId());
    for (const kb::RegistrationLockHolder &holder : holders) {
        EXPECT_TRUE(holder.stopped) << holder.caption.toStdString();
        EXPECT_FALSE(holder.program.isEmpty()) << holder.caption.toStdString();
    }
}

// The kernel's list of locks, read once for many lock files, names for each
// file the holders of a lock of flock's on it, write or shared (either keeps
// a start out): a waiter's line, or a lock of fcntl's (POSIX or OFD), names
// none.
TEST(ListedFileLocksTest, TheHoldersOfALockOfFlocksOnTheFileAreNamed)
{
    const kb::ListedFileLocks listed(QByteArrayView("1: FLOCK  ADVISORY  WRITE 3809 fe:01:10961351 0 EOF\n"
                                                    "1: -> FLOCK  ADVISORY  WRITE 4000 fe:01:10961351 0 EOF\n"
                                                    "2: FLOCK  ADVISORY  READ  3811 fe:01:10961353 0 EOF\n"
                                                    "2: FLOCK  ADVISORY  READ  3816 fe:01:10961353 0 EOF\n"
                                                    "3: POSIX  ADVISORY  WRITE 3812 fe:01:10961354 0 EOF\n"
                                                    "4: OFDLCK ADVISORY  WRITE -1 fe:01:10961355 0 EOF\n"
                                                    "5: FLOCK  ADVISORY  WRITE 3813 103:12a:77 0 EOF\n"
                                                    "6: FLOCK  ADVISORY  WRITE 3814 fe:01\n"
                                                    "7: FLOCK  ADVISORY  WRITE 3815 fe:01:88 0 EOF"));
    const quint64 disk = makedev(0xfe, 0x01);
    struct Case
    {
        const char *what;
        quint64 device;
        quint64 inode;
        QList<qint64> holders;
    };
    const Case cases[] = {
        {"the holder's line, not the waiter's", disk, 10961351, {3809}},
        {"two shared locks", disk, 10961353, {3811, 3816}},
        {"a device of more than two digits", makedev(0x103, 0x12a), 77, {3813}},
        {"the last line, without its line end", disk, 88, {3815}},
        {"a POSIX lock", disk, 10961354, {}},
        {"an open file's lock of fcntl's", disk, 10961355, {}},
        {"the same inode on another device", makedev(0xfe, 0x02), 10961351, {}},
        {"a line cut short", disk, 0, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listed.holders(c.device, c.inode), c.holders) << c.what;
    EXPECT_TRUE(listed.complete());
    EXPECT_FALSE(kb::ListedFileLocks(QByteArrayView(), false).complete());
}

// A lock file no listed process holds is free only where the list shows
// every process's locks, the file is older than a start waits for and the
// kernel gives a shared lock on it: a list that names nobody while a lock of
// flock's is held on the file (one that names the file otherwise than asked,
// as a btrfs subvolume's stat and the list name it apart) never reads as
// free: the kernel's own list, read again, names its holder, or none it can
// number (UnseenLockHolder). A listed holder
// holds it whatever the file names; what cannot be told so is left to taking
// the lock (nullopt).
TEST_F(WindowRegistryTest, ALockFileIsFreeOnlyWhereTheListShowsEveryLock)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    const QString lockFile = home.filePath(QStringLiteral("left.lock"));
    {
        QFile left(lockFile);
        ASSERT_TRUE(left.open(QIODevice::WriteOnly));
        left.write(QByteArray::number(kb::test::kEndedProcess) + "\nkb_helper\n\n");
    }
    const auto holderBy = [&](bool complete, const QByteArray &listedHolder = {}) {
        const std::optional<kb::RegistrationLockFile> file = kb::registrationLockFile(lockFile);
        EXPECT_TRUE(file);
        const QByteArray line = listedHolder.isEmpty()
                                    ? QByteArray()
                                    : "1: FLOCK  ADVISORY  WRITE " + listedHolder + ' '
                                          + QByteArray::number(major(dev_t(file->listedDevice)), 16) + ':'
                                          + QByteArray::number(minor(dev_t(file->listedDevice)), 16) + ':'
                                          + QByteArray::number(file->listedInode) + " 0 EOF\n";
        return kb::registrationLockHolder(*file, kb::ListedFileLocks(line, complete));
    };
    EXPECT_EQ(holderBy(true), std::nullopt) << "a file a start may lock this moment";
    EXPECT_EQ(holderBy(true, "4242"), 4242);
    ASSERT_TRUE(age(lockFile));
    EXPECT_EQ(holderBy(true), 0);
    EXPECT_EQ(holderBy(false), std::nullopt) << "a list that may leave out its holder";
    EXPECT_EQ(holderBy(false, "4242"), 4242);
    EXPECT_EQ(holderBy(true, "4242"), 4242);

    // Held through another open file, which a list of nobody does not show.
    const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // The list read again then names the holder by the file as the kernel names it.
    const qint64 self = QCoreApplication::applicationPid();
    EXPECT_EQ(holderBy(true), self) << "a list that names the file otherwise";
    EXPECT_EQ(holderBy(false), self);
    EXPECT_EQ(holderBy(true, "4242"), 4242);
    ::close(fd);
    EXPECT_EQ(holderBy(true), 0);
}

// A start decided before the program can listen (reserve): beside a running
// copy it is refused, and the announce after it refuses alike; otherwise the
// caption's lock is held from then on, nothing listens yet, and the announce
// listens.
TEST_F(WindowRegistryTest, AReservationDecidesTheStartBeforeTheProgramListens)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    QProcess *running = startHelper("集計表", "wait");
    ASSERT_EQ(waitForLine(running), "READY") << running->readAllStandardError().constData();

    WindowRegistry refused;
    EXPECT_FALSE(refused.reserve(m_folder, "集計表"));
    EXPECT_EQ(refused.refusal(), WindowRegistry::Refusal::Running);
    EXPECT_FALSE(refused.announce(m_folder, "集計表"));
    EXPECT_EQ(refused.refusal(), WindowRegistry::Refusal::Running);
    EXPECT_FALSE(refused.isAnnounced());

    WindowRegistry reserved;
    ASSERT_TRUE(reserved.reserve(m_folder, "来院暦"));
    const QString lockFile =
        kb::usableRegistryPlace() + u'/' + WindowRegistry::socketName(m_folder, "来院暦") + ".lock";
    EXPECT_EQ(kb::registrationLockHolder(lockFile), QCoreApplication::applicationPid());
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "来院暦"));
    ASSERT_TRUE(reserved.announce(m_folder, "来院暦"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "来院暦"));
    EXPECT_EQ(kb::registrationLockHolder(lockFile), QCoreApplication::applicationPid());
}

// The launcher's wait for its programs to end once asked: a program that
// takes the request ends and is not named; one stopped while it runs, and one
// stopped in the middle of its start (holding its lock), are named after the
// wait, which this thread spends taking its events.
TEST_F(WindowRegistryTest, TheWaitForProgramsToEndNamesThoseLeft)
{
    QTemporaryDir home;
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment homeFolder("HOME", home.path().toLocal8Bit());
    QProcess *tally = startHelper("集計表", "wait");
    QProcess *calendar = startHelper("来院暦", "wait");
    QProcess *doctors = startHelper("同意医師", "stopped-lock");
    for (QProcess *helper : {tally, calendar, doctors})
        ASSERT_EQ(waitForLine(helper), "READY") << helper->readAllStandardError().constData();
    ASSERT_TRUE(kb::stopProcess(calendar->processId()));

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);
    QElapsedTimer clock;
    clock.start();
    const QStringList left = quitAndWait({"受療者票", "集計表", "来院暦", "同意医師"}, 1500);
    const qint64 took = clock.elapsed();
    EXPECT_EQ(left, QStringList({"来院暦", "同意医師"}));
    EXPECT_GE(took, 1500);
    EXPECT_GT(ticks, int(took / 200)) << "no events were taken during the wait";
    // Ended during the wait already, its end taken by this thread's events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tally->state() == QProcess::NotRunning; }, kHelperLimitMs));
    EXPECT_EQ(tally->exitCode(), kb::test::kHelperQuitExitCode);

    // Going on, the stopped program reads the request it was sent.
    ASSERT_EQ(::kill(pid_t(calendar->processId()), SIGCONT), 0);
    ASSERT_TRUE(hasEnded(calendar));
    EXPECT_EQ(calendar->exitCode(), kb::test::kHelperQuitExitCode);
}

// Where the kernel's list is refused, the text table of Unix sockets is read.
// A line made up by another user (a path holding a newline can make one) that
// names the inode of a socket of another kind held by a program of this
// user's, bound (which /proc/net/udp and its like show to all) or not (which
// no table shows), names no program; a real listener's line is still taken.
TEST_F(WindowRegistryTest, ALineNamingASocketOfAnotherKindNamesNoProgram)
{
    QTemporaryDir own;
    QLocalServer tally;
    const QString tallyName = WindowRegistry::socketName(m_folder, "集計表");
    ASSERT_TRUE(tally.listen(own.path() + u'/' + tallyName));
    const QString calendarName = WindowRegistry::socketName(m_folder, "来院暦");
    QFile unixTable(QStringLiteral("/proc/net/unix"));
    ASSERT_TRUE(unixTable.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const QByteArray table = unixTable.readAll();

    // Bound or not: an unbound socket stands in no table but its process's.
    struct Kind
    {
        const char *name;
        int family;
        int type;
        int protocol;
        bool bound;
    };
    const Kind kinds[] = {
        {"udp", AF_INET, SOCK_DGRAM, 0, true},          {"udp6", AF_INET6, SOCK_DGRAM, 0, true},
        {"tcp", AF_INET, SOCK_STREAM, 0, true},         {"tcp6", AF_INET6, SOCK_STREAM, 0, true},
        {"raw", AF_INET, SOCK_RAW, IPPROTO_ICMP, true}, {"netlink", AF_NETLINK, SOCK_RAW, NETLINK_ROUTE, true},
        {"packet", AF_PACKET, SOCK_DGRAM, 0, true},     {"unbound udp", AF_INET, SOCK_DGRAM, 0, false},
        {"unbound tcp", AF_INET, SOCK_STREAM, 0, false}, {"unbound tcp6", AF_INET6, SOCK_STREAM, 0, false},
    };
    int tried = 0;
    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const int fd = ::socket(kind.family, kind.type | SOCK_CLOEXEC, kind.protocol);
        if (fd < 0)
            continue; // not on this system, or not for this user
        const auto closeFd = qScopeGuard([fd] { ::close(fd); });
        // A socket of the IP tables is listed once it has an address.
        if (!kind.bound) {
        } else if (kind.family == AF_INET) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (kind.type != SOCK_RAW) {
                ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
            }
        } else if (kind.family == AF_INET6) {
            sockaddr_in6 address{};
            address.sin6_family = AF_INET6;
            address.sin6_addr = in6addr_loopback;
            if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
                continue; // no IPv6 loopback here
        } else if (kind.family == AF_NETLINK) {
            sockaddr_nl address{};
            address.nl_family = AF_NETLINK;
            ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        }
        if (kind.bound && kind.type == SOCK_STREAM) {
            ASSERT_EQ(::listen(fd, 1), 0);
        }
        struct stat info{};
        ASSERT_EQ(::fstat(fd, &info), 0);
        ++tried;

        const QByteArray forged = "0000000000000000: 00000002 00000000 00010000 0001 01 "
                                  + QByteArray::number(quint64(info.st_ino)) + " /a/" + calendarName.toLatin1() + "\n";
        EXPECT_TRUE(kb::listeningSocketsInTable(table + forged, {calendarName}).isEmpty());
        // Nor does one naming a path in a folder of this user's where nothing listens.
        const QByteArray atOwnPath = "0000000000000000: 00000002 00000000 00010000 0001 01 "
                                     + QByteArray::number(quint64(info.st_ino)) + ' '
                                     + QFile::encodeName(own.path() + u'/' + calendarName) + "\n";
        EXPECT_TRUE(kb::listeningSocketsInTable(table + atOwnPath, {calendarName}).isEmpty());
    }
    EXPECT_GE(tried, 4) << "UDP and TCP sockets at least";
    EXPECT_EQ(kb::listeningSocketsInTable(table, {tallyName}).value(tallyName),
              QStringList{own.path() + u'/' + tallyName});
}

} // namespace

// What a look at the running programs costs: one caption that runs, one that
// does not (the system's socket table read for it), the menu's look at every
// program of the installation, each beside 0 or 2000 other listening sockets
// (a busy desktop has about a thousand), the check a registered program
// makes every 2 s, the set-up tool's check on the text table with
// thousands of sockets under one program's name, and the look at who holds
// the programs' registration locks with 1, 5 or 14 programs running, or
// stopped in their start.
#include "platform/localsockets.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "registry_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *instance = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    Q_UNUSED(instance);
    return *QCoreApplication::instance();
}

// Binds the socket to the path and listens there; false where either fails.
bool listenAt(int fd, const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    return ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0;
}

// count listening sockets of other names, as other programs of the desktop hold.
class OtherSockets
{
public:
    explicit OtherSockets(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray path = QFile::encodeName(m_dir.filePath(QString::number(i)));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            listenAt(fd, path);
            m_fds.push_back(fd);
        }
    }
    ~OtherSockets()
    {
        for (const int fd : m_fds)
            ::close(fd);
    }

private:
    QTemporaryDir m_dir;
    std::vector<int> m_fds;
};

const QString Folder = QDir::tempPath() + QStringLiteral("/kerbora-bench-install");

QStringList menuCaptions()
{
    QStringList captions{QStringLiteral("ケルボラ")};
    for (int i = 0; i < 21; ++i)
        captions.append(QStringLiteral("program %1").arg(i));
    return captions;
}

void BM_LookAtAProgramThatDoesNotRun(benchmark::State &state)
{
    application();
    const OtherSockets others(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::WindowRegistry::isRunning(Folder, QStringLiteral("集計表")));
}
BENCHMARK(BM_LookAtAProgramThatDoesNotRun)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_LookAtAProgramThatRuns(benchmark::State &state)
{
    application();
    const OtherSockets others(int(state.range(0)));
    kb::WindowRegistry running;
    if (!running.announce(Folder, QStringLiteral("集計表"))) {
        state.SkipWithError("could not register");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::WindowRegistry::isRunning(Folder, QStringLiteral("集計表")));
}
BENCHMARK(BM_LookAtAProgramThatRuns)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The menu's and the set-up tool's look: 22 captions, one running, in one
// look (range 1 = 1) or a caption at a time, as the menu looked before (0).
void BM_LookAtEveryProgram(benchmark::State &state)
{
    application();
    const OtherSockets others(int(state.range(0)));
    const QStringList captions = menuCaptions();
    kb::WindowRegistry running;
    running.announce(Folder, captions.first());
    for (auto _ : state) {
        if (state.range(1)) {
            benchmark::DoNotOptimize(kb::WindowRegistry::runningCaptions(Folder, captions));
            continue;
        }
        for (const QString &caption : captions)
            benchmark::DoNotOptimize(kb::WindowRegistry::isRunning(Folder, caption));
    }
}
BENCHMARK(BM_LookAtEveryProgram)->ArgsProduct({{0, 2000}, {1, 0}})->Unit(benchmark::kMicrosecond);

// What a start asks before its window: the place it registers in, tried with
// a lock file and a socket of its own.
void BM_FindTheRegistryPlace(benchmark::State &state)
{
    application();
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::usableRegistryPlace());
}
BENCHMARK(BM_FindTheRegistryPlace)->Unit(benchmark::kMicrosecond);

// A registered program's check that its socket file is still there.
void BM_CheckOfTheOwnSocketFile(benchmark::State &state)
{
    application();
    kb::WindowRegistry running;
    running.announce(Folder, QStringLiteral("集計表"));
    const QStringList folders = kb::lookFolders();
    const QByteArray path =
        QFile::encodeName(folders.value(0) + u'/' + kb::WindowRegistry::socketName(Folder, QStringLiteral("集計表")));
    for (auto _ : state) {
        struct stat info{};
        benchmark::DoNotOptimize(::lstat(path.constData(), &info));
    }
}
BENCHMARK(BM_CheckOfTheOwnSocketFile)->Unit(benchmark::kMicrosecond);

// count sockets listening under one name, each in a folder of its own (as
// programs started with as many homes would): their files kept, or deleted,
// each socket then beside its registration's lock, held, as a program whose
// socket file was deleted keeps it.
class SocketsUnderOneName
{
public:
    SocketsUnderOneName(const QString &name, int count, bool deleted)
    {
        for (int i = 0; i < count; ++i) {
            const QString folder = m_dir.filePath(QString::number(i));
            if (!QDir().mkpath(folder))
                break;
            const QByteArray path = QFile::encodeName(folder + u'/' + name);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            m_fds.push_back(fd);
            if (!listenAt(fd, path))
                break;
            if (!deleted) {
                ++m_listening;
                continue;
            }
            ::unlink(path.constData());
            const QByteArray lockPath = path + kb::RegistrationLockSuffix;
            const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock < 0)
                break;
            m_fds.push_back(lock);
            if (::flock(lock, LOCK_EX | LOCK_NB) != 0)
                break;
            ++m_listening;
        }
    }
    ~SocketsUnderOneName()
    {
        for (const int fd : m_fds)
            ::close(fd);
    }
    int listening() const { return m_listening; }

private:
    QTemporaryDir m_dir;
    std::vector<int> m_fds;
    int m_listening = 0;
};

// The set-up tool's check that no program of the installation runs
// (kerbora-setup --check-closed) where the kernel's list of sockets is refused:
// the text table of /proc read and looked through for every program's name,
// with range(0) sockets under one program's name, their files kept (range(1)
// 0) or deleted (1). Its cost grows with the sockets looked at, linearly.
// Instructions: valgrind --tool=callgrind --toggle-collect='kb::listeningSocketsInTable*'
// registry_bench --benchmark_filter=CheckClosedOnTheTextTable/4000/0 --benchmark_min_time=1x
void BM_CheckClosedOnTheTextTable(benchmark::State &state)
{
    application();
    QSet<QString> names;
    for (const QString &caption : menuCaptions())
        names.insert(kb::WindowRegistry::socketName(Folder, caption));
    const QString name = kb::WindowRegistry::socketName(Folder, menuCaptions().first());
    const SocketsUnderOneName sockets(name, int(state.range(0)), state.range(1) != 0);
    if (sockets.listening() != state.range(0)) {
        state.SkipWithError("could not listen at every socket (raise the limit of open files)");
        return;
    }
    for (auto _ : state) {
        QFile file(QStringLiteral("/proc/net/unix"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            state.SkipWithError("no socket table");
        const QHash<QString, QStringList> found = kb::listeningSocketsInTable(file.readAll(), names);
        if (found.value(name).size() != state.range(0)) {
            state.SkipWithError("not every socket was found");
            break;
        }
    }
}
BENCHMARK(BM_CheckClosedOnTheTextTable)
    ->ArgsProduct({{1000, 2000, 4000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// count programs of the installation running in processes of their own, each
// registered as a program is: listening at its registration's socket and
// holding its lock, locked, the lock file naming the process; or, inTheirStart,
// stopped once they hold the lock, before they listen. The children use the
// system alone (no Qt after the fork) and stay until killed.
class RunningPrograms
{
public:
    explicit RunningPrograms(int count, bool inTheirStart = false)
    {
        const QString place = kb::usableRegistryPlace();
        const QStringList captions = menuCaptions();
        for (int i = 0; i < count && i < captions.size(); ++i) {
            const QByteArray path =
                QFile::encodeName(place + u'/' + kb::WindowRegistry::socketName(Folder, captions.at(i)));
            m_captions.append(captions.at(i));
            int ready[2];
            if (::pipe(ready) != 0)
                break;
            const pid_t child = ::fork();
            if (child == 0)
                run(path, ready[1], inTheirStart);
            ::close(ready[1]);
            char answer = 0;
            const bool started = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'R';
            ::close(ready[0]);
            if (child > 0)
                m_children.push_back(child);
            // A child in its start is looked at once it has stopped, not while it stops.
            int status = 0;
            if (started && inTheirStart && (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)))
                break;
            if (!started)
                break;
            m_paths.push_back(path);
            ++m_running;
        }
    }
    ~RunningPrograms()
    {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        for (const QByteArray &path : m_paths) {
            ::unlink(path.constData());
            ::unlink((path + kb::RegistrationLockSuffix).constData());
        }
    }
    int running() const { return m_running; }
    const QStringList &captions() const { return m_captions; }

private:
    [[noreturn]] static void run(const QByteArray &path, int ready, bool inTheirStart)
    {
        const QByteArray lockPath = path + kb::RegistrationLockSuffix;
        const int lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        char info[64];
        const int size = std::snprintf(info, sizeof info, "%d\nregistry_bench\n\n", int(::getpid()));
        const bool held = lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::write(lock, info, size_t(size)) == size;
        const char answer = held && fd >= 0 && (inTheirStart || listenAt(fd, path)) ? 'R' : 'F';
        (void)!::write(ready, &answer, 1);
        if (inTheirStart)
            ::raise(SIGSTOP);
        for (;;)
            ::pause();
    }

    QStringList m_captions;
    std::vector<pid_t> m_children;
    std::vector<QByteArray> m_paths;
    int m_running = 0;
};

// The look at which programs hold their registration's lock without being
// found running (kerbora-setup --check-closed, the hand-over's wait), with
// range(0) programs running, each holding its lock as long as it runs: every
// program is found running at its socket, and no lock of theirs need be read.
void BM_LockHoldersWhilePrograms(benchmark::State &state)
{
    application();
    const RunningPrograms programs(int(state.range(0)));
    if (programs.running() != state.range(0)) {
        state.SkipWithError("could not start every program");
        return;
    }
    for (auto _ : state) {
        if (!kb::WindowRegistry::lockHolders(Folder, programs.captions()).isEmpty()) {
            state.SkipWithError("a running program was taken for one in its start");
            break;
        }
    }
}
BENCHMARK(BM_LockHoldersWhilePrograms)->Arg(1)->Arg(5)->Arg(14)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same look with range(0) programs stopped in their start, holding their
// lock before they listen: every lock is read, and every holder named.
void BM_LockHoldersWhileProgramsStopInTheirStart(benchmark::State &state)
{
    application();
    const RunningPrograms programs(int(state.range(0)), true);
    if (programs.running() != state.range(0)) {
        state.SkipWithError("could not start every program");
        return;
    }
    for (auto _ : state) {
        if (kb::WindowRegistry::lockHolders(Folder, programs.captions()).size() != state.range(0)) {
            state.SkipWithError("a holder of a lock was not named");
            break;
        }
    }
}
BENCHMARK(BM_LockHoldersWhileProgramsStopInTheirStart)
    ->Arg(1)
    ->Arg(5)
    ->Arg(14)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

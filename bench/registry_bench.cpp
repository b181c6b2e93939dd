// What a look at the running programs costs: one caption that runs, one that
// does not (the system's socket table read for it), the menu's look at every
// program of the installation, each beside 0 or 2000 other listening sockets
// (a busy desktop has about a thousand), and the check a registered program
// makes every 2 s.
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// count listening sockets of other names, as other programs of the desktop hold.
class OtherSockets
{
public:
    explicit OtherSockets(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QByteArray path = QFile::encodeName(m_dir.filePath(QString::number(i)));
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                break;
            if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
                ::listen(fd, 4);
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

} // namespace

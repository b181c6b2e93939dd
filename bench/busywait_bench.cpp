// What a program costs while it waits for another program's lock: the share
// of a core the waiting program takes over a wait of two seconds, with its
// window (the tally's width, a status line) shown and the view of the wait
// putting it on the screen. Counter cpu_percent: the process's CPU time over
// the wait's time on the clock. (The offscreen platform puts nothing on a
// screen; under X the server's own work comes on top, outside the program.)
#include "bench/benchapp.h"
#include "common/busywaitview.h"
#include "common/formparts.h"
#include "platform/database.h"
#include "platform/dbfailure.h"

#include <QElapsedTimer>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace kb;

namespace {

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_WaitForAHeldFile(benchmark::State &state)
{
    benchApplication();
    installBusyWaitView();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Work.mdb"));
    Database db;
    db.open(path, std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    Database other;
    other.open(path);
    other.execScript(QStringLiteral("BEGIN EXCLUSIVE"));

    QWidget window;
    window.setFixedSize(418, 640);
    addStatusBar(&window, 418 * 15, 640 * 15)->showMessage(QStringLiteral("※※　集計中　※※"));
    window.show();
    QCoreApplication::processEvents();

    constexpr int WaitMs = 2000;
    setBusyWaitLimit(WaitMs);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const double before = processCpuSeconds();
        try {
            db.exec(QStringLiteral("UPDATE t SET v = 2"));
        } catch (const DbError &) {
        }
        cpu += processCpuSeconds() - before;
        wall += double(clock.elapsed()) / 1000.0;
        QCoreApplication::processEvents();
    }
    setBusyWaitLimit(BusyWaitLimitMs);
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}
BENCHMARK(BM_WaitForAHeldFile)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

// Times a program's first drawing as a person sees it: started on a demo
// practice (October 2024, its patients and sheets) under the display it is
// given, a real X server with a window manager, from the moment it is started
// to the moment its window's first paint is done (the program writes the
// time, by the system's monotonic clock, when KERBORA_FIRST_PAINT_LOG is set).
//
//   DISPLAY=:N first_paint_probe <program> [runs]
//
// Prints each run's milliseconds, then the median and the load average.
#include "testsupport/testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

long long nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Milliseconds from the start to the first paint; negative when none came.
double oneRun(const QString &program)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KERBORA_FIRST_PAINT_LOG"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    const long long started = nowNs();
    p.start(program, {});
    double ms = -1;
    QByteArray pending;
    const long long deadline = started + 20'000'000'000LL;
    while (ms < 0 && nowNs() < deadline && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(100);
        pending += p.readAllStandardError();
        const qsizetype at = pending.indexOf("first-paint ");
        const qsizetype end = at < 0 ? -1 : pending.indexOf('\n', at);
        if (end > at)
            ms = double(pending.mid(at + 12, end - at - 12).toLongLong() - started) / 1e6;
    }
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(3000);
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        fprintf(stderr, "usage: first_paint_probe <program> [runs]\n");
        return 2;
    }
    const QString program = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 20;
    kb::test::TestInstall install(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
    if (!install.isValid()) {
        fprintf(stderr, "no demo practice: %s\n", qPrintable(install.error()));
        return 1;
    }
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        const double ms = oneRun(program);
        if (ms < 0) {
            fprintf(stderr, "run %d: no first paint\n", k + 1);
            return 1;
        }
        printf("run %d: %.1f ms\n", k + 1, ms);
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadText = load.open(QIODevice::ReadOnly) ? load.readLine().trimmed() : QByteArray();
    printf("median %.1f ms over %zu runs (min %.1f, max %.1f); load %s\n", median, n, times.front(), times.back(),
           loadText.constData());
    return 0;
}

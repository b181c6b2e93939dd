#pragma once

// Whether a program started as a process is at rest, for the tests that drive
// real programs on a busy machine: they wait for the program's state, not for
// a set time.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

namespace kb::test {

// The nanoseconds the threads of process PID have run or waited to run, as
// the kernel counts them; -1 where it does not.
inline qint64 runnableNs(qint64 pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 sum = 0;
    bool any = false;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        if (fields.size() < 2)
            continue;
        sum += fields.at(0).toLongLong() + fields.at(1).toLongLong();
        any = true;
    }
    return any ? sum : -1;
}

// Looks at the program until it has been at rest for three looks on end: its
// threads ran or waited to run for under half the time of a look, and the
// look saw nothing happen. A program at work wants a processor all the time,
// whether it has one or waits for it on a busy machine; a program at rest
// sleeps. `look` takes what the program says for that many milliseconds and
// returns whether something happened meanwhile (a window shown). False once
// the limit has passed or the program has ended.
inline bool waitForRest(const QProcess &program, int lookMs, int limitMs, const std::function<bool(int ms)> &look)
{
    const QDeadlineTimer limit(limitMs);
    int quiet = 0;
    QElapsedTimer clock;
    clock.start();
    qint64 last = runnableNs(program.processId());
    qint64 lastAt = 0;
    while (quiet < 3) {
        if (limit.hasExpired() || program.state() != QProcess::Running)
            return false;
        const bool happened = look(lookMs);
        const qint64 now = runnableNs(program.processId());
        const qint64 nowAt = clock.nsecsElapsed();
        const bool idle = last >= 0 && now >= last && (now - last) * 2 < nowAt - lastAt;
        quiet = idle && !happened ? quiet + 1 : 0;
        last = now;
        lastAt = nowAt;
    }
    return true;
}

} // namespace kb::test

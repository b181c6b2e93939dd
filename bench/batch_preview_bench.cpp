// R_一括出力's batch preview with every group ticked, on an installation whose
// month holds the demo practice's sheets copied up to a large practice's
// number. Each iteration starts the program afresh (batch_preview_run, a
// process of its own: no cache is kept from one run to the next) and the
// preview opens real preview windows on the offscreen platform.
//
// BM_BatchPreviewPeakMemory: the process's peak resident memory (VmHWM), and
// its memory when the start was done, at 500 and 3,000 sheets.
//
// BM_BatchPreviewCpu: the CPU time (user and system) the whole start and
// preview of 3,000 sheets costs, the CPU time until its first preview window
// paints, and the peak memory; medians of five starts. Every path in
// KB_PREVIEW_RUN_AGAINST (separated by ':') is another build's preview
// program (bench/batch_preview_against.sh builds one of any commit), started
// in turn with this build's on the same installation, so that builds are
// measured side by side under the same load; the figures of the Nth carry the
// prefix "vs<N>.".
//
// BM_BatchPrintFirstPromptCpu: the same for 印刷開始 up to its first paper
// prompt (answered キャンセル): the CPU time to the prompt, the peak memory
// by then and the whole process's CPU time.
//
// BM_BatchPreviewInstructions: the instructions of one such start and preview
// of 3,000 sheets under callgrind, of this build's program and of each
// KB_PREVIEW_RUN_AGAINST (KB_PREVIEW_KEEP_DUMPS names a folder to keep
// their callgrind dumps in, numbered in that order).
//
// BM_BatchPreviewWorkLock: while the preview of 2,272 sheets (the demo's 32
// copied 71 times) runs, another program writes Work.mdb as often as it can
// (a row of W_往療, as the sheet program's visit rows do), never waiting for
// a lock; the counter is the longest time its writes were refused in a row.
#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/database.h"
#include "testsupport/testsupport.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

using namespace kb;

namespace {

const QDate kMonth(2024, 9, 1);

// An installation of the month with the document templates and `sheets`
// sheets, made once for every benchmark that asks for that number.
struct LargeInstall
{
    explicit LargeInstall(int sheets) : install(kMonth, test::TestInstall::Demo)
    {
        test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder(),
                                     {QStringLiteral("printdata"), QStringLiteral("batch")});
        Database month = install.openMonth();
        demoSheets = int(month.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toInt());
        test::copyDemoSheets(month, sheets);
    }

    static LargeInstall &of(int sheets)
    {
        static std::map<int, std::unique_ptr<LargeInstall>> made;
        std::unique_ptr<LargeInstall> &one = made[sheets];
        if (!one)
            one = std::make_unique<LargeInstall>(sheets);
        return *one;
    }

    test::TestInstall install;
    int demoSheets = 0;
};

// One start of the preview program on the installation; `whileRunning` is
// called again and again from its start until it ends.
struct PreviewRun
{
    bool ok = false;
    QString error;
    std::map<QString, double> figures; // peak, start (KB), pages, seconds, firstcpu, cpu
    double processCpu = 0;              // seconds, user and system, of the whole process

    template<typename Fn>
    static PreviewRun start(const LargeInstall &inst, Fn &&whileRunning,
                            const QString &program = QStringLiteral(PREVIEW_RUN), const QStringList &arguments = {})
    {
        PreviewRun run;
        const double childrenBefore = childrenCpu();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), inst.install.root() + u'/');
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        if (!process.waitForStarted()) {
            run.error = QStringLiteral("the preview program did not start");
            return run;
        }
        while (!process.waitForFinished(0) && process.state() != QProcess::NotRunning)
            whileRunning();
        // The ended process has been waited for, so its time is counted now.
        run.processCpu = childrenCpu() - childrenBefore;
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QStringList parts = line.split(u' ');
            if (parts.size() == 2)
                run.figures[parts[0]] = parts[1].toDouble();
        }
        run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (!run.ok)
            run.error = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The CPU time of the ended processes this one has waited for.
    static double childrenCpu()
    {
        rusage usage{};
        getrusage(RUSAGE_CHILDREN, &usage);
        const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

void BM_BatchPreviewPeakMemory(benchmark::State &state)
{
    LargeInstall &inst = LargeInstall::of(int(state.range(0)));
    double peak = 0;
    double start = 0;
    double pages = 0;
    for (auto _ : state) {
        const PreviewRun run = PreviewRun::start(inst, [] { QThread::msleep(20); });
        if (!run.ok) {
            state.SkipWithError(qPrintable(run.error));
            return;
        }
        peak = std::max(peak, run.figures.at(QStringLiteral("peak")));
        start = run.figures.at(QStringLiteral("start"));
        pages = run.figures.at(QStringLiteral("pages"));
    }
    state.counters["peakMB"] = peak / 1024.0;
    state.counters["startMB"] = start / 1024.0;
    state.counters["pages"] = pages;
}
BENCHMARK(BM_BatchPreviewPeakMemory)->Arg(500)->Arg(3000)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

// Runs this build's preview program and each of KB_PREVIEW_RUN_AGAINST with
// `arguments`, in turn, once each iteration, and sets for each the median of
// its runs' figures: the process's whole CPU time as "cpuS", and each of
// `counters` (the counter's name and the figure the program writes, scaled).
void sideBySide(benchmark::State &state, const QStringList &arguments,
                const std::vector<std::tuple<std::string, QString, double>> &counters)
{
    LargeInstall &inst = LargeInstall::of(int(state.range(0)));
    QStringList programs{QStringLiteral(PREVIEW_RUN)};
    programs += qEnvironmentVariable("KB_PREVIEW_RUN_AGAINST").split(u':', Qt::SkipEmptyParts);
    // For each program, each counter's values, the whole CPU time last.
    std::vector<std::vector<std::vector<double>>> figures(size_t(programs.size()),
                                                          std::vector<std::vector<double>>(counters.size() + 1));
    int round = 0;
    for (auto _ : state) {
        // Each build goes first in turn, so that neither always meets a
        // machine the other has just warmed or tired.
        for (qsizetype i = 0; i < programs.size(); ++i) {
            const qsizetype p = (i + round) % programs.size();
            const PreviewRun run = PreviewRun::start(inst, [] { QThread::msleep(5); }, programs[p], arguments);
            if (!run.ok) {
                state.SkipWithError(qPrintable(programs[p] + QStringLiteral(": ") + run.error));
                return;
            }
            std::vector<std::vector<double>> &own = figures[size_t(p)];
            for (size_t c = 0; c < counters.size(); ++c)
                own[c].push_back(run.figures.at(std::get<1>(counters[c])) * std::get<2>(counters[c]));
            own.back().push_back(run.processCpu);
        }
        ++round;
    }
    for (size_t p = 0; p < figures.size(); ++p) {
        const std::string prefix = p == 0 ? std::string() : "vs" + std::to_string(p) + ".";
        state.counters[prefix + "cpuS"] = median(figures[p].back());
        for (size_t c = 0; c < counters.size(); ++c)
            state.counters[prefix + std::get<0>(counters[c])] = median(figures[p][c]);
    }
}

void BM_BatchPreviewCpu(benchmark::State &state)
{
    sideBySide(state, {},
               {{"firstCpuS", QStringLiteral("firstcpu"), 1.0}, {"peakMB", QStringLiteral("peak"), 1.0 / 1024.0}});
}
BENCHMARK(BM_BatchPreviewCpu)->Arg(3000)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

// 印刷開始 with every group ticked up to its first paper prompt (answered
// キャンセル, nothing printed), 3,000 sheets: the CPU time from the program's
// start to the prompt, the peak memory by then, and the whole process's CPU
// time; medians of five starts of each build, side by side as above.
void BM_BatchPrintFirstPromptCpu(benchmark::State &state)
{
    sideBySide(state, {QStringLiteral("--print")},
               {{"promptCpuS", QStringLiteral("promptcpu"), 1.0}, {"peakMB", QStringLiteral("peak"), 1.0 / 1024.0}});
}
BENCHMARK(BM_BatchPrintFirstPromptCpu)->Arg(3000)->Unit(benchmark::kSecond)->Iterations(5)->UseRealTime();

// The instructions of one start and preview of 3,000 sheets, counted by
// callgrind over the whole process, for this build's program and each of
// KB_PREVIEW_RUN_AGAINST: unlike CPU time they do not move with the load of
// the machine, so one run of each tells a change apart. Needs valgrind.
void BM_BatchPreviewInstructions(benchmark::State &state)
{
    LargeInstall &inst = LargeInstall::of(int(state.range(0)));
    QStringList programs{QStringLiteral(PREVIEW_RUN)};
    programs += qEnvironmentVariable("KB_PREVIEW_RUN_AGAINST").split(u':', Qt::SkipEmptyParts);
    std::vector<double> millions(size_t(programs.size()));
    for (auto _ : state) {
        for (qsizetype p = 0; p < programs.size(); ++p) {
            QTemporaryDir dumps;
            const QString out = dumps.filePath(QStringLiteral("callgrind.out"));
            const PreviewRun run = PreviewRun::start(
                inst, [] { QThread::msleep(50); }, QStringLiteral("valgrind"),
                {QStringLiteral("--tool=callgrind"), QStringLiteral("--callgrind-out-file=") + out, programs[p]});
            // KB_PREVIEW_KEEP_DUMPS names a folder that keeps each program's
            // dump, to be compared by function.
            const QString keep = qEnvironmentVariable("KB_PREVIEW_KEEP_DUMPS");
            if (!keep.isEmpty() && QDir().mkpath(keep)) {
                // In place of an earlier run's: a copy does not overwrite.
                const QString kept = QDir(keep).filePath(QStringLiteral("callgrind.out.%1").arg(p));
                QFile::remove(kept);
                QFile::copy(out, kept);
            }
            QFile dump(out);
            if (!run.ok || !dump.open(QIODevice::ReadOnly)) {
                state.SkipWithError(qPrintable(programs[p] + QStringLiteral(": ") + run.error));
                return;
            }
            while (!dump.atEnd()) {
                const QByteArray line = dump.readLine().trimmed();
                if (line.startsWith("summary:") || line.startsWith("totals:"))
                    millions[size_t(p)] = line.split(' ').value(1).toDouble() / 1e6;
            }
        }
    }
    for (size_t p = 0; p < millions.size(); ++p)
        state.counters[(p == 0 ? std::string() : "vs" + std::to_string(p) + ".") + "Minstr"] = millions[p];
}
BENCHMARK(BM_BatchPreviewInstructions)->Arg(3000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// One write of another program on Work.mdb, refused at once when the file is
// locked: the engine's busy handler is off, so no wait hides the lock.
class RefusedWrites
{
public:
    explicit RefusedWrites(const QString &workPath)
    {
        m_db.open(workPath);
        sqlite3_busy_handler(m_db.handle(), nullptr, nullptr);
        m_clock.start();
    }

    void tryOnce()
    {
        const qint64 now = m_clock.nsecsElapsed();
        bool written = false;
        try {
            WriteTransaction tx(m_db);
            m_db.exec(QStringLiteral("DELETE FROM [W_往療]"));
            m_db.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(1,?)"), QString::number(now));
            tx.commit();
            written = true;
        } catch (const DbError &) {
        }
        ++m_tries;
        if (written) {
            if (m_refusedSince >= 0)
                m_longest = std::max(m_longest, now - m_refusedSince);
            m_refusedSince = -1;
        } else {
            ++m_refused;
            if (m_refusedSince < 0)
                m_refusedSince = now;
        }
    }

    // Ends a refusal still going on when the run ended.
    void finish() { tryOnce(); }

    double longestMs() const { return double(m_longest) / 1e6; }
    int tries() const { return m_tries; }
    int refused() const { return m_refused; }

private:
    Database m_db;
    QElapsedTimer m_clock;
    qint64 m_refusedSince = -1;
    qint64 m_longest = 0;
    int m_tries = 0;
    int m_refused = 0;
};

void BM_BatchPreviewWorkLock(benchmark::State &state)
{
    LargeInstall &inst = LargeInstall::of(int(state.range(0)));
    double longest = 0;
    double seconds = 0;
    int tries = 0;
    int refused = 0;
    for (auto _ : state) {
        RefusedWrites writes(inst.install.workDbPath());
        const PreviewRun run = PreviewRun::start(inst, [&writes] {
            writes.tryOnce();
            QThread::usleep(500);
        });
        writes.finish();
        if (!run.ok) {
            state.SkipWithError(qPrintable(run.error));
            return;
        }
        longest = std::max(longest, writes.longestMs());
        seconds = run.figures.at(QStringLiteral("seconds"));
        tries += writes.tries();
        refused += writes.refused();
    }
    state.counters["longestRefusedMs"] = longest;
    state.counters["previewSeconds"] = seconds;
    state.counters["writes"] = tries;
    state.counters["refused"] = refused;
    state.counters["sheets"] = double(state.range(0));
    state.counters["demoSheets"] = inst.demoSheets;
}
BENCHMARK(BM_BatchPreviewWorkLock)->Arg(2272)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

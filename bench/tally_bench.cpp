// The tally over the patients of up to twelve months: a practice's year of
// encrypted month databases made as the roll-over makes them (copies of one
// another, sharing their salt), each with its treated sheets, home visits and
// practitioner rows. Measured end to end: PrepareTally in mode 2 and
// BuildTallyRows into W_集計表 for every month, with the split between the fee
// calculation, the month-database reads and the work-database writes. Also the
// tally program's start-up with twelve month folders. The year runs at 100 to
// 5,000 patients show that the run stays linear in the patients.
#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "tally/tallyrun.h"
#include "tally/tallywindow.h"
#include "tally/tests/tallyfixture.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include "bench/benchapp.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace kb;
using namespace kb::tally;
namespace fixture = kb::tally::test;

namespace {

const QDate LastMonth(2024, 12, 1);

void BM_TallyYear(benchmark::State &state)
{
    const int patients = int(state.range(0));
    fixture::PracticeYear year(patients, LastMonth);
    Database work = year.install.openWork();
    TallyTimings total;
    for (auto _ : state) {
        work.execScript(QStringLiteral("DELETE FROM [W_集計表]"));
        TallyRun run(year.settings, work);
        for (const QString &folder : year.months)
            run.visitMonth(folder, 2);
        run.finish();
        total.feeCalculation += run.timings().feeCalculation;
        total.monthReads += run.timings().monthReads;
        total.workWrites += run.timings().workWrites;
    }
    const double iterations = double(state.iterations());
    state.counters["sheet_months"] = benchmark::Counter(iterations * patients * 12, benchmark::Counter::kIsRate);
    auto ms = [&](std::chrono::nanoseconds t) { return double(t.count()) / 1e6 / iterations; };
    state.counters["fee_ms"] = ms(total.feeCalculation);
    state.counters["month_read_ms"] = ms(total.monthReads);
    state.counters["work_write_ms"] = ms(total.workWrites);
}
BENCHMARK(BM_TallyYear)->Arg(100)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The window shown and painted: what the user sees before the start-up runs.
void BM_TallyWindowFirstPaint(benchmark::State &state)
{
    benchApplication();
    for (auto _ : state) {
        TallyWindow w;
        w.move(0, 0);
        w.show();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TallyWindowFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole start-up with twelve month folders, until the lists are built.
void BM_TallyStartupTwelveMonths(benchmark::State &state)
{
    benchApplication();
    fixture::PracticeYear year(10, LastMonth);
    MessageService::setScripted(true);
    for (auto _ : state) {
        TallyWindow w;
        WindowRegistry registry;
        if (!w.start(registry) || w.settings().StartMonths.size() != 12) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
    MessageService::reset();
}
BENCHMARK(BM_TallyStartupTwelveMonths)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The tally lists over a practice's year of encrypted month databases: the
// per-patient and daily tallies over the current month of 500 patients, and
// the annual tally over twelve months of them (6,000 rows of
// R_月計帳（年間集計）), by month and narrowed to one patient. Each run is the
// report-run frame up to its preview: the print's own work tables taken (they
// start empty), the months visited, the report's table built. fill_ms is the
// report's own step (its data query and the fill of its table), the rest is
// the tally of the months and the work tables.
#include "platform/database.h"
#include "report/printworktables.h"
#include "tally/tallylists.h"
#include "tally/tallyrun.h"
#include "tally/tests/tallyfixture.h"

#include <benchmark/benchmark.h>

#include <chrono>

using namespace kb;
using namespace kb::tally;
namespace fixture = kb::tally::test;

namespace {

const QDate LastMonth(2024, 12, 1);

using Clock = std::chrono::steady_clock;

// The frame's steps before the preview, on work tables of the print's own as
// the run takes them; the time of the report's step is added to `fill`.
// Returns the rows of the report's checked table.
int runWithoutPreview(const fixture::PracticeYear &year, Database &work, const TallyReport &report,
                      std::chrono::nanoseconds &fill)
{
    PrintWorkTables tables(&work);
    Database &own = tables.work();
    {
        TallyRun run(year.settings, own);
        for (const QString &folder : report.monthFolders)
            run.visitMonth(folder, report.mode);
        run.finish();
    }
    const Clock::time_point start = Clock::now();
    report.build(own, {});
    fill += Clock::now() - start;
    return int(own.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(report.checkedTable)))
                   ->toInt());
}

void measure(benchmark::State &state, const fixture::PracticeYear &year, const TallyReport &report)
{
    Database work = year.install.openWork();
    std::chrono::nanoseconds fill{};
    int rows = 0;
    for (auto _ : state)
        rows = runWithoutPreview(year, work, report, fill);
    if (rows == 0)
        state.SkipWithError("the report's table stayed empty");
    state.counters["rows"] = rows;
    state.counters["fill_ms"] = double(fill.count()) / 1e6 / double(state.iterations());
}

void BM_PerPatientTally(benchmark::State &state)
{
    const fixture::PracticeYear year(int(state.range(0)), LastMonth);
    measure(state, year, perPatientTallyReport(year.settings));
}
BENCHMARK(BM_PerPatientTally)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DailyTally(benchmark::State &state)
{
    const fixture::PracticeYear year(int(state.range(0)), LastMonth);
    measure(state, year, dailyTallyReport(year.settings));
}
BENCHMARK(BM_DailyTally)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the oldest of the twelve start months: every month, oldest first.
void BM_AnnualTallyByMonth(benchmark::State &state)
{
    const fixture::PracticeYear year(int(state.range(0)), LastMonth);
    const AnnualChoice choice{int(year.settings.StartMonths.size()) - 1, QStringLiteral("06年 \u30001月分"), false, {}};
    measure(state, year, annualTallyReport(year.settings, choice));
}
BENCHMARK(BM_AnnualTallyByMonth)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnnualTallyOnePatient(benchmark::State &state)
{
    const fixture::PracticeYear year(int(state.range(0)), LastMonth);
    const AnnualChoice choice{int(year.settings.StartMonths.size()) - 1, QStringLiteral("06年 \u30001月分"), true,
                              fixture::PracticeYear::patient(7, LastMonth).name};
    measure(state, year, annualTallyReport(year.settings, choice));
}
BENCHMARK(BM_AnnualTallyOnePatient)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

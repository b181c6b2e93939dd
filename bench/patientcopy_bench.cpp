// The month list of the patient copy over 23 month folders (the current month
// and eleven on each side): once with months copied from one another, which
// share their key salt, once with every month made apart. Each iteration
// starts with no remembered key, as a program start does.
#include "common/apppaths.h"
#include "patientcopy/patientcopy.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

const QDate Current(2024, 5, 1);

void listMonths(benchmark::State &state, bool copied)
{
    test::TestInstall install(Current);
    if (!install.isValid()) {
        state.SkipWithError(qPrintable(install.error()));
        return;
    }
    for (int offset = -11; offset <= 11; ++offset) {
        if (offset == 0)
            continue;
        const QDate month = Current.addMonths(offset);
        if (!copied) {
            install.addMonth(month);
            continue;
        }
        QDir().mkpath(install.monthFolder(month));
        QFile::copy(install.monthDbPath(), install.monthDbPath(month));
        install.openMonth(month).exec(QStringLiteral("UPDATE [M_管理] SET 月度=?"), month);
    }
    GetApplicationPath();
    qsizetype listed = 0;
    for (auto _ : state) {
        Database::clearKeyCache();
        listed = patientcopy::buildMonthList(appPaths().DataFolder, Current).size();
    }
    if (listed != 23)
        state.SkipWithError("not every month was listed");
    state.counters["months"] = double(listed);
}

void BM_MonthListCopiedMonths(benchmark::State &state) { listMonths(state, true); }
void BM_MonthListMonthsMadeApart(benchmark::State &state) { listMonths(state, false); }
BENCHMARK(BM_MonthListCopiedMonths)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MonthListMonthsMadeApart)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

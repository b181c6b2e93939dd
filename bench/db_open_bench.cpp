// Opening month databases one after another, as the tally and the look-back do:
// with the key derivation paid every time, and with the derived key remembered.
#include "platform/database.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Times opening a set of identical encrypted databases in turn and reading one value from each.
// Months builds the files in a temporary folder that lives as long as the object, and openAll
// loops over their paths. Its flag decides whether the key cache is emptied before each open.
struct Months
{
    QTemporaryDir dir;
    QStringList paths;

    explicit Months(int count)
    {
        const QString first = dir.filePath(QStringLiteral("202401.dat"));
        {
            // This inner scope closes the database before the file is copied below.
            kb::Database db;
            db.open(first, QStringLiteral("Talvin"), kb::Database::OpenMode::ReadWriteCreate);
            db.execScript(QStringLiteral("CREATE TABLE [M_管理] (月度 DATE); INSERT INTO [M_管理] VALUES ('2024-01-01');"));
        }
        paths << first;
        // Starts at 1 because the first file is already listed: a count of 12 adds month1 to
        // month11.
        for (int i = 1; i < count; ++i) {
            const QString p = dir.filePath(QStringLiteral("month%1.dat").arg(i));
            QFile::copy(first, p);
            paths << p;
        }
    }
};

void openAll(benchmark::State &state, bool keepKeys)
{
    Months months(12);
    for (auto _ : state) {
        if (!keepKeys)
            kb::Database::clearKeyCache();
        for (const QString &p : months.paths) {
            // Clearing once per pass would leave keys from earlier files cached.
            if (!keepKeys)
                kb::Database::clearKeyCache();
            kb::Database db;
            db.open(p, QStringLiteral("Talvin"));
            benchmark::DoNotOptimize(db.scalar(QStringLiteral("SELECT 月度 FROM [M_管理]")));
        }
    }
    // Ten iterations over 12 files count as 120 opens, divided by the measured time.
    state.counters["months/s"] = benchmark::Counter(double(state.iterations()) * months.paths.size(),
                                                    benchmark::Counter::kIsRate);
}

void BM_OpenTwelveMonths_DerivingEachKey(benchmark::State &state) { openAll(state, false); }
void BM_OpenTwelveMonths_RememberedKey(benchmark::State &state) { openAll(state, true); }

BENCHMARK(BM_OpenTwelveMonths_DerivingEachKey)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenTwelveMonths_RememberedKey)->Unit(benchmark::kMillisecond);

} // namespace

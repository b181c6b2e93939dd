// The tally over the patients of up to twelve months: a practice's year of
// encrypted month databases made as the roll-over makes them (copies of one
// another, sharing their salt), each with its treated sheets, home visits and
// practitioner rows. Measured end to end: PrepareTally in mode 2 and
// BuildTallyRows into W_集計表 for every month, with the split between the fee
// calculation, the month-database reads and the work-database writes. Also the
// tally program's start-up with twelve month folders.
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

// Patient n: every second one acupuncture, home visits from three places in
// several visit groups with further practitioners, treated on most days.
fixture::Sheet patient(int n)
{
    fixture::Sheet s;
    s.id = QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
    s.treatment = n % 2;
    s.kind = 1 + n % 8;
    s.burden = n % 5;
    s.regions = 1 + n % 5;
    s.limbs = n % 3;
    s.artCode = 1 + n % 3;
    s.hotCompress = n % 3;
    s.visits = 1;
    s.clinicKm = 1.0;
    s.claimMonth = LastMonth;
    s.welfare = n % 4 == 0;
    s.selfPayKind = 1;
    s.report = n % 6 == 0;
    s.reportDay = 20;
    s.firstYear = 6, s.firstMonth = 12, s.firstDay = 2;
    s.places = {{QStringLiteral("自宅"), 2.5, 1}, {QStringLiteral("施設"), 6.0, 0}, {QStringLiteral("前の患家"), 3.0, 0}};
    for (int d = 1; d <= 31; ++d) {
        if ((d + n) % 7 == 6)
            continue;
        fixture::Day day;
        day.施術 = 1;
        day.施術B = d % 3 == 0;
        day.温罨 = d % 2;
        day.place = s.places[(d + n) % 3].name;
        day.group = d % 5;
        day.order = d % 4;
        s.days[d] = day;
    }
    return s;
}

// An installation whose current month is December 2024, with the eleven months
// before it as copies of the first month filled with `patients` sheets.
struct PracticeYear
{
    explicit PracticeYear(int patients) : install(LastMonth)
    {
        const QDate first = LastMonth.addMonths(-11);
        install.addMonth(first);
        {
            Database db = install.openMonth(first);
            Transaction tx(db);
            fixture::addInstitution(db, 1, QStringLiteral("浜田 健一"));
            for (int n = 0; n < patients; ++n)
                fixture::addSheet(db, patient(n));
            tx.commit();
        }
        for (int m = 1; m <= 11; ++m) {
            const QDate month = first.addMonths(m);
            QDir().mkpath(install.monthFolder(month));
            QFile::remove(install.monthDbPath(month));
            QFile::copy(install.monthDbPath(first), install.monthDbPath(month));
            Database db = install.openMonth(month);
            db.exec(QStringLiteral("UPDATE [M_管理] SET [月度]=?"), month);
        }
        settings.CurrentMonth = LastMonth;
        settings.CurrentMonthFolder = LastMonth.toString(QStringLiteral("yyyyMM"));
        settings.CurrentInstitutionId = QStringLiteral("1");
        settings.機関ID = 1;
        for (int m = 11; m >= 0; --m)
            months << LastMonth.addMonths(-m).toString(QStringLiteral("yyyyMM"));
        setApplicationPaths(install.root());
    }

    kb::test::TestInstall install;
    TallySettings settings;
    QStringList months; // oldest first, as the annual tally visits them
};

void BM_TallyYear(benchmark::State &state)
{
    const int patients = int(state.range(0));
    PracticeYear year(patients);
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
BENCHMARK(BM_TallyYear)->Arg(100)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    PracticeYear year(10);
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

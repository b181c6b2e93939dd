// The doctor master's reads over the month's sheets: the list of doctors with
// running consent and one doctor's consenting patients, for a master of 50
// doctors and one of 2,000 (a practice that has kept every doctor it ever
// met), each over the sheets of a month. Arguments: doctors, sheets.
#include "common/apppaths.h"
#include "masters/doctors/doctorstore.h"
#include "platform/database.h"
#include "testsupport/testsupport.h"

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

struct Fixture
{
    test::TestInstall install{QDate(2024, 10, 1)};
    Database month;
    Database work;

    Fixture(int doctorCount, int sheetCount)
    {
        GetApplicationPath();
        month = install.openMonth();
        work = install.openWork();
        WriteTransaction tx(month);
        for (int d = 1; d <= doctorCount; ++d)
            month.exec(QStringLiteral("INSERT INTO [M_主治者] VALUES(?,?,?,?,?,?)"),
                       QStringLiteral("%1").arg(d, 3, 10, QLatin1Char('0')), QStringLiteral("医師%1").arg(d), QStringLiteral("ｲｼ"), QStringLiteral("病院%1").arg(d),
                       QStringLiteral("汐見市"), QStringLiteral("0120"));
        // The sheets name doctors spread over the whole master.
        for (int p = 1; p <= sheetCount; ++p) {
            const QString id = QStringLiteral("%1").arg(p, 4, 10, QLatin1Char('0'));
            const int d = (p * 7) % doctorCount + 1;
            month.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID, 患者名) VALUES(?,?)"), id, QStringLiteral("患者"));
            month.exec(QStringLiteral("INSERT INTO [E_受療者票（傷病等）](患者ID, 同意医師名, 同意医師病院名, "
                                      "同意年月日（年号）, 同意年月日（年）, 同意年月日（月）, 同意年月日（日）, "
                                      "同意要加療期間年月日_至（年号）, 同意要加療期間年月日_至（年）, "
                                      "同意要加療期間年月日_至（月）, 同意要加療期間年月日_至（日）) "
                                      "VALUES(?,?,?,5,6,?,1,5,6,?,28)"),
                       id, QStringLiteral("医師%1").arg(d), QStringLiteral("病院%1").arg(d), p % 12 + 1, p % 12 + 1);
        }
        tx.commit();
    }
};

void masterSizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"doctors", "sheets"})->Args({50, 500})->Args({2000, 500})->Args({2000, 2000});
    b->Unit(benchmark::kMillisecond);
}

void BM_DoctorListWithRunningConsent(benchmark::State &state)
{
    Fixture f(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(doctors::fillDoctorList(f.month, f.work, false, QDate(2024, 10, 1)));
}
BENCHMARK(BM_DoctorListWithRunningConsent)->Apply(masterSizes);

void BM_ConsentingPatientsOfOneDoctor(benchmark::State &state)
{
    Fixture f(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            doctors::consentingPatients(f.month, QStringLiteral("医師8"), QStringLiteral("病院8")));
}
BENCHMARK(BM_ConsentingPatientsOfOneDoctor)->Apply(masterSizes);

} // namespace

// The month fee calculation: one patient-month with and without its work rows,
// a claim batch of 100 to 2,000 patients, and a year's tally of a 500-patient
// practice (month databases opened in turn).
#include "fees/claimsubtables.h"
#include "fees/copaymentstatement.h"
#include "fees/feecalc.h"
#include "fees/feerowwriter.h"
#include "fees/unitpricereader.h"
#include "platform/database.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

const QString kPassword = QStringLiteral("bench-password");

// A patient of the practice: every second one acupuncture, home visits from
// three places in several visit groups, treated on most days of a 31-day month.
void fillPatient(FeeCalcState &s, int n)
{
    s.clearPatientInputs();
    s.施術種別 = n % 2;
    s.料金FLG = n % 10 == 0 ? 1 : 0;
    s.ﾏｯｻｰｼﾞ部位数 = s.施術種別 == 0 ? 1 + n % 5 : 0;
    s.RegionSet1 = {1, 1, 0, 0, 0};
    s.変形徒手肢数 = s.施術種別 == 0 ? n % 3 : 0;
    s.鍼灸施術内容ｺｰﾄﾞ = 3;
    s.術数 = 2;
    s.温罨法等 = 1;
    s.往療種別 = 1;
    s.BurdenTenths = 1 + n % 3;
    s.まる福種別 = n % 4 == 0 ? 1 : 0;
    s.まる福自己負担 = 1;
    s.ReportFee = Money::fromYen(480);
    s.ReportIssueDay = 20;
    s.VisitPlaces[0] = {QStringLiteral("施術所"), QStringLiteral("岬野市1"), Distance::ofKm(0.5), 0};
    s.VisitPlaces[1] = {QStringLiteral("自宅"), QStringLiteral("岬野市2"), Distance::ofKm(2.5), 1};
    s.VisitPlaces[2] = {QStringLiteral("施設"), QStringLiteral("岬野市3"), Distance::ofWholeKm(6), 0};
    s.VisitPlaces[3] = {QStringLiteral("前の患家"), QStringLiteral("岬野市4"), Distance::ofWholeKm(3), 0};
    for (int i = 0; i < kDayCount; ++i) {
        DayRecord &d = s.Days[i];
        d.日 = i + 1;
        if ((i + n) % 7 == 6)
            continue;
        d.施術 = 1;
        d.施術B = i % 3 == 0;
        d.温罨 = i % 2;
        const int place = 1 + (i + n) % 3;
        const VisitPlace &p = s.VisitPlaces[place];
        d.前患家名 = p.前患家名;
        d.往療番号 = place;
        d.距離 = p.距離;
        d.住所 = p.住所;
        d.特別地域FLG = p.特別地域FLG;
        d.同一算定 = i % 5;
        d.往療順 = i % 4;
    }
}

// The month database of October 2024 and the work database, both as the
// schema makes them (the month with its own fee rows), unencrypted.
struct Practice
{
    Practice()
    {
        month.open(dir.filePath(QStringLiteral("month.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(month, QDate(2024, 10, 1));
        work.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createWorkTemplate(work);
    }
    QTemporaryDir dir;
    Database month;
    Database work;
};

void BM_CalcMonthFees_NoWorkRows(benchmark::State &state)
{
    Practice p;
    FeeCalcState s;
    s.CurrentMonth = QStringLiteral("2024/10/01");
    fillPatient(s, 2);
    UnitPriceReader prices(p.month);
    for (auto _ : state) {
        prices.load(s);
        MonthFeeRows rows = computeMonthFees(s, QStringLiteral("0001"), s.CurrentMonth);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["patient_months"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalcMonthFees_NoWorkRows);

void BM_CalcMonthFees_WithWorkRows(benchmark::State &state)
{
    Practice p;
    FeeCalcState s;
    s.CurrentMonth = QStringLiteral("2024/10/01");
    fillPatient(s, 2);
    UnitPriceReader prices(p.month);
    FeeRowWriter rows(p.work);
    WriteTransaction tx(p.work);
    std::int64_t n = 0;
    for (auto _ : state) {
        CalcMonthFees(s, prices, rows, QStringLiteral("0001"), s.CurrentMonth);
        if (++n % 500 == 0)
            p.work.execScript(QStringLiteral("DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O]"));
    }
    tx.commit();
    state.counters["patient_months"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalcMonthFees_WithWorkRows);

// The patients of a claim batch in October 2024, calculated one after another
// with their work rows and claim sub-tables, the rows of earlier patients kept.
struct ClaimBatch
{
    ClaimBatch() : prices(p.month), rows(p.work), claims(p.work)
    {
        s.CurrentMonth = QStringLiteral("2024/10/01");
        s.往療基準距離 = 4;
    }

    // Patient n; with preparedOnce on the run's ClaimSubTableWriter, otherwise
    // through BuildClaimSubTables, which prepares its statements per patient.
    QString addPatient(int n, bool preparedOnce = true)
    {
        fillPatient(s, n);
        const QString id = QString::number(n).rightJustified(4, QLatin1Char('0'));
        CalcMonthFees(s, prices, rows, id, s.CurrentMonth);
        if (preparedOnce)
            claims.write(s, id);
        else
            BuildClaimSubTables(s, p.work, id);
        return id;
    }

    Practice p;
    UnitPriceReader prices;
    FeeRowWriter rows;
    ClaimSubTableWriter claims;
    FeeCalcState s;
};

// A claim batch as batch printing runs it: the work tables emptied once, then
// every patient, all in one transaction. The time per patient must not grow
// with the size of the batch.
void claimBatch(benchmark::State &state, bool preparedOnce)
{
    ClaimBatch b;
    const int patients = int(state.range(0));
    for (auto _ : state) {
        WriteTransaction tx(b.p.work);
        b.p.work.execScript(QStringLiteral(
            "DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O]; DELETE FROM [R_レセプト（施術日）];"
            "DELETE FROM [R_レセプト（施術内容）]; DELETE FROM [R_レセプト（往療）];"
            "DELETE FROM [R_レセプト（マッサージ）]; DELETE FROM [R_レセプト（鍼灸）];"));
        for (int n = 0; n < patients; ++n)
            b.addPatient(n, preparedOnce);
        tx.commit();
    }
    state.counters["patients"] =
        benchmark::Counter(double(state.iterations()) * patients, benchmark::Counter::kIsRate);
}

void BM_ClaimBatch(benchmark::State &state)
{
    claimBatch(state, true);
}
BENCHMARK(BM_ClaimBatch)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ClaimBatch_StatementsPerPatient(benchmark::State &state)
{
    claimBatch(state, false);
}
BENCHMARK(BM_ClaimBatch_StatementsPerPatient)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The month co-payment statement of a claim batch: one row per claim row, its
// totals from the patient's claim sub-tables and day rows.
void BM_MonthCopaymentStatement(benchmark::State &state)
{
    ClaimBatch b;
    const int patients = int(state.range(0));
    {
        WriteTransaction tx(b.p.work);
        Statement claimRow = b.p.work.prepare(QStringLiteral(
            "INSERT INTO [R_レセプト](患者ID, 患者名, 施術種別, 施術日数, 一部負担額, 施術総料金) VALUES(?,?,?,?,?,?)"));
        for (int n = 0; n < patients; ++n) {
            const QString id = b.addPatient(n);
            claimRow.reset();
            claimRow.bindAll(id, QStringLiteral("患者") + id, b.s.施術種別, b.s.施術日数, b.s.一部負担額,
                             b.s.施術総料金);
            claimRow.exec();
        }
        tx.commit();
    }
    for (auto _ : state)
        BuildCopaymentStatement(b.s, b.p.work, 0, 0);
    state.counters["patients"] =
        benchmark::Counter(double(state.iterations()) * patients, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MonthCopaymentStatement)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// Twelve encrypted month databases of 2024 (copied from one another, as the
// roll-over makes them), for the tally loops below.
QStringList yearOfMonths(const QString &dataFolder)
{
    QStringList months;
    const QString first = dataFolder + QStringLiteral("/202401/ケルボラ.dat");
    QDir().mkpath(dataFolder + QStringLiteral("/202401"));
    {
        Database db;
        db.open(first, kPassword, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(db, QDate(2024, 1, 1));
    }
    months << first;
    for (int m = 2; m <= 12; ++m) {
        const QString folder = dataFolder + QStringLiteral("/2024%1").arg(m, 2, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        QFile::copy(first, folder + QStringLiteral("/ケルボラ.dat"));
        months << folder + QStringLiteral("/ケルボラ.dat");
    }
    return months;
}

// A year's tally of a practice: the month databases opened in turn, the
// patients of each month calculated, the work rows emptied per month as the
// tally does between its runs. With preparedOnce the price statements are
// prepared once per month database and the inserts once per run; without, every
// patient's call prepares its own (the one-call form of CalcMonthFees).
void tallyYear(benchmark::State &state, bool preparedOnce)
{
    Practice p;
    const QStringList months = yearOfMonths(p.dir.filePath(QStringLiteral("Data")));
    FeeCalcState s;
    const int patients = int(state.range(0));
    for (auto _ : state) {
        FeeRowWriter rows(p.work);
        for (int m = 0; m < months.size(); ++m) {
            Database month;
            month.open(months[m], kPassword, Database::OpenMode::ReadOnly);
            UnitPriceReader prices(month);
            ReadTransaction monthRead(month); // one read transaction for the month's patients
            s.CurrentMonth = QStringLiteral("2024/%1/01").arg(m + 1, 2, 10, QLatin1Char('0'));
            WriteTransaction tx(p.work);
            p.work.execScript(QStringLiteral("DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O]"));
            for (int n = 0; n < patients; ++n) {
                fillPatient(s, n);
                const QString id = QString::number(n).rightJustified(4, QLatin1Char('0'));
                if (preparedOnce)
                    CalcMonthFees(s, prices, rows, id, s.CurrentMonth);
                else
                    CalcMonthFees(s, month, p.work, id, s.CurrentMonth);
            }
            tx.commit();
        }
    }
    state.counters["patient_months"] =
        benchmark::Counter(double(state.iterations()) * patients * 12, benchmark::Counter::kIsRate);
}

void BM_TallyYear500Patients(benchmark::State &state)
{
    tallyYear(state, true);
}
BENCHMARK(BM_TallyYear500Patients)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TallyYear500Patients_StatementsPerPatient(benchmark::State &state)
{
    tallyYear(state, false);
}
BENCHMARK(BM_TallyYear500Patients_StatementsPerPatient)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// The month fee calculation: one patient-month with and without its work rows,
// and a year's tally of a 500-patient practice (month databases opened in turn).
#include "fees/feecalc.h"
#include "platform/database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

const QString kPassword = QStringLiteral("bench-password");

QString sqlFile(const char *name)
{
    QFile f(QStringLiteral(KB_SOURCE_DIR "/schema/sql/") + QString::fromLatin1(name));
    if (!f.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("cannot read ") + f.fileName());
    return QString::fromUtf8(f.readAll());
}

void createFeeTables(Database &db)
{
    db.execScript(QStringLiteral(
        "CREATE TABLE [M_マッサージ料金]([料金FLG] INTEGER, [部位数] INTEGER, [初回料金] CURRENCY,"
        " [温罨料金] CURRENCY, [温電料金] CURRENCY, [通所] CURRENCY, [訪問1] CURRENCY, [訪問2] CURRENCY,"
        " [訪問3] CURRENCY, [訪問4] CURRENCY, [変形徒手料金] CURRENCY);"
        "CREATE TABLE [M_鍼灸料金]([料金FLG] INTEGER, [術数] CURRENCY, [初回料金] CURRENCY, [通所] CURRENCY,"
        " [訪問1] CURRENCY, [訪問2] CURRENCY, [訪問3] CURRENCY, [訪問4] CURRENCY, [電療料金] CURRENCY);"
        "CREATE TABLE [M_往療料金]([料金FLG] INTEGER, [料金ID] INTEGER, [開始距離] DOUBLE,"
        " [終了距離] DOUBLE, [往療料金] CURRENCY, [特別地域加算] INTEGER);"));
    Transaction tx(db);
    for (int flg = 0; flg <= 1; ++flg) {
        for (int parts = 1; parts <= 5; ++parts)
            db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] VALUES(?,?,0,125,180,?,2750,2750,1600,910,450)"),
                    flg, parts, 450 * parts);
        db.exec(QStringLiteral("INSERT INTO [M_鍼灸料金] VALUES(?,1,1610,1610,3140,3140,2005,1235,34)"), flg);
        db.exec(QStringLiteral("INSERT INTO [M_鍼灸料金] VALUES(?,2,1610,1770,3300,3300,2165,1395,34)"), flg);
        db.exec(QStringLiteral("INSERT INTO [M_往療料金] VALUES(?,1,0,4,2300,300)"), flg);
        db.exec(QStringLiteral("INSERT INTO [M_往療料金] VALUES(?,2,4.01,16,2550,0)"), flg);
    }
    tx.commit();
}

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
    s.VisitPlaces[0] = {QStringLiteral("施術所"), QStringLiteral("岬野市1"), 0.5, 0};
    s.VisitPlaces[1] = {QStringLiteral("自宅"), QStringLiteral("岬野市2"), 2.5, 1};
    s.VisitPlaces[2] = {QStringLiteral("施設"), QStringLiteral("岬野市3"), 6, 0};
    s.VisitPlaces[3] = {QStringLiteral("前の患家"), QStringLiteral("岬野市4"), 3, 0};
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

struct Practice
{
    Practice()
    {
        month.open(dir.filePath(QStringLiteral("month.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        createFeeTables(month);
        work.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        work.execScript(sqlFile("work_tables.sql"));
        work.execScript(sqlFile("work_fees.sql"));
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
    for (auto _ : state) {
        LoadUnitPrices(s, p.month);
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
    p.work.execScript(QStringLiteral("BEGIN"));
    std::int64_t n = 0;
    for (auto _ : state) {
        CalcMonthFees(s, p.month, p.work, QStringLiteral("0001"), s.CurrentMonth);
        if (++n % 500 == 0)
            p.work.execScript(QStringLiteral("DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O]"));
    }
    p.work.execScript(QStringLiteral("COMMIT"));
    state.counters["patient_months"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalcMonthFees_WithWorkRows);

// A year's tally: twelve encrypted month databases (copied from one another, as
// the roll-over makes them), each opened in turn; 500 patients a month, the work
// rows emptied per month as the tally does between its runs.
void BM_TallyYear500Patients(benchmark::State &state)
{
    Practice p;
    const QString data = p.dir.filePath(QStringLiteral("Data"));
    QStringList months;
    {
        const QString first = data + QStringLiteral("/202401/ケルボラ.dat");
        QDir().mkpath(data + QStringLiteral("/202401"));
        Database db;
        db.open(first, kPassword, Database::OpenMode::ReadWriteCreate);
        createFeeTables(db);
        db.close();
        months << first;
        for (int m = 2; m <= 12; ++m) {
            const QString folder = data + QStringLiteral("/2024%1").arg(m, 2, 10, QLatin1Char('0'));
            QDir().mkpath(folder);
            QFile::copy(first, folder + QStringLiteral("/ケルボラ.dat"));
            months << folder + QStringLiteral("/ケルボラ.dat");
        }
    }
    FeeCalcState s;
    const int patients = int(state.range(0));
    for (auto _ : state) {
        for (int m = 0; m < months.size(); ++m) {
            Database month;
            month.open(months[m], kPassword, Database::OpenMode::ReadOnly);
            s.CurrentMonth = QStringLiteral("2024/%1/01").arg(m + 1, 2, 10, QLatin1Char('0'));
            Transaction tx(p.work);
            p.work.execScript(QStringLiteral("DELETE FROM [R_施術録（裏面）M]; DELETE FROM [R_施術録（裏面）O]"));
            for (int n = 0; n < patients; ++n) {
                fillPatient(s, n);
                CalcMonthFees(s, month, p.work, QString::number(n).rightJustified(4, QLatin1Char('0')),
                              s.CurrentMonth);
            }
            tx.commit();
        }
    }
    state.counters["patient_months"] =
        benchmark::Counter(double(state.iterations()) * patients * 12, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TallyYear500Patients)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

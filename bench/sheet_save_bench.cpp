// One save of a full patient sheet on an encrypted month database of 300
// sheets: 31 treated days, 30 home-visit places, and a doctor and an insurer
// the masters do not hold yet, so every step of the transaction runs. Also the
// save of a loaded sheet, which first checks the stored rows against the
// digest taken at the load and digests what it stored, and the digest alone.
#include "platform/database.h"
#include "platform/messageservice.h"
#include "schema/schema.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kb;
using namespace kb::sheet;

namespace {

const QString kPassword = QStringLiteral("bench-password");

SheetSnapshot fullSheet(int patient)
{
    SheetSnapshot s;
    MainValues &m = s.main;
    m.患者ID = QStringLiteral("%1").arg(patient, 4, 10, QLatin1Char('0'));
    m.患者名 = QStringLiteral("受療者 %1").arg(patient);
    m.カナ = QStringLiteral("ｼﾞｭﾘｮｳｼｬ");
    m.Opt_女性 = patient % 2;
    m.Opt_男性 = !m.Opt_女性;
    m.年号CD = QStringLiteral("3");
    m.年 = QStringLiteral("20");
    m.月 = QStringLiteral("5");
    m.日 = QStringLiteral("12");
    m.続柄 = QStringLiteral("本人");
    m.保険種別 = QStringLiteral("国保");
    m.保険種別CD = QStringLiteral("2");
    m.Opt_負担1割 = true;
    m.まる福 = 0;
    m.Opt_自己負担なし = true;
    m.Opt_マッサージ = true;
    m.マッサージ部位数 = QStringLiteral("5");
    m.マッサージ部位数2 = QStringLiteral("2");
    m.Chk_変右上肢 = true;
    m.Opt_温罨法 = true;
    m.Opt_往療あり = true;
    m.往療理由 = QStringLiteral("歩行困難");
    m.Chk_往療理由1 = true;
    m.距離_施術所 = QStringLiteral("3.5");
    m.一括出力FLG = true;
    s.technique.転帰 = 0;
    s.technique.集計月度 = QDate(2024, 10, 1);
    s.technique.提出回数 = QStringLiteral("1");
    s.technique.w_INDEX = 30;
    for (int day = 0; day < 31; ++day) {
        s.technique.days << DayCell{true, day % 2 == 0, true, true, days::TreatmentMark::FirstSet, days::VisitGroup::Group1,
                                    QStringLiteral("患家%1").arg(1 + day % 30), QStringLiteral("0")};
    }
    for (int row = 1; row <= 30; ++row) {
        s.visitRows << VisitWorkRow{row, QString(), QStringLiteral("患家%1").arg(row),
                                    QStringLiteral("岬野市本町%1").arg(row), Distance::ofKm(1.5 + row), row % 2};
    }
    s.sick.傷病名 = QStringLiteral("腰痛症");
    s.sick.主要症状 = QStringLiteral("疼痛");
    s.sick.同意医師名 = QStringLiteral("医師 %1").arg(patient);
    s.sick.同意医師病院名 = QStringLiteral("岬野病院");
    s.sick.初療年号CD = s.sick.同意年号CD = QStringLiteral("5");
    s.sick.初療年 = s.sick.同意年 = QStringLiteral("6");
    s.sick.初療月 = s.sick.同意月 = QStringLiteral("4");
    s.sick.初療日 = s.sick.同意日 = QStringLiteral("1");
    s.insurance.被保険者名 = m.患者名;
    s.insurance.保険者番号 = QStringLiteral("39%1").arg(patient, 4, 10, QLatin1Char('0'));
    s.insurance.保険者名 = QStringLiteral("保険者 %1").arg(patient);
    s.insurance.人体図.fill(true);
    s.insurance.人体図2.fill(true);
    s.CurrentInstitutionId = QStringLiteral("1");
    s.CurrentMonth = QStringLiteral("2024/10/01");
    s.today = QDate(2024, 10, 31);
    return s;
}

// A month database of 300 full sheets.
struct FilledMonth
{
    QTemporaryDir dir;
    Database db;
    bool filled = false;

    FilledMonth()
    {
        MessageService::setScripted(true);
        db.open(dir.filePath(QStringLiteral("ケルボラ.dat")), kPassword, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(db, QDate(2024, 10, 1));
        for (int patient = 1; patient <= 300; ++patient) {
            if (saveSheetRows(db, parseSheet(fullSheet(patient))).result != 0)
                return;
        }
        filled = true;
    }

    // Whether the month is there to measure on; a benchmark without it is skipped.
    bool ready(benchmark::State &state) const
    {
        if (!filled)
            state.SkipWithError("the month could not be filled");
        return filled;
    }
};

void BM_SaveFullSheet(benchmark::State &state)
{
    FilledMonth month;
    if (!month.ready(state))
        return;
    Database &db = month.db;
    int n = 0;
    for (auto _ : state) {
        // Each save names a doctor and an insurer the masters do not hold yet.
        SheetSnapshot s = fullSheet(150);
        s.sick.同意医師名 = QStringLiteral("新しい医師 %1").arg(n);
        s.insurance.保険者番号 = QStringLiteral("38%1").arg(n, 6, 10, QLatin1Char('0'));
        ++n;
        if (saveSheetRows(db, parseSheet(s)).result != 0) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    state.counters["saves"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveFullSheet)->Unit(benchmark::kMillisecond);

// Saves of a loaded sheet, one after another, as the sheet program makes them:
// each carries the digest the last one left, is checked against the stored
// rows before they are replaced, and digests what it stored.
void BM_SaveLoadedSheet(benchmark::State &state)
{
    FilledMonth month;
    if (!month.ready(state))
        return;
    SheetSnapshot s = fullSheet(150);
    s.loadedDigest = storedSheetDigest(month.db, s.main.患者ID);
    for (auto _ : state) {
        const SaveOutcome outcome = saveSheetRows(month.db, parseSheet(s));
        if (outcome.result != 0) {
            state.SkipWithError("the save failed");
            return;
        }
        s.loadedDigest = outcome.storedDigest;
    }
}
BENCHMARK(BM_SaveLoadedSheet)->Unit(benchmark::kMillisecond);

// The digest a load takes of one full sheet's stored rows.
void BM_StoredSheetDigest(benchmark::State &state)
{
    FilledMonth month;
    if (!month.ready(state))
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(storedSheetDigest(month.db, QStringLiteral("0150")));
}
BENCHMARK(BM_StoredSheetDigest)->Unit(benchmark::kMillisecond);

} // namespace

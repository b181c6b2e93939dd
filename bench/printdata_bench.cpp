// Print data of a whole batch: the claim rows, then the record back pages,
// for the patients of a month who all have home visits (the demo practice's
// visiting patients, copied up to the batch size), on an encrypted month
// database as the programs open it. Then the condition statements of a batch,
// each looking back over 24 earlier month databases on disk.
#include "common/eradate.h"
#include "common/monthdb.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/printdatacontext.h"
#include "printdata/documentdata.h"
#include "printdata/receiptcheck.h"
#include "printdata/recordbackdata.h"
#include "platform/database.h"
#include "schema/demo.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

const QString kPassword = QStringLiteral("bench-password");

const char *const kSheetTables[] = {"E_受療者票", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）",
                                    "E_受療者票（保険証）", "E_受療者票（人体図）", "E_往療"};

struct Batch
{
    explicit Batch(int patients)
    {
        const QDate month(2024, 10, 1);
        monthDb.open(dir.filePath(QStringLiteral("month.dat")), kPassword, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(monthDb, month);
        schema::addDemoPractice(monthDb, month, month);
        copyVisitingPatients(patients);
        workDb.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createWorkTemplate(workDb);

        ctx.MonthConnection = &monthDb;
        ctx.WorkConnection = &workDb;
        ctx.readInstitution();
    }

    // Replaces the demo sheets by `patients` copies of its visiting patients.
    void copyVisitingPatients(int patients)
    {
        WriteTransaction tx(monthDb);
        QStringList templates;
        {
            Statement st = monthDb.prepare(QStringLiteral(
                "SELECT 患者ID FROM [E_受療者票] WHERE 往療種別=1 ORDER BY 患者ID"));
            while (st.step())
                templates << st.text(0);
        }
        for (const char *t : kSheetTables) {
            const QString table = QString::fromUtf8(t);
            QString columns;
            for (const QString &c : monthDb.columnNames(table))
                columns += QStringLiteral(", ") + (c == QStringLiteral("患者ID") ? QStringLiteral("?") : quoteIdentifier(c));
            Statement copy = monthDb.prepare(QStringLiteral("INSERT INTO %1 SELECT %2 FROM %1 WHERE 患者ID=?")
                                                 .arg(quoteIdentifier(table), columns.mid(2)));
            for (int n = 0; n < patients; ++n) {
                copy.reset();
                copy.bindAll(QStringLiteral("9%1").arg(n, 3, 10, QLatin1Char('0')), templates[n % templates.size()]);
                copy.exec();
            }
            monthDb.exec(QStringLiteral("DELETE FROM %1 WHERE 患者ID<'9'").arg(quoteIdentifier(table)));
        }
        monthDb.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=1"));
        tx.commit();
    }

    QTemporaryDir dir;
    Database monthDb;
    Database workDb;
    PrintDataContext ctx;
};

void BM_BatchClaimAndBackPage(benchmark::State &state)
{
    const int patients = int(state.range(0));
    Batch batch(patients);
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        BuildClaimData(batch.ctx, QString());
        BuildRecordBackData(batch.ctx, QString());
    }
    state.counters["patients"] = benchmark::Counter(double(state.iterations()) * patients,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchClaimAndBackPage)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The look at a batch's receipts before they are shown: every receipt's
// stored values read back from the month, once the print's tables are filled.
void BM_BatchReceiptCheck(benchmark::State &state)
{
    const int patients = int(state.range(0));
    Batch batch(patients);
    batch.monthDb.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=1"));
    BuildClaimData(batch.ctx, QString());
    BuildReceiptData(batch.ctx, QString());
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        benchmark::DoNotOptimize(receiptRefusal(batch.monthDb, batch.workDb, true));
    }
    state.counters["patients"] = benchmark::Counter(double(state.iterations()) * patients,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchReceiptCheck)->Arg(300)->Arg(3000)->Unit(benchmark::kMillisecond);

void BM_OnePatientClaim(benchmark::State &state)
{
    Batch batch(300);
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        BuildClaimData(batch.ctx, QStringLiteral("9150"));
    }
}
BENCHMARK(BM_OnePatientClaim)->Unit(benchmark::kMillisecond);

// A data folder of 24 earlier months, each with 512 sheets: the batch
// patients treated on 15 days (never frequent, so every look-back opens all
// 24 months) and other patients; claim rows of the batch in the work database.
struct LookBackBatch
{
    explicit LookBackBatch(int patients)
    {
        const QDate current(2024, 10, 1);
        // Each month is a copy of the one before, as the roll-over makes it,
        // so all share one key salt.
        const QString data = dir.filePath(QStringLiteral("Data"));
        const QString first = makeMonth(data, current.addMonths(-24), patients);
        for (int back = 23; back >= 1; --back) {
            const QString folder = data + u'/' + current.addMonths(-back).toString(QStringLiteral("yyyyMM"));
            QDir().mkpath(folder);
            QFile::copy(first, folder + QStringLiteral("/ケルボラ.dat"));
        }
        monthDb.open(dir.filePath(QStringLiteral("month.dat")), databasePassword(), Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(monthDb, current);
        workDb.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createWorkTemplate(workDb);
        {
            WriteTransaction tx(workDb);
            for (int n = 0; n < patients; ++n) {
                const QString id = QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
                workDb.exec(QStringLiteral("INSERT INTO [R_レセプト] (患者ID, 患者名, 生年月日（西暦）, 初療年月日（西暦）)"
                                           " VALUES(?,?,'1940/04/01','2020/01/10')"),
                            id, patientName(n));
                workDb.exec(QStringLiteral("INSERT INTO [W_一括出力・状態記入書] VALUES(?)"), id);
            }
            tx.commit();
        }
        ctx.MonthConnection = &monthDb;
        ctx.WorkConnection = &workDb;
        ctx.readInstitution();
        ctx.CurrentMonth = QStringLiteral("2024/10/01");
        ctx.DataFolder = data;
    }

    static QString patientName(int n) { return QStringLiteral("頻回 患者%1").arg(n); }

    static QString makeMonth(const QString &data, const QDate &m, int patients)
    {
        const QString folder = data + u'/' + m.toString(QStringLiteral("yyyyMM"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/ケルボラ.dat");
        Database db;
        db.open(path, databasePassword(), Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(db, m);
        WriteTransaction tx(db);
        QString columns = QStringLiteral("患者ID"), values = QStringLiteral("?");
        for (int d = 1; d <= 15; ++d) {
            columns += QStringLiteral(", 施術%1").arg(d);
            values += QStringLiteral(", 1");
        }
        Statement sheet = db.prepare(QStringLiteral(
            "INSERT INTO [E_受療者票](患者ID, 患者名, 生年月日（年号）, 生年月日（年）, 生年月日（月）, 生年月日（日）) "
            "VALUES(?,?,3,15,4,1)"));
        Statement days = db.prepare(QStringLiteral("INSERT INTO [E_受療者票（施術）](%1) VALUES(%2)").arg(columns, values));
        for (int n = 0; n < 512; ++n) {
            const QString id = QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0'));
            sheet.reset();
            sheet.bindAll(id, n < patients ? patientName(n) : QStringLiteral("他 患者%1").arg(n));
            sheet.exec();
            days.reset();
            days.bind(1, id);
            days.exec();
        }
        tx.commit();
        return path;
    }

    QTemporaryDir dir;
    Database monthDb;
    Database workDb;
    PrintDataContext ctx;
};

// Second argument 1: every build derives the months' key afresh, as the
// first build after the program starts does; 0: the key is remembered.
void BM_ConditionReportLookBack(benchmark::State &state)
{
    const int patients = int(state.range(0));
    const bool freshKeys = state.range(1) != 0;
    LookBackBatch batch(patients);
    BuildConditionReportData(batch.ctx, QString());
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        if (freshKeys) {
            state.PauseTiming();
            Database::clearKeyCache();
            state.ResumeTiming();
        }
        BuildConditionReportData(batch.ctx, QString());
    }
    state.counters["patients"] = benchmark::Counter(double(state.iterations()) * patients,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConditionReportLookBack)
    ->Args({10, 0})
    ->Args({30, 0})
    ->Args({30, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

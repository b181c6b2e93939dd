// Print data of a whole batch: the claim rows, then the record back pages,
// for the patients of a month who all have home visits (the demo practice's
// visiting patients, copied up to the batch size), on an encrypted month
// database as the programs open it.
#include "printdata/claimdata.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordbackdata.h"
#include "platform/database.h"
#include "schema/demo.h"
#include "schema/schema.h"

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
        Transaction tx(monthDb);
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
        BuildClaimData(batch.ctx, QString());
        BuildRecordBackData(batch.ctx, QString());
    }
    state.counters["patients"] = benchmark::Counter(double(state.iterations()) * patients,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchClaimAndBackPage)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_OnePatientClaim(benchmark::State &state)
{
    Batch batch(300);
    for (auto _ : state)
        BuildClaimData(batch.ctx, QStringLiteral("9150"));
}
BENCHMARK(BM_OnePatientClaim)->Unit(benchmark::kMillisecond);

} // namespace

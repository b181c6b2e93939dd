// The updater's database part over an installation of 36 month databases of
// 300 sheets each at today's layout (MigrateAlways, the layout check and the
// validation of every view, one transaction per database): once with months
// copied from one another, which share their key salt, once with every month
// made apart. Each iteration starts with no remembered key, as a run does.
#include "platform/database.h"
#include "testsupport/testsupport.h"
#include "updater/updaterun.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

const QDate Current(2024, 12, 1);
constexpr int Months = 36;
constexpr int Sheets = 300;

void addSheets(Database &db, int count)
{
    Transaction tx(db);
    Statement sheet = db.prepare(QStringLiteral(
        "INSERT INTO [E_受療者票] ([患者ID], [患者名], [施術種別], [機関ID], [保険種別ｺｰﾄﾞ], [福祉施術所名FLG]) "
        "VALUES (?, ?, ?, 1, 2, NULL)"));
    const QStringList parts = {QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（施術）"),
                               QStringLiteral("E_受療者票（往療順）"), QStringLiteral("E_受療者票（保険証）"),
                               QStringLiteral("E_受療者票（人体図）")};
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        sheet.bindAll(id, QStringLiteral("患者") + id, i % 2);
        sheet.exec();
        sheet.reset();
        for (const QString &table : parts)
            db.exec(QStringLiteral("INSERT INTO %1 ([患者ID]) VALUES (?)").arg(quoteIdentifier(table)), id);
    }
    tx.commit();
}

void runOverMonths(benchmark::State &state, bool copied)
{
    test::TestInstall install(Current);
    if (!install.isValid()) {
        state.SkipWithError(qPrintable(install.error()));
        return;
    }
    {
        Database db = install.openMonth();
        addSheets(db, Sheets);
    }
    for (int offset = 1; offset < Months; ++offset) {
        const QDate month = Current.addMonths(-offset);
        if (copied) {
            QDir().mkpath(install.monthFolder(month));
            QFile::copy(install.monthDbPath(), install.monthDbPath(month));
            install.openMonth(month).exec(QStringLiteral("UPDATE [M_管理] SET [月度]=?"), month);
        } else {
            install.addMonth(month);
            Database db = install.openMonth(month);
            addSheets(db, Sheets);
        }
    }
    bool ok = true;
    for (auto _ : state) {
        Database::clearKeyCache();
        ok = updater::migrateMonthDatabases(install.root(), updater::updateVersion()).ok && ok;
    }
    if (!ok)
        state.SkipWithError("a month database failed");
    state.counters["databases/s"] = benchmark::Counter(double(Months), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_UpdateRunCopiedMonths(benchmark::State &state) { runOverMonths(state, true); }
void BM_UpdateRunMonthsMadeApart(benchmark::State &state) { runOverMonths(state, false); }
BENCHMARK(BM_UpdateRunCopiedMonths)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_UpdateRunMonthsMadeApart)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

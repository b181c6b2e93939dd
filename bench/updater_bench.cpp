// The updater's database part over an installation of 36 month databases of
// 300 sheets each at today's layout (MigrateAlways, the layout check and the
// validation of every view, one transaction per database): once with months
// copied from one another, which share their key salt, once with every month
// made apart. Each iteration starts with no remembered key, as a run does.
// Then the migrations on one month database of 2024/10 with 500 sheets: the
// 2024/10 migration from the layout before it (a distance look-up for every
// home visit), and the whole chain from the oldest layout with the layout check.
#include "common/monthdb.h"
#include "platform/database.h"
#include "schema/schema.h"
#include "updater/layoutcheck.h"
#include "updater/migration.h"
#include "updater/tests/fixtures.h"
#include "testsupport/testsupport.h"
#include "updater/updaterun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVariantMap>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

const QDate Current(2024, 12, 1);
constexpr int Months = 36;
constexpr int Sheets = 300;
constexpr int Sheets500 = 500;

void addSheets(Database &db, int count)
{
    WriteTransaction tx(db);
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

// One month database of 2024/10 with 500 sheets, at the layout before 2024/10
// or at the oldest layout; home visits on most days (a look-up each in the
// 2024/10 migration), dates of 平成31 and deformity limbs for the loops of the
// older migrations.
void addOldSheets(Database &db, int count)
{
    WriteTransaction tx(db);
    for (int i = 1; i <= count; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        QVariantMap sheet{{QStringLiteral("患者名"), QStringLiteral("患者") + id}, {QStringLiteral("施術種別"), i % 2},
                          {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), i % 6 + 1}, {QStringLiteral("施術所距離"), 2.5},
                          {QStringLiteral("機関ID"), 1}, {QStringLiteral("変形徒手肢数"), i % 5},
                          {QStringLiteral("領収書（年号）"), 4}, {QStringLiteral("領収書（年）"), QStringLiteral("31")},
                          {QStringLiteral("領収書（月）"), QStringLiteral("6")}};
        updater::test::addSheet(db, id, sheet);
        QStringList places;
        for (int d = 1; d <= 25; ++d)
            places << QStringLiteral("[前患家名%1]=%2").arg(d).arg(d % 3 == 0 ? QStringLiteral("'施術所'") : QStringLiteral("'宅'"));
        db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE [患者ID]=?").arg(places.join(u',')), id);
        db.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID], [行], [前患家名], [距離]) VALUES (?, 1, '宅', 1.5)"), id);
        db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [同意年月日（年号）]=4, [同意年月日（年）]=31, "
                               "[同意年月日（月）]=7 WHERE [患者ID]=?"),
                id);
    }
    tx.commit();
}

// Runs `migrate` on the database in a transaction that is rolled back, so
// that every iteration starts from the same layout.
template<typename Migrate>
void migrateAndRollBack(benchmark::State &state, bool oldest, Migrate migrate)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath(QStringLiteral("ケルボラ.dat")), databasePassword(), Database::OpenMode::ReadWriteCreate);
    const QDate month(2024, 10, 1);
    if (oldest)
        updater::test::createMonthOldest(db, month);
    else
        updater::test::createMonthBefore20241001(db, month);
    addOldSheets(db, Sheets500);
    for (auto _ : state) {
        WriteTransaction tx(db);
        updater::MigrationContext context(tx, month);
        migrate(db, context);
        tx.rollback();
    }
    state.counters["sheets"] = Sheets500;
}

void BM_Migration20241001(benchmark::State &state)
{
    migrateAndRollBack(state, false, [](Database &, updater::MigrationContext &c) { updater::MigrateBefore20241001(c); });
}

void BM_ChainFromTheOldestLayout(benchmark::State &state)
{
    migrateAndRollBack(state, true, [](Database &db, updater::MigrationContext &c) {
        for (const updater::MigrationStep &step : updater::migrationTable())
            step.run(c);
        updater::checkLayout(db, schema::monthTableDeclarations(), schema::monthViewDefinitions());
        updater::validateViews(db, schema::monthViewDefinitions());
    });
}
BENCHMARK(BM_Migration20241001)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ChainFromTheOldestLayout)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace

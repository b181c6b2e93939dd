// The monthly roll-over of a 500-patient month: copy under a read transaction,
// the resets of every sheet in one transaction, VACUUM and the rename (lists off).
#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/database.h"
#include "rollover/rolloverrun.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFileInfo>

#include <benchmark/benchmark.h>

using namespace kb;

namespace {

constexpr int PatientCount = 500;
// Each table here needs a 患者ID whose text casts to a number, since growToPatientCount() makes the
// new IDs by adding to it.
const QStringList SheetTables = {
    QStringLiteral("E_受療者票"), QStringLiteral("E_受療者票（傷病等）"), QStringLiteral("E_受療者票（施術）"),
    QStringLiteral("E_受療者票（往療順）"), QStringLiteral("E_受療者票（保険証）"), QStringLiteral("E_受療者票（人体図）"),
    QStringLiteral("E_往療"),
};

// Copies the demo practice's sheets under new patient IDs until the month holds PatientCount.
void growToPatientCount(Database &db)
{
    // The count also serves as the highest ID, so the demo IDs have to run from 1 to demo without
    // gaps. It must be above zero, because the offset below grows by it.
    const int demo = int(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toLongLong());
    WriteTransaction tx(db);
    for (const QString &table : SheetTables) {
        QStringList rest = db.columnNames(table);
        rest.removeAll(QStringLiteral("患者ID"));
        // The same bracketed list fills the INSERT columns and the SELECT, so values keep their
        // columns whatever order the table has.
        for (QString &column : rest)
            column = QLatin1Char('[') + column + QLatin1Char(']');
        // Only IDs up to ?3 are sources, so rows added by an earlier offset are not copied again,
        // and ?4 cuts the last round short. With 120 demo sheets the offsets are 120, 240, 360 and
        // 480, and the last takes just IDs 1 to 20, giving 0481 to 0500.
        const QString sql = QStringLiteral("INSERT INTO [%1] ([患者ID], %2) SELECT printf(?1, CAST([患者ID] AS INTEGER) + ?2), %2 "
                                           "FROM [%1] WHERE CAST([患者ID] AS INTEGER) <= ?3 AND CAST([患者ID] AS INTEGER) + ?2 <= ?4")
                                .arg(table, rest.join(QStringLiteral(", ")));
        for (int offset = demo; offset < PatientCount; offset += demo)
            db.exec(sql, QStringLiteral("%04d"), offset, demo, PatientCount);
    }
    tx.commit();
}

void BM_MonthlyRollOver500Patients(benchmark::State &state)
{
    const QDate latest(2024, 5, 1);
    test::TestInstall install(latest, test::TestInstall::Demo);
    if (!install.isValid()) {
        state.SkipWithError(qPrintable(install.error()));
        return;
    }
    GetApplicationPath();
    {
        // The inner scope destroys this connection before the timed runs start on the month's
        // file.
        Database db = install.openMonth();
        growToPatientCount(db);
    }
    const QString source = install.monthDbPath();
    const QString target = install.monthFolder(latest.addMonths(1));

    rollover::RolloverSetup setup;
    setup.installFolder = appPaths().InstallFolder;
    setup.dataFolder = appPaths().DataFolder;
    setup.latestFolder = latest.toString(QStringLiteral("yyyyMM"));
    setup.latestMonth = latest;
    setup.newMonth = latest.addMonths(1);
    Database work = install.openWork();

    qint64 after = 0;
    for (auto _ : state) {
        // A program run derives the key once; so does each iteration.
        Database::clearKeyCache();
        const rollover::RolloverOutcome outcome = rollover::RunMonthlyRollOver(setup, work, {});
        // SkipWithError does not leave a range-for loop by itself, hence the break.
        if (!outcome.succeeded) {
            state.SkipWithError(qPrintable(outcome.failure));
            break;
        }
        // The size is read before the folder goes. Removing the folder lets the next pass create
        // June 2024 from May again, and neither step is timed.
        state.PauseTiming();
        after = QFileInfo(install.monthDbPath(setup.newMonth)).size();
        QDir(target).removeRecursively();
        state.ResumeTiming();
    }
    Database check = install.openMonth();
    state.counters["patients"] = double(check.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toLongLong());
    state.counters["bytes_before"] = double(QFileInfo(source).size());
    state.counters["bytes_after"] = double(after);
}
BENCHMARK(BM_MonthlyRollOver500Patients)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

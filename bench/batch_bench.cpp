// The batch-printing program on a month of 500 batch patients at 2024/09, so
// that every document group has sheets: half massage, half acupuncture, 12 to
// 24 treated days, a third with home visits, a tenth with a welfare kind (1 to
// 5), a tenth with a treatment report, a tenth needing a condition statement,
// all seven claim families. The sheets are copies of the demo practice's, so
// the printing benchmarks can build from the same month.
#include "batch/sheetcounts.h"
#include "platform/database.h"
#include "schema/demo.h"
#include "schema/schema.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

using namespace kb;

namespace {

const QString kPassword = QStringLiteral("bench-password");
const QDate kMonth(2024, 9, 1);

const char *const kSheetTables[] = {"E_受療者票", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）",
                                    "E_受療者票（保険証）", "E_受療者票（人体図）", "E_往療"};

struct BatchMonth
{
    explicit BatchMonth(int patients)
    {
        monthDb.open(dir.filePath(QStringLiteral("month.dat")), kPassword, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(monthDb, kMonth);
        schema::addDemoPractice(monthDb, kMonth, kMonth);
        generate(patients);
        workDb.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createWorkTemplate(workDb);
    }

    // Demo sheets of one treatment kind, with or without home visits.
    std::map<std::pair<int, bool>, QStringList> templates()
    {
        std::map<std::pair<int, bool>, QStringList> t;
        Statement st = monthDb.prepare(QStringLiteral("SELECT 患者ID, 施術種別, 往療種別 FROM [E_受療者票] ORDER BY 患者ID"));
        while (st.step())
            t[{int(st.integer(1)), st.integer(2) > 0}] << st.text(0);
        return t;
    }

    void generate(int patients)
    {
        Transaction tx(monthDb);
        const auto groups = templates();
        std::vector<Statement> copies;
        for (const char *t : kSheetTables) {
            const QString table = QString::fromUtf8(t);
            QString columns;
            for (const QString &c : monthDb.columnNames(table))
                columns += QStringLiteral(", ") + (c == QStringLiteral("患者ID") ? QStringLiteral("?") : quoteIdentifier(c));
            copies.push_back(monthDb.prepare(QStringLiteral("INSERT INTO %1 SELECT %2 FROM %1 WHERE 患者ID=?")
                                              .arg(quoteIdentifier(table), columns.mid(2))));
        }
        QStringList dayColumns;
        for (int d = 1; d <= 31; ++d)
            dayColumns << QStringLiteral("[施術%1]=?, [施術B%1]=0").arg(d);
        Statement days = monthDb.prepare(
            QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE 患者ID=?").arg(dayColumns.join(QStringLiteral(", "))));
        Statement sheet = monthDb.prepare(QStringLiteral(
            "UPDATE [E_受療者票] SET 保険種別ｺｰﾄﾞ=?, まる福種別=?, 一括出力FLG=1, 機関ID=1 WHERE 患者ID=?"));
        Statement illness = monthDb.prepare(QStringLiteral(
            "UPDATE [E_受療者票（傷病等）] SET 施術報告書FLG=?, 初療年月日（年号）=5, 初療年月日（年）=?, "
            "初療年月日（月）=?, 初療年月日（日）=1 WHERE 患者ID=?"));

        for (int n = 0; n < patients; ++n) {
            const int kind = n % 2;
            const bool visits = n % 3 == 0;
            auto found = groups.find({kind, visits});
            if (found == groups.end())
                found = groups.find({kind, !visits});
            const QString from = found->second[(n / 6) % found->second.size()];
            const QString id = QStringLiteral("9%1").arg(n, 3, 10, QLatin1Char('0'));
            for (Statement &copy : copies) {
                copy.reset();
                copy.bindAll(id, from);
                copy.exec();
            }
            const bool condition = n % 10 == 3;
            const int treated = condition ? 20 : 12 + n % 13;
            days.reset();
            for (int d = 1; d <= 31; ++d)
                days.bind(d, d <= treated ? 1 : 0);
            days.bind(32, id);
            days.exec();
            sheet.reset();
            sheet.bindAll(1 + n % 7, n % 10 == 0 ? 1 + (n / 10) % 5 : 0, id);
            sheet.exec();
            // A first visit in 令和4 (2022) needs the statement; one in this month does not.
            illness.reset();
            illness.bindAll(n % 20 == 0 || n % 20 == 15 ? 1 : 0, condition ? 4 : 6, condition ? 1 : 9, id);
            illness.exec();
        }
        for (const char *t : kSheetTables)
            monthDb.exec(QStringLiteral("DELETE FROM %1 WHERE 患者ID<'9'").arg(quoteIdentifier(QString::fromUtf8(t))));
        tx.commit();
    }

    QTemporaryDir dir;
    Database monthDb;
    Database workDb;
};

void BM_Recount500(benchmark::State &state)
{
    BatchMonth month(500);
    const batch::SheetCounts check = batch::recountSheets(month.monthDb, month.workDb, kMonth);
    for (const batch::DocumentGroupInfo &g : batch::documentGroups()) {
        if (check[g.group] == 0) {
            state.SkipWithError("a document group has no sheet");
            return;
        }
    }
    for (auto _ : state) {
        batch::setBatchFlags(month.monthDb, 1, true);
        benchmark::DoNotOptimize(batch::recountSheets(month.monthDb, month.workDb, kMonth));
    }
    state.counters["conditionStatements"] = check[batch::DocumentGroup::ConditionStatement];
}
BENCHMARK(BM_Recount500)->Unit(benchmark::kMillisecond);

} // namespace

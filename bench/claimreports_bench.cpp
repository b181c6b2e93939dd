// The builders of the claims agent's reports over the W_集計表 of a busy
// month: nine visited months of 500 sheets each (4,500 rows) with every
// insurance system, reimbursement insurers, other prefectures and insurers
// marked for summary sheets. Only the builder is timed; the tally run that
// fills W_集計表 is measured by tally_bench. Each iteration starts from the
// same 4,500 rows, since the builders delete the rows their report leaves out.
#include "common/eradate.h"
#include "platform/database.h"
#include "tally/applicationtallies.h"
#include "tally/summaryreports.h"
#include "testsupport/testsupport.h"

#include <benchmark/benchmark.h>

#include <iterator>

using namespace kb;
using namespace kb::tally;

namespace {

// The 集計月度 of every row and the newest visited month. The other eight run backwards from it, so
// the oldest 月度 is "202402".
const QDate October(2024, 10, 1);
// The prefecture number handed to the builders as the practice's own. It matches 請求先県番号 of every
// entry in Systems but two: "00000000" gives "00" and "130013" gives "13".
const QString Own = QStringLiteral("39");
constexpr int Months = 9;
constexpr int SheetsPerMonth = 500;

// 印刷順 with its insurance kind and insurer number.
struct System
{
    int printOrder;
    int kind;
    const char *insurer;
};
// Dealt out in turn by n % 10, so each entry gets 50 of a month's 500 sheets and 450 of the 4,500
// rows. Adding or removing an entry shifts the mix of every report.
const System Systems[] = {
    {4, 2, "390013"},   {4, 2, "390021"}, {4, 3, "67390012"}, {5, 1, "39390015"}, {3, 5, "01390016"},
    {2, 6, "06390018"}, {1, 7, "31390012"}, {1, 4, "32390011"}, {9, 8, "00000000"}, {4, 2, "130013"},
};

struct BusyMonth
{
    BusyMonth() : install(October)
    {
        work = install.openWork();
        // One transaction covers all the inserts and the copy below, so SQLite does not commit row
        // by row.
        WriteTransaction tx(work);
        Statement insert = work.prepare(QStringLiteral(
            "INSERT INTO [W_集計表]([月度], [集計月度], [患者ID], [患者名], [施術種別], [保険種別ｺｰﾄﾞ], [保険種別名], "
            "[本人・家族], [年齢FLG], [負担割合], [まる福種別], [保険者番号], [保険者名], [施術日数], [一部負担額], "
            "[施術総料金], [ﾏｯｻｰｼﾞ金額], [温罨金額], [鍼金額], [電療金額], [返戻FLG], [印刷順], [請求先保険者番号], "
            "[請求先保険者名], [請求先県番号], [総括票FLG], [償還FLG]) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        for (int m = 0; m < Months; ++m) {
            for (int n = 0; n < SheetsPerMonth; ++n) {
                const System &s = Systems[n % std::size(Systems)];
                const QString insurer = QString::fromLatin1(s.insurer);
                // Six-digit numbers get two leading zeros, which puts the prefecture in the third
                // and fourth digits for both lengths: "130013" becomes "00130013" and mid(2, 2)
                // reads "13".
                const QString padded = insurer.rightJustified(8, u'0');
                // Since 5 and 2 both divide the ten systems, an entry of Systems has the same
                // burden code and treatment on all its sheets: "06390018", at index 5, is always
                // code 0 and treatment 1.
                const int burdenCode = n % 5;
                const int tenths[] = {1, 3, 3, 2, 2}, ages[] = {1, 1, 0, 2, 1};
                const int treatment = n % 2;
                // Runs from 1,500 to 2,943 yen and repeats every 40 sheets.
                const Money fee = Money::fromYen(1500 + 37 * (n % 40));
                // SQLite refuses new bindings on a statement that has been stepped and not reset.
                insert.reset();
                // The values follow the column list above by position. Patients "0001" to "0500"
                // recur in every visited month. Print order 5 is billed to "39390000", yet keeps
                // the name and prefecture of its own insurer.
                insert.bindAll(October.addMonths(-m).toString(QStringLiteral("yyyyMM")), October,
                               QStringLiteral("%1").arg(n + 1, 4, 10, QLatin1Char('0')), QStringLiteral("患者%1").arg(n),
                               treatment, s.kind, QStringLiteral("種別%1").arg(s.kind), n % 3 == 0 ? 1 : 0,
                               ages[burdenCode], tenths[burdenCode], n % 4 == 0 ? 1 : 0, insurer,
                               QStringLiteral("保険者%1").arg(insurer), 8, Money::fromYen(450), fee,
                               treatment == 0 ? fee : Money(), treatment == 0 ? Money::fromYen(100) : Money(),
                               treatment == 1 ? fee : Money(), treatment == 1 ? Money::fromYen(33) : Money(),
                               n % 50 == 0 ? 1 : 0, s.printOrder, s.printOrder == 5 ? QStringLiteral("39390000") : insurer,
                               QStringLiteral("請求先%1").arg(insurer), padded.mid(2, 2), n % 7 == 0 ? 0 : 1,
                               n % 23 == 0 ? 1 : 0);
                insert.exec();
            }
        }
        // The untouched copy that restore() refills from.
        work.execScript(QStringLiteral("CREATE TABLE [W_集計表原本] AS SELECT * FROM [W_集計表]"));
        tx.commit();
    }

    // W_集計表 as the tally run left it, the report's table empty.
    void restore(const QString &table)
    {
        // SELECT * matches columns by position, which holds because the copy was created from this
        // same table.
        WriteTransaction tx(work);
        work.execScript(QStringLiteral("DELETE FROM [W_集計表]; INSERT INTO [W_集計表] SELECT * FROM [W_集計表原本]; "
                                       "DELETE FROM %1")
                            .arg(quoteIdentifier(table)));
        tx.commit();
    }

    // Declared before work, so the database is closed before the installation goes.
    kb::test::TestInstall install;
    Database work;
};

// `table` must be the one `build` fills: it is emptied before each build and counted at the end.
template<typename Build>
void runBuilder(benchmark::State &state, const QString &table, Build build)
{
    BusyMonth month;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        state.PauseTiming();
        month.restore(table);
        state.ResumeTiming();
        build(month.work);
    }
    state.counters["rows"] = double(Months * SheetsPerMonth);
    // Counts the last iteration's report only; a zero here shows a builder that found nothing to
    // report.
    state.counters["report_rows"] =
        month.work.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(table)))->toDouble();
}

void BM_LateElderlyApplication(benchmark::State &state)
{
    runBuilder(state, QStringLiteral("R_月計帳（後高申請集計表）"),
               [](Database &w) { BuildLateElderlyApplicationTable(w, Own); });
}
// Real time also includes waits for the disk, which CPU time would leave out.
BENCHMARK(BM_LateElderlyApplication)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NhiApplication(benchmark::State &state)
{
    runBuilder(state, QStringLiteral("R_月計帳（国保申請集計表）"), [](Database &w) { BuildNhiApplicationTable(w, Own); });
}
BENCHMARK(BM_NhiApplication)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FederationTotals(benchmark::State &state)
{
    runBuilder(state, QStringLiteral("R_月計帳（国保連合集計表）"),
               [](Database &w) { BuildFederationTotalsTable(w, Own); });
}
BENCHMARK(BM_FederationTotals)->Unit(benchmark::kMillisecond)->UseRealTime();

// This builder takes the tally month in place of the prefecture; October matches all 4,500 rows.
void BM_SummaryList(benchmark::State &state)
{
    runBuilder(state, QStringLiteral("R_月計帳（総括表）"), [](Database &w) { BuildSummaryListTable(w, October); });
}
BENCHMARK(BM_SummaryList)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SummarySheet1(benchmark::State &state)
{
    runBuilder(state, QStringLiteral("R_月計帳（総括票1）"), [](Database &w) { BuildSummarySheet1Table(w, Own); });
}
BENCHMARK(BM_SummarySheet1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SummarySheet2(benchmark::State &state)
{
    runBuilder(state, QStringLiteral("R_月計帳（総括票2）"), [](Database &w) { BuildSummarySheet2Table(w, Own); });
}
BENCHMARK(BM_SummarySheet2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The batch-printing program on a month of 500 batch patients at 2024/09, so
// that every document group has sheets: half massage, half acupuncture, 12 to
// 24 treated days, a third with home visits, a tenth with a welfare kind (1 to
// 5), a tenth with a treatment report, a tenth needing a condition statement,
// all seven claim families. The sheets are copies of the demo practice's, so
// the printing benchmarks can build from the same month.
#include "batch/batchrun.h"
#include "batch/issuelist.h"
#include "batch/receiptbatch.h"
#include "batch/sheetcounts.h"
#include "bench/benchapp.h"
#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/monthdb.h"
#include "fees/copaymentstatement.h"
#include "platform/database.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/documentdata.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "report/printreport.h"
#include "schema/demo.h"
#include "schema/schema.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>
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
    explicit BatchMonth(int patients, const QString &path = QString())
    {
        monthDb.open(path.isEmpty() ? dir.filePath(QStringLiteral("month.dat")) : path,
                     path.isEmpty() ? kPassword : databasePassword(), Database::OpenMode::ReadWriteCreate);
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
        WriteTransaction tx(monthDb);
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
    const batch::SheetCounts check = batch::recountSheets(month.monthDb, kMonth);
    for (const batch::DocumentGroupInfo &g : batch::documentGroups()) {
        if (check[g.group] == 0) {
            state.SkipWithError("a document group has no sheet");
            return;
        }
    }
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        batch::setBatchFlags(month.monthDb, 1, true);
        benchmark::DoNotOptimize(batch::recountSheets(month.monthDb, kMonth));
    }
    state.counters["conditionStatements"] = check[batch::DocumentGroup::ConditionStatement];
}
BENCHMARK(BM_Recount500)->Unit(benchmark::kMillisecond);

// The batch run on an installation: the month of 500 batch patients in
// Data/202409, 24 earlier months copied from it (the condition statement looks
// back over them), the real templates in Reports/, and the program's values as
// its start-up reads them.
struct BatchInstallation
{
    BatchInstallation()
        : root(dir.path() + QStringLiteral("/install")),
          month(500, makeFolder(root + QStringLiteral("/Data/202409")) + QStringLiteral("/ケルボラ.dat"))
    {
        benchApplication();
        setApplicationPaths(root + u'/');
        month.monthDb.close();
        for (int back = 1; back <= 24; ++back) {
            const QString folder = makeFolder(root + QStringLiteral("/Data/") + kMonth.addMonths(-back).toString(QStringLiteral("yyyyMM")));
            QFile::copy(root + QStringLiteral("/Data/202409/ケルボラ.dat"), folder + QStringLiteral("/ケルボラ.dat"));
        }
        month.monthDb.open(root + QStringLiteral("/Data/202409/ケルボラ.dat"), databasePassword(), Database::OpenMode::ReadWrite);
        schema::createFormStyleDatabase(month.workDb);
        makeFolder(root + QStringLiteral("/Exe"));
        test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), appPaths().ReportsFolder,
                                     {QStringLiteral("printdata"), QStringLiteral("batch")});
        values.print.MonthConnection = &month.monthDb;
        values.print.WorkConnection = &month.workDb;
        values.print.DataFolder = root + QStringLiteral("/Data");
        values.ﾚｾﾌﾟﾄ様式 = 1;
        batch::loadInstitution(values, 1);
        counts = batch::recountSheets(month.monthDb, kMonth);
        // Listed as the batch run lists them before it builds the statements.
        for (const QString &id : std::as_const(counts.conditionStatements))
            month.workDb.exec(QStringLiteral("INSERT INTO [W_一括出力・状態記入書] VALUES(?)"), id);
    }

    static QString makeFolder(const QString &path)
    {
        QDir().mkpath(path);
        return path;
    }

    QTemporaryDir dir;
    QString root;
    BatchMonth month;
    batch::BatchValues values;
    batch::SheetCounts counts;
};

// The shared data of a run and the own data of the breakdowns, the condition
// statements and the co-payment statement, for all 500 batch patients.
void BM_BatchPrepare(benchmark::State &state)
{
    BatchInstallation inst;
    PrintDataContext &ctx = inst.values.print;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        BuildRecordFrontData(ctx, QString());
        BuildClaimData(ctx, QString());
        BuildRecordBackData(ctx, QString());
        BuildVisitBreakdownData(ctx, QString());
        BuildVisitBreakdownData(ctx, QString());
        BuildConditionReportData(ctx, QString());
        BuildCopaymentStatement(ctx.FeeState, *ctx.WorkConnection, 0, 0);
    }
    state.counters["patients"] = benchmark::Counter(double(state.iterations()) * 500, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchPrepare)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole preview run with all 17 groups ticked, every document written as
// a PDF file by the recording mode.
void BM_BatchPreviewAll(benchmark::State &state)
{
    BatchInstallation inst;
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    batch::BatchRunWindow window;
    window.isTicked = [](batch::DocumentGroup) { return true; };
    window.countCaption = [](batch::DocumentGroup) { return QStringLiteral("500枚"); };
    window.conditionStatements = inst.counts.conditionStatements;
    int pages = 0;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        ReportRecorder::clear();
        if (batch::runBatchPreview(inst.values, window) != batch::BatchRunEnd::Completed) {
            state.SkipWithError("the run did not complete");
            break;
        }
        for (const ReportCallRecord &r : ReportRecorder::calls())
            pages += r.pageCount;
    }
    ReportRecorder::stop();
    state.counters["pages"] = benchmark::Counter(double(pages) / double(std::max<qint64>(1, state.iterations())));
    state.counters["pagesPerSecond"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchPreviewAll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The receipt batch of 500 patients to PDF: claims, receipts, the zero
// filter and the one report.
void BM_ReceiptBatch(benchmark::State &state)
{
    BatchInstallation inst;
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    int pages = 0;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        ReportRecorder::clear();
        if (!batch::PrintReceiptBatch(inst.values, QStringLiteral("プレビュー"), true, nullptr)) {
            state.SkipWithError("no receipt printed");
            break;
        }
        pages += ReportRecorder::lastCall().pageCount;
    }
    ReportRecorder::stop();
    state.counters["pages"] = benchmark::Counter(double(pages) / double(std::max<qint64>(1, state.iterations())));
}
BENCHMARK(BM_ReceiptBatch)->Unit(benchmark::kMillisecond)->Iterations(2);

// The issue list of 500 batch patients, a third of them untreated this month,
// each looked up in the previous month.
void BM_IssueList(benchmark::State &state)
{
    BatchInstallation inst;
    inst.month.monthDb.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術1=0, 施術2=0, 施術3=0, 施術4=0, "
                                           "施術5=0, 施術6=0, 施術7=0, 施術8=0, 施術9=0, 施術10=0, 施術11=0, 施術12=0, "
                                           "施術13=0, 施術14=0, 施術15=0, 施術16=0, 施術17=0, 施術18=0, 施術19=0, "
                                           "施術20=0, 施術21=0, 施術22=0, 施術23=0, 施術24=0, 施術25=0 "
                                           "WHERE CAST(SUBSTR(患者ID, 2) AS INTEGER) % 3 = 1"));
    batch::IssueListBuild build;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        build = batch::buildIssueList(inst.month.monthDb, inst.month.workDb, inst.values.CurrentMonth(), 1);
    }
    if (build.previous != batch::PreviousMonthCheck::Checked)
        state.SkipWithError("the previous month was not checked");
    state.counters["rows"] = build.rows;
    state.counters["patients"] = benchmark::Counter(double(state.iterations()) * build.rows, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IssueList)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

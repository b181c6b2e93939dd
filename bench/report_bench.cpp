// Pages per second of a form-like document (one page per patient, a few
// hundred fields, ruled cells) rendered to PDF. Goal: 500 pages per second on
// one core (run it pinned: taskset -c N).
#include "report/reportdocument.h"
#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/printfolders.h"
#include "report/printworktables.h"
#include "platform/database.h"
#include "platform/money.h"
#include "schema/schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Where the benchmarks write their PDF files: a fresh temporary folder, or the
// folder KERBORA_BENCH_PDF_DIR names, to compare the output of two builds
// (pdftotext -bbox, pdftoppm).
QString pdfPath(const QTemporaryDir &dir, const QString &name)
{
    const QString kept = qEnvironmentVariable("KERBORA_BENCH_PDF_DIR");
    return kept.isEmpty() ? dir.filePath(name) : QDir(kept).filePath(name);
}

// A claim-like page: a header block of lookups, then a 31-day grid of ten
// columns filled from the group's rows, ruled with repeated lines.
QString formTemplate()
{
    QString t = QStringLiteral(R"(
[report]
paper = A4
font = ＭＳ Ｐ明朝
size = 8
[data]
table = 明細
sort = 患者ID, 日
group = 患者ID
newpage = yes
[lookup H]
table = 患者
link = 患者ID
[groupheader]
height = 270
text x=0 y=0 w=190 h=10 size=14 align=center "療養費支給申請書（サンプル）"
box x=0 y=12 w=190 h=40 width=0.3
)");
    for (int i = 0; i < 24; ++i) {
        t += QStringLiteral("text x=%1 y=%2 w=20 h=5 \"項目%3\"\n").arg(2 + (i % 4) * 47).arg(14 + (i / 4) * 6).arg(i);
        t += QStringLiteral("field x=%1 y=%2 w=25 h=5 from=H 値%3\n").arg(22 + (i % 4) * 47).arg(14 + (i / 4) * 6).arg(i % 6);
    }
    const char *cols[] = {"日", "施術", "施術B", "温罨", "往療", "距離", "金額", "負担", "備考", "区分"};
    for (int c = 0; c < 10; ++c) {
        t += QStringLiteral("text x=%1 y=55 w=19 h=5 align=center \"%2\"\n").arg(c * 19).arg(QString::fromUtf8(cols[c]));
        t += QStringLiteral("field x=%1 y=60 w=19 h=6.5 rows=31 pitch=6.5 align=right %2 %3\n")
                 .arg(c * 19)
                 .arg(c == 6 || c == 7 ? QStringLiteral("format=\"#,##0\"") : QString())
                 .arg(QString::fromUtf8(cols[c]));
        t += QStringLiteral("line x1=%1 y1=55 x2=%1 y2=261.5 width=0.1\n").arg(c * 19);
    }
    t += QStringLiteral("line x1=0 y1=60 x2=190 y2=60 rows=32 pitch=6.5 width=0.1\n");
    t += QStringLiteral("field x=120 y=262 w=40 h=6 sum=yes format=\"#,##0円\" 金額\n");
    return t;
}

kb::ReportData formData(int patients)
{
    kb::ReportData d;
    d.main.name = QStringLiteral("明細");
    d.main.columns = {QStringLiteral("患者ID"), QStringLiteral("日"), QStringLiteral("施術"), QStringLiteral("施術B"),
                      QStringLiteral("温罨"), QStringLiteral("往療"), QStringLiteral("距離"), QStringLiteral("金額"),
                      QStringLiteral("負担"), QStringLiteral("備考"), QStringLiteral("区分")};
    d.lookups[QStringLiteral("H")].name = QStringLiteral("患者");
    d.lookups[QStringLiteral("H")].columns = {QStringLiteral("患者ID"), QStringLiteral("値0"), QStringLiteral("値1"),
                                              QStringLiteral("値2"), QStringLiteral("値3"), QStringLiteral("値4"),
                                              QStringLiteral("値5")};
    for (int p = 0; p < patients; ++p) {
        const QString id = QStringLiteral("%1").arg(p + 1, 4, 10, QChar(u'0'));
        d.lookups[QStringLiteral("H")].rows.append({id, QStringLiteral("岬野 太郎%1").arg(p), QStringLiteral("06123456"),
                                                    QStringLiteral("記号１２３"), QStringLiteral("腰痛症、右膝関節症"),
                                                    QDate(1950, 4, 30), qint64(3)});
        for (int day = 1; day <= 31; ++day) {
            d.main.rows.append({id, qint64(day), qint64(1), qint64(day % 2), qint64(0), QStringLiteral("訪１"),
                                2.5, QVariant::fromValue(kb::Money::fromYen(4350 + day)),
                                QVariant::fromValue(kb::Money::fromYen(435)), QStringLiteral("特記事項なし"),
                                QStringLiteral("○")});
        }
    }
    return d;
}

void BM_FormPagesToPdf(benchmark::State &state)
{
    const int pages = int(state.range(0));
    const kb::TemplateParseResult parsed = kb::parseReportTemplate(formTemplate());
    if (!parsed.report) {
        state.SkipWithError(parsed.error.toUtf8().constData());
        return;
    }
    kb::ReportData data = formData(pages);
    data.prepare(*parsed.report);
    const kb::ReportDocument doc(*parsed.report, data, {});
    QTemporaryDir dir;
    const QString path = pdfPath(dir, QStringLiteral("form%1.pdf").arg(pages));
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        QString error;
        if (!doc.writePdf(path, QStringLiteral("bench"), &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.counters["pages_per_second"] = benchmark::Counter(double(doc.pageCount()) * state.iterations(),
                                                            benchmark::Counter::kIsRate);
    state.counters["fields_per_page"] = 24 + 310 + 1;
}
BENCHMARK(BM_FormPagesToPdf)->Arg(20)->Arg(100)->Unit(benchmark::kMillisecond);

// Layout alone (reading the template, sorting, cutting pages), without drawing.
void BM_FormLayout(benchmark::State &state)
{
    const kb::TemplateParseResult parsed = kb::parseReportTemplate(formTemplate());
    const kb::ReportData source = formData(int(state.range(0)));
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        kb::ReportData data = source;
        data.prepare(*parsed.report);
        const kb::ReportDocument doc(*parsed.report, std::move(data), {});
        benchmark::DoNotOptimize(doc.pageCount());
    }
}
BENCHMARK(BM_FormLayout)->Arg(100)->Unit(benchmark::kMillisecond);

// The claim form of the system as a batch preview prints it: 300 patients'
// claim rows and sub-tables in a work database, the template read, the rows of
// one insurance system selected, laid out and written to PDF. One patient is
// the print window's single claim (the document's own set-up, such as which
// texts can take each other's room, counts in full); 100 is the size to count
// instructions at (valgrind --tool=callgrind … --benchmark_filter=ClaimPreview/100
// --benchmark_min_time=1x, and ReportDocument::writePdf's inclusive count
// divided by the pages).
void BM_ClaimPreviewToPdf(benchmark::State &state)
{
    const int patients = int(state.range(0));
    QTemporaryDir dir;
    kb::Database db;
    db.open(dir.filePath(QStringLiteral("Work.mdb")), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    kb::schema::createWorkTemplate(db);
    kb::WriteTransaction fill(db);
    for (int p = 0; p < patients; ++p) {
        const QString id = QStringLiteral("%1").arg(p + 1, 4, 10, QChar(u'0'));
        db.exec(QStringLiteral("INSERT INTO [R_レセプト] (患者ID, 患者名, 施術種別, 保険制度, 保険者番号, 被保険者証記号, "
                               "被保険者証番号, 傷病名（表示）, 腰痛症FLG, 転帰, 施術日数, 施術開始日（年号）, 施術開始日, "
                               "施術終了日（年号）, 施術終了日, 施術総料金, 一部負担額, 施術所名, 施術者名, ﾚｾﾌﾟﾄ摘要) "
                               "VALUES (?, ?, ?, '国民健保', '138123', '記12', '345', '腰痛症', 1, 1, 8, '令和', '070301', "
                               "'令和', '070331', 12345, 3704, 'みさき治療院', '岬 一郎', '週二回の往療')"),
                id, QStringLiteral("岬野 太郎%1").arg(p), p % 2);
        for (const char *sub : {"R_レセプト（施術日）", "R_レセプト（施術内容）", "R_レセプト（往療）", "R_レセプト（マッサージ）",
                                "R_レセプト（鍼灸）"})
            db.exec(QStringLiteral("INSERT INTO [%1] (患者ID) VALUES (?)").arg(QString::fromUtf8(sub)), id);
    }
    db.exec(QStringLiteral("UPDATE [R_レセプト（施術日）] SET 日3 = '○', 日10 = '○', 日17 = '○'"));
    db.exec(QStringLiteral("UPDATE [R_レセプト（施術内容）] SET 施術1通所単価 = 450, 施術1通所回数 = 8, 施術1通所金額 = 3600"));
    fill.commit();
    const kb::TemplateParseResult parsed =
        kb::loadReportTemplate(QStringLiteral(KERBORA_SOURCE_DIR "/printdata/templates/R_レセプト.rpt"));
    if (!parsed.report) {
        state.SkipWithError(parsed.error.toUtf8().constData());
        return;
    }
    const QHash<QString, QVariant> formulas = {{QStringLiteral("保険制度"), QStringLiteral("国民健保")},
                                               {QStringLiteral("月度（年号）"), QStringLiteral("令和")}};
    const QString path = pdfPath(dir, QStringLiteral("claims.pdf"));
    int pages = 0;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        QString error;
        std::optional<kb::ReportData> data = kb::loadReportData(db, *parsed.report, &error);
        if (!data) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const kb::ReportDocument doc(*parsed.report, std::move(*data), formulas);
        pages = doc.pageCount();
        if (!doc.writePdf(path, QStringLiteral("レセプト"), &error))
            state.SkipWithError(error.toUtf8().constData());
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_second"] = benchmark::Counter(double(pages) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ClaimPreviewToPdf)->Arg(1)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {

// The work tables of one print. The first print of a program copies
// ZWork.mdb into a scratch folder of its own, opens it (reading its whole
// schema) and attaches the form-style and postal databases as the programs'
// work connection has them; each print after it takes that copy, emptied.
// `first` makes every print a first one (the template is touched each time).
void printWorkTables(benchmark::State &state, bool first)
{
    QTemporaryDir install;
    QDir().mkpath(install.filePath(QStringLiteral("Exe")));
    kb::setApplicationPaths(install.path() + u'/');
    kb::Database shared;
    {
        kb::Database z;
        z.open(kb::PrintWorkTables::templatePath(), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createWorkTemplate(z);
    }
    for (const char *linked : {"様式設定.mdb", "郵便番号.mdb"}) {
        kb::Database db;
        db.open(install.filePath(QStringLiteral("Exe/") + QString::fromUtf8(linked)), std::nullopt,
                kb::Database::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    }
    QFile::copy(kb::PrintWorkTables::templatePath(), kb::appPaths().WorkDbPath);
    shared.open(kb::appPaths().WorkDbPath);
    shared.attach(install.filePath(QStringLiteral("Exe/様式設定.mdb")), QStringLiteral("formstyle"));
    shared.attach(install.filePath(QStringLiteral("Exe/郵便番号.mdb")), QStringLiteral("postal"));
    QDateTime stamp = QDateTime::currentDateTime();
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        if (first) {
            state.PauseTiming();
            QFile z(kb::PrintWorkTables::templatePath());
            z.open(QIODevice::ReadWrite);
            z.setFileTime(stamp = stamp.addSecs(1), QFileDevice::FileModificationTime);
            state.ResumeTiming();
        }
        kb::PrintWorkTables tables(&shared);
        tables.work().exec(QStringLiteral("INSERT INTO [R_レセプト](患者ID) VALUES ('0001')"));
    }
    state.counters["templateKB"] = double(QFileInfo(kb::PrintWorkTables::templatePath()).size()) / 1024.0;
}

void BM_PrintWorkTables_First(benchmark::State &state) { printWorkTables(state, true); }
void BM_PrintWorkTables_Next(benchmark::State &state) { printWorkTables(state, false); }
BENCHMARK(BM_PrintWorkTables_First)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintWorkTables_Next)->Unit(benchmark::kMillisecond);

// The clean-up every program's start runs (removeEndedPrintFolders) where no
// print left anything: a temporary folder of `range(0)` other entries, and
// the folder of Work.mdb.
void BM_StartRemovesEndedPrintFolders(benchmark::State &state)
{
    QTemporaryDir temp;
    QTemporaryDir install;
    for (int i = 0; i < state.range(0); ++i) {
        QFile entry(temp.filePath(QStringLiteral("entry-%1").arg(i)));
        entry.open(QIODevice::WriteOnly);
    }
    QDir().mkpath(install.filePath(QStringLiteral("Exe")));
    kb::setApplicationPaths(install.path() + u'/');
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    for (auto _ : state)
        benchmark::DoNotOptimize(kb::removeEndedPrintFolders());
    qputenv("TMPDIR", savedTemp);
}
BENCHMARK(BM_StartRemovesEndedPrintFolders)->Arg(50)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

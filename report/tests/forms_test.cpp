// The document templates of the system: every folder's templates checked
// against a fresh work database, and the patients' forms printed from demo
// rows and from the blank-form placeholder rows.
#include "report/printreport.h"
#include "report/reportdata.h"
#include "report/reportdocument.h"
#include "report/reporttemplate.h"
#include "report/tests/drawnpage.h"
#include "report/tests/pdftext.h"
#include "common/apppaths.h"
#include "common/textentry.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/money.h"
#include "schema/schema.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>

namespace kb {
namespace {

QString sourceDir()
{
    return qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR));
}

QString nfkc(const QString &s)
{
    QString t = s.normalized(QString::NormalizationForm_KC);
    t.remove(u' ');
    return t;
}

// Every template of every source folder, by its path under the folder.
QMap<QString, QStringList> templatesByName()
{
    QMap<QString, QStringList> out;
    const QDir root(sourceDir());
    for (const QString &sub : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = root.filePath(sub + QStringLiteral("/templates"));
        if (!QFileInfo(folder).isDir())
            continue;
        QDirIterator it(folder, {QStringLiteral("*.rpt")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            out[QDir(folder).relativeFilePath(path)].append(path);
        }
    }
    return out;
}

// The formula fields each patient document declares, exactly (the printing
// programs set them by name).
const QMap<QString, QStringList> &expectedFormulas()
{
    static const QStringList claim = {QStringLiteral("月度（年号）"), QStringLiteral("月度（年）"), QStringLiteral("月度（月）"),
                                      QStringLiteral("月"),          QStringLiteral("保険制度"),  QStringLiteral("機関コード"),
                                      QStringLiteral("会社名1"),     QStringLiteral("会社名2")};
    static const QStringList welfare = claim + QStringList{QStringLiteral("まる福種別S"), QStringLiteral("まる福種別E")};
    static const QStringList statement = {QStringLiteral("月度（年号）"), QStringLiteral("月度（年）"), QStringLiteral("月度（月）"),
                                          QStringLiteral("印刷形式")};
    static const QMap<QString, QStringList> m = {
        {QStringLiteral("R_施術録（表面）.rpt"),
         {QStringLiteral("月度"), QStringLiteral("施術者名"), QStringLiteral("施術者登録番号"), QStringLiteral("会社名1"), QStringLiteral("会社名2")}},
        {QStringLiteral("R_施術録（裏面）.rpt"), {QStringLiteral("月数")}},
        {QStringLiteral("R_レセプト.rpt"), claim},
        {QStringLiteral("R_レセプト（旧様式）.rpt"), claim},
        {QStringLiteral("データ/dR_レセプト.rpt"), claim},
        {QStringLiteral("データ/dR_レセプト（旧様式）.rpt"), claim},
        {QStringLiteral("R_まる福.rpt"), welfare},
        {QStringLiteral("R_まる福（旧様式）.rpt"), welfare},
        {QStringLiteral("データ/dR_まる福.rpt"), welfare},
        {QStringLiteral("データ/dR_まる福（旧様式）.rpt"), welfare},
        {QStringLiteral("R_施術報告書.rpt"), {QStringLiteral("会社名1"), QStringLiteral("会社名2"), QStringLiteral("医師名の印字")}},
        {QStringLiteral("R_領収書.rpt"),
         {QStringLiteral("会社名1"), QStringLiteral("会社名2"), QStringLiteral("端数処理"), QStringLiteral("印刷用紙")}},
        {QStringLiteral("R_同意書.rpt"), {}},
        {QStringLiteral("R_同意書（旧様式）.rpt"), {}},
        {QStringLiteral("R_往療内訳表.rpt"), {QStringLiteral("往療月度"), QStringLiteral("出張専門FLG")}},
        {QStringLiteral("R_往療内訳表（まる福）.rpt"), {QStringLiteral("往療月度"), QStringLiteral("出張専門FLG")}},
        {QStringLiteral("R_施術報告書（まる福）.rpt"),
         {QStringLiteral("会社名1"), QStringLiteral("会社名2"), QStringLiteral("医師名の印字")}},
        {QStringLiteral("R_状態記入書.rpt"), {QStringLiteral("状態月度")}},
        {QStringLiteral("R_一部負担金明細書.rpt"), statement},
        {QStringLiteral("R_一部負担金明細書（旧様式）.rpt"), statement},
        {QStringLiteral("R_一部負担金明細書（１日）.rpt"), statement},
    };
    return m;
}

// What a data-only twin must hold: the data elements of its standard template
// (fields, formulas, the marks drawn by a condition and the notes a flag
// shows), nothing printed on the paper. A title chosen by value is the paper's.
bool isData(const ReportElement &e)
{
    const bool conditional = !e.conditionNames.isEmpty();
    return e.kind == ReportElement::Kind::Field || e.kind == ReportElement::Kind::Formula
        || (e.kind == ReportElement::Kind::Ellipse && conditional)
        || (e.kind == ReportElement::Kind::Text && conditional && (e.content.size() <= 2 || e.conditionValues.isEmpty()));
}

QString describe(const ReportElement &e)
{
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
        .arg(int(e.kind))
        .arg(e.x)
        .arg(e.y)
        .arg(e.w)
        .arg(e.h)
        .arg(e.content, e.from, e.condition + e.conditionValues.join(u','), e.format)
        .arg(QStringLiteral("%1/%2/%3/%4/%5").arg(e.charFirst).arg(e.charLast).arg(e.cells).arg(e.size).arg(int(e.align)));
}

QStringList dataElements(const ReportTemplate &t, bool onlyData)
{
    QStringList out;
    for (const ReportBand *b : {&t.pageHeader, &t.groupHeader, &t.detail, &t.groupFooter, &t.reportFooter, &t.pageFooter}) {
        out << QStringLiteral("band %1 %2").arg(int(b->kind)).arg(b->height);
        for (const ReportElement &e : b->elements) {
            if (!onlyData || isData(e))
                out << describe(e);
        }
    }
    return out;
}

TEST(Templates, EveryFolderParsesAndReadsTheWorkDatabase)
{
    QTemporaryDir dir;
    Database work;
    work.open(dir.filePath(QStringLiteral("Work.mdb")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(work);

    const QMap<QString, QStringList> all = templatesByName();
    for (const QString &name : expectedFormulas().keys())
        EXPECT_TRUE(all.contains(name)) << "missing template " << name.toStdString();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // The run command copies every folder into one Reports: a second file
        // of the same name would silently replace the first.
        EXPECT_EQ(it->size(), 1) << it.key().toStdString() << " stands in " << it->join(u' ').toStdString();
        const QString &path = it->first();
        const TemplateParseResult r = loadReportTemplate(path);
        ASSERT_TRUE(r.report) << path.toStdString() << ": " << r.error.toStdString();
        // The engine's own sample reads the tables of its tests, not the work database.
        QString error;
        if (!path.contains(QStringLiteral("/report/templates/"))) {
            EXPECT_TRUE(loadReportData(work, *r.report, &error)) << path.toStdString() << ": " << error.toStdString();
        }
        if (expectedFormulas().contains(it.key())) {
            QStringList declared;
            for (const auto &f : r.report->formulas)
                declared << f.first;
            EXPECT_EQ(declared, expectedFormulas().value(it.key())) << it.key().toStdString();
            EXPECT_EQ(r.report->marginTop + r.report->marginLeft + r.report->marginBottom + r.report->marginRight, 0)
                << it.key().toStdString();
        }
        const QString base = QFileInfo(path).fileName();
        if (it.key().startsWith(QStringLiteral("データ/d"))) {
            const QString standard = it.key().mid(QStringLiteral("データ/d").size());
            ASSERT_TRUE(all.contains(standard)) << base.toStdString();
            const TemplateParseResult s = loadReportTemplate(all.value(standard).first());
            ASSERT_TRUE(s.report);
            EXPECT_EQ(dataElements(*r.report, false), dataElements(*s.report, true)) << base.toStdString();
            EXPECT_EQ(r.report->main.where.size(), s.report->main.where.size());
            EXPECT_EQ(r.report->paperMm, s.report->paperMm);
        }
    }
}

// The monthly tally's block of home visits, special areas and reports stands
// under the first two columns (0 to 125 mm): its rules end at its frame
// instead of running on to the right edge of the table above.
TEST(Templates, MonthlyTallyLowerBlocksEndAtTheirFrame)
{
    const TemplateParseResult r = loadReportTemplate(sourceDir() + QStringLiteral("/tally/templates/R_月計帳.rpt"));
    ASSERT_TRUE(r.report) << r.error.toStdString();
    int rules = 0;
    for (const ReportElement &e : r.report->detail.elements) {
        if (e.kind != ReportElement::Kind::Line || e.y != e.y2 || e.y <= 104)
            continue;
        ++rules;
        EXPECT_EQ(e.x, 0) << "line " << e.lineNumber;
        EXPECT_EQ(e.x2, 125) << "line " << e.lineNumber;
    }
    EXPECT_EQ(rules, 6); // the two blocks' tops, bottoms and row rules
}

// Rows written by column name: a map of column to value.
void insert(Database &db, const QString &table, const QList<QPair<QString, QVariant>> &values)
{
    QStringList cols, marks;
    for (const auto &v : values) {
        cols << quoteIdentifier(v.first);
        marks << QStringLiteral("?");
    }
    Statement st = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                  .arg(quoteIdentifier(table), cols.join(u','), marks.join(u',')));
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values[i].second);
    st.exec();
}

using Row = QList<QPair<QString, QVariant>>;

// The columns of a table with their declared types, in table order.
QList<QPair<QString, QString>> tableColumns(Database &db, const QString &table)
{
    QList<QPair<QString, QString>> out;
    Statement columns = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)));
    while (columns.step())
        out.append({columns.value(1).toString(), columns.value(2).toString()});
    return out;
}
QPair<QString, QVariant> v(const char *column, const QVariant &value)
{
    return {QString::fromUtf8(column), value};
}
QVariant t(const char *text)
{
    return QString::fromUtf8(text);
}

// The work views the forms read: the claimed amount, and what each receipt
// shows as paid, which the receipt batch also uses to drop receipts of 0 yen.
TEST(WorkViews, ClaimedAmountAndReceiptTotals)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath(QStringLiteral("Work.mdb")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(db);
    db.execScript(QStringLiteral(
        "INSERT INTO [R_レセプト] (患者ID, まる福種別, 施術総料金, 一部負担額, 自己負担額) VALUES "
        "('0001', 0, 12345, 3704, 0), ('0002', 3, 8800, 880, 500), ('0003', 0, 0, 3704, 0), ('1009', 9, '', '', ''),"
        "('0005', NULL, 1000.5, 300.25, NULL);"
        "INSERT INTO [R_レセプト（領収書）] (患者ID, 材料代, その他) VALUES "
        "('0001', 500, 200), ('0002', NULL, 100), ('0003', NULL, NULL), ('1009', '', ''), ('0004', 300, 0), ('0005', 0, 0);"));
    const struct { const char *id; QVariant claimed; qint64 paid, other; } cases[] = {
        {"0001", qint64(8641), 3704, 700},  // total less co-payment; co-payment and the further amounts
        {"0002", qint64(7920), 500, 100},   // with welfare the patient pays the own share
        {"0003", QVariant(), 0, 0},         // the amount-less receipt: no month total, nothing paid
        {"1009", QVariant(), 0, 0},         // a placeholder row: no amounts at all
        {"0004", QVariant(), 0, 300},       // a receipt without a claim row
    };
    for (const auto &c : cases) {
        Statement q = db.prepare(QStringLiteral("SELECT 請求金額 FROM [Q_レセプト（請求額）] WHERE 患者ID = ?"));
        q.bind(1, QString::fromUtf8(c.id));
        if (q.step() && QByteArray(c.id) != "0003") {
            EXPECT_EQ(q.value(0), c.claimed) << c.id;
        }
        Statement r = db.prepare(QStringLiteral("SELECT 負担額, その他額, 合計額 FROM [Q_一括出力（領収書）合計額] WHERE 患者ID = ?"));
        r.bind(1, QString::fromUtf8(c.id));
        ASSERT_TRUE(r.step()) << c.id;
        EXPECT_EQ(r.money(0), Money::fromYen(c.paid)) << c.id;
        EXPECT_EQ(r.money(1), Money::fromYen(c.other)) << c.id;
        EXPECT_EQ(r.money(2), Money::fromYen(c.paid + c.other)) << c.id;
    }
    // Amounts with a fraction stay exact.
    Statement f = db.prepare(QStringLiteral("SELECT 請求金額 FROM [Q_レセプト（請求額）] WHERE 患者ID = '0005'"));
    ASSERT_TRUE(f.step());
    EXPECT_EQ(f.money(0), Money::parse(QStringLiteral("700.25")).value());
}

class Forms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_install.isValid()) << m_install.error().toStdString();
        setApplicationPaths(m_install.root() + u'/');
        // The Reports folder as the run command lays it out.
        const QMap<QString, QStringList> all = templatesByName();
        for (auto it = all.begin(); it != all.end(); ++it) {
            const QString target = appPaths().ReportsFolder + it.key();
            QDir().mkpath(QFileInfo(target).path());
            ASSERT_TRUE(QFile::copy(it->first(), target));
        }
        m_db = m_install.openWork(false);
        MessageService::reset();
        MessageService::setScripted(true);
        // KERBORA_FORMS_PDF_DIR keeps the documents to look at.
        ReportRecorder::start(qEnvironmentVariable("KERBORA_FORMS_PDF_DIR", m_out.path()));
    }
    void TearDown() override
    {
        ReportRecorder::stop();
        MessageService::reset();
    }

    ReportCallRecord print(const char *templ, QList<QPair<QString, QVariant>> formulas = {},
                           const char *margins = "", bool dataOnly = false,
                           ReportPaper paper = ReportPaper::Template)
    {
        ReportRequest r;
        r.templateName = QString::fromUtf8(templ);
        r.formulas = std::move(formulas);
        r.marginSection = QString::fromUtf8(margins);
        r.dataOnly = dataOnly;
        r.paper = paper;
        r.workDatabase = &m_db;
        EXPECT_TRUE(PrintReportTemplate(r)) << templ << ": " << ReportRecorder::lastCall().failure.toStdString();
        const ReportCallRecord rec = ReportRecorder::lastCall();
        EXPECT_TRUE(rec.failure.isEmpty()) << rec.failure.toStdString();
        EXPECT_EQ(test::pdfPageCount(rec.pdfPath), rec.pageCount);
        return rec;
    }
    QString text(const ReportCallRecord &rec) { return test::pdfTextCompact(rec.pdfPath); }

    // A template of Reports laid out from the work tables, each formula at the
    // value `given` returns for it (it gets the template's own value).
    std::unique_ptr<ReportDocument> layOut(const QString &path,
                                           const std::function<QVariant(const QString &, const QVariant &)> &given)
    {
        const TemplateParseResult parsed = loadReportTemplate(path);
        EXPECT_TRUE(parsed.report) << path.toStdString() << ": " << parsed.error.toStdString();
        if (!parsed.report)
            return {};
        QHash<QString, QVariant> formulas;
        for (const auto &f : parsed.report->formulas)
            formulas.insert(f.first, given(f.first, f.second));
        QString error;
        std::optional<ReportData> data = loadReportData(m_db, *parsed.report, &error);
        EXPECT_TRUE(data) << path.toStdString() << ": " << error.toStdString();
        if (!data)
            return {};
        return std::make_unique<ReportDocument>(*parsed.report, std::move(*data), formulas);
    }
    static QList<test::DrawnPage> drawnPages(const ReportDocument &doc)
    {
        QList<test::DrawnPage> pages;
        for (int i = 0; i < doc.pageCount(); ++i)
            pages.append(test::drawnPage(doc, i));
        return pages;
    }

    // The pages of the document a recorded call printed, laid out again from
    // the same template, work tables and formula values, as they are drawn.
    QList<test::DrawnPage> drawn(const ReportCallRecord &rec)
    {
        const std::unique_ptr<ReportDocument> doc = layOut(rec.templatePath, [&](const QString &name, const QVariant &own) {
            return rec.formula(name).isValid() ? rec.formula(name) : own;
        });
        if (!doc)
            return {};
        EXPECT_EQ(doc->pageCount(), rec.pageCount);
        return drawnPages(*doc);
    }

    // Two claim rows: a massage patient of 国民健保 and an acupuncture patient
    // of 後期高齢者 with welfare kind 3.
    void claimRows()
    {
        insert(m_db, QStringLiteral("R_レセプト"),
               {v("患者ID", t("0001")), v("患者名", t("岬野 太郎")), v("施術種別", 0), v("性別", 0), v("保険制度", t("国民健保")),
                v("本人家族区分", 2), v("負担割合", 3), v("まる福種別", 0), v("保険者番号", t("138123")),
                v("被保険者証記号", t("記12")), v("被保険者証番号", t("345")), v("被保険者名（表示）", t("岬野 太郎")),
                v("傷病名（表示）", t("腰痛症")), v("腰痛症FLG", 1), v("同意医師名", t("山田 一郎")), v("転帰", 2),
                v("施術日数", 8), v("施術開始日（年号）", t("令和")), v("施術開始日", t("070301")),
                v("施術終了日（年号）", t("令和")), v("施術終了日", t("070331")), v("施術総料金", 12345),
                v("一部負担額", 3704), v("施術所名", t("みさき治療院")), v("施術者名", t("岬 一郎")),
                v("口座印字FLG", 1), v("口座番号", t("1234567")), v("金融機関名", t("汐見銀行")),
                v("施術報告書交付FLG", 1), v("交付年号名", t("令和")), v("交付日（年）", 7), v("交付日（月）", 3),
                v("交付日（日）", 28), v("施術報告書（内容）", t("週二回の施術")), v("処理年月", 202503.0),
                v("ﾚｾﾌﾟﾄ摘要", t("一行目\r\n二行目\r三行目\n四行目"))});
        insert(m_db, QStringLiteral("R_レセプト"),
               {v("患者ID", t("0002")), v("患者名", t("岬野 花子")), v("施術種別", 1), v("性別", 1),
                v("保険制度", t("後期高齢者")), v("負担割合", 1), v("まる福種別", 3), v("（まる福）福祉番号", t("81390017")),
                v("（まる福）市町村名", t("汐見市")), v("（まる福）受給者番号", t("7654321")), v("保険者番号", t("39123456")),
                v("転帰", 1), v("施術日数", 4), v("施術開始日", t("070303")), v("施術終了日", t("070331")),
                v("施術総料金", 8800), v("一部負担額", 880), v("（まる福）負担額", 380), v("自己負担額", 500),
                v("口座（表示）", t("汐見銀行 本店\n普通 7654321")), v("福祉施術所名FLG", 1), v("施術所名", t("みさき治療院")),
                v("施術報告書交付FLG", 0), v("同意医師名", t("川田 二郎"))});
        for (const char *sub : {"R_レセプト（施術日）", "R_レセプト（施術内容）", "R_レセプト（往療）", "R_レセプト（マッサージ）",
                                "R_レセプト（鍼灸）"}) {
            insert(m_db, QString::fromUtf8(sub), {v("患者ID", t("0001"))});
            insert(m_db, QString::fromUtf8(sub), {v("患者ID", t("0002"))});
        }
        m_db.exec(QStringLiteral("UPDATE [R_レセプト（施術日）] SET 日3 = '○', 日17 = '○' WHERE 患者ID = '0001'"));
        m_db.exec(QStringLiteral("UPDATE [R_レセプト（施術内容）] SET 施術1通所単価 = 450, 施術1通所回数 = 8, "
                                 "施術1通所金額 = 3600 WHERE 患者ID = '0001'"));
        m_db.exec(QStringLiteral("UPDATE [R_レセプト（マッサージ）] SET 施術1単価 = 450, 施術1回数 = 8, 施術1金額 = 3600 "
                                 "WHERE 患者ID = '0001'"));
    }

    test::TestInstall m_install{QDate(2025, 3, 1)};
    Database m_db;
    QTemporaryDir m_out;
};

const QList<QPair<QString, QVariant>> kClaimFormulas(const char *system)
{
    return {{QStringLiteral("月度（年号）"), QStringLiteral("令和")}, {QStringLiteral("月度（年）"), QStringLiteral("7")},
            {QStringLiteral("月度（月）"), QStringLiteral("3")},    {QStringLiteral("月"), QStringLiteral("3")},
            {QStringLiteral("保険制度"), QString::fromUtf8(system)}, {QStringLiteral("機関コード"), QStringLiteral("3912345")},
            {QStringLiteral("会社名1"), QStringLiteral("第一社")},  {QStringLiteral("会社名2"), QStringLiteral("第二社")}};
}

TEST_F(Forms, ClaimFormsKeepToTheirInsuranceSystem)
{
    claimRows();
    for (const char *form : {"R_レセプト.rpt", "R_レセプト（旧様式）.rpt"}) {
        const ReportCallRecord rec = print(form, kClaimFormulas("国民健保"), "レセプト");
        EXPECT_EQ(rec.pageCount, 1) << form;
        EXPECT_EQ(rec.formulasSet.size(), 8);
        EXPECT_EQ(rec.paper, ReportPaper::Template);
        EXPECT_NEAR(test::pdfPageSizeMm(rec.pdfPath).width(), 210, 1);
        const QString s = text(rec);
        for (const char *expected : {"岬野太郎", "12,345", "3,704", "8,641", "令和", "腰痛症", "みさき治療院", "汐見銀行",
                                     "一行目", "四行目", "第一社", "3,600"})
            EXPECT_TRUE(s.contains(nfkc(QString::fromUtf8(expected)))) << form << " lacks " << expected;
        EXPECT_FALSE(s.contains(nfkc(QStringLiteral("岬野花子")))) << form;
    }
    EXPECT_EQ(print("R_レセプト.rpt", kClaimFormulas("後期高齢者")).pageCount, 1);
    EXPECT_TRUE(text(ReportRecorder::lastCall()).contains(nfkc(QStringLiteral("岬野花子"))));
    // A system no row has prints no claim of another patient.
    const ReportCallRecord none = print("R_レセプト.rpt", kClaimFormulas("共済組合"));
    EXPECT_FALSE(text(none).contains(nfkc(QStringLiteral("岬野"))));
}

TEST_F(Forms, ClaimDigitsAndDatesLandInTheirBoxes)
{
    claimRows();
    const ReportCallRecord rec = print("R_レセプト.rpt", kClaimFormulas("国民健保"));
    const QList<test::PdfWord> words = test::pdfWords(rec.pdfPath);
    // Insurer number: eight 6 mm boxes from 30 mm; "138123" fills the last six.
    QList<int> cells;
    for (const test::PdfWord &w : words) {
        const double top = w.yMin / test::PointsPerMm;
        if (top > 19 && top < 25 && w.xMin / test::PointsPerMm < 78 && w.text.at(0).isDigit()) {
            const double from = w.xMin / test::PointsPerMm - 30, to = w.xMax / test::PointsPerMm - 30;
            const int cell = int(from / 6);
            EXPECT_LE(to, (cell + 1) * 6 + 0.01) << w.text.toStdString() << " runs over its box";
            EXPECT_EQ(w.text.size(), 1) << w.text.toStdString();
            cells << cell;
        }
    }
    EXPECT_EQ(cells, (QList<int>{2, 3, 4, 5, 6, 7}));
    // Period "070301" to "070331" in year, month and day boxes.
    const QString s = text(rec);
    EXPECT_TRUE(s.contains(QStringLiteral("07年03月01日"))) << s.toStdString();
    EXPECT_TRUE(s.contains(QStringLiteral("07年03月31日")));
}

TEST_F(Forms, DataOnlyTwinsPrintTheSameWordsAtTheSamePlaces)
{
    claimRows();
    // Both claims reimbursed and with a treatment report: the notes print.
    m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 償還FLG = 1, 施術報告書交付FLG = 1"));
    const struct { const char *form; QList<QPair<QString, QVariant>> formulas; } cases[] = {
        {"R_レセプト.rpt", kClaimFormulas("国民健保")},
        {"R_レセプト（旧様式）.rpt", kClaimFormulas("国民健保")},
        {"R_まる福.rpt", kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(3)}, {QStringLiteral("まる福種別E"), qint16(3)}}},
        {"R_まる福（旧様式）.rpt", kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(1)}, {QStringLiteral("まる福種別E"), qint16(5)}}},
    };
    for (const auto &c : cases) {
        const QList<test::PdfWord> standard = test::pdfWords(print(c.form, c.formulas).pdfPath);
        const QList<test::PdfWord> twin = test::pdfWords(print(c.form, c.formulas, "", true).pdfPath);
        EXPECT_TRUE(ReportRecorder::lastCall().templatePath.endsWith(QStringLiteral("データ/d") + QString::fromUtf8(c.form)));
        ASSERT_FALSE(twin.isEmpty()) << c.form;
        for (const test::PdfWord &w : twin) {
            bool found = false;
            for (const test::PdfWord &s : standard)
                found = found || (s.text == w.text && std::abs(s.xMin - w.xMin) < 0.5 && std::abs(s.yMin - w.yMin) < 0.5);
            EXPECT_TRUE(found) << c.form << ": " << w.text.toStdString() << " moved or is new";
        }
        // The captions stay on the paper; the notes the paper does not carry
        // print on the twin where the form prints them.
        bool caption = false;
        for (const test::PdfWord &w : twin)
            caption = caption || w.text.contains(nfkc(QStringLiteral("保険者番号")));
        EXPECT_FALSE(caption) << c.form;
        for (const char *note : {"償還払い", "施術報告書交付あり"}) {
            const test::PdfWord s = test::pdfWordStarting(standard, nfkc(QString::fromUtf8(note)));
            const test::PdfWord w = test::pdfWordStarting(twin, nfkc(QString::fromUtf8(note)));
            ASSERT_GE(s.page, 0) << c.form << " lacks " << note;
            EXPECT_GE(w.page, 0) << c.form << " twin lacks " << note;
            EXPECT_NEAR(w.xMin, s.xMin, 0.5) << c.form << " " << note;
            EXPECT_NEAR(w.yMin, s.yMin, 0.5) << c.form << " " << note;
        }
    }
}

// The welfare claim prints the clinic name once, and only when the sheet or
// the practice's setting asks for it (福祉施術所名FLG), on the form and its twin.
TEST_F(Forms, WelfareClaimPrintsTheClinicNameOnlyUnderItsFlag)
{
    claimRows();
    const auto formulas = kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(3)},
                                                                                {QStringLiteral("まる福種別E"), qint16(3)}};
    for (int flag : {0, 1}) {
        m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 福祉施術所名FLG = %1 WHERE 患者ID = '0002'").arg(flag));
        for (const char *form : {"R_まる福.rpt", "R_まる福（旧様式）.rpt"}) {
            for (bool dataOnly : {false, true}) {
                const QString s = text(print(form, formulas, "", dataOnly));
                EXPECT_TRUE(s.contains(nfkc(QStringLiteral("岬野花子")))) << form;
                EXPECT_EQ(s.count(nfkc(QStringLiteral("みさき治療院"))), flag) << form << (dataOnly ? " twin" : "");
            }
        }
    }
}

TEST_F(Forms, WelfareFormsKeepToTheirRange)
{
    claimRows();
    auto formulas = [](int from, int to) {
        return kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(from)},
                                                                     {QStringLiteral("まる福種別E"), qint16(to)}};
    };
    for (const char *form : {"R_まる福.rpt", "R_まる福（旧様式）.rpt"}) {
        const ReportCallRecord rec = print(form, formulas(2, 5), "まる福");
        EXPECT_EQ(rec.pageCount, 1);
        const QString s = text(rec);
        for (const char *expected : {"岬野花子", "81390017", "汐見市", "380", "500", "汐見銀行本店", "普通7654321", "みさき治療院"})
            EXPECT_TRUE(s.contains(nfkc(QString::fromUtf8(expected)))) << form << " lacks " << expected;
        EXPECT_FALSE(s.contains(nfkc(QStringLiteral("岬野太郎"))));
    }
    const ReportCallRecord none = print("R_まる福.rpt", formulas(1, 1));
    EXPECT_FALSE(text(none).contains(nfkc(QStringLiteral("岬野"))));
}

TEST_F(Forms, TreatmentReportOnlyForIssuedRowsAndTheDoctorAsAsked)
{
    claimRows();
    for (int hide : {0, 1}) {
        const ReportCallRecord rec = print("R_施術報告書.rpt",
                                           {{QStringLiteral("会社名1"), QStringLiteral("第一社")},
                                            {QStringLiteral("医師名の印字"), qint16(hide)}}, "施術報告書");
        EXPECT_EQ(rec.pageCount, 1);
        const QString s = text(rec);
        EXPECT_TRUE(s.contains(nfkc(QStringLiteral("週二回の施術"))));
        EXPECT_TRUE(s.contains(nfkc(QStringLiteral("28"))));
        EXPECT_EQ(s.contains(nfkc(QStringLiteral("山田一郎"))), hide == 0);
        EXPECT_FALSE(s.contains(nfkc(QStringLiteral("岬野花子"))));
    }
}

// The words of a page inside a rectangle (mm), left to right, joined with blanks.
static QString wordsIn(const QList<test::PdfWord> &words, double left, double top, double right, double bottom)
{
    QList<test::PdfWord> inside;
    for (const test::PdfWord &w : words) {
        if (w.page == 0 && w.xMin / test::PointsPerMm >= left && w.xMax / test::PointsPerMm <= right
            && w.yMin / test::PointsPerMm >= top && w.yMax / test::PointsPerMm <= bottom)
            inside << w;
    }
    std::sort(inside.begin(), inside.end(), [](const auto &a, const auto &b) { return a.xMin < b.xMin; });
    QStringList texts;
    for (const test::PdfWord &w : inside)
        texts << w.text;
    return texts.join(u' ');
}

// The old-style fee table gives the number of regions or limbs beside the
// price per region or limb, so that price × count × days is the amount, on
// the full forms and on their data-only twins.
TEST_F(Forms, OldStyleFeeTablePrintsTheCountBesideTheUnitPrice)
{
    claimRows();
    m_db.exec(QStringLiteral("UPDATE [R_レセプト（マッサージ）] SET 施術1単価 = 450, 施術1部位数 = 3, 施術1回数 = 8, "
                             "施術1金額 = 10800, 施術2単価 = 0, 施術2部位数 = 0, 変形徒手単価 = 470, 変形徒手肢数 = 2, "
                             "変形徒手回数 = 8, 変形徒手金額 = 7520 WHERE 患者ID IN ('0001', '0002')"));
    const auto welfare = kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(1)},
                                                                              {QStringLiteral("まる福種別E"), qint16(5)}};
    const struct
    {
        const char *form;
        QList<QPair<QString, QVariant>> formulas;
        double massageTop, deformityTop; // mm: the rows マッサージ１ and 変形徒手矯正術
    } cases[] = {
        {"R_レセプト（旧様式）.rpt", kClaimFormulas("国民健保"), 132, 151.6},
        {"R_まる福（旧様式）.rpt", welfare, 148, 167.6},
    };
    for (const auto &c : cases) {
        for (const bool twin : {false, true}) {
            SCOPED_TRACE(std::string(c.form) + (twin ? " data-only" : ""));
            const QList<test::PdfWord> words = test::pdfWords(print(c.form, c.formulas, "", twin).pdfPath);
            // 単価 52–78 mm (price, then the count), 回数 78–96, 金額 96–126.
            EXPECT_EQ(wordsIn(words, 52, c.massageTop - 0.5, 126, c.massageTop + 5.4), QStringLiteral("450 ×3部位 8 10,800"));
            EXPECT_EQ(wordsIn(words, 52, c.deformityTop - 0.5, 126, c.deformityTop + 5.4), QStringLiteral("470 ×2肢 8 7,520"));
            // No count where the second set is not given.
            EXPECT_EQ(wordsIn(words, 52, c.massageTop + 4.4, 126, c.massageTop + 10.3), QString());
        }
    }
}

// The treatment report: the era before the birth year and the previous issue's
// year, and the insured person's address when the patient has none of his own.
TEST_F(Forms, TreatmentReportPrintsErasAndTheAddressOfTheCard)
{
    claimRows();
    m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 生年年号名 = '昭和', 生年月日（表示） = '25年 4月 1日生', "
                             "前回交付年号名 = '令和', 前回交付日（年） = 6, 前回交付日（月） = 11, "
                             "住所 = '岬野県岬野市緑町１－２', 患者住所 = '' WHERE 患者ID = '0001'"));
    const auto report = [this] {
        return test::pdfWords(print("R_施術報告書.rpt", {{QStringLiteral("会社名1"), QStringLiteral("第一社")}}).pdfPath);
    };
    QList<test::PdfWord> words = report();
    // 前回交付: era 149–161 mm, year 161–169, 年, month 174–182, 月.
    EXPECT_EQ(wordsIn(words, 127, 25.5, 202, 32.5), QStringLiteral("前回交付 令和 6 年 11 月"));
    EXPECT_EQ(wordsIn(words, 146, 43.5, 202, 52.5).remove(u' '), nfkc(QStringLiteral("昭和25年4月1日生")));
    EXPECT_EQ(wordsIn(words, 32, 51.5, 202, 59.5), nfkc(QStringLiteral("岬野県岬野市緑町１－２")));

    m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 患者住所 = '汐見市本町３' WHERE 患者ID = '0001'"));
    words = report();
    EXPECT_EQ(wordsIn(words, 32, 51.5, 202, 59.5), nfkc(QStringLiteral("汐見市本町３")));
}

// The treatment report's progress typed as a short line per visit prints
// run on across its box at the box's 10 points, not as a narrow column of
// rows at 6; line breaks typed after the last line change nothing.
TEST_F(Forms, TreatmentReportRunsShortLinesOnAcrossItsBox)
{
    claimRows();
    const QStringList findings = {QStringLiteral("腰部軽快"), QStringLiteral("歩行良好"), QStringLiteral("疼痛減少"),
                                  QStringLiteral("可動域改善")};
    QStringList visits;
    for (int day = 1; day <= 23; ++day)
        visits << QStringLiteral("%1日 %2").arg(day).arg(findings[day % findings.size()]);
    const QString typed = visits.join(QStringLiteral("\r\n"));
    const QRectF box(39.3, 111, 161.4, 58); // the progress's field inside its padding, mm
    for (const QString &value : {typed, typed + QStringLiteral("\r\n\r\n\r\n")}) {
        SCOPED_TRACE(value.count(u'\n'));
        ASSERT_LE(AnsiByteLength(value), 360); // what the window takes
        Statement set = m_db.prepare(QStringLiteral("UPDATE [R_レセプト] SET [施術報告書（経過）] = ? WHERE 患者ID = '0001'"));
        set.bind(1, value);
        set.exec();
        const ReportCallRecord rec = print("R_施術報告書.rpt", {{QStringLiteral("会社名1"), QStringLiteral("第一社")}}, "施術報告書");
        double left = 1e9, right = 0, top = 1e9, bottom = 0;
        QString printed;
        for (const test::PdfWord &w : test::pdfWords(rec.pdfPath)) {
            if (w.page != 0 || w.yMin < box.top() * test::PointsPerMm || w.yMax > box.bottom() * test::PointsPerMm
                || w.xMin < (box.left() - 0.05) * test::PointsPerMm)
                continue;
            SCOPED_TRACE(w.text.toStdString());
            EXPECT_LE(w.xMax, (box.right() + 0.05) * test::PointsPerMm);
            EXPECT_GE(w.yMax - w.yMin, 9.5); // glyph boxes of about 10 points
            left = std::min(left, w.xMin);
            right = std::max(right, w.xMax);
            top = std::min(top, w.yMin);
            bottom = std::max(bottom, w.yMax);
            printed += w.text;
        }
        EXPECT_EQ(printed, nfkc(visits.join(QString())).remove(u' '));
        // Across the box's width, in its upper part: four or five rows, not 23.
        EXPECT_GT(right - left, 0.9 * box.width() * test::PointsPerMm);
        EXPECT_LT(bottom - top, box.height() / 2 * test::PointsPerMm);
    }
}

// A late-elderly patient's claim names the kind as the sheet does; the
// system name only chooses the form.
TEST_F(Forms, ClaimsNameTheInsuranceKindAsTheSheetDoes)
{
    claimRows();
    m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 保険制度 = '老人保健', 保険種別名 = '後期高齢者' WHERE 患者ID = '0002'"));
    const auto welfare = kClaimFormulas("老人保健") + QList<QPair<QString, QVariant>>{
                                                         {QStringLiteral("まる福種別S"), qint16(1)},
                                                         {QStringLiteral("まる福種別E"), qint16(5)}};
    for (const char *form : {"R_レセプト.rpt", "R_レセプト（旧様式）.rpt", "R_まる福.rpt", "R_まる福（旧様式）.rpt"}) {
        for (const bool twin : {false, true}) {
            SCOPED_TRACE(std::string(form) + (twin ? " data-only" : ""));
            const bool claim = QByteArray(form).startsWith("R_レセプト");
            const ReportCallRecord rec = print(form, claim ? kClaimFormulas("老人保健") : welfare, "", twin);
            ASSERT_EQ(rec.pageCount, 1);
            const QList<test::PdfWord> words = test::pdfWords(rec.pdfPath);
            EXPECT_EQ(wordsIn(words, 98, 18.5, 128, 25.5), nfkc(QStringLiteral("後期高齢者")));
            EXPECT_FALSE(test::pdfTextCompact(rec.pdfPath).contains(nfkc(QStringLiteral("老人保健"))));
        }
    }
}

TEST_F(Forms, ReceiptShowsTheTotalAndTheAmountLessReceiptNone)
{
    claimRows();
    insert(m_db, QStringLiteral("R_レセプト（領収書）"),
           {v("患者ID", t("0001")), v("年号名", t("令和")), v("年", t("7")), v("月", t("3")), v("日", t("31")),
            v("材料代", 500), v("その他名", t("タオル代")), v("その他", 0), v("備考", t("次回は四月五日"))});
    const QList<QPair<QString, QVariant>> f = {{QStringLiteral("端数処理"), QStringLiteral("四捨五入")},
                                               {QStringLiteral("印刷用紙"), qint16(0)}};
    ReportCallRecord rec = print("R_領収書.rpt", f, "領収書");
    EXPECT_EQ(rec.pageCount, 1);
    QSizeF paper = test::pdfPageSizeMm(rec.pdfPath);
    EXPECT_NEAR(paper.width(), 148, 1);
    EXPECT_NEAR(paper.height(), 210, 1);
    QString s = text(rec);
    for (const char *expected : {"岬野太郎", "12,345", "3,704", "4,204", "タオル代", "一部負担金の端数処理:四捨五入", "次回は四月五日", "07年03月01日",
                                 "07年03月31日"})
        EXPECT_TRUE(s.contains(nfkc(QString::fromUtf8(expected)))) << expected;
    // On A4 when the caller asks for it.
    paper = test::pdfPageSizeMm(print("R_領収書.rpt", f, "領収書", false, ReportPaper::A4Portrait).pdfPath);
    EXPECT_NEAR(paper.width(), 210, 1);
    EXPECT_NEAR(paper.height(), 297, 1);

    // The amount-less receipt: the claim row's amounts blanked, 一部負担額 kept.
    m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 施術日数 = 0, 施術報告書交付料 = 0, [（まる福）負担額] = 0, "
                             "施術総料金 = 0, 自己負担額 = 0, 施術開始日 = '', 施術終了日 = ''"));
    m_db.exec(QStringLiteral("DELETE FROM [R_レセプト（領収書）]"));
    insert(m_db, QStringLiteral("R_レセプト（領収書）"), {v("患者ID", t("0001")), v("年号名", t("令和"))});
    s = text(print("R_領収書.rpt", f));
    EXPECT_TRUE(s.contains(nfkc(QStringLiteral("岬野太郎"))));
    for (const char *hidden : {"3,704", "12,345", "4,204"})
        EXPECT_FALSE(s.contains(nfkc(QString::fromUtf8(hidden)))) << hidden << " in " << s.toStdString();
}

// A welfare patient without a share of the fee paid nothing: the amount
// received reads 0, not a blank box.
TEST_F(Forms, ReceiptShowsZeroReceivedWhenNothingWasToPay)
{
    claimRows();
    m_db.exec(QStringLiteral("UPDATE [R_レセプト] SET 自己負担額 = 0 WHERE 患者ID = '0002'"));
    insert(m_db, QStringLiteral("R_レセプト（領収書）"), {v("患者ID", t("0002")), v("年号名", t("令和"))});
    const QList<test::PdfWord> words = test::pdfWords(
        print("R_領収書.rpt", {{QStringLiteral("端数処理"), QStringLiteral("切捨")}, {QStringLiteral("印刷用紙"), qint16(0)}})
            .pdfPath);
    const test::PdfWord caption = test::pdfWordStarting(words, QStringLiteral("領収金額"));
    ASSERT_EQ(caption.page, 0);
    QStringList onTheLine;
    for (const test::PdfWord &w : words) {
        // The amount's cell runs from 58 to 132 mm on the caption's line.
        if (w.page == 0 && w.yMin < caption.yMax && caption.yMin < w.yMax && w.xMin >= 58 * test::PointsPerMm
            && w.xMax <= 132 * test::PointsPerMm)
            onTheLine << w.text;
    }
    EXPECT_EQ(onTheLine, QStringList{QStringLiteral("0")});
}

TEST_F(Forms, RecordFrontShowsTheSecondChartOnlyWithTicks)
{
    for (const char *id : {"0001", "0002"}) {
        insert(m_db, QStringLiteral("R_施術録（表面）"),
               {v("患者ID", t(id)), v("患者名", QString::fromUtf8(id) == u"0001" ? t("岬野 太郎") : t("岬野 花子")),
                v("施術種別", 0), v("転帰", 3), v("負担割数", 1), v("保険者番号", t("138123")),
                v("経過等1", t("長い経過の記録が続く。")), v("処理年月", 202503)});
    }
    insert(m_db, QStringLiteral("R_施術録（人体図）"), {v("患者ID", t("0001")), v("前体幹", 1), v("後腰2", 1)});
    insert(m_db, QStringLiteral("R_施術録（人体図）"), {v("患者ID", t("0002")), v("前体幹", 1)});
    const ReportCallRecord rec = print("R_施術録（表面）.rpt", {{QStringLiteral("月度"), QStringLiteral("令和 7年 3月分")}}, "施術録(表面)");
    EXPECT_EQ(rec.pageCount, 2);
    const QList<test::PdfWord> words = test::pdfWords(rec.pdfPath);
    int hips[2] = {0, 0};
    for (const test::PdfWord &w : words) {
        if (w.text == u"腰" && w.page >= 0 && w.page < 2)
            ++hips[w.page];
    }
    EXPECT_EQ(hips[0], 2); // both charts
    EXPECT_EQ(hips[1], 1); // the first chart only
    const QString s = text(rec);
    EXPECT_TRUE(s.contains(QStringLiteral("2025/03")));
    EXPECT_TRUE(s.contains(nfkc(QStringLiteral("令和7年3月分"))));
}

TEST_F(Forms, RecordBackPagesByLinesAndOnlyThePatientsPlaces)
{
    insert(m_db, QStringLiteral("R_施術録（裏面）O"), {v("患者ID", t("9999")), v("往療番号", 1), v("往療名", t("古い往療先"))});
    insert(m_db, QStringLiteral("R_施術録（裏面）O"), {v("患者ID", t("0001")), v("往療番号", 1), v("往療名", t("自宅")), v("日1", 3)});
    const struct { int lines; int pages; } cases[] = {{20, 1}, {21, 2}, {41, 2}, {42, 3}};
    for (const auto &c : cases) {
        m_db.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）H]"));
        m_db.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M]"));
        insert(m_db, QStringLiteral("R_施術録（裏面）H"),
               {v("患者ID", t("0001")), v("患者名", t("岬野 太郎")), v("施術総料金", 12345), v("施術開始日", t("令和 7年 3月 1日"))});
        for (int i = 1; i <= c.lines; ++i) {
            if (i <= 8)
                insert(m_db, QStringLiteral("R_施術録（裏面）M"), {v("患者ID", t("0001")), v("行", i), v("日付", QStringLiteral("3/%1").arg(i)),
                                                                  v("料金1", 1000), v("合計金額", 1000)});
            else
                insert(m_db, QStringLiteral("R_施術録（裏面）M"), {v("患者ID", t("0001")), v("行", 100 + i), v("往療番号", 999)});
        }
        const ReportCallRecord rec = print("R_施術録（裏面）.rpt", {{QStringLiteral("月数"), 3.0}}, "施術録(裏面)");
        EXPECT_EQ(rec.pageCount, c.pages) << c.lines << " lines";
        const QString s = text(rec);
        EXPECT_TRUE(s.contains(QStringLiteral("8,000"))); // the total of the day lines
        EXPECT_TRUE(s.contains(nfkc(QStringLiteral("自宅"))));
        EXPECT_FALSE(s.contains(nfkc(QStringLiteral("古い往療先"))));
        EXPECT_FALSE(s.contains(QStringLiteral("999")));
    }
}

// Each home-visit place takes a 5 mm line under the heading: the name on its
// upper half, clear of the rule above it, the address on the lower half.
TEST_F(Forms, RecordBackPlaceNameAndAddressStayInTheirLine)
{
    insert(m_db, QStringLiteral("R_施術録（裏面）H"), {v("患者ID", t("0001")), v("患者名", t("岬野 太郎"))});
    insert(m_db, QStringLiteral("R_施術録（裏面）M"), {v("患者ID", t("0001")), v("行", 1), v("日付", t("3/1"))});
    const struct { const char *name, *address; } places[] = {{"施術所", "岬野県岬野市桜ケ丘２－５－８"},
                                                             {"潮風ホーム", "岬野県汐見市潮風台３－７"}};
    for (int k = 0; k < 2; ++k)
        insert(m_db, QStringLiteral("R_施術録（裏面）O"), {v("患者ID", t("0001")), v("往療番号", k + 1),
                                                          v("往療名", t(places[k].name)), v("往療住所", t(places[k].address))});
    const QList<test::PdfWord> words = test::pdfWords(print("R_施術録（裏面）.rpt", {{QStringLiteral("月数"), 3.0}}).pdfPath);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(places[k].name);
        // The page header is 8 mm; the place lines are ruled from 47 mm into the patient's header.
        const double rule = (8 + 47 + 5 * k) * test::PointsPerMm;
        const test::PdfWord name = test::pdfWordStarting(words, nfkc(QString::fromUtf8(places[k].name)));
        const test::PdfWord address = test::pdfWordStarting(words, nfkc(QString::fromUtf8(places[k].address)));
        ASSERT_EQ(name.page, 0);
        ASSERT_EQ(address.page, 0);
        EXPECT_GE(name.yMin, rule + 0.25 * test::PointsPerMm) << "the name touches the rule above it";
        EXPECT_LE(name.yMax, address.yMin);
        EXPECT_LE(address.yMax, rule + 5 * test::PointsPerMm);
    }
}

TEST_F(Forms, BreakdownFifteenLinesAPageAndAPagePerPatient)
{
    const struct { int first; int second; int pages; } cases[] = {{15, 0, 1}, {16, 0, 2}, {15, 3, 2}, {30, 1, 3}};
    for (const auto &c : cases) {
        m_db.exec(QStringLiteral("DELETE FROM [R_往療内訳表H]"));
        m_db.exec(QStringLiteral("DELETE FROM [R_往療内訳表M]"));
        for (const auto &[id, n] : {std::pair{"0001", c.first}, std::pair{"0002", c.second}}) {
            if (n == 0)
                continue;
            insert(m_db, QStringLiteral("R_往療内訳表H"), {v("患者ID", t(id)), v("患者名", t("岬野 太郎")), v("往療理由1", 1), v("要介護度", t("要介護3"))});
            for (int i = 1; i <= n; ++i)
                insert(m_db, QStringLiteral("R_往療内訳表M"), {v("患者ID", t(id)), v("行", i), v("日付", QStringLiteral("3月%1日").arg(i)), v("往療距離", 2.5)});
        }
        const ReportCallRecord rec = print("R_往療内訳表.rpt", {{QStringLiteral("往療月度"), QStringLiteral("令和 7年 3月分")},
                                                                {QStringLiteral("出張専門FLG"), qint16(1)}}, "往療内訳表");
        EXPECT_EQ(rec.pageCount, c.pages) << c.first << "+" << c.second;
        const QString s = text(rec);
        EXPECT_TRUE(s.contains(nfkc(QStringLiteral("出張専門"))));
        EXPECT_TRUE(s.contains(QStringLiteral("2.5km")));
        EXPECT_TRUE(s.contains(nfkc(QStringLiteral("要介護3"))));
    }
}

TEST_F(Forms, ConditionStatementAndCoPaymentStatementsSplitTheirDates)
{
    insert(m_db, QStringLiteral("R_レセプト（状態記入書）"),
           {v("患者ID", t("0001")), v("患者名", t("岬野 太郎")), v("施術種別", 0), v("申請日_年号", t("令和")), v("申請日", t(" 7 305")),
            v("状態記入書", t("歩行が困難で\r\n往療を要する")), v("頻回年号1", t("令和")), v("頻回年1", t("6")), v("頻回月1", t("11"))});
    QString s = text(print("R_状態記入書.rpt", {{QStringLiteral("状態月度"), QStringLiteral("（令和 7年 3月分）")}}));
    for (const char *expected : {"岬野太郎", "7年3月05日", "歩行が困難で", "往療を要する", "令和7年3月分", "令和6年11月"})
        EXPECT_TRUE(s.contains(nfkc(QString::fromUtf8(expected)))) << expected << " in " << s.toStdString();

    insert(m_db, QStringLiteral("R_一部負担金明細書"),
           {v("患者ID", t("0001")), v("患者名", t("岬野 太郎")), v("施術終了日（年号）", t("令和")), v("施術終了日", t(" 7 305")),
            v("一部負担額", 3704), v("施術総料金", 12345), v("ﾏｯｻｰｼﾞ回数", 8), v("ﾏｯｻｰｼﾞ金額", 3600), v("施術日数", 8)});
    const QList<QPair<QString, QVariant>> f = {{QStringLiteral("月度（年号）"), QStringLiteral("令和")},
                                               {QStringLiteral("月度（年）"), QStringLiteral("7")},
                                               {QStringLiteral("月度（月）"), QStringLiteral("3")},
                                               {QStringLiteral("印刷形式"), qint16(1)}};
    for (const char *form : {"R_一部負担金明細書.rpt", "R_一部負担金明細書（旧様式）.rpt", "R_一部負担金明細書（１日）.rpt"}) {
        const ReportCallRecord rec = print(form, f, "一部負担金明細書");
        EXPECT_EQ(rec.pageCount, 1);
        const QSizeF paper = test::pdfPageSizeMm(rec.pdfPath);
        EXPECT_NEAR(paper.width(), 210, 1) << form;
        EXPECT_NEAR(paper.height(), 148, 1) << form;
        s = text(rec);
        for (const char *expected : {"岬野太郎", "3,704", "12,345", "3,600", "7年3月05日", "令和7年3月分"})
            EXPECT_TRUE(s.contains(nfkc(QString::fromUtf8(expected)))) << form << " lacks " << expected;
    }
    const QSizeF a4 = test::pdfPageSizeMm(print("R_一部負担金明細書.rpt", f, "", false, ReportPaper::A4Landscape).pdfPath);
    EXPECT_NEAR(a4.width(), 297, 1);
}

TEST_F(Forms, ConsentWordingByKind)
{
    insert(m_db, QStringLiteral("R_同意書"),
           {v("患者ID", t("0001")), v("患者名", t("岬野 太郎")), v("年号", 3), v("年", t("25")), v("月", t("4")), v("日", t("30")),
            v("施術種別", 1), v("機関ｺｰﾄﾞ", t("3912345")), v("施術所名", t("みさき治療院"))});
    for (const char *form : {"R_同意書.rpt", "R_同意書（旧様式）.rpt"}) {
        const QString s = text(print(form, {}, "同意書"));
        EXPECT_TRUE(s.contains(nfkc(QStringLiteral("はり・きゅうの施術に同意する"))));
        EXPECT_FALSE(s.contains(nfkc(QStringLiteral("マッサージの施術に同意する"))));
        for (const char *expected : {"岬野太郎", "25年", "みさき治療院", "3912345"})
            EXPECT_TRUE(s.contains(nfkc(QString::fromUtf8(expected)))) << expected;
    }
}

// The placeholder rows of the blank forms: one page per form, without failure.
TEST_F(Forms, BlankFormPlaceholderRowsPrintOneFormEach)
{
    const QString era = QStringLiteral("令和");
    m_db.exec(QStringLiteral("INSERT INTO [R_施術録（表面）] (患者ID,施術種別,性別,保険制度,まる福種別,同意区別,被保険者性別,発病原因,今月初療日,処理年月) "
                             "VALUES(' ',0,9,0,0,9,9,9,-1,202503)"));
    insert(m_db, QStringLiteral("R_施術録（人体図）"), {v("患者ID", t(" "))});
    insert(m_db, QStringLiteral("R_施術録（裏面）H"), {v("患者ID", t(" ")), v("施術種別", 0)});
    for (int n = 1; n <= 20; ++n)
        insert(m_db, QStringLiteral("R_施術録（裏面）M"), {v("患者ID", t(" ")), v("行", n), v("往療番号", 999)});
    insert(m_db, QStringLiteral("R_施術録（裏面）O"), {v("患者ID", t("0007")), v("往療番号", 1), v("往療名", t("他の患者の往療先"))});
    const char *subs[] = {"R_レセプト（マッサージ）", "R_レセプト（鍼灸）", "R_レセプト（往療）", "R_レセプト（施術内容）"};
    auto claimRow = [&](const char *id, QVariant welfare, const char *system) {
        Row row{v("患者ID", t(id)), v("施術種別", 0), v("続柄名", t(" ")), v("保険制度", t(system)), v("処理年月", 202503)};
        if (welfare.isValid())
            row << v("まる福種別", welfare);
        insert(m_db, QStringLiteral("R_レセプト"), row);
        for (const char *sub : subs)
            insert(m_db, QString::fromUtf8(sub), {v("患者ID", t(id))});
    };
    claimRow("1", {}, "国民健保");
    claimRow("1009", 9, "");
    claimRow("1001", 1, "");
    insert(m_db, QStringLiteral("R_レセプト"), {v("患者ID", t("9999")), v("施術種別", 0), v("施術報告書交付FLG", 1), v("交付年号名", era),
                                               v("施術所名", t("みさき治療院"))});
    insert(m_db, QStringLiteral("R_レセプト"), {v("患者ID", t("8888")), v("施術種別", 0), v("施術所名", t("みさき治療院"))});
    insert(m_db, QStringLiteral("R_レセプト（領収書）"), {v("患者ID", t("8888")), v("年号名", era)});
    insert(m_db, QStringLiteral("R_往療内訳表H"), {v("患者ID", t("1009"))});
    for (int n = 1; n <= 15; ++n)
        insert(m_db, QStringLiteral("R_往療内訳表M"), {v("患者ID", t("1009")), v("行", n)});
    insert(m_db, QStringLiteral("R_レセプト（状態記入書）"),
           {v("患者ID", t(" ")), v("施術種別", 0), v("生年月日", t("    年    月    日生")), v("初療年月日", t("           年    月    日")),
            v("申請日_年号", era), v("施術者名", t("岬 一郎"))});
    insert(m_db, QStringLiteral("R_一部負担金明細書"), {v("患者ID", t("000")), v("施術種別", 0), v("施術終了日（年号）", era), v("施術所名", t("みさき治療院"))});
    insert(m_db, QStringLiteral("R_同意書"), {v("施術種別", 0), v("発病年月日（年号）", t("")), v("往療種別", -1), v("機関ｺｰﾄﾞ", t("3912345")), v("施術所名", t("みさき治療院"))});

    const auto welfare = kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(9)}, {QStringLiteral("まる福種別E"), qint16(9)}};
    const struct { const char *form; QList<QPair<QString, QVariant>> formulas; } forms[] = {
        {"R_施術録（表面）.rpt", {}}, {"R_施術録（裏面）.rpt", {}}, {"R_レセプト.rpt", kClaimFormulas("国民健保")},
        {"R_レセプト（旧様式）.rpt", kClaimFormulas("国民健保")}, {"R_まる福.rpt", welfare}, {"R_まる福（旧様式）.rpt", welfare},
        {"R_施術報告書.rpt", {}}, {"R_領収書.rpt", {}}, {"R_同意書.rpt", {}}, {"R_同意書（旧様式）.rpt", {}},
        {"R_往療内訳表.rpt", {}}, {"R_状態記入書.rpt", {}}, {"R_一部負担金明細書.rpt", {}},
        {"R_一部負担金明細書（旧様式）.rpt", {}}, {"R_一部負担金明細書（１日）.rpt", {}}};
    for (const auto &f : forms) {
        const ReportCallRecord rec = print(f.form, f.formulas);
        EXPECT_EQ(rec.pageCount, 1) << f.form;
        const QString s = text(rec);
        EXPECT_FALSE(s.contains(nfkc(QStringLiteral("他の患者の往療先")))) << f.form;
        EXPECT_FALSE(s.contains(QStringLiteral("999"))) << f.form;
    }
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

// The coded marks of the forms: every value of every coded column, from the
// code lists of the sheet and the print data, and the caption on the paper
// that means it (none: the value marks nothing). Columns that differ only by a
// trailing number (往療理由1 to 往療理由3) form one group of ticks.
struct CodedMark
{
    const char *form;
    const char *column;
    int value;
    const char *caption;
};

#define KB_SEX(form, column) {form, column, 0, "男"}, {form, column, 1, "女"}, {form, column, 9, nullptr}
#define KB_ERA(form, column)                                                                                        \
    {form, column, 1, "明"}, {form, column, 2, "大"}, {form, column, 3, "昭"}, {form, column, 4, "平"},            \
        {form, column, 5, "令"}, {form, column, 0, nullptr}
#define KB_ONSET(form) {form, "発病原因", 1, "その他"}, {form, "発病原因", 2, "業務上"}, {form, "発病原因", 3, "第三者"}, {form, "発病原因", 0, nullptr}
#define KB_OUTCOME(form)                                                                                            \
    {form, "転帰", 1, "継続"}, {form, "転帰", 2, "治癒"}, {form, "転帰", 3, "中止"}, {form, "転帰", 4, "転医"},    \
        {form, "転帰", 0, nullptr}
#define KB_WELFARE(form, column)                                                                                    \
    {form, column, 1, "後期高齢"}, {form, column, 2, "子供"}, {form, column, 3, "障害者"},                          \
        {form, column, 4, "ひとり親"}, {form, column, 5, "被爆者"}
#define KB_TENTHS(form, column) {form, column, 1, "１割"}, {form, column, 2, "２割"}, {form, column, 3, "３割"}, {form, column, 0, nullptr}
#define KB_REASONS(form, prefix)                                                                                    \
    {form, prefix "1", 1, "独歩"}, {form, prefix "1", 0, nullptr}, {form, prefix "2", 1, "認知症"},                 \
        {form, prefix "2", 0, nullptr}, {form, prefix "3", 1, "その他"}, {form, prefix "3", 0, nullptr}
#define KB_CLAIM(form)                                                                                              \
    KB_TENTHS(form, "負担割合"), {form, "本人家族区分", 2, "2本人"}, {form, "本人家族区分", 4, "4六歳"},             \
        {form, "本人家族区分", 6, "6家族"}, {form, "本人家族区分", 8, "8高一"}, {form, "本人家族区分", 0, "0高７"},   \
        KB_ERA(form, "生年月日（年号）"), KB_SEX(form, "性別"), KB_ONSET(form), KB_OUTCOME(form),                  \
        KB_REASONS(form, "往療理由")
#define KB_ACCOUNT(form)                                                                                            \
    {form, "金融機関種別", 1, "銀行"}, {form, "金融機関種別", 2, "金庫"}, {form, "金融機関種別", 3, "農協"},       \
        {form, "金融機関種別", 4, "信組"}, {form, "金融機関種別", 0, nullptr}, {form, "支店種別", 1, "本店"},       \
        {form, "支店種別", 2, "支店"}, {form, "支店種別", 3, "出張所"}, {form, "支店種別", 4, "営業部"},            \
        {form, "支店種別", 5, nullptr}, {form, "支店種別", 0, nullptr}, {form, "預金種別", 1, "普通"},               \
        {form, "預金種別", 2, "当座"}, {form, "預金種別", 3, "通知"}, {form, "預金種別", 4, "別段"},                \
        {form, "預金種別", 0, nullptr}

#define KB_KIND_WORDS(form, massage, acupuncture) {form, "施術種別", 0, massage}, {form, "施術種別", 1, acupuncture}
#define KB_FLAG(form, column, word) {form, column, 1, word}, {form, column, 0, nullptr}
// The lists by patient: the kind's word and the returned and reimbursed flags.
#define KB_PATIENT_LIST(form, returned, reimbursed)                                                                \
    KB_KIND_WORDS(form, "マッサージ", "鍼灸"), KB_FLAG(form, "返戻FLG", returned), KB_FLAG(form, "償還FLG", reimbursed)

const CodedMark kCodedMarks[] = {
    KB_CLAIM("R_レセプト.rpt"),
    KB_ACCOUNT("R_レセプト.rpt"),
    KB_CLAIM("R_レセプト（旧様式）.rpt"),
    KB_ACCOUNT("R_レセプト（旧様式）.rpt"),
    KB_CLAIM("R_まる福.rpt"),
    KB_WELFARE("R_まる福.rpt", "まる福種別"),
    {"R_まる福.rpt", "まる福種別", 0, nullptr},
    KB_CLAIM("R_まる福（旧様式）.rpt"),
    KB_WELFARE("R_まる福（旧様式）.rpt", "まる福種別"),
    {"R_まる福（旧様式）.rpt", "まる福種別", 0, nullptr},
    KB_SEX("R_施術録（表面）.rpt", "性別"),
    KB_SEX("R_施術録（表面）.rpt", "被保険者性別"),
    KB_ERA("R_施術録（表面）.rpt", "生年月日（年号）"),
    KB_ERA("R_施術録（表面）.rpt", "被保険者生年月日（年号）"),
    KB_TENTHS("R_施術録（表面）.rpt", "負担割数"),
    KB_WELFARE("R_施術録（表面）.rpt", "まる福種別"),
    {"R_施術録（表面）.rpt", "まる福種別", 0, nullptr},
    KB_ONSET("R_施術録（表面）.rpt"),
    KB_OUTCOME("R_施術録（表面）.rpt"),
    {"R_施術録（表面）.rpt", "温罨法等", 1, "温罨法"},
    {"R_施術録（表面）.rpt", "温罨法等", 2, "温罨法・電気光線器具"},
    {"R_施術録（表面）.rpt", "温罨法等", 0, nullptr},
    {"R_施術録（裏面）.rpt", "H.施術種別", 0, "マッサージ"},
    {"R_施術録（裏面）.rpt", "H.施術種別", 1, "はり・きゅう"},
    KB_ERA("R_同意書.rpt", "年号"),
    KB_ERA("R_同意書（旧様式）.rpt", "年号"),
    KB_ERA("R_状態記入書.rpt", "生年月日（年号）"),
    {"R_状態記入書.rpt", "施術種別", 0, "マッサージ"},
    {"R_状態記入書.rpt", "施術種別", 1, "はり・きゅう"},
    KB_WELFARE("R_往療内訳表.rpt", "H.まる福種別"),
    {"R_往療内訳表.rpt", "H.まる福種別", 0, nullptr},
    KB_REASONS("R_往療内訳表.rpt", "H.往療理由"),
    // The batch copy prints the welfare patients only.
    KB_WELFARE("R_往療内訳表（まる福）.rpt", "H.まる福種別"),
    KB_REASONS("R_往療内訳表（まる福）.rpt", "H.往療理由"),
    // The tally lists print the word of the code in its column.
    KB_KIND_WORDS("R_月計帳（日別）.rpt", "マッサージ", "鍼灸"),
    {"R_月計帳（日別）.rpt", "初回種別", 1, "○"},
    {"R_月計帳（日別）.rpt", "初回種別", 0, nullptr},
    KB_PATIENT_LIST("R_月計帳（患者別）.rpt", "返", "償"),
    KB_PATIENT_LIST("R_月計帳（年間／患者別）.rpt", "返戻", "償還"),
    KB_PATIENT_LIST("R_月計帳（年間／月別）.rpt", "返戻", "償還"),
    KB_KIND_WORDS("R_月計帳（後高申請集計表）.rpt", "マ", "鍼"),
    KB_KIND_WORDS("R_月計帳（総括票1）.rpt", "マ", "鍼"),
    KB_KIND_WORDS("R_月計帳（総括票2）.rpt", "マ", "鍼"),
    {"R_月計帳（総括票2）.rpt", "本人・家族", 0, "本"},
    {"R_月計帳（総括票2）.rpt", "本人・家族", 1, "家"},
    KB_KIND_WORDS("R_月計帳（総括表）.rpt", "マ", "鍼"),
    {"R_月計帳（総括表）.rpt", "本人・家族", 0, "本"},
    {"R_月計帳（総括表）.rpt", "本人・家族", 1, "家"},
    KB_FLAG("R_月計帳（総括表）.rpt", "返戻FLG", "返"),
    {"R_月計帳（国保申請集計表）.rpt", "区分", 1, "国保 高齢受給者（1割・2割）"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 2, "国保 高齢受給者（3割）"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 3, "国保 負担なし"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 4, "国保 一般（3割）"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 5, "国保 2割"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 6, "退職 本人"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 7, "退職 家族"},
    {"R_月計帳（国保申請集計表）.rpt", "区分", 8, "退職 2割"},
};

#undef KB_SEX
#undef KB_ERA
#undef KB_ONSET
#undef KB_OUTCOME
#undef KB_WELFARE
#undef KB_TENTHS
#undef KB_REASONS
#undef KB_CLAIM
#undef KB_ACCOUNT
#undef KB_KIND_WORDS
#undef KB_FLAG
#undef KB_PATIENT_LIST

// Where a document's codes are written: its main table, and the header table
// its `H.` columns are read from (one row per patient, linked by 患者ID).
struct MarkedDocument
{
    const char *form;
    const char *table;
    const char *header;
    bool hasTwin;
    QList<QPair<QString, QVariant>> formulas;
};

QList<MarkedDocument> markedDocuments()
{
    const auto welfare = kClaimFormulas("") + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(0)},
                                                                               {QStringLiteral("まる福種別E"), qint16(9)}};
    return {{"R_レセプト.rpt", "R_レセプト", nullptr, true, kClaimFormulas("国民健保")},
            {"R_レセプト（旧様式）.rpt", "R_レセプト", nullptr, true, kClaimFormulas("国民健保")},
            {"R_まる福.rpt", "R_レセプト", nullptr, true, welfare},
            {"R_まる福（旧様式）.rpt", "R_レセプト", nullptr, true, welfare},
            {"R_施術録（表面）.rpt", "R_施術録（表面）", nullptr, false, {}},
            {"R_施術録（裏面）.rpt", "R_施術録（裏面）M", "R_施術録（裏面）H", false, {}},
            {"R_同意書.rpt", "R_同意書", nullptr, false, {}},
            {"R_同意書（旧様式）.rpt", "R_同意書", nullptr, false, {}},
            {"R_状態記入書.rpt", "R_レセプト（状態記入書）", nullptr, false, {}},
            {"R_往療内訳表.rpt", "R_往療内訳表M", "R_往療内訳表H", false, {}},
            {"R_往療内訳表（まる福）.rpt", "R_往療内訳表M", "R_往療内訳表H", false, {}}};
}

// One character of a printed word, its box shared out evenly over the word
// (the forms print full-width captions, so the share is close).
struct PdfGlyphs
{
    double xMin, yMin, xMax, yMax;
    QString text;
    double xCentre() const { return (xMin + xMax) / 2; }
    double yCentre() const { return (yMin + yMax) / 2; }
};

QList<PdfGlyphs> occurrences(const QList<test::PdfWord> &words, int page, const QString &text)
{
    QList<PdfGlyphs> out;
    for (const test::PdfWord &w : words) {
        if (w.page != page)
            continue;
        const double share = (w.xMax - w.xMin) / std::max<qsizetype>(1, w.text.size());
        for (qsizetype at = w.text.indexOf(text); at >= 0; at = w.text.indexOf(text, at + 1))
            out.append({w.xMin + share * at, w.yMin, w.xMin + share * (at + text.size()), w.yMax, text});
    }
    return out;
}

bool isMark(QChar c)
{
    return c == u'○' || c == u'レ' || c == u'✓';
}

QList<PdfGlyphs> marksOn(const QList<test::PdfWord> &words, int page)
{
    QList<PdfGlyphs> out;
    for (const test::PdfWord &w : words) {
        if (w.page != page)
            continue;
        const double share = (w.xMax - w.xMin) / std::max<qsizetype>(1, w.text.size());
        for (qsizetype i = 0; i < w.text.size(); ++i) {
            if (isMark(w.text.at(i)))
                out.append({w.xMin + share * i, w.yMin, w.xMin + share * (i + 1), w.yMax, w.text.mid(i, 1)});
        }
    }
    return out;
}

// The circles drawn on a page, as marks in the points of the PDF words.
QList<PdfGlyphs> circlesOn(const test::DrawnPage &page)
{
    QList<PdfGlyphs> out;
    for (const QRectF &e : page.ellipses) {
        out.append({e.left() * test::PointsPerMm, e.top() * test::PointsPerMm, e.right() * test::PointsPerMm,
                    e.bottom() * test::PointsPerMm, QStringLiteral("◯")});
    }
    return out;
}

// A form circles the chosen option as a person does on paper: no "○" glyph
// over the caption, but an ellipse that encloses the whole caption with a
// little margin. Its line keeps 0.35 mm from every other text (the year beside
// an era) and 0.2 mm from the form's rules, ink to ink, so that on paper it
// touches neither. A data-only twin has no captions: its circles only keep
// clear of its texts.
void expectCirclesEncloseTheirCaption(const char *form, int page, const QList<test::PdfWord> &words,
                                      const test::DrawnPage &drawnPage, bool onPaper = true)
{
    constexpr double Margin = 0.2, TextClearance = 0.35, RuleClearance = 0.2; // mm
    // A form that circles its options draws no "○" (other forms mark with the glyph).
    for (const PdfGlyphs &g : drawnPage.ellipses.isEmpty() ? QList<PdfGlyphs>() : marksOn(words, page))
        EXPECT_NE(g.text, QStringLiteral("○")) << form << " page " << page + 1 << ": a glyph at "
                                               << g.xMin / test::PointsPerMm << " mm instead of a circle";
    for (qsizetype i = 0; i < drawnPage.ellipses.size(); ++i) {
        const QRectF &e = drawnPage.ellipses.at(i);
        const double halfPen = drawnPage.ellipseWidths.at(i) / 2;
        const QString where = QStringLiteral("%1 page %2: the circle at %3, %4 mm")
                                  .arg(QString::fromUtf8(form)).arg(page + 1).arg(e.x()).arg(e.y());
        QStringList enclosed;
        for (const test::DrawnText &t : drawnPage.texts) {
            if (t.text.trimmed().isEmpty())
                continue;
            if (!test::insideEllipse(e, t.box.center())) {
                if (!e.adjusted(-1, -1, 1, 1).intersects(t.box))
                    continue; // far from the circle
                const double gap = test::distanceFromEllipse(e, t.box) - halfPen;
                EXPECT_GE(gap, TextClearance) << where.toStdString() << " is " << gap << " mm from " << t.text.toStdString();
                continue;
            }
            enclosed << t.text;
            const QRectF box = t.box.adjusted(-Margin, -Margin, Margin, Margin);
            for (const QPointF &corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
                EXPECT_TRUE(test::insideEllipse(e, corner)) << where.toStdString() << " cuts " << t.text.toStdString();
        }
        if (onPaper) {
            EXPECT_EQ(enclosed.size(), 1) << where.toStdString() << " encloses " << enclosed.join(u',').toStdString();
        }
        for (qsizetype r = 0; r < drawnPage.rules.size(); ++r) {
            const QLineF &rule = drawnPage.rules.at(r);
            if (!e.adjusted(-1, -1, 1, 1).intersects(QRectF(rule.p1(), rule.p2()).normalized().adjusted(-0.5, -0.5, 0.5, 0.5)))
                continue;
            const double gap = test::distanceFromEllipse(e, rule) - halfPen - drawnPage.ruleWidths.at(r) / 2;
            EXPECT_GE(gap, RuleClearance) << where.toStdString() << " is " << gap << " mm from the rule from "
                                          << rule.x1() << ", " << rule.y1() << " mm";
        }
    }
}

QString groupOf(const CodedMark &m)
{
    QString column = QString::fromUtf8(m.column);
    while (!column.isEmpty() && column.back().isDigit() && column.back().unicode() < 128)
        column.chop(1);
    return column;
}

// The captions of one group on one page: where a caption stands more than once
// on the form (その他), the one on the line of the group's other captions; two
// groups of the same captions only (the patient's and the insured person's
// sex) take them in the order the form prints them, `nth` from the top.
QMap<QString, PdfGlyphs> captionsOn(const QList<test::PdfWord> &words, int page, const QStringList &captions,
                                     int nth, QStringList *missing)
{
    QMap<QString, QList<PdfGlyphs>> found;
    double line = 0;
    int unique = 0;
    for (const QString &c : captions) {
        found[c] = occurrences(words, page, nfkc(c));
        if (found[c].size() == 1) {
            line += found[c].first().yCentre();
            ++unique;
        }
    }
    QMap<QString, PdfGlyphs> out;
    for (const QString &c : captions) {
        const QList<PdfGlyphs> &all = found[c];
        if (all.isEmpty()) {
            missing->append(c);
            continue;
        }
        if (unique == 0) {
            QList<PdfGlyphs> ordered = all;
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](const PdfGlyphs &a, const PdfGlyphs &b) { return a.yMin + 1 < b.yMin; });
            if (nth < ordered.size())
                out.insert(c, ordered.at(nth));
            else
                missing->append(c);
            continue;
        }
        PdfGlyphs best = all.first();
        for (const PdfGlyphs &g : all) {
            if (std::abs(g.yCentre() - line / unique) < std::abs(best.yCentre() - line / unique))
                best = g;
        }
        out.insert(c, best);
    }
    return out;
}

// The captions a mark stands on or just before (a tick in its box left of the
// caption): lines overlapping, at most 2.5 mm apart, the nearest one.
QStringList markedCaptions(const QList<PdfGlyphs> &marks, const QMap<QString, PdfGlyphs> &captions)
{
    const double reach = 2.5 * test::PointsPerMm;
    QStringList out;
    for (const PdfGlyphs &m : marks) {
        QString nearest;
        double best = 0;
        for (auto it = captions.begin(); it != captions.end(); ++it) {
            const PdfGlyphs &c = it.value();
            if (m.yMax <= c.yMin || c.yMax <= m.yMin)
                continue;
            const double gap = std::max({0.0, c.xMin - m.xMax, m.xMin - c.xMax});
            const double distance = std::abs(c.xCentre() - m.xCentre());
            if (gap <= reach && (nearest.isEmpty() || distance < best)) {
                nearest = it.key();
                best = distance;
            }
        }
        if (!nearest.isEmpty() && !out.contains(nearest))
            out.append(nearest);
    }
    out.sort();
    return out;
}

// Every form that marks a code is printed from fixture rows that between them
// take every value of every coded column, one page each; on every page each
// group must mark exactly the captions its codes mean, and where a form
// circles its options each circle encloses its caption. The data-only twins
// draw the same marks at the same places.
TEST_F(Forms, EveryCodedMarkStandsOnTheCaptionItsCodeMeans)
{
    for (const MarkedDocument &doc : markedDocuments()) {
        const QString form = QString::fromUtf8(doc.form);
        // Columns in table order with their values, and the groups' captions.
        QStringList columns;
        QMap<QString, QList<int>> values;
        QList<QPair<QString, QStringList>> groupCaptions; // in table order
        for (const CodedMark &m : kCodedMarks) {
            if (form != QString::fromUtf8(m.form))
                continue;
            const QString column = QString::fromUtf8(m.column);
            if (!columns.contains(column))
                columns << column;
            values[column] << m.value;
            auto g = std::find_if(groupCaptions.begin(), groupCaptions.end(), [&](const auto &p) { return p.first == groupOf(m); });
            if (g == groupCaptions.end())
                g = groupCaptions.insert(groupCaptions.end(), {groupOf(m), {}});
            if (m.caption && !g->second.contains(QString::fromUtf8(m.caption)))
                g->second << QString::fromUtf8(m.caption);
        }
        ASSERT_FALSE(columns.isEmpty()) << doc.form;
        qsizetype pages = 0;
        for (const QString &c : columns)
            pages = std::max(pages, values[c].size());

        // Page k gives column i its value (k + i) modulo the count, so that
        // every value is printed and neighbouring columns differ.
        const QString table = QString::fromUtf8(doc.table);
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
        if (doc.header)
            m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(QString::fromUtf8(doc.header))));
        auto valueOn = [&](int page, const QString &column) {
            const QList<int> &v = values[column];
            return v.at((page + columns.indexOf(column)) % v.size());
        };
        for (int k = 0; k < pages; ++k) {
            const QString id = QStringLiteral("M%1").arg(k, 2, 10, QLatin1Char('0'));
            Row main{{QStringLiteral("患者ID"), id}};
            Row header{{QStringLiteral("患者ID"), id}};
            if (table == u"R_レセプト")
                main << v("保険制度", t("国民健保"));
            if (doc.header)
                main << v("行", 1);
            for (const QString &c : columns) {
                if (c.startsWith(QStringLiteral("H.")))
                    header << qMakePair(c.mid(2), QVariant(valueOn(k, c)));
                else
                    main << qMakePair(c, QVariant(valueOn(k, c)));
            }
            insert(m_db, table, main);
            if (doc.header)
                insert(m_db, QString::fromUtf8(doc.header), header);
        }

        const ReportCallRecord rec = print(doc.form, doc.formulas);
        ASSERT_EQ(rec.pageCount, pages) << doc.form;
        const QList<test::PdfWord> words = test::pdfWords(rec.pdfPath);
        const QList<test::DrawnPage> drawnPages = drawn(rec);
        QList<test::PdfWord> twin;
        QList<test::DrawnPage> twinPages;
        if (doc.hasTwin) {
            const ReportCallRecord twinRec = print(doc.form, doc.formulas, "", true);
            twin = test::pdfWords(twinRec.pdfPath);
            twinPages = drawn(twinRec);
        }
        ASSERT_EQ(drawnPages.size(), pages);
        for (int k = 0; k < pages; ++k) {
            const QList<PdfGlyphs> marks = marksOn(words, k) + circlesOn(drawnPages.at(k));
            expectCirclesEncloseTheirCaption(doc.form, k, words, drawnPages.at(k));
            if (doc.hasTwin)
                expectCirclesEncloseTheirCaption(doc.form, k, twin, twinPages.at(k), false);
            for (qsizetype gi = 0; gi < groupCaptions.size(); ++gi) {
                const auto &[group, groupCaptionList] = groupCaptions.at(gi);
                int nth = 0;
                for (qsizetype before = 0; before < gi; ++before)
                    nth += groupCaptions.at(before).second == groupCaptionList ? 1 : 0;
                QStringList missing;
                const QMap<QString, PdfGlyphs> captions = captionsOn(words, k, groupCaptionList, nth, &missing);
                EXPECT_TRUE(missing.isEmpty()) << doc.form << " lacks the captions " << missing.join(u' ').toStdString();
                QStringList expected;
                QStringList codes;
                for (const CodedMark &m : kCodedMarks) {
                    if (form == QString::fromUtf8(m.form) && groupOf(m) == group) {
                        const QString column = QString::fromUtf8(m.column);
                        const QString code = column + u'=' + QString::number(valueOn(k, column));
                        if (!codes.contains(code))
                            codes << code;
                        if (m.caption && valueOn(k, column) == m.value)
                            expected << QString::fromUtf8(m.caption);
                    }
                }
                expected.sort();
                EXPECT_EQ(markedCaptions(marks, captions).join(u' ').toStdString(), expected.join(u' ').toStdString())
                    << doc.form << " page " << k + 1 << ": " << codes.join(u' ').toStdString();
            }
            if (doc.hasTwin) {
                // The twin's marks at the places of the form's marks.
                const QList<PdfGlyphs> twinMarks = marksOn(twin, k) + circlesOn(twinPages.at(k));
                EXPECT_EQ(twinMarks.size(), marks.size()) << doc.form << " page " << k + 1;
                for (const PdfGlyphs &t : twinMarks) {
                    bool same = false;
                    for (const PdfGlyphs &m : marks)
                        same = same || (m.text == t.text && std::abs(m.yMin - t.yMin) < 1 && t.xMin < m.xMax && m.xMin < t.xMax);
                    EXPECT_TRUE(same) << doc.form << " twin page " << k + 1 << ": " << t.text.toStdString() << " at "
                                      << t.xMin / test::PointsPerMm << " mm";
                }
            }
        }
    }
}

// An era circle stands just left of the year: for every year 1 to 99 of a
// birth date the circle of 令和 (the nearest to the year) keeps clear of it,
// on every form that circles eras and on its data-only twin.
TEST_F(Forms, EraCirclesKeepClearOfEveryYear)
{
    for (const MarkedDocument &doc : markedDocuments()) {
        const QString form = QString::fromUtf8(doc.form);
        const QString table = QString::fromUtf8(doc.table);
        QStringList eraColumns, yearColumns, columns;
        for (const auto &[column, type] : tableColumns(m_db, table)) {
            columns << column;
            if (column.endsWith(QStringLiteral("生年月日（年号）")))
                eraColumns << column;
            else if (column.endsWith(QStringLiteral("生年月日（表示）")))
                yearColumns << column;
        }
        if (eraColumns.isEmpty() || yearColumns.isEmpty())
            continue;
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
        for (int year = 1; year <= 99; ++year) {
            Row row{v("患者ID", QStringLiteral("Y%1").arg(year, 2, 10, QLatin1Char('0')))};
            if (columns.contains(QStringLiteral("保険制度"))) // the claims' selection
                row << v("保険制度", t("国民健保")) << v("まる福種別", 1);
            for (const QString &c : eraColumns)
                row << qMakePair(c, QVariant(5));
            for (const QString &c : yearColumns)
                row << qMakePair(c, QVariant(QStringLiteral("%1年 12月 28日生").arg(year)));
            insert(m_db, table, row);
        }
        QHash<QString, QVariant> formulas;
        for (const auto &f : doc.formulas)
            formulas.insert(f.first, f.second);
        const auto given = [&](const QString &name, const QVariant &own) { return formulas.value(name, own); };
        for (const bool twin : {false, true}) {
            if (twin && !doc.hasTwin)
                continue;
            const QString path = appPaths().ReportsFolder + (twin ? QStringLiteral("データ/d") : QString()) + form;
            const std::unique_ptr<ReportDocument> laid = layOut(path, given);
            ASSERT_TRUE(laid);
            ASSERT_EQ(laid->pageCount(), 99) << path.toStdString();
            for (int k = 0; k < laid->pageCount(); ++k) {
                const test::DrawnPage page = test::drawnPage(*laid, k);
                EXPECT_FALSE(page.ellipses.isEmpty()) << doc.form << " page " << k + 1;
                expectCirclesEncloseTheirCaption(twin ? "twin" : doc.form, k, {}, page, !twin);
            }
        }
    }
}

// The free texts of the entry windows that reach the forms, with the most
// each window takes: CP932 bytes, two for a full-width character, one for
// ASCII and a half-width kana. Each is given the most its window takes three
// ways: one character of its own repeated, so that the characters of a page
// tell which text lost any; words of ASCII with blanks (a building and its
// room number, a hospital with "No.", a romanised name), which break only at
// their blanks; and kanji, kana and ASCII mixed. A box of several lines takes
// a line break (Ctrl+Enter, two bytes) as well: its second row breaks the text
// in the middle.
enum class Words { Address, Place, Name, Prose, Kana };
struct LongestText
{
    const char *column; // work column or formula
    int bytes;
    const char *character;
    Words words;
    bool lines = true; // typed into a box of several lines
};
constexpr LongestText kLongestTexts[] = {
    {"同意医師所在地", 80, "鷲", Words::Address}, // the doctor's address
    {"同意医師病院名", 50, "鷹", Words::Place},
    {"主要症状", 50, "鷺", Words::Prose},
    {"口座名義人ﾌﾘｶﾞﾅ", 70, "ﾇ", Words::Kana}, // the practice's account holder or its agent's
    {"口座名義人", 50, "鶴", Words::Name},
    {"施術所住所", 80, "鵜", Words::Address}, // the practice's address
    {"所在地", 80, "雀", Words::Address},
    {"保険者名", 50, "燕", Words::Place},
    {"保険者所在地", 80, "鳩", Words::Address},
    {"事業所の所在地", 80, "鴨", Words::Address},
    {"住所", 80, "鶏", Words::Address}, // the address on the card
    {"委任欄住所", 80, "雉", Words::Address},
    {"委任欄氏名", 70, "鵬", Words::Name},
    {"委任先名", 60, "鴻", Words::Place},
    {"委任先住所", 80, "鶯", Words::Address},
    {"既往症", 50, "鳶", Words::Prose},
    {"症状", 60, "梟", Words::Prose},
    {"施術録備考", 60, "隼", Words::Prose},
    {"経過等1", 240, "鴉", Words::Prose},
    // The boxes the sheet window enlarges (F4): a line per visit or per finding.
    {"ﾚｾﾌﾟﾄ摘要", 400, "鷗", Words::Prose},
    {"施術経過所見", 600, "鵙", Words::Prose},
    {"状態記入書（必要な理由）", 300, "鶚", Words::Prose},
    {"施術報告書（内容）", 420, "鸛", Words::Prose},
    {"施術報告書（経過）", 360, "鵑", Words::Prose},
    {"施術報告書（特記）", 180, "鸚", Words::Prose},
    {"往療住所", 80, "鴇", Words::Address}, // the first place of the record's back page is the practice's address
    {"患者住所", 80, "鵠", Words::Address},
    {"被保険者住所", 80, "鶉", Words::Address},
    {"往療理由", 60, "鷭", Words::Prose, false},
    {"施術所名", 44, "鶸", Words::Place, false},
    {"事業所の名称", 50, "鵯", Words::Place},
    {"同意医師名", 20, "鶺", Words::Name, false},
    {"施術者名", 20, "鴛", Words::Name, false},
    {"患者名", 20, "鴦", Words::Name, false},
    {"被保険者名", 20, "鷦", Words::Name, false},
    {"往療名", 20, "鵲", Words::Place, false},
    {"金融機関名", 20, "鶫", Words::Place, false},
    {"支店名", 20, "鷽", Words::Place, false},
};

// The ways a free text is filled: and a box of several lines typed as many
// short lines (6 characters each, as a dated line per visit), more than many
// a box has rows.
enum class Longest { OneCharacter, AsciiWords, Mixed, ShortLines };

const LongestText *longestText(const QString &name)
{
    for (const LongestText &t : kLongestTexts) {
        if (name == QString::fromUtf8(t.column))
            return &t;
    }
    return nullptr;
}

// A text without its blanks and line breaks: a line break the box cannot
// hold prints as a blank.
QString inkOf(QString text)
{
    text.removeIf([](QChar c) { return c.isSpace(); });
    return text;
}

// The words of a text repeated up to the bytes, ending in a character (a
// window keeps no blank at the end).
QString wordsOf(const LongestText &t, Longest set, int bytes)
{
    static const QMap<std::pair<Words, Longest>, const char *> phrases = {
        {{Words::Address, Longest::AsciiWords}, "Sunny Heights No.1E Room 1203, 3-12-4 Shiomi-cho, Shiomi-shi, Shiomi-ken "},
        {{Words::Address, Longest::Mixed}, "汐見市潮風町3-12-4 サニーハイツNo.1E Room 1203号室 "},
        {{Words::Place, Longest::AsciiWords}, "Shiomi General Hospital No.2 Seaside Annex Clinic "},
        {{Words::Place, Longest::Mixed}, "汐見総合病院No.2 シーサイド Annex クリニック "},
        {{Words::Name, Longest::AsciiWords}, "Christopher Yamamoto-Smith Jr. "},
        {{Words::Name, Longest::Mixed}, "山田 Christopher タロウ Smith "},
        {{Words::Prose, Longest::AsciiWords}, "Low back pain L4-L5 No.2, stiff neck and shoulders, walks with a cane since 2019. "},
        {{Words::Prose, Longest::Mixed}, "腰痛L4-L5 No.2、頸部と肩のこわばり、2019年より杖歩行。"},
        // A kana field takes katakana, letters, digits, blanks and signs.
        {{Words::Kana, Longest::AsciiWords}, "SHIOMI SEASIDE CLINIC (YAMAMOTO TARO) No.2 "},
        {{Words::Kana, Longest::Mixed}, "ｼｵﾐ ｸﾘﾆｯｸ No.2 (ﾔﾏﾓﾄ ﾀﾛｳ) "},
    };
    const QString phrase = QString::fromUtf8(phrases.value({t.words, set}));
    QString text;
    int used = 0;
    for (qsizetype i = 0; used < bytes; ++i) {
        QString c = phrase.at(i % phrase.size());
        if (used + AnsiByteLength(c) > bytes || (used + AnsiByteLength(c) == bytes && c.at(0).isSpace()))
            c = QStringLiteral("9"); // the last byte: a full-width character would not fit
        text += c;
        used += AnsiByteLength(c);
    }
    return text;
}

QString longestValue(const LongestText &t, Longest set, bool broken = false)
{
    const QString c = QString::fromUtf8(t.character);
    const int perCharacter = AnsiByteLength(c);
    if (set == Longest::ShortLines && t.lines) {
        constexpr int PerLine = 6;
        QString text;
        int used = 0;
        for (int onLine = 0; used + perCharacter <= t.bytes; ++onLine) {
            if (onLine == PerLine) {
                if (used + 2 + perCharacter > t.bytes)
                    break;
                text += QStringLiteral("\r\n");
                used += 2;
                onLine = 0;
            }
            text += c;
            used += perCharacter;
        }
        return text + QStringLiteral("9").repeated(t.bytes - used);
    }
    if (set == Longest::ShortLines)
        set = Longest::OneCharacter; // a box of one line
    const bool twoRows = broken && t.lines;
    if (set != Longest::OneCharacter) {
        if (!twoRows)
            return wordsOf(t, set, t.bytes);
        const QString text = wordsOf(t, set, t.bytes - 2);
        return text.left(text.size() / 2) + QStringLiteral("\r\n") + text.mid(text.size() / 2);
    }
    if (!twoRows)
        return c.repeated(t.bytes / perCharacter);
    const int n = (t.bytes - 2) / perCharacter;
    return c.repeated(n / 2) + QStringLiteral("\r\n") + c.repeated(n - n / 2);
}

// What a page prints of a text in its box: the texts drawn inside the box, in
// the order they are read (line by line, left to right), that continue the
// text where the one before left it. Another text printed inside the box (a
// telephone number on an address's row) is passed over; a piece cut with "…"
// continues nothing.
struct Printed
{
    QString ink;        // the part of the text's ink found so
    double points = 0;  // the smallest size it printed at
    int stretch = 100;  // the narrowest its glyphs were drawn, percent
    QStringList inside; // every text drawn that meets the box, to tell what went wrong
};
Printed printedOf(const QString &text, const QRectF &box, const test::DrawnPage &page)
{
    constexpr double Tolerance = 0.05; // mm
    Printed out;
    QList<const test::DrawnText *> inside;
    for (const test::DrawnText &d : page.texts) {
        if (box.adjusted(-Tolerance, -Tolerance, Tolerance, Tolerance).contains(d.box) && !inkOf(d.text).isEmpty())
            inside.append(&d);
        if (box.intersects(d.box))
            out.inside << QStringLiteral("\"%1\" (%2, %3 mm, %4 x %5 mm)")
                              .arg(d.text)
                              .arg(d.box.x())
                              .arg(d.box.y())
                              .arg(d.box.width())
                              .arg(d.box.height());
    }
    std::sort(inside.begin(), inside.end(), [](const test::DrawnText *a, const test::DrawnText *b) {
        return a->box.center().y() < b->box.center().y();
    });
    // Texts whose middles lie within half a line of each other are on one line.
    for (qsizetype first = 0; first < inside.size();) {
        qsizetype end = first + 1;
        while (end < inside.size()
               && inside[end]->box.center().y() - inside[first]->box.center().y() < inside[first]->box.height() / 2)
            ++end;
        std::sort(inside.begin() + first, inside.begin() + end,
                  [](const test::DrawnText *a, const test::DrawnText *b) { return a->box.x() < b->box.x(); });
        first = end;
    }
    const QString ink = inkOf(text);
    qsizetype found = 0;
    out.points = 1000;
    for (const test::DrawnText *d : inside) {
        const QString piece = inkOf(d->text);
        if (QStringView(ink).mid(found).startsWith(piece)) {
            found += piece.size();
            out.points = std::min(out.points, d->points);
            out.stretch = std::min(out.stretch, d->stretch);
        }
    }
    out.ink = ink.left(found);
    return out;
}

// The distance from a line segment to a rectangle, 0 where they meet, mm.
double distanceFromRule(const QLineF &rule, const QRectF &rect)
{
    auto pointToSegment = [](const QPointF &p, const QLineF &l) {
        const QPointF d = l.p2() - l.p1();
        const double length2 = QPointF::dotProduct(d, d);
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - l.p1(), d) / length2, 0.0, 1.0) : 0.0;
        const QPointF nearest = l.p1() + t * d;
        return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
    };
    if (rect.contains(rule.p1()) || rect.contains(rule.p2()))
        return 0;
    const QLineF sides[] = {{rect.topLeft(), rect.topRight()},
                            {rect.topRight(), rect.bottomRight()},
                            {rect.bottomRight(), rect.bottomLeft()},
                            {rect.bottomLeft(), rect.topLeft()}};
    double best = std::numeric_limits<double>::max();
    for (const QLineF &side : sides) {
        if (side.intersects(rule, nullptr) == QLineF::BoundedIntersection)
            return 0;
        best = std::min({best, pointToSegment(side.p1(), rule), pointToSegment(rule.p1(), side),
                         pointToSegment(rule.p2(), side)});
    }
    return best;
}

// A text's ink keeps off the rules of the form: a row that starts on its
// box's top rule, or a voiced mark that reaches it, touches it on paper. A
// mark stands on its caption or in its tick box on purpose.
void expectInkOffTheRules(const test::DrawnText &text, const test::DrawnPage &page, const std::string &where)
{
    const QString shown = text.text.trimmed();
    if (shown.isEmpty() || (shown.size() == 1 && isMark(shown.at(0))))
        return;
    for (qsizetype r = 0; r < page.rules.size(); ++r) {
        const double gap = distanceFromRule(page.rules.at(r), text.ink) - page.ruleWidths.at(r) / 2;
        EXPECT_GT(gap, 0) << where << ": \"" << text.text.toStdString() << "\" at " << text.box.x() << ", "
                          << text.box.y() << " mm is " << gap << " mm from the rule from " << page.rules.at(r).x1()
                          << ", " << page.rules.at(r).y1() << " to " << page.rules.at(r).x2() << ", "
                          << page.rules.at(r).y2() << " mm";
    }
}

// Every form of every folder, printed with every text of its work tables at
// the longest value the entry windows take (80 bytes: 40 full-width
// characters, as an address with a building and its room) and the largest
// amounts: each text stays inside the box its template gives it, shrinking,
// then wrapping, then cut with "…", and no two texts print over each other.
// The free texts of the table above print whole, at 5 points or more, each
// of the three ways they are filled: they shrink, wrap, take the free room
// of the form beside or below them, or at 5 points are drawn condensed (a
// place's address of 80 ASCII characters on the record's back page).
class LongestForms : public Forms, public ::testing::WithParamInterface<Longest>
{
};

TEST_P(LongestForms, EveryTextStaysInItsBoxAtItsLongestValue)
{
    const Longest set = GetParam();
    // Each value is the most its window takes, counted as the window counts.
    for (const LongestText &t : kLongestTexts) {
        for (const bool broken : {false, true})
            ASSERT_EQ(AnsiByteLength(longestValue(t, set, broken)), t.bytes) << t.column << (broken ? " on two lines" : "");
    }
    const QString longText = QStringLiteral("汐見県汐見市潮風町三丁目十二番地四号　潮風館汐見東棟南側一二〇五号室")
                                 .leftJustified(40, QChar(0x6F6E)).left(40);
    ASSERT_EQ(longText.toLocal8Bit().size() / 3, 40); // 40 characters of three bytes in UTF-8, two on the forms
    auto valueOf = [&](const QString &type) -> QVariant {
        const QString upper = type.toUpper();
        if (upper.contains(QStringLiteral("INT")))
            return 1;
        if (upper.contains(QStringLiteral("CURRENCY")))
            return qint64(9999999);
        if (upper.contains(QStringLiteral("DATE")))
            return QStringLiteral("2025-03-31");
        if (upper.contains(QStringLiteral("DOUBLE")) || upper.contains(QStringLiteral("SINGLE")) || upper.contains(QStringLiteral("REAL")))
            return 99.9;
        return longText;
    };
    auto fill = [&](const QString &table) {
        Statement kind = m_db.prepare(QStringLiteral("SELECT type FROM sqlite_master WHERE name = ?"));
        kind.bind(1, table);
        if (!kind.step() || kind.value(0).toString() != u"table")
            return; // a view shows the rows of its tables
        m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
        for (int n = 0; n < 2; ++n) {
            Row row;
            for (const auto &[column, type] : tableColumns(m_db, table)) {
                const LongestText *longest = longestText(column);
                row << qMakePair(column, longest ? QVariant(longestValue(*longest, set, n == 1)) : valueOf(type));
            }
            insert(m_db, table, row);
        }
    };

    const QMap<QString, QStringList> all = templatesByName();
    QHash<QString, QList<test::DrawnPage>> drawnByForm; // a form's pages, for its twin after it
    int checked = 0;
    for (auto it = all.begin(); it != all.end(); ++it) {
        const QString &source = it->first();
        if (source.contains(QStringLiteral("/report/templates/")))
            continue; // the engine's sample reads the tables of its own tests
        const TemplateParseResult parsed = loadReportTemplate(source);
        ASSERT_TRUE(parsed.report) << source.toStdString();
        const ReportTemplate &tpl = *parsed.report;
        if (!tpl.main.table.isEmpty())
            fill(tpl.main.table);
        for (const auto &lookup : tpl.lookups)
            fill(lookup.table);
        const std::unique_ptr<ReportDocument> doc = layOut(appPaths().ReportsFolder + it.key(), [&](const QString &name, const QVariant &own) {
            if (const LongestText *longest = longestText(name))
                return QVariant(longestValue(*longest, set));
            return own.typeId() == QMetaType::QString ? QVariant(longText) : QVariant(1);
        });
        ASSERT_TRUE(doc) << it.key().toStdString();
        ++checked;
        if (const QString keep = qEnvironmentVariable("KERBORA_FORMS_PDF_DIR"); !keep.isEmpty()) {
            QString error;
            const QString name = QStringLiteral("longest%1_").arg(int(set)) + QFileInfo(it.key()).completeBaseName() + QStringLiteral(".pdf");
            EXPECT_TRUE(doc->writePdf(QDir(keep).filePath(name), it.key(), &error)) << error.toStdString();
        }
        for (int k = 0; k < doc->pageCount(); ++k) {
            const std::string where = QStringLiteral("%1 page %2").arg(it.key()).arg(k + 1).toStdString();
            // The boxes of the texts the page shows, with their texts.
            QList<QPair<QRectF, QString>> boxes;
            QHash<const LongestText *, qsizetype> longestShown; // characters of each free text the page shows
            QList<std::tuple<const LongestText *, QRectF, QString>> freeTexts; // each free text, its box and its text
            for (const ReportDocument::PlacedBand &pb : doc->page(k).bands) {
                for (const ReportElement &e : pb.band->elements) {
                    if (e.kind != ReportElement::Kind::Text && e.kind != ReportElement::Kind::Field
                        && e.kind != ReportElement::Kind::Formula)
                        continue;
                    if (!doc->elementVisible(e, pb))
                        continue;
                    for (int i = 0; i < e.rows; ++i) {
                        const QString value = doc->elementText(e, pb, i, k);
                        QString text = value;
                        text.remove(u'\n').remove(u'\r');
                        // A text its box cannot hold takes the room the form leaves it.
                        const QRectF own = e.room.isEmpty() ? QRectF(e.x, e.y, e.w, e.h) : e.room;
                        const QRectF box = own.translated(tpl.marginLeft, tpl.marginTop + pb.y + i * e.pitch);
                        boxes.append({box, text});
                        const LongestText *longest =
                            e.kind == ReportElement::Kind::Text ? nullptr : longestText(e.content);
                        if (longest && e.cells == 0) {
                            longestShown[longest] += text.count(QString::fromUtf8(longest->character));
                            if (!inkOf(value).isEmpty())
                                freeTexts.append({longest, box, value});
                        }
                    }
                }
            }
            const test::DrawnPage page = test::drawnPage(*doc, k);
            constexpr double Tolerance = 0.05; // mm
            drawnByForm[it.key()].append(page);
            // A data-only twin prints each text as its form does, where the form prints it.
            if (it.key().startsWith(QStringLiteral("データ/d"))) {
                const QList<test::DrawnPage> standard = drawnByForm.value(it.key().mid(QStringLiteral("データ/d").size()));
                ASSERT_LT(k, standard.size()) << where;
                for (const test::DrawnText &t : page.texts) {
                    const bool same = std::any_of(standard[k].texts.begin(), standard[k].texts.end(), [&](const test::DrawnText &s) {
                        return s.text == t.text && std::abs(s.box.x() - t.box.x()) < Tolerance
                            && std::abs(s.box.y() - t.box.y()) < Tolerance;
                    });
                    EXPECT_TRUE(same) << where << ": \"" << t.text.toStdString() << "\" at " << t.box.x() << ", "
                                      << t.box.y() << " mm is not where the form prints it";
                }
            }
            // Every character of the free texts prints in its box, large enough to read.
            for (const auto &[longest, box, value] : freeTexts) {
                const Printed printed = printedOf(value, box, page);
                EXPECT_EQ(printed.ink.toStdString(), inkOf(value).toStdString())
                    << where << ": " << longest->column << " in " << box.x() << ", " << box.y() << " mm, " << box.width()
                    << " x " << box.height() << " mm prints " << printed.inside.join(QStringLiteral(", ")).toStdString();
                if (!printed.ink.isEmpty()) {
                    EXPECT_GE(printed.points, 5 - 0.01) << where << ": " << longest->column << " prints at " << printed.points << " pt";
                    EXPECT_GE(printed.stretch, 70) << where << ": " << longest->column << " prints at " << printed.stretch << " %";
                }
            }
            // One character of its own: every one the page shows prints.
            for (auto shown = longestShown.begin(); shown != longestShown.end(); ++shown) {
                const QString c = QString::fromUtf8(shown.key()->character);
                qsizetype printed = 0;
                for (const test::DrawnText &t : page.texts) {
                    if (!t.text.contains(c))
                        continue;
                    printed += t.text.count(c);
                    EXPECT_GE(t.points, 5 - 0.01) << where << ": " << shown.key()->column << " at " << t.box.x() << ", "
                                                  << t.box.y() << " mm prints at " << t.points << " pt";
                }
                EXPECT_EQ(printed, *shown) << where << ": " << shown.key()->column << " prints " << printed << " of its "
                                           << *shown << " characters";
            }
            for (qsizetype a = 0; a < page.texts.size(); ++a) {
                const test::DrawnText &drawnText = page.texts.at(a);
                QString shown = drawnText.text.trimmed();
                if (shown.isEmpty())
                    continue;
                if (shown.endsWith(u'…'))
                    shown.chop(1);
                const bool inItsBox = std::any_of(boxes.begin(), boxes.end(), [&](const QPair<QRectF, QString> &b) {
                    return b.first.adjusted(-Tolerance, -Tolerance, Tolerance, Tolerance).contains(drawnText.box)
                        && inkOf(b.second).contains(inkOf(shown));
                });
                EXPECT_TRUE(inItsBox) << where << ": \"" << drawnText.text.toStdString() << "\" at " << drawnText.box.x()
                                      << ", " << drawnText.box.y() << " mm, " << drawnText.box.width() << " x "
                                      << drawnText.box.height() << " mm leaves its box";
                expectInkOffTheRules(drawnText, page, where);
                for (qsizetype b = a + 1; b < page.texts.size(); ++b) {
                    const test::DrawnText &other = page.texts.at(b);
                    // A mark stands on its caption on purpose.
                    if (other.text.trimmed().isEmpty() || (shown.size() == 1 && isMark(shown.at(0)))
                        || (other.text.trimmed().size() == 1 && isMark(other.text.trimmed().at(0))))
                        continue;
                    // Ink over ink: the line boxes of a name at its full size and of the
                    // address below it in its room may meet where no glyph reaches.
                    const QRectF common = drawnText.ink.intersected(other.ink);
                    EXPECT_FALSE(common.width() > Tolerance && common.height() > Tolerance)
                        << where << ": \"" << drawnText.text.toStdString() << "\" at " << drawnText.box.x() << ", "
                        << drawnText.box.y() << " mm prints over \"" << other.text.toStdString() << "\" at "
                        << other.box.x() << ", " << other.box.y() << " mm";
                }
            }
        }
    }
    EXPECT_GE(checked, 30);
}

// An insurer's name in katakana on two rows keeps its voiced marks off the
// rule above it, and every other text of the claims keeps off the rules too,
// at the values of the demo practice and at a long name.
TEST_F(Forms, ClaimTextsKeepOffTheRules)
{
    claimRows();
    for (const char *name : {"汐見市国民健康保険", "ガギグゲゴザジズゼゾダヂヅデドバビブベボ\r\nパピプペポヴガギグゲゴザジズゼゾ"}) {
        Statement set = m_db.prepare(QStringLiteral("UPDATE [R_レセプト] SET [保険者名（表示）] = ?"));
        set.bind(1, QString::fromUtf8(name));
        set.exec();
        for (const char *form : {"R_レセプト.rpt", "R_まる福.rpt", "R_レセプト（旧様式）.rpt", "R_まる福（旧様式）.rpt"}) {
            QList<QPair<QString, QVariant>> formulas = kClaimFormulas("国民健保");
            formulas += {{QStringLiteral("まる福種別S"), qint16(1)}, {QStringLiteral("まる福種別E"), qint16(9)}};
            const QList<test::DrawnPage> pages = drawn(print(form, formulas));
            ASSERT_FALSE(pages.isEmpty()) << form;
            for (const test::DrawnText &text : pages.first().texts)
                expectInkOffTheRules(text, pages.first(), std::string(form) + " with " + name);
        }
    }
}

// The widest ASCII a window takes prints whole in the one row its form
// gives it: a place's address on the record's back page (80 bytes in
// capitals or digits, 73 mm at most 5 points) and the consenting doctor's
// hospital on the claims (50 bytes of W, M or @, 61 mm beside the doctor's
// address). They print at 5 points, condensed to 70 % at the narrowest.
// What the address's line holds is a width, not a count of characters: a run
// of one of the wider letters prints whole up to its count (60 W or M, 64 @
// or m, 72 Q, 73 %) and is cut one letter beyond it, as the README says.
TEST_F(Forms, WidestAsciiPrintsWholeInItsRow)
{
    claimRows();
    insert(m_db, QStringLiteral("R_施術録（裏面）H"), {v("患者ID", t("0001")), v("患者名", t("岬野 太郎"))});
    insert(m_db, QStringLiteral("R_施術録（裏面）M"), {v("患者ID", t("0001")), v("行", 1), v("日付", t("3/1"))});
    insert(m_db, QStringLiteral("R_施術録（裏面）O"),
           {v("患者ID", t("0001")), v("往療番号", 1), v("往療名", t("WWWWWWWWWWWWWWWWWWWW"))});
    const QString capitals =
        QStringLiteral("SUNNY HEIGHTS NO.1E ROOM 1203, 3-12-4 SHIOMI-CHO, SHIOMI-SHI, SHIOMI-KEN 9").leftJustified(80, u'9');
    struct Case
    {
        const char *form, *table, *column;
        QString value;
        bool whole = true;
    };
    QList<Case> cases = {
        {"R_施術録（裏面）.rpt", "R_施術録（裏面）O", "往療住所", capitals},
        {"R_施術録（裏面）.rpt", "R_施術録（裏面）O", "往療住所", QStringLiteral("1234567890").repeated(8)},
        {"R_施術録（裏面）.rpt", "R_施術録（裏面）O", "往療住所", QStringLiteral("MEDICAL CENTER WEST ").repeated(4).trimmed() + u'W'},
        {"R_レセプト.rpt", "R_レセプト", "同意医師病院名", QStringLiteral("W").repeated(50)},
        {"R_レセプト.rpt", "R_レセプト", "同意医師病院名", QStringLiteral("M").repeated(50)},
        {"R_まる福.rpt", "R_レセプト", "同意医師病院名", QStringLiteral("@").repeated(50)},
        {"R_まる福.rpt", "R_レセプト", "同意医師病院名", QStringLiteral("WM@").repeated(16) + QStringLiteral("WM")},
    };
    for (const auto &[letter, most] : {std::pair{'W', 60}, {'M', 60}, {'@', 64}, {'m', 64}, {'Q', 72}, {'%', 73}}) {
        for (const int count : {most, most + 1})
            cases.append({"R_施術録（裏面）.rpt", "R_施術録（裏面）O", "往療住所", QString(count, QLatin1Char(letter)), count == most});
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ASSERT_LE(AnsiByteLength(c.value), QString::fromUtf8(c.column) == u"往療住所" ? 80 : 50);
        Statement set = m_db.prepare(QStringLiteral("UPDATE %1 SET %2 = ?")
                                         .arg(quoteIdentifier(QString::fromUtf8(c.table)), quoteIdentifier(QString::fromUtf8(c.column))));
        set.bind(1, c.value);
        set.exec();
        const QList<QPair<QString, QVariant>> formulas = kClaimFormulas("国民健保")
            + QList<QPair<QString, QVariant>>{{QStringLiteral("まる福種別S"), qint16(1)}, {QStringLiteral("まる福種別E"), qint16(9)},
                                              {QStringLiteral("月数"), 3.0}};
        const std::unique_ptr<ReportDocument> doc =
            layOut(appPaths().ReportsFolder + QString::fromUtf8(c.form), [&](const QString &name, const QVariant &own) {
                for (const auto &[n, value] : formulas) {
                    if (n == name)
                        return value;
                }
                return own;
            });
        ASSERT_TRUE(doc);
        ASSERT_GE(doc->pageCount(), 1);
        if (const QString keep = qEnvironmentVariable("KERBORA_FORMS_PDF_DIR"); !keep.isEmpty()) {
            const QString name = QStringLiteral("widest%1_%2.pdf").arg(&c - cases.constData()).arg(QFileInfo(QString::fromUtf8(c.form)).completeBaseName());
            EXPECT_TRUE(doc->writePdf(QDir(keep).filePath(name), QString::fromUtf8(c.form), nullptr));
        }
        // The element's box on the first page (its first row), or its room.
        std::optional<QRectF> box;
        for (const ReportDocument::PlacedBand &pb : doc->page(0).bands) {
            for (const ReportElement &e : pb.band->elements) {
                if (!box && e.kind == ReportElement::Kind::Field && e.content == QString::fromUtf8(c.column))
                    box = (e.room.isEmpty() ? QRectF(e.x, e.y, e.w, e.h) : e.room).translated(0, pb.y);
            }
        }
        ASSERT_TRUE(box);
        const Printed printed = printedOf(c.value, *box, test::drawnPage(*doc, 0));
        if (!c.whole) {
            EXPECT_LT(printed.ink.size(), c.value.size()) << printed.inside.join(u',').toStdString();
            continue;
        }
        EXPECT_EQ(printed.ink.toStdString(), inkOf(c.value).toStdString()) << printed.inside.join(u',').toStdString();
        EXPECT_GE(printed.points, 5 - 0.01);
        EXPECT_GE(printed.stretch, 70);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, LongestForms,
                         ::testing::Values(Longest::OneCharacter, Longest::AsciiWords, Longest::Mixed,
                                           Longest::ShortLines),
                         [](const ::testing::TestParamInfo<Longest> &info) {
                             switch (info.param) {
                             case Longest::OneCharacter: return std::string("OneCharacter");
                             case Longest::AsciiWords: return std::string("AsciiWords");
                             case Longest::Mixed: return std::string("Mixed");
                             case Longest::ShortLines: return std::string("ShortLines");
                             }
                             return std::string();
                         });

// The tally lists print the word of a code in its column. Each value of a
// coded column is printed on as many rows as its place in the list (the first
// on one row, the second on two, ...), each row coding one column only, and
// each word must come out as often more than on as many rows without codes
// as its value has rows: a word printed for another value, or a second word
// for one value, changes the counts.
TEST_F(Forms, TallyListsPrintTheWordTheirCodeMeans)
{
    QStringList forms;
    for (const CodedMark &m : kCodedMarks) {
        const QString form = QString::fromUtf8(m.form);
        if (form.startsWith(QStringLiteral("R_月計帳")) && !forms.contains(form))
            forms << form;
    }
    ASSERT_FALSE(forms.isEmpty());
    for (const QString &form : forms) {
        const TemplateParseResult parsed = loadReportTemplate(appPaths().ReportsFolder + form);
        ASSERT_TRUE(parsed.report) << form.toStdString();
        const QString table = parsed.report->main.table;
        // The values of the form's columns, each with its place in its column's list.
        QList<QPair<const CodedMark *, int>> values;
        QMap<QString, int> places;
        for (const CodedMark &m : kCodedMarks) {
            if (form == QString::fromUtf8(m.form))
                values.append({&m, ++places[QString::fromUtf8(m.column)]});
        }
        auto printWith = [&](bool coded) {
            m_db.exec(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
            for (const auto &[mark, place] : values) {
                for (int r = 0; r < place; ++r)
                    insert(m_db, table, {qMakePair(QString::fromUtf8(mark->column), coded ? QVariant(mark->value) : QVariant())});
            }
            return test::pdfWords(print(form.toUtf8().constData()).pdfPath);
        };
        const QList<test::PdfWord> with = printWith(true), without = printWith(false);
        for (const auto &[mark, place] : values) {
            if (!mark->caption)
                continue;
            // A caption of several words (国保 2割) counts where they follow each other.
            const QString caption = QString::fromUtf8(mark->caption);
            const QStringList tokens = caption.normalized(QString::NormalizationForm_KC).split(u' ', Qt::SkipEmptyParts);
            auto count = [&](const QList<test::PdfWord> &words) {
                int n = 0;
                for (qsizetype i = 0; i + tokens.size() <= words.size(); ++i) {
                    bool all = true;
                    for (qsizetype k = 0; k < tokens.size() && all; ++k)
                        all = words[i + k].text == tokens[k];
                    n += all ? 1 : 0;
                }
                return n;
            };
            EXPECT_EQ(count(with) - count(without), place)
                << form.toStdString() << " " << mark->column << "=" << mark->value << " prints " << caption.toStdString();
        }
    }
}

} // namespace
} // namespace kb


#include "report/reportdocument.h"
#include "report/tests/drawnpage.h"
#include "report/tests/pageimage.h"
#include "report/tests/pdftext.h"
#include "platform/money.h"

#include <QDate>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace kb {
namespace {

ReportTemplate parse(const char *text)
{
    const TemplateParseResult r = parseReportTemplate(QString::fromUtf8(text));
    EXPECT_TRUE(r.report.has_value()) << r.error.toStdString();
    return r.report.value_or(ReportTemplate());
}

ReportTable table(const QString &name, const QStringList &columns, const QList<QVector<QVariant>> &rows)
{
    ReportTable t;
    t.name = name;
    t.columns = columns;
    t.rows = rows;
    return t;
}

ReportDocument document(const ReportTemplate &tpl, ReportData data, QHash<QString, QVariant> formulas = {})
{
    const QString error = data.prepare(tpl);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return ReportDocument(tpl, std::move(data), std::move(formulas));
}

const char *kListTemplate = R"(
[report]
margins = 10 10 10 10
[data]
table = T
sort = 患者ID, 行 desc
group = 患者ID
[pageheader]
height = 20
text x=0 y=0 w=100 h=10 "見出し"
[groupheader]
height = 10
field x=0 y=0 w=30 h=10 患者ID
[detail]
height = 10
field x=0 y=0 w=30 h=10 行
[groupfooter]
height = 10
field x=0 y=0 w=30 h=10 sum=yes format="#,##0" 金額
field x=40 y=0 w=30 h=10 count=yes 行
[pagefooter]
height = 10
text x=0 y=0 w=50 h=10 "{page}/{pages}"
)";

ReportData listData(int patients, int rowsEach)
{
    ReportData d;
    QList<QVector<QVariant>> rows;
    for (int p = patients; p >= 1; --p) {
        for (int r = 1; r <= rowsEach; ++r)
            rows.append({QStringLiteral("%1").arg(p, 4, 10, QChar(u'0')), qint64(r), QVariant::fromValue(Money::fromYen(1000 * r))});
    }
    d.main = table(QStringLiteral("T"), {QStringLiteral("患者ID"), QStringLiteral("行"), QStringLiteral("金額")}, rows);
    return d;
}

TEST(ReportDocument, PagesFillAndBreakByGroup)
{
    // Body: 297 - 20 = 277 mm; header 20 and footer 10 leave 247 mm, that is 24 bands of 10 mm.
    struct Case
    {
        int patients, rowsEach;
        bool newPage;
        int pages;
    } cases[] = {
        {1, 0, false, 1},   // no rows: one page of headers
        {1, 22, false, 1},  // 1 + 22 + 1 = 24 bands
        {1, 23, false, 2},  // the footer goes over
        {3, 2, false, 1},
        {3, 2, true, 3},    // one patient per page
        {2, 30, true, 4},   // each patient runs over two pages
    };
    for (const Case &c : cases) {
        ReportTemplate tpl = parse(kListTemplate);
        tpl.pageBreakPerGroup = c.newPage;
        ReportDocument doc = document(tpl, listData(c.patients, c.rowsEach));
        EXPECT_EQ(doc.pageCount(), c.pages) << c.patients << "x" << c.rowsEach;
    }
}

TEST(ReportDocument, BandsShowSortedRowsSumsAndPageNumbers)
{
    ReportTemplate tpl = parse(kListTemplate);
    tpl.pageBreakPerGroup = true;
    ReportDocument doc = document(tpl, listData(2, 3));
    ASSERT_EQ(doc.pageCount(), 2);
    // Page 1: page header, group header, three details, group footer, page footer.
    const ReportDocument::Page &page = doc.page(0);
    ASSERT_EQ(page.bands.size(), 7);
    EXPECT_EQ(page.bands[0].band->kind, ReportBand::Kind::PageHeader);
    EXPECT_EQ(page.bands[1].y, 20.0);
    EXPECT_EQ(page.bands[6].band->kind, ReportBand::Kind::PageFooter);
    EXPECT_EQ(page.bands[6].y, 267.0);
    const ReportBand &detail = doc.reportTemplate().detail;
    const ReportBand &footer = doc.reportTemplate().groupFooter;
    // Rows of patient 0001 come first (sorted), its 行 descending.
    EXPECT_EQ(doc.elementText(detail.elements[0], page.bands[2], 0, 0), QStringLiteral("3"));
    EXPECT_EQ(doc.elementText(detail.elements[0], page.bands[4], 0, 0), QStringLiteral("1"));
    EXPECT_EQ(doc.data().main.rows[0][0].toString(), QStringLiteral("0001"));
    EXPECT_EQ(doc.elementText(footer.elements[0], page.bands[5], 0, 0), QStringLiteral("6,000"));
    EXPECT_EQ(doc.elementText(footer.elements[1], page.bands[5], 0, 0), QStringLiteral("3"));
    const ReportBand &pageFooter = doc.reportTemplate().pageFooter;
    EXPECT_EQ(doc.elementText(pageFooter.elements[0], doc.page(1).bands.last(), 0, 1), QStringLiteral("2/2"));
}

TEST(ReportDocument, ContinuedGroupsRepeatTheirHeaderAndTheReportFooterTotalsAll)
{
    QString text = QString::fromUtf8(kListTemplate);
    text.replace(QStringLiteral("[groupheader]\nheight = 10\n"), QStringLiteral("[groupheader]\nheight = 10\nrepeat = yes\n"));
    text += QStringLiteral("[reportfooter]\nheight = 10\nfield x=0 y=0 w=30 h=10 sum=yes 金額\n");
    const TemplateParseResult r = parseReportTemplate(text);
    ASSERT_TRUE(r.report) << r.error.toStdString();
    ReportDocument doc = document(*r.report, listData(2, 30));
    ASSERT_EQ(doc.pageCount(), 3);
    // Page 2 goes on with patient 0001 under its header again, then 0002 follows on the same page.
    const ReportDocument::Page &second = doc.page(1);
    EXPECT_EQ(second.bands[1].band->kind, ReportBand::Kind::GroupHeader);
    EXPECT_EQ(doc.elementText(second.bands[1].band->elements[0], second.bands[1], 0, 1), QStringLiteral("0001"));
    EXPECT_EQ(second.bands[2].band->kind, ReportBand::Kind::Detail);
    const ReportDocument::PlacedBand &total = doc.page(2).bands[doc.page(2).bands.size() - 2];
    ASSERT_EQ(total.band->kind, ReportBand::Kind::ReportFooter);
    // 2 patients x (1000 + ... + 30000) yen.
    EXPECT_EQ(doc.elementText(total.band->elements[0], total, 0, 2), QStringLiteral("930000"));
}

TEST(ReportDocument, LookupsRepeatsAndConditions)
{
    ReportTemplate tpl = parse(R"(
[formula]
印字 = 0
[data]
table = T
[lookup S]
table = Sub
link = 患者ID
sort = 日
[groupheader]
height = 50
field x=0 y=0 w=30 h=5 from=S 日
field x=0 y=10 w=30 h=5 from=S row=2 日
field x=40 y=0 w=30 h=5 from=S rows=4 pitch=5 日
field x=80 y=0 w=30 h=5 if=印字 患者ID
field x=80 y=10 w=30 h=5 if=!印字 患者ID
)");
    ReportData d;
    d.main = table(QStringLiteral("T"), {QStringLiteral("患者ID")}, {{QStringLiteral("0001")}, {QStringLiteral("0002")}});
    d.lookups.insert(QStringLiteral("S"), table(QStringLiteral("Sub"), {QStringLiteral("患者ID"), QStringLiteral("日")},
                                                {{QStringLiteral("0002"), qint64(9)},
                                                 {QStringLiteral("0001"), qint64(7)},
                                                 {QStringLiteral("0001"), qint64(3)}}));
    ReportDocument doc = document(tpl, d, {{QStringLiteral("印字"), 0}});
    const ReportBand &b = doc.reportTemplate().groupHeader;
    const ReportDocument::PlacedBand p1{&b, 0, 0, 0, 1}, p2{&b, 0, 1, 0, 1};
    EXPECT_EQ(doc.elementText(b.elements[0], p1, 0, 0), QStringLiteral("3"));
    EXPECT_EQ(doc.elementText(b.elements[1], p1, 0, 0), QStringLiteral("7"));
    EXPECT_EQ(doc.elementText(b.elements[0], p2, 0, 0), QStringLiteral("9"));
    EXPECT_EQ(doc.elementText(b.elements[1], p2, 0, 0), QString());  // no second row
    EXPECT_EQ(doc.elementText(b.elements[2], p1, 1, 0), QStringLiteral("7"));
    EXPECT_EQ(doc.elementText(b.elements[2], p1, 3, 0), QString());
}

// The ink of a text drawn into its cell stays inside the cell, however long the text.
QRect inkBounds(const QImage &img)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qGray(line[x]) < 160)
                r |= QRect(x, y, 1, 1);
        }
    }
    return r;
}

TEST(ReportDocument, TextFitsItsCell)
{
    const char *texts[] = {"短い", "とても長い傷病名が入っても枠からはみ出さないように縮小されることを確かめる",
                           "腰痛、右膝関節症、頸肩腕症候群、\r変形性腰椎症、坐骨神経痛、肩関節周囲炎",
                           // One word far wider than the cell: wrap has no blank to break at.
                           "HTTPS://WWW.EXAMPLE.JP/AVERYLONGADDRESSWITHOUTANYBLANKTHATMUSTSTILLSTAYINSIDEITSCELL0123456789"};
    for (const char *fit : {"shrink", "wrap"}) {
        for (const char *text : texts) {
            ReportTemplate tpl = parse(QStringLiteral(R"(
[report]
margins = 0 0 0 0
[pageheader]
height = 40
text x=10 y=10 w=60 h=12 pad=0 fit=%1 size=12 "%2"
)").arg(QString::fromUtf8(fit), QString::fromUtf8(text)).toUtf8().constData());
            ReportDocument doc = document(tpl, ReportData());
            const double pxPerMm = 8;
            const QRect ink = inkBounds(test::pageImage(doc, 0, 100, 40, pxPerMm));
            ASSERT_FALSE(ink.isEmpty()) << fit << " " << text;
            const QRect cell(int(10 * pxPerMm) - 2, int(10 * pxPerMm) - 2, int(60 * pxPerMm) + 4, int(12 * pxPerMm) + 4);
            EXPECT_TRUE(cell.contains(ink)) << fit << " " << text << " ink " << ink.x() << "," << ink.y() << " "
                                            << ink.width() << "x" << ink.height();
        }
    }
}

// A shrunk text stays in its column at every scale a preview or printer
// draws with: small fonts are hinted to whole pixels, so their width does not
// shrink in proportion to their size. The next column's cell starts 1 mm
// after this one ends (a list with 1 mm of inner space on each side).
TEST(ReportDocument, ShrunkTextStaysInItsColumnAtEveryScale)
{
    const char *texts[] = {"頸部から両肩にかけての痛み、腰部の可動域制限",
                           "右膝関節の疼痛と腫脹、歩行時痛、階段昇降困難",
                           "筋力低下による歩行困難、関節拘縮、可動域制限"};
    for (const char *text : texts) {
        ReportTemplate tpl = parse(QStringLiteral(R"(
[report]
margins = 0 0 0 0
size = 9
[pageheader]
height = 20
text x=10 y=5 w=45 h=7 pad=1 fit=shrink "%1"
)").arg(QString::fromUtf8(text)).toUtf8().constData());
        ReportDocument doc = document(tpl, ReportData());
        for (const double pxPerMm : {1.6, 2.2, 2.6, 3.0, 3.3, 3.78, 4.4, 5.5, 11.8}) {
            const QRect ink = inkBounds(test::pageImage(doc, 0, 70, 20, pxPerMm));
            ASSERT_FALSE(ink.isEmpty()) << text << " at " << pxPerMm;
            // The cell's inside ends at 54 mm; the next column's text would start at 56 mm.
            EXPECT_LE(ink.right(), int(std::ceil(54 * pxPerMm))) << text << " at " << pxPerMm << " px/mm: ink to "
                                                                  << ink.right() / pxPerMm << " mm";
        }
    }
}

// A text at its own size is laid out once per document and drawn again
// wherever it appears: it must land exactly where QPainter::drawText puts it,
// in every alignment, with line breaks, blanks at its end, tabs and "&".
TEST(ReportDocument, TextLaidOutOnceDrawsWhereDrawTextDoes)
{
    const struct
    {
        const char *align;
        const char *valign;
        int flags;
        const char *text;
    } cases[] = {
        {"left", "top", Qt::AlignLeft | Qt::AlignTop, "左上"},
        {"right", "bottom", Qt::AlignRight | Qt::AlignBottom, "12,345円  "},
        {"center", "middle", Qt::AlignHCenter | Qt::AlignVCenter, "一行目\\n二行目の方が長い"},
        {"right", "middle", Qt::AlignRight | Qt::AlignVCenter, "R&D\tタブ"},
        {"left", "bottom", Qt::AlignLeft | Qt::AlignBottom, " 先頭に空白\\n2"},
    };
    for (const auto &c : cases) {
        ReportTemplate tpl = parse(QStringLiteral(R"(
[report]
margins = 0 0 0 0
[pageheader]
height = 40
text x=10 y=10 w=60 h=12 pad=0 size=10 align=%1 valign=%2 "%3"
text x=10 y=25 w=60 h=12 pad=0 size=10 align=%1 valign=%2 "%3"
)").arg(QString::fromUtf8(c.align), QString::fromUtf8(c.valign), QString::fromUtf8(c.text)).toUtf8().constData());
        ReportDocument doc = document(tpl, ReportData());
        const double pxPerMm = 8;
        auto blank = [&] {
            QImage img(int(100 * pxPerMm), int(40 * pxPerMm), QImage::Format_RGB32);
            img.setDotsPerMeterX(int(pxPerMm * 1000));
            img.setDotsPerMeterY(int(pxPerMm * 1000));
            img.fill(Qt::white);
            return img;
        };
        QImage drawn = blank();
        {
            QPainter p(&drawn);
            doc.renderPage(p, 0, pxPerMm);
        }
        QImage expected = blank();
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setRenderHint(QPainter::TextAntialiasing, true);
            QFont font(doc.reportTemplate().font);
            font.setPointSizeF(10 * pxPerMm * 25.4 / expected.logicalDpiY());
            font.setStyleStrategy(QFont::PreferAntialias);
            p.setFont(font);
            p.setPen(Qt::black);
            QString text = QString::fromUtf8(c.text);
            text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
            for (double y : {10.0, 25.0})
                p.drawText(QRectF(10 * pxPerMm, y * pxPerMm, 60 * pxPerMm, 12 * pxPerMm), c.flags | Qt::TextDontClip, text);
        }
        EXPECT_FALSE(inkBounds(drawn).isEmpty()) << c.text;
        EXPECT_TRUE(drawn == expected) << c.text;
    }
}

TEST(ReportDocument, PdfHoldsTheTextsAndPages)
{
    const TemplateParseResult r = loadReportTemplate(
        qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR))
        + QStringLiteral("/report/templates/R_サンプル.rpt"));
    ASSERT_TRUE(r.report) << r.error.toStdString();
    ReportData d;
    d.main = table(QStringLiteral("R_サンプル明細"),
                   {QStringLiteral("患者ID"), QStringLiteral("行"), QStringLiteral("内容"), QStringLiteral("金額"),
                    QStringLiteral("施術日")},
                   {{QStringLiteral("0002"), qint64(1), QStringLiteral("鍼"), QVariant::fromValue(Money::fromYen(1500)), QDate(2025, 4, 3)},
                    {QStringLiteral("0001"), qint64(2), QStringLiteral("灸"), QVariant::fromValue(Money::fromYen(2000)), QDate(2025, 4, 9)},
                    {QStringLiteral("0001"), qint64(1), QStringLiteral("マッサージ"), QVariant::fromValue(Money::fromYen(12345)), QDate(2025, 4, 2)}});
    d.lookups.insert(QStringLiteral("H"),
                     table(QStringLiteral("R_サンプル患者"),
                           {QStringLiteral("患者ID"), QStringLiteral("患者名"), QStringLiteral("生年月日"), QStringLiteral("医師名")},
                           {{QStringLiteral("0001"), QStringLiteral("岬野 太郎"), QDate(1950, 4, 30), QStringLiteral("山田")},
                            {QStringLiteral("0002"), QStringLiteral("岬野 花子"), QDate(1960, 1, 2), QStringLiteral("田中")}}));
    QHash<QString, QVariant> formulas;
    for (const auto &f : r.report->formulas)
        formulas.insert(f.first, f.second);
    formulas.insert(QStringLiteral("出力日付"), QStringLiteral("令和7年4月30日"));
    formulas.insert(QStringLiteral("医師名の印字"), qint16(0));
    ReportDocument doc = document(*r.report, d, formulas);
    ASSERT_EQ(doc.pageCount(), 2);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("sample.pdf"));
    QString error;
    ASSERT_TRUE(doc.writePdf(pdf, QStringLiteral("サンプル"), &error)) << error.toStdString();
    EXPECT_EQ(test::pdfPageCount(pdf), 2);
    const QString text = test::pdfTextCompact(pdf);
    for (const char *expected : {"施術明細サンプル", "令和7年4月30日", "令和7年4月分", "岬野太郎", "岬野花子",
                                 "マッサージ", "12,345", "14,345円", "1,500円", "2025/04/09", "1/2", "2/2"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected).normalized(QString::NormalizationForm_KC)))
            << expected << "\n" << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QStringLiteral("山田"))) << "the doctor is printed only when 医師名の印字 is set";
}

// A form circles the chosen option: the ellipse fills its box, on the screen
// and in a PDF file alike, and only when its condition holds.
TEST(ReportDocument, EllipseFillsItsBoxWhenItsConditionHolds)
{
    ReportTemplate tpl = parse(R"(
[report]
margins = 5 5 5 5
[formula]
転帰 = 2
[pageheader]
height = 40
ellipse x=10 y=10 w=40 h=16 width=0.4 if=転帰=2
ellipse x=60 y=10 w=20 h=20 width=0.4 if=転帰=1
)");
    ReportDocument doc = document(tpl, ReportData(), {{QStringLiteral("転帰"), qint64(2)}});
    const double pxPerMm = 8;
    auto check = [&](const QImage &img, const char *where) {
        // The ring touches the sides of its box (5 mm margin + 10 mm) and
        // leaves its centre and its corners blank.
        const QRect ink = inkBounds(img);
        const QRect box(int(15 * pxPerMm), int(15 * pxPerMm), int(40 * pxPerMm), int(16 * pxPerMm));
        EXPECT_LE(std::abs(ink.left() - box.left()), 3) << where;
        EXPECT_LE(std::abs(ink.top() - box.top()), 3) << where;
        EXPECT_LE(std::abs(ink.right() - box.right()), 3) << where;
        EXPECT_LE(std::abs(ink.bottom() - box.bottom()), 3) << where;
        for (const QPoint &blank : {box.center(), box.topLeft() + QPoint(8, 8), box.bottomRight() - QPoint(8, 8)})
            EXPECT_GT(qGray(img.pixel(blank)), 200) << where << " " << blank.x() << "," << blank.y();
        EXPECT_LT(qGray(img.pixel(box.left() + 1, box.center().y())), 160) << where;
        EXPECT_LT(qGray(img.pixel(box.center().x(), box.top() + 1)), 160) << where;
    };
    const QImage img = test::pageImage(doc, 0, 210, 60, pxPerMm);
    check(img, "screen");

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("ellipse.pdf"));
    QString error;
    ASSERT_TRUE(doc.writePdf(pdf, QStringLiteral("楕円"), &error)) << error.toStdString();
    const QImage page = test::pdfPageImage(pdf, 0, pxPerMm * 25.4);
    ASSERT_FALSE(page.isNull());
    check(page.copy(0, 0, img.width(), img.height()), "pdf");
}

} // namespace
} // namespace kb

namespace kb {
namespace {

// Rows selected by formulas and literals, on main and lookup columns: texts
// trimmed, numbers by value, NULL never selected.
TEST(ReportSelection, KeepsTheRowsThatMeetEveryCondition)
{
    ReportTemplate tpl = parse(R"(
[formula]
保険制度 = ""
S = 0
E = 0
[data]
table = T
sort = 患者ID
where = 保険制度 = @保険制度
where = まる福種別 >= @S
where = H.まる福種別 <= @E
where = 患者ID <> "0009"
[lookup H]
table = Head
link = 患者ID
[detail]
height = 5
field x=0 y=0 w=30 h=5 患者ID
)");
    ReportData d;
    const QStringList cols = {QStringLiteral("患者ID"), QStringLiteral("保険制度"), QStringLiteral("まる福種別")};
    d.main = table(QStringLiteral("T"), cols,
                   {{QStringLiteral("0001"), QStringLiteral("国保 "), qint64(2)},
                    {QStringLiteral("0002"), QStringLiteral("国保"), QStringLiteral("3")},
                    {QStringLiteral("0003"), QStringLiteral("社保"), qint64(3)},
                    {QStringLiteral("0004"), QStringLiteral("国保"), QVariant()},
                    {QStringLiteral("0005"), QStringLiteral("国保"), 5.0},
                    {QStringLiteral("0009"), QStringLiteral("国保"), qint64(3)}});
    d.lookups.insert(QStringLiteral("H"),
                     table(QStringLiteral("Head"), {QStringLiteral("患者ID"), QStringLiteral("まる福種別")},
                           {{QStringLiteral("0001"), qint64(2)}, {QStringLiteral("0002"), qint64(3)},
                            {QStringLiteral("0005"), qint64(9)}, {QStringLiteral("0009"), qint64(3)}}));
    auto selected = [&](QHash<QString, QVariant> f) {
        ReportDocument doc = document(tpl, d, std::move(f));
        QStringList ids;
        for (const ReportRows::Row row : doc.data().main.rows)
            ids << row[0].toString();
        return ids.join(u',');
    };
    EXPECT_EQ(selected({{QStringLiteral("保険制度"), QStringLiteral(" 国保")}, {QStringLiteral("S"), qint16(2)},
                        {QStringLiteral("E"), qint16(5)}}),
              QStringLiteral("0001,0002"));
    EXPECT_EQ(selected({{QStringLiteral("保険制度"), QStringLiteral("国保")}, {QStringLiteral("S"), 3.0},
                        {QStringLiteral("E"), QStringLiteral("3")}}),
              QStringLiteral("0002"));
    // The template's own values: no 保険制度 "" row, so nothing at all.
    EXPECT_EQ(selected({}), QString());

    // The pages follow the selection: one row, one page and no other patient.
    ReportDocument doc = document(tpl, d, {{QStringLiteral("保険制度"), QStringLiteral("社保")},
                                           {QStringLiteral("S"), 0.0}, {QStringLiteral("E"), 9.0}});
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.data().main.rows.size(), 0); // 0003 has no H row: a missing lookup value is NULL

    for (const char *bad : {"[data]\ntable=T\nwhere = 保険制度\n[detail]\nheight=1\n",
                            "[data]\ntable=T\nwhere = 保険制度 = @未定義\n[detail]\nheight=1\n",
                            "[data]\ntable=T\nwhere = = 1\n[detail]\nheight=1\n"})
        EXPECT_FALSE(parseReportTemplate(QString::fromUtf8(bad)).report) << bad;
    ReportTemplate missing = parse("[data]\ntable=T\nwhere = 無い列 = 1\n[detail]\nheight=1\n");
    ReportData m;
    m.main = table(QStringLiteral("T"), cols, {});
    EXPECT_TRUE(m.prepare(missing).contains(QStringLiteral("無い列")));
}

// if= by value: one of a list, numbers by value, lookups' first row, any of
// several names, and the negation.
TEST(ReportCondition, ShowsTheElementOfTheChosenValue)
{
    ReportTemplate tpl = parse(R"(
[formula]
負担 = 3
[data]
table = T
[lookup H]
table = Head
link = 患者ID
[detail]
height = 5
text x=0 y=0 w=5 h=5 if=転帰=2,3,4 "済"
text x=0 y=0 w=5 h=5 if=!転帰=2,3,4 "続"
text x=0 y=0 w=5 h=5 if=負担=3 "3割"
text x=0 y=0 w=5 h=5 if=H.区分=本人 "本"
text x=0 y=0 w=5 h=5 if=印A|印B "印"
text x=0 y=0 w=5 h=5 if=H.区分 "区"
)");
    ReportData d;
    d.main = table(QStringLiteral("T"), {QStringLiteral("患者ID"), QStringLiteral("転帰"), QStringLiteral("印A"), QStringLiteral("印B")},
                   {{QStringLiteral("1"), qint64(3), qint64(0), qint64(1)},
                    {QStringLiteral("2"), QVariant(), QVariant(), qint64(0)},
                    {QStringLiteral("3"), QStringLiteral(" 2 "), qint64(1), QVariant()}});
    d.lookups.insert(QStringLiteral("H"), table(QStringLiteral("Head"), {QStringLiteral("患者ID"), QStringLiteral("区分")},
                                                {{QStringLiteral("1"), QStringLiteral("本人 ")}, {QStringLiteral("3"), QStringLiteral("家族")}}));
    auto shown = [&](const ReportDocument &doc, int row) {
        const ReportBand &b = doc.reportTemplate().detail;
        const ReportDocument::PlacedBand pb{&b, 0, row, row, row};
        QStringList out;
        for (const ReportElement &e : b.elements) {
            if (doc.elementVisible(e, pb))
                out << e.content;
        }
        return out.join(u' ');
    };
    ReportDocument doc = document(tpl, d, {{QStringLiteral("負担"), 3.0}});
    EXPECT_EQ(shown(doc, 0), QStringLiteral("済 3割 本 印 区"));
    EXPECT_EQ(shown(doc, 1), QStringLiteral("続 3割"));
    EXPECT_EQ(shown(doc, 2), QStringLiteral("済 3割 印 区"));
    ReportDocument other = document(tpl, d, {{QStringLiteral("負担"), QStringLiteral("2")}});
    EXPECT_EQ(shown(other, 1), QStringLiteral("続"));

    EXPECT_FALSE(parseReportTemplate(QStringLiteral("[data]\ntable=T\n[detail]\nheight=1\ntext x=0 y=0 w=1 h=1 if=A|B=1 \"x\"\n")).report);
    ReportTemplate unknown = parse("[data]\ntable=T\n[detail]\nheight=1\ntext x=0 y=0 w=1 h=1 if=H.無い=1 \"x\"\n");
    ReportData m;
    m.main = table(QStringLiteral("T"), {QStringLiteral("患者ID")}, {});
    EXPECT_FALSE(m.prepare(unknown).isEmpty()); // "H." names no lookup: a main column that does not exist
}

// Characters n…m of a value land in year, month and day boxes, blank-padded
// or not; digit boxes take one character each, right-aligned numbers in the
// last boxes.
TEST(ReportCells, CharactersAndDigitBoxes)
{
    ReportTemplate tpl = parse(R"(
[data]
table = T
[detail]
height = 10
field x=0  y=0 w=10 h=5 chars=1-2 日
field x=10 y=0 w=10 h=5 chars=3-4 日
field x=20 y=0 w=10 h=5 chars=5-6 日
field x=30 y=0 w=10 h=5 chars=7 日
field x=0  y=5 w=40 h=5 cells=8 align=right 番号
field x=50 y=5 w=40 h=5 cells=8 番号
)");
    ReportData d;
    d.main = table(QStringLiteral("T"), {QStringLiteral("日"), QStringLiteral("番号")},
                   {{QStringLiteral("070305"), QStringLiteral("123456")}, {QStringLiteral(" 7 305"), QStringLiteral("06123456")}});
    ReportDocument doc = document(tpl, d);
    const ReportBand &b = doc.reportTemplate().detail;
    for (int row : {0, 1}) {
        const ReportDocument::PlacedBand pb{&b, 0, row, row, row};
        EXPECT_EQ(doc.elementText(b.elements[0], pb, 0, 0), row == 0 ? QStringLiteral("07") : QStringLiteral("7"));
        EXPECT_EQ(doc.elementText(b.elements[1], pb, 0, 0), row == 0 ? QStringLiteral("03") : QStringLiteral("3"));
        EXPECT_EQ(doc.elementText(b.elements[2], pb, 0, 0), QStringLiteral("05"));
        EXPECT_EQ(doc.elementText(b.elements[3], pb, 0, 0), QString());
    }

    // Drawn: each digit in its own 5 mm cell, "123456" right-aligned in cells 3 to 8.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cells.pdf"));
    ASSERT_TRUE(doc.writePdf(pdf, QStringLiteral("t"), nullptr));
    const QList<test::PdfWord> words = test::pdfWords(pdf);
    const double left = 10 * test::PointsPerMm; // the template's default margin
    auto cellOf = [&](double xMin, double xMax) {
        const int c = int((xMin - left) / (5 * test::PointsPerMm));
        return (xMax - left) / (5 * test::PointsPerMm) <= c + 1 ? c : -1; // -1: not inside one cell
    };
    QList<int> cellsOf1;
    for (const test::PdfWord &w : words) {
        if (w.text == u"1" && w.yMin < 20 * test::PointsPerMm)
            cellsOf1 << cellOf(w.xMin, w.xMax);
    }
    EXPECT_EQ(cellsOf1, (QList<int>{2, 10})); // cell 3 of the right-aligned boxes, cell 1 of the others
    for (const test::PdfWord &w : words) {
        if (w.yMin > 14 * test::PointsPerMm && w.yMax < 20 * test::PointsPerMm && w.text.size() > 1 && w.text.at(0).isDigit())
            ADD_FAILURE() << "digits run together: " << w.text.toStdString();
    }
}

// The value named as cut is the first, page by page, that loses a character
// to its digit boxes: a text that changes with the page where it first loses
// one, a formula, the same on every page, where it is first drawn; a value
// its if= hides is passed over; a piece (chars=) no longer than its boxes
// never loses one, a longer piece may.
TEST(ReportCells, FirstCutValueComesPageByPage)
{
    const struct
    {
        const char *bands; // one main row a page
        int page;          // from 0; -1: every value prints whole
        const char *name;
        const char *value;
    } cases[] = {
        {"[detail]\nheight=10\ntext x=0 y=0 w=5 h=5 cells=1 \"{page}\"\n", 9, "{page}", "10"},
        {"[detail]\nheight=10\ntext x=0 y=0 w=5 h=5 cells=2 \"{page}\"\n", -1, "", ""},
        {"[pagefooter]\nheight=10\ntext x=0 y=0 w=5 h=5 cells=1 \"{pages}\"\n[detail]\nheight=10\n", 0, "{pages}", "12"},
        {"[detail]\nheight=10\nformula x=0 y=0 w=10 h=5 cells=2 if=印 長い\n", 3, "長い", "123"},
        {"[detail]\nheight=10\nformula x=0 y=0 w=10 h=5 cells=3 長い\n", -1, "", ""},
        {"[detail]\nheight=10\nfield x=0 y=0 w=15 h=5 cells=3 chars=1-3 長番号\n", -1, "", ""},
        {"[detail]\nheight=10\nfield x=0 y=0 w=15 h=5 cells=3 chars=7-10 長番号\n", 4, "長番号", "7890"},
        {"[detail]\nheight=10\ntext x=0 y=0 w=5 h=5 cells=1 \"x\"\nfield x=0 y=5 w=15 h=5 cells=3 番号\n", 4, "番号", "abcd"},
        {"[detail]\nheight=10\nfield x=0 y=0 w=15 h=5 cells=3 if=印 番号\n", 6, "番号", "abcde"},
    };
    // 印 is set on the fourth and seventh rows; 番号 of the fifth and seventh
    // rows and 長番号 of the fifth are longer than on the others.
    QList<QVector<QVariant>> rows;
    for (int r = 0; r < 12; ++r)
        rows.append({r == 3 || r == 6 ? QVariant(1) : QVariant(),
                     r == 4 ? QStringLiteral("abcd") : r == 6 ? QStringLiteral("abcde") : QStringLiteral("abc"),
                     r == 4 ? QStringLiteral("1234567890") : QStringLiteral("123456")});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bands);
        const ReportTemplate tpl = parse((QStringLiteral("[formula]\n長い = \"123\"\n[data]\ntable = T\npagerows = 1\n")
                                          + QString::fromUtf8(c.bands)).toUtf8().constData());
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("印"), QStringLiteral("番号"), QStringLiteral("長番号")}, rows);
        ReportDocument doc = document(tpl, d, {{QStringLiteral("長い"), QStringLiteral("123")}});
        ASSERT_EQ(doc.pageCount(), 12);
        const std::optional<ReportDocument::CutCells> cut = doc.firstCutCells();
        EXPECT_EQ(cut.has_value(), c.page >= 0);
        if (!cut || c.page < 0)
            continue;
        EXPECT_EQ(cut->page, c.page);
        EXPECT_EQ(cut->name.toStdString(), c.name);
        EXPECT_EQ(cut->value.toStdString(), c.value);
    }
}

// A long value in a list column stays legible: it is broken onto a second line
// inside its row rather than shrunk below 6 points, and cut with "…" when even
// that is not enough; nothing runs into the next column.
TEST(ReportDocument, LongValuesWrapAndCutInsteadOfShrinkingPastLegibility)
{
    const QString symptom = QStringLiteral("左肩から右肘にかけての強いしびれと痛みがあり夜間に増悪し睡眠障害を伴う"); // 33
    const QString tooLong = symptom.repeated(4); // too long even at 5 points, condensed to 70 %
    ReportTemplate tpl = parse(QStringLiteral(R"(
[report]
margins = 10 10 10 10
size = 9
[data]
table = T
[detail]
height = 7
field x=0 y=0 w=45 h=7 fit=shrink 症状
field x=46 y=0 w=30 h=7 fit=shrink 次
)").toUtf8().constData());
    ReportData d;
    d.main = table(QStringLiteral("T"), {QStringLiteral("症状"), QStringLiteral("次")},
                   {{symptom, QStringLiteral("ＮＥＸＴ")}, {tooLong, QStringLiteral("ＮＥＸＴ")}});
    ReportDocument doc = document(tpl, d);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_TRUE(doc.writePdf(pdf, QStringLiteral("t"), nullptr));

    const double left = 10 * test::PointsPerMm;
    const double top = 10 * test::PointsPerMm;
    const double columnEnd = left + 45.5 * test::PointsPerMm;
    QString firstRow, secondRow;
    for (const test::PdfWord &w : test::pdfWords(pdf)) {
        if (w.text.contains(u'Ｎ') || w.text.contains(u'N'))
            continue;
        SCOPED_TRACE(w.text.toStdString());
        EXPECT_LE(w.xMax, columnEnd);                       // never into the next column
        EXPECT_GE(w.yMax - w.yMin, 5.5);                    // glyph boxes of at least about 6 points
        const int row = int((w.yMin - top) / (7 * test::PointsPerMm));
        EXPECT_LE(w.yMax, top + (row + 1) * 7 * test::PointsPerMm + 1); // inside its own row
        (row == 0 ? firstRow : secondRow) += w.text;
    }
    EXPECT_EQ(firstRow, symptom.normalized(QString::NormalizationForm_KC)); // whole, over two lines
    EXPECT_TRUE(secondRow.endsWith(QStringLiteral("…")) || secondRow.endsWith(QStringLiteral("...")))
        << secondRow.toStdString();
    EXPECT_LT(secondRow.size(), tooLong.size());
}

// A box of several rows holds a text typed on more lines than it has rows by
// running them on, each joined to the next by a blank, before it goes below
// 6 points or cuts anything: a claim's remarks typed as a short line per
// visit print whole. Lines the box holds print as they were typed, and a text
// too long even run on at 5 points and 70 % is cut with "…" after as much of
// it as the box shows.
TEST(ReportDocument, TypedLinesRunOnBeforeTheTextIsCut)
{
    auto lines = [](int count, int perLine) {
        QStringList l;
        for (int i = 0; i < count; ++i)
            l << QStringLiteral("腰部施術後軽快").left(perLine);
        return l.join(QStringLiteral("\r\n"));
    };
    const struct
    {
        QString value;
        const char *fit;
        bool asTyped; // one drawn row per typed line
        bool whole;
        double least; // points
    } cases[] = {
        {lines(3, 6), "wrap", true, true, 8},
        {lines(18, 6), "wrap", false, true, 6},   // 18 rows do not fit at 6 points; run on they do at 8
        {lines(28, 6), "wrap", false, true, 6},   // 400 bytes, the most the window takes
        {lines(150, 6), "wrap", false, false, 6}, // too long even run on
        {lines(18, 6), "shrink", false, true, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.count(u'\n') + 1);
        SCOPED_TRACE(c.fit);
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("V")}, {{c.value}});
        const ReportDocument doc = document(
            parse(QStringLiteral("[report]\nmargins = 0 0 0 0\nsize = 8\n[data]\ntable = T\n[detail]\nheight = 22\n"
                                 "field x=31 y=0.5 w=110 h=21 valign=top fit=%1 V\n")
                      .arg(QString::fromLatin1(c.fit))
                      .toUtf8()
                      .constData()),
            d);
        const QList<test::DrawnText> texts = test::drawnPage(doc, 0).texts;
        QString printed;
        for (const test::DrawnText &t : texts) {
            EXPECT_GE(t.points, c.least - 0.01) << t.text.toStdString();
            EXPECT_TRUE(QRectF(31, 0.5, 110, 21).adjusted(-0.05, -0.05, 0.05, 0.05).contains(t.box))
                << t.text.toStdString() << " at " << t.box.y() << " mm";
            printed += t.text;
        }
        const QStringList typed = c.value.split(QStringLiteral("\r\n"));
        if (c.asTyped) {
            ASSERT_EQ(texts.size(), typed.size());
            for (qsizetype i = 0; i < typed.size(); ++i)
                EXPECT_EQ(texts[i].text, typed[i]);
        } else {
            EXPECT_LT(texts.size(), typed.size());
        }
        EXPECT_EQ(printed.endsWith(u'…'), !c.whole) << printed.toStdString();
        printed.remove(QChar(0x3000)).remove(u'…');
        const QString ink = typed.join(QString());
        if (c.whole)
            EXPECT_EQ(printed, ink);
        else
            // Far more than the 9 typed lines of 6 characters its rows hold at 6 points.
            EXPECT_TRUE(ink.startsWith(printed) && printed.size() > 300) << printed.size();
    }
}

// A wrapping box prints its text as large as it can: typed lines as typed
// while they fit at its size, otherwise as typed or run on through the box's
// width, whichever prints larger. Run on, Japanese joins Japanese directly;
// Latin words and the numbers of visits keep a blank before them. Line breaks after the last line take
// no rows; empty lines between lines do. The box is the progress of the
// treatment report (162 x 58 mm at 10 points).
TEST(ReportDocument, TypedLinesPrintAsTypedOrRunOnWhicheverIsLarger)
{
    auto join = [](const QStringList &lines) { return lines.join(QStringLiteral("\r\n")); };
    QStringList visits; // 23 short lines, a line per visit: 320 of the 360 bytes the window takes
    for (int i = 1; i <= 23; ++i)
        visits << QStringLiteral("%1日目軽快").arg(i, 2, 10, QChar(u'0'));
    QStringList mixed;
    for (int i = 0; i < 4; ++i)
        mixed << QStringLiteral("Low back pain") << QStringLiteral("L4-L5") << QStringLiteral("腰痛軽減") << QStringLiteral("歩行良好")
              << QStringLiteral("walks") << QStringLiteral("with a cane");
    const QString paragraph = QStringLiteral("腰部の疼痛は施術後に軽快し、歩行時の痛みも減った。").repeated(4); // 100 characters
    const QString longLine = paragraph.repeated(9);
    const struct
    {
        const char *what;
        QString value;
        const char *box; // the field's size and fit
        bool asTyped;    // one drawn row per typed line that is not empty
        double least, most; // points
        QString runOn;   // what it prints run on (blanks where rows break not drawn)
    } cases[] = {
        {"fits as typed", join(visits.mid(0, 5)), "w=162 h=58 size=10 fit=wrap", true, 10, 10, {}},
        {"23 short lines", join(visits), "w=162 h=58 size=10 fit=wrap", false, 10, 10, visits.join(u' ')},
        {"three trailing breaks", join(visits) + QStringLiteral("\r\n\r\n\r\n"), "w=162 h=58 size=10 fit=wrap", false, 10, 10,
         visits.join(u' ')},
        {"trailing breaks as typed", join(visits.mid(0, 14)) + QStringLiteral("\r\n\r\n\r\n"), "w=162 h=58 size=10 fit=wrap",
         true, 10, 10, {}},
        {"trailing breaks of one row", QStringLiteral("汐見市本町３\r\n\r\n"), "w=60 h=5 size=10", true, 10, 10, {}},
        {"inner empty lines", join({visits[0], QString(), QString(), visits[1]}), "w=162 h=58 size=10 fit=wrap", true, 10, 10, {}},
        {"latin and japanese", join(mixed), "w=162 h=58 size=10 fit=wrap", false, 10, 10,
         QStringLiteral("Low back pain L4-L5 腰痛軽減　歩行良好 walks with a cane ").repeated(4).trimmed()},
        {"one long line", longLine, "w=162 h=58 size=10 fit=wrap", false, 6, 9.9, {}},
        {"long lines", join(QStringList(9, paragraph)), "w=162 h=58 size=10 fit=wrap",
         false, 6, 9.9, {}},
    };
    auto drawn = [](const QString &value, const char *box) {
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("V")}, {{value}});
        const ReportDocument doc = document(
            parse(QStringLiteral("[report]\nmargins = 0 0 0 0\n[data]\ntable = T\n[detail]\nheight = 60\n"
                                 "field x=39 y=1 %1 valign=top V\n")
                      .arg(QString::fromUtf8(box))
                      .toUtf8()
                      .constData()),
            d);
        return test::drawnPage(doc, 0).texts;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QList<test::DrawnText> texts = drawn(c.value, c.box);
        ASSERT_FALSE(texts.isEmpty());
        const QString widthOf = QString::fromUtf8(c.box).section(u' ', 0, 0).mid(2);
        const QString heightOf = QString::fromUtf8(c.box).section(u' ', 1, 1).mid(2);
        const QRectF box(39, 1, widthOf.toDouble(), heightOf.toDouble());
        QString printed;
        for (const test::DrawnText &t : texts) {
            EXPECT_GE(t.points, c.least - 0.01) << t.text.toStdString();
            EXPECT_LE(t.points, c.most + 0.01) << t.text.toStdString();
            EXPECT_EQ(t.stretch, 100);
            EXPECT_TRUE(box.adjusted(-0.05, -0.05, 0.05, 0.05).contains(t.box)) << t.text.toStdString();
            printed += t.text;
        }
        EXPECT_FALSE(printed.endsWith(u'…')) << printed.toStdString();
        QStringList typed = c.value.split(QStringLiteral("\r\n"));
        while (typed.last().isEmpty())
            typed.removeLast();
        if (c.asTyped) {
            typed.removeAll(QString());
            ASSERT_EQ(texts.size(), typed.size());
            for (qsizetype i = 0; i < typed.size(); ++i)
                EXPECT_EQ(texts[i].text, typed[i]);
        } else {
            EXPECT_EQ(printed.remove(u' ').remove(QChar(0x3000)), typed.join(QString()).remove(u' '));
        }
        if (!c.runOn.isEmpty()) {
            // Run on through the box's width: every row but the last fills it.
            EXPECT_LT(texts.size(), typed.size());
            for (qsizetype i = 0; i + 1 < texts.size(); ++i) {
                EXPECT_TRUE(c.runOn.contains(texts[i].text)) << texts[i].text.toStdString();
                EXPECT_GT(texts[i].box.width(), 0.9 * box.width()) << texts[i].text.toStdString();
            }
        }
        // Never smaller than its lines run on (or joined as Japanese lines are,
        // where the case gives no run-on text).
        if (typed.size() > 1) {
            const QString alone = c.runOn.isEmpty() ? typed.join(QChar(0x3000)) : c.runOn;
            EXPECT_GE(texts.first().points, drawn(alone, c.box).first().points - 0.01);
        }
    }
    // An empty line between lines takes its row.
    const QList<test::DrawnText> gap = drawn(join({visits[0], QString(), visits[1]}), "w=162 h=58 size=10 fit=wrap");
    const QList<test::DrawnText> none = drawn(join({visits[0], visits[1]}), "w=162 h=58 size=10 fit=wrap");
    ASSERT_EQ(gap.size(), 2);
    ASSERT_EQ(none.size(), 2);
    EXPECT_NEAR(gap[1].box.top() - gap[0].box.top(), 2 * (none[1].box.top() - none[0].box.top()), 0.1);
}

// A text its box cannot hold whole at 6 points takes the room the form gives
// it beside or below the box, and goes down to 5 points where that prints it
// whole, its line breaks joined on one line where the box cannot hold its
// lines; a text that fits prints where it always did, room or none.
TEST(ReportDocument, LongTextsTakeTheirRoomAndGoDownToFivePointsBeforeTheyAreCut)
{
    const char *withRoom = R"(
[report]
margins = 0 0 0 0
size = 7
[data]
table = T
[detail]
height = 20
field x=10 y=3.5 w=61 h=3.5 room="10 3 61 4" 所在地
field x=10 y=10 w=72 h=3.5 カナ
)";
    const QString address = QStringLiteral("鷲").repeated(40), kana = QStringLiteral("ﾇ").repeated(70);
    const QString shortAddress = QStringLiteral("汐見県汐見市");
    ReportData d;
    // The third row as typed on two lines (a line break takes two bytes).
    const QString twoLines = QStringLiteral("鷲").repeated(19) + QStringLiteral("\r\n") + QStringLiteral("鷲").repeated(20);
    const QString kanaTwoLines = QStringLiteral("ﾇ").repeated(34) + QStringLiteral("\r\n") + QStringLiteral("ﾇ").repeated(34);
    d.main = table(QStringLiteral("T"), {QStringLiteral("所在地"), QStringLiteral("カナ")},
                   {{address, kana}, {shortAddress, QVariant()}, {twoLines, kanaTwoLines}});
    const ReportDocument doc = document(parse(withRoom), d);
    ASSERT_EQ(doc.pageCount(), 1);
    const test::DrawnPage page = test::drawnPage(doc, 0);
    QString inRoom, kanaPrinted, shortPrinted;
    QRectF shortBox;
    for (const test::DrawnText &t : page.texts) {
        EXPECT_FALSE(t.text.contains(u'…')) << t.text.toStdString();
        EXPECT_GE(t.points, 5 - 0.01) << t.text.toStdString();
        const double bandTop = 20 * std::floor(t.box.y() / 20);
        if (t.text.contains(u'鷲')) {
            inRoom += t.text;
            EXPECT_TRUE(QRectF(10, bandTop + 3, 61, 4).adjusted(-0.05, -0.05, 0.05, 0.05).contains(t.box)) << t.box.y();
        } else if (t.text.contains(u'ﾇ')) {
            kanaPrinted += t.text;
            EXPECT_TRUE(QRectF(10, bandTop + 10, 72, 3.5).adjusted(-0.05, -0.05, 0.05, 0.05).contains(t.box));
        } else {
            shortPrinted += t.text;
            shortBox = t.box;
        }
    }
    inRoom.remove(QChar(0x3000));
    kanaPrinted.remove(QChar(0x3000));
    EXPECT_EQ(inRoom, address + QStringLiteral("鷲").repeated(39)); // the two lines in the room
    EXPECT_EQ(kanaPrinted, kana + QStringLiteral("ﾇ").repeated(68)); // the two lines joined on one
    EXPECT_EQ(shortPrinted, shortAddress);
    // The short address prints as it does without a room.
    ReportData shortOnly;
    shortOnly.main = table(QStringLiteral("T"), {QStringLiteral("所在地"), QStringLiteral("カナ")},
                           {{address, QVariant()}, {shortAddress, QVariant()}});
    const ReportDocument without = document(parse(QByteArray(withRoom).replace(R"(room="10 3 61 4" )", "").constData()), shortOnly);
    bool same = false;
    for (const test::DrawnText &t : test::drawnPage(without, 0).texts)
        same = same || (t.text == shortAddress && t.box == shortBox);
    EXPECT_TRUE(same) << "the short address moved";
}

// A text its box cannot hold whole even at 5 points keeps that size and is
// drawn condensed, at the first of 95, 90, 85, 80, 75 and 70 % of its glyphs'
// width that prints it whole, inside its box: a place's address on the
// record's back page has one line of 73 mm and no room for a second, and 80
// capitals or digits, which the institution window takes, need 83 to 86 %. A
// text that holds whole at 5 points or more keeps its glyphs' width; one too
// long even at 70 % is cut at 6 points as before.
TEST(ReportDocument, TextsTooLongAtFivePointsAreCondensedBeforeTheyAreCut)
{
    const QString phrase = QStringLiteral("Sunny Heights No.1E Room 1203, 3-12-4 Shiomi-cho, Shiomi-shi, Shiomi-ken ");
    auto words = [&](int n) { return phrase.repeated(3).left(n - 1) + u'9'; };
    const struct
    {
        QString value;
        double least, most; // the size it prints at
        int narrowest;      // its glyphs' width at least, percent (100: not condensed)
        bool whole;
    } cases[] = {
        {words(60), 6, 6, 100, true},    // fits its line at 6 points
        {words(72), 5, 5.99, 100, true}, // fits its line between 5 and 6 points
        {words(80), 5, 5, 85, true},     // the longest a window takes
        {words(80).toUpper(), 5, 5, 80, true},
        {QStringLiteral("1234567890").repeated(8), 5, 5, 80, true},
        {QStringLiteral("W").repeated(58), 5, 5, 70, true},
        {words(130), 6, 6, 100, false}, // too long even condensed
        {QStringLiteral("W").repeated(80), 6, 6, 100, false}, // the widest letters: 60 at most
    };
    const QRectF box(8.5, 0, 73.5, 2.5); // the address of the record's back page
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("V")}, {{c.value}});
        const ReportDocument doc = document(
            parse("[report]\nmargins = 0 0 0 0\nsize = 6\n[data]\ntable = T\n[detail]\nheight = 5\n"
                  "field x=8.5 y=0 w=73.5 h=2.5 V\n"),
            d);
        const QList<test::DrawnText> texts = test::drawnPage(doc, 0).texts;
        ASSERT_EQ(texts.size(), 1);
        const test::DrawnText &t = texts.first();
        EXPECT_GE(t.points, c.least - 0.01);
        EXPECT_LE(t.points, c.most + 0.01);
        EXPECT_GE(t.stretch, c.narrowest);
        EXPECT_EQ(t.stretch < 100, c.narrowest < 100);
        EXPECT_EQ(t.text == c.value, c.whole) << t.text.toStdString();
        EXPECT_EQ(t.text.endsWith(u'…'), !c.whole) << t.text.toStdString();
        EXPECT_TRUE(box.adjusted(0.3 - 0.05, -0.05, -0.3 + 0.05, 0.05).contains(t.ink))
            << t.ink.x() << ", " << t.ink.y() << " mm, " << t.ink.width() << " x " << t.ink.height() << " mm";
    }
}

// Words of ASCII break only at their blanks, so they may take a line more than
// the same characters broken anywhere: the size a text takes is one at which
// it lays out whole as it is drawn, and so is the answer whether its box holds
// it. Each case lost its last words to "…" when the size was chosen by Qt's
// box of the text, broken anywhere.
TEST(ReportDocument, WordsBrokenAtTheirBlanksPrintWhole)
{
    const struct
    {
        const char *element; // in a detail band 7 mm high, at 9 points
        const char *value;
    } cases[] = {
        // the tally's summary list: the insurer
        {"field x=0 y=0 w=40 h=7 V", "Shiomi General Hospital No.2 Seaside Annex Clinic9"},
        // the consent-expiry list: the doctor's hospital and the main symptom
        {"field x=0 y=0 w=44 h=7 pad=1 fit=shrink V", "Shiomi General Hospital No.2 Seaside Annex Clinic Shiomi Gen"},
        {"field x=0 y=0 w=45 h=7 pad=1 fit=shrink V", "Sunny Heights No.1E Room 1203, 3-12-4 Shiomi-cho, Shio"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.element);
        const QString source = QStringLiteral("[report]\nmargins = 0 0 0 0\nsize = 9\n[data]\ntable = T\n[detail]\nheight = 7\n")
            + QString::fromUtf8(c.element) + u'\n';
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("V")}, {{QString::fromUtf8(c.value)}});
        const ReportDocument doc = document(parse(source.toUtf8().constData()), d);
        QString printed;
        for (const test::DrawnText &t : test::drawnPage(doc, 0).texts) {
            printed += t.text;
            EXPECT_GE(t.points, 6 - 0.01) << t.text.toStdString();
        }
        EXPECT_EQ(printed.remove(u' ').toStdString(), QString::fromUtf8(c.value).remove(u' ').toStdString());
    }
}

// A text gives way to the texts of its band that print: the address given the
// whole row ends where the phone number begins (and has the whole row when
// there is no number), a centred title stays centred between the texts beside
// it, rows that overlap a little meet in between, and a mark over its caption
// keeps its box.
TEST(ReportDocument, TextsGiveWayToTheTextsBesideThem)
{
    const ReportTemplate tpl = parse(R"(
[report]
margins = 0 0 0 0
size = 9
[formula]
月度 = ""
会社名 = ""
[data]
table = T
[detail]
height = 40
formula x=0 y=0 w=50 h=6 月度
text    x=0 y=0 w=200 h=6 align=center size=14 "施術録"
formula x=130 y=0 w=70 h=6 align=right 会社名
field   x=0 y=10 w=200 h=7 住所
field   x=100 y=10 w=100 h=7 align=right 電話番号
field   x=0 y=20 w=60 h=3 往療名
field   x=0 y=22.5 w=60 h=3 往療住所
text    x=100 y=30 w=8 h=6 align=center "明"
text    x=100 y=29.5 w=8 h=7 align=center size=15 if=年号=1 "○"
)");
    const QString address = QStringLiteral("汐見県汐見市潮風町三丁目十二番地四号　潮風館汐見東棟南側一二〇五号室　汐見海岸通り別館北側");
    const QStringList columns = {QStringLiteral("住所"), QStringLiteral("電話番号"), QStringLiteral("往療名"),
                                 QStringLiteral("往療住所"), QStringLiteral("年号")};
    ReportData d;
    d.main = table(QStringLiteral("T"), columns,
                   {{address, QStringLiteral("0120-123-456"), QStringLiteral("潮風ホーム"), address, 1},
                    {address, QVariant(), QVariant(), QVariant(), 0}});
    const QHash<QString, QVariant> formulas = {{QStringLiteral("月度"), QStringLiteral("令和7年3月度")},
                                               {QStringLiteral("会社名"), QStringLiteral("みさき治療院 本店")}};
    const ReportDocument doc = document(tpl, d, formulas);
    ASSERT_EQ(doc.pageCount(), 1);
    const test::DrawnPage page = test::drawnPage(doc, 0);
    auto texts = [&](double top, double bottom) {
        QList<test::DrawnText> out;
        for (const test::DrawnText &t : page.texts) {
            if (t.box.center().y() >= top && t.box.center().y() < bottom)
                out.append(t);
        }
        return out;
    };
    // With a number the address ends left of it; without one it takes the row.
    double numberLeft = 200, addressRight = 0;
    for (const test::DrawnText &t : texts(10, 17)) {
        if (t.text.contains(u'0'))
            numberLeft = std::min(numberLeft, t.box.left());
        else
            addressRight = std::max(addressRight, t.box.right());
    }
    EXPECT_LT(numberLeft, 200);
    EXPECT_LE(addressRight, 100);
    double secondRight = 0;
    for (const test::DrawnText &t : texts(50, 57))
        secondRight = std::max(secondRight, t.box.right());
    EXPECT_GT(secondRight, 100) << "an address without a number keeps the whole row";
    // The title centred on the page, clear of the month and the clinic.
    const QList<test::DrawnText> header = texts(0, 6);
    ASSERT_EQ(header.size(), 3);
    for (const test::DrawnText &t : header) {
        if (t.text == u"施術録") {
            EXPECT_NEAR(t.box.center().x(), 100, 0.05);
        }
    }
    // No two texts of the page meet, save the mark on its caption.
    for (qsizetype a = 0; a < page.texts.size(); ++a) {
        for (qsizetype b = a + 1; b < page.texts.size(); ++b) {
            if (page.texts[a].text == u"○" || page.texts[b].text == u"○")
                continue;
            const QRectF common = page.texts[a].box.intersected(page.texts[b].box);
            EXPECT_FALSE(common.width() > 0.01 && common.height() > 0.01)
                << page.texts[a].text.toStdString() << " meets " << page.texts[b].text.toStdString();
        }
    }
    for (const test::DrawnText &t : page.texts) {
        if (t.text == u"○") {
            EXPECT_NEAR(t.box.center().y(), 33, 0.3) << "the mark stands on its caption";
        }
    }
}

// A text whose ink stays clear of the room the texts beside it take prints
// exactly where its box puts it, as when they print nothing: a title whose box
// reaches a little into the subtitle's below it, two rows that overlap by a
// hair, and a short address in a row that ends with a phone number.
TEST(ReportDocument, TextsThatFitStayWhereTheirBoxPutsThem)
{
    const ReportTemplate tpl = parse(R"(
[report]
margins = 5 5 5 5
size = 9
[data]
table = T
group = 頁
newpage = yes
[detail]
height = 60
field x=0 y=0 w=100 h=9 align=center size=15 表題
field x=0 y=8 w=100 h=4 align=center size=7 副題
field x=0 y=15 w=80 h=6 名前
field x=0 y=20.5 w=80 h=6 住所
field x=0 y=30 w=200 h=7 align=center 値
field x=150 y=30 w=50 h=7 align=right 見出し
)");
    const QStringList columns = {QStringLiteral("頁"),   QStringLiteral("表題"), QStringLiteral("副題"),
                                 QStringLiteral("名前"), QStringLiteral("住所"), QStringLiteral("値"),
                                 QStringLiteral("見出し")};
    const QVector<QVariant> all = {1, QStringLiteral("療養費支給申請書"), QStringLiteral("（旧様式）"),
                                   QStringLiteral("汐見 花子"), QStringLiteral("汐見市潮風町3-12"),
                                   QStringLiteral("潮風館一二〇五号室"), QStringLiteral("0120-123-456")};
    // Page 2 without the second text of each pair, page 3 without the first.
    QVector<QVariant> firsts = all, seconds = all;
    firsts[0] = 2;
    seconds[0] = 3;
    for (int c : {2, 4, 6})
        firsts[c] = QVariant();
    for (int c : {1, 3, 5})
        seconds[c] = QVariant();
    ReportData d;
    d.main = table(QStringLiteral("T"), columns, {all, firsts, seconds});
    const ReportDocument doc = document(tpl, d);
    ASSERT_EQ(doc.pageCount(), 3);
    const QList<test::DrawnText> together = test::drawnPage(doc, 0).texts;
    QList<test::DrawnText> alone = test::drawnPage(doc, 1).texts;
    alone += test::drawnPage(doc, 2).texts;
    ASSERT_EQ(together.size(), 6);
    ASSERT_EQ(alone.size(), 6);
    for (const test::DrawnText &t : together) {
        const auto same = std::find_if(alone.cbegin(), alone.cend(), [&](const test::DrawnText &a) { return a.text == t.text; });
        ASSERT_NE(same, alone.cend()) << t.text.toStdString();
        EXPECT_NEAR(t.box.left(), same->box.left(), 1e-6) << t.text.toStdString();
        EXPECT_NEAR(t.box.top(), same->box.top(), 1e-6) << t.text.toStdString();
        EXPECT_NEAR(t.box.width(), same->box.width(), 1e-6) << t.text.toStdString();
    }
}

// Detail rows per page: a list of ten lines on its first page and twenty on
// each further one, and pages of ten rows per group of three columns.
TEST(ReportDocument, RowsPerPageAndGroupsOfSeveralColumns)
{
    const char *list = R"(
[data]
table = T
pagerows = 20
firstpagerows = 10
[detail]
height = 5
field x=0 y=0 w=30 h=5 行
)";
    auto rows = [](int n, int groups = 1) {
        ReportData d;
        QList<QVector<QVariant>> r;
        for (int i = 0; i < n; ++i)
            r.append({qint64(i % groups), QStringLiteral("A"), qint64(i)});
        d.main = table(QStringLiteral("T"), {QStringLiteral("印刷順"), QStringLiteral("県"), QStringLiteral("行")}, r);
        return d;
    };
    const std::pair<int, int> pages[] = {{0, 1}, {10, 1}, {11, 2}, {30, 2}, {31, 3}, {50, 3}};
    for (const auto &[n, expected] : pages) {
        ReportDocument doc = document(parse(list), rows(n));
        EXPECT_EQ(doc.pageCount(), expected) << n;
        if (n == 31) {
            EXPECT_EQ(doc.page(0).bands.size(), 10);
            EXPECT_EQ(doc.page(1).bands.size(), 20);
            EXPECT_EQ(doc.page(2).bands.size(), 1);
        }
    }

    // Rows belong together when every group column is equal; each group starts a page.
    const char *sheet = R"(
[data]
table = T
sort = 行
group = 印刷順, 県
newpage = yes
pagerows = 10
[detail]
height = 5
field x=0 y=0 w=30 h=5 行
)";
    ReportData d = rows(30, 2); // two groups of fifteen rows, interleaved
    d.main.rows.set(29, 1, QStringLiteral("B")); // one row of group 1 in another prefecture
    ReportDocument doc = document(parse(sheet), std::move(d));
    // Group 0: 15 rows on two pages; group 1/A: 14 rows on two pages; group 1/B: one page.
    ASSERT_EQ(doc.pageCount(), 5);
    EXPECT_EQ(doc.page(0).bands.size(), 10);
    EXPECT_EQ(doc.page(1).bands.size(), 5);
    EXPECT_EQ(doc.page(3).bands.size(), 4);
    EXPECT_EQ(doc.page(4).bands.size(), 1);
    EXPECT_EQ(doc.elementText(doc.reportTemplate().detail.elements[0], doc.page(4).bands[0], 0, 4), QStringLiteral("29"));

    for (const char *bad : {"pagerows = 0", "pagerows = 2.5", "firstpagerows = x"}) {
        const TemplateParseResult r =
            parseReportTemplate(QStringLiteral("[data]\ntable = T\n%1\n[detail]\nheight = 5\n").arg(QString::fromUtf8(bad)));
        EXPECT_FALSE(r.report.has_value()) << bad;
    }
}

} // namespace
} // namespace kb

namespace kb {
namespace {

// The ink of a name of one character, drawn by the engine in a box of its own.
QImage oneCharacterInk(const QString &character)
{
    const ReportTemplate tpl = parse(R"(
[report]
margins = 0 0 0 0
[data]
table = T
[detail]
height = 20
field x=0 y=0 w=20 h=20 size=40 align=center 患者名
)");
    ReportData d;
    d.main = table(QStringLiteral("T"), {QStringLiteral("患者名")}, {{character}});
    const ReportDocument doc = document(tpl, std::move(d));
    return test::pageImage(doc, 0, 20, 20, 8);
}

// A name kanji beyond the basic plane (𠮷, which the IPA faces lack) is
// drawn by the name face as its own glyph: not the empty box of a character
// no face has, nor the 吉 it is told apart from. A character of the
// template's face is drawn by that face as before, and a document that holds
// a character no face draws says which.
TEST(ReportDocument, ANameKanjiTheTemplatesFaceLacksIsDrawnByTheNameFace)
{
    const QString yoshi = QString::fromUcs4(U"\U00020BB7");
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const QImage drawn = oneCharacterInk(yoshi);
    EXPECT_NE(drawn, oneCharacterInk(QString())); // some ink
    EXPECT_NE(drawn, oneCharacterInk(noFace));
    EXPECT_NE(drawn, oneCharacterInk(QStringLiteral("吉")));

    ReportData d;
    d.main = table(QStringLiteral("T"), {QStringLiteral("患者名"), QStringLiteral("備考")},
                   {{QStringLiteral("岬野") + yoshi, QString()}, {QStringLiteral("岬") + noFace, QStringLiteral("x")}});
    const ReportDocument doc = document(parse(R"(
[data]
table = T
[detail]
height = 10
field x=0 y=0 w=40 h=10 患者名
)"),
                                        std::move(d));
    const std::optional<ReportDocument::Unprintable> bad = doc.firstUnprintable();
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->name, QStringLiteral("患者名"));
    EXPECT_EQ(bad->value, QStringLiteral("岬") + noFace);
    EXPECT_EQ(bad->character, char32_t(0x10FFFD));
    EXPECT_EQ(bad->row, 1);
}

} // namespace
} // namespace kb

namespace kb {
namespace {

// A code a form marks by circling its option is looked at only where the
// caller gives its code list: one that is none of the form's options nor of
// the list's codes that mark nothing is named with its row and page.
TEST(ReportDocument, ACodeThatIsNoneOfTheFormsOptionsIsNamed)
{
    const ReportTemplate tpl = parse(R"(
[data]
table = T
[detail]
height = 10
text    x=0 y=0 w=10 h=10 "男"
ellipse x=0 y=0 w=10 h=10 if=性別=0
text    x=10 y=0 w=10 h=10 "女"
ellipse x=10 y=0 w=10 h=10 if=性別=1
ellipse x=20 y=0 w=10 h=10 if=!転帰=1
)");
    const struct
    {
        QVariant sex, outcome;
        QHash<QString, QStringList> lists;
        QString refused; // "" when it passes
    } cases[] = {
        {qint64(1), qint64(7), {{QStringLiteral("性別"), {QStringLiteral("9")}}}, QString()},
        {qint64(9), qint64(0), {{QStringLiteral("性別"), {QStringLiteral("9")}}}, QString()},
        {QVariant(), QVariant(), {{QStringLiteral("性別"), {}}}, QString()},
        {QStringLiteral(" "), QVariant(), {{QStringLiteral("性別"), {}}}, QString()},
        {qint64(2), QVariant(), {}, QString()}, // no list given
        {qint64(2), QVariant(), {{QStringLiteral("性別"), {QStringLiteral("9")}}}, QStringLiteral("2")},
        {QStringLiteral("男"), QVariant(), {{QStringLiteral("性別"), {}}}, QStringLiteral("男")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sex.toString().toStdString());
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("性別"), QStringLiteral("転帰")},
                       {{qint64(0), qint64(1)}, {c.sex, c.outcome}});
        const ReportDocument doc = document(tpl, std::move(d));
        const std::optional<ReportDocument::UnknownCode> code = doc.firstUnknownCode(c.lists);
        if (c.refused.isEmpty()) {
            EXPECT_FALSE(code);
            continue;
        }
        ASSERT_TRUE(code);
        EXPECT_EQ(code->name, QStringLiteral("性別"));
        EXPECT_EQ(code->value, c.refused);
        EXPECT_EQ(code->options, (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        EXPECT_EQ(code->row, 1);
        EXPECT_EQ(code->page, 0);
    }
}

// A code a document prints as one of the texts of its codes (a list's
// 施術種別 「マッサージ」 or 「鍼灸」) is looked at as a circled one is: one that
// none of the texts stands for would print nothing. A name some text is shown
// for otherwise (if=!NAME=V) prints something for every code.
TEST(ReportDocument, ACodeNoneOfTheTextsStandsForIsNamed)
{
    const ReportTemplate tpl = parse(R"(
[data]
table = T
[detail]
height = 10
text x=0  y=0 w=20 h=10 if=施術種別=0 "マッサージ"
text x=0  y=0 w=20 h=10 if=施術種別=1 "鍼灸"
text x=20 y=0 w=20 h=10 if=種類=0 "甲"
text x=20 y=0 w=20 h=10 if=!種類=0 "乙"
)");
    const QHash<QString, QStringList> lists = {{QStringLiteral("施術種別"), {}}, {QStringLiteral("種類"), {}}};
    const struct
    {
        QVariant kind, other;
        QHash<QString, QStringList> lists;
        QString refused; // "" when it passes
    } cases[] = {
        {qint64(1), qint64(0), lists, QString()},
        {QVariant(), qint64(0), lists, QString()},
        {qint64(1), qint64(5), lists, QString()}, // 「乙」 for every code but 0
        {qint64(2), qint64(0), {}, QString()},    // no list given
        {qint64(2), qint64(0), lists, QStringLiteral("2")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind.toString().toStdString() + " " + c.other.toString().toStdString());
        ReportData d;
        d.main = table(QStringLiteral("T"), {QStringLiteral("施術種別"), QStringLiteral("種類")},
                       {{qint64(0), qint64(0)}, {c.kind, c.other}});
        const ReportDocument doc = document(tpl, std::move(d));
        const std::optional<ReportDocument::UnknownCode> code = doc.firstUnknownCode(c.lists);
        if (c.refused.isEmpty()) {
            EXPECT_FALSE(code) << code->name.toStdString();
            continue;
        }
        ASSERT_TRUE(code);
        EXPECT_EQ(code->name, QStringLiteral("施術種別"));
        EXPECT_EQ(code->value, c.refused);
        EXPECT_EQ(code->options, (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
        EXPECT_EQ(code->row, 1);
    }
}

} // namespace
} // namespace kb

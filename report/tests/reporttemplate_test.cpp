/*
 * Exercises the report template parser through two entry points: one reads a template from disk,
 * the other parses text already in memory. Both hand back a result holding either a report or an
 * error string, so the tests check the optional report before reading anything from it. The sample
 * template shipped in the source tree covers a successful load, while short inline templates cover
 * rejected input and number formats. The tests share no state and can run in any order.
 */
#include "report/reporttemplate.h"

#include <gtest/gtest.h>

namespace kb {
namespace {

// The environment variable wins over the compiled-in source directory, so a binary can run against
// a tree at another location. The fallback applies only when the variable is unset; one set to an
// empty string leaves a path starting at /report.
QString sampleTemplatePath()
{
    return qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR))
        + QStringLiteral("/report/templates/R_サンプル.rpt");
}

TEST(ReportTemplate, ReadsTheSampleTemplate)
{
    const TemplateParseResult r = loadReportTemplate(sampleTemplatePath());
    // Stops the test here on failure, because the next line dereferences the optional; the
    // parser's error becomes the failure message.
    ASSERT_TRUE(r.report.has_value()) << r.error.toStdString();
    const ReportTemplate &t = *r.report;
    EXPECT_EQ(t.font, QStringLiteral("IPAPMincho"));
    EXPECT_EQ(t.pageSizeMm(), QSizeF(210, 297));
    // A fatal check, since the lines below index into the list. Formulas are looked up by
    // position, so their order in the sample file matters.
    ASSERT_EQ(t.formulas.size(), 4);
    EXPECT_EQ(t.formulas[0].first, QStringLiteral("出力日付"));
    EXPECT_EQ(t.formulas[1].second.toString(), QStringLiteral("令和 7年 4月分"));
    EXPECT_EQ(t.formulas[2].second, QVariant(0.0));
    EXPECT_EQ(t.main.table, QStringLiteral("R_サンプル明細"));
    ASSERT_EQ(t.main.sort.size(), 2);
    EXPECT_EQ(t.groupColumns, QStringList({QStringLiteral("患者ID")}));
    EXPECT_TRUE(t.pageBreakPerGroup);
    // The lookup comes back as a pointer, so it must be proved non-null before its link columns
    // are read.
    ASSERT_NE(t.lookup(QStringLiteral("H")), nullptr);
    EXPECT_EQ(t.lookup(QStringLiteral("H"))->link, QStringList{QStringLiteral("患者ID")});
    EXPECT_EQ(t.pageHeader.elements[0].font, QStringLiteral("IPAPGothic"));
    EXPECT_EQ(t.pageHeader.elements[0].content, QStringLiteral("施術明細サンプル"));
    EXPECT_EQ(t.pageHeader.elements[0].align, Qt::AlignHCenter | Qt::AlignVCenter);
    // Elements are addressed by their place in the band: adding one ahead of the ninth group
    // header element in the sample shifts this check onto another element.
    const ReportElement &doctor = t.groupHeader.elements[8];
    EXPECT_EQ(doctor.from, QStringLiteral("H"));
    EXPECT_EQ(doctor.condition, QStringLiteral("医師名の印字"));
    EXPECT_EQ(t.groupFooter.elements[1].aggregate, ReportElement::Aggregate::Sum);
    EXPECT_EQ(t.detail.height, 7.0);
}

TEST(ReportTemplate, MalformedTemplatesNameTheirLine)
{
    const struct
    {
        const char *text;
        // Only the beginning of the message, so the wording after it may change without breaking a
        // case.
        const char *error;
    } cases[] = {
        {"[report]\npaper = Z9\n", "line 2: paper must be"},
        {"[report]\norientation = sideways\n", "line 2: orientation"},
        {"[report]\nmargins = 1 2 3\n", "line 2: margins takes four numbers"},
        {"[nonsense]\n", "line 1: unknown section"},
        {"[pageheader]\nheight = 10\ncircle x=1 y=1\n", "line 3: unknown element circle"},
        {"[pageheader]\ntext x=1 y=1 \"no size\"\n", "line 2: text needs w and h"},
        {"[pageheader]\nellipse x=1 y=1 w=5\n", "line 2: ellipse needs w and h"},
        {"[pageheader]\nellipse x=1 y=1 w=5 h=5 cells=2\n", "line 2: chars and cells apply to"},
        {"[pageheader]\ntext x=1 y=1 w=5 h=5 \"open\n", "line 2: unterminated quotation"},
        {"[pageheader]\ntext x=1 y=1 w=5 h=5 colour=red \"x\"\n", "line 2: unknown attribute colour"},
        {"[pageheader]\nfield x=1 y=1 w=5 h=5\n", "line 2: field needs a name"},
        {"[pageheader]\ntext x=1 y=1 w=5 h=5 room=\"1 1 5\" \"a\"\n", "line 2: room takes x y w h"},
        {"[pageheader]\ntext x=1 y=1 w=5 h=5 room=\"1 1 5 0\" \"a\"\n", "line 2: room takes x y w h"},
        {"[pageheader]\ntext x=1 y=1 w=5 h=5 room=\"2 1 5 9\" \"a\"\n", "line 2: room applies to texts"},
        {"[pageheader]\nbox x=1 y=1 w=5 h=5 room=\"1 1 5 9\"\n", "line 2: room applies to texts"},
        {"[pageheader]\nfield x=1 y=1 w=5 h=5 from=X 名前\n", "line 2: unknown lookup X"},
        {"[pageheader]\ntext x=1 y=1 w=5 h=5 a b\n", "line 2: more than one content"},
        {"[data]\nsort = 行 sideways\n", "line 2: sort direction"},
        {"[formula]\n月数 = 1\n月数 = 2\n", "line 3: formula 月数 given twice"},
        {"[detail]\nheight = 5\n", "line 3: a detail band needs a table"},
        {"text x=1\n", "line 1: a setting outside a section"},
        // Numbers are plain decimals: no exponent, no hexadecimal, no full-width digits.
        {"[pageheader]\nheight = 10\ntext x=1e1 y=1 w=5 h=5 \"a\"\n", "line 3: x must be"},
        {"[pageheader]\nheight = 1E1\n", "line 2: height must be"},
        {"[pageheader]\nheight = 0x10\n", "line 2: height must be"},
        {"[pageheader]\nheight = １０\n", "line 2: height must be"},
        {"[report]\nmargins = 1 2 3 4e0\n", "line 2: margins"},
        {"[pageheader]\nheight = 1.2.3\n", "line 2: height must be"},
        {"[pageheader]\nheight = .\n", "line 2: height must be"},
        {"[pageheader]\nheight = +\n", "line 2: height must be"},
        {"[pageheader]\nheight = + 5\n", "line 2: height must be"},
        {"[pageheader]\nheight = 1,5\n", "line 2: height must be"},
    };
    for (const auto &c : cases) {
        const TemplateParseResult r = parseReportTemplate(QString::fromUtf8(c.text));
        // Non-fatal, so one bad case doesn't hide the rest; the template text is printed to
        // identify it.
        EXPECT_FALSE(r.report.has_value()) << c.text;
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.error))) << c.text << " gave " << r.error.toStdString();
    }
}

// A plain decimal may lack the digits on one side of its point and carry a sign.
TEST(ReportTemplate, PlainDecimalsInEveryForm)
{
    // Covers a missing fraction (20.), a missing whole part (.5) and a leading plus (+1), next to
    // the ordinary 5.25.
    const TemplateParseResult r = parseReportTemplate(
        QStringLiteral("[pageheader]\nheight = 20.\ntext x=.5 y=+1 w=5.25 h=5 \"a\"\n"));
    ASSERT_TRUE(r.report.has_value()) << r.error.toStdString();
    EXPECT_DOUBLE_EQ(r.report->pageHeader.height, 20.0);
    // Guards the calls to first() below, which require a non-empty list.
    ASSERT_FALSE(r.report->pageHeader.elements.isEmpty());
    EXPECT_DOUBLE_EQ(r.report->pageHeader.elements.first().x, 0.5);
    EXPECT_DOUBLE_EQ(r.report->pageHeader.elements.first().y, 1.0);
    EXPECT_DOUBLE_EQ(r.report->pageHeader.elements.first().w, 5.25);
}

TEST(ReportTemplate, MissingFileIsNotAReport)
{
    const TemplateParseResult r = loadReportTemplate(QStringLiteral("/nonexistent/R_無い.rpt"));
    EXPECT_FALSE(r.report.has_value());
    // Compared in full: a file that can't be found has no line to blame, so the message carries no
    // line prefix.
    EXPECT_EQ(r.error, QStringLiteral("not found"));
}

} // namespace
} // namespace kb

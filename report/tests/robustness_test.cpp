// Broken and extreme templates and data: each print either fails with one clear
// message or prints, and never crashes or stalls the program.
#include "report/printreport.h"
#include "report/reportdocument.h"
#include "common/apppaths.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/money.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kb {
namespace {

// Puts broken and extreme report templates and data through reading, printing and layout, and
// checks the result by return value, message text and page count. The fixture points the
// application paths at a temporary folder, fills a small work database and scripts the message
// boxes, so a test can write a template file and print it with nobody at the screen. The paths,
// the message service and the recorder are shared by the whole process, which is why SetUp starts
// from a reset and TearDown stops the recorder again. The layout test needs none of this and
// builds its rows in memory.
class ReportRobustnessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal check, because everything below writes under this folder.
        ASSERT_TRUE(m_dir.isValid());
        const QString root = m_dir.path() + u'/';
        // QFile creates no missing folders, so these must exist before a template is written.
        QDir().mkpath(root + QStringLiteral("Reports"));
        QDir().mkpath(root + QStringLiteral("Exe"));
        // Must come before the database is opened, since WorkDbPath is read from the paths set
        // here.
        setApplicationPaths(root);
        m_db.open(appPaths().WorkDbPath, std::nullopt, Database::OpenMode::ReadWriteCreate);
        // The rows hold two patients, so grouping by 患者ID has a group change. Money counts
        // ten-thousandths of a yen in 64 bits and ends near 922,337,203,685,477 yen, so the second
        // amount is about ten times too large. The last row adds an empty amount, a text that is
        // no date and a NULL name.
        m_db.execScript(QStringLiteral(
            "CREATE TABLE [R_試験] (患者ID TEXT, 行 INTEGER, 金額 CURRENCY, 日 DATE, 名 TEXT);"
            "INSERT INTO [R_試験] VALUES ('0001', 1, 1500, '2025-04-02', '岬野');"
            // An amount beyond the money range and a blank amount, as a broken writer may leave them.
            "INSERT INTO [R_試験] VALUES ('0001', 2, 9000000000000000, '2025-04-03', '岬野');"
            "INSERT INTO [R_試験] VALUES ('0002', 1, '', 'いつか', NULL);"));
        MessageService::reset();
        MessageService::setScripted(true);
        // The recorder must run before the first print, because the page counts checked below are
        // read from its last call.
        ReportRecorder::start(root + QStringLiteral("out"));
    }
    void TearDown() override
    {
        ReportRecorder::stop();
        MessageService::reset();
    }

    // Stores the text as R_試験.rpt, prints it against m_db and returns what PrintReportTemplate
    // returned. The same file name serves each case, so a test may call this in a loop.
    bool print(const QByteArray &templateText)
    {
        QFile f(appPaths().ReportsFolder + QStringLiteral("R_試験.rpt"));
        // Truncate keeps the tail of a longer earlier template from surviving behind a shorter
        // one.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(templateText);
        // Closing flushes the buffered bytes; without it the print could read an incomplete
        // template.
        f.close();
        // Cleared per print, so that shown() afterwards holds the messages of this print alone and
        // can be counted.
        MessageService::clearShown();
        ReportRequest r;
        r.templateName = QStringLiteral("R_試験.rpt");
        r.title = QStringLiteral("試験");
        r.workDatabase = &m_db;
        return PrintReportTemplate(r);
    }

    // Declared before m_db, hence destroyed after it: the database object is gone before the
    // folder is removed.
    QTemporaryDir m_dir;
    Database m_db;
};

// Each case must make the print return false with exactly one message, which starts with the
// expected first line and names the reason. The first line tells the stages apart: one wording for
// a template that cannot be read, another for a template that reads well but does not fit its
// data.
TEST_F(ReportRobustnessTest, MalformedTemplatesFailWithAMessage)
{
    // A smallest valid band. Cases put it before or after the faulty part so that the print fails
    // for the reason under test and not for having no band.
    const QByteArray band = "[pageheader]\nheight = 10\n";
    const struct
    {
        QByteArray text;
        const char *message; // the first line of the message
        const char *reason;  // what the message names
    } cases[] = {
        {"", "レポートファイルを読み込めません。", "no band"},
        {"# only a comment\n[report]\npaper = A4\n", "レポートファイルを読み込めません。", "no band"},
        {"\xff\xfe\x00garbage\x01\n", "レポートファイルを読み込めません。", "line 1"},
        {"[pagehead]\nheight = 10\n", "レポートファイルを読み込めません。", "unknown section [pagehead]"},
        {band + "text \"見出し\"\n", "レポートファイルを読み込めません。", "text needs w and h"},
        {band + "box x=0 y=0\n", "レポートファイルを読み込めません。", "box needs w and h"},
        {band + "line\n", "レポートファイルを読み込めません。", "line needs x1 y1 x2 y2"},
        {band + "line x1=0 y1=5 width=0.2\n", "レポートファイルを読み込めません。", "line needs x1 y1 x2 y2"},
        {band + "text x=1e308 y=0 w=10 h=5 \"a\"\n", "レポートファイルを読み込めません。", "x must be a number of mm"},
        {band + "text x=nan y=inf w=10 h=5 \"a\"\n", "レポートファイルを読み込めません。", "x must be a number of mm"},
        {band + "text x=0 y=0 w=10 h=5 size=1e300 \"a\"\n", "レポートファイルを読み込めません。", "size must be"},
        {band + "line x1=0 y1=0 x2=10 y2=0 width=1e308\n", "レポートファイルを読み込めません。", "width must be"},
        {band + "box x=0 y=0 w=10 h=5 rows=2000000000 pitch=1\n", "レポートファイルを読み込めません。", "rows must be"},
        {band + "text x=0 y=0 w=-10 h=5 \"a\"\n", "レポートファイルを読み込めません。", "w must be"},
        {"[pageheader]\nheight = -5\n", "レポートファイルを読み込めません。", "height must be"},
        {"[pageheader]\nheight = 1e308\n", "レポートファイルを読み込めません。", "height must be"},
        {"[report]\npaper = 100000x100000\n" + band, "レポートファイルを読み込めません。", "paper must be"},
        {"[report]\npaper = -210x297\n" + band, "レポートファイルを読み込めません。", "paper must be"},
        {"[report]\nmargins = 1e308 0 0 0\n" + band, "レポートファイルを読み込めません。", "margins"},
        {"[report]\nsize = 0\n" + band, "レポートファイルを読み込めません。", "size must be"},
        {band + "formula x=0 y=0 w=10 h=5 出力日付\n", "レポートファイルを読み込めません。",
         "formula 出力日付 is not declared"},
        {band + "text x=0 y=0 w=10 h=5 if=印字 \"a\"\n", "レポートのデータを読み込めません。", "if=印字"},
        {"[data]\ntable = R_試験\ngroup = 無い列\n" + band, "レポートのデータを読み込めません。", "no column 無い列 to group by"},
        {"[data]\ntable = R_試験\n[detail]\nheight = 5\nfield x=0 y=0 w=9 h=5 無い列\n",
         "レポートのデータを読み込めません。", "no column 無い列"},
    };
    for (const auto &c : cases) {
        EXPECT_FALSE(print(c.text)) << c.text.constData();
        // Fatal, because lastShown() below needs a message to have been shown.
        ASSERT_EQ(MessageService::shown().size(), 1) << c.text.constData();
        const QString text = MessageService::lastShown().text;
        // The expected texts are UTF-8 literals, so they are converted explicitly before the
        // comparison.
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.message))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.reason))) << c.text.constData() << " gave " << text.toStdString();
    }
}

// The counterpart of the malformed cases: strange input that is still valid must print without a
// message and give at least one page.
TEST_F(ReportRobustnessTest, OddButValidTemplatesPrint)
{
    // The text ends inside [detail], so a field line appended by a case belongs to that band,
    // while the footer case opens a band of its own. Sorting by 金額 also takes the oversized and
    // the blank amount through the sort.
    const QByteArray head = "[data]\ntable = R_試験\nsort = 金額\ngroup = 患者ID\n[detail]\nheight = 6\n";
    const QByteArray cases[] = {
        // Format patterns that make little sense still print something.
        head + "field x=0 y=0 w=30 h=6 format=\";;;\" 金額\n"
               "field x=30 y=0 w=30 h=6 format=\"#.#.#,,0\" 金額\n"
               "field x=60 y=0 w=30 h=6 format=\"\\\"\" 金額\n"
               "field x=90 y=0 w=30 h=6 format=\"%s%n{0}\" 名\n"
               "field x=120 y=0 w=30 h=6 date=\"ggg%\" 金額\n"
               "field x=150 y=0 w=30 h=6 date=\"ggg e年\" 日\n",
        // Padding wider than the cell leaves no room: nothing is drawn.
        head + "field x=0 y=0 w=4 h=6 pad=5 名\n",
        // Totals over an amount beyond the money range, and over a blank amount.
        head + "[groupfooter]\nheight = 6\nfield x=0 y=0 w=60 h=6 sum=yes format=\"#,##0\" 金額\n",
        // Margins larger than the paper: one band per page, no endless loop.
        "[report]\nmargins = 200 10 200 10\n" + head + "field x=0 y=0 w=30 h=6 名\n",
    };
    for (const QByteArray &text : cases) {
        // On failure the message box text is added to the output, since it holds the reason the
        // print gave.
        EXPECT_TRUE(print(text)) << text.constData() << "\n" << MessageService::lastShown().text.toStdString();
        EXPECT_TRUE(MessageService::shown().isEmpty());
        EXPECT_GE(ReportRecorder::lastCall().pageCount, 1);
    }
}

// Checks the page count for no rows and for very many, with and without a new page per group.
// Without breaks, 100000 rows at 27 a page need 3703.7 pages, so 3704. With breaks, the 10000
// groups of ten rows take a page each. No rows still give one page.
TEST(ReportLayout, ManyOrNoRows)
{
    const TemplateParseResult parsed = parseReportTemplate(QStringLiteral(
        "[report]\nmargins = 10 10 10 10\n[data]\ntable = T\ngroup = 組\n"
        "[detail]\nheight = 10\nfield x=0 y=0 w=30 h=10 行\n"));
    // Fatal, because the loop dereferences parsed.report.
    ASSERT_TRUE(parsed.report) << parsed.error.toStdString();
    // 277 mm of body hold 27 rows of 10 mm.
    const struct
    {
        int rows;
        bool newPage;
        int pages;
    } cases[] = {{0, false, 1}, {0, true, 1}, {100000, false, 3704}, {100000, true, 10000}};
    for (const auto &c : cases) {
        // A copy per case, so the page break setting of one case does not reach the next.
        ReportTemplate tpl = *parsed.report;
        tpl.pageBreakPerGroup = c.newPage;
        ReportData data;
        data.main.columns = {QStringLiteral("組"), QStringLiteral("行")};
        // Integer division puts ten consecutive rows in one group: rows 0 to 9 get group 0, rows
        // 10 to 19 group 1.
        for (int i = 0; i < c.rows; ++i)
            data.main.rows.append({qint64(i / 10), qint64(i)});
        // An empty result means no error. This has to run before the data is moved into the
        // document.
        ASSERT_TRUE(data.prepare(tpl).isEmpty());
        const ReportDocument doc(tpl, std::move(data), {});
        EXPECT_EQ(doc.pageCount(), c.pages) << c.rows << " rows";
    }
}

} // namespace
} // namespace kb

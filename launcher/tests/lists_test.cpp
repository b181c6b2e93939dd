/*
 * Checks the launcher's two lists for the two coming months, from patient sheets to printed page:
 * consent periods that run out, and patients who turn 65, 70 or 75. addSheet writes patients to a
 * month database, the fill functions turn them into rows of the work tables, and rowsOf reads
 * those back for comparison. The menu tests start a launcher on such a database, trigger the
 * lists, and look at what MessageService and ReportRecorder kept. Both are reached through static
 * calls, so earlier boxes are cleared where they would count, and the recorder is stopped after
 * use. The last two tests use no database and load templates straight from the source tree.
 */
#include "common/expirylists.h"
#include "launcher/mainwindow.h"

#include "launcher/tests/launchertestenv.h"
#include "platform/windowregistry.h"
#include "report/printreport.h"
#include "report/reportdocument.h"
#include "report/reporttemplate.h"
#include "report/tests/pageimage.h"

#include <QImage>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace kb;
using namespace kb::launcher;
using kb::test::LauncherEnv;

namespace {

// One patient as the tests vary it; addSheet fills in the rest with fixed values. Dates are held
// as the sheet stores them, an era code and the year within that era: code 3 is 昭和, so 3, 25, 4,
// 30 is 1950-04-30, and code 5 is 令和, so 5, 7, 5, 31 is 2025-05-31.
struct Sheet
{
    const char *id;
    int institution;
    int birthEra, birthYear, birthMonth, birthDay;
    // The lists show a single illness text made from these three: illnessOther stands in when
    // illness is empty, and a note follows after 「、」, as in 腰痛、右.
    const char *illness, *illnessOther, *illnessNote;
    int endEra, endYear, endMonth, endDay;
};

// Spreads one patient over three tables that share the 患者ID. The name is derived from the id, so
// "0001" becomes 患者0001 and an expected row can be read without looking it up. Nothing is checked
// here, so impossible dates and unknown era codes go in as given.
void addSheet(Database &db, const Sheet &s)
{
    const QString id = QString::fromUtf8(s.id);
    db.exec(QStringLiteral("INSERT INTO [E_受療者票] ([患者ID],[患者名],[機関ID],[生年月日（年号）],[生年月日（年）],"
                           "[生年月日（月）],[生年月日（日）]) VALUES (?,?,?,?,?,?,?)"),
            id, QStringLiteral("患者") + id, s.institution, s.birthEra, s.birthYear, s.birthMonth, s.birthDay);
    db.exec(QStringLiteral("INSERT INTO [E_受療者票（傷病等）] ([患者ID],[傷病名],[傷病名（その他）],[傷病名（付記）],"
                           "[主要症状],[同意医師名],[同意医師病院名],[同意要加療期間年月日_至（年号）],"
                           "[同意要加療期間年月日_至（年）],[同意要加療期間年月日_至（月）],[同意要加療期間年月日_至（日）]) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?)"),
            id, QString::fromUtf8(s.illness), QString::fromUtf8(s.illnessOther), QString::fromUtf8(s.illnessNote),
            QStringLiteral("痛み"), QStringLiteral("岬野 医師"), QStringLiteral("岬野病院"), s.endEra, s.endYear,
            s.endMonth, s.endDay);
    // The number ends in a blank on purpose of the comparison: the lists are expected to show 岬
    // 123, symbol and number joined by one space with nothing trailing.
    db.exec(QStringLiteral("INSERT INTO [E_受療者票（保険証）] ([患者ID],[保険者番号],[被保険者証記号],[被保険者証番号]) "
                           "VALUES (?,?,?,?)"),
            id, QStringLiteral("01390012"), QStringLiteral("岬"), QStringLiteral("123 "));
}

// Rows of a work table in stored column order, each joined with "|".
QStringList rowsOf(Database &work, const QString &table, const QString &order)
{
    QStringList rows;
    // Table and order are pasted into the SQL, since identifiers cannot be bound. The order may
    // therefore be a bracketed column or a position such as 1, the first column.
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [%1] ORDER BY %2").arg(table, order));
    while (st.step()) {
        QStringList cells;
        // Cells are joined unescaped in table order, so a column added, moved or dropped changes
        // each expected string.
        for (int c = 0; c < st.columnCount(); ++c)
            cells.append(st.text(c));
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// The source tree (CTest names it; a direct run falls back to the tree the
// test was built from).
QString sourceRoot()
{
    return qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR));
}

// Must run before a preview is asked for: the menu opens the templates from the installation's
// reports folder, not from the source tree.
void copyListTemplates(const LauncherEnv &env)
{
    test::installReportTemplates(sourceRoot(), env.install->reportsFolder(), {QStringLiteral("launcher")});
}

} // namespace

// The working month is March 2025, so the lists cover April and May. Both fills return the number
// of rows they wrote.
TEST(LauncherLists, RowsOfTheTwoComingMonths)
{
    LauncherEnv env(QDate(2025, 3, 1));
    {
        // The block ends this handle before the month is opened again for the fills.
        Database db = env.install->openMonth();
        db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名]) VALUES (1,'岬野 太郎')"));
        // Patients 0001 and 0002 have their two dates in opposite months, so each list must sort
        // them differently. The others each miss for one reason: 0003 lies one month too late,
        // 0004 belongs elsewhere, and 0005 has neither a milestone age nor a real date, as 30
        // February does not exist.
        const Sheet sheets[] = {
            // born 1950-04-30: 75 in April; consent ends 2025-05-31
            {"0001", 1, 3, 25, 4, 30, "腰痛", "", "右", 5, 7, 5, 31},
            // born 1960-05-10: 65 in May; consent ends 2025-04-30
            {"0002", 1, 3, 35, 5, 10, "", "膝痛", "", 5, 7, 4, 30},
            // born 1955-06-01: 70 only in June; consent ends in June
            {"0003", 1, 3, 30, 6, 1, "肩痛", "", "", 5, 7, 6, 30},
            // another institution
            {"0004", 2, 3, 25, 4, 1, "腰痛", "", "", 5, 7, 4, 10},
            // born 1951-04-15: 74; consent end is no date
            {"0005", 1, 3, 26, 4, 15, "腰痛", "", "", 5, 7, 2, 30},
        };
        for (const Sheet &s : sheets)
            addSheet(db, s);
    }
    Database month = env.install->openMonth();
    Database work = env.install->openWork();
    EXPECT_EQ(fillConsentExpiryList(month, work, QDate(2025, 3, 1), 1), 2);
    EXPECT_EQ(rowsOf(work, QStringLiteral("W_期末繰越（同意要加療日）"), QStringLiteral("[要加療日]")),
              QStringList({
                  QStringLiteral("4月分|1|岬野 太郎|0002|患者0002|膝痛|痛み|岬野 医師|岬野病院|令和7年4月 30日|202504|2025/04/30"),
                  QStringLiteral("5月分|1|岬野 太郎|0001|患者0001|腰痛、右|痛み|岬野 医師|岬野病院|令和7年5月 31日|202505|2025/05/31"),
              }));
    EXPECT_EQ(fillAgeMilestoneList(month, work, QDate(2025, 3, 1), 1), 2);
    // The age is the one reached in the listed month: 2025 less 1950 gives 75 for April, 2025 less
    // 1960 gives 65 for May.
    EXPECT_EQ(rowsOf(work, QStringLiteral("W_期末繰越（満年齢）"), QStringLiteral("[対象年月]")),
              QStringList({
                  QStringLiteral("1|岬野 太郎|4月分|30|202504|0001|患者0001|昭和25年 4月 30日|01390012|岬 123|75"),
                  QStringLiteral("1|岬野 太郎|5月分|10|202505|0002|患者0002|昭和35年 5月 10日|01390012|岬 123|65"),
              }));
    // A second run empties the tables first.
    EXPECT_EQ(fillConsentExpiryList(month, work, QDate(2025, 3, 1), 1), 2);
    // Institution 2 has its own patient only.
    EXPECT_EQ(fillAgeMilestoneList(month, work, QDate(2025, 3, 1), 2), 1);
    // The table held 0001 and 0002 from the fill before, so finding 0004 here, with a count of 1,
    // shows that the old rows went.
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT [患者ID] FROM [W_期末繰越（満年齢）]"))->toString(), QStringLiteral("0004"));
}

// From November the second month falls in the next year, so month and year must advance together:
// January is 202601, and the age is 2026 less 1961, which is 65.
TEST(LauncherLists, YearEndCoversDecemberAndJanuary)
{
    LauncherEnv env(QDate(2025, 11, 1));
    {
        Database db = env.install->openMonth();
        // born 1961-01-05: 65 in January 2026; consent ends 2026-01-15
        addSheet(db, {"0001", 1, 3, 36, 1, 5, "腰痛", "", "", 5, 8, 1, 15});
    }
    Database month = env.install->openMonth();
    Database work = env.install->openWork();
    EXPECT_EQ(fillAgeMilestoneList(month, work, QDate(2025, 11, 1), 1), 1);
    // No M_機関 row is added in this test. The patient is listed all the same, with the
    // practitioner's name empty between the first two bars.
    EXPECT_EQ(rowsOf(work, QStringLiteral("W_期末繰越（満年齢）"), QStringLiteral("1")),
              QStringList({QStringLiteral("1||1月分|5|202601|0001|患者0001|昭和36年 1月 5日|01390012|岬 123|65")}));
    EXPECT_EQ(fillConsentExpiryList(month, work, QDate(2025, 11, 1), 1), 1);
}

// A listed date whose era code names no era would drop its patient from the
// list without a word, whatever month the date is of: the list is refused,
// naming the patient, the box and the code. No era (0) and a date that is not
// whole are no date; a sheet of another institution is not the list's.
TEST(LauncherLists, AnEraCodeThatNamesNoEraIsNamedNotLeftOut)
{
    LauncherEnv env(QDate(2025, 3, 1));
    Database month = env.install->openMonth();
    Database work = env.install->openWork();
    // Every date here starts out valid and within April or May, so a fault can come only from the
    // change a case makes.
    addSheet(month, {"0001", 1, 3, 25, 4, 30, "腰痛", "", "", 5, 7, 5, 31});
    addSheet(month, {"0002", 1, 3, 35, 5, 10, "腰痛", "", "", 5, 7, 4, 30});
    addSheet(month, {"0003", 2, 3, 35, 5, 10, "腰痛", "", "", 5, 7, 4, 30});
    // These column names serve twice: the refusal quotes them as the box to check, and the birth
    // one tells which table a case changes.
    const QString end = QStringLiteral("同意要加療期間年月日_至（年号）");
    const QString birth = QStringLiteral("生年月日（年号）");
    const struct
    {
        const char *set; // on E_受療者票（傷病等） or E_受療者票, as the box names
        const char *id;
        std::optional<qint64> institution;
        const char *named; // the code named, by the list of its box; null: both lists fill
    } cases[] = {
        {"[同意要加療期間年月日_至（年号）]=9", "0002", 1, "9"},
        {"[生年月日（年号）]=8", "0002", 1, "8"},
        {"[同意要加療期間年月日_至（年号）]=0", "0002", 1, nullptr},
        {"[同意要加療期間年月日_至（年号）]=9, [同意要加療期間年月日_至（日）]=0", "0002", 1, nullptr},
        {"[生年月日（年号）]=8", "0003", 1, nullptr},
        {"[生年月日（年号）]=8", "0003", std::nullopt, "8"}, // the roll-over's lists: every institution
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        const bool ofBirth = QString::fromUtf8(c.set).contains(birth);
        const QString table = ofBirth ? QStringLiteral("E_受療者票") : QStringLiteral("E_受療者票（傷病等）");
        // The SET part is pasted in because it names columns and may hold two assignments; only
        // the patient's id is bound.
        month.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE 患者ID=?").arg(table, QString::fromUtf8(c.set)),
                   QString::fromUtf8(c.id));
        QString consentFault, ageFault;
        // Each fill has its own try, so a refusal by one list does not keep the other from
        // running. A fault text left empty means that the list was filled.
        try {
            fillConsentExpiryList(month, work, QDate(2025, 3, 1), c.institution);
        } catch (const DbError &e) {
            consentFault = e.message();
        }
        try {
            fillAgeMilestoneList(month, work, QDate(2025, 3, 1), c.institution);
        } catch (const DbError &e) {
            ageFault = e.message();
        }
        // Both %1 take the id, giving 患者：0002 患者0002, then the box and the code on later lines.
        const QString named = c.named ? QStringLiteral("患者：%1 患者%1\r\n\r\n[%2]を確認してください。\r\n"
                                                       "（「%3」はこの欄に入力できる範囲外の値です）")
                                            .arg(QString::fromUtf8(c.id), ofBirth ? birth : end,
                                                 QString::fromUtf8(c.named))
                                      : QString();
        // Only the list that uses the changed date may refuse; the other must fill as usual, even
        // for the same patient.
        EXPECT_EQ(consentFault, ofBirth ? QString() : named);
        EXPECT_EQ(ageFault, ofBirth ? named : QString());
        // Puts back valid codes for the next case. This also moves the consent end of 0001 from 31
        // to 30 May, which is still inside the two months.
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET [生年月日（年号）]=3"));
        month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [同意要加療期間年月日_至（年号）]=5, "
                                  "[同意要加療期間年月日_至（日）]=30"));
    }
}

// Goes through the menu twice, first with no patients and then with one who belongs on both lists:
// 75 in April, consent ending in May.
TEST(LauncherLists, MenuEntryPreviewsBothListsOrTellsThatTheyAreEmpty)
{
    QTemporaryDir pdfs;
    LauncherEnv env(QDate(2025, 3, 1));
    copyListTemplates(env);
    {
        Database db = env.install->openMonth();
        db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名]) VALUES (1,'岬野 太郎')"));
    }
    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    // Stops here if the launcher did not start, since taking the value out of an empty optional is
    // undefined.
    ASSERT_TRUE(r);
    MainMenuWindow window(std::move(*r));
    ReportRecorder::start(pdfs.path());

    // Both lists empty: both boxes, no preview.
    QTest::keyClick(window.findChild<QPushButton *>(QStringLiteral("Cmd_メインメニュー_10")), Qt::Key_Return);
    // The boxes come in the order consent, then age. The previews further down come the other way
    // round, age first.
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::shown()[0].text, QStringLiteral("同意期間 期限切れデータはありません。"));
    EXPECT_EQ(MessageService::shown()[0].title, QStringLiteral("印刷データ"));
    EXPECT_EQ(MessageService::shown()[1].text, QStringLiteral("満65歳、満70歳及び満75歳到達者データはありません。"));
    EXPECT_EQ(MessageService::shown()[1].title, QStringLiteral("印刷"));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());

    {
        Database db = env.install->openMonth();
        addSheet(db, {"0001", 1, 3, 25, 4, 30, "腰痛", "", "右", 5, 7, 5, 31});
    }
    // Drops the two boxes of the empty run, so that the next check sees only what the second run
    // shows.
    MessageService::clearShown();
    window.期限切れリスト();
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(env.messageTexts().join(u'|'));
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    ReportRecorder::stop();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_TRUE(calls[0].templatePath.endsWith(QStringLiteral("Reports/R_期末繰越（満年齢）.rpt")));
    EXPECT_EQ(calls[0].title, QStringLiteral("満65歳、満70歳及び満75歳到達者リスト"));
    EXPECT_TRUE(calls[1].templatePath.endsWith(QStringLiteral("Reports/R_期末繰越（要加療日）.rpt")));
    EXPECT_EQ(calls[1].title, QStringLiteral("同意期間期限切れリスト"));
    // Named by the month too, as every list of the practice is.
    EXPECT_EQ(calls[0].fileName, QStringLiteral("満65歳、満70歳及び満75歳到達者リスト_2025年03月"));
    EXPECT_EQ(calls[1].fileName, QStringLiteral("同意期間期限切れリスト_2025年03月"));
    // Both previews must open alike, and the single formula handed over, 出力日付, must also be
    // reported as set. One patient makes one page.
    for (const ReportCallRecord &c : calls) {
        EXPECT_EQ(c.zoom, 2);
        EXPECT_EQ(c.window, QRect(10, 10, 1000, 730));
        EXPECT_EQ(c.output, ReportOutput::Preview);
        EXPECT_FALSE(c.leftMargin.has_value());
        ASSERT_EQ(c.formulas.size(), 1);
        EXPECT_EQ(c.formulas[0].first, QStringLiteral("出力日付"));
        EXPECT_EQ(c.formulasSet, QStringList({QStringLiteral("出力日付")}));
        EXPECT_EQ(c.pageCount, 1);
        EXPECT_TRUE(c.failure.isEmpty()) << qPrintable(c.failure);
    }
}

// A list holding a character no installed face draws is refused naming the
// patient of its row, the box and the character.
TEST(LauncherLists, AValueAListCannotPrintNamesItsPatient)
{
    QTemporaryDir pdfs;
    LauncherEnv env(QDate(2025, 3, 1));
    copyListTemplates(env);
    // U+10FFFD is a private-use code point, which fonts do not normally cover. It lies beyond 16
    // bits, so it is built from UTF-32 and takes two QChars.
    const QString name = QStringLiteral("患者") + QString::fromUcs4(U"\U0010FFFD");
    {
        Database db = env.install->openMonth();
        db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名]) VALUES (1,'岬野 太郎')"));
        addSheet(db, {"0001", 1, 3, 25, 4, 30, "腰痛", "", "右", 5, 7, 5, 31});
        // addSheet makes the name from the id, so the unprintable one has to be written over it
        // afterwards.
        db.exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名=? WHERE 患者ID='0001'"), name);
    }
    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    MainMenuWindow window(std::move(*r));
    ReportRecorder::start(pdfs.path());
    // A failed ASSERT returns from the test at once; the guard stops the recorder on that path
    // too, and does so before the window is destroyed.
    const auto stop = qScopeGuard([] { ReportRecorder::stop(); });
    MessageService::clearShown();
    window.期限切れリスト();
    const QList<MessageRequest> shown = MessageService::shown();
    // One box for each list: a refusal of the first does not hold back the second.
    ASSERT_EQ(shown.size(), 2) << qPrintable(env.messageTexts().join(u'|'));
    for (const MessageRequest &m : shown) {
        EXPECT_TRUE(m.text.contains(QStringLiteral("[患者名]の「%1」").arg(name))) << qPrintable(m.text);
        EXPECT_TRUE(m.text.contains(QStringLiteral("（患者：0001 %1（受療者票の[患者名]）、1ページ）").arg(name))) << qPrintable(m.text);
    }
}

// A double click on the lists' menu button previews the pair once, as a
// single click does.
TEST(LauncherLists, ADoubleClickOnTheMenuEntryPreviewsThePairOnce)
{
    QTemporaryDir pdfs;
    LauncherEnv env(QDate(2025, 3, 1));
    copyListTemplates(env);
    {
        Database db = env.install->openMonth();
        db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名]) VALUES (1,'岬野 太郎')"));
        addSheet(db, {"0001", 1, 3, 25, 4, 30, "腰痛", "", "右", 5, 7, 5, 31});
    }
    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    MainMenuWindow window(std::move(*r));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ReportRecorder::start(pdfs.path());
    const auto stop = qScopeGuard([] { ReportRecorder::stop(); });
    test::doubleClick(window.findChild<QPushButton *>(QStringLiteral("Cmd_メインメニュー_10")));
    // Leaves time for a late second run to show up. One run makes two previews, so four would mean
    // that both clicks had counted.
    QTest::qWait(100);
    EXPECT_EQ(ReportRecorder::calls().size(), 2) << qPrintable(env.messageTexts().join(u'|'));
    EXPECT_FALSE(window.findChild<QPushButton *>(QStringLiteral("Cmd_メインメニュー_10"))->isChecked());
}

// Loads the templates as they stand in the source tree, so a broken one is reported with the
// parser's own error, apart from any launcher or database trouble.
TEST(LauncherLists, TemplatesParse)
{
    const QString source = sourceRoot() + QStringLiteral("/launcher/templates");
    for (const char *name : {"R_期末繰越（要加療日）.rpt", "R_期末繰越（満年齢）.rpt"}) {
        const TemplateParseResult parsed = loadReportTemplate(source + u'/' + QString::fromUtf8(name));
        EXPECT_TRUE(parsed.report.has_value()) << name << " " << qPrintable(parsed.error);
    }
}

// The consent-expiry list as the preview draws it (the page's width across
// the window, about 3.3 pixels to the millimetre, and a smaller and a larger
// window): long values shrink within their columns, so the gap at each column
// edge stays blank on the detail row.
TEST(LauncherLists, LongValuesStayInTheirColumnsInThePreview)
{
    const TemplateParseResult parsed =
        loadReportTemplate(sourceRoot() + QStringLiteral("/launcher/templates/R_期末繰越（要加療日）.rpt"));
    ASSERT_TRUE(parsed.report.has_value()) << qPrintable(parsed.error);
    // The row is written by hand to get texts longer than their columns. Its eleven cells must
    // stay in the order of the eleven column names.
    ReportData data;
    data.main.name = QStringLiteral("W_期末繰越（同意要加療日）");
    data.main.columns = {QStringLiteral("対象月"), QStringLiteral("施術者名"), QStringLiteral("患者ID"),
                         QStringLiteral("患者名"), QStringLiteral("傷病名"), QStringLiteral("主要症状"),
                         QStringLiteral("同意医師名"), QStringLiteral("同意医師病院名"), QStringLiteral("要加療日（和暦）"),
                         QStringLiteral("要加療年月"), QStringLiteral("要加療日")};
    data.main.rows = {{QStringLiteral("1月分"), QStringLiteral("岬野 太郎"), QStringLiteral("0001"),
                       QStringLiteral("岬野 花子右衛門之助"), QStringLiteral("腰痛症、頸肩腕症候群、変形性膝関節症、坐骨神経痛"),
                       QStringLiteral("筋力低下による歩行困難、関節拘縮、可動域制限"), QStringLiteral("岬野 一郎太郎兵衛"),
                       QStringLiteral("岬野市立総合医療センター整形外科"), QStringLiteral("令和 8年 1月31日"), 202601, 31}};
    // An empty result means that the data fits the template. This has to come before the data is
    // moved into the document.
    ASSERT_TRUE(data.prepare(*parsed.report).isEmpty());
    const ReportDocument doc(*parsed.report, std::move(data), {});
    ASSERT_EQ(doc.pageCount(), 1);
    // Detail row: 42 to 49 mm from the paper's top; columns from the 10 mm margin.
    const double rowTop = 42, rowBottom = 49;
    // Distances in millimetres from the paper's left edge. They follow the template's layout, so
    // moving a column there means changing them here.
    const double edges[] = {28, 68, 128, 173, 203, 247};
    for (const double pxPerMm : {2.4, 3.3, 4.5}) {
        // Only the top 60 mm of the 297 mm wide page are drawn, enough to hold the detail row. At
        // 3.3 pixels to the millimetre that is about 980 pixels across.
        const QImage img = test::pageImage(doc, 0, 297, 60, pxPerMm);
        for (const double edge : edges) {
            int ink = 0;
            // Rounding goes inwards, so no pixel outside the strip is read. At 3.3 pixels to the
            // millimetre the rows are 141 to 159, and for the edge at 28 mm the columns are 91 to
            // 94.
            for (int y = int(std::ceil((rowTop + 0.5) * pxPerMm)); y < int((rowBottom - 0.5) * pxPerMm); ++y) {
                for (int x = int(std::ceil((edge - 0.6) * pxPerMm)); x <= int((edge + 0.6) * pxPerMm); ++x)
                    ink += qGray(img.pixel(x, y)) < 160 ? 1 : 0;
            }
            EXPECT_EQ(ink, 0) << "text across the column edge at " << edge << " mm, " << pxPerMm << " px/mm";
        }
    }
}

// The blank forms: the placeholder rows of one build, and the preview and
// print runs in the report engine's recording mode.
#include "common/apppaths.h"
#include "formstyle/blankforms.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "report/printworktables.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::formstyle;

namespace {

// Searches the form table from the front by box name, comparing bytes, so a name must be spelt
// exactly as in the table. Since 0 is a valid index, an unknown name cannot be reported through
// the return value: it throws, and a misspelt box ends the test instead of ticking another form.
int formIndex(const char *box)
{
    for (int i = 0; i < BlankFormCount; ++i) {
        if (qstrcmp(blankForms()[std::size_t(i)].box, box) == 0)
            return i;
    }
    throw std::runtime_error(box);
}

// Gives each test its own demo installation, month and work databases and output folder. Tests
// reach the code in two ways: build() writes the placeholder rows straight into the shared work
// database, while runner() goes through a whole print or preview run, whose rows land in tables of
// its own and are read back with printedCount().
class BlankFormsTest : public ::testing::Test, public test::ScriptedProgram
{
protected:
    // The default month, October 2024, is what the expected 202410, 2024-10-01 and 令和 further down
    // rest on. A fixture derived for another month has to bring its own expectations.
    explicit BlankFormsTest(const QDate &month = QDate(2024, 10, 1)) : install(month, test::TestInstall::Demo)
    {
        GetApplicationPath();
        test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), appPaths().ReportsFolder);
        monthDb = install.openMonth();
        work = install.openWork();
        // The dereference relies on the demo installation holding institution 1.
        values = *loadStartupValues(monthDb, 1);
        values.roundingMode = readMonthRoundingMode();
        ReportRecorder::start(out.path());
        // Without kept copies printedCount() would have nothing to open, because a run does not
        // write its rows to the shared work database.
        PrintWorkTables::keepCopiesIn(out.filePath(QStringLiteral("work")));
    }
    // The recorder and the folder for copies are static state that outlives the fixture, so both
    // are reset here. The body runs before the members are destroyed, so the temporary folder
    // still exists at this point.
    ~BlankFormsTest() override
    {
        ReportRecorder::stop();
        PrintWorkTables::keepCopiesIn(QString());
    }

    // The builder's progress texts are dropped here; tests that check the status line go through
    // runner(), which collects them in progress.
    void build(int kind = 0)
    {
        BuildBlankFormData(work, monthDb, kind, values, [](const QString &) {});
    }
    // Rows come back in the order of the query, so a test that compares a list needs ORDER BY.
    // Ordering by rowid gives the order in which the rows were inserted.
    QStringList rows(const QString &sql) { return test::column(work, sql); }
    int count(const char *table, Database *db = nullptr)
    {
        // A table name cannot be bound as a parameter, so it goes into the SQL text. The brackets
        // are needed because many of these names contain full-width parentheses.
        return (db ? *db : work).scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QString::fromUtf8(table)))->toInt();
    }
    // The rows of the table in the work tables of the runner's last run.
    int printedCount(const char *table)
    {
        // Needs a run beforehand. The copy is opened read-only and closed again when the local
        // database goes out of scope.
        Database printed;
        printed.open(PrintWorkTables::lastKeptCopy(), std::nullopt, Database::OpenMode::ReadOnly);
        return count(table, &printed);
    }
    // Creates the runner on first use, so a test can still change values or the stored settings
    // before its first call. After a later change to values, reset m_runner first so that the next
    // call constructs a runner with the new ones.
    BlankFormRunner &runner()
    {
        if (!m_runner)
            m_runner = std::make_unique<BlankFormRunner>(monthDb, work, values,
                                                         [this](const QString &t) { progress << t; });
        return *m_runner;
    }
    // Ticks are stored by table position, so the order of the names given here has no influence on
    // the order of the run. The count stays text, as typed on the screen, which lets tests pass
    // malformed ones.
    static BlankFormChoice choose(std::initializer_list<const char *> boxes, const char *copies = "1")
    {
        BlankFormChoice c;
        for (const char *b : boxes)
            c.ticked[std::size_t(formIndex(b))] = true;
        c.count = QString::fromUtf8(copies);
        return c;
    }
    // Names without folders, in the order the report engine was called, which is how the tests
    // check the order of a run.
    QStringList templatesCalled()
    {
        QStringList names;
        for (const ReportCallRecord &c : ReportRecorder::calls())
            names << QFileInfo(c.templatePath).fileName();
        return names;
    }

    test::TestInstall install;
    Database monthDb;
    Database work;
    StartupValues values;
    QTemporaryDir out;
    QStringList progress;
    // Declared last so that it is destroyed first: its progress callback writes to progress
    // through the fixture.
    std::unique_ptr<BlankFormRunner> m_runner;
};

TEST_F(BlankFormsTest, PlaceholderRowsOfOneBuild)
{
    // Two leftover rows test the clearing. R_レセプト（施術日） is emptied by the build and gets no
    // placeholder, so its row must vanish; the row in R_施術録（裏面）O must survive.
    work.exec(QStringLiteral("INSERT INTO [R_施術録（裏面）O] (患者ID) VALUES('0007')"));
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（施術日）] (患者ID) VALUES('0007')"));
    build();
    build(); // a second call leaves the same rows
    EXPECT_EQ(rows(QStringLiteral("SELECT 行 || '/' || 往療番号 || '/' || 患者ID FROM [R_施術録（裏面）M] ORDER BY 行")).size(), 20);
    EXPECT_EQ(rows(QStringLiteral("SELECT 行 FROM [R_施術録（裏面）M] ORDER BY 行")).join(u','),
              QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20"));
    // A single DISTINCT result proves that the twenty rows agree. The brackets make the one-space
    // 患者ID visible.
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT 往療番号 || '[' || 患者ID || ']' FROM [R_施術録（裏面）M]")),
              QStringList{QStringLiteral("999[ ]")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID || ':' || 行 FROM [R_往療内訳表M] ORDER BY 行")).size(), 15);
    EXPECT_EQ(rows(QStringLiteral("SELECT MAX(行) FROM [R_往療内訳表M] WHERE 患者ID = '1009'")), QStringList{QStringLiteral("15")});
    // The insertion order is part of the expectation: the three claim rows, then 9999 for the
    // report and 8888 for the receipt.
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [R_レセプト] ORDER BY rowid")),
              (QStringList{QStringLiteral("1"), QStringLiteral("1009"), QStringLiteral("1001"), QStringLiteral("9999"),
                           QStringLiteral("8888")}));
    // The detail tables hold rows for the three claims alone; the report and receipt rows have no
    // counterpart there.
    for (const char *sub : {"R_レセプト（マッサージ）", "R_レセプト（鍼灸）", "R_レセプト（往療）", "R_レセプト（施術内容）"})
        EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [%1] ORDER BY rowid").arg(QString::fromUtf8(sub))).join(u','),
                  QStringLiteral("1,1009,1001"))
            << sub;
    EXPECT_EQ(count("R_レセプト（施術日）"), 0);
    EXPECT_EQ(count("R_施術録（裏面）O"), 1); // not one of the form tables
    // The cast makes the month compare as 202410 whether the column holds text or a number. 続柄名 is
    // a single space, hence the gap between the last two slashes.
    EXPECT_EQ(rows(QStringLiteral("SELECT 保険制度 || '/' || 保険種別名 || '/' || CAST(処理年月 AS INTEGER) || '/' || 続柄名 "
                                  "|| '/' FROM [R_レセプト] WHERE 患者ID = '1'")),
              QStringList{QStringLiteral("老人保健/後期高齢者/202410/ /")});
    // In SQL a NULL operand makes the whole concatenation NULL, so these results also show that
    // 保険制度 is an empty text and not NULL.
    EXPECT_EQ(rows(QStringLiteral("SELECT まる福種別 || '/' || 保険制度 FROM [R_レセプト] WHERE 患者ID IN ('1009','1001') ORDER BY rowid")),
              (QStringList{QStringLiteral("9/"), QStringLiteral("1/")}));
    EXPECT_EQ(rows(QStringLiteral("SELECT 処理年月 FROM [R_施術録（表面）]")), QStringList{QStringLiteral("202410")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 性別||同意区別||被保険者性別||発病原因||'/'||今月初療日||'/'||保険制度||まる福種別 FROM [R_施術録（表面）]")),
              QStringList{QStringLiteral("9999/-1/00")});
    // The report row carries the era as 交付年号名 and the clinic's values.
    EXPECT_EQ(rows(QStringLiteral("SELECT 施術報告書交付FLG||'/'||交付年号名||'/'||施術所名||'/'||施術所郵便番号 FROM [R_レセプト] WHERE 患者ID='9999'")),
              QStringList{QStringLiteral("1/令和/みさきの鍼灸マッサージ院/780-0011")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 年号名 FROM [R_レセプト（領収書）] WHERE 患者ID='8888'")), QStringList{QStringLiteral("令和")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID||'/'||施術終了日（年号）||'/'||施術者名 FROM [R_一部負担金明細書]")),
              QStringList{QStringLiteral("000/令和/浜田 健一")});
    // The fixed blank texts, blanks counted.
    EXPECT_EQ(rows(QStringLiteral("SELECT '[' || 生年月日 || '][' || 初療年月日 || ']' FROM [R_レセプト（状態記入書）]")),
              QStringList{QStringLiteral("[    年    月    日生][           年    月    日]")});
    EXPECT_EQ(rows(QStringLiteral("SELECT 申請日_年号||頻回年号1||頻回年号2||頻回年号3||頻回年号4||頻回年号5 FROM [R_レセプト（状態記入書）]")),
              QStringList{QStringLiteral("令和令和令和令和令和令和")});
    // The consent form has no patient.
    EXPECT_EQ(rows(QStringLiteral("SELECT IFNULL(患者ID,'NULL')||'/'||往療種別||'/'||機関ｺｰﾄﾞ||'/'||発病年月日（年号） FROM [R_同意書]")),
              QStringList{QStringLiteral("NULL/-1/3900123/")});
}

TEST_F(BlankFormsTest, KindReachesEveryRowWithATreatmentKind)
{
    // Kind 1 is built first and 0 over it. If rows of the first build stayed behind, DISTINCT
    // would return two kinds in the second pass.
    for (int kind : {1, 0}) {
        build(kind);
        for (const char *table : {"R_施術録（表面）", "R_施術録（裏面）H", "R_レセプト", "R_レセプト（状態記入書）", "R_同意書",
                                  "R_一部負担金明細書"}) {
            EXPECT_GT(count(table), 0) << table;
            // IFNULL turns a missing kind into the text NULL, so a row the kind did not reach
            // shows up by name in the failure.
            EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT IFNULL(施術種別,'NULL') FROM [%1]").arg(QString::fromUtf8(table))),
                      QStringList{QString::number(kind)})
                << table;
        }
    }
}

TEST_F(BlankFormsTest, WithoutInsuranceKindOneTheClaimRowsOfThatCodeAreLeftOut)
{
    // The placeholder with 患者ID 1 depends on this record. Without it the row is missing from
    // R_レセプト and from the detail table, which drops from three rows to two, while the other
    // placeholders are still written.
    monthDb.exec(QStringLiteral("DELETE FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ = 1"));
    build();
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [R_レセプト] ORDER BY rowid")).join(u','), QStringLiteral("1009,1001,9999,8888"));
    EXPECT_EQ(count("R_レセプト（鍼灸）"), 2);
}

// The clinic's texts are bound: an apostrophe is stored as it stands.
TEST_F(BlankFormsTest, ClinicTextsAreBound)
{
    // Changed before build(), which passes values on. Spliced into the SQL text, the apostrophe
    // would close the literal early and the insert would fail.
    values.施術所名 = QStringLiteral("O'Hara治療院");
    build();
    EXPECT_EQ(rows(QStringLiteral("SELECT 施術所名 FROM [R_同意書]")), QStringList{QStringLiteral("O'Hara治療院")});
}

TEST_F(BlankFormsTest, FormulasCarryTheEraOfTheMonthAndTheClinic)
{
    BlankPrintState s;
    s.insuranceSystem = QStringLiteral("老人保健");
    s.welfareKind = 9;
    s.statementMode = 1;
    // The last argument is the treatment kind and comes back as 同意施術別; the three fields set above
    // come back as 保険制度, まる福種別S and 印刷形式.
    const auto list = blankFormFormulas(values, s, 1);
    QMap<QString, QVariant> f;
    for (const auto &[k, v] : list)
        f.insert(k, v);
    // The map merges repeated names, so 37 is the number of distinct formulas.
    EXPECT_EQ(f.size(), 37);
    // The gaps mix half-width and full-width spaces and differ from one formula to the next, so
    // these texts have to match character by character.
    EXPECT_EQ(f.value(QStringLiteral("集計月度")), QStringLiteral("令和 　  年   　月分"));
    EXPECT_EQ(f.value(QStringLiteral("申請日")), QStringLiteral("令和     年      月      日"));
    EXPECT_EQ(f.value(QStringLiteral("同意依頼日")), QStringLiteral("令和     年     月     日"));
    EXPECT_EQ(f.value(QStringLiteral("往療月度")), QStringLiteral("令和   年   月分"));
    EXPECT_EQ(f.value(QStringLiteral("状態月度")), QStringLiteral("（令和   年   月分）"));
    EXPECT_EQ(f.value(QStringLiteral("同意機関コード")), QStringLiteral("3900123"));
    EXPECT_EQ(f.value(QStringLiteral("同意施術所名")), QStringLiteral("みさきの鍼灸マッサージ院"));
    EXPECT_EQ(f.value(QStringLiteral("同意電話番号")), QStringLiteral("088-123-4567"));
    EXPECT_EQ(f.value(QStringLiteral("同意施術別")), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(f.value(QStringLiteral("まる福種別S")), QVariant::fromValue(qint16(9)));
    EXPECT_EQ(f.value(QStringLiteral("印刷形式")), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(f.value(QStringLiteral("医師名の印字")), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(f.value(QStringLiteral("保険制度")), QStringLiteral("老人保健"));
    // The plain 施術所名 is passed empty; the clinic's name travels in 同意施術所名.
    EXPECT_EQ(f.value(QStringLiteral("施術所名")), QString());
    EXPECT_EQ(f.value(QStringLiteral("端数処理")), QStringLiteral("切上")); // the installation's MONTH 1
}

TEST_F(BlankFormsTest, PrintAsksInOrderAndPrintsTheCopies)
{
    // The stored flag decides the receipt's paper: with 1 the call below gets A4 portrait and 印刷用紙
    // 1, whereas the preview test, with 0 stored, finds the template's own paper. It has to be
    // written before runner() is first called.
    install.openWork().exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書 = 1"));
    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::queueAnswer(MsgResult::Yes);
    // The receipt is named first but asked for second, because prompts follow the form table. Each
    // form has its own prompt, so two answers are queued, and the count "2" becomes the copies of
    // both calls.
    EXPECT_EQ(runner().print(choose({"Chk_領収書", "Chk_施術録_表"}, "2")), BlankRunResult::Done);
    const QList<MessageRequest> shown = MessageService::shown();
    // ASSERT ends the test here if the number is wrong, before the list is indexed.
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("施術録（表面）の印刷を開始します。\r\n用紙をセットして下さい。\r\n\r\nキャンセルボタンで印刷中断できます。"));
    EXPECT_EQ(shown[0].title, QStringLiteral("施術録（表面）"));
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(shown[1].title, QStringLiteral("領収書"));
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(templatesCalled(), (QStringList{QStringLiteral("R_施術録（表面）.rpt"), QStringLiteral("R_領収書.rpt")}));
    for (const ReportCallRecord &c : calls) {
        EXPECT_EQ(c.output, ReportOutput::Print);
        EXPECT_EQ(c.copies, 2);
        EXPECT_TRUE(c.failure.isEmpty()) << qPrintable(c.failure);
    }
    EXPECT_EQ(calls[0].paper, ReportPaper::Template);
    EXPECT_EQ(calls[1].paper, ReportPaper::A4Portrait);
    EXPECT_EQ(calls[1].formula("印刷用紙"), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(calls[1].marginSection, QStringLiteral("領収書"));
    EXPECT_EQ(runner().state().receiptPaper, 0); // set back after the receipt
    EXPECT_TRUE(progress.last().isEmpty());
}

TEST_F(BlankFormsTest, NoSkipsAndCancelStops)
{
    // Two answers suffice for three forms: No passes over the first, Cancel at the second ends the
    // run, and the third is never asked for.
    MessageService::queueAnswer(MsgResult::No);
    MessageService::queueAnswer(MsgResult::Cancel);
    EXPECT_EQ(runner().print(choose({"Chk_施術録_表", "Chk_領収書", "Chk_同意書"})), BlankRunResult::Stopped);
    EXPECT_EQ(MessageService::shown().size(), 2);
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    EXPECT_TRUE(progress.last().isEmpty());
    // The rows were built before the first prompt, in the run's own work
    // tables: the shared ones stay empty.
    EXPECT_EQ(printedCount("R_施術録（裏面）M"), 20);
    EXPECT_EQ(count("R_施術録（裏面）M"), 0);
}

TEST_F(BlankFormsTest, PreviewRunsBackwardsOncePerForm)
{
    // Each form says on the status line, under the busy cursor, that it is
    // read while it is.
    QStringList whileRead;
    // The callback runs while a report is being read and notes the last progress text together
    // with the cursor at that moment. overrideCursor() returns null when no override is set, hence
    // the check before shape().
    ReportRecorder::whileReading([&] {
        const QCursor *cursor = QGuiApplication::overrideCursor();
        whileRead << (progress.isEmpty() ? QString() : progress.last())
                         + (cursor && cursor->shape() == Qt::WaitCursor ? QStringLiteral("/wait") : QString());
    });
    // The callback refers to locals of this test, so it must be removed before they go away,
    // however the test is left.
    const auto stopWatching = qScopeGuard([] { ReportRecorder::whileReading({}); });
    // The empty count is accepted because a preview makes no use of it; print() refuses the same
    // text. 往療内訳表 is run although homeVisitBreakdownOffered() is false for this month, so that
    // rule is not applied by the runner.
    EXPECT_EQ(runner().preview(choose({"Chk_施術録_表", "Chk_領収書", "Chk_往療内訳表", "Chk_同意依頼状", "Chk_まる福", "Chk_まる福後高"}, "")),
              BlankRunResult::Done);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(whileRead, QStringList(6, QStringLiteral("※※　レポート 準備中　※※/wait")));
    EXPECT_TRUE(progress.last().isEmpty());
    // The reverse of the print order: the last form of the table opens first. R_まる福.rpt appears
    // twice because two boxes share it and differ in the welfare kind.
    EXPECT_EQ(templatesCalled(), (QStringList{QStringLiteral("R_同意依頼状.rpt"), QStringLiteral("R_領収書.rpt"),
                                              QStringLiteral("R_往療内訳表.rpt"), QStringLiteral("R_まる福.rpt"),
                                              QStringLiteral("R_まる福.rpt"), QStringLiteral("R_施術録（表面）.rpt")}));
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    for (const ReportCallRecord &c : calls) {
        EXPECT_EQ(c.output, ReportOutput::Preview);
        EXPECT_EQ(c.zoom, 2);
        EXPECT_EQ(c.window, QRect(10, 10, 1000, 730));
        // The title is taken from the margin section, so a form without a section has neither.
        EXPECT_EQ(c.title, c.marginSection);
        EXPECT_EQ(c.pageCount, 1) << qPrintable(c.templatePath);
        EXPECT_TRUE(c.failure.isEmpty()) << qPrintable(c.failure);
    }
    // Forms without a section keep the template's margins and have no title.
    EXPECT_TRUE(calls[0].title.isEmpty());
    EXPECT_FALSE(calls[0].topMargin.has_value());
    EXPECT_TRUE(calls[2].title.isEmpty());
    EXPECT_EQ(calls[1].title, QStringLiteral("領収書"));
    EXPECT_EQ(calls[1].paper, ReportPaper::Template); // 領収書 0 stored
    EXPECT_EQ(calls[5].title, QStringLiteral("施術録(表面)"));
    EXPECT_TRUE(calls[5].topMargin.has_value());
    // まる福（後高） then まる障 (backwards): welfare kinds 1 and 9.
    EXPECT_EQ(calls[3].formula("まる福種別S"), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(calls[4].formula("まる福種別E"), QVariant::fromValue(qint16(9)));
    // The welfare kind keeps the value of the last welfare form run, here 9, even though the
    // treatment record followed it. The receipt paper, by contrast, is set back after its form.
    EXPECT_EQ(runner().state().welfareKind, 9);
}

TEST_F(BlankFormsTest, ClaimFormsReadTheInsuranceSystemAndTheConsentFormFollowsThePair)
{
    BlankFormChoice c = choose({"Chk_レセプト", "Chk_レセプト旧", "Chk_同意書", "Chk_同意依頼状", "Chk_負担金明細書1日分"});
    // Kind 1 shows up twice below: as 同意施術別 in the consent request and as the suffix （鍼灸） in the
    // file names.
    c.kind = 1;
    // Selects the old template for the consent form; the consent request has the same template
    // either way.
    c.oldConsentForm = true;
    EXPECT_EQ(runner().preview(c), BlankRunResult::Done);
    EXPECT_EQ(templatesCalled(), (QStringList{QStringLiteral("R_同意依頼状.rpt"), QStringLiteral("R_同意書（旧様式）.rpt"),
                                              QStringLiteral("R_レセプト（旧様式）.rpt"), QStringLiteral("R_一部負担金明細書（１日）.rpt"),
                                              QStringLiteral("R_レセプト.rpt")}));
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    EXPECT_EQ(calls[0].formula("同意施術別"), QVariant::fromValue(qint16(1)));
    EXPECT_TRUE(calls[0].formulasSet.contains(QStringLiteral("同意施術所名")));
    EXPECT_EQ(calls[2].formula("保険制度"), QStringLiteral("老人保健"));
    // The one-day statement is what sets 印刷形式 to 1 here.
    EXPECT_EQ(calls[3].formula("印刷形式"), QVariant::fromValue(qint16(1)));
    EXPECT_EQ(calls[3].title, QStringLiteral("一部負担金明細書"));
    // Forms that share a section or a template are each offered under a name of their own.
    QStringList names;
    for (const ReportCallRecord &call : calls)
        names << call.fileName;
    EXPECT_EQ(names, (QStringList{QStringLiteral("同意依頼状（鍼灸）"), QStringLiteral("同意書 （施術所名）（旧様式）（鍼灸）"),
                                  QStringLiteral("【旧様式】レセプト（鍼灸）"), QStringLiteral("一部負担金明細書（1日分）（鍼灸）"),
                                  QStringLiteral("療養費支給申請書（レセプト）（鍼灸）")}));
    for (const ReportCallRecord &call : calls)
        EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
}

// The blank forms print the institution's values and no patient: one they
// cannot print is refused naming its box in 施設届出, under whatever name
// the form prints it (the consent form's 機関ｺｰﾄﾞ, the request's formula
// 同意機関コード), never the page alone.
TEST_F(BlankFormsTest, AnInstitutionsValueAFormCannotPrintNamesItsBoxInTheInstitutionWindow)
{
    // A private-use code point that fonts ordinarily have no glyph for. It lies outside the 16-bit
    // range and takes two QChars, so it is built from UCS-4.
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const struct
    {
        // The column is where the value is stored, the caption is what the message must call it,
        // and the box picks the form. The first two differ for the institution code, which is
        // half-width in the column name.
        const char *column, *caption, *box;
    } cases[] = {
        {"機関ｺｰﾄﾞ", "機関コード", "Chk_同意書"},
        {"機関ｺｰﾄﾞ", "機関コード", "Chk_同意依頼状"},
        {"施術所名", "施術所名", "Chk_負担金明細書1日分"},
        {"電話番号", "電話番号", "Chk_同意依頼状"},
    };
    // Keeps the original institution rows so that each case can be undone at the end of the loop
    // and exactly one value is unprintable at a time.
    monthDb.exec(QStringLiteral("CREATE TABLE [保存] AS SELECT * FROM [M_機関]"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        SCOPED_TRACE(c.column);
        monthDb.exec(QStringLiteral("UPDATE [M_機関] SET [%1]=? WHERE 機関ID=1").arg(QString::fromUtf8(c.column)),
                     QStringLiteral("39") + noFace);
        // The order matters: reload the values after the update, then drop the old runner so that
        // the next one is made from them. Clearing the shown messages lets the size check count
        // this case alone.
        values = *loadStartupValues(monthDb, 1);
        m_runner.reset();
        MessageService::clearShown();
        EXPECT_EQ(runner().preview(choose({c.box}, "")), BlankRunResult::Stopped);
        ASSERT_EQ(MessageService::shown().size(), 1);
        const QString text = MessageService::lastShown().text;
        // The message quotes the whole value first and then the character that cannot be printed.
        EXPECT_TRUE(text.contains(QStringLiteral("「39") + noFace + QStringLiteral("」の「") + noFace))
            << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("フォントがありません。（施設届出（機関ID 1）の[%1]）")
                                      .arg(QString::fromUtf8(c.caption))))
            << qPrintable(text);
        monthDb.exec(QStringLiteral("DELETE FROM [M_機関]"));
        monthDb.exec(QStringLiteral("INSERT INTO [M_機関] SELECT * FROM [保存]"));
    }
}

TEST_F(BlankFormsTest, EmptyChoiceAndBadCountsAreRefusedBeforeAnythingIsWritten)
{
    // A marker row: had a refused run rebuilt this table, its placeholder would have replaced
    // 0001.
    work.exec(QStringLiteral("INSERT INTO [R_同意書] (患者ID) VALUES('0001')"));
    // The default choice has neither a tick nor a count, and the missing tick is what gets
    // reported.
    EXPECT_EQ(runner().preview(BlankFormChoice{}), BlankRunResult::NothingChosen);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷する様式が選択されていません。確認してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("様式印刷"));
    // Each of these texts yields a number below 1, for example -1 for "-1" and 0 for text that
    // does not start with a number.
    for (const char *bad : {"", "0", "-1", "a1", " "}) {
        EXPECT_EQ(runner().print(choose({"Chk_同意書"}, bad)), BlankRunResult::BadCount) << bad;
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷枚数が不正です。確認してください。"));
    }
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [R_同意書]")), QStringList{QStringLiteral("0001")});
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());

    // A count that begins with a number prints that many.
    MessageService::queueAnswer(MsgResult::Yes);
    EXPECT_EQ(runner().print(choose({"Chk_同意書"}, "1a")), BlankRunResult::Done);
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    EXPECT_EQ(ReportRecorder::lastCall().copies, 1);
    // Leading blanks are skipped, a sign is kept and reading stops at the first character that is
    // not a digit, so "1a" gives 1 and "x" gives 0. Rejecting values below 1 is left to print().
    const struct { const char *text; int copies; } cases[] = {{"12", 12}, {" 3", 3}, {"1a", 1}, {"-1", -1}, {"x", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(copiesFromText(QString::fromUtf8(c.text)), c.copies) << c.text;
}

// hiddenTicked counts as a choice, so the run is not refused as empty, yet it belongs to no form:
// there is no prompt and no report. The count is set because print() checks it in any case.
TEST_F(BlankFormsTest, HiddenBoxesAloneBuildTheRowsAndPrintNothing)
{
    BlankFormChoice c;
    c.hiddenTicked = true;
    c.count = QStringLiteral("1");
    EXPECT_EQ(runner().print(c), BlankRunResult::Done);
    EXPECT_EQ(runner().preview(c), BlankRunResult::Done);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    // The five rows of R_レセプト show that the build still ran in full.
    EXPECT_EQ(printedCount("R_レセプト"), 5);
}

TEST_F(BlankFormsTest, AFailedBuildShowsTheEngineTextAndStops)
{
    // A run takes its work tables from this template, so the table has to be dropped here to make
    // the build inside the run fail; dropping it from the shared work database would not reach the
    // run.
    Database workTemplate;
    workTemplate.open(PrintWorkTables::templatePath());
    workTemplate.execScript(QStringLiteral("DROP TABLE [R_往療内訳表M]"));
    EXPECT_EQ(runner().preview(choose({"Chk_同意書"})), BlankRunResult::Stopped);
    // Compared by its beginning, since the engine's own error text follows.
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】")));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    // The status line is cleared on the failure path as well.
    EXPECT_TRUE(progress.last().isEmpty());
}

// Uses no fixture because the answer depends on the date alone. September and October 2024 are the
// two sides of the limit: the breakdown is offered up to September.
TEST(BlankFormTable, MonthsThatOfferTheHomeVisitBreakdown)
{
    EXPECT_TRUE(homeVisitBreakdownOffered(QDate(2024, 9, 1)));
    EXPECT_TRUE(homeVisitBreakdownOffered(QDate(2019, 5, 1)));
    EXPECT_FALSE(homeVisitBreakdownOffered(QDate(2024, 10, 1)));
}

} // namespace

namespace {

// The tally forms: the summary list's filler lines and the summary sheets.
TEST_F(BlankFormsTest, TallyPlaceholderRows)
{
    build(1);
    // Thirty filler lines, the last numbered B30; the DISTINCT query below shows that they share
    // month, print order and insurer number.
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [R_月計帳（総括表）] ORDER BY rowid")).size(), 30);
    EXPECT_EQ(rows(QStringLiteral("SELECT 患者ID FROM [R_月計帳（総括表）] ORDER BY rowid")).last(), QStringLiteral("B30"));
    EXPECT_EQ(rows(QStringLiteral("SELECT DISTINCT 月度||'/'||集計月度||'/'||印刷順||'/'||請求先保険者番号 FROM [R_月計帳（総括表）]")),
              QStringList{QStringLiteral("202410/2024-10-01/99/9999999")});
    // Ten identical rows are expected, one list entry for each.
    EXPECT_EQ(rows(QStringLiteral("SELECT 請求先県番号||'/'||施術種別 FROM [R_月計帳（総括票1）]")),
              QStringList(10, QStringLiteral("00/1")));
    // The blank insurer name is a fixed run of half-width and full-width spaces, written with
    // escapes so that the two can be told apart.
    EXPECT_EQ(rows(QStringLiteral("SELECT '['||保険者名||']/'||施術種別 FROM [R_月計帳（総括票2）]")),
              QStringList{QStringLiteral("[\u3000    \u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000\u3000]/1")});
    // The build leaves these three tables empty; the next test shows that their forms still
    // preview without a failure.
    for (const char *table : {"R_月計帳（後高申請集計表）", "R_月計帳（国保申請集計表）", "R_月計帳（国保連合集計表）"})
        EXPECT_EQ(count(table), 0) << table;
}

TEST_F(BlankFormsTest, TallyFormsPreviewWithTheirSections)
{
    EXPECT_EQ(runner().preview(choose({"Chk_総括表", "Chk_後高集計表", "Chk_国保集計表", "Chk_国保連合集計表", "Chk_総括表1",
                                       "Chk_総括表2"})),
              BlankRunResult::Done);
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    // Must hold before calls[5] is read further down.
    ASSERT_EQ(calls.size(), 6);
    QStringList titles;
    for (const ReportCallRecord &c : calls) {
        titles << c.title;
        EXPECT_TRUE(c.failure.isEmpty()) << qPrintable(c.templatePath) << qPrintable(c.failure);
    }
    // Previews run backwards, so the first title belongs to Chk_総括表2 and the last to Chk_総括表. The
    // empty second one is Chk_総括表1, which has no section.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("総括票（Ⅱ）"), QString(), QStringLiteral("国保連合・総集計表"),
                                   QStringLiteral("国保・申請集計表"), QStringLiteral("後高・申請集計表"), QStringLiteral("総括表")}));
    EXPECT_EQ(calls[5].formula("集計月度"), QStringLiteral("令和 　  年   　月分"));
}

} // namespace

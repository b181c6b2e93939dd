// Individual printing: the ten document buttons as one table of report calls,
// the style rules read at each print, the two checks, the consent blocks and
// 全印刷, in recording mode.
#include "batch/individualprint.h"
#include "batch/tests/printfixture.h"
#include "platform/messageservice.h"

#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::batch;
using kb::test::printablePatient;

namespace {

using D = PatientDocument;

// Runs on the window, installation and recorder of PrintingTest. Some tests print through
// printDocument, which hands the input over directly; others click the window's buttons, so that
// the ID box and the check boxes take part.
class IndividualPrintTest : public test::PrintingTest
{
protected:
    // Prints a document of the patient as its button does, with the input given.
    ReportCallRecord printDocument(MEIN_Frm *w, PatientDocument document, const IndividualPrintInput &input)
    {
        // Earlier calls are dropped, so the one call expected below is this print's own.
        ReportRecorder::clear();
        EXPECT_TRUE(printPatientDocument(w->values(), document, input, w)) << int(document);
        EXPECT_EQ(ReportRecorder::calls().size(), 1);
        // value(0) yields a default record when nothing was recorded, so a failed expectation does
        // not become an out-of-range access.
        return ReportRecorder::calls().value(0);
    }
    // The kind "2" and the welfare number "3" repeat those of patient 0002 in batchPatients(). No
    // name is set, which shows in the PDF names.
    static IndividualPrintInput patient0002()
    {
        IndividualPrintInput in;
        in.patientId = QStringLiteral("0002");
        in.w_保険種別CD = QStringLiteral("2");
        in.まる福種別 = QStringLiteral("3");
        return in;
    }
};

// Prints each of the ten documents in two months and two claim styles, forty prints in the loop,
// and compares the recorded call with its table row.
TEST_F(IndividualPrintTest, TheTenButtonsAsOneTable)
{
    // These lists are compared with formulaNames() as whole lists, so the order of the names
    // counts too.
    const QStringList claim = {"月度（年号）", "月度（年）", "月度（月）", "月", "保険制度", "機関コード", "会社名1", "会社名2"};
    const QStringList welfare = {"月度（年号）", "月度（年）", "月度（月）", "月", "機関コード", "会社名1", "会社名2",
                                 "まる福種別S", "まる福種別E"};
    // The last character of file and title marks the rule that adds （旧様式）: an asterisk for the
    // claim style, an at sign for the statement, a number sign for the consent form. An empty
    // margins text means no margin section and no top margin.
    const struct { D doc; const char *file; const char *title; const char *margins; bool bottom; int zoom; bool event;
                   QStringList formulas; } docs[] = {
        {D::RecordFront, "R_施術録（表面）", "施術録（表面）", "施術録(表面)", true, 1, false,
         {"月度", "施術者名", "施術者登録番号", "会社名1", "会社名2"}},
        {D::RecordBack, "R_施術録（裏面）", "施術録（裏面）", "施術録(裏面)", true, 1, false, {"月数"}},
        {D::Claim, "R_レセプト*", "レセプト*", "レセプト", true, 1, true, claim},
        {D::Welfare, "R_まる福*", "まる福*", "まる福", true, 1, true, welfare},
        {D::VisitBreakdown, "R_往療内訳表", "往療内訳表", "往療内訳表", false, 1, false, {"往療月度", "出張専門FLG"}},
        {D::ConditionStatement, "R_状態記入書", "状態記入書", "", false, 1, false, {"状態月度"}},
        {D::TreatmentReport, "R_施術報告書", "施術報告書", "施術報告書", true, 1, false, {"会社名1", "会社名2", "医師名の印字"}},
        {D::Receipt, "R_領収書", "請求書兼領収書", "領収書", true, 1, true, {"会社名1", "会社名2", "印刷用紙", "端数処理"}},
        {D::Copayment, "R_一部負担金明細書@", "一部負担金明細書@", "一部負担金明細書", true, 1, true,
         {"月度（年号）", "月度（年）", "月度（月）", "印刷形式"}},
        {D::Consent, "R_同意書#", "同意書#", "同意書", true, 2, false, {}},
    };
    // style is written to ﾚｾﾌﾟﾄ様式 before the window starts. The state text depends on the month
    // alone, so both styles of a month expect the same one.
    const struct { QDate month; int style; const char *state; } cases[] = {
        {QDate(2024, 9, 1), 1, "(令和 6年 9月分)"}, {QDate(2024, 9, 1), 0, "(令和 6年 9月分)"},
        {QDate(2024, 10, 1), 1, "(令和 6年 10月分)"}, {QDate(2024, 10, 1), 0, "(令和 6年 10月分)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString() + " style " + std::to_string(c.style));
        MEIN_Frm *w = startMonth(c.month, c.style);
        ASSERT_NE(w, nullptr);
        // The new claim form needs both October and style 1; the other three cases expect the old
        // one. With style 1 the claim's file is R_レセプト（旧様式）.rpt in September and R_レセプト.rpt in
        // October.
        const bool oldClaim = c.style == 0 || c.month.month() == 9;
        // The statement goes by the month alone: in October it is the new form even when the claim
        // style is 0.
        const bool oldStatement = c.month.month() == 9;
        // The consent form follows neither the month nor the claim style here, but the 同意書 switch
        // held in the window's values.
        const bool oldConsent = w->values().同意書 == 0;
        for (const auto &d : docs) {
            SCOPED_TRACE(d.title);
            const ReportCallRecord r = printDocument(w, d.doc, patient0002());
            const auto withSuffix = [&](QString s) {
                if (s.endsWith(u'*'))
                    return s.chopped(1) + (oldClaim ? QStringLiteral("（旧様式）") : QString());
                if (s.endsWith(u'@'))
                    return s.chopped(1) + (oldStatement ? QStringLiteral("（旧様式）") : QString());
                if (s.endsWith(u'#'))
                    return s.chopped(1) + (oldConsent ? QStringLiteral("（旧様式）") : QString());
                return s;
            };
            EXPECT_EQ(fileOf(r), withSuffix(QString::fromUtf8(d.file)) + QStringLiteral(".rpt"));
            EXPECT_EQ(r.title, withSuffix(QString::fromUtf8(d.title)));
            EXPECT_EQ(r.marginSection, QString::fromUtf8(d.margins));
            // Top and bottom margins are separate: 往療内訳表 names a section and has a top margin but
            // no bottom one, while 状態記入書 has neither.
            EXPECT_EQ(r.bottomMargin.has_value(), d.bottom);
            EXPECT_EQ(r.topMargin.has_value(), d.margins[0] != 0);
            EXPECT_EQ(r.paper, ReportPaper::Template);
            EXPECT_EQ(r.zoom, d.zoom);
            EXPECT_EQ(r.window, QRect(10, 10, 1000, 730));
            EXPECT_EQ(r.printButtonEvent, d.event);
            EXPECT_EQ(r.formulaNames(), d.formulas);
            EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
        }
        const ReportCallRecord state = printDocument(w, D::ConditionStatement, patient0002());
        EXPECT_EQ(state.formula("状態月度").toString(), QString::fromUtf8(c.state));
        const ReportCallRecord wf = printDocument(w, D::Welfare, patient0002());
        // The single まる福種別 "3" of the input fills both formulas as the number 3.
        EXPECT_EQ(wf.formula("まる福種別S"), QVariant(3.0));
        EXPECT_EQ(wf.formula("まる福種別E"), QVariant(3.0));
        EXPECT_EQ(printDocument(w, D::Claim, patient0002()).formula("保険制度").toString(), QStringLiteral("国民健保"));
        // startMonth clears the messages, so this covers each print of the case, the ten in the
        // loop and those after it.
        EXPECT_TRUE(MessageService::shown().isEmpty());
    }
}

TEST_F(IndividualPrintTest, StylesAreReadAtEveryPrint)
{
    // Style 0 keeps the old claim form in October, so that the data-only style can be seen
    // combined with it.
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1), 0);
    ASSERT_NE(w, nullptr);
    // A data-only style together with the old style.
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 国民健保=1, まる福=1, 領収書=1"));
    // The UPDATE runs after the window has started and the test reloads nothing, so the data-only
    // files below show that the print itself reads the row.
    const ReportCallRecord claim = printDocument(w, D::Claim, patient0002());
    EXPECT_EQ(fileOf(claim), QStringLiteral("データ/dR_レセプト（旧様式）.rpt"));
    // The input carries no name, so the file name goes from the ID straight to the month. Through
    // the window the patient's name stands between them.
    EXPECT_EQ(claim.fileName, QStringLiteral("レセプト（旧様式）（データ印刷）_0002_2024年10月"));
    const ReportCallRecord welfare = printDocument(w, D::Welfare, patient0002());
    EXPECT_EQ(fileOf(welfare), QStringLiteral("データ/dR_まる福（旧様式）.rpt"));
    EXPECT_EQ(welfare.fileName, QStringLiteral("まる福（旧様式）（データ印刷）_0002_2024年10月"));
    const ReportCallRecord receipt = printDocument(w, D::Receipt, patient0002());
    // 領収書=1 turns the paper from the template's to A4 portrait and reaches the report as 印刷用紙 1.
    EXPECT_EQ(receipt.paper, ReportPaper::A4Portrait);
    EXPECT_EQ(receipt.formula("印刷用紙").toInt(), 1);
    // The statement, on the template's paper in the table test, is A4 landscape after the same
    // UPDATE.
    EXPECT_EQ(printDocument(w, D::Copayment, patient0002()).paper, ReportPaper::A4Landscape);

    // A kind without its M_保険種別 row, and one whose family names no switch
    // column (労災): the full form, no 保険制度, no message.
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 老人保健=1, 国民健保=1, 退職者=1, 市町村共済=1, 健康保険協=1, "
                                 "健康保険組=1, 共済組合=1"));
    // The seven switches just set are all 1, so a kind wrongly matched to one of them would print
    // the data-only file instead of the full form. The last kind is an input with none given.
    for (const char *kind : {"12", "8", ""}) {
        IndividualPrintInput in = patient0002();
        in.w_保険種別CD = QString::fromLatin1(kind);
        const ReportCallRecord r = printDocument(w, D::Claim, in);
        EXPECT_EQ(fileOf(r), QStringLiteral("R_レセプト（旧様式）.rpt")) << kind;
        // QString() compares equal to null and empty text alike, so either passes.
        EXPECT_EQ(r.formula("保険制度").toString(), QString()) << kind;
    }
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(IndividualPrintTest, ConsentBoxesChooseTheBlocks)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    typeId(w, QStringLiteral("0001"));
    QCheckBox *patientBox = w->findChild<QCheckBox *>(QStringLiteral("Chk_同意書患者"));
    QCheckBox *clinicBox = w->findChild<QCheckBox *>(QStringLiteral("Chk_同意書施術所"));

    // Both off: the message, nothing built.
    patientBox->setChecked(false);
    clinicBox->setChecked(false);
    // The marked row is a tripwire: if it is still there after the click, the refused print has
    // not emptied the table.
    mark("R_同意書");
    click(w, "Cmd_同意書");
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷する項目を選択してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("同意書"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_TRUE(marked("R_同意書"));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());

    // Joins the patient's and the practitioner's name with a bar, from the copy of the last print.
    // IFNULL is needed because joining with a NULL gives NULL, which would hide the filled side
    // too.
    const auto blocks = [this] {
        const auto v = lastPrint().scalar(QStringLiteral("SELECT IFNULL(患者名,'') || '|' || IFNULL(施術者名,'') FROM [R_同意書]"));
        return v ? v->toString() : QString();
    };
    // The clinic box is still off from the step above, so nothing may follow the bar after 国保一郎.
    patientBox->setChecked(true);
    click(w, "Cmd_同意書");
    EXPECT_TRUE(blocks().startsWith(QStringLiteral("国保一郎|"))) << blocks().toStdString();
    EXPECT_TRUE(blocks().endsWith(u'|')) << blocks().toStdString();
    // Each choice of blocks is offered under a name of its own.
    EXPECT_EQ(ReportRecorder::lastCall().fileName, QStringLiteral("同意書（患者）_0001_国保一郎_2024年10月"));
    patientBox->setChecked(false);
    clinicBox->setChecked(true);
    click(w, "Cmd_同意書");
    EXPECT_TRUE(blocks().startsWith(u'|')) << blocks().toStdString();
    EXPECT_EQ(ReportRecorder::lastCall().fileName, QStringLiteral("同意書（施術所）_0001_国保一郎_2024年10月"));
    // A lone bar would pass the check on the start; a length above 1 proves that the
    // practitioner's side is filled.
    EXPECT_GT(blocks().size(), 1);
    // The recorder has not been cleared since startMonth: two calls for three clicks, as the
    // refused one added none.
    EXPECT_EQ(ReportRecorder::calls().size(), 2);
}

TEST_F(IndividualPrintTest, TheStatementOfAnIdTypedWithoutEnterFindsNoData)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    // Without Enter the box keeps "1", while the sheet is stored under "0001", so the statement
    // finds no rows.
    typeId(w, QStringLiteral("1"), false);
    click(w, "Cmd_一部負担金明細書");
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷データはありません。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("印刷データ"));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());

    // Confirmed with Enter the ID is padded and the statement opens.
    typeId(w, QStringLiteral("1"));
    // The message of the first click is still listed and would fail the next check.
    MessageService::clearShown();
    click(w, "Cmd_一部負担金明細書");
    EXPECT_TRUE(MessageService::shown().isEmpty());
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    EXPECT_EQ(rows("R_一部負担金明細書"), 1);
}

TEST_F(IndividualPrintTest, PrintAllRunsTheEnabledButtonsInItsOrder)
{
    // The titles are compared in order, with the front of the record last. Patient 0002 gets 往療内訳表
    // in September but not in October, and 0009, who has no welfare number, gets 状態記入書 and no まる福.
    const struct { QDate month; const char *id; QStringList titles; } cases[] = {
        {QDate(2024, 9, 1), "0002", {"往療内訳表", "まる福（旧様式）", "レセプト（旧様式）", "施術録（裏面）", "施術録（表面）"}},
        {QDate(2024, 10, 1), "0002", {"まる福", "レセプト", "施術録（裏面）", "施術録（表面）"}},
        {QDate(2024, 10, 1), "0009", {"状態記入書", "レセプト", "施術録（裏面）", "施術録（表面）"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.month.toString(Qt::ISODate).toStdString());
        // startMonth destroys the window of the round before, so w is taken anew each time.
        MEIN_Frm *w = startMonth(c.month);
        ASSERT_NE(w, nullptr);
        typeId(w, QString::fromLatin1(c.id));
        ReportRecorder::clear();
        click(w, "Cmd_全印刷");
        QStringList titles;
        for (const ReportCallRecord &r : ReportRecorder::calls())
            titles << r.title;
        EXPECT_EQ(titles, c.titles);
        EXPECT_TRUE(MessageService::shown().isEmpty());
    }
}

// A document's button offers a PDF name of the patient shown and the month.
TEST_F(IndividualPrintTest, PdfNamesNameThePatientShownAndTheMonth)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    const struct { const char *id, *button, *expected; } cases[] = {
        {"0002", "Cmd_レセプト", "レセプト_0002_国保二郎_2024年10月"},
        {"0002", "Cmd_一部負担金明細書", "一部負担金明細書_0002_国保二郎_2024年10月"},
        {"0003", "Cmd_レセプト", "レセプト_0003_後期三子_2024年10月"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // One window serves all three rows: typeId selects the old text first, so each ID replaces
        // the one before.
        typeId(w, QString::fromLatin1(c.id));
        ReportRecorder::clear();
        click(w, c.button);
        ASSERT_EQ(ReportRecorder::calls().size(), 1);
        EXPECT_EQ(ReportRecorder::lastCall().fileName, QString::fromUtf8(c.expected));
    }
}

TEST_F(IndividualPrintTest, AFailingBuilderShowsOneMessageAndTheWindowGoesOn)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    typeId(w, QStringLiteral("0001"));
    Database workTemplate;
    workTemplate.open(PrintWorkTables::templatePath());
    // The front of the record cannot be built without this table, while the back, printed below
    // from the same template, still can.
    workTemplate.exec(QStringLiteral("DROP TABLE [R_施術録（人体図）]"));
    click(w, "Cmd_施術録表面");
    ASSERT_EQ(MessageService::shown().size(), 1);
    // Only the fixed start of the message is compared, not what follows it.
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("エラーが発生しました。印刷を中断します。")));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    click(w, "Cmd_施術録裏面");
    // The failed front left no call, so the one counted is the back's.
    EXPECT_EQ(ReportRecorder::calls().size(), 1);
}

} // namespace

namespace {

// A stored insurer number longer than the forms' eight digit boxes is named by
// the report and nothing is printed, on each document that prints it; the
// other documents of the patient print.
TEST_F(IndividualPrintTest, AValueLongerThanItsDigitBoxesIsNamedAndNotPrinted)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    // Thirteen digits against eight boxes. The value changes in the month database after the
    // start, so the prints have to read it from there.
    fx->month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET [保険者番号]='3939001512345' WHERE [患者ID]='0002'"));
    for (const D doc : {D::Claim, D::Welfare, D::RecordFront}) {
        SCOPED_TRACE(int(doc));
        ReportRecorder::clear();
        MessageService::clearShown();
        // Called directly, because printDocument expects success.
        EXPECT_FALSE(printPatientDocument(w->values(), doc, patient0002(), w));
        // Unlike a failing builder, this case does record a call: it carries the failure text and
        // an empty PDF path.
        ASSERT_EQ(ReportRecorder::calls().size(), 1);
        const ReportCallRecord r = ReportRecorder::lastCall();
        EXPECT_TRUE(r.pdfPath.isEmpty());
        ASSERT_EQ(MessageService::shown().size(), 1);
        EXPECT_EQ(MessageService::lastShown().text, r.failure);
        EXPECT_TRUE(r.failure.contains(QStringLiteral("【エラー内容】[保険者番号]の「3939001512345」は8桁の欄に収まりません。")))
            << r.failure.toStdString();
    }
    // Drops the last round's message, so the final check speaks only of the back of the record,
    // which prints in spite of the long number.
    MessageService::clearShown();
    const ReportCallRecord back = printDocument(w, D::RecordBack, patient0002());
    EXPECT_TRUE(back.failure.isEmpty());
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

} // namespace

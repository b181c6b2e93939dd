// The receipt batch: every batch receipt in one report, the zero receipts
// left out on request, the receipt date left off, the paper, and the
// confirmation of the direct print, in recording mode.
#include "batch/individualprint.h"
#include "batch/receiptbatch.h"
#include "batch/tests/printfixture.h"
#include "platform/messageservice.h"
#include "schema/schema.h"

#include <QCheckBox>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::batch;

namespace {

// Checks the receipt batch from both ends: most tests press the window's buttons on a fresh
// October 2024 installation, then compare the recorded report calls, the scripted messages and the
// work tables that the print kept. One test calls dropZeroReceipts directly on a bare work
// database instead. Messages, queued answers and recorded calls are shared state, so an answer has
// to be queued before the click that asks for it, and a test that prints more than once clears the
// records wherever an exact count matters. receiptIds reads the last print's own tables and sorts
// by ID, so the expected lists do not depend on print order.
class ReceiptBatchTest : public test::PrintingTest
{
protected:
    QStringList receiptIds()
    {
        Database printed = lastPrint();
        return test::column(printed, QStringLiteral("SELECT 患者ID FROM [R_レセプト（領収書）] ORDER BY 患者ID"));
    }
};

// Totals of 0 and below go; the claim rows stay.
TEST(ZeroReceipts, TotalsOfZeroAndBelowAreDropped)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(db);
    // What a receipt totals depends on the welfare kind. 0001 has kind 0 and counts its 一部負担額,
    // 3600, so it stays. 0002 has kind 3 and counts its 自己負担額, 0, so its 880 does not save it.
    // 0003 comes to 0 - 500 = -500 and goes, while 0004 owes nothing for treatment but stays for
    // its 200 of 材料代.
    db.execScript(QStringLiteral(
        "INSERT INTO [R_レセプト] (患者ID, まる福種別, 施術総料金, 一部負担額, 自己負担額) VALUES "
        "('0001', 0, 12000, 3600, 0), ('0002', 3, 8800, 880, 0), ('0003', 0, 9000, 0, 0), ('0004', 0, 9000, 0, 0);"
        "INSERT INTO [R_レセプト（領収書）] (患者ID, 材料代, その他) VALUES "
        "('0001', 0, 0), ('0002', 0, 0), ('0003', 0, -500), ('0004', 200, 0);"));
    // The return value is the number of receipts removed, here 0002 and 0003, not the number left.
    EXPECT_EQ(dropZeroReceipts(db), 2);
    EXPECT_EQ(test::column(db, QStringLiteral("SELECT 患者ID FROM [R_レセプト（領収書）] ORDER BY 患者ID")),
              QStringList({"0001", "0004"}));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト]"))->toInt(), 4);
}

TEST_F(ReceiptBatchTest, PreviewLeavesOutTheZeroReceiptsWhileTheBoxIsTicked)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    // The welfare patients pay nothing of their own: their receipts total 0.
    click(w, "Cmd_領収書プレビュー");
    EXPECT_TRUE(MessageService::shown().isEmpty());
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_EQ(fileOf(r), QStringLiteral("R_領収書.rpt"));
    EXPECT_EQ(r.title, QStringLiteral("領収書"));
    EXPECT_EQ(r.fileName, QStringLiteral("領収書_2024年10月"));
    EXPECT_EQ(r.zoom, 2);
    EXPECT_EQ(r.output, ReportOutput::Preview);
    EXPECT_EQ(r.marginSection, QStringLiteral("領収書"));
    EXPECT_TRUE(r.bottomMargin.has_value());
    EXPECT_EQ(r.paper, ReportPaper::Template);
    EXPECT_EQ(r.formulaNames(), QStringList({"会社名1", "会社名2", "印刷用紙", "端数処理"}));
    EXPECT_EQ(r.formula("印刷用紙").toInt(), 0);
    const QStringList kept = receiptIds();
    // The box is ticked when the window starts, as nothing here has set it. Six receipts are left
    // of the nine that the second preview shows.
    EXPECT_EQ(kept, QStringList({"0001", "0004", "0005", "0006", "0007", "0009"}));
    // The claim table still holds nine rows beside six receipts: dropping a receipt must not take
    // its claim row along.
    EXPECT_EQ(rows("R_レセプト"), 9);

    // The box off: every batch receipt; the receipt date left off; A4 paper.
    w->findChild<QCheckBox *>(QStringLiteral("Chk_領収書"))->setChecked(false);
    w->findChild<QCheckBox *>(QStringLiteral("Chk_領収日なし"))->setChecked(true);
    // The setting changes while the window is already open, so the second preview gets A4 only if
    // the paper is read for each print and not once at the start.
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書=1"));
    click(w, "Cmd_領収書プレビュー");
    EXPECT_EQ(receiptIds().size(), 9);
    // A date part left off may be stored as NULL or as an empty text; IFNULL lets both count as
    // blank.
    EXPECT_EQ(lastPrint().scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（領収書）] "
                                              "WHERE IFNULL(年,'') <> '' OR IFNULL(月,'') <> '' OR IFNULL(日,'') <> ''"))
                  ->toInt(),
              0);
    EXPECT_EQ(ReportRecorder::lastCall().paper, ReportPaper::A4Portrait);
    EXPECT_EQ(ReportRecorder::lastCall().formula("印刷用紙").toInt(), 1);
}

TEST_F(ReceiptBatchTest, EveryReceiptDroppedGivesTheMessageAndNoJob)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1), 1,
                             {test::printablePatient("0002", "福祉二郎", 2, 3), test::printablePatient("0003", "福祉三子", 1, 1)});
    ASSERT_NE(w, nullptr);
    // The one queued answer is for the question of the direct print. The second message can come
    // only after it, once the tables are filled and both receipts, with welfare kinds 3 and 1,
    // have been dropped for a total of 0.
    MessageService::queueAnswer(MsgResult::Ok);
    click(w, "Cmd_領収書印刷");
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("領収書の印刷データがありません。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("領収書印刷"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
}

// A stored receipt value the receipt cannot print as it stands (その他 12.5
// would print as 13 円) is named with its patient, on the batch and on the
// one patient's print, and nothing is shown or printed; the value mended,
// both print.
TEST_F(ReceiptBatchTest, AStoredValueNoReceiptPrintsIsNamedAndNothingPrints)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    fx->month.exec(QStringLiteral("UPDATE [E_受療者票] SET 領収書（その他）=12.5 WHERE 患者ID='0004'"));
    IndividualPrintInput one;
    one.patientId = QStringLiteral("0004");
    // Clears the messages and calls first, so each path is judged by what it did itself. An ASSERT
    // that fails in here leaves only the lambda, and the test goes on with the next path.
    const auto refused = [&](const std::function<void()> &print) {
        MessageService::clearShown();
        ReportRecorder::clear();
        print();
        EXPECT_TRUE(ReportRecorder::calls().isEmpty());
        ASSERT_EQ(MessageService::shown().size(), 1);
        const MessageRequest said = MessageService::lastShown();
        EXPECT_EQ(said.title, QStringLiteral("領収書　不正"));
        EXPECT_TRUE(said.text.startsWith(QStringLiteral("【領収書】\r\n患者：0004 "))) << qPrintable(said.text);
        EXPECT_TRUE(said.text.contains(QStringLiteral("[その他]を確認してください。"))) << qPrintable(said.text);
        EXPECT_TRUE(said.text.contains(QStringLiteral("12.5"))) << qPrintable(said.text);
    };
    // One bad sheet stops the whole batch, although the other patients' receipts could be printed.
    refused([&] { click(w, "Cmd_領収書プレビュー"); });
    refused([&] { printPatientDocument(w->values(), PatientDocument::Receipt, one, w); });

    fx->month.exec(QStringLiteral("UPDATE [E_受療者票] SET 領収書（その他）=13 WHERE 患者ID='0004'"));
    MessageService::clearShown();
    ReportRecorder::clear();
    click(w, "Cmd_領収書プレビュー");
    EXPECT_TRUE(printPatientDocument(w->values(), PatientDocument::Receipt, one, w));
    EXPECT_TRUE(MessageService::shown().isEmpty());
    // One call from the batch and one from the single print; the recorder was cleared after the
    // value was mended.
    EXPECT_EQ(ReportRecorder::calls().size(), 2);
}

TEST_F(ReceiptBatchTest, DirectPrintAsksFirst)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    mark("R_レセプト（領収書）");
    MessageService::queueAnswer(MsgResult::Cancel);
    click(w, "Cmd_領収書印刷");
    ASSERT_EQ(MessageService::shown().size(), 1);
    const MessageRequest ask = MessageService::lastShown();
    EXPECT_EQ(ask.text, QStringLiteral("領収書一括発行を開始しますが、よろしいですか？"));
    EXPECT_EQ(ask.title, QStringLiteral("印刷"));
    EXPECT_EQ(ask.icon, MsgIcon::Question);
    EXPECT_EQ(ask.buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(marked("R_レセプト（領収書）"));
    // -1 and not 0: after Cancel no work tables were made at all, so the question has to come
    // before the tables are built.
    EXPECT_EQ(rows("R_レセプト（領収書）"), -1);
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());

    MessageService::queueAnswer(MsgResult::Ok);
    click(w, "Cmd_領収書印刷");
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    EXPECT_EQ(ReportRecorder::lastCall().output, ReportOutput::Print);
    EXPECT_TRUE(ReportRecorder::lastCall().title.isEmpty());
    EXPECT_EQ(rows("R_レセプト（領収書）"), 6);
    // The print filled tables of its own; the shared one is as it was.
    EXPECT_TRUE(marked("R_レセプト（領収書）"));
}

} // namespace

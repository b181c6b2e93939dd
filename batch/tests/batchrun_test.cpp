// The batch run of the window: the preview of every ticked document group
// from 17 down to 1 and the direct print from 1 to 17 with its paper prompts,
// in recording mode, on a fixture month of ten batch patients over the seven
// claim families, the welfare kinds, home visits and a condition statement.
#include "batch/batchrun.h"
#include "batch/mein_frm.h"
#include "batch/tests/printfixture.h"
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "report/printreport.h"
#include "report/tests/pdftext.h"

#include <QCheckBox>
#include <QCursor>
#include <QGuiApplication>
#include <QStatusBar>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::batch;

namespace {

class BatchRunTest : public test::PrintingTest
{
protected:
    QCheckBox *box(MEIN_Frm *w, DocumentGroup g)
    {
        return w->findChild<QCheckBox *>(documentGroups()[std::size_t(g)].checkBox);
    }
    void tickOnly(MEIN_Frm *w, std::initializer_list<DocumentGroup> groups)
    {
        w->findChild<QPushButton *>(QStringLiteral("Chk_OFF"))->click();
        for (DocumentGroup g : groups)
            box(w, g)->setChecked(true);
    }
    static QString welfarePair(const ReportCallRecord &r)
    {
        return QStringLiteral("%1/%2").arg(r.formula("まる福種別S").toInt()).arg(r.formula("まる福種別E").toInt());
    }
};

TEST_F(BatchRunTest, NothingTickedShowsTheMessageAndBuildsNothing)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    tickOnly(w, {});
    mark("R_施術録（表面）");
    for (const char *button : {"Cmd_プレビュー", "Cmd_印刷開始"}) {
        MessageService::clearShown();
        click(w, button);
        ASSERT_EQ(MessageService::shown().size(), 1) << button;
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷する用紙が選択されていません。確認してください。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("連続印刷"));
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    }
    EXPECT_TRUE(marked("R_施術録（表面）"));
    EXPECT_EQ(rows("R_施術録（表面）"), -1);
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
}

// Another program in the middle of a write of the work database holds up
// neither the start nor its counts; the run lists the recount's condition
// statements in its own work tables when it builds them, and leaves the
// shared table as it was.
TEST_F(BatchRunTest, StartsBesideAnotherProgramsWriteOfTheWorkDatabase)
{
    ASSERT_NE(startMonth(QDate(2024, 9, 1)), nullptr);
    for (const auto &w : windows)
        w->close();
    windows.clear();
    MEIN_Frm *w = nullptr;
    {
        const test::OtherProgramsWorkWrite other(QStringLiteral("INSERT INTO [W_一括出力・状態記入書] VALUES('0001')"));
        w = test::startWindow(windows);
        ASSERT_NE(w, nullptr) << qPrintable(MessageService::lastShown().text);
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(w->findChild<QLabel *>(QStringLiteral("状態記入書"))->text(), QStringLiteral("1枚"));
        EXPECT_TRUE(box(w, DocumentGroup::ConditionStatement)->isChecked());
    }
    fx->work.exec(QStringLiteral("INSERT INTO [W_一括出力・状態記入書] VALUES('0001'),('0002')"));
    tickOnly(w, {DocumentGroup::ConditionStatement});
    click(w, "Cmd_プレビュー");
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    Database printed = lastPrint();
    EXPECT_EQ(test::column(printed, QStringLiteral("SELECT 患者ID FROM [R_レセプト（状態記入書）]")),
              QStringList{QStringLiteral("0009")});
    EXPECT_EQ(test::column(printed, QStringLiteral("SELECT 患者ID FROM [W_一括出力・状態記入書]")),
              QStringList{QStringLiteral("0009")});
    EXPECT_EQ(test::column(fx->work, QStringLiteral("SELECT 患者ID FROM [W_一括出力・状態記入書]")),
              QStringList({QStringLiteral("0001"), QStringLiteral("0002")}));
}

TEST_F(BatchRunTest, OnlyTheStatementBuildsTheSharedDataAndOnePreview)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    tickOnly(w, {DocumentGroup::Copayment});
    mark("R_往療内訳表H");
    click(w, "Cmd_プレビュー");
    EXPECT_TRUE(MessageService::shown().isEmpty());
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_EQ(fileOf(r), QStringLiteral("R_一部負担金明細書.rpt"));
    EXPECT_EQ(r.title, QStringLiteral("一部負担金明細書"));
    EXPECT_EQ(r.output, ReportOutput::Preview);
    EXPECT_EQ(r.window, QRect(10, 10, 1000, 730));
    EXPECT_EQ(r.zoom, 1);
    EXPECT_EQ(r.paper, ReportPaper::Template);
    // The nine treated batch patients, in every shared table and the statement.
    EXPECT_EQ(rows("R_施術録（表面）"), 9);
    EXPECT_EQ(rows("R_レセプト"), 9);
    EXPECT_EQ(rows("R_施術録（裏面）H"), 9);
    EXPECT_EQ(rows("R_一部負担金明細書"), 9);
    // No breakdown was built, and the shared work tables are untouched.
    EXPECT_EQ(rows("R_往療内訳表H"), 0);
    EXPECT_TRUE(marked("R_往療内訳表H"));

    // 領収書 = 1 puts the statement on A4 landscape.
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書=1"));
    click(w, "Cmd_プレビュー");
    EXPECT_EQ(ReportRecorder::lastCall().paper, ReportPaper::A4Landscape);
}

// Every group, as one table, for the last old-style month and two new ones
// with either form-style switch. A group that opens an old form says so in
// its title and file, as 個別印刷 and the sheet do: the old form chosen in a
// new month is never saved under the new form's name.
TEST_F(BatchRunTest, AllSeventeenGroupsPreviewFromTheStatementDownToTheRecordFront)
{
    const char *const titles[] = {"施術録(表面)", "施術録(裏面)", "まる福", "まる福（後期高齢者）", "往療内訳表",
                                  "往療内訳表（まる福）", "状態記入書", "後期高齢者", "国民健保", "退職者", "市町村共済",
                                  "健康保険・協", "健康保険・組", "共済組合", "施術報告書", "施術報告書（まる福）",
                                  "一部負担金明細書"};
    const char *const templates[] = {"R_施術録（表面）", "R_施術録（裏面）", "R_まる福*", "R_まる福*", "R_往療内訳表",
                                     "R_往療内訳表（まる福）", "R_状態記入書", "R_レセプト*", "R_レセプト*", "R_レセプト*",
                                     "R_レセプト*", "R_レセプト*", "R_レセプト*", "R_レセプト*", "R_施術報告書",
                                     "R_施術報告書（まる福）", "R_一部負担金明細書*"};
    const char *const margins[] = {"施術録(表面)", "施術録(裏面)", "まる福", "まる福", "", "", "状態記入書",
                                   "レセプト", "レセプト", "レセプト", "レセプト", "レセプト", "レセプト", "レセプト",
                                   "施術報告書", "施術報告書", "一部負担金明細書"};
    const char *const systems[] = {"", "", "まる福", "まる福", "", "", "", "老人保健", "国民健保", "退職者",
                                   "市町村共済", "健康保険協", "健康保険組", "共済組合", "", "", ""};
    const struct { QDate month; int style; bool old; const char *label; } cases[] = {
        {QDate(2024, 9, 1), 1, true, "令和 6年 9月分"},
        {QDate(2024, 9, 1), 0, true, "令和 6年 9月分"},
        {QDate(2024, 10, 1), 1, false, "令和 6年 10月分"},
        {QDate(2024, 10, 1), 0, true, "令和 6年 10月分"},
        {QDate(2026, 12, 1), 1, false, "令和 8年 12月分"},
        {QDate(2026, 12, 1), 0, true, "令和 8年 12月分"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString() + " style " + std::to_string(c.style));
        MEIN_Frm *w = startMonth(c.month, c.style);
        ASSERT_NE(w, nullptr);
        // Every group has sheets in September; the breakdowns end with it.
        const int expected = c.month.month() == 9 ? 17 : 15;
        click(w, "Cmd_プレビュー");
        EXPECT_TRUE(MessageService::shown().isEmpty());
        const QList<ReportCallRecord> calls = ReportRecorder::calls();
        ASSERT_EQ(calls.size(), expected);
        int i = 0;
        for (int n = 17; n >= 1; --n) {
            if (expected == 15 && (n == 5 || n == 6))
                continue;
            const ReportCallRecord &r = calls[i++];
            const int k = n - 1;
            QString file = QString::fromUtf8(templates[k]);
            const bool oldForm = file.endsWith(u'*') && c.old;
            if (file.endsWith(u'*'))
                file = file.chopped(1) + (oldForm ? QStringLiteral("（旧様式）") : QString());
            EXPECT_EQ(fileOf(r), file + QStringLiteral(".rpt")) << n;
            EXPECT_EQ(r.title, QString::fromUtf8(titles[k]) + (oldForm ? QStringLiteral("（旧様式）") : QString())) << n;
            // Named by the month too: a group's list of one month is never offered over another's.
            EXPECT_EQ(r.fileName, r.title + c.month.toString(QStringLiteral("_yyyy年MM月"))) << n;
            EXPECT_EQ(r.marginSection, QString::fromUtf8(margins[k])) << n;
            EXPECT_EQ(r.topMargin.has_value(), margins[k][0] != 0) << n;
            EXPECT_EQ(r.paper, ReportPaper::Template) << n;
            EXPECT_EQ(r.formula("保険制度").toString(), QString::fromUtf8(systems[k])) << n;
            EXPECT_EQ(welfarePair(r), n == 4 ? QStringLiteral("1/1") : n <= 3 ? QStringLiteral("2/5") : QStringLiteral("0/0"))
                << n;
            EXPECT_EQ(r.formula("月度").toString(), QString::fromUtf8(c.label)) << n;
            EXPECT_EQ(r.formula("状態月度").toString(), QStringLiteral("（") + QString::fromUtf8(c.label) + QStringLiteral("）"))
                << n;
            EXPECT_EQ(r.formula("月数").toDouble(), double(c.month.month())) << n;
            EXPECT_EQ(r.formula("施術者登録番号").toString(), QString()) << n;
            EXPECT_EQ(r.formulas.size(), 19) << n;
            EXPECT_TRUE(r.failure.isEmpty()) << n << r.failure.toStdString();
        }
    }
}

TEST_F(BatchRunTest, ADataOnlySwitchTakesOnlyItsOwnClaimGroupToTheDataFolder)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 国民健保=1"));
    click(w, "Cmd_プレビュー");
    for (const ReportCallRecord &r : ReportRecorder::calls()) {
        const bool group9 = r.title == QStringLiteral("国民健保");
        EXPECT_EQ(fileOf(r).startsWith(QStringLiteral("データ/dR_レセプト")), group9) << r.title.toStdString();
        EXPECT_EQ(fileOf(r).startsWith(QStringLiteral("データ/")), group9) << r.title.toStdString();
        // The data-only form is never offered under the full form's name.
        EXPECT_EQ(r.fileName, r.title + (group9 ? QStringLiteral("（データ印刷）") : QString()) + QStringLiteral("_2024年10月"))
            << r.title.toStdString();
    }
}

// A kind without its M_保険種別 row (the recount saw it; the row went later)
// keeps its own family, not the column of the claim group handled before it.
TEST_F(BatchRunTest, AClaimKindWithoutItsRowKeepsItsOwnFamily)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    tickOnly(w, {DocumentGroup::Claim退職者, DocumentGroup::Claim市町村共済});
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 市町村共済=1"));
    fx->month.exec(QStringLiteral("DELETE FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=3"));
    click(w, "Cmd_プレビュー");
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].title, QStringLiteral("市町村共済"));
    EXPECT_EQ(fileOf(calls[0]), QStringLiteral("データ/dR_レセプト.rpt"));
    EXPECT_EQ(calls[1].title, QStringLiteral("退職者"));
    EXPECT_EQ(fileOf(calls[1]), QStringLiteral("R_レセプト.rpt"));
    EXPECT_EQ(calls[1].formula("保険制度").toString(), QStringLiteral("退職者"));
}

TEST_F(BatchRunTest, AMissingTemplateOrAFailingBuilderEndsTheRunAndTheWindowStaysUsable)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QFile::remove(appPaths().ReportsFolder + QStringLiteral("R_施術報告書（まる福）.rpt")));
    click(w, "Cmd_プレビュー");
    // Every group is read before any is shown: the run stopped at the missing
    // file with nothing shown, not even the statement read before it.
    QList<ReportCallRecord> calls = ReportRecorder::calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_FALSE(calls[0].failure.isEmpty());
    EXPECT_TRUE(calls[0].pdfPath.isEmpty());
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("レポートファイルが見つかりません。")));

    // The window goes on: a run without the group works.
    box(w, DocumentGroup::TreatmentReportWelfare)->setChecked(false);
    ReportRecorder::clear();
    MessageService::clearShown();
    click(w, "Cmd_プレビュー");
    EXPECT_EQ(ReportRecorder::calls().size(), 14);
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // A builder's database error: one message, nothing opened.
    Database workTemplate;
    workTemplate.open(PrintWorkTables::templatePath());
    workTemplate.exec(QStringLiteral("DROP TABLE [R_一部負担金明細書]"));
    ReportRecorder::clear();
    click(w, "Cmd_プレビュー");
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("エラーが発生しました。連続印刷を中断します。")));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
}

// The welfare pair: the preview visits the welfare groups after 6 and 16;
// the direct print before them, on Yes only.
TEST_F(BatchRunTest, TheWelfarePairFollowsTheOrderOfTheRun)
{
    MEIN_Frm *w = startMonth(QDate(2024, 9, 1));
    ASSERT_NE(w, nullptr);
    const auto seen = [](const QList<ReportCallRecord> &calls) {
        QStringList out;
        for (const ReportCallRecord &r : calls)
            out << welfarePair(r);
        return out;
    };
    tickOnly(w, {DocumentGroup::RecordFront, DocumentGroup::RecordBack, DocumentGroup::Welfare,
                 DocumentGroup::WelfareElderly, DocumentGroup::VisitBreakdownWelfare,
                 DocumentGroup::TreatmentReportWelfare});
    click(w, "Cmd_プレビュー");
    // 16, 6, 4, 3, 2, 1
    EXPECT_EQ(seen(ReportRecorder::calls()), QStringList({"0/0", "0/0", "1/1", "2/5", "2/5", "2/5"}));

    const struct { std::vector<MsgResult> answers; QStringList pairs; } prints[] = {
        // 1, 2, 3, 4, 6, 16
        {{MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::Yes},
         {"0/0", "0/0", "2/5", "1/1", "1/1", "1/1"}},
        {{MsgResult::Yes, MsgResult::Yes, MsgResult::Yes, MsgResult::No, MsgResult::Yes, MsgResult::Yes},
         {"0/0", "0/0", "2/5", "2/5", "2/5"}},
        {{MsgResult::Yes, MsgResult::Yes, MsgResult::No, MsgResult::No, MsgResult::Yes, MsgResult::Yes},
         {"0/0", "0/0", "0/0", "0/0"}},
    };
    for (const auto &p : prints) {
        ReportRecorder::clear();
        for (MsgResult a : p.answers)
            MessageService::queueAnswer(a);
        click(w, "Cmd_印刷開始");
        for (const ReportCallRecord &r : ReportRecorder::calls())
            EXPECT_EQ(r.output, ReportOutput::Print);
        EXPECT_EQ(seen(ReportRecorder::calls()), p.pairs);
    }
}

// The groups of one template (the seven claims, the two まる福) and the two
// breakdowns, which read the rows of one build, show in one run what each
// shows when it is ticked alone.
TEST_F(BatchRunTest, GroupsSharingATemplateOrABuildShowWhatEachShowsAlone)
{
    MEIN_Frm *w = startMonth(QDate(2024, 9, 1));
    ASSERT_NE(w, nullptr);
    using G = DocumentGroup;
    const std::initializer_list<G> shared = {G::Welfare, G::WelfareElderly, G::VisitBreakdown, G::VisitBreakdownWelfare,
                                             G::Claim老人保健, G::Claim国民健保, G::Claim退職者, G::Claim市町村共済,
                                             G::Claim健康保険協, G::Claim健康保険組, G::Claim共済組合};
    const auto shown = [] {
        QMap<QString, QString> texts; // title, the document's text
        for (const ReportCallRecord &r : ReportRecorder::calls())
            texts.insert(r.title, test::pdfTextCompact(r.pdfPath));
        return texts;
    };
    QMap<QString, QString> alone;
    for (const G g : shared) {
        tickOnly(w, {g});
        ReportRecorder::clear();
        click(w, "Cmd_プレビュー");
        ASSERT_EQ(ReportRecorder::calls().size(), 1);
        alone.insert(shown());
    }
    ASSERT_EQ(alone.size(), int(shared.size()));
    tickOnly(w, shared);
    ReportRecorder::clear();
    click(w, "Cmd_プレビュー");
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(shown(), alone);
}

TEST_F(BatchRunTest, DirectPrintAsksForPaperBeforeEachGroup)
{
    MEIN_Frm *w = startMonth(QDate(2024, 9, 1));
    ASSERT_NE(w, nullptr);
    tickOnly(w, {DocumentGroup::RecordFront, DocumentGroup::VisitBreakdown, DocumentGroup::ConditionStatement,
                 DocumentGroup::Claim国民健保, DocumentGroup::Copayment});

    // Cancel at the first prompt: nothing printed, the shared data rebuilt all the same.
    mark("R_施術録（表面）");
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::Cancel);
    click(w, "Cmd_印刷開始");
    ASSERT_EQ(MessageService::shown().size(), 1);
    const MessageRequest prompt = MessageService::lastShown();
    EXPECT_EQ(prompt.text, QStringLiteral("施術録（表面）の印刷を開始します。\r\n用紙を 【９枚】 セットして下さい。\r\n\r\n"
                                          "[はい]で印刷、[いいえ]で中止、[キャンセル]で全中止します"));
    EXPECT_EQ(prompt.title, QStringLiteral("印刷開始"));
    EXPECT_EQ(prompt.icon, MsgIcon::Information);
    EXPECT_EQ(prompt.buttons, MsgButtons::YesNoCancel);
    EXPECT_EQ(prompt.defaultButton, 1);
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    EXPECT_TRUE(marked("R_施術録（表面）"));
    EXPECT_EQ(rows("R_施術録（表面）"), 9);

    // No to the breakdown and the condition statement: every ticked group was
    // built and read before the first prompt, so that the run prints all of
    // them or none; Yes to the rest.
    MessageService::clearShown();
    for (MsgResult a : {MsgResult::Yes, MsgResult::No, MsgResult::No, MsgResult::Yes, MsgResult::Yes})
        MessageService::queueAnswer(a);
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書=1"));
    click(w, "Cmd_印刷開始");
    EXPECT_EQ(MessageService::shown().size(), 5);
    EXPECT_GT(rows("R_往療内訳表H"), 0);
    EXPECT_EQ(rows("R_レセプト（状態記入書）"), 1);
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(fileOf(calls[0]), QStringLiteral("R_施術録（表面）.rpt"));
    EXPECT_EQ(fileOf(calls[1]), QStringLiteral("R_レセプト（旧様式）.rpt"));
    EXPECT_EQ(fileOf(calls[2]), QStringLiteral("R_一部負担金明細書（旧様式）.rpt"));
    for (const ReportCallRecord &r : calls) {
        EXPECT_EQ(r.output, ReportOutput::Print);
        EXPECT_TRUE(r.title.isEmpty());
        // The print job carries the name the group's PDF would have.
        EXPECT_TRUE(r.fileName.endsWith(QStringLiteral("_2024年09月"))) << qPrintable(r.fileName);
    }
    EXPECT_EQ(calls[0].paper, ReportPaper::Template);
    EXPECT_EQ(calls[2].paper, ReportPaper::A4Landscape);
    EXPECT_EQ(calls[1].formula("保険制度").toString(), QStringLiteral("国民健保"));
    EXPECT_EQ(calls[1].fileName, QStringLiteral("国民健保（旧様式）_2024年09月"));
    EXPECT_EQ(calls[2].fileName, QStringLiteral("一部負担金明細書（旧様式）_2024年09月"));
}

// A close that comes in the middle of a run (the window's × while the shared
// data are built, or a quit request while a paper prompt waits) is held as
// it comes: the run ends without a word before it shows or prints another
// group, nothing the run uses is closed under it, and the window closes
// once the run has returned.
TEST_F(BatchRunTest, ACloseDuringTheRunEndsItBeforeTheNextGroupThenClosesTheWindow)
{
    for (const char *button : {"Cmd_プレビュー", "Cmd_印刷開始"}) {
        SCOPED_TRACE(button);
        MEIN_Frm *w = startMonth(QDate(2024, 9, 1));
        ASSERT_NE(w, nullptr);
        MessageService::clearShown();
        const bool preview = QByteArray(button) == "Cmd_プレビュー";
        // The preview takes the close while it builds the shared data; the
        // direct print while its first prompt waits.
        if (preview)
            QTimer::singleShot(0, w, [w] { w->close(); });
        MessageService::setResponder([w](const MessageRequest &) {
            w->close();
            return MsgResult::Yes;
        });
        click(w, button);
        MessageService::setResponder({});
        EXPECT_TRUE(ReportRecorder::calls().isEmpty());
        EXPECT_EQ(MessageService::shown().size(), preview ? 0 : 1);
        for (const MessageRequest &r : MessageService::shown())
            EXPECT_EQ(r.title, QStringLiteral("印刷開始")) << qPrintable(r.text);
        EXPECT_FALSE(w->hasEnded());
        QTest::qWait(50);
        EXPECT_TRUE(w->hasEnded());
        EXPECT_FALSE(w->isVisible());
    }
}

// Every group is built and read under the wait cursor, and the status line
// says so while its report is read; a paper prompt and the end of the run
// show the usual cursor.
TEST_F(BatchRunTest, TheWaitCursorShowsWhileAGroupIsPrepared)
{
    MEIN_Frm *w = startMonth(QDate(2024, 9, 1));
    ASSERT_NE(w, nullptr);
    tickOnly(w, {DocumentGroup::RecordFront, DocumentGroup::Copayment});
    const auto waiting = [] {
        return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    QStringList whileRead;
    ReportRecorder::whileReading([&] {
        whileRead << w->findChild<QStatusBar *>()->currentMessage() + (waiting() ? QStringLiteral("/wait") : QString());
    });
    const auto stopWatching = qScopeGuard([] { ReportRecorder::whileReading({}); });
    const QString reading = QStringLiteral("※※　レポート 準備中　※※/wait");
    QStringList underWait;
    QStringList plain;
    QObject::connect(w->findChild<QStatusBar *>(), &QStatusBar::messageChanged, w, [&](const QString &text) {
        if (!text.isEmpty())
            (waiting() ? underWait : plain) << text;
    });
    int promptsUnderWait = 0;
    MessageService::setResponder([&](const MessageRequest &) {
        promptsUnderWait += waiting() ? 1 : 0;
        return MsgResult::Yes;
    });
    click(w, "Cmd_プレビュー");
    EXPECT_EQ(ReportRecorder::calls().size(), 2);
    EXPECT_EQ(underWait.count(QStringLiteral("※※　レポート 準備中　※※")), 2);
    EXPECT_TRUE(plain.isEmpty()) << qPrintable(plain.join(u','));
    EXPECT_EQ(whileRead, QStringList({reading, reading}));
    EXPECT_TRUE(w->findChild<QStatusBar *>()->currentMessage().isEmpty());
    EXPECT_FALSE(waiting());

    click(w, "Cmd_印刷開始");
    MessageService::setResponder({});
    EXPECT_EQ(ReportRecorder::calls().size(), 4);
    EXPECT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(promptsUnderWait, 0);
    EXPECT_EQ(plain, QStringList({QStringLiteral("※※　印刷中　※※"), QStringLiteral("※※　印刷中　※※")}));
    EXPECT_EQ(whileRead, QStringList({reading, reading, reading, reading}));
    EXPECT_FALSE(waiting());
}

TEST(BatchGroupTable, FullWidthDigits)
{
    EXPECT_EQ(fullWidthDigits(QStringLiteral("1234567890枚")), QStringLiteral("１２３４５６７８９０枚"));
    EXPECT_EQ(fullWidthDigits(QString()), QString());
}

// The claim template of a family prints that family's patients and no other.
TEST_F(BatchRunTest, TheNationalHealthClaimPrintsItsOwnFamilyOnly)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    tickOnly(w, {DocumentGroup::Claim国民健保});
    click(w, "Cmd_プレビュー");
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    const QString text = test::pdfTextCompact(ReportRecorder::lastCall().pdfPath);
    for (const char *name : {"国保一郎", "国保二郎", "長期九郎"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(name))) << name;
    for (const char *name : {"後期三子", "退職四郎", "共済五郎", "協会六子", "組合七子", "共組八郎"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(name))) << name;
}

} // namespace

namespace {

// A sheet's stored insurer number longer than the forms' eight digit boxes:
// the first group whose form prints it is refused with the field, the value
// and the patient named, and the run ends there with nothing shown, not even
// the groups read before it.
TEST_F(BatchRunTest, AValueLongerThanItsDigitBoxesEndsTheRunNamed)
{
    MEIN_Frm *w = startMonth(QDate(2024, 10, 1));
    ASSERT_NE(w, nullptr);
    fx->month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET [保険者番号]='3939001512345' WHERE [患者ID]='0002'"));
    click(w, "Cmd_プレビュー");
    const QList<ReportCallRecord> calls = ReportRecorder::calls();
    ASSERT_EQ(calls.size(), 1);
    const ReportCallRecord &refused = calls.last();
    EXPECT_TRUE(refused.pdfPath.isEmpty());
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("【エラー内容】[保険者番号]の「3939001512345」は8桁の欄に収まりません。"
                                                        "（患者：0002 国保二郎（受療者票の保険証の[保険者番号]）、")))
        << refused.failure.toStdString();
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, refused.failure);
}

} // namespace

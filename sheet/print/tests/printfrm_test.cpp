// The print window over a demo sheet: what it decides when it opens, the ways
// out, and each document's recorded report call with its PDF.
#include "sheet/print/printfrm.h"

#include "printdata/documentrequest.h"
#include "report/printreport.h"
#include "report/tests/pdftext.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/tests/screenfixture.h"
#include "sheet/print/tests/printwindowfixture.h"
#include "testsupport/layoutcheck.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDirIterator>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>

#include <utility>

using namespace kb;
using namespace kb::sheet;
using namespace kb::sheet::printtest;

namespace {

TEST_F(PrintWindowTest, OpensWithTheSheetsHeaderAndButtons)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->isEnabled());
    EXPECT_EQ(w->windowTitle(), U("印刷"));
    EXPECT_EQ(w->control<QLineEdit>(U("患者ID"))->text(), QStringLiteral("0001"));
    EXPECT_EQ(w->control<QLineEdit>(U("患者名"))->text(), env.edit(U("患者名"))->text());
    EXPECT_EQ(w->control<QLabel>(U("施術別"))->text(), U("（ﾏｯｻｰｼﾞ）"));
    EXPECT_FALSE(w->state().insuranceSystem.isEmpty());
    // October 2024: the breakdown is struck through and disabled whatever the sheet says.
    QPushButton *breakdown = button(w, U("Cmd_往療内訳表"));
    EXPECT_FALSE(breakdown->isEnabled());
    EXPECT_TRUE(breakdown->font().strikeOut());
    // The installed form styles: new claim and consent forms.
    EXPECT_EQ(button(w, U("Cmd_レセプト"))->text(), U("レセプト"));
    EXPECT_EQ(button(w, U("Cmd_まる福"))->text(), U("まる福・まる障"));
    EXPECT_EQ(button(w, U("Cmd_同意書"))->text(), U("同意書"));
    EXPECT_FALSE(button(w, U("Cmd_まる福"))->isEnabled()); // no welfare kind
    EXPECT_TRUE(w->control<QCheckBox>(U("Chk_委任欄氏名"))->isEnabled());
    EXPECT_FALSE(w->control<QLabel>(U("lbl_償還払い"))->isVisible());
    EXPECT_TRUE(MessageService::shown().isEmpty() || MessageService::lastShown().title == U("保存"));
}

TEST_F(PrintWindowTest, StatusBarAlongTheBottomAndTwoLinePageButtons)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    // The window is smaller than a page; its status bar spans it exactly.
    QStatusBar *bar = w->StatusBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().left(), 0);
    EXPECT_EQ(bar->geometry().right(), w->rect().right());
    EXPECT_EQ(bar->geometry().bottom(), w->rect().bottom());
    for (int target = -1; target < 4; ++target) {
        const QPushButton *b = target < 0 ? w->Cmd_受療者票() : w->pageButton(target);
        EXPECT_TRUE(kb::test::captionFits(b)) << qPrintable(b->objectName());
    }
    EXPECT_EQ(w->pageButton(PageSick)->text(), U("   同意書   傷病等"));
    EXPECT_EQ(w->pageButton(PageInsurance)->text(), U("   保険証   人体図"));
}

TEST_F(PrintWindowTest, CaptionsWithoutAFormStyleRowAndReimbursement)
{
    Database work = env.install->openWork();
    work.exec(QStringLiteral("DELETE FROM [M_様式設定]"));
    env.month.exec(QStringLiteral("INSERT INTO [M_印刷設定] (保険者番号, 支払機関, 委任, 施術者番号) "
                                  "SELECT 保険者番号, 0, 4, 0 FROM [E_受療者票（保険証）] WHERE 患者ID='0003'"));
    PrintFrm *w = open(QStringLiteral("0003"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(button(w, U("Cmd_レセプト"))->text(), U("レセプト【旧様式】"));
    EXPECT_EQ(button(w, U("Cmd_同意書"))->text(), U("同意書 【旧様式】"));
    EXPECT_FALSE(w->control<QPushButton>(U("Chk_印刷様式_2"))->isChecked());
    EXPECT_TRUE(w->control<QLabel>(U("lbl_償還払い"))->isVisible());
    EXPECT_TRUE(button(w, U("Cmd_まる福"))->isEnabled()); // welfare kind 3
}

TEST_F(PrintWindowSeptember, OldStyleMonthAndBreakdown)
{
    PrintFrm *w = open(QStringLiteral("0001")); // home visits
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(button(w, U("Cmd_往療内訳表"))->isEnabled());
    EXPECT_FALSE(button(w, U("Cmd_往療内訳表"))->font().strikeOut());
    EXPECT_EQ(button(w, U("Cmd_レセプト"))->text(), U("レセプト【旧様式】"));
    EXPECT_EQ(button(w, U("Cmd_まる福"))->text(), U("まる福・まる障【旧様式】"));
}

TEST_F(PrintWindowSeptember, CopaymentStatementOnTheOldForm)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    button(w, U("Cmd_一部負担金明細書"))->click();
    EXPECT_EQ(lastTemplate(), U("R_一部負担金明細書（旧様式）.rpt"));
    EXPECT_EQ(ReportRecorder::lastCall().formula(U("月度（月）")).toString(), U("9"));
    EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << qPrintable(ReportRecorder::lastCall().failure);
}

TEST_F(PrintWindowTest, LeavingKeepsTheReceiptFields)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    // The era list carries each era's code: the chosen one is kept by its code.
    auto *era = w->control<QComboBox>(U("年号"));
    const int heisei = era->findText(U("平成"));
    ASSERT_GE(heisei, 0);
    era->setCurrentIndex(heisei);
    w->control<QLineEdit>(U("年"))->setText(QStringLiteral("6"));
    w->control<QLineEdit>(U("月"))->setText(QStringLiteral("10"));
    w->control<QLineEdit>(U("日"))->setText(QStringLiteral("7"));
    w->control<QLineEdit>(U("その他名"))->setText(U(" 湿布 "));
    w->control<QLineEdit>(U("その他"))->setText(QStringLiteral("300"));
    QTest::keyClick(w->control<QLineEdit>(U("年")), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(env.window().isVisible());
    EXPECT_EQ(PrintOptions.領収書（その他名）, U("湿布"));
    EXPECT_EQ(PrintOptions.領収書（日）, QStringLiteral("7"));
    EXPECT_EQ(PrintOptions.領収書（年号）, QStringLiteral("4"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(env.window().pages().isLoaded(SheetWindow::Print));

    // The receipt form has no control: the window keeps it as it was given.
    PrintOptions.領収書（形式） = 1;
    w = reopen();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->receiptOptions().領収書（形式）, 1);
    EXPECT_EQ(w->findChildren<QRadioButton *>().size(), 2); // the statement's two only
    EXPECT_EQ(w->control<QLineEdit>(U("日"))->text(), QStringLiteral("7"));
    EXPECT_EQ(w->control<QComboBox>(U("年号"))->currentText(), U("平成"));
    EXPECT_EQ(w->control<QLineEdit>(U("その他"))->text(), QStringLiteral("300"));

    // Esc goes to the era; Shift+Ctrl+F5 does nothing; Enter in the remark adds no line.
    QTest::keyClick(w->control<QLineEdit>(U("日")), Qt::Key_Escape);
    QTest::keyClick(w->control<QLineEdit>(U("日")), Qt::Key_F5, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(w->isVisible());
    auto *remark = w->control<QPlainTextEdit>(U("領収書備考"));
    remark->setPlainText(U("備考"));
    QTest::keyClick(remark, Qt::Key_Return);
    EXPECT_EQ(remark->toPlainText(), U("備考"));

    // Alt+F4 only hides: the window keeps its fields.
    QTest::keyClick(w->control<QLineEdit>(U("日")), Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(env.window().isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(env.window().pages().isLoaded(SheetWindow::Print));
    EXPECT_EQ(reopen(), w);
    EXPECT_EQ(remark->toPlainText(), U("備考"));
}

TEST_F(PrintWindowTest, AKindChangedWhileHiddenIsSeen)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    const QString before = w->state().insuranceSystem;
    QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
    QComboBox *kinds = env.list(U("保険種別"));
    const int other = kinds->currentIndex() == 0 ? 1 : 0;
    kinds->setCurrentIndex(other);
    w = reopen();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->control<QLineEdit>(U("保険種別"))->text(), kinds->itemText(other));
    const QString kindCode = env.list(U("保険種別"))->currentData().toString();
    const QString system = env.month.scalar(QStringLiteral("SELECT 保険制度 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ=?"),
                                            kindCode.toInt())->toString();
    EXPECT_EQ(w->state().insuranceSystem, system);
    EXPECT_NE(system, before);
}

TEST_F(PrintWindowTest, DocumentsGiveTheirRecordedCalls)
{
    PrintFrm *w = open(QStringLiteral("0003")); // massage, welfare kind 3
    ASSERT_NE(w, nullptr);
    const QString name = env.edit(U("患者名"))->text().trimmed();

    button(w, U("Cmd_施術録表面"))->click();
    ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_施術録（表面）.rpt"));
    EXPECT_EQ(r.title, U("施術録（表面）"));
    EXPECT_EQ(r.marginSection, U("施術録(表面)"));
    EXPECT_EQ(r.formula(U("月度")).toString(), U("令和 6年 10月分"));
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    EXPECT_TRUE(pdf(r).contains(QString(name).remove(QLatin1Char(' ')).remove(QChar(0x3000))));

    button(w, U("Cmd_施術録裏面"))->click();
    r = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_施術録（裏面）.rpt"));
    EXPECT_EQ(r.formula(U("月数")).toDouble(), 10.0);
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);

    button(w, U("Cmd_レセプト"))->click();
    r = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_レセプト.rpt"));
    EXPECT_EQ(r.title, U("レセプト"));
    EXPECT_EQ(r.formula(U("保険制度")).toString(), w->state().insuranceSystem);
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
    EXPECT_GE(r.pageCount, 1);

    w->control<QPushButton>(U("Chk_印刷様式_3"))->click();
    EXPECT_EQ(w->control<QPushButton>(U("Chk_印刷様式_3"))->text(), U("データ印刷"));
    button(w, U("Cmd_まる福"))->click();
    r = ReportRecorder::lastCall();
    EXPECT_TRUE(r.templatePath.endsWith(U("データ/dR_まる福.rpt"))) << qPrintable(r.templatePath);
    EXPECT_EQ(r.formula(U("まる福種別S")).toDouble(), 3.0);
    EXPECT_EQ(r.formula(U("まる福種別E")).toDouble(), 3.0);

    // 全印刷: welfare, claim, back and front page, in this order.
    ReportRecorder::clear();
    button(w, U("Cmd_全印刷"))->click();
    QStringList order;
    for (const ReportCallRecord &c : ReportRecorder::calls())
        order << QFileInfo(c.templatePath).fileName();
    EXPECT_EQ(order, (QStringList{U("dR_まる福.rpt"), U("R_レセプト.rpt"), U("R_施術録（裏面）.rpt"),
                                  U("R_施術録（表面）.rpt")}));
}

// Every document the window opens offers a PDF name of the patient on screen
// and the month, so that one patient's file is told from another's; no two
// documents of the month offer one name (the receipt without amounts is not
// offered over the receipt).
TEST_F(PrintWindowTest, PdfNamesNameThePatientAndTheMonth)
{
    const char *const documents[] = {
        "Cmd_施術録表面", "Cmd_施術録裏面", "Cmd_レセプト",     "Cmd_まる福",   "Cmd_施術報告書", "Cmd_往療内訳表",
        "Cmd_状態記入書", "Cmd_領収書発行", "Cmd_領収書金額なし", "Cmd_同意書", "Cmd_一部負担金明細書",
    };
    QStringList offered;
    for (const QString &id : {QStringLiteral("0001"), QStringLiteral("0003")}) {
        SCOPED_TRACE(qPrintable(id));
        PrintFrm *w = open(id);
        ASSERT_NE(w, nullptr);
        const QString name = env.edit(U("患者名"))->text().remove(QLatin1Char(' ')).remove(QChar(0x3000));
        ASSERT_FALSE(name.isEmpty());
        for (const char *document : {"Cmd_レセプト", "Cmd_施術録表面", "Cmd_施術録裏面"}) {
            ReportRecorder::clear();
            button(w, U(document))->click();
            ASSERT_EQ(ReportRecorder::calls().size(), 1) << document;
            const ReportCallRecord r = ReportRecorder::lastCall();
            EXPECT_EQ(r.fileName, r.title + u'_' + id + u'_' + name + U("_2024年10月")) << document;
        }
        int receipts = 0;
        for (const char *document : documents) {
            QPushButton *b = button(w, U(document));
            if (!b->isEnabled())
                continue;
            ReportRecorder::clear();
            b->click();
            if (ReportRecorder::calls().size() != 1)
                continue; // a document this patient has nothing for
            const QString file = ReportRecorder::lastCall().fileName;
            offered << file;
            if (qstrcmp(document, "Cmd_領収書発行") == 0) {
                EXPECT_EQ(file, U("請求書兼領収書_") + id + u'_' + name + U("_2024年10月"));
                ++receipts;
            } else if (qstrcmp(document, "Cmd_領収書金額なし") == 0) {
                EXPECT_EQ(file, U("請求書兼領収書（金額なし）_") + id + u'_' + name + U("_2024年10月"));
                ++receipts;
            }
        }
        EXPECT_EQ(receipts, 2);
        // A choice that prints another form than the plain one has a name of its own.
        const struct
        {
            const char *style;   // a style box ticked first, or null
            const char *untick;  // a consent block left out, or null
            const char *document;
            const char *name;
        } choices[] = {
            {"Chk_印刷様式_2", nullptr, "Cmd_レセプト", "レセプト（データ印刷）_"},
            {nullptr, "Chk_同意書施術所", "Cmd_同意書", "同意書（患者）_"},
            {nullptr, "Chk_同意書患者", "Cmd_同意書", "同意書（施術所）_"},
        };
        for (const auto &c : choices) {
            SCOPED_TRACE(c.name);
            QAbstractButton *toggled = c.style ? static_cast<QAbstractButton *>(w->control<QPushButton>(U(c.style)))
                                               : static_cast<QAbstractButton *>(w->control<QCheckBox>(U(c.untick)));
            toggled->click();
            ReportRecorder::clear();
            button(w, U(c.document))->click();
            ASSERT_EQ(ReportRecorder::calls().size(), 1);
            const QString file = ReportRecorder::lastCall().fileName;
            EXPECT_EQ(file, U(c.name) + id + u'_' + name + U("_2024年10月"));
            offered << file;
            toggled->click(); // back to the plain form
        }
        QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.key(U("患者名"), Qt::Key_Escape); // leave the sheet
    }
    EXPECT_GE(offered.size(), 20);
    EXPECT_EQ(QSet<QString>(offered.begin(), offered.end()).size(), offered.size()) << qPrintable(offered.join(u'\n'));
}

TEST_F(PrintWindowTest, UnsavedEditsPrintAsShown)
{
    env.chooseMode(2);
    env.enterId(QStringLiteral("0001"));
    env.edit(U("患者名"))->setText(U("未保存 太郎"));
    PrintFrm *w = reopen();
    ASSERT_NE(w, nullptr);
    button(w, U("Cmd_施術録表面"))->click();
    EXPECT_TRUE(pdf(ReportRecorder::lastCall()).contains(U("未保存太郎")));
    Database work = printedWork();
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT 患者名 FROM [R_施術録（表面）]"))->toString(), U("未保存 太郎"));
    EXPECT_EQ(env.month.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID='0001'"))->toString() == U("未保存 太郎"),
              false);
}

// The treatment report runs the fee calculation of the patient on screen: after
// another patient's claim its row carries this patient's kind and amounts.
TEST_F(PrintWindowTest, ReportAfterAnotherPatientsPrintIsThisPatients)
{
    PrintFrm *w = open(QStringLiteral("0002")); // acupuncture
    ASSERT_NE(w, nullptr);
    button(w, U("Cmd_レセプト"))->click();
    QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    env.key(U("患者名"), Qt::Key_Escape); // leave the sheet
    w = open(QStringLiteral("0001")); // massage with a report this month
    ASSERT_NE(w, nullptr);
    QPushButton *report = button(w, U("Cmd_施術報告書"));
    ASSERT_TRUE(report->isEnabled());
    w->control<QCheckBox>(U("Chk_医師名印字"))->setChecked(true);
    report->click();
    const ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_施術報告書.rpt"));
    EXPECT_EQ(r.formula(U("医師名の印字")).toInt(), 1);
    Database work = printedWork();
    Statement row = work.prepare(QStringLiteral("SELECT 患者ID, 施術種別 FROM [R_レセプト]"));
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), QStringLiteral("0001"));
    EXPECT_EQ(row.integer(1), 0);
}

// While a document's report is read the window says so on its status line,
// under the busy cursor; the line is blank again once the read ends, the
// report read or not (its template gone).
TEST_F(PrintWindowTest, TheStatusLineSaysWhileTheReportIsRead)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    QStringList whileRead;
    ReportRecorder::whileReading([&] {
        const QCursor *cursor = QApplication::overrideCursor();
        whileRead << w->StatusBar()->currentMessage()
                         + (cursor && cursor->shape() == Qt::WaitCursor ? QStringLiteral("/wait") : QString());
    });
    const auto stopWatching = qScopeGuard([] { ReportRecorder::whileReading({}); });
    const QString reading = U("※※　レポート 準備中　※※/wait");

    button(w, U("Cmd_施術録表面"))->click();
    EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << qPrintable(ReportRecorder::lastCall().failure);
    EXPECT_EQ(whileRead, QStringList{reading});
    EXPECT_TRUE(w->StatusBar()->currentMessage().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_TRUE(QFile::remove(env.install->reportsFolder() + U("/R_施術録（裏面）.rpt")));
    button(w, U("Cmd_施術録裏面"))->click();
    EXPECT_FALSE(ReportRecorder::lastCall().failure.isEmpty());
    EXPECT_EQ(whileRead, QStringList({reading, reading}));
    EXPECT_TRUE(w->StatusBar()->currentMessage().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The window system's close of the print window (its ×) that comes during
// 全印刷, taken between two documents, is held: the run stops before its next
// document, and the window then goes back to the main window, as that close
// does at any other time.
TEST_F(PrintWindowTest, ACloseDuringTheWholePrintStopsItAndThenGoesBack)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    ReportRecorder::clear();
    bool asked = false;
    ReportRecorder::whileReading([&] {
        if (std::exchange(asked, true))
            return;
        // Comes from the window system while the first document is read.
        QTimer::singleShot(0, w, [w] {
            QCloseEvent fromWindowSystem;
            QSpontaneKeyEvent::setSpontaneous(&fromWindowSystem);
            QApplication::instance()->notify(w, &fromWindowSystem); // through the filters, as delivered
        });
    });
    const auto stopWatching = qScopeGuard([] { ReportRecorder::whileReading({}); });
    button(w, U("Cmd_全印刷"))->click();
    EXPECT_EQ(ReportRecorder::calls().size(), 1);
    EXPECT_TRUE(w->isVisible());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(env.window().isVisible());

    // Closed again with no print under way, it goes back at once.
    w = reopen();
    ASSERT_NE(w, nullptr);
    QCloseEvent fromWindowSystem;
    QSpontaneKeyEvent::setSpontaneous(&fromWindowSystem);
    QApplication::instance()->notify(w, &fromWindowSystem);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(PrintWindowTest, AFailedBuildShowsOneMessageAndNoPreview)
{
    PrintFrm *w = open(QStringLiteral("0001"));
    ASSERT_NE(w, nullptr);
    workTemplate().exec(QStringLiteral("DROP TABLE [R_施術録（人体図）]"));
    const qsizetype shown = MessageService::shown().size();
    ReportRecorder::clear();
    button(w, U("Cmd_施術録表面"))->click();
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    ASSERT_EQ(MessageService::shown().size(), shown + 1);
    EXPECT_EQ(MessageService::lastShown().title, U("印刷"));
    EXPECT_TRUE(w->isVisible());
    // The failed build left its work tables as they were.
    EXPECT_EQ(printedWork().scalar(QStringLiteral("SELECT COUNT(*) FROM [R_施術録（表面）]"))->toInt(), 0);
}

} // namespace

namespace {

// The co-payment statement of the month or of one day: the day checks, a day
// without fees, the form by month and option, the receipt paper switch, and a
// PDF name of the day's own for one day.
TEST_F(PrintWindowTest, CopaymentStatementOfTheMonthOrOneDay)
{
    PrintFrm *w = open(QStringLiteral("0007")); // every weekday treated
    ASSERT_NE(w, nullptr);
    const QString pdfName = U("一部負担金明細書_0007_")
                            + env.edit(U("患者名"))->text().remove(QLatin1Char(' ')).remove(QChar(0x3000));
    QPushButton *statement = button(w, U("Cmd_一部負担金明細書"));
    QLineEdit *day = w->control<QLineEdit>(U("明細書日付"));

    day->setText(QStringLiteral("0")); // not read for the month
    statement->click();
    ReportCallRecord r = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_一部負担金明細書.rpt"));
    EXPECT_EQ(r.title, U("一部負担金明細書"));
    EXPECT_EQ(r.marginSection, U("一部負担金明細書"));
    EXPECT_EQ(r.zoom, 2);
    EXPECT_EQ(r.paper, ReportPaper::Template);
    EXPECT_EQ(r.formula(U("月度（年号）")).toString(), U("令和"));
    EXPECT_EQ(r.formula(U("月度（年）")).toString(), U("6"));
    EXPECT_EQ(r.formula(U("月度（月）")).toString(), U("10"));
    EXPECT_EQ(r.formula(U("印刷形式")).toInt(), 0);
    EXPECT_EQ(r.fileName, pdfName + U("_2024年10月"));
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);

    w->control<QRadioButton>(U("Opt_一日分"))->setChecked(true);
    for (const char *bad : {"", "0", "32"}) {
        day->setText(QString::fromUtf8(bad));
        ReportRecorder::clear();
        statement->click();
        EXPECT_TRUE(ReportRecorder::calls().isEmpty()) << bad;
        EXPECT_EQ(MessageService::lastShown().text, U("[日付]を確認してください。")) << bad;
        EXPECT_EQ(MessageService::lastShown().title, U("日付 不正"));
        EXPECT_EQ(w->focusWidget(), day) << bad;
    }
    day->setText(QStringLiteral("5")); // a Saturday, nothing treated
    statement->click();
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
    EXPECT_EQ(MessageService::lastShown().text, U("印刷データはありません。"));
    EXPECT_EQ(MessageService::lastShown().title, U("印刷データ"));

    env.install->openWork().exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書=1"));
    day->setText(QStringLiteral("1"));
    statement->click();
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    r = ReportRecorder::lastCall();
    EXPECT_EQ(lastTemplate(), U("R_一部負担金明細書（１日）.rpt"));
    EXPECT_EQ(r.formula(U("印刷形式")).toInt(), 1);
    EXPECT_EQ(r.paper, documentPaper(PatientDocument::Copayment, 1));
    EXPECT_NE(r.paper, ReportPaper::Template);
    EXPECT_EQ(r.fileName, pdfName + U("_2024年10月01日"));
    EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);

    day->setText(QStringLiteral("2"));
    statement->click();
    EXPECT_EQ(ReportRecorder::lastCall().fileName, pdfName + U("_2024年10月02日"));
}

TEST_F(PrintWindowTest, ReceiptDefaultAndConditionStatementFromTheCalendar)
{
    env.month.exec(QStringLiteral("UPDATE [E_受療者票] SET 領収書（年）=NULL, 領収書（月）=NULL, 領収書（日）=NULL "
                                  "WHERE 患者ID='0007'"));
    PrintFrm *w = open(QStringLiteral("0007")); // every weekday treated
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->control<QLineEdit>(U("日"))->text(), QStringLiteral("31"));
    EXPECT_EQ(w->control<QLineEdit>(U("月"))->text(), QStringLiteral("10"));
    EXPECT_EQ(w->control<QLineEdit>(U("年"))->text(), QStringLiteral("6"));
    EXPECT_EQ(w->control<QComboBox>(U("年号"))->currentIndex(), 0);

    // A first visit more than a year ago: 23 weekdays this month.
    QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
    QWidget *sick = env.window().pages().sick();
    sick->findChild<QLineEdit *>(U("初療年"))->setText(QStringLiteral("5"));
    sick->findChild<QLineEdit *>(U("初療月"))->setText(QStringLiteral("9"));
    sick->findChild<QLineEdit *>(U("初療日"))->setText(QStringLiteral("20"));
    w = reopen();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(button(w, U("Cmd_状態記入書"))->isEnabled());
    // One year ago this month, from the 20th: 9 weekdays.
    QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
    sick->findChild<QLineEdit *>(U("初療月"))->setText(QStringLiteral("10"));
    w = reopen();
    EXPECT_FALSE(button(w, U("Cmd_状態記入書"))->isEnabled());
}

} // namespace

namespace {

// 全印刷 in a month up to 2024/09: the condition statement and the home-visit
// breakdown come first, then the forms of the month; a document that cannot be
// built shows its one message and ends the run.
TEST_F(PrintWindowSeptember, PrintAllRunsItsDocumentsInOrderAndStopsAtAFailure)
{
    PrintFrm *w = open(QStringLiteral("0007")); // massage with home visits on every weekday
    ASSERT_NE(w, nullptr);
    QTest::keyClick(w, Qt::Key_F4, Qt::AltModifier);
    QWidget *sick = env.window().pages().sick();
    sick->findChild<QLineEdit *>(U("初療年"))->setText(QStringLiteral("5"));
    sick->findChild<QLineEdit *>(U("初療月"))->setText(QStringLiteral("8"));
    sick->findChild<QLineEdit *>(U("初療日"))->setText(QStringLiteral("1"));
    w = reopen();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(button(w, U("Cmd_状態記入書"))->isEnabled());
    ASSERT_TRUE(button(w, U("Cmd_往療内訳表"))->isEnabled());
    ASSERT_FALSE(button(w, U("Cmd_まる福"))->isEnabled());

    const auto run = [&] {
        ReportRecorder::clear();
        button(w, U("Cmd_全印刷"))->click();
        QStringList order;
        for (const ReportCallRecord &c : ReportRecorder::calls()) {
            order << QFileInfo(c.templatePath).fileName();
            EXPECT_TRUE(c.failure.isEmpty()) << qPrintable(c.failure);
        }
        return order;
    };
    const qsizetype shown = MessageService::shown().size();
    EXPECT_EQ(run(), (QStringList{U("R_状態記入書.rpt"), U("R_往療内訳表.rpt"), U("R_レセプト（旧様式）.rpt"),
                                  U("R_施術録（裏面）.rpt"), U("R_施術録（表面）.rpt")}));
    EXPECT_EQ(MessageService::shown().size(), shown);

    workTemplate().exec(QStringLiteral("DROP TABLE [R_往療内訳表H]"));
    EXPECT_EQ(run(), QStringList{U("R_状態記入書.rpt")});
    ASSERT_EQ(MessageService::shown().size(), shown + 1);
    EXPECT_EQ(MessageService::lastShown().title, U("印刷"));
}

} // namespace

namespace {

// The form-style row decides the claim's template for each insurance system:
// its column at 1 (a practice printing on pre-printed claim paper) ticks
// 「データ印刷」 as the window opens and the claim prints from the data-only
// folder; at 0 the whole form prints. Every other column holds the opposite,
// so a box ticked from the wrong column shows. まる福 follows its own column.
TEST_F(PrintWindowTest, TheFormStyleRowChoosesTheClaimsTemplateForEachSystem)
{
    Database work = env.install->openWork();
    QStringList systemColumns = formStyleSwitchColumns();
    systemColumns.removeOne(U("まる福"));
    ASSERT_EQ(systemColumns.size(), 7);
    // The named column at value, every other system column and まる福 at the other.
    const auto setRow = [&](const QString &column, int value) {
        for (const QString &c : formStyleSwitchColumns())
            work.prepare(QStringLiteral("UPDATE [M_様式設定] SET [%1]=?").arg(c))
                .bind(1, c == column ? value : 1 - value)
                .exec();
    };
    env.chooseMode(2);
    env.enterId(QStringLiteral("0001"));
    QComboBox *kinds = env.list(U("保険種別"));
    const auto openWithKind = [&](const QString &system) -> PrintFrm * {
        Statement kind = env.month.prepare(
            QStringLiteral("SELECT 保険種別ｺｰﾄﾞ FROM [M_保険種別] WHERE 保険制度=? ORDER BY 保険種別ｺｰﾄﾞ"));
        kind.bind(1, system);
        if (!kind.step())
            return nullptr;
        const int at = kinds->findData(QString::number(kind.integer(0)));
        if (at < 0)
            return nullptr;
        kinds->setCurrentIndex(at);
        return reopen();
    };
    const auto leave = [&](PrintFrm *w) {
        // Unloaded, so that the next opening reads the row afresh.
        QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(env.window().pages().isLoaded(SheetWindow::Print));
    };

    for (const QString &system : systemColumns) {
        for (const int value : {1, 0}) {
            SCOPED_TRACE(qPrintable(system + QStringLiteral(" = ") + QString::number(value)));
            setRow(system, value);
            PrintFrm *w = openWithKind(system);
            ASSERT_NE(w, nullptr);
            ASSERT_EQ(w->state().insuranceSystem, system);
            QPushButton *claimStyle = w->control<QPushButton>(U("Chk_印刷様式_2"));
            EXPECT_TRUE(claimStyle->isEnabled());
            EXPECT_EQ(claimStyle->isChecked(), value == 1);
            EXPECT_EQ(claimStyle->text(), value == 1 ? U("データ印刷") : U("標準印刷"));
            EXPECT_EQ(w->control<QPushButton>(U("Chk_印刷様式_3"))->isChecked(), value == 0);

            button(w, U("Cmd_レセプト"))->click();
            const ReportCallRecord r = ReportRecorder::lastCall();
            EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
            EXPECT_EQ(r.formula(U("保険制度")).toString(), system);
            EXPECT_TRUE(r.templatePath.endsWith(value == 1 ? U("/データ/dR_レセプト.rpt") : U("/Reports/R_レセプト.rpt")))
                << qPrintable(r.templatePath);
            leave(w);
        }
    }

    // A kind without a claim form: nothing to tick, whatever the row holds.
    setRow(QString(), 0);
    const QString noForm = env.month.scalar(QStringLiteral("SELECT 保険制度 FROM [M_保険種別] WHERE ﾚｾﾌﾟﾄ表面='×' "
                                                           "ORDER BY 保険種別ｺｰﾄﾞ"))->toString();
    PrintFrm *w = openWithKind(noForm);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->control<QPushButton>(U("Chk_印刷様式_2"))->isChecked());
    EXPECT_FALSE(button(w, U("Cmd_レセプト"))->isEnabled());
    EXPECT_TRUE(w->control<QPushButton>(U("Chk_印刷様式_3"))->isChecked());
}

} // namespace

namespace {

// Stored values no box of the print window takes (written elsewhere) are shown
// whole and named before a print that would use them; nothing is printed with
// them, as something else or cut. A value longer than a form's digit boxes is
// named by the report, on every document that prints it.
TEST_F(PrintWindowTest, StoredValuesNoDocumentTakesAreNamedAndNotPrinted)
{
    const QString note = QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    // Both name the patient, as every print path does.
    const QString patient =
        QStringLiteral("0003 ")
        + env.month.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID='0003'"))->toString().trimmed();
    // A value the form cannot print: the patient, and where the patient's
    // sheet holds it when the value is copied from the card.
    const QString reportRefusal =
        QStringLiteral("レポートを印刷できません。\n%1\n【エラー内容】[%2]の「%3」は8桁の欄に収まりません。（患者：")
        + patient + QStringLiteral("%4、1ページ）\n値を確認してください。");
    const QHash<QString, QString> keptIn = {{U("保険者番号"), U("（受療者票の保険証の[保険者番号]）")}};
    const QString receipt = U("【領収書】\r\n患者：") + patient + U("\r\n\r\n");
    // A coded column's refusal: the patient, its box and its code.
    const auto code = [&](const char *box, const char *value) {
        return U("患者：") + patient + U("\r\n\r\n[") + U(box) + U("]を確認してください。") + note.arg(U(value));
    };
    // A day's stored code no choice of its box stands for: the patient, the column with its day and the code.
    const auto day = [&](const char *box, const char *value) {
        return U("患者：") + patient + U("\r\n\r\n[") + U(box) + U("]を確認してください。（3日）") + note.arg(U(value));
    };
    // Every document that charges the sheet (all but the consent form) that
    // the patient has (0003 has no home visits, condition statement or report).
    const QStringList charging = {U("Cmd_施術録表面"), U("Cmd_施術録裏面"), U("Cmd_レセプト"),
                                  U("Cmd_まる福"), U("Cmd_領収書発行"), U("Cmd_領収書金額なし"),
                                  U("Cmd_一部負担金明細書"), U("Cmd_全印刷")};
    // A welfare kind no item of the list stands for shows no kind: the
    // welfare claim is not offered.
    QStringList chargingNoWelfare = charging;
    chargingNoWelfare.removeOne(U("Cmd_まる福"));
    const struct
    {
        const char *table, *set; // the stored value of patient 0003 (massage, welfare kind 3)
        const char *box;         // the print window's box that shows it whole; "" none
        const char *shown;
        QStringList buttons;     // each refused
        const char *title;
        QString text;            // "" for the report's refusal, below
        const char *field = "", *value = "";
        int regions2 = 0;        // ﾏｯｻｰｼﾞ部位数2 while the case stands (0003 has 0)
    } cases[] = {
        {"E_受療者票", "[領収書（材料代）]=-500", "材料代", "-500", {U("Cmd_領収書発行")}, "領収書　不正",
         receipt + U("[材料代]を確認してください。") + note.arg(U("-500"))},
        {"E_受療者票", "[領収書（その他）]=12.5", "その他", "12.5", {U("Cmd_領収書発行")}, "領収書　不正",
         receipt + U("[その他]を確認してください。") + note.arg(U("12.5"))},
        {"E_受療者票", "[領収書（年号）]='5',[領収書（年）]='6',[領収書（月）]='13',[領収書（日）]='45'", "月", "13",
         {U("Cmd_領収書発行")}, "領収書　不正", receipt + U("[月]を確認してください。") + note.arg(U("13"))},
        {"E_受療者票", "[領収書（年号）]='5',[領収書（年）]='6',[領収書（月）]='10',[領収書（日）]='45'", "日", "45",
         {U("Cmd_領収書発行")}, "領収書　不正", receipt + U("[日]を確認してください。") + note.arg(U("45"))},
        // An era code that names no era: its list shows none, and the receipt
        // would print the year without an era.
        {"E_受療者票", "[領収書（年号）]=9,[領収書（年）]='8',[領収書（月）]='12',[領収書（日）]='10'", "", "",
         {U("Cmd_領収書発行")}, "領収書　不正", receipt + U("[年号]を確認してください。") + note.arg(U("9"))},
        {"E_受療者票", "[（まる福）自己負担]=2,[（まる福）自己負担額]=-500", "", "", charging, "（まる福）自己負担額 不正",
         U("患者：") + patient + U("\r\n\r\n（まる福・まる障）[自己負担額]を確認してください。") + note.arg(U("-500"))},
        {"E_受療者票", "[（まる福）自己負担]=2,[（まる福）自己負担額]=500.5", "", "", charging, "（まる福）自己負担額 不正",
         U("患者：") + patient + U("\r\n\r\n（まる福・まる障）[自己負担額]を確認してください。") + note.arg(U("500.5"))},
        // Named as 個別印刷 and the batch name it, before its amount.
        {"E_受療者票", "[まる福種別]=9,[（まる福）自己負担]=2,[（まる福）自己負担額]=-500", "", "", chargingNoWelfare,
         "まる福種別　不正", U("患者：") + patient + U("\r\n\r\n[まる福種別]を確認してください。") + note.arg(U("9"))},
        // A code the sheet shows as another choice (男性, the kind's burden)
        // is named as stored, as 個別印刷 and the batch name it.
        {"E_受療者票", "[性別]=3", "", "", charging, "性別　不正",
         U("患者：") + patient + U("\r\n\r\n[性別]を確認してください。") + note.arg(U("3"))},
        {"E_受療者票", "[負担割合]=1.5", "", "", charging, "負担割合　不正",
         U("患者：") + patient + U("\r\n\r\n[負担割合]を確認してください。") + note.arg(U("1.5"))},
        // An era code that names no era: the date would print without one.
        {"E_受療者票", "[生年月日（年号）]=9", "", "", charging, "生年月日（年号）　不正",
         U("患者：") + patient + U("\r\n\r\n[生年月日（年号）]を確認してください。") + note.arg(U("9"))},
        {"E_受療者票（傷病等）", "[同意年月日（年号）]=9", "", "", charging, "同意年月日（年号）　不正",
         U("患者：") + patient + U("\r\n\r\n[同意年月日（年号）]を確認してください。") + note.arg(U("9"))},
        // A code of a page's box, and a flag of this window's own, which the
        // sheet shows unticked and 個別印刷 would print as ticked.
        {"E_受療者票（傷病等）", "[発病原因]=7", "", "", charging, "発病原因　不正", code("発病原因", "7")},
        {"E_受療者票（傷病等）", "[施術報告書FLG]=3", "", "", charging, "施術報告書FLG　不正", code("施術報告書FLG", "3")},
        {"E_受療者票（保険証）", "[性別]=3", "", "", charging, "被保険者性別　不正", code("被保険者性別", "3")},
        {"E_受療者票", "[委任欄氏名FLG]=3", "", "", charging, "委任欄氏名FLG　不正", code("委任欄氏名FLG", "3")},
        {"E_受療者票", "[福祉施術所名FLG]=2", "", "", charging, "福祉施術所名FLG　不正", code("福祉施術所名FLG", "2")},
        // A body chart box the sheet shows unticked, which 個別印刷 would print as stored.
        {"E_受療者票（人体図）", "[前右腕]=3", "", "", charging, "前右腕　不正", code("前右腕", "3")},
        // A box of the second set, on a sheet with a second region count.
        {"E_受療者票（人体図）", "[前右腕2]=3", "", "", charging, "前右腕2　不正", code("前右腕2", "3"), "", "", 2},
        {"E_受療者票（施術）", "[施術3]=12", "", "", charging, "施術　不正", day("施術", "12")},
        {"E_受療者票（施術）", "[施術B3]=2", "", "", charging, "施術B　不正", day("施術B", "2")},
        {"E_受療者票（施術）", "[温罨3]='a'", "", "", charging, "温罨　不正", day("温罨", "a")},
        {"E_受療者票（往療順）", "[同一算定3]=7", "", "", charging, "同一算定　不正", day("同一算定", "7")},
        {"E_受療者票（保険証）", "[保険者番号]='3939001512345'", "", "",
         {U("Cmd_レセプト"), U("Cmd_まる福"), U("Cmd_施術録表面")}, "レポート", QString(), "保険者番号", "3939001512345"},
        {"E_受療者票", "[（まる福）受給者番号]='123456789'", "", "", {U("Cmd_まる福")}, "レポート", QString(),
         "（まる福）受給者番号", "123456789"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        // The row as it was, back after the case.
        env.exec(QStringLiteral("DROP TABLE IF EXISTS [保存]"));
        env.exec(QStringLiteral("CREATE TABLE [保存] AS SELECT * FROM [%1] WHERE [患者ID]='0003'").arg(U(c.table)));
        env.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE [患者ID]='0003'").arg(U(c.table), U(c.set)));
        if (c.regions2)
            env.exec(QStringLiteral("UPDATE [E_受療者票] SET [ﾏｯｻｰｼﾞ部位数2]=? WHERE [患者ID]='0003'"), {c.regions2});
        PrintFrm *w = open(QStringLiteral("0003"));
        ASSERT_NE(w, nullptr);
        if (*c.box != '\0') {
            EXPECT_EQ(w->control<QLineEdit>(U(c.box))->text(), U(c.shown));
        }
        for (const QString &name : c.buttons) {
            SCOPED_TRACE(name.toStdString());
            // Both forms of the welfare claim.
            for (const bool dataOnly : {false, true}) {
                if (dataOnly && name != U("Cmd_まる福"))
                    continue;
                auto *style = w->control<QPushButton>(U("Chk_印刷様式_3"));
                if (style->isChecked() != dataOnly)
                    style->click();
                ReportRecorder::clear();
                MessageService::clearShown();
                ASSERT_TRUE(button(w, name)->isEnabled());
                button(w, name)->click();
                ASSERT_EQ(MessageService::shown().size(), 1);
                const MessageRequest m = MessageService::lastShown();
                EXPECT_EQ(m.title, U(c.title));
                EXPECT_EQ(m.icon, MsgIcon::Critical);
                if (c.text.isEmpty()) {
                    ASSERT_EQ(ReportRecorder::calls().size(), 1);
                    const ReportCallRecord r = ReportRecorder::lastCall();
                    EXPECT_EQ(m.text, reportRefusal.arg(QFileInfo(r.templatePath).fileName(), U(c.field), U(c.value),
                                                        keptIn.value(U(c.field))));
                    EXPECT_EQ(r.failure, m.text);
                    EXPECT_TRUE(r.pdfPath.isEmpty());
                } else {
                    EXPECT_EQ(m.text, c.text);
                    EXPECT_TRUE(ReportRecorder::calls().isEmpty());
                }
                if (*c.box == '\0' && U(c.title) == U("領収書　不正")) {
                    EXPECT_EQ(w->focusWidget()->objectName(), U("年号")); // the era's list
                }
                if (*c.box != '\0') {
                    EXPECT_EQ(w->focusWidget(), w->control<QLineEdit>(U(c.box)));
                    EXPECT_EQ(w->control<QLineEdit>(U(c.box))->text(), U(c.shown));
                }
            }
        }
        QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.key(U("患者名"), Qt::Key_Escape); // leave the sheet
        env.exec(QStringLiteral("DELETE FROM [%1] WHERE [患者ID]='0003'").arg(U(c.table)));
        env.exec(QStringLiteral("INSERT INTO [%1] SELECT * FROM [保存]").arg(U(c.table)));
        if (c.regions2)
            env.exec(QStringLiteral("UPDATE [E_受療者票] SET [ﾏｯｻｰｼﾞ部位数2]=0 WHERE [患者ID]='0003'"));
    }
}

// A stored まる福種別 of -1 is the list left without a choice and prints as
// none; a code no item stands for is kept while the list shows no choice, and
// a kind chosen in its place is what prints.
TEST_F(PrintWindowTest, AWelfareKindTheListHasNoItemForPrintsOnceAKindIsChosen)
{
    const struct
    {
        int stored;
        int chosen; // the item chosen in the main window before the print; -1 none
        bool refused;
    } cases[] = {{-1, -1, false}, {9, -1, true}, {9, 0, false}, {7, 2, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " chosen " << c.chosen);
        env.exec(QStringLiteral("UPDATE [E_受療者票] SET [まる福種別]=%1 WHERE [患者ID]='0003'").arg(c.stored));
        PrintFrm *w = open(QStringLiteral("0003"));
        ASSERT_NE(w, nullptr);
        if (c.chosen >= 0) {
            QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier); // back to the sheet
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // As a person takes an item.
            QComboBox *kind = env.window().findChild<QComboBox *>(U("まる福"));
            kind->setCurrentIndex(c.chosen);
            emit kind->activated(c.chosen);
            w = reopen();
            ASSERT_NE(w, nullptr);
        }
        ReportRecorder::clear();
        MessageService::clearShown();
        button(w, U("Cmd_施術録表面"))->click();
        if (c.refused) {
            ASSERT_EQ(MessageService::shown().size(), 1);
            EXPECT_EQ(MessageService::lastShown().title, U("まる福種別　不正"));
            EXPECT_TRUE(ReportRecorder::calls().isEmpty());
        } else {
            EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
            EXPECT_EQ(ReportRecorder::calls().size(), 1);
        }
        QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.key(U("患者名"), Qt::Key_Escape); // leave the sheet
    }
}

// The institution's values are the institution's to mend: a value too long
// for its boxes or holding a character no face draws is refused naming its
// box in 施設届出, as every print path names it, whatever the form calls
// the field (the consent form's 機関ｺｰﾄﾞ, the welfare claim's account in
// one text), never the patient whose document was being printed.
TEST_F(PrintWindowTest, TheInstitutionsValueIsRefusedNamingItsBoxInTheInstitutionWindow)
{
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const InstitutionRecord started = CurrentInstitution;
    const struct
    {
        QString set; // M_機関's values
        void (*held)(InstitutionRecord &, const QString &); // the same in the values the program read
        QString value;
        const char *button;
        QString refused;
        QString where;
    } cases[] = {
        {U("[口座番号]='12345678', [代理人口座番号]='12345678'"), nullptr, QString(), "Cmd_レセプト",
         U("[口座番号]の「12345678」は7桁の欄に収まりません。（施設届出（機関ID "), U("口座番号]）")},
        {U("[機関ｺｰﾄﾞ]=?"), [](InstitutionRecord &r, const QString &v) { r.機関ｺｰﾄﾞ = v; }, U("3") + noFace + U("123"),
         "Cmd_同意書", U("[機関ｺｰﾄﾞ]の「3") + noFace + U("123」の「"), U("（施設届出（機関ID 1）の[機関コード]）")},
        {U("[機関ｺｰﾄﾞ]=?"), [](InstitutionRecord &r, const QString &v) { r.機関ｺｰﾄﾞ = v; }, U("3") + noFace + U("123"),
         "Cmd_レセプト", U("[機関コード]の「3") + noFace + U("123」の「"), U("（施設届出（機関ID 1）の[機関コード]）")},
        {U("[金融機関名]=?"), nullptr, U("岬野") + noFace, "Cmd_まる福", U("[口座（表示）]の「岬野") + noFace,
         U("（施設届出（機関ID 1）の[金融機関名]）")},
    };
    env.exec(U("CREATE TABLE [保存] AS SELECT * FROM [M_機関]"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        SCOPED_TRACE(qPrintable(c.set));
        if (c.value.isEmpty())
            env.exec(U("UPDATE [M_機関] SET ") + c.set);
        else
            env.exec(U("UPDATE [M_機関] SET ") + c.set, {c.value});
        if (c.held)
            c.held(CurrentInstitution, c.value);
        PrintFrm *w = open(QStringLiteral("0003"));
        ASSERT_NE(w, nullptr);
        ReportRecorder::clear();
        MessageService::clearShown();
        button(w, U(c.button))->click();
        ASSERT_EQ(MessageService::shown().size(), 1);
        const QString text = MessageService::lastShown().text;
        EXPECT_TRUE(text.contains(c.refused)) << qPrintable(text);
        EXPECT_TRUE(text.contains(c.where)) << qPrintable(text);
        EXPECT_FALSE(text.contains(U("患者："))) << qPrintable(text);
        EXPECT_TRUE(ReportRecorder::lastCall().pdfPath.isEmpty());
        QTest::keyClick(w, Qt::Key_F5, Qt::ShiftModifier);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        env.key(U("患者名"), Qt::Key_Escape); // leave the sheet
        env.exec(U("DELETE FROM [M_機関]"));
        env.exec(U("INSERT INTO [M_機関] SELECT * FROM [保存]"));
        CurrentInstitution = started;
    }
}

// The institution code prints its last seven characters on purpose: a longer
// code is no value cut by its boxes.
TEST_F(PrintWindowTest, TheInstitutionCodesLastSevenPrint)
{
    CurrentInstitution.機関ｺｰﾄﾞ = QStringLiteral("12345678901");
    PrintFrm *w = open(QStringLiteral("0003"));
    ASSERT_NE(w, nullptr);
    for (const char *name : {"Cmd_レセプト", "Cmd_まる福"}) {
        MessageService::clearShown();
        button(w, U(name))->click();
        const ReportCallRecord r = ReportRecorder::lastCall();
        EXPECT_TRUE(r.failure.isEmpty()) << qPrintable(r.failure);
        EXPECT_TRUE(MessageService::shown().isEmpty());
        EXPECT_EQ(r.formula(U("機関コード")).toString(), QStringLiteral("5678901"));
        EXPECT_TRUE(pdf(r).contains(QStringLiteral("5678901"))) << qPrintable(pdf(r));
    }
}

} // namespace

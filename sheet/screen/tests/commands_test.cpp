// The commands on the whole sheet: the sheet check, the pages, print and save
// with the save seam.
#include "common/captionbutton.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/print/printfrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/tests/screenfixture.h"
#include "testsupport/layoutcheck.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QPlainTextEdit>
#include <QTest>

namespace kb::sheet {
namespace {

// Every row of the seven sheet tables, as text.
QStringList dumpSheets(Database &db)
{
    // One text line for each stored row, prefixed with its table so that equal rows of two tables
    // stay distinct. Sorting by the first two columns keeps the order repeatable, so the dumps
    // taken before and after an unsaved command can be compared as plain lists.
    QStringList rows;
    for (const char *t : {"E_受療者票", "E_往療", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（保険証）",
                          "E_受療者票（人体図）", "E_受療者票（往療順）"}) {
        Statement st = db.prepare(QStringLiteral("SELECT * FROM [%1] ORDER BY 1,2").arg(QString::fromUtf8(t)));
        while (st.step()) {
            QStringList cells;
            for (int c = 0; c < st.columnCount(); ++c)
                cells.append(st.text(c));
            rows.append(QString::fromUtf8(t) + u':' + cells.join(u'|'));
        }
    }
    return rows;
}

// Clicks the technique button with different region and limb counts on either side of the month
// change. A refused click must leave the main window up, show a message and put the focus on the
// region list.
TEST(SheetCheckWindow, StopsThePageButtonsAtTheCutOver)
{
    struct Case { int month; const char *regions; int limbs; bool opens; };
    // The total alone does not decide: in month 11, 4 regions with 2 limbs (6) is stopped and 4
    // with 1 (5) opens, while in month 12, 2 with 3 (5) is stopped and 3 with 3 (6) opens.
    const Case cases[] = {{11, "4", 2, false}, {11, "4", 1, true}, {12, "2", 3, false}, {12, "3", 3, true}};
    for (const Case &c : cases) {
        // The date goes in through the constructor, so each case needs its own environment to
        // start in its month.
        test::ScreenEnv env(QDate(2020, c.month, 1));
        ASSERT_TRUE(env.start());
        env.chooseMode(1);
        // The kind has to be chosen before the region count: choosing massage sets the list to its
        // default of 3, which would overwrite a count set earlier.
        env.control<QRadioButton>(QStringLiteral("Opt_マッサージ"))->setChecked(true);
        QComboBox *regions = env.list(QStringLiteral("マッサージ部位数"));
        regions->setCurrentIndex(regions->findText(QString::fromUtf8(c.regions)));
        const char *limbs[] = {"Chk_変右上肢", "Chk_変左上肢", "Chk_変右下肢", "Chk_変左下肢"};
        // Ticks the first c.limbs boxes of the array, so a case can ask for at most four.
        for (int i = 0; i < c.limbs; ++i)
            env.control<QCheckBox>(QString::fromUtf8(limbs[i]))->setChecked(true);
        // Drops what start-up and the choices above may have shown, so the list afterwards holds
        // only what the click caused.
        MessageService::clearShown();
        env.click(QStringLiteral("Cmd_施術"));
        EXPECT_EQ(env.window().pages().isLoaded(SheetWindow::Technique) && !env.window().isVisible(), c.opens)
            << c.month << " " << c.regions << "+" << c.limbs;
        EXPECT_EQ(MessageService::shown().isEmpty(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(QApplication::focusWidget(), regions);
        }
    }
}

// Every test gets a fresh environment with sheet 0002 open for editing and no messages pending. A
// failed assertion in SetUp keeps the test body from running on a half-loaded sheet.
class SheetCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.start());
        env.chooseMode(2);
        env.enterId(QStringLiteral("0002")); // an acupuncture sheet with its content chosen
        ASSERT_TRUE(env.window().editing());
        MessageService::clearShown();
    }
    test::ScreenEnv env;
};

TEST_F(SheetCommands, PagesOpenInPlaceOfTheWindowAndComeBack)
{
    PageOwner &pages = env.window().pages();
    env.click(QStringLiteral("Cmd_傷病等"));
    // The same page object is used again after it has been hidden. Returning to the main window
    // hides a page but does not unload it, so its fields keep their contents.
    SickFrm *sick = pages.sick();
    EXPECT_TRUE(sick->isVisible());
    EXPECT_FALSE(env.window().isVisible());
    EXPECT_EQ(sick->当月度()->text(), QStringLiteral("[ 10月分 ]"));
    // The loaded sheet names an illness, so the focus starts in the main symptom.
    ASSERT_FALSE(sick->傷病名()->currentText().trimmed().isEmpty());
    EXPECT_EQ(sick->focusWidget(), sick->主要症状());
    // Shift+F5 is the keyboard way back to the main window; Alt+F4 and the page's own button,
    // tried below, must lead to the same place.
    QTest::keyClick(sick->主要症状(), Qt::Key_F5, Qt::ShiftModifier);
    EXPECT_TRUE(env.window().isVisible());
    EXPECT_FALSE(sick->isVisible());

    // Emptied while the page is hidden, to show that the starting focus is chosen anew at each
    // opening: with no illness name it falls on the name, not on the symptom.
    sick->傷病名()->setEditText(QString());
    env.click(QStringLiteral("Cmd_傷病等"));
    EXPECT_EQ(sick->focusWidget(), sick->傷病名());
    QTest::keyClick(sick->主要症状(), Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(env.window().isVisible());

    env.click(QStringLiteral("Cmd_保険証"));
    EXPECT_TRUE(pages.insurance()->isVisible());
    pages.insurance()->Cmd_受療者票()->click();
    EXPECT_TRUE(env.window().isVisible());
}

TEST_F(SheetCommands, PageButtonCaptionsShowWholeOnEveryWindow)
{
    // The main window's row of page buttons and each page's own: two-line
    // captions whose every word shows, the caption's text unchanged.
    PageOwner &pages = env.window().pages();
    // The pages are taken straight from the owner and never shown, so the caption checks work on
    // hidden windows too.
    const QList<QWidget *> windows = {&env.window(), pages.technique(), pages.sick(), pages.insurance()};
    for (QWidget *w : windows) {
        for (const char *name : {"Cmd_受療者票", "Cmd_施術", "Cmd_傷病等", "Cmd_保険証", "Cmd_印刷"}) {
            auto *b = w->findChild<QPushButton *>(QString::fromUtf8(name));
            if (!b) {
                EXPECT_EQ(w, &env.window()) << name; // the main window has no 受療者票 button
                continue;
            }
            EXPECT_TRUE(kb::test::captionFits(b)) << qPrintable(w->objectName()) << " " << name;
        }
        const auto *sick = w->findChild<CaptionButton *>(QStringLiteral("Cmd_傷病等"));
        // Fatal, because the pointer is used on the next lines.
        ASSERT_NE(sick, nullptr) << qPrintable(w->objectName());
        EXPECT_EQ(sick->text(), QStringLiteral("   同意書   傷病等"));
        // The leading blanks are dropped and the inner run of blanks becomes the line break, while
        // text() still returns the caption with all its blanks.
        EXPECT_EQ(sick->displayText(), QStringLiteral("同意書\n傷病等"));
        EXPECT_GE(sick->captionRect().height(), 2 * sick->fontMetrics().height());
    }
}

// Walks from calendar to illness page to insurance card and back by keys and buttons. At each step
// the page left behind is hidden, and the main window stays hidden at the end.
TEST_F(SheetCommands, PagesSwitchAmongThemselves)
{
    PageOwner &pages = env.window().pages();
    env.click(QStringLiteral("Cmd_施術"));
    TechniqueFrm *calendar = pages.technique();
    ASSERT_TRUE(calendar->isVisible());
    // Shift+F7 from the calendar: the illness page, its focus on the symptom.
    QTest::keyClick(calendar->転帰(), Qt::Key_F7, Qt::ShiftModifier);
    SickFrm *sick = pages.sick();
    EXPECT_TRUE(sick->isVisible());
    EXPECT_FALSE(calendar->isVisible());
    EXPECT_EQ(sick->focusWidget(), sick->主要症状());
    QTest::keyClick(sick->主要症状(), Qt::Key_Escape);
    EXPECT_EQ(sick->focusWidget(), sick->傷病名());
    // Its own key and a key with Ctrl do nothing.
    QTest::keyClick(sick->主要症状(), Qt::Key_F7, Qt::ShiftModifier);
    // Shift+F8 alone opens the insurance card, as shown below, so it is the added Ctrl that makes
    // this press do nothing.
    QTest::keyClick(sick->主要症状(), Qt::Key_F8, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_TRUE(sick->isVisible());
    // The loaded check comes first so that the page is not requested from the owner merely to find
    // out whether it is visible.
    EXPECT_FALSE(pages.isLoaded(SheetWindow::Insurance) && pages.insurance()->isVisible());

    QTest::keyClick(sick->主要症状(), Qt::Key_F8, Qt::ShiftModifier);
    InsuranceFrm *card = pages.insurance();
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(sick->isVisible());
    QTest::keyClick(card->保険者番号(), Qt::Key_Escape);
    EXPECT_EQ(card->focusWidget(), card->control<QWidget>(QStringLiteral("被保険者証記号")));

    sick->傷病名()->setEditText(QString());
    card->pageButton(PageSick)->click();
    EXPECT_TRUE(sick->isVisible());
    EXPECT_EQ(sick->focusWidget(), sick->傷病名());
    sick->pageButton(PageTechnique)->click();
    EXPECT_TRUE(calendar->isVisible());
    EXPECT_FALSE(sick->isVisible());
    EXPECT_FALSE(env.window().isVisible());
}

TEST_F(SheetCommands, PrintFromAPageShowsTheSaveProgressWhereThePageSays)
{
    PageOwner &pages = env.window().pages();
    auto *mainBar = env.control<QStatusBar>(QStringLiteral("StatusBar"));
    // The seam reads result by reference, so one installed function can fail (-1) and later
    // succeed (0) as the steps below change it.
    int calls = 0, result = -1;
    QStringList seen; // the bars that showed the progress during each save
    // Stands in for the real save. It shows the progress text, notes which status bars carry it at
    // that moment, then clears it, so nothing is left over to be counted in the next save.
    setSaveSheet([&](MeinFrm &w) {
        ++calls;
        showSaveProgress(w, QStringLiteral("※※　登録中  ※※"));
        // The casts give the three page types one common pointer type, which the braced list
        // needs. A page may have no status bar, hence the null check before its message is read.
        for (SheetPage *p : {static_cast<SheetPage *>(pages.technique()), static_cast<SheetPage *>(pages.sick()),
                             static_cast<SheetPage *>(pages.insurance())})
            if (p->StatusBar() && !p->StatusBar()->currentMessage().isEmpty())
                seen << p->objectName();
        if (!mainBar->currentMessage().isEmpty())
            seen << QStringLiteral("MEIN_Frm");
        showSaveProgress(w, QString());
        return result;
    });
    struct Case { const char *button; SheetWindow page; const char *bar; };
    const Case cases[] = {{"Cmd_施術", SheetWindow::Technique, "Technique_Frm"},
                          {"Cmd_傷病等", SheetWindow::Sick, "MEIN_Frm"}, // the illness page hands the main window
                          {"Cmd_保険証", SheetWindow::Insurance, "Insurance_Frm"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        calls = 0;
        // The previous case ends with result at 0, so the failure has to be set again for this
        // one.
        result = -1;
        seen.clear();
        env.click(QString::fromUtf8(c.button));
        SheetPage *page = pages.page(c.page);
        ASSERT_TRUE(page->isVisible());
        // Remembered for the key presses below; if nothing on the page holds the focus, the page
        // itself receives them.
        QWidget *field = page->focusWidget() ? page->focusWidget() : page;

        // The answer is queued before the click because the question is asked and answered while
        // the click is being handled.
        MessageService::queueAnswer(MsgResult::Cancel);
        page->pageButton(PagePrint)->click();
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("保存"));
        EXPECT_EQ(MessageService::lastShown().buttons, MsgButtons::YesNoCancel);
        EXPECT_EQ(calls, 0);

        MessageService::queueAnswer(MsgResult::Yes); // the save fails: no print
        QTest::keyClick(field, Qt::Key_F9, Qt::ShiftModifier);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, QStringList{QString::fromUtf8(c.bar)});
        // From the second case on the print window is already loaded from the case before, so
        // being hidden is what counts here, not being unloaded.
        EXPECT_FALSE(pages.isLoaded(SheetWindow::Print) && pages.print()->isVisible());
        EXPECT_TRUE(page->isVisible());

        MessageService::queueAnswer(MsgResult::No); // printed unsaved
        QTest::keyClick(field, Qt::Key_F9, Qt::ShiftModifier);
        // Still 1 from the failed save: answering No prints without calling the seam.
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(pages.isLoaded(SheetWindow::Print));
        EXPECT_TRUE(pages.print()->isVisible());
        EXPECT_FALSE(page->isVisible());
        // The print window leads back to the main window and not to the page that asked for it, so
        // the page has to be opened again before the next print.
        pages.print()->Cmd_受療者票()->click();
        ASSERT_TRUE(env.window().isVisible());

        result = 0; // saved: printed
        env.click(QString::fromUtf8(c.button));
        MessageService::queueAnswer(MsgResult::Yes);
        page->pageButton(PagePrint)->click();
        // One call from the failed save and one from this successful one; Cancel and No added
        // none.
        EXPECT_EQ(calls, 2);
        EXPECT_TRUE(pages.print()->isVisible());
        EXPECT_FALSE(page->isVisible());
        pages.print()->Cmd_受療者票()->click();
    }
}

TEST_F(SheetCommands, SaveThroughTheSeam)
{
    const QStringList before = dumpSheets(env.month);
    // Answered No: the seam is not called and nothing is stored.
    int calls = 0;
    // Returning 0 reports a successful save without writing anything, so only what the window does
    // afterwards is tested here.
    setSaveSheet([&](MeinFrm &) { ++calls; return 0; });
    MessageService::queueAnswer(MsgResult::No);
    env.click(QStringLiteral("Cmd_登録"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(dumpSheets(env.month), before);

    // A saved sheet closes: mode 2 goes back to the ID entry with the ID kept.
    env.window().setNeverStored(true);
    // Loads the calendar page so that the check below can show that closing the sheet unloads it.
    env.window().pages().technique();
    MessageService::queueAnswer(MsgResult::Yes);
    env.click(QStringLiteral("Cmd_登録"));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(env.window().editing());
    EXPECT_FALSE(env.window().neverStored());
    EXPECT_FALSE(env.window().pages().isLoaded(SheetWindow::Technique));
    EXPECT_TRUE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0002"));
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->isEnabled());
}

// The same question as from a page, but asked from the main window, by its button and by Shift+F9.
// Cancel and a failed save must not even load the print window.
TEST_F(SheetCommands, PrintAsksToSaveFirst)
{
    PageOwner &pages = env.window().pages();
    int calls = 0, result = -1;
    setSaveSheet([&](MeinFrm &) { ++calls; return result; });

    MessageService::queueAnswer(MsgResult::Cancel);
    env.click(QStringLiteral("Cmd_印刷"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("保存"));
    EXPECT_FALSE(pages.isLoaded(SheetWindow::Print));
    EXPECT_EQ(calls, 0);

    MessageService::queueAnswer(MsgResult::Yes); // the save fails: no print
    env.key(QStringLiteral("カナ"), Qt::Key_F9, Qt::ShiftModifier);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(pages.isLoaded(SheetWindow::Print));
    EXPECT_TRUE(env.window().isVisible());

    MessageService::queueAnswer(MsgResult::No); // the unsaved sheet goes to print
    env.click(QStringLiteral("Cmd_印刷"));
    // The count stays at 1: the unsaved sheet is printed without another call to the seam.
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(pages.isLoaded(SheetWindow::Print));
    EXPECT_TRUE(pages.print()->isVisible());
    EXPECT_EQ(pages.print()->windowTitle(), QStringLiteral("印刷"));
    EXPECT_FALSE(env.window().isVisible());
    pages.print()->Cmd_受療者票()->click();
    EXPECT_TRUE(env.window().isVisible());
    // Going to print and back does not close the sheet, unlike the save command, which leaves
    // editing.
    EXPECT_TRUE(env.window().editing());

    result = 0; // saved: the sheet stays open and the print window shows
    MessageService::queueAnswer(MsgResult::Yes);
    env.click(QStringLiteral("Cmd_印刷"));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(pages.print()->isVisible());
    EXPECT_TRUE(env.window().editing());
}

} // namespace
} // namespace kb::sheet

// The insurance-card page and its body chart, over a month and a work database.
#include "sheet/pages/insurancefrm.h"
#include "storedsheet/storedsheet.h"

#include "common/tests/listdriver.h"
#include "platform/messageservice.h"
#include "sheet/pages/pagecontrols.h"
#include "sheet/pages/sheetmainwindow.h"
#include "testsupport/layoutcheck.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

using namespace kb;
using namespace kb::sheet;

namespace {

// Drives a real insurance page with key presses, clicks and stored rows, then reads back its
// fields, focus, shape colours and messages. Each test gets a new page attached to a month
// database, a work database and a small main window whose state the test sets itself. Message
// boxes are answered by a script that records their titles, while search dialogs are worked by a
// function queued before the key that opens them. Controls are found by object name, so the names
// in the tests must match those on the page. Expected colours are written as numbers with red in
// the lowest byte.
QColor bgr(unsigned v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// What the page reads of the main window: its insurance kind and insurer number.
class FakeMain : public QWidget, public SheetMainWindow
{
public:
    // Both children have this widget as parent and are deleted with it. The number field starts
    // disabled, so insurerNumberOpen() is false until a test enables it.
    FakeMain()
    {
        number = new QLineEdit(this);
        number->setEnabled(false);
        kind = new QComboBox(this);
        kind->addItems({QStringLiteral("国民健保"), QStringLiteral("後期高齢者")});
    }
    MainValues mainValues() const override { return {}; }
    // This flag is independent of the kind list: choosing 後期高齢者 there does not set it. A test
    // needs both to agree, which lateElderly() takes care of.
    bool lateElderlyKind() const override { return lateElderly; }
    int welfareKind() const override { return 0; }
    QString insuranceKindName() const override { return kind->currentText(); }
    bool insurerNumberOpen() const override { return number->isEnabled(); }
    QString insurerNumber() const override { return number->text(); }
    // QLineEdit::setText() also works on a disabled field, so a write by the page shows up in
    // mainNumber even while the number counts as closed.
    void setInsurerNumber(const QString &text) override { number->setText(text); }
    QString clinicPlaceName() const override { return {}; }
    QString clinicAddress() const override { return {}; }
    QString practitionerName() const override { return {}; }

    bool lateElderly = false;
    QLineEdit *number = nullptr;
    QComboBox *kind = nullptr;
};

// Members are destroyed in reverse order, so the page goes before the main window, the databases
// and the install it was attached to. Keep page below them when adding members.
class InsuranceFrmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageService::reset();
        MessageService::setScripted(true);
        // The lambda holds the fixture's address and reads answer at the moment a message is
        // shown, so a test can change the answer between two calls. TearDown() calls reset() while
        // the members still exist. Titles are recorded here, not message texts.
        MessageService::setResponder([this](const MessageRequest &r) {
            messages.append(r.title);
            return answer;
        });
        month = install.openMonth();
        work = install.openWork();
        mainNumber = main.number;
        page = std::make_unique<InsuranceFrm>(QStringLiteral("[ 5月分 ]"));
        page->attach(month, &work, &main);
        page->show();
        // The focus and key checks need an active window. The result of the wait is dropped, so a
        // slow activation does not end the test here but would show up later as a wrong focus.
        QApplication::setActiveWindow(page.get());
        (void)QTest::qWaitForWindowActive(page.get());
    }
    void TearDown() override { MessageService::reset(); }

    QLineEdit *line(const char *name) const { return page->control<QLineEdit>(QString::fromUtf8(name)); }
    QPlainTextEdit *box(const char *name) const { return page->control<QPlainTextEdit>(QString::fromUtf8(name)); }
    QCheckBox *check(const QString &name) const { return page->control<QCheckBox>(name); }
    // Takes the bare part name: 前体幹 finds Shape_前体幹. The check boxes have no such shortcut and are
    // asked for with their full Chk_ name.
    BodyShape *shape(const QString &part) const { return page->control<BodyShape>(QStringLiteral("Shape_") + part); }
    // Asks the page for its own focus widget, not the application, so the answer does not depend
    // on which window is active. No focus gives an empty string.
    QString focusName() const { return page->focusWidget() ? page->focusWidget()->objectName() : QString(); }
    // Moves the focus first, so whatever the page does when the former field is left has already
    // run by the time the key arrives.
    void key(const char *name, Qt::Key k)
    {
        QWidget *w = page->control<QWidget>(QString::fromUtf8(name));
        w->setFocus();
        QTest::keyClick(w, k);
    }
    // Sets the three things the page can ask about the sheet's kind together: the flag, the open
    // number field and the kind name. Changing only one would describe a main window that
    // contradicts itself.
    void lateElderly()
    {
        main.lateElderly = true;
        mainNumber->setEnabled(true);
        main.kind->setCurrentIndex(1);
    }

    test::TestInstall install{QDate(2024, 5, 1)};
    Database month;
    Database work;
    FakeMain main;
    QLineEdit *mainNumber = nullptr;
    std::unique_ptr<InsuranceFrm> page;
    QStringList messages;
    MsgResult answer = MsgResult::Ok;
};

TEST_F(InsuranceFrmTest, CreatedEmptyWithTheCardErasOnTheirFirstItem)
{
    EXPECT_EQ(page->windowTitle(), QStringLiteral("保険証・人体図"));
    EXPECT_EQ(page->control<QComboBox>(QStringLiteral("資格取得年号"))->currentIndex(), 0);
    // Compared with the list's own code instead of a literal, so the test does not depend on which
    // era comes first. The next check rules out that both sides are merely empty.
    EXPECT_EQ(page->values().有効期限年号CD, listCode(page->control<QComboBox>(QStringLiteral("有効期限年号"))));
    EXPECT_FALSE(page->values().有効期限年号CD.isEmpty());
    EXPECT_EQ(page->control<QComboBox>(QStringLiteral("年号"))->currentIndex(), -1);
    EXPECT_TRUE(check(QStringLiteral("Chk_前体幹"))->isEnabled());
    EXPECT_FALSE(check(QStringLiteral("Chk_前体幹2"))->isEnabled());
    // The page has been shown in SetUp(), so a false isVisible() means that this box itself is
    // hidden.
    EXPECT_FALSE(box("患者住所カナ")->isVisible());
}

// The rows run in order on one page, each changing one box from the row before. The last row
// relies on that: its fill 0x008000 is left over from the third row, so reordering the table would
// break it.
TEST_F(InsuranceFrmTest, PaintBodyPartFollowsTheTwoBoxes)
{
    QCheckBox *first = check(QStringLiteral("Chk_前体幹"));
    QCheckBox *second = check(QStringLiteral("Chk_前体幹2"));
    second->setEnabled(true);
    // The numbers keep blue in the high byte: 0x800000 becomes red 0, green 0, blue 128, and
    // 0x0040C0 becomes red 192, green 64, blue 0. So the first box alone gives blue, both boxes
    // orange, and the second alone green.
    const struct
    {
        bool first, second;
        unsigned border, fill;
        bool hatched;
    } cases[] = {
        {true, false, 0x800000, 0x800000, true},
        {true, true, 0x0040C0, 0x0040C0, true},
        {false, true, 0x008000, 0x008000, true},
        {false, false, 0x800000, 0x008000, false}, // the fill colour is kept
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << c.second);
        first->setChecked(c.first);
        second->setChecked(c.second);
        EXPECT_EQ(shape(QStringLiteral("前体幹"))->borderColour(), bgr(c.border));
        EXPECT_EQ(shape(QStringLiteral("前体幹"))->fillColour(), bgr(c.fill));
        EXPECT_EQ(shape(QStringLiteral("前体幹"))->crossHatched(), c.hatched);
    }
    EXPECT_FALSE(shape(QStringLiteral("後腰"))->crossHatched()); // other parts do not change
}

TEST_F(InsuranceFrmTest, StoredChartIsPaintedWithoutClicks)
{
    StoredRow row;
    row.insert(QStringLiteral("前体幹"), 1);
    row.insert(QStringLiteral("前体幹2"), 1);
    row.insert(QStringLiteral("後腰"), 1);
    row.insert(QStringLiteral("前右足2"), 1);
    // The row passes through storedChart() as a stored record would, so the column names are
    // tested along with the painting. A plain name marks the first box and a trailing 2 the
    // second; 前右足 has only the second mark and comes out green, while 後首 has no column and stays
    // unhatched.
    const StoredChart chart = storedChart(row);
    page->showChart(chart.人体図, chart.人体図2);
    EXPECT_EQ(shape(QStringLiteral("前体幹"))->fillColour(), bgr(0x0040C0));
    EXPECT_EQ(shape(QStringLiteral("後腰"))->fillColour(), bgr(0x800000));
    EXPECT_EQ(shape(QStringLiteral("前右足"))->fillColour(), bgr(0x008000));
    EXPECT_TRUE(shape(QStringLiteral("前右足"))->crossHatched());
    EXPECT_FALSE(shape(QStringLiteral("後首"))->crossHatched());
}

// On Enter the name field decides: with text in it nothing is looked up and the focus just moves
// on, and once it is empty the same number fills both name and address.
TEST_F(InsuranceFrmTest, InsurerEnterLooksUpOnlyAnUnnamedNumber)
{
    line("保険者番号")->setText(QStringLiteral("390013"));
    page->保険者名()->setPlainText(QStringLiteral("手入力"));
    key("保険者番号", Qt::Key_Return);
    EXPECT_EQ(page->保険者名()->toPlainText(), QStringLiteral("手入力"));
    EXPECT_EQ(focusName(), QStringLiteral("保険者名"));

    page->保険者名()->clear();
    key("保険者番号", Qt::Key_Return);
    EXPECT_EQ(page->保険者名()->toPlainText(), QStringLiteral("岬野市"));
    EXPECT_EQ(box("保険者所在地")->toPlainText(), QStringLiteral("岬野県岬野市本町１－１"));

    // An unknown number keeps what the fields hold.
    page->保険者名()->clear();
    // The name is empty here, so the lookup does run. The marker text in the address would
    // disappear if a failed lookup cleared the fields.
    box("保険者所在地")->setPlainText(QStringLiteral("そのまま"));
    line("保険者番号")->setText(QStringLiteral("99999999"));
    key("保険者番号", Qt::Key_Return);
    EXPECT_EQ(box("保険者所在地")->toPlainText(), QStringLiteral("そのまま"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(InsuranceFrmTest, LateElderlySheetWarnsOnSearchAndMirrorsTheNumber)
{
    lateElderly();
    // For this kind of sheet F1 brings a message where the search dialog would otherwise open,
    // which is why no dialog script is queued before the key.
    key("保険者番号", Qt::Key_F1);
    EXPECT_EQ(messages, QStringList{QStringLiteral("検索画面")});
    EXPECT_EQ(focusName(), QStringLiteral("保険者番号"));
    // Setting the text from code is enough to copy it to the main window; the mirror does not wait
    // for typed keys or for Enter.
    line("保険者番号")->setText(QStringLiteral("39390015"));
    EXPECT_EQ(mainNumber->text(), QStringLiteral("39390015"));
    key("保険者番号", Qt::Key_Return); // Enter never looks up here
    EXPECT_TRUE(page->保険者名()->toPlainText().isEmpty());
}

TEST_F(InsuranceFrmTest, PostalEnterNeedsEightCharactersAndAnEmptyText)
{
    // The code counts with its hyphen: 780-0001 has eight characters, 780-000 only seven and finds
    // nothing. Given eight, the lookup runs unless address and reading are both filled, so the
    // third row keeps 住所 while the fourth, with an empty reading, has its address replaced. The
    // focus moves to 住所 in every row.
    const struct
    {
        const char *code;
        const char *address;
        const char *kana;
        const char *expected;
    } cases[] = {
        {"780-0001", "", "", "岬野県岬野市本町"},
        {"780-000", "", "", ""},
        {"780-0001", "住所", "ｶﾅ", "住所"},
        {"780-0001", "住所", "", "岬野県岬野市本町"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        line("郵便番号")->setText(QString::fromUtf8(c.code));
        box("住所")->setPlainText(QString::fromUtf8(c.address));
        box("住所カナ")->setPlainText(QString::fromUtf8(c.kana));
        key("郵便番号", Qt::Key_Return);
        EXPECT_EQ(box("住所")->toPlainText(), QString::fromUtf8(c.expected));
        EXPECT_EQ(focusName(), QStringLiteral("住所"));
    }
    // The patient's block replaces a typed address and leaves its hidden reading alone.
    line("患者郵便番号")->setText(QStringLiteral("780-0002"));
    box("患者住所")->setPlainText(QStringLiteral("手入力の住所"));
    key("患者郵便番号", Qt::Key_Return);
    EXPECT_EQ(box("患者住所")->toPlainText(), QStringLiteral("岬野県岬野市駅前通"));
    EXPECT_TRUE(box("患者住所カナ")->toPlainText().isEmpty());
    EXPECT_EQ(focusName(), QStringLiteral("患者住所"));
}

// Answers the search dialog that the next call opens: searches for `number`
// in `searchBox` and picks the first row, or closes with Esc when `number`
// is empty.
void answerSearch(const char *keyCell, const char *searchBox, const QString &number)
{
    // The key that opens the dialog does not return until the dialog closes, so this work must be
    // queued beforehand; the zero timer then fires inside the dialog's own event loop. Everything
    // is captured by value because answerSearch() has returned by then, and the two char pointers
    // must be literals that outlive it.
    QTimer::singleShot(0, [=] {
        test::ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), QString::fromUtf8(keyCell)};
        // A failed ASSERT leaves only this lambda, so the driver is not used without a dialog, but
        // the calling test carries on with its own checks.
        ASSERT_NE(d.dialog, nullptr);
        d.showActive();
        if (number.isEmpty()) {
            d.press(Qt::Key_Escape);
        } else {
            d.search(QString::fromUtf8(searchBox), number);
            d.cell(0)->setFocus();
            d.press(Qt::Key_Return);
        }
        if (d.dialog->isVisible())
            d.dialog->close(); // never leave the test waiting on the dialog
    });
}

TEST_F(InsuranceFrmTest, F1PicksAnInsurerAndOverwritesTheName)
{
    // Enter keeps a typed name; a pick through F1 or the button writes over it.
    line("保険者番号")->setText(QStringLiteral("1"));
    page->保険者名()->setPlainText(QStringLiteral("手入力"));
    // Esc comes first: the number 1 and the typed name are markers that a cancelled search must
    // leave alone, with the focus back where F1 was pressed.
    answerSearch("Lab_保険者番号", "保険者番号", QString());
    key("保険者番号", Qt::Key_F1);
    EXPECT_EQ(line("保険者番号")->text(), QStringLiteral("1"));
    EXPECT_EQ(page->保険者名()->toPlainText(), QStringLiteral("手入力"));
    EXPECT_EQ(focusName(), QStringLiteral("保険者番号"));

    answerSearch("Lab_保険者番号", "保険者番号", QStringLiteral("390013"));
    key("保険者番号", Qt::Key_F1);
    EXPECT_EQ(line("保険者番号")->text(), QStringLiteral("390013"));
    EXPECT_EQ(page->保険者名()->toPlainText(), QStringLiteral("岬野市"));
    EXPECT_EQ(box("保険者所在地")->toPlainText(), QStringLiteral("岬野県岬野市本町１－１"));
    EXPECT_EQ(focusName(), QStringLiteral("保険者名"));

    // The button must give the same result as F1. Number and name are put back first so that the
    // earlier pick cannot satisfy the check.
    line("保険者番号")->clear();
    page->保険者名()->setPlainText(QStringLiteral("手入力"));
    answerSearch("Lab_保険者番号", "保険者番号", QStringLiteral("390013"));
    page->control<QPushButton>(QStringLiteral("Cmd_市町村番号検索"))->click();
    EXPECT_EQ(page->保険者名()->toPlainText(), QStringLiteral("岬野市"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(InsuranceFrmTest, F1PicksAPostalCodeForEitherBlock)
{
    box("住所")->setPlainText(QStringLiteral("住所"));
    box("住所カナ")->setPlainText(QStringLiteral("ｶﾅ"));
    answerSearch("Lab_郵便番号", "郵便番号", QString());
    key("郵便番号", Qt::Key_F1);
    EXPECT_TRUE(line("郵便番号")->text().isEmpty());
    EXPECT_EQ(box("住所")->toPlainText(), QStringLiteral("住所"));
    EXPECT_EQ(focusName(), QStringLiteral("郵便番号"));

    // A pick looks up even when both texts are filled, unlike Enter.
    answerSearch("Lab_郵便番号", "郵便番号", QStringLiteral("780-0001"));
    key("郵便番号", Qt::Key_F1);
    EXPECT_EQ(line("郵便番号")->text(), QStringLiteral("780-0001"));
    EXPECT_EQ(box("住所")->toPlainText(), QStringLiteral("岬野県岬野市本町"));
    EXPECT_EQ(box("住所カナ")->toPlainText(), QStringLiteral("ﾐｻｷﾉｹﾝﾐｻｷﾉｼﾎﾝﾏﾁ"));
    EXPECT_EQ(focusName(), QStringLiteral("住所"));

    box("患者住所")->setPlainText(QStringLiteral("手入力の住所"));
    // The patient's block uses the same dialog, known by the same Lab_郵便番号 cell. The field where
    // F1 was pressed decides which block receives the pick.
    answerSearch("Lab_郵便番号", "郵便番号", QStringLiteral("780-0002"));
    key("患者郵便番号", Qt::Key_F1);
    EXPECT_EQ(line("患者郵便番号")->text(), QStringLiteral("780-0002"));
    EXPECT_EQ(box("患者住所")->toPlainText(), QStringLiteral("岬野県岬野市駅前通"));
    EXPECT_TRUE(box("患者住所カナ")->toPlainText().isEmpty());
    EXPECT_EQ(box("住所")->toPlainText(), QStringLiteral("岬野県岬野市本町")); // the card's block untouched
    EXPECT_EQ(focusName(), QStringLiteral("患者住所"));
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(InsuranceFrmTest, ClearingThePatientAddressAsksFirst)
{
    line("患者郵便番号")->setText(QStringLiteral("780-0002"));
    box("患者住所")->setPlainText(QStringLiteral("住所"));
    // With No the address stays and the focus goes to the postal code; with Yes the address and
    // the code are both emptied.
    answer = MsgResult::No;
    page->clearPatientAddress();
    EXPECT_EQ(box("患者住所")->toPlainText(), QStringLiteral("住所"));
    EXPECT_EQ(focusName(), QStringLiteral("患者郵便番号"));
    answer = MsgResult::Yes;
    page->clearPatientAddress();
    EXPECT_TRUE(box("患者住所")->toPlainText().isEmpty());
    EXPECT_TRUE(line("患者郵便番号")->text().isEmpty());
}

TEST_F(InsuranceFrmTest, StoredCardShowsOnThePageAndLeavesTheMainWindowsNumberToTheLoad)
{
    StoredRow row;
    row.insert(QStringLiteral("保険者番号"), QStringLiteral("39390015"));
    row.insert(QStringLiteral("保険者名"), QStringLiteral("岬野県後期高齢者医療広域連合"));
    // The stored numbers are codes: 1 in 性別 must tick Opt_女性 and era 3 must select 昭和. The null
    // month stands for an unfilled column and has to give an empty box.
    row.insert(QStringLiteral("性別"), 1);
    row.insert(QStringLiteral("生年月日（年号）"), 3);
    row.insert(QStringLiteral("資格取得（年号）"), 0);
    row.insert(QStringLiteral("有効期限（月）"), QVariant());
    for (const bool elderly : {false, true}) {
        if (elderly)
            lateElderly();
        page->showCard(storedCard(row));
        EXPECT_TRUE(mainNumber->text().isEmpty()) << elderly; // the mirror does not run on a load
        EXPECT_EQ(line("保険者番号")->text(), QStringLiteral("39390015"));
        EXPECT_EQ(page->保険者名()->toPlainText(), QStringLiteral("岬野県後期高齢者医療広域連合"));
        // Read through the property by name, so the test does not need to know the control's
        // class.
        EXPECT_TRUE(page->control<QWidget>(QStringLiteral("Opt_女性"))->property("checked").toBool());
        EXPECT_EQ(page->control<QComboBox>(QStringLiteral("年号"))->currentText(), QStringLiteral("昭和"));
        EXPECT_EQ(page->control<QComboBox>(QStringLiteral("資格取得年号"))->currentIndex(), 0); // era 0 keeps the first
        EXPECT_TRUE(line("有効期限月")->text().isEmpty());
    }
}

TEST_F(InsuranceFrmTest, HeaderBelowThePageButtonsAndEveryCaptionWhole)
{
    // The header fields are filled before measuring, so the layout is judged with text in them and
    // not with empty boxes.
    for (const char *name : {"患者ID", "患者名", "保険種別", "傷病名"})
        line(name)->setText(QStringLiteral("０１２３"));
    EXPECT_EQ(test::layoutReport(page.get()), "");
    const QRect header = page->control<QWidget>(QStringLiteral("Frame_患者名"))->geometry();
    // The value -1 stands for Cmd_受療者票, which has its own accessor; 0 to 3 are the buttons that
    // pageButton() returns.
    for (int target = -1; target < 4; ++target) {
        const QPushButton *b = target < 0 ? page->Cmd_受療者票() : page->pageButton(target);
        EXPECT_FALSE(b->geometry().intersects(header)) << qPrintable(b->objectName());
        EXPECT_TRUE(test::captionFits(b)) << qPrintable(b->objectName());
    }
    // The body starts below the header, and its last row above the status bar.
    EXPECT_GT(page->control<QWidget>(QStringLiteral("被保険者証記号"))->y(), header.bottom());
    EXPECT_GT(page->control<QWidget>(QStringLiteral("Frame_人体図"))->y(), header.bottom());
    EXPECT_LT(page->control<QWidget>(QStringLiteral("患者電話番号"))->geometry().bottom(), page->StatusBar()->y());
}

} // namespace

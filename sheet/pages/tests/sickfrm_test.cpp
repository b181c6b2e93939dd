// The illness and consent page on its own, over a month database.
#include "sheet/pages/sickfrm.h"
#include "storedsheet/storedsheet.h"

#include "common/tests/listdriver.h"
#include "platform/messageservice.h"
#include "sheet/pages/pagecontrols.h"
#include "testsupport/layoutcheck.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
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

// Drives the illness and consent page by itself, with its lists loaded from a month database, and
// checks fields, focus and message texts. Helpers type dates, press Enter in a named field and
// read the consent period as eight strings, so most tests go from input to key to comparison. A
// scripted responder answers the message boxes and records their texts in order over the whole
// test. Controls are found by object name, and the date helpers build those names from a prefix,
// so a renamed control breaks them at run time and not in the compiler.
class SickFrmTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MessageService::reset();
        MessageService::setScripted(true);
        // Records the full text, not the title, because the consent rules are told apart by their
        // wording. The lambda refers to the fixture, and TearDown() calls reset() while the
        // fixture still exists.
        MessageService::setResponder([this](const MessageRequest &r) {
            messages.append(r.text);
            return answer;
        });
        month = install.openMonth();
        page = std::make_unique<SickFrm>(QStringLiteral("[ 5月分 ]"));
        // The month text is set before the lists are loaded, and both before the page is shown, so
        // each test starts from a page that is completely prepared.
        page->setCurrentMonthText(QStringLiteral("2024/05/01"));
        page->loadLists(month);
        page->show();
        QApplication::setActiveWindow(page.get());
        (void)QTest::qWaitForWindowActive(page.get());
    }
    void TearDown() override { MessageService::reset(); }

    QLineEdit *line(const char *name) const { return page->control<QLineEdit>(QString::fromUtf8(name)); }
    QComboBox *list(const char *name) const { return page->control<QComboBox>(QString::fromUtf8(name)); }
    QPlainTextEdit *box(const char *name) const { return page->control<QPlainTextEdit>(QString::fromUtf8(name)); }
    QCheckBox *issue() const { return page->control<QCheckBox>(QStringLiteral("Chk_交付")); }
    QWidget *focused() const { return QApplication::focusWidget(); }
    QString focusName() const { return page->focusWidget() ? page->focusWidget()->objectName() : QString(); }
    // A disabled control cannot take the focus, so a caller must first bring the page into a state
    // where the named field is open, as the chain test does with Chk_交付.
    void enterIn(const char *name)
    {
        auto *w = page->control<QWidget>(QString::fromUtf8(name));
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
    }
    // The prefix is completed with 年号, 年, 月 and 日, so 初療 reaches 初療年号 to 初療日. An era that is not
    // in the list gives index -1 and leaves the list without a choice. Callers press Enter in the
    // day box afterwards to run the consent rule.
    void typeDate(const char *prefix, const char *era, const char *y, const char *m, const char *d)
    {
        const QString p = QString::fromUtf8(prefix);
        auto *e = page->control<QComboBox>(p + QStringLiteral("年号"));
        e->setCurrentIndex(e->findText(QString::fromUtf8(era)));
        page->control<QLineEdit>(p + QStringLiteral("年"))->setText(QString::fromLatin1(y));
        page->control<QLineEdit>(p + QStringLiteral("月"))->setText(QString::fromLatin1(m));
        page->control<QLineEdit>(p + QStringLiteral("日"))->setText(QString::fromLatin1(d));
    }
    // Always eight entries: 0 to 3 are era, year, month and day of the start (自), 4 to 7 the same
    // of the end (至). A check of value(3) therefore looks at the starting day.
    QStringList period() const
    {
        QStringList out;
        for (const char *side : {"自", "至"}) {
            const QString p = QStringLiteral("同意加療期間_") + QString::fromUtf8(side);
            out << page->control<QComboBox>(p + QStringLiteral("年号"))->currentText()
                << page->control<QLineEdit>(p + QStringLiteral("年"))->text()
                << page->control<QLineEdit>(p + QStringLiteral("月"))->text()
                << page->control<QLineEdit>(p + QStringLiteral("日"))->text();
        }
        return out;
    }

    // Declared before the database and the page, so it is destroyed after them and outlives
    // everything opened from it.
    test::TestInstall install{QDate(2024, 5, 1)};
    Database month;
    std::unique_ptr<SickFrm> page;
    QStringList messages;
    MsgResult answer = MsgResult::Ok;
};

TEST_F(SickFrmTest, StartsWithTheInitialState)
{
    EXPECT_EQ(page->windowTitle(), QStringLiteral("同意書・傷病等"));
    EXPECT_EQ(list("発病原因")->currentText(), QStringLiteral("その他"));
    EXPECT_TRUE(line("業務上その他")->isEnabled());
    EXPECT_EQ(line("業務上その他")->text(), QStringLiteral("不詳"));
    EXPECT_EQ(box("発病原因理由")->toPlainText(), QStringLiteral("不詳"));
    // The onset list is the one era list with 不詳 at index 0, so its starting choice is index 1,
    // whereas the lists in the loop below start on index 0.
    QComboBox *onset = list("発病年号");
    EXPECT_EQ(onset->itemText(0), QStringLiteral("不詳"));
    EXPECT_EQ(onset->currentText(), onset->itemText(1));
    for (const char *name : {"初療年号", "同意年号", "同意加療期間_自年号", "同意加療期間_至年号", "前回交付年号", "交付年号"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(list(name)->currentIndex(), 0);
        EXPECT_FALSE(listCode(list(name)).isEmpty()); // the chosen era carries its code
    }
    QComboBox *illness = page->傷病名();
    EXPECT_GT(illness->count(), 1);
    // The blank entry at the end matters to the picking test, which uses the last index as a
    // choice that adds no name.
    EXPECT_TRUE(illness->itemText(illness->count() - 1).isEmpty());
    // The report fields and the issue date are closed until Chk_交付 is ticked. The previous issue
    // is not part of that group and is open from the start.
    EXPECT_FALSE(box("施術報告書内容")->isEnabled());
    EXPECT_FALSE(line("交付日")->isEnabled());
    EXPECT_TRUE(line("前回交付年")->isEnabled());
}

TEST_F(SickFrmTest, EnterWalksTheChainPastSelectorsAndDisabledFields)
{
    // Position 0 of the cause leaves 業務上その他 open, so Enter goes there; position 1 closes it and
    // Enter passes on to 発病原因理由. Where both names are equal Enter stays put: 前回交付月 has nowhere to
    // go while the issue group is closed, and 交付日 is the end of the chain.
    const struct
    {
        const char *from;
        int cause;  // 発病原因 position
        bool issue; // Chk_交付
        const char *to;
    } cases[] = {
        {"傷病名", 0, false, "傷病名その他"},   {"主要症状", 0, false, "発病原因"},
        {"発病原因", 0, false, "業務上その他"}, {"発病原因", 1, false, "発病原因理由"},
        {"状態記入書", 0, false, "発病年"},     {"発病日", 0, false, "初療年"},
        {"発病年号", 0, false, "発病年"},       {"同意医師電話番号", 0, false, "同意年"},
        {"同意加療期間_自日", 0, false, "同意加療期間_至年"}, {"同意加療期間_至日", 0, false, "Chk_交付"},
        {"Chk_交付", 0, false, "前回交付年"},   {"前回交付月", 0, false, "前回交付月"},
        {"前回交付月", 0, true, "施術報告書内容"}, {"施術報告書特記", 0, true, "交付年"},
        {"交付日", 0, true, "交付日"},          {"同意年号", 0, false, "同意年"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Cause and issue box are set before the key because they decide which fields are open,
        // and so where the chain can stop.
        list("発病原因")->setCurrentIndex(c.cause);
        issue()->setChecked(c.issue);
        enterIn(c.from);
        EXPECT_EQ(focusName(), QString::fromUtf8(c.to));
    }
}

TEST_F(SickFrmTest, PickedIllnessNamesChainAtTheLastSeparator)
{
    QComboBox *illness = page->傷病名();
    const int neck = illness->findText(QStringLiteral("五十肩"));
    const int last = illness->count() - 1;
    // setCurrentIndex() puts the item's text in the edit line but does not emit activated(), which
    // Qt sends for a user's choice, so the test sends it. By then the typed text is already
    // overwritten, and the page must join the names from what it kept earlier.
    auto pick = [&](int index) {
        illness->setCurrentIndex(index);
        emit illness->activated(index);
        return illness->currentText();
    };
    // The text is kept up to and including its last separator and the pick goes behind it. From
    // 腰痛症、 the first pick gives 腰痛症、五十肩; the second keeps 腰痛症、 again and puts リウマチ in place of
    // 五十肩.
    illness->setEditText(QStringLiteral("腰痛症、"));
    EXPECT_EQ(pick(neck), QStringLiteral("腰痛症、五十肩"));
    EXPECT_EQ(pick(illness->findText(QStringLiteral("リウマチ"))), QStringLiteral("腰痛症、リウマチ"));
    // The middle dot separates names just as the comma does, and the separator that was typed is
    // kept.
    illness->setEditText(QStringLiteral("腰痛症・肩こり"));
    EXPECT_EQ(pick(neck), QStringLiteral("腰痛症・五十肩"));
    // Without a separator there is nothing to keep, so the pick replaces the whole text.
    illness->setEditText(QStringLiteral("腰痛症"));
    EXPECT_EQ(pick(neck), QStringLiteral("五十肩"));
    // The blank last item adds an empty name behind the kept part, so the text comes out as it
    // was.
    illness->setEditText(QStringLiteral("腰痛症、"));
    EXPECT_EQ(pick(last), QStringLiteral("腰痛症、"));
}

TEST_F(SickFrmTest, ReportGroupIsGreyedWithItsContentsKept)
{
    issue()->setChecked(true);
    box("施術報告書内容")->setPlainText(QStringLiteral("内容"));
    line("交付日")->setText(QStringLiteral("12"));
    // Off and on again in one test: greying must only close the fields, since a user who unticks
    // the box by mistake expects the typed report and date to return.
    issue()->setChecked(false);
    EXPECT_FALSE(box("施術報告書内容")->isEnabled());
    EXPECT_EQ(box("施術報告書内容")->palette().color(QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
    issue()->setChecked(true);
    EXPECT_TRUE(line("交付日")->isEnabled());
    EXPECT_EQ(box("施術報告書内容")->toPlainText(), QStringLiteral("内容"));
    EXPECT_EQ(line("交付日")->text(), QStringLiteral("12"));
}

TEST_F(SickFrmTest, F4EnlargesAndRestoresExactly)
{
    QPlainTextEdit *statement = box("状態記入書");
    // The whole rectangle is saved, so a restore that brought back the height but not the position
    // would fail.
    const QRect normal = statement->geometry();
    statement->setFocus();
    QTest::keyClick(statement, Qt::Key_F4);
    EXPECT_EQ(statement->y(), box("施術経過所見")->y());
    // Given in twips at 15 to a pixel: 2355 / 15 = 157 pixels. The enlarged box also starts at the
    // top of 施術経過所見, not at its own place.
    EXPECT_EQ(statement->height(), 2355 / 15);
    QTest::keyClick(statement, Qt::Key_F4);
    EXPECT_EQ(statement->geometry(), normal);
    QTest::keyClick(statement, Qt::Key_F4);
    line("発病年")->setFocus(); // leaving restores it too
    EXPECT_EQ(statement->geometry(), normal);
}

TEST_F(SickFrmTest, MultiLineBoxesCountBytesAndTakeCtrlEnterAsALineFeed)
{
    // The limit counts two bytes for each of these characters, so 50 bytes hold 25 of them; the
    // loop sends 30 and the last five must be refused.
    QPlainTextEdit *symptom = page->主要症状(); // 50 bytes
    symptom->setFocus();
    for (int i = 0; i < 30; ++i) {
        // The character travels as the event's text with key code 0, since no Qt key code stands
        // for it. sendEvent() returns after the box has handled it, so every character is checked
        // against the limit before the next arrives.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("痛"));
        QApplication::sendEvent(symptom, &press);
    }
    EXPECT_EQ(symptom->toPlainText(), QString(25, QChar(u'痛')));
    symptom->setPlainText(QStringLiteral("肩"));
    // setPlainText() leaves the cursor at the start, and without this move the line feed would
    // land in front of 肩.
    symptom->moveCursor(QTextCursor::End);
    // Ctrl+Enter breaks the line and keeps the focus in the box, whereas plain Enter in the same
    // field goes on to 発病原因, as the chain test expects.
    QTest::keyClick(symptom, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(symptom->toPlainText(), QStringLiteral("肩\n"));
    EXPECT_EQ(focusName(), QStringLiteral("主要症状"));
}

TEST_F(SickFrmTest, DoctorSearchFillsTheFiveBoxes)
{
    // The table is emptied first so that row numbers in the dialog depend on these two doctors
    // alone.
    month.exec(QStringLiteral("DELETE FROM [M_主治者]"));
    month.exec(QStringLiteral("INSERT INTO [M_主治者] VALUES ('001','岬野一郎','ﾐｻｷﾉｲﾁﾛｳ','岬野病院','岬野市1','0120')"));
    month.exec(QStringLiteral("INSERT INTO [M_主治者] VALUES ('002','汐見二郎','ｼｵﾐｼﾞﾛｳ','汐見医院','汐見市2',NULL)"));
    // A marker: Esc must leave 999 in place, and the first pick must write over it.
    line("同意医師電話番号")->setText(QStringLiteral("999"));

    // Queues the dialog work and then presses F1, which returns only when the dialog has closed,
    // so the result can be checked straight after the call. A negative row leaves the focus in the
    // dialog as it is and just sends the key.
    auto runDialog = [&](Qt::Key key, int row) {
        QTimer::singleShot(0, [key, row] {
            test::ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), QStringLiteral("Lab_医師ID")};
            ASSERT_NE(d.dialog, nullptr);
            d.showActive();
            if (row >= 0)
                d.cell(row)->setFocus();
            d.press(key);
            if (d.dialog->isVisible())
                d.dialog->close(); // never leave the test waiting on the dialog
        });
        QTest::keyClick(line("同意医師名"), Qt::Key_F1);
    };
    runDialog(Qt::Key_Escape, -1); // nothing picked: nothing changes
    EXPECT_EQ(line("同意医師電話番号")->text(), QStringLiteral("999"));
    EXPECT_EQ(focusName(), QStringLiteral("同意医師名"));

    runDialog(Qt::Key_Return, 1); // kana order: ｼｵﾐ before ﾐｻｷﾉ, the second row is 001
    EXPECT_EQ(line("同意医師名")->text(), QStringLiteral("岬野一郎"));
    EXPECT_EQ(box("同意医師病院名")->toPlainText(), QStringLiteral("岬野病院"));
    EXPECT_EQ(line("同意医師電話番号")->text(), QStringLiteral("0120"));

    // Row 0 is doctor 002, whose telephone is NULL in the table. The 0120 from the pick before
    // must not remain beside the new name.
    runDialog(Qt::Key_Return, 0);
    EXPECT_EQ(line("同意医師名")->text(), QStringLiteral("汐見二郎"));
    EXPECT_EQ(line("同意医師カナ")->text(), QStringLiteral("ｼｵﾐｼﾞﾛｳ"));
    EXPECT_EQ(box("同意医師所在地")->toPlainText(), QStringLiteral("汐見市2"));
    EXPECT_TRUE(line("同意医師電話番号")->text().isEmpty()); // a missing telephone empties it
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SickFrmTest, ConsentRulesWriteTheEightFieldsOrNone)
{
    typeDate("初療", "令和", "6", "5", "12");
    enterIn("初療日");
    // The period starts on the date itself and ends on the last day of the fifth month after it:
    // May + 5 gives 31 October. The consent date below follows the same count, April + 5 giving 30
    // September.
    EXPECT_EQ(period(), (QStringList{"令和", "6", "5", "12", "令和", "6", "10", "31"}));
    EXPECT_EQ(focusName(), QStringLiteral("同意医師名"));

    typeDate("同意", "令和", "6", "4", "12");
    enterIn("同意日");
    EXPECT_EQ(period(), (QStringList{"令和", "6", "4", "12", "令和", "6", "9", "30"}));
    EXPECT_EQ(focusName(), QStringLiteral("同意加療期間_自年"));

    // A first visit past the end of its era: the message, the focus, no field changed.
    typeDate("初療", "平成", "31", "5", "10");
    // The era 平成 ended on 30 April of its year 31, so 10 May 31 lies just past it.
    enterIn("初療日");
    EXPECT_EQ(messages.value(0), QStringLiteral("[初療年月日]を確認してください。\r\n（元号を確認してください）"));
    EXPECT_EQ(focusName(), QStringLiteral("初療年"));
    // Still the period written by the consent date above, which shows that a refused date writes
    // none of the eight fields.
    EXPECT_EQ(period(), (QStringList{"令和", "6", "4", "12", "令和", "6", "9", "30"}));

    // Empty consent boxes on Enter in the consent day.
    typeDate("初療", "令和", "6", "5", "12");
    // The era stays chosen and only the three numbers are empty, so the test covers a date that
    // was started but not filled in.
    typeDate("同意", "令和", "", "", "");
    enterIn("同意日");
    // Index 1, because messages collects over the whole test and the era warning was the first.
    EXPECT_EQ(messages.value(1), QStringLiteral("[同意年月日]を確認してください。"));
    EXPECT_EQ(focusName(), QStringLiteral("同意年"));
    EXPECT_EQ(period().value(3), QStringLiteral("12"));
}

TEST_F(SickFrmTest, StoredRowsShowOnThePage)
{
    // The row mixes era codes on purpose: 0, an unknown 9, a valid 5 and a null each have to end
    // differently, and 0 itself differs between the first visit and the consent date.
    const auto base = [] {
        StoredRow r;
        r.insert(QStringLiteral("傷病名"), QStringLiteral("腰痛症"));
        r.insert(QStringLiteral("発病原因"), 2);
        r.insert(QStringLiteral("初療年月日（年号）"), 0);
        r.insert(QStringLiteral("同意年月日（年号）"), 0);
        r.insert(QStringLiteral("同意要加療期間年月日_至（年号）"), 9);
        r.insert(QStringLiteral("同意年月日（年）"), 0);
        r.insert(QStringLiteral("交付日（年号）"), 5);
        r.insert(QStringLiteral("交付日（日）"), 3);
        r.insert(QStringLiteral("施術報告書FLG"), 1);
        r.insert(QStringLiteral("発病年月日（年号）"), QVariant());
        r.insert(QStringLiteral("業務上その他"), QVariant());
        return r;
    }();
    page->showIllness(storedIllness(base));
    EXPECT_EQ(page->傷病名()->currentText(), QStringLiteral("腰痛症"));
    // Code 2 selects 業務上, and with that cause 業務上その他 is closed and its starting text 不詳 gives way
    // to the null column.
    EXPECT_EQ(list("発病原因")->currentText(), QStringLiteral("業務上"));
    EXPECT_FALSE(line("業務上その他")->isEnabled());
    EXPECT_TRUE(line("業務上その他")->text().isEmpty());
    EXPECT_EQ(list("初療年号")->currentIndex(), -1);   // era 0 clears the first-visit lists
    EXPECT_EQ(page->values().初療年号CD, QString());
    EXPECT_EQ(list("同意年号")->currentIndex(), 0);    // and keeps the first era elsewhere
    EXPECT_TRUE(line("同意年")->text().isEmpty());     // a 0 leaves the box empty
    EXPECT_EQ(list("同意加療期間_至年号")->currentIndex(), -1); // an unknown code selects nothing
    EXPECT_EQ(page->values().同意加療期間_至年号CD, QString());
    EXPECT_EQ(page->values().交付年号CD, QStringLiteral("5"));
    EXPECT_EQ(list("交付年号")->currentText(), QStringLiteral("令和"));
    EXPECT_EQ(line("交付日")->text(), QStringLiteral("3"));
    EXPECT_TRUE(issue()->isChecked());
    EXPECT_TRUE(box("施術報告書内容")->isEnabled());
    EXPECT_TRUE(list("発病年号")->currentText().isEmpty());

    // Shown on the same page after the full row, so a null cause has to remove the choice that the
    // first row left behind.
    StoredRow nullCause;
    nullCause.insert(QStringLiteral("発病原因"), QVariant());
    page->showIllness(storedIllness(nullCause));
    EXPECT_EQ(list("発病原因")->currentIndex(), -1);
}

TEST_F(SickFrmTest, EveryCaptionWholeAndNothingOverTheHeaderOrTheButtons)
{
    // The header is filled before measuring, since a caption that overlaps or is cut can only be
    // found when there is text to draw.
    page->control<QLineEdit>(QStringLiteral("患者ID"))->setText(QStringLiteral("0001"));
    page->control<QLineEdit>(QStringLiteral("患者名"))->setText(QStringLiteral("山田　花子"));
    page->control<QLabel>(QStringLiteral("施術別"))->setText(QStringLiteral("（ﾏｯｻｰｼﾞ）"));
    EXPECT_EQ(kb::test::layoutReport(page.get()), "");

    // The header and the first row of dates stand clear of the page buttons
    // and of the month label.
    const auto rect = [this](const char *name) {
        // Positions are converted to page coordinates, because geometry() is relative to the
        // parent and could not be compared between controls in different frames.
        const QWidget *w = page->control<QWidget>(QString::fromUtf8(name));
        return kb::test::windowRect(w, page.get());
    };
    for (const char *button : {"Cmd_受療者票", "Cmd_施術", "Cmd_傷病等", "Cmd_保険証", "Cmd_印刷"}) {
        for (const char *below : {"Frame_患者名", "lbl_発病年月日", "発病年号", "発病年", "発病月", "発病日"})
            EXPECT_FALSE(rect(button).intersects(rect(below))) << button << " " << below;
    }
    EXPECT_FALSE(rect("当月度").intersects(rect("Frame_患者名")));
    EXPECT_FALSE(rect("lbl_タイトル").intersects(rect("Frame_患者名")));

    // Text beside text: 要加療期間 and 自, 交付する and （前回, each whole.
    const auto text = [this](const char *name) {
        // Gives the rectangle of the drawn text, not of the control. captionRect() returns an
        // optional that is used here without a check, so pass only names of controls that show a
        // caption.
        const QWidget *w = page->control<QWidget>(QString::fromUtf8(name));
        return kb::test::captionRect(w)->translated(w->mapTo(page.get(), QPoint(0, 0)));
    };
    EXPECT_FALSE(text("lbl_要加療期間").intersects(rect("lbl_同意加療期間_自")));
    EXPECT_FALSE(text("lbl_同意加療期間_自").intersects(rect("lbl_要加療期間")));
    EXPECT_FALSE(text("Chk_交付").intersects(rect("lbl_前回交付")));
    EXPECT_FALSE(text("lbl_前回交付").intersects(rect("Chk_交付")));
    // The previous issue reads "（前回" [era] [year] "年" [month] "月）" from left to right on one
    // line, each caption whole and clear of the boxes beside it.
    const char *previousRow[] = {"lbl_前回交付", "前回交付年号", "前回交付年", "lbl_前回交付年", "前回交付月", "lbl_前回交付月"};
    // Six names make five neighbouring pairs. right() is the last pixel inside a rectangle, so two
    // controls that touch still pass and one shared pixel column fails; equal centres keep the row
    // on one line.
    for (size_t k = 0; k + 1 < std::size(previousRow); ++k) {
        const QRect left = rect(previousRow[k]), right = rect(previousRow[k + 1]);
        EXPECT_LT(left.right(), right.left()) << previousRow[k] << " " << previousRow[k + 1];
        EXPECT_EQ(left.center().y(), right.center().y()) << previousRow[k];
    }
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("lbl_前回交付年"))->text(), QStringLiteral("年"));
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("lbl_前回交付月"))->text(), QStringLiteral("月）"));
    // The rectangles above may stand apart while a caption runs out of its own label, so the drawn
    // text is compared with the neighbouring boxes too.
    EXPECT_LT(text("lbl_前回交付年").right(), rect("前回交付月").left());
    EXPECT_GT(text("lbl_前回交付年").left(), rect("前回交付年").right());
    EXPECT_GT(text("lbl_前回交付月").left(), rect("前回交付月").right());
    for (const char *name : {"lbl_発病原因", "lbl_状態記入書", "lbl_要加療期間", "lbl_同意加療期間_自", "Chk_交付",
                             "lbl_前回交付", "lbl_前回交付年", "lbl_前回交付月", "Cmd_傷病等", "Cmd_保険証"})
        EXPECT_TRUE(kb::test::captionFits(page->control<QWidget>(QString::fromUtf8(name)))) << name;
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("lbl_発病原因"))->text(), QStringLiteral("業務上・外 / 第三者の有無"));
    EXPECT_EQ(page->control<QLabel>(QStringLiteral("lbl_状態記入書"))->text(), QStringLiteral("状態記入書 (必要な理由)"));
    // Broken before the parenthesis: the first line holds 状態記入書 alone.
    const QLabel *statement = page->control<QLabel>(QStringLiteral("lbl_状態記入書"));
    // An opening parenthesis may not end a line, so when the text still fits up to the parenthesis
    // but not with 必 behind it, the break falls before the parenthesis. The last check makes sure
    // that the remainder fits on the second line by itself.
    const QFontMetrics fm = statement->fontMetrics();
    EXPECT_LT(fm.horizontalAdvance(QStringLiteral("状態記入書 (")), statement->contentsRect().width());
    EXPECT_GE(fm.horizontalAdvance(QStringLiteral("状態記入書 (必")), statement->contentsRect().width());
    EXPECT_GT(fm.horizontalAdvance(QStringLiteral("(必要な理由)")), 0);
    EXPECT_LE(fm.horizontalAdvance(QStringLiteral("(必要な理由)")), statement->contentsRect().width());
}

} // namespace

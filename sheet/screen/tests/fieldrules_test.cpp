// The field rules of the main window over the seeded masters.
#include "common/formparts.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/formcolours.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/tests/screenfixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace kb::sheet {
namespace {

// Starts each test in mode 1 with an editable sheet and an empty message list, so a test can claim
// at its end that no message appeared. The helpers find controls by object name, given as UTF-8
// text.
class FieldRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.start());
        env.chooseMode(1);
        ASSERT_TRUE(env.window().editing());
        MessageService::clearShown();
    }
    QRadioButton *option(const char *name) { return env.control<QRadioButton>(QString::fromUtf8(name)); }
    QCheckBox *box(const char *name) { return env.control<QCheckBox>(QString::fromUtf8(name)); }
    // Looks the control up as a plain QWidget, so one helper serves buttons, edits and lists
    // alike.
    bool enabled(const char *name) { return env.control<QWidget>(QString::fromUtf8(name))->isEnabled(); }

    test::ScreenEnv env;
};

// Switches between massage and acupuncture and back. Each kind opens its own controls and closes
// the other's, and the region counts are reset on the way, not remembered.
TEST_F(FieldRules, TreatmentKind)
{
    QComboBox *regions = env.list(QStringLiteral("マッサージ部位数"));
    QComboBox *regions2 = env.list(QStringLiteral("マッサージ部位数2"));
    option("Opt_マッサージ")->setChecked(true);
    EXPECT_EQ(regions->currentText(), QStringLiteral("3"));
    EXPECT_TRUE(regions->isEnabled());
    EXPECT_TRUE(enabled("Chk_変右上肢"));
    EXPECT_TRUE(enabled("Opt_温罨法"));
    EXPECT_FALSE(enabled("鍼灸施術内容"));
    EXPECT_FALSE(enabled("Chk_電気針"));
    // A closed list must also look closed, so its background is compared with the disabled colour.
    EXPECT_EQ(backColour(env.list(QStringLiteral("鍼灸施術内容"))), bgrColor(DisabledBack));

    // Both lists get a selection first, so that the -1 expected after the switch can only come
    // from clearing.
    regions->setCurrentIndex(1);
    regions2->setCurrentIndex(2);
    option("Opt_鍼灸")->setChecked(true);
    EXPECT_EQ(regions->currentIndex(), -1);
    EXPECT_EQ(regions2->currentIndex(), -1);
    EXPECT_FALSE(regions->isEnabled());
    EXPECT_FALSE(enabled("Opt_温罨法"));
    EXPECT_FALSE(enabled("Opt_温罨なし")); // all three hot-compress options
    EXPECT_TRUE(enabled("Chk_電気光線器具"));

    option("Opt_マッサージ")->setChecked(true);
    // The first list returns to its default of 3, not to the index 1 chosen before the switch; the
    // second stays without a selection.
    EXPECT_EQ(regions->currentText(), QStringLiteral("3"));
    EXPECT_EQ(regions2->currentIndex(), -1);
}

// The welfare list opens the number and the self-pay options, while the amount box needs its own
// option chosen as well. Closing them only disables them: the choice and the amount survive.
TEST_F(FieldRules, WelfareAndSelfPay)
{
    QComboBox *welfare = env.list(QStringLiteral("まる福"));
    EXPECT_FALSE(enabled("Opt_自己負担額"));
    EXPECT_EQ(env.window().welfareKind(), 0);

    welfare->setCurrentIndex(3);
    EXPECT_EQ(env.window().welfareKind(), 3);
    EXPECT_TRUE(enabled("福祉番号"));
    EXPECT_TRUE(enabled("Cmd_福祉番号検索"));
    // A welfare kind alone does not open the amount; it opens once its option is checked on the
    // next line.
    EXPECT_FALSE(enabled("自己負担額"));
    option("Opt_自己負担額")->setChecked(true);
    EXPECT_TRUE(enabled("自己負担額"));
    env.edit(QStringLiteral("自己負担額"))->setText(QStringLiteral("500"));

    welfare->setCurrentIndex(0); // なし: all closed, nothing cleared
    EXPECT_FALSE(enabled("福祉番号"));
    EXPECT_FALSE(enabled("自己負担額"));
    EXPECT_FALSE(enabled("Opt_自己負担額"));
    EXPECT_TRUE(option("Opt_自己負担額")->isChecked());
    EXPECT_EQ(env.edit(QStringLiteral("自己負担額"))->text(), QStringLiteral("500"));

    welfare->setCurrentIndex(5);
    // Open at once, because the amount option was still checked when the list was closed with
    // index 0.
    EXPECT_TRUE(enabled("自己負担額"));
    option("Opt_自己負担1割")->setChecked(true);
    EXPECT_FALSE(enabled("自己負担額"));

    // The welfare-number lookup overwrites a typed municipality; an unknown number keeps it.
    env.edit(QStringLiteral("福祉番号_市町村名"))->setText(QStringLiteral("手入力"));
    env.edit(QStringLiteral("福祉番号"))->setText(QStringLiteral("99999999"));
    env.key(QStringLiteral("福祉番号"), Qt::Key_Return);
    EXPECT_EQ(env.edit(QStringLiteral("福祉番号_市町村名"))->text(), QStringLiteral("手入力"));
    // A number the seeded master knows: its municipality replaces the typed one, and Enter moves
    // the focus to that box.
    env.edit(QStringLiteral("福祉番号"))->setText(QStringLiteral("81390020"));
    env.key(QStringLiteral("福祉番号"), Qt::Key_Return);
    EXPECT_EQ(env.edit(QStringLiteral("福祉番号_市町村名"))->text(), QStringLiteral("汐見市"));
    EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("福祉番号_市町村名")));
}

TEST_F(FieldRules, InsuranceKindsSetTheBurdenAndTheLateElderlyBlock)
{
    // None of the three kinds in the table below is expected to set both the late-elderly block
    // and the no-burden option, so a kind with both flags is added here to see which burden wins.
    env.exec(QStringLiteral("INSERT INTO [M_保険種別]([保険種別ｺｰﾄﾞ],[保険種別名],[老人保健FLG],[負担なしFLG]) "
                            "VALUES(10,'両方',1,1)"));
    struct Case { const char *kind; const char *burden; bool block; bool noneEnabled; };
    // Each row gives the burden chosen by the kind, whether the late-elderly block opens, and
    // whether the no-burden option can be picked. The rows run in order on one window, so each
    // also has to undo the one before.
    const Case cases[] = {
        {"後期高齢者", "Opt_負担1割", true, false},
        {"国民健保", "Opt_負担3割", false, false},
        {"労災", "Opt_負担なし", false, true},
    };
    QComboBox *kinds = env.list(QStringLiteral("保険種別"));
    for (const Case &c : cases) {
        kinds->setCurrentIndex(kinds->findText(QString::fromUtf8(c.kind)));
        // The window keeps the code held as the item's data, not the name shown in the list.
        EXPECT_EQ(env.window().mainValues().保険種別CD, kinds->currentData().toString());
        EXPECT_TRUE(option(c.burden)->isChecked()) << c.kind;
        EXPECT_EQ(enabled("都道府県名"), c.block) << c.kind;
        EXPECT_EQ(enabled("Cmd_保険者番号検索"), c.block) << c.kind;
        EXPECT_EQ(enabled("Opt_負担なし"), c.noneEnabled) << c.kind;
        EXPECT_EQ(env.window().lateElderlyKind(), c.block);
    }

    // A late-elderly kind, 老2割 chosen, then an ordinary kind: 3割, block closed, texts kept.
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("後期高齢者")));
    // A burden picked by hand, to show that changing the kind replaces it instead of leaving a
    // late-elderly rate on an ordinary kind.
    option("Opt_負担老2割")->setChecked(true);
    env.edit(QStringLiteral("市町村名"))->setText(QStringLiteral("岬野市"));
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("国民健保")));
    EXPECT_TRUE(option("Opt_負担3割")->isChecked());
    EXPECT_FALSE(enabled("市町村名"));
    EXPECT_EQ(env.edit(QStringLiteral("市町村名"))->text(), QStringLiteral("岬野市"));

    // Both flags set: 1割, then なし wins. The loaded list was read at start-up, so add the item.
    kinds->addItem(QStringLiteral("両方"), QStringLiteral("10"));
    kinds->setCurrentIndex(kinds->count() - 1);
    EXPECT_TRUE(option("Opt_負担なし")->isChecked());
    // The no-burden flag decides only the rate; the late-elderly flag still opens the block.
    EXPECT_TRUE(enabled("都道府県名"));
}

// Follows the prefecture and insurer number from the main window to the insurance card, then the
// look-ups that Enter starts in either direction between number and municipality.
TEST_F(FieldRules, LateElderlyInsurerMirrorAndLookups)
{
    QComboBox *kinds = env.list(QStringLiteral("保険種別"));
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("後期高齢者")));
    PageOwner &pages = env.window().pages();
    // Unloaded first, so that the next lines prove that typing a prefecture is enough to load the
    // card.
    pages.unload(SheetWindow::Insurance);

    env.edit(QStringLiteral("都道府県名"))->setText(QStringLiteral("岬野県"));
    ASSERT_TRUE(pages.isLoaded(SheetWindow::Insurance)); // created hidden for the mirror
    InsuranceFrm *card = pages.insurance();
    EXPECT_FALSE(card->isVisible());
    // The insurer's name is the prefecture followed by a fixed ending. An empty prefecture gives
    // an empty name, not the ending alone, as checked below.
    EXPECT_EQ(card->保険者名()->toPlainText(), QStringLiteral("岬野県後期高齢者医療広域連合"));
    env.edit(QStringLiteral("都道府県名"))->clear();
    EXPECT_EQ(card->保険者名()->toPlainText(), QString());

    QLineEdit *number = env.edit(QStringLiteral("保険者番号"));
    QLineEdit *city = env.edit(QStringLiteral("市町村名"));
    number->setText(QStringLiteral("39390015"));
    // The number is mirrored as soon as the text changes; Enter is needed only for the look-up.
    EXPECT_EQ(card->保険者番号()->text(), QStringLiteral("39390015"));
    env.key(QStringLiteral("保険者番号"), Qt::Key_Return);
    EXPECT_EQ(city->text(), QStringLiteral("岬野市"));
    EXPECT_EQ(QApplication::focusWidget(), city);
    number->setText(QStringLiteral("11111111"));
    env.key(QStringLiteral("保険者番号"), Qt::Key_Return);
    EXPECT_EQ(city->text(), QStringLiteral("岬野市")); // unknown: unchanged

    // The reverse look-up from the municipality, only with an empty number.
    number->clear();
    city->setText(QStringLiteral("汐見市"));
    env.key(QStringLiteral("市町村名"), Qt::Key_Return);
    EXPECT_EQ(number->text(), QStringLiteral("39390023"));
    EXPECT_TRUE(option("Opt_負担1割")->hasFocus());
    // Emptied again, because the reverse look-up runs only while the number is empty and the last
    // one filled it.
    number->clear();
    city->setText(QStringLiteral("どこにもない市"));
    env.key(QStringLiteral("市町村名"), Qt::Key_Return);
    EXPECT_EQ(number->text(), QString());

    env.key(QStringLiteral("保険者番号"), Qt::Key_Return); // empty: only moves on
    EXPECT_EQ(QApplication::focusWidget(), city);
    // Holds for the whole test: neither the unknown number nor the unknown municipality brings up
    // a message.
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

// The card's insurer number (ten places) and the main window's (eight)
// follow each other; a BackSpace in either leaves the caret where it was,
// on a number past the main window's eight places as on a shorter one.
TEST_F(FieldRules, EditingAMirroredInsurerNumberKeepsTheCaret)
{
    QComboBox *kinds = env.list(QStringLiteral("保険種別"));
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("後期高齢者")));
    PageOwner &pages = env.window().pages();
    env.edit(QStringLiteral("都道府県名"))->setText(QStringLiteral("岬野県"));
    ASSERT_TRUE(pages.isLoaded(SheetWindow::Insurance));
    QLineEdit *card = pages.insurance()->保険者番号();
    QLineEdit *main = env.edit(QStringLiteral("保険者番号"));
    struct Step { QLineEdit *box; const char *before; int caret; const char *after; };
    // Each row names the box edited, the text, the caret and the text after one BackSpace. In the
    // first, caret 5 in 123456789 stands after the 5, so 12346789 remains and the caret goes to 4.
    const Step steps[] = {
        {card, "123456789", 5, "12346789"},  {card, "1234567890", 10, "123456789"},
        {card, "12345678", 3, "1245678"},    {main, "12345678", 5, "1234678"},
        {main, "123456789", 4, "12356789"},
    };
    for (const Step &s : steps) {
        card->setText(QString::fromUtf8(s.before)); // past eight places only the card takes it
        // Fatal, since the deletion below means nothing unless both boxes start from the same
        // text, even one of nine or ten digits.
        ASSERT_EQ(main->text(), card->text());
        s.box->setFocus();
        // Set after the focus, because entering a box may move the caret or select its text.
        s.box->setCursorPosition(s.caret);
        QTest::keyClick(s.box, Qt::Key_Backspace);
        EXPECT_EQ(card->text(), QString::fromUtf8(s.after)) << s.before;
        EXPECT_EQ(main->text(), QString::fromUtf8(s.after)) << s.before;
        EXPECT_EQ(s.box->cursorPosition(), s.caret - 1) << s.before;
        // The next BackSpace deletes the digit before the caret.
        QTest::keyClick(s.box, Qt::Key_Backspace);
        QString twice = QString::fromUtf8(s.before);
        // Two presses remove the two digits before the first caret: for 123456789 at caret 5 that
        // is the 4 and the 5, leaving 1236789. A caret below 2 would not fit this formula; the
        // smallest used is 3.
        twice.remove(s.caret - 2, 2);
        EXPECT_EQ(s.box->text(), twice) << s.before;
        EXPECT_EQ(main->text(), card->text()) << s.before;
    }
}

// The age appears in brackets as the parts are filled in, with no key pressed. A date that is
// incomplete or does not exist in its era leaves the label empty.
TEST_F(FieldRules, AgeLabel)
{
    struct Case { const char *era; const char *y, *m, *d; const char *age; };
    // The ages fit a reference day of 1 October 2024. Born 1 October 1950 (昭和25) gives 74, a day
    // later 73. 令和6 is 2024 itself with the birthday still ahead, so -1. Without an era 45 is read
    // as 2045, giving -21. 平成31 ended on 30 April, so 1 May has no age.
    const Case cases[] = {
        {"昭和", "25", "10", "1", "(74)"}, {"昭和", "25", "10", "2", "(73)"}, {"令和", "6", "10", "31", "(-1)"},
        {nullptr, "45", "3", "7", "(-21)"}, {"平成", "31", "5", "1", ""},   {"昭和", "25", "", "1", ""},
    };
    QComboBox *era = env.list(QStringLiteral("年号"));
    for (const Case &c : cases) {
        // Index -1 leaves the era unselected, for the case without one.
        era->setCurrentIndex(c.era ? era->findText(QString::fromUtf8(c.era)) : -1);
        env.edit(QStringLiteral("年"))->setText(QString::fromUtf8(c.y));
        env.edit(QStringLiteral("月"))->setText(QString::fromUtf8(c.m));
        env.edit(QStringLiteral("日"))->setText(QString::fromUtf8(c.d));
        EXPECT_EQ(env.control<QLabel>(QStringLiteral("年齢"))->text(), QString::fromUtf8(c.age))
            << (c.era ? c.era : "-") << c.y << "/" << c.m << "/" << c.d;
    }
    era->setCurrentIndex(era->findText(QStringLiteral("昭和")));
    // Delete in the era list removes the selection, and the era code kept by the window has to go
    // with it.
    env.key(QStringLiteral("年号"), Qt::Key_Delete);
    EXPECT_EQ(era->currentIndex(), -1);
    EXPECT_TRUE(env.window().mainValues().年号CD.isEmpty());
}

// The batch button turns from red to black when clicked and hands the focus to the patient name.
// After that the test checks where Enter leads from the fields of the form.
TEST_F(FieldRules, BatchFlagColourAndEnterChain)
{
    QPushButton *batch = env.control<QPushButton>(QStringLiteral("一括出力FLG"));
    EXPECT_EQ(textColour(batch), bgrColor(RedText));
    batch->click();
    EXPECT_EQ(textColour(batch), QColor(Qt::black));
    EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("患者名")));

    // Enter from field to field: each row is where Enter in the first leads.
    env.list(QStringLiteral("保険種別"))->setCurrentIndex(1); // ordinary: the late-elderly block is closed
    // The targets depend on the state set up so far: the ordinary kind has chosen 3割, so Enter
    // from the kind goes to that option and not to another burden. The rows need not join up,
    // since each one sets its own starting focus.
    const QList<std::pair<const char *, const char *>> chain = {
        {"患者名", "カナ"},          {"カナ", "Opt_男性"},         {"Opt_男性", "年号"},
        {"年号", "年"},              {"年", "月"},                 {"月", "日"},
        {"日", "続柄"},              {"続柄", "保険種別"},         {"保険種別", "Opt_負担3割"},
        {"Opt_負担3割", "まる福"},   {"まる福", "Opt_鍼灸"},       {"Opt_鍼灸", "鍼灸施術内容"},
        {"鍼灸施術内容", "Chk_電気針"}, {"Chk_電気針", "Chk_電気温灸器"}, {"Chk_電気光線器具", "Opt_往療なし"},
        {"Opt_往療なし", "患者名"},  {"一括出力FLG", "患者名"},
    };
    for (const auto &[from, to] : chain) {
        QWidget *w = env.control<QWidget>(QString::fromUtf8(from));
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        // Fatal, because the object name is read from this pointer on the next line.
        ASSERT_NE(QApplication::focusWidget(), nullptr) << from;
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromUtf8(to)) << from;
    }
    env.control<QWidget>(QStringLiteral("一括出力FLG"))->setFocus();
    env.key(QStringLiteral("一括出力FLG"), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("患者名")));
}

} // namespace
} // namespace kb::sheet

namespace kb::sheet {
namespace {

// Opens the look-up behind each of three number boxes with F1 and closes it without a choice. The
// text and the focus must be as before.
TEST_F(FieldRules, F1OpensTheLookupsAndACancelChangesNothing)
{
    env.list(QStringLiteral("まる福"))->setCurrentIndex(1);
    env.list(QStringLiteral("保険種別"))->setCurrentIndex(0); // late-elderly
    env.edit(QStringLiteral("都道府県名"))->setText(QStringLiteral("岬野県"));
    // Opens the home-visit rows, as the two lists above open the welfare number and the insurer
    // number; F1 is then tried on boxes that can be edited.
    env.control<QRadioButton>(QStringLiteral("Opt_往療あり"))->setChecked(true);
    for (const char *field : {"福祉番号", "保険者番号", "往療ID_0"}) {
        QString shown;
        // Queued before the key press, because the dialog is modal and holds up env.key until it
        // closes. The timer fires inside the dialog's own event loop, notes its class name and
        // closes it.
        QTimer::singleShot(0, [&shown] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                shown = QString::fromUtf8(dialog->metaObject()->className());
                dialog->close();
            }
        });
        QLineEdit *box = env.edit(QString::fromUtf8(field));
        // Some text has to be there, so that a cancelled look-up which cleared or replaced it
        // would be noticed.
        box->setText(QStringLiteral("1"));
        env.key(QString::fromUtf8(field), Qt::Key_F1);
        EXPECT_FALSE(shown.isEmpty()) << field;
        EXPECT_EQ(box->text(), QStringLiteral("1")) << field;
        // Asks the window for its own focus widget, which is known even if the window has not
        // become active again after the dialog.
        EXPECT_EQ(env.window().focusWidget(), box) << field;
    }
}

} // namespace
} // namespace kb::sheet

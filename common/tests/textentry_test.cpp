#include "common/programstart.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "testsupport/entrycheck.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "textentry_test";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = qApp ? nullptr : kb::makeWindowApplication(argc, argv).release();
    Q_UNUSED(instance);
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

struct WrapCase
{
    const char *input;
    const char *expected; // "\r" marks the breaks
};

void PrintTo(const WrapCase &c, std::ostream *os)
{
    *os << c.input;
}

class WrapDayListTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapDayListTest, Wraps)
{
    EXPECT_EQ(kb::WrapDayList(QString::fromUtf8(GetParam().input)), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Lists, WrapDayListTest, ::testing::Values(
    // Fits: unchanged, no CR.
    WrapCase{"自宅：1,5,9,12日", "自宅：1,5,9,12日"},
    // 6 + 24 = 30 bytes exactly still fits.
    WrapCase{"自宅：1,2,3,4,5,6,7,8,9,10,1日", "自宅：1,2,3,4,5,6,7,8,9,10,1日"},
    // One byte over: the last token starts line 2; no day is split.
    WrapCase{"自宅：1,2,3,4,5,6,7,8,9,10,11日", "自宅：1,2,3,4,5,6,7,8,9,10,\r11日"},
    // Three lines: ends with line 3, no CR after it.
    WrapCase{"自宅：10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30日",
             "自宅：10,11,12,13,14,15,16,17,\r18,19,20,21,22,23,24,25,26,27,\r28,29,30日"},
    // A first token over 30 bytes leaves line 1 empty: the result begins with a CR.
    WrapCase{"とても長い長い長い長い施設の名前ですね：1,2日", "\rとても長い長い長い長い施設の名前ですね：1,\r2日"},
    // Text after the last separator is dropped.
    WrapCase{"自宅：1,2日です", "自宅：1,2日"},
    WrapCase{"", ""}));

TEST(WrapDayList, FourthLineHasNoLimit)
{
    QString days;
    for (int i = 0; i < 40; ++i)
        days += QStringLiteral("10,");
    const QString result = kb::WrapDayList(QStringLiteral("自宅：") + days + QStringLiteral("11日"));
    const QStringList lines = result.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(kb::AnsiByteLength(lines[i]), 30) << i;
    EXPECT_GT(kb::AnsiByteLength(lines[3]), 30);
    EXPECT_FALSE(result.contains(QLatin1Char('\n')));
}

TEST(KatakanaEntry, RefusesHiraganaAndCharactersWithoutAHalfWidthForm)
{
    const struct { const char *text; bool katakana; } cases[] = {
        {"ハマダ　ケンイチ", true}, {"ＡＢＣ１２３", true}, {"ﾊﾏﾀﾞ", true}, {"", true},
        {"はまだ", false},          {"ハマ田", false},       {"ゝ", false},   {"ヶ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kb::isKatakanaEntry(QString::fromUtf8(c.text)), c.katakana) << c.text;
}

class EntryWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app();
        m_window = new QWidget;
        auto *layout = new QVBoxLayout(m_window);
        m_code = new QLineEdit(QStringLiteral("0012"), m_window);
        m_code->setObjectName(QStringLiteral("患者ID"));
        kb::setImeMode(m_code, kb::ImeModeDisabled);
        m_name = new QLineEdit(QStringLiteral("山田"), m_window);
        m_name->setObjectName(QStringLiteral("患者名"));
        m_check = new QCheckBox(QStringLiteral("FLG"), m_window);
        m_last = new QLineEdit(m_window);
        for (QWidget *w : {static_cast<QWidget *>(m_code), static_cast<QWidget *>(m_name),
                           static_cast<QWidget *>(m_check), static_cast<QWidget *>(m_last)})
            layout->addWidget(w);
        m_window->show();
        m_window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    }
    void TearDown() override { delete m_window; }

    // An editable list and a multi-line box below the fields, with the
    // window's apostrophe filter.
    std::pair<QComboBox *, QPlainTextEdit *> addListAndBox()
    {
        kb::installApostropheFilter(m_window);
        auto *combo = new QComboBox(m_window);
        combo->setEditable(true);
        auto *box = new QPlainTextEdit(m_window);
        m_window->layout()->addWidget(combo);
        m_window->layout()->addWidget(box);
        return {combo, box};
    }

    QWidget *m_window = nullptr;
    QLineEdit *m_code = nullptr;
    QLineEdit *m_name = nullptr;
    QCheckBox *m_check = nullptr;
    QLineEdit *m_last = nullptr;
};

TEST_F(EntryWindowTest, SelectionOnEntryFollowsTheInputMode)
{
    kb::installSelectOnFocus({m_code, m_name, m_check});
    m_name->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Mode 3 takes the input method off the field; other fields keep it.
    EXPECT_FALSE(m_code->testAttribute(Qt::WA_InputMethodEnabled));
    EXPECT_TRUE(m_name->testAttribute(Qt::WA_InputMethodEnabled));
    // A text field: caret at the end, nothing selected (even when entered by Tab).
    EXPECT_FALSE(m_name->hasSelectedText());
    EXPECT_EQ(m_name->cursorPosition(), m_name->text().size());

    m_code->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(m_code->selectedText(), QStringLiteral("0012"));

    // Typing into a code field replaces it; into a text field appends.
    QTest::keyClicks(m_code, QStringLiteral("34"));
    EXPECT_EQ(m_code->text(), QStringLiteral("34"));
    m_name->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(m_name, QStringLiteral("ab"));
    EXPECT_EQ(m_name->text(), QStringLiteral("山田ab"));

    // A check box has no text: nothing happens and nothing fails.
    m_check->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    kb::SelectActiveText();
    kb::selectActiveText(nullptr);
}

// The focus that only steps aside, to a dialog or another window, and comes
// back to the same box is no entry into it: what the person selected stays.
// A box the program moves the focus to meanwhile is entered when the window
// is active again, and the box the focus left is left then.
TEST_F(EntryWindowTest, TheFocusComingBackFromADialogIsNoEntry)
{
    // A window's own focus steps, as its event filter runs them.
    struct Steps : QObject
    {
        QStringList seen;
        kb::FocusMoves moves{this};
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
                && moves.isMove(watched, event))
                seen.append((event->type() == QEvent::FocusIn ? QStringLiteral("in ") : QStringLiteral("out "))
                            + watched->objectName());
            return false;
        }
    } steps;
    // Installed first, the window's filter runs after the selection's, which
    // hands an entry on to it once the box has taken it.
    m_code->installEventFilter(&steps);
    m_name->installEventFilter(&steps);
    kb::installSelectOnFocus({m_code, m_name});
    m_last->setFocus(Qt::OtherFocusReason);
    m_code->setFocus(Qt::OtherFocusReason);
    EXPECT_EQ(m_code->selectedText(), QStringLiteral("0012"));
    m_code->setSelection(2, 1);
    steps.seen.clear();

    const auto aDialogComesAndGoes = [this](const std::function<void()> &meanwhile) {
        QDialog dialog(m_window);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        meanwhile();
        dialog.hide();
        QApplication::setActiveWindow(m_window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window));
    };
    aDialogComesAndGoes([] {});
    EXPECT_TRUE(m_code->hasFocus());
    EXPECT_EQ(m_code->selectedText(), QStringLiteral("1"));
    EXPECT_TRUE(steps.seen.isEmpty()) << qPrintable(steps.seen.join(u','));

    aDialogComesAndGoes([this] { m_name->setFocus(Qt::OtherFocusReason); });
    EXPECT_TRUE(m_name->hasFocus());
    EXPECT_EQ(m_name->cursorPosition(), m_name->text().size());
    EXPECT_EQ(steps.seen.join(u','), QStringLiteral("out 患者ID,in 患者名"));

    // Tab back in is an entry again.
    m_code->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(m_code->selectedText(), QStringLiteral("0012"));

    // A window shown with its focus box set beforehand enters it at its
    // first activation, with the same reason as a box that comes back.
    QWidget second;
    auto *box = new QLineEdit(QStringLiteral("0034"), &second);
    kb::setImeMode(box, kb::ImeModeDisabled);
    kb::installSelectOnFocus({box});
    box->setFocus(Qt::OtherFocusReason);
    second.show();
    QApplication::setActiveWindow(&second);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    EXPECT_EQ(box->selectedText(), QStringLiteral("0034"));
}

// A press of the mouse that gives a box the focus places the caret where it
// falls and a drag from it selects what it covers, as in the box that has the
// focus already; Tab and the program still enter the box selecting. The
// click check finds a window's entry step that selects after the press (the
// queued selection a window runs once the box has taken the focus its own
// way) and passes the one that leaves a press alone.
TEST_F(EntryWindowTest, APressGivingTheFocusPlacesTheCaretItself)
{
    // An entry step as a window queues it, after whatever the entry set in motion.
    struct QueuedEntry : QObject
    {
        bool byMouseToo = true;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::FocusIn && (byMouseToo || !kb::isFocusInByCaretPress(event))) {
                auto *box = static_cast<QWidget *>(watched);
                QMetaObject::invokeMethod(this, [box] { kb::selectActiveText(box); }, Qt::QueuedConnection);
            }
            return false;
        }
    } entry;
    m_last->setText(QStringLiteral("岬野市緑町1-2-3"));
    m_name->installEventFilter(&entry);
    m_last->installEventFilter(&entry);
    kb::installSelectOnFocus({m_code});

    QStringList table;
    const QStringList faults = kb::test::clickAndDragFaults(m_window, nullptr, &table);
    EXPECT_EQ(table.size(), 3) << qPrintable(table.join(u'\n'));
    // Only the first press into a box the old step watches goes astray.
    for (const QString &fault : faults)
        EXPECT_TRUE(fault.contains(QStringLiteral("the first "))) << qPrintable(fault);
    EXPECT_TRUE(faults.filter(QStringLiteral(": 患者ID: ")).isEmpty()) << qPrintable(faults.join(u'\n'));
    EXPECT_EQ(faults.filter(QStringLiteral(": 患者名: ")).size(), 2) << qPrintable(faults.join(u'\n'));

    entry.byMouseToo = false;
    table.clear();
    EXPECT_TRUE(kb::test::clickAndDragFaults(m_window, nullptr, &table).isEmpty()) << qPrintable(table.join(u'\n'));
    // The texts are the boxes' own again.
    EXPECT_EQ(m_code->text(), QStringLiteral("0012"));
    EXPECT_EQ(m_last->text(), QStringLiteral("岬野市緑町1-2-3"));

    // A press of the right button places no caret (it opens the box's menu):
    // it enters the box as the program does.
    m_last->setFocus(Qt::OtherFocusReason);
    QTest::mousePress(m_code, Qt::RightButton, Qt::NoModifier, QPoint(2, m_code->height() / 2));
    QApplication::processEvents();
    QTest::mouseRelease(m_code, Qt::RightButton, Qt::NoModifier, QPoint(2, m_code->height() / 2));
    EXPECT_TRUE(m_code->hasFocus());
    EXPECT_EQ(m_code->selectedText(), QStringLiteral("0012"));

    // Tab and the program enter selecting as ever.
    m_last->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(m_last->hasSelectedText());
    EXPECT_EQ(m_last->cursorPosition(), m_last->text().size());
    m_code->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    EXPECT_EQ(m_code->selectedText(), QStringLiteral("0012"));
}

TEST_F(EntryWindowTest, EditableComboTakesItsMode)
{
    auto *combo = new QComboBox(m_window);
    combo->setEditable(true);
    combo->setEditText(QStringLiteral("12"));
    combo->setProperty(kb::ImeModeProperty, kb::ImeModeDisabled);
    kb::selectActiveText(combo);
    EXPECT_EQ(combo->lineEdit()->selectedText(), QStringLiteral("12"));
    combo->setProperty(kb::ImeModeProperty, 0);
    kb::selectActiveText(combo);
    EXPECT_FALSE(combo->lineEdit()->hasSelectedText());
}

TEST_F(EntryWindowTest, ApostropheIsSwallowedEverywhere)
{
    kb::installApostropheFilter(m_window);
    m_name->clear();
    m_name->setFocus();
    QTest::keyClicks(m_name, QStringLiteral("O'Neil"));
    EXPECT_EQ(m_name->text(), QStringLiteral("ONeil"));

    // A field added after the filter is covered too.
    auto *later = new QLineEdit(m_window);
    later->show();
    later->setFocus();
    QTest::keyClicks(later, QStringLiteral("a'b"));
    EXPECT_EQ(later->text(), QStringLiteral("ab"));

    // An input-method commit loses its apostrophe as well.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("x'y"));
    QApplication::sendEvent(later, &commit);
    EXPECT_EQ(later->text(), QStringLiteral("abxy"));

    // Widgets of another window are left alone.
    QLineEdit other;
    other.show();
    QTest::keyClicks(&other, QStringLiteral("'"));
    EXPECT_EQ(other.text(), QStringLiteral("'"));
}

// One-line fields never take a control character, however it comes: typed
// with other text, committed by an input method, pasted or dropped. Command
// keys still act, and a multi-line box keeps its line breaks.
TEST_F(EntryWindowTest, OneLineFieldsTakeNoControlCharacters)
{
    const auto [combo, box] = addListAndBox();
    QLineEdit *comboEdit = combo->lineEdit();
    const QString dirty = QStringLiteral("山田\t太郎\r\n\a様\u2028'");

    struct Entry
    {
        const char *name;
        std::function<void(QWidget *, const QString &)> enter;
    };
    const QList<Entry> entries = {
        {"typed", [](QWidget *w, const QString &text) {
             QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
             QApplication::sendEvent(w, &press);
         }},
        {"input method", [](QWidget *w, const QString &text) {
             QInputMethodEvent commit;
             commit.setCommitString(text);
             QApplication::sendEvent(w, &commit);
         }},
        {"pasted with Ctrl+V", [](QWidget *w, const QString &text) {
             QApplication::clipboard()->setText(text);
             QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
         }},
        {"pasted by the menu", [](QWidget *w, const QString &text) {
             QApplication::clipboard()->setText(text);
             if (auto *edit = qobject_cast<QLineEdit *>(w))
                 edit->paste();
             else
                 static_cast<QPlainTextEdit *>(w)->paste();
         }},
    };
    for (const Entry &e : entries) {
        SCOPED_TRACE(e.name);
        for (QLineEdit *edit : {m_name, comboEdit}) {
            edit->setText(QStringLiteral("["));
            edit->setFocus();
            e.enter(edit, dirty);
            edit->insert(QStringLiteral("]")); // the caret follows the kept text
            EXPECT_EQ(edit->text(), QStringLiteral("[山田太郎様]"));
        }
        box->clear();
        box->setFocus();
        e.enter(box, QStringLiteral("一行目\n二行目"));
        EXPECT_EQ(box->toPlainText(), QStringLiteral("一行目\n二行目"));
    }

    // Command keys are not text: Backspace still deletes, Tab still moves on.
    m_name->setText(QStringLiteral("山田"));
    m_name->setFocus();
    QTest::keyClick(m_name, Qt::Key_Backspace);
    EXPECT_EQ(m_name->text(), QStringLiteral("山"));
    QTest::keyClick(m_name, Qt::Key_Tab);
    EXPECT_FALSE(m_name->hasFocus());
    EXPECT_EQ(m_name->text(), QStringLiteral("山"));

    EXPECT_EQ(kb::cleanedOneLineEntry(QStringLiteral("a\u0000b\u007fc\u0085d\u2029e\u200df")),
              QStringLiteral("abcde\u200df")); // a joiner is no control character
}

TEST_F(EntryWindowTest, EnterMovesAlongTheChain)
{
    kb::installEnterFocusChain({m_code, m_name, m_check, m_last});
    m_code->setFocus();
    QTest::keyClick(m_code, Qt::Key_Return);
    EXPECT_TRUE(m_name->hasFocus());
    // A disabled field is passed over.
    m_check->setEnabled(false);
    QTest::keyClick(m_name, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(m_last->hasFocus());
    // The end of the chain without wrap: the focus stays.
    QTest::keyClick(m_last, Qt::Key_Return);
    EXPECT_TRUE(m_last->hasFocus());
}

// Options of one group (a button group, or buttons exclusive among their
// siblings): with ChosenOptionOnly only the chosen one is a stop, unless none
// is chosen; every option is one otherwise.
TEST_F(EntryWindowTest, EnterStopsAtTheChosenOptionOfAGroup)
{
    auto *grouped = new QWidget(m_window);
    auto *loose = new QWidget(m_window);
    QRadioButton *a = new QRadioButton(QStringLiteral("a"), grouped), *b = new QRadioButton(QStringLiteral("b"), grouped);
    QRadioButton *c = new QRadioButton(QStringLiteral("c"), loose), *d = new QRadioButton(QStringLiteral("d"), loose);
    auto *group = new QButtonGroup(m_window);
    group->addButton(a);
    group->addButton(b);
    m_window->layout()->addWidget(grouped);
    m_window->layout()->addWidget(loose);
    grouped->show();
    loose->show();
    const QList<QWidget *> chain{m_code, a, b, c, d, m_last};
    // Asked only for its next field: the chain installed after it takes the keys.
    kb::EnterFocusChain everyField(chain, false, nullptr);
    kb::installEnterFocusChain(chain, false, kb::EnterFocusChain::ChosenOptionOnly);

    struct Case
    {
        QRadioButton *chosen1, *chosen2; // the chosen option of each group, or none
        QWidget *from, *to, *toEveryField;
    };
    const Case cases[] = {
        {b, d, m_code, b, a}, {b, d, b, d, c}, {b, d, d, m_last, m_last}, {a, c, a, c, b},
        {nullptr, nullptr, m_code, a, a}, {nullptr, nullptr, b, c, c},
    };
    for (const Case &k : cases) {
        group->setExclusive(false);
        for (QRadioButton *o : {c, d})
            o->setAutoExclusive(false);
        for (QRadioButton *o : {a, b, c, d})
            o->setChecked(o == k.chosen1 || o == k.chosen2);
        group->setExclusive(true);
        for (QRadioButton *o : {c, d})
            o->setAutoExclusive(true);
        EXPECT_EQ(everyField.nextAfter(k.from), k.toEveryField);
        k.from->setFocus();
        QTest::keyClick(k.from, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), k.to) << qPrintable(k.from->objectName());
    }
}

TEST_F(EntryWindowTest, ByteLimitedField)
{
    kb::setAnsiByteLimit(m_last, 4);
    m_last->setFocus();
    for (const QString &typed : {QStringLiteral("あ"), QStringLiteral("a"), QStringLiteral("い"), QStringLiteral("b")}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(m_last, &press);
    }
    // あ (2) + a (1) = 3; い would make 5 and is refused; b makes 4.
    EXPECT_EQ(m_last->text(), QStringLiteral("あab"));
    EXPECT_EQ(kb::truncateToAnsiBytes(QStringLiteral("あいう"), 5), QStringLiteral("あい"));
}

TEST_F(EntryWindowTest, ByteLimitedMultiLineBox)
{
    auto *box = new QPlainTextEdit(m_window);
    kb::setAnsiByteLimit(box, 6);
    EXPECT_EQ(kb::ansiByteLimit(box), 6);
    box->setFocus();
    // あ (2) + a (1) + a line break (CR LF, 2) = 5; い would make 7: the insertion stops there.
    for (const QString &typed : {QStringLiteral("あ"), QStringLiteral("a")}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(box, &press);
    }
    box->insertPlainText(QStringLiteral("\nいb"));
    EXPECT_EQ(kb::storedPlainText(box), QStringLiteral("あa\r\n"));
    // A paste keeps the part of it that fits.
    box->clear();
    box->insertPlainText(QStringLiteral("abcdefgh"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("abcdef"));
    kb::setStoredPlainText(box, QStringLiteral("x\r\ny"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("x\ny"));
}

// A paste longer than the room left keeps the start that fits, cut between
// whole characters, and tells the person once; typing past the limit stays
// refused without a word, and text set from code is never announced.
TEST_F(EntryWindowTest, APasteTooLongKeepsWhatFitsAndSaysSo)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    const auto [combo, box] = addListAndBox();
    kb::setAnsiByteLimit(m_name, 20);
    kb::setAnsiByteLimit(combo->lineEdit(), 10);
    kb::setAnsiByteLimit(box, 12);
    const auto paste = [](QWidget *w, const QString &text) {
        QApplication::clipboard()->setText(text);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    };
    const auto shownOnce = [](int maxBytes) {
        QApplication::processEvents();
        const QList<kb::MessageRequest> shown = kb::MessageService::shown();
        kb::MessageService::clearShown();
        if (shown.size() != 1)
            return testing::AssertionFailure() << shown.size() << " messages";
        if (shown[0].text != QStringLiteral("貼り付けた文字が長すぎるため、入る分だけ貼り付けました。\r\n"
                                            "この欄に入るのは全角%1文字（半角%2文字）までです。")
                                 .arg(maxBytes / 2)
                                 .arg(maxBytes))
            return testing::AssertionFailure() << qPrintable(shown[0].text);
        return testing::AssertionSuccess();
    };

    struct Case
    {
        const char *name;
        QString before;
        int caret;
        QString pasted;
        QString after;
        bool cut;
    };
    const Case cases[] = {
        // 14 bytes stand; "汐見市港町" needs 10: "汐見市" (6) fits.
        {"at the end", QStringLiteral("岬野県汐見市港"), -1, QStringLiteral("汐見市港町"), QStringLiteral("岬野県汐見市港汐見市"), true},
        // Inserted in the middle: the end of the text stays.
        {"in the middle", QStringLiteral("岬野県1-2"), 3, QStringLiteral("汐見市港町三丁目"),
         QStringLiteral("岬野県汐見市港町1-2"), true},
        // A character outside CP932 counts as one "?" and is kept whole.
        {"a surrogate pair", QStringLiteral("ABCDEFGHIJKLMNOPQR"), -1, QStringLiteral("𠮷𠮷𠮷"),
         QStringLiteral("ABCDEFGHIJKLMNOPQR𠮷𠮷"), true},
        // The tab and line break that the field drops take no room.
        {"with control characters", QStringLiteral("岬野県"), -1, QStringLiteral("汐見市\t潮風台\r\n３－７"),
         QStringLiteral("岬野県汐見市潮風台３"), true},
        {"that fits", QStringLiteral("岬野県"), -1, QStringLiteral("汐見市"), QStringLiteral("岬野県汐見市"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_name->setText(c.before);
        m_name->setFocus();
        m_name->setCursorPosition(c.caret < 0 ? int(c.before.size()) : c.caret);
        paste(m_name, c.pasted);
        EXPECT_EQ(m_name->text(), c.after);
        EXPECT_LE(kb::AnsiByteLength(m_name->text()), 20);
        if (c.cut) {
            EXPECT_TRUE(shownOnce(20));
        }
        QApplication::processEvents();
        EXPECT_TRUE(kb::MessageService::shown().isEmpty());
        kb::MessageService::clearShown();
    }

    // A selection is replaced by as much of the paste as fits.
    m_name->setText(QStringLiteral("岬野県汐見市港町１"));
    m_name->setSelection(3, 3);
    paste(m_name, QStringLiteral("潮風台三丁目七番地"));
    EXPECT_EQ(m_name->text(), QStringLiteral("岬野県潮風台三港町１"));
    EXPECT_TRUE(shownOnce(20));

    // The line edit of an editable list, pasted through the list.
    combo->setEditText(QStringLiteral("独歩"));
    combo->lineEdit()->end(false);
    paste(combo, QStringLiteral("困難のため"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("独歩困難の"));
    EXPECT_TRUE(shownOnce(10));

    // A multi-line box: a line break counts two bytes.
    box->clear();
    paste(box, QStringLiteral("腰痛\n右膝の痛み強い"));
    EXPECT_EQ(kb::storedPlainText(box), QStringLiteral("腰痛\r\n右膝の"));
    EXPECT_TRUE(shownOnce(12));

    // Typing past the limit is refused as before, without a word.
    m_name->setText(QStringLiteral("岬野県汐見市港町１丁"));
    m_name->setFocus();
    QTest::keyClicks(m_name, QStringLiteral("a"));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("目"));
    QApplication::sendEvent(m_name, &commit);
    EXPECT_EQ(m_name->text(), QStringLiteral("岬野県汐見市港町１丁"));
    box->setFocus();
    QTest::keyClicks(box, QStringLiteral("abc"));
    EXPECT_EQ(kb::storedPlainText(box), QStringLiteral("腰痛\r\n右膝の"));
    // Text set from code stays whole and says nothing (a stored name, a lookup).
    m_name->setText(QStringLiteral("岬野県汐見市潮風台三丁目七番地"));
    EXPECT_EQ(m_name->text(), QStringLiteral("岬野県汐見市潮風台三丁目七番地"));
    kb::setStoredPlainText(box, QStringLiteral("一二三四五六七八"));
    EXPECT_EQ(box->toPlainText(), QStringLiteral("一二三四五六七八"));
    QApplication::processEvents();
    EXPECT_TRUE(kb::MessageService::shown().isEmpty());
    kb::MessageService::reset();
}

// A stored value longer than its field's limit (older data) stays whole until
// the person changes it: leaving the field keeps it, deleting from it and
// undoing say nothing, typing more stays refused, and only a real paste is
// cut and told.
TEST_F(EntryWindowTest, AStoredValuePastTheLimitStaysWhole)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    kb::installApostropheFilter(m_window);
    kb::setAnsiByteLimit(m_name, 20);
    const QString stored = QStringLiteral("岬野県汐見市潮風台三丁目七番"); // 28 bytes
    const auto nothingShown = [] {
        QApplication::processEvents();
        const bool none = kb::MessageService::shown().isEmpty();
        kb::MessageService::clearShown();
        return none;
    };

    m_name->setText(stored);
    m_name->setFocus();
    QTest::keyClick(m_name, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), m_check);
    EXPECT_EQ(m_name->text(), stored);
    m_name->setFocus();
    QTest::keyClick(m_name, Qt::Key_Return);
    EXPECT_EQ(m_name->text(), stored);

    // End, Backspace: one character less, without a word; typing stays refused.
    QTest::keyClick(m_name, Qt::Key_End);
    QTest::keyClick(m_name, Qt::Key_Backspace);
    EXPECT_EQ(m_name->text(), stored.chopped(1));
    QTest::keyClick(m_name, Qt::Key_Home);
    QTest::keyClick(m_name, Qt::Key_Delete);
    EXPECT_EQ(m_name->text(), stored.mid(1).chopped(1));
    QTest::keyClicks(m_name, QStringLiteral("a"));
    EXPECT_EQ(m_name->text(), stored.mid(1).chopped(1));
    EXPECT_TRUE(nothingShown());
    // Undo brings the deleted characters back, redo takes them again.
    const QStringList steps = {stored.mid(1).chopped(1), stored.chopped(1), stored};
    for (int i = 1; i < 3; ++i) {
        QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(m_name->text(), steps[i]);
    }
    for (int i = 1; i >= 0; --i) {
        QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(m_name->text(), steps[i]);
    }
    EXPECT_TRUE(nothingShown());
    m_name->setText(stored);

    // A paste into it has no room: nothing of it is kept, and the person is told.
    QApplication::clipboard()->setText(QStringLiteral("町"));
    m_name->end(false);
    QTest::keyClick(m_name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(m_name->text(), stored);
    QApplication::processEvents();
    EXPECT_EQ(kb::MessageService::shown().size(), 1);
    kb::MessageService::clearShown();

    // Deleted down to 18 bytes, typing takes it to the limit and no further.
    m_name->end(false);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(m_name, Qt::Key_Backspace);
    for (const QString &typed : {QStringLiteral("あ"), QStringLiteral("い")}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(m_name, &press);
    }
    EXPECT_EQ(m_name->text(), stored.left(9) + QStringLiteral("あ"));
    EXPECT_TRUE(nothingShown());

    // A multi-line box the same way.
    auto *box = new QPlainTextEdit(m_window);
    m_window->layout()->addWidget(box);
    kb::setAnsiByteLimit(box, 12);
    const QString note = QStringLiteral("一二三四五六七八"); // 16 bytes
    kb::setStoredPlainText(box, note);
    box->setFocus();
    box->moveCursor(QTextCursor::End);
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    EXPECT_EQ(box->toPlainText(), note.chopped(2));
    QTest::keyClicks(box, QStringLiteral("a"));
    EXPECT_EQ(box->toPlainText(), note.chopped(2));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), note);
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(box->toPlainText(), note.chopped(2));
    EXPECT_TRUE(nothingShown());
    kb::MessageService::reset();
}

// A real paste over the whole of a stored value past the limit is held to the
// limit even when it is shorter than that value, and told once; in a
// multi-line box the undo and redo of that paste are taken without a word.
TEST_F(EntryWindowTest, APasteOverAStoredValuePastTheLimitIsHeldToTheLimit)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    kb::installApostropheFilter(m_window);
    const auto told = [] {
        QApplication::processEvents();
        const qsizetype n = kb::MessageService::shown().size();
        kb::MessageService::clearShown();
        return n;
    };
    const auto pasteOverAll = [](QWidget *w, const QString &text) {
        QApplication::clipboard()->setText(text);
        w->setFocus();
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
    };

    kb::setAnsiByteLimit(m_name, 20);
    m_name->setText(QStringLiteral("岬野県汐見市潮風台三丁目七番")); // 28 bytes
    pasteOverAll(m_name, QStringLiteral("汐見市港町一丁目二番地")); // 22 bytes
    EXPECT_EQ(m_name->text(), QStringLiteral("汐見市港町一丁目二番"));
    EXPECT_EQ(told(), 1);

    auto *box = new QPlainTextEdit(m_window);
    m_window->layout()->addWidget(box);
    kb::setAnsiByteLimit(box, 12);
    const QString note = QStringLiteral("一二三四五六七八"); // 16 bytes
    kb::setStoredPlainText(box, note);
    pasteOverAll(box, QStringLiteral("腰痛\n右膝の痛み")); // 16 bytes with the CR LF
    EXPECT_EQ(kb::storedPlainText(box), QStringLiteral("腰痛\r\n右膝の"));
    EXPECT_EQ(told(), 1);
    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box->toPlainText(), note);
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(kb::storedPlainText(box), QStringLiteral("腰痛\r\n右膝の"));
    }
    EXPECT_EQ(told(), 0);

    // The same in a box that held a short text: the undo goes back to it.
    kb::setStoredPlainText(box, QStringLiteral("腰"));
    box->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText(QStringLiteral("痛右膝の痛み強い"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->toPlainText(), QStringLiteral("腰痛右膝の痛"));
    EXPECT_EQ(told(), 1);
    for (int round = 0; round < 2; ++round) {
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(box->toPlainText(), QStringLiteral("腰"));
        QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(box->toPlainText(), QStringLiteral("腰痛右膝の痛"));
    }
    EXPECT_EQ(told(), 0);
    kb::MessageService::reset();
}

// A box that takes some characters only (a practitioner's one digit, a
// margin's digits and point) takes of a paste or a drop what its keys would
// have typed, by every route: a character no key types there is named, one
// past its room is cut and said so, and none goes without a word.
TEST_F(EntryWindowTest, APasteItsValidatorRefusesIsTakenAsTypedAndNamed)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    const QString tooLong = QStringLiteral("貼り付けた文字が長すぎるため");
    const auto refused = [](const char16_t *chars) {
        return QStringLiteral("貼り付けた文字のうち「%1」はこの欄に入力できないため、貼り付けていません。")
            .arg(QString::fromUtf16(chars));
    };
    struct Case
    {
        const char *pattern;
        int limit;
        QString before; // selected whole when `over`
        bool over;
        QString brought;
        QString kept;
        QString told; // the start of the one message shown; empty: none
    };
    const Case cases[] = {
        {"[0-9]?", 1, QString(), false, QStringLiteral("12"), QStringLiteral("1"), tooLong},
        {"[0-9]?", 1, QString(), false, QStringLiteral("x"), QString(), refused(u"x")},
        {"[0-9]?", 1, QString(), false, QStringLiteral("a1"), QStringLiteral("1"), refused(u"a")},
        {"[0-9]?", 1, QString(), false, QStringLiteral("２"), QStringLiteral("2"), QString()},
        {"[0-9]?", 1, QStringLiteral("7"), true, QStringLiteral("x"), QStringLiteral("7"), refused(u"x")},
        {"[0-9]?", 1, QStringLiteral("7"), true, QStringLiteral("3"), QStringLiteral("3"), QString()},
        {"[0-9.]*", 5, QString(), false, QStringLiteral("1.5cm"), QStringLiteral("1.5"), refused(u"cm")},
        {"[0-9.]*", 5, QString(), false, QStringLiteral("12.345"), QStringLiteral("12.34"), tooLong},
    };
    kb::setImeMode(m_last, kb::ImeModeDisabled);
    for (const Case &c : cases) {
        m_last->setValidator(new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(c.pattern)), m_last));
        kb::setCharacterLimit(m_last, c.limit);
        for (kb::test::EntryRoute route : kb::test::routesInto(m_last)) {
            if (route == kb::test::EntryRoute::TypedKeys || route == kb::test::EntryRoute::InputMethod)
                continue;
            // The middle button and a drop go in beside the selection.
            const bool beside = route == kb::test::EntryRoute::MiddleClick || route == kb::test::EntryRoute::Drop;
            if (c.over && beside)
                continue;
            SCOPED_TRACE(c.brought.toStdString() + " into " + c.pattern + ", "
                         + kb::test::routeName(route).toStdString());
            m_last->setText(c.before);
            m_last->setFocus();
            if (c.over)
                m_last->selectAll();
            kb::test::bring(m_last, c.brought, route);
            EXPECT_EQ(m_last->text(), c.kept);
            QApplication::processEvents();
            const QList<kb::MessageRequest> shown = kb::MessageService::shown();
            kb::MessageService::clearShown();
            if (c.told.isEmpty()) {
                EXPECT_TRUE(shown.isEmpty()) << shown.value(0).text.toStdString();
                continue;
            }
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].text.startsWith(c.told)) << shown[0].text.toStdString();
        }
    }
}

// A box limited by characters cuts what comes in past its length between
// whole characters, by every way text comes in: a character outside the
// basic plane takes two places and is kept whole or left out, never halved.
// A key brings one character at a time, so typing goes on after a character
// that did not fit where a paste ends.
TEST_F(EntryWindowTest, ACharacterLimitNeverKeepsHalfACharacter)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    kb::installApostropheFilter(m_window);
    struct Case
    {
        const char *name;
        int limit;
        QString before;
        int caret;
        QString brought;
        QString pasted; // what a paste, a drop or an input method leaves
        QString typed;  // what typing it key by key leaves
    };
    const Case cases[] = {
        {"one place", 1, QString(), 0, QStringLiteral("🙂"), QString(), QString()},
        {"two places", 2, QString(), 0, QStringLiteral("🙂"), QStringLiteral("🙂"), QStringLiteral("🙂")},
        {"cut at the pair", 4, QString(), 0, QStringLiteral("髙橋①🙂太郎"), QStringLiteral("髙橋①"),
         QStringLiteral("髙橋①太")},
        {"the pair fits", 4, QString(), 0, QStringLiteral("1🙂"), QStringLiteral("1🙂"), QStringLiteral("1🙂")},
        {"in the middle", 4, QStringLiteral("12"), 1, QStringLiteral("a🙂b"), QStringLiteral("1a2"),
         QStringLiteral("1ab2")},
        {"a lone half", 4, QString(), 0, QStringView(u"x\xDE42" "y").toString(), QStringLiteral("xy"), QStringLiteral("xy")},
    };
    for (const Case &c : cases) {
        for (kb::test::EntryRoute route : kb::test::routesInto(m_last)) {
            SCOPED_TRACE(std::string(c.name) + ", " + kb::test::routeName(route).toStdString());
            kb::setCharacterLimit(m_last, c.limit);
            m_last->setText(c.before);
            m_last->setFocus();
            m_last->setCursorPosition(c.caret);
            kb::test::bring(m_last, c.brought, route);
            EXPECT_EQ(m_last->text(), route == kb::test::EntryRoute::TypedKeys ? c.typed : c.pasted);
        }
    }
    // The box's length still reads as its limit; what is told is only
    // that a paste was cut (CutPasteSaysWhatTheBoxTakes).
    EXPECT_EQ(m_last->maxLength(), 4);
    QApplication::processEvents();
    for (const auto &shown : kb::MessageService::shown())
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("貼り付けた文字が長すぎるため"))) << shown.text.toStdString();

    // A byte-limited box drops a lone half as well, and keeps a pair whole.
    kb::setAnsiByteLimit(m_name, 6);
    m_name->setText(QString());
    kb::test::bring(m_name, QStringView(u"ab\xD83D" "c🙂").toString(), kb::test::EntryRoute::CtrlV);
    EXPECT_EQ(m_name->text(), QStringLiteral("abc🙂"));
    EXPECT_EQ(kb::withoutBrokenHalves(QStringView(u"\xD83D🙂\xDE42").toString()), QStringLiteral("🙂"));
    kb::MessageService::reset();
}

// A paste that a character limit cuts, inside a character or between two,
// is one step of the box's undo history like any other: Ctrl+Z brings back
// the text before it, and the steps before it stay. The boxes are those of
// 要介護度 (one place), 提出回数 (three) and 往療ID or 患者ID (four).
TEST_F(EntryWindowTest, ACutPasteIsOneStepOfTheUndoHistory)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    kb::installApostropheFilter(m_window);
    struct Case
    {
        const char *name;
        int limit;
        QString typed; // the earlier step
        bool overAll;  // the paste replaces what was typed
        QString brought;
        QString kept;
    };
    const Case cases[] = {
        {"🙂 over 1, one place", 1, QStringLiteral("1"), true, QStringLiteral("🙂"), QString()},
        {"🙂 after 12, three places", 3, QStringLiteral("12"), false, QStringLiteral("🙂"), QStringLiteral("12")},
        {"a pair cut after 23, four places", 4, QStringLiteral("1"), false, QStringLiteral("23🙂"),
         QStringLiteral("123")},
        {"a pair cut over 12, four places", 4, QStringLiteral("12"), true, QStringLiteral("123🙂"),
         QStringLiteral("123")},
        {"a cut between whole characters", 3, QStringLiteral("1"), false, QStringLiteral("2345"),
         QStringLiteral("123")},
        {"a sound mark cut from its kana", 2, QStringLiteral("1"), false, QStringLiteral("か\u3099"),
         QStringLiteral("1か")},
        {"a lone half", 4, QStringLiteral("1"), false, QStringView(u"x\xDE42" "y").toString(),
         QStringLiteral("1xy")},
        // What a one-line box drops takes no place and goes in the same step.
        {"an apostrophe and a tab dropped", 4, QStringLiteral("1"), false, QStringLiteral("2'3\t45"),
         QStringLiteral("1234")},
    };
    const auto undo = [this] { QTest::keyClick(m_last, Qt::Key_Z, Qt::ControlModifier); };
    for (const Case &c : cases) {
        for (kb::test::EntryRoute route : kb::test::routesInto(m_last)) {
            // Typed keys and input-method commits join the typing before
            // them; a drop from elsewhere and the middle button never
            // replace the selection.
            if (route == kb::test::EntryRoute::TypedKeys || route == kb::test::EntryRoute::InputMethod
                || ((route == kb::test::EntryRoute::Drop || route == kb::test::EntryRoute::MiddleClick) && c.overAll))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + kb::test::routeName(route).toStdString());
            kb::setCharacterLimit(m_last, c.limit);
            m_last->setText(QString());
            m_last->setFocus();
            QTest::keyClicks(m_last, c.typed);
            QTest::keyClick(m_last, Qt::Key_Home);
            QTest::keyClick(m_last, Qt::Key_End);
            if (c.overAll)
                QTest::keyClick(m_last, Qt::Key_A, Qt::ControlModifier);
            kb::test::bring(m_last, c.brought, route);
            EXPECT_EQ(m_last->text(), c.kept);
            // A paste that brought nothing is no step.
            const int steps = c.kept == c.typed ? 1 : 2;
            if (steps == 2) {
                undo();
                EXPECT_EQ(m_last->text(), c.typed);
            }
            undo();
            EXPECT_EQ(m_last->text(), QString());
            for (int i = 0; i < steps; ++i)
                QTest::keyClick(m_last, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(m_last->text(), c.kept);
            // Typing after a paste is a step of its own (a drop, as ever
            // in a line edit, takes the typing after it into its step).
            if (c.kept.size() < c.limit && route != kb::test::EntryRoute::Drop) {
                QTest::keyClick(m_last, Qt::Key_End);
                QTest::keyClicks(m_last, QStringLiteral("9"));
                EXPECT_EQ(m_last->text(), c.kept + u'9');
                undo();
                EXPECT_EQ(m_last->text(), c.kept);
            }
        }
    }
    QApplication::processEvents();
    for (const auto &shown : kb::MessageService::shown())
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("貼り付けた文字が長すぎるため"))) << shown.text.toStdString();
    kb::MessageService::reset();
}

// A paste or a drop that a character limit cuts says so, once, with what
// the box takes (材料代 keeps six of 「1234567」); a key typed past the limit
// is refused without a word, as is an input method's commit.
TEST_F(EntryWindowTest, ACutPasteSaysWhatTheBoxTakes)
{
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    kb::setCharacterLimit(m_last, 6);
    for (kb::test::EntryRoute route : kb::test::routesInto(m_last)) {
        SCOPED_TRACE(kb::test::routeName(route).toStdString());
        m_last->setText(QString());
        m_last->setFocus();
        kb::test::bring(m_last, QStringLiteral("1234567"), route);
        QApplication::processEvents();
        EXPECT_EQ(m_last->text(), QStringLiteral("123456"));
        const bool told = route != kb::test::EntryRoute::TypedKeys && route != kb::test::EntryRoute::InputMethod;
        ASSERT_EQ(kb::MessageService::shown().size(), told ? 1 : 0);
        if (told) {
            EXPECT_EQ(kb::MessageService::shown().at(0).text,
                      QStringLiteral("貼り付けた文字が長すぎるため、入る分だけ貼り付けました。\r\nこの欄に入るのは6文字までです。"));
        }
        kb::MessageService::reset();
        kb::MessageService::setScripted(true);
    }
    // A paste that fits says nothing.
    m_last->setText(QString());
    kb::test::bring(m_last, QStringLiteral("123456"), kb::test::EntryRoute::CtrlV);
    QApplication::processEvents();
    EXPECT_TRUE(kb::MessageService::shown().isEmpty());
    kb::MessageService::reset();
}

// A box without the input method (a code, a number) takes a full-width
// paste as the half-width text its keys type; a box with it keeps the paste.
TEST_F(EntryWindowTest, ANumberBoxTakesAFullWidthPasteAsTyped)
{
    kb::setCharacterLimit(m_code, 8);
    for (kb::test::EntryRoute route : kb::test::routesInto(m_code)) {
        if (route == kb::test::EntryRoute::TypedKeys || route == kb::test::EntryRoute::InputMethod)
            continue; // no input method, and no full-width key, in a code box
        SCOPED_TRACE(kb::test::routeName(route).toStdString());
        m_code->setText(QString());
        m_code->setFocus();
        kb::test::bring(m_code, QStringLiteral("３９１２３４５６"), route);
        EXPECT_EQ(m_code->text(), QStringLiteral("39123456"));
    }
    m_name->setText(QString());
    m_name->setFocus();
    kb::test::bring(m_name, QStringLiteral("山田　１２"), kb::test::EntryRoute::CtrlV);
    EXPECT_EQ(m_name->text(), QStringLiteral("山田　１２"));
}

// Tab and Shift+Tab into a group of options land on its chosen option, and
// leave the group past its other options, both ways.
TEST_F(EntryWindowTest, TabIntoAGroupOfOptionsLandsOnTheChosenOne)
{
    kb::installApostropheFilter(m_window);
    auto *male = new QRadioButton(QStringLiteral("男性"), m_window);
    auto *female = new QRadioButton(QStringLiteral("女性"), m_window);
    auto *after = new QLineEdit(m_window);
    m_name->setObjectName(QStringLiteral("name"));
    male->setObjectName(QStringLiteral("male"));
    female->setObjectName(QStringLiteral("female"));
    after->setObjectName(QStringLiteral("after"));
    for (QWidget *w : {static_cast<QWidget *>(male), static_cast<QWidget *>(female), static_cast<QWidget *>(after)}) {
        m_window->layout()->addWidget(w);
        w->show();
    }
    QWidget::setTabOrder(m_name, male);
    QWidget::setTabOrder(male, female);
    QWidget::setTabOrder(female, after);
    const auto tab = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
    };
    for (QRadioButton *chosen : {female, male}) {
        SCOPED_TRACE(chosen->text().toStdString());
        chosen->setChecked(true);
        m_name->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(tab(Qt::Key_Tab), chosen->objectName());
        EXPECT_EQ(tab(Qt::Key_Tab), after->objectName());
        EXPECT_EQ(tab(Qt::Key_Backtab), chosen->objectName());
        EXPECT_EQ(tab(Qt::Key_Backtab), m_name->objectName());
        // A Space on the option it landed on keeps the choice.
        EXPECT_EQ(tab(Qt::Key_Tab), chosen->objectName());
        QTest::keyClick(chosen, Qt::Key_Space);
        EXPECT_TRUE(chosen->isChecked());
    }
}

// A paste that a byte limit cuts is one step of the box's undo history, by
// every way a paste comes in, in a one-line box and in a multi-line one:
// Ctrl+Z brings back the text before it, and then the typing before that.
// The person is told of the cut once, and not again by the undo or a redo.
TEST_F(EntryWindowTest, APasteAByteLimitCutsIsOneStepOfTheUndoHistory)
{
    using kb::test::EntryRoute;
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    const auto [combo, box] = addListAndBox();
    (void)combo;
    const auto told = [] {
        QApplication::processEvents();
        const qsizetype n = kb::MessageService::shown().size();
        kb::MessageService::clearShown();
        return n;
    };
    struct Case
    {
        const char *name;
        QString typed; // the earlier step
        bool overAll;  // the paste replaces what was typed
        QString brought;
        QString kept;
    };
    // Ten bytes: a full-width character takes two.
    const Case cases[] = {
        {"after the typing", QStringLiteral("岬野"), false, QStringLiteral("汐見市港町"), QStringLiteral("岬野汐見市")},
        {"over the typing", QStringLiteral("岬野"), true, QStringLiteral("汐見市港町一丁目"), QStringLiteral("汐見市港町")},
        {"a full-width one with a byte left", QStringLiteral("abc"), false, QStringLiteral("defghi汐"),
         QStringLiteral("abcdefghi")},
        {"a pair outside the basic plane", QStringLiteral("岬野県"), false, QStringLiteral("𠮷𠮷𠮷𠮷𠮷"),
         QStringLiteral("岬野県𠮷𠮷𠮷𠮷")},
        {"an apostrophe and a tab dropped", QStringLiteral("岬"), false, QStringLiteral("汐'見\t市港町"),
         QStringLiteral("岬汐見市港")},
    };
    for (const Case &c : cases) {
        for (EntryRoute route : kb::test::routesInto(m_name)) {
            if (route == EntryRoute::TypedKeys || route == EntryRoute::InputMethod
                || ((route == EntryRoute::Drop || route == EntryRoute::MiddleClick) && c.overAll))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + kb::test::routeName(route).toStdString());
            kb::setAnsiByteLimit(m_name, 10);
            m_name->setText(QString());
            m_name->setFocus();
            m_name->insert(c.typed);
            QTest::keyClick(m_name, Qt::Key_Home);
            QTest::keyClick(m_name, Qt::Key_End);
            if (c.overAll)
                m_name->selectAll();
            kb::test::bring(m_name, c.brought, route);
            EXPECT_EQ(m_name->text(), c.kept);
            EXPECT_EQ(told(), 1);
            QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(m_name->text(), c.typed);
            QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(m_name->text(), QString());
            QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            EXPECT_EQ(m_name->text(), c.kept);
            EXPECT_EQ(told(), 0);
        }
    }
    // A paste with no room left keeps nothing, tells so, and leaves the typing as its last step.
    m_name->setText(QString());
    m_name->insert(QStringLiteral("岬野県汐見"));
    kb::test::bring(m_name, QStringLiteral("市"), EntryRoute::ShiftInsert);
    EXPECT_EQ(m_name->text(), QStringLiteral("岬野県汐見"));
    EXPECT_EQ(told(), 1);
    QTest::keyClick(m_name, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_name->text(), QString());

    // A multi-line box, a line break counting two bytes.
    kb::setAnsiByteLimit(box, 10);
    for (EntryRoute route : {EntryRoute::CtrlV, EntryRoute::ShiftInsert, EntryRoute::MenuPaste, EntryRoute::Drop}) {
        SCOPED_TRACE(kb::test::routeName(route).toStdString());
        box->setPlainText(QString());
        box->setFocus();
        box->insertPlainText(QStringLiteral("腰"));
        box->moveCursor(QTextCursor::Start);
        box->moveCursor(QTextCursor::End);
        kb::test::bring(box, QStringLiteral("痛\n右膝の痛み"), route);
        EXPECT_EQ(kb::storedPlainText(box), QStringLiteral("腰痛\r\n右膝"));
        EXPECT_EQ(told(), 1);
        box->undo();
        EXPECT_EQ(box->toPlainText(), QStringLiteral("腰"));
        box->undo();
        EXPECT_EQ(box->toPlainText(), QString());
    }
    kb::MessageService::reset();
}

// A box showing a text set from code past its character limit (its own
// formatted value, a stored figure) keeps the limit and its undo history:
// deleting from the text is undone, typing past the limit is refused, and a
// paste over it is cut to the limit as one step.
TEST_F(EntryWindowTest, ALimitStaysWhateverTheBoxShows)
{
    kb::installApostropheFilter(m_window);
    kb::setCharacterLimit(m_last, 5);
    kb::setTextPastLimit(m_last, QStringLiteral("100.00"));
    EXPECT_EQ(m_last->text(), QStringLiteral("100.00"));
    m_last->setFocus();
    QTest::keyClick(m_last, Qt::Key_End);
    QTest::keyClicks(m_last, QStringLiteral("7"));
    EXPECT_EQ(m_last->text(), QStringLiteral("100.00"));
    QTest::keyClick(m_last, Qt::Key_Backspace);
    QTest::keyClick(m_last, Qt::Key_Backspace);
    EXPECT_EQ(m_last->text(), QStringLiteral("100."));
    QTest::keyClicks(m_last, QStringLiteral("78"));
    EXPECT_EQ(m_last->text(), QStringLiteral("100.7"));
    const auto undo = [this] { QTest::keyClick(m_last, Qt::Key_Z, Qt::ControlModifier); };
    undo();
    EXPECT_EQ(m_last->text(), QStringLiteral("100."));
    undo();
    EXPECT_EQ(m_last->text(), QStringLiteral("100.00"));
    m_last->selectAll();
    kb::test::bring(m_last, QStringLiteral("9876543"), kb::test::EntryRoute::CtrlV);
    EXPECT_EQ(m_last->text(), QStringLiteral("98765"));
    undo();
    EXPECT_EQ(m_last->text(), QStringLiteral("100.00"));
    EXPECT_EQ(kb::characterLimit(m_last), 5);
    // A text within the limit set from code gives the box its own length back.
    m_last->setText(QStringLiteral("1.00"));
    EXPECT_EQ(m_last->maxLength(), 5);
}

// A text set from code over one past the box's limit reaches whoever follows
// the box once, as it is: never cut to the limit on the way.
TEST_F(EntryWindowTest, ATextSetOverOnePastTheLimitComesWhole)
{
    kb::setCharacterLimit(m_last, 8);
    kb::setTextPastLimit(m_last, QStringLiteral("123456789"));
    QStringList seen;
    QObject::connect(m_last, &QLineEdit::textChanged, m_last, [&seen](const QString &text) { seen.append(text); });
    kb::setTextPastLimit(m_last, QStringLiteral("12346789"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("12346789")});
    EXPECT_EQ(m_last->maxLength(), 8);
    kb::setTextPastLimit(m_last, QStringLiteral("1234567890"));
    EXPECT_EQ(m_last->text(), QStringLiteral("1234567890"));
    EXPECT_EQ(seen.size(), 2);
}


// A box with the focus and typed text sends its last events from ~QWidget,
// after ~QLineEdit: none of its filters touches it as a line edit then
// (the sanitizers' check of the dynamic type catches it).
TEST_F(EntryWindowTest, ABoxDestroyedWithTheFocusIsNotTouched)
{
    kb::installApostropheFilter(m_window);
    kb::installSelectOnFocus({m_code, m_name, m_last});
    kb::setCharacterLimit(m_code, 4);
    kb::setAnsiByteLimit(m_name, 10);
    kb::filterBroughtText(m_last, [](const QString &text) { return text; });
    for (QLineEdit *box : {m_code, m_name, m_last}) {
        box->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(box, QStringLiteral("12"));
        ASSERT_TRUE(box->hasFocus());
        delete box;
    }
    EXPECT_EQ(m_window->findChildren<QLineEdit *>().size(), 0);
}

} // namespace

// The margin window: start-up on the first form, the keys of its boxes, the
// leaving of a box and the save with its checks.
#include "common/apppaths.h"
#include "masters/margins/mein_frm.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "testsupport/entrycheck.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::margins;

namespace {

// The helpers work on the newest window, windows.back(), so a test calls start() before it uses
// them. Members are destroyed in reverse order: the windows go first, while the install with their
// INI file still exists.
class MarginWindowTest : public ::testing::Test, public test::ScriptedProgram
{
protected:
    // The body runs after the members are built, so the install exists by the time
    // GetApplicationPath() is called.
    MarginWindowTest() { GetApplicationPath(); }

    // Gives null when the window refuses to start, as the second-instance test relies on.
    MEIN_Frm *start() { return test::startWindow(windows); }
    // Widgets are found by the object names that buildWindow() and marginBox() set, so a name
    // changed there has to be changed in these tests too; findChild gives null for an unknown one.
    QComboBox *types() { return windows.back()->findChild<QComboBox *>(QStringLiteral("帳票種類")); }
    QLineEdit *box(const char *name) { return windows.back()->findChild<QLineEdit *>(QString::fromUtf8(name)); }
    QString hint(const char *name) { return windows.back()->findChild<QLabel *>(QString::fromUtf8(name))->text(); }
    // Reads the file itself and not the window, with "NG" for a missing key. The member shares its
    // name with the namespace ini, but before "::" the language looks only for namespaces, types
    // and templates, so the call inside still reaches the namespace.
    QString ini(const char *section, const char *key)
    {
        QString value;
        ini::getProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("NG"), value, 20,
                              install.marginIniPath());
        return value;
    }
    // The window reads the margins of a form only when that form becomes the chosen one, so this
    // has to come before start() or choose() to be seen.
    void setIni(const char *section, const char *key, const char *value)
    {
        ini::writeProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QString::fromUtf8(value),
                                install.marginIniPath());
    }
    // findText gives -1 for an unknown name, which clears the choice. Choosing the form that is
    // already current sends no change signal, so its margins are not read again.
    void choose(const char *form) { types()->setCurrentIndex(types()->findText(QString::fromUtf8(form))); }
    // Selecting everything first makes the typed text replace the old one. With an empty text no
    // key is sent, so the box keeps what it showed.
    void type(const char *name, const char *text)
    {
        // Taking the focus here also makes the box that had it go through its leaving, which puts
        // its text into the two-decimal form.
        box(name)->setFocus();
        box(name)->selectAll();
        QTest::keyClicks(box(name), QString::fromUtf8(text));
    }
    void saveWithF12(QWidget *from)
    {
        // The answer is queued before the key is sent, because save() puts its question while that
        // key is being handled.
        MessageService::queueAnswer(MsgResult::Yes);
        QTest::keyClick(from, Qt::Key_F12);
    }

    test::TestInstall install;
    std::vector<std::unique_ptr<MEIN_Frm>> windows;
};

TEST_F(MarginWindowTest, StartsOnTheFirstFormWithItsMarginsAndHints)
{
    // Written before start(), which reads the first form's margins. The stored "1.5" comes out as
    // "1.50" in the box.
    setIni("施術録(表面)", "TOPMARGIN", "1.5");
    setIni("施術録(表面)", "BOTTOMMARGIN", "0.25");
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(windows.back()->windowTitle(), QStringLiteral("印字位置"));
    EXPECT_EQ(types()->count(), 16);
    EXPECT_EQ(types()->currentText(), QStringLiteral("施術録(表面)"));
    EXPECT_EQ(box("上部余白")->text(), QStringLiteral("1.50"));
    EXPECT_EQ(box("左端余白")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(box("下部余白")->text(), QStringLiteral("0.25"));
    EXPECT_FALSE(box("下部余白")->isVisible());
    EXPECT_EQ(hint("上部基準"), QStringLiteral("※2.00cm以内 (基準値 1.00cm)"));
    choose("同意書");
    EXPECT_EQ(hint("上部基準"), QStringLiteral("※4.00cm以内 (基準値 3.00cm)"));
    EXPECT_EQ(hint("左端基準"), QStringLiteral("※3.60cm以内 (基準値 2.60cm)"));
    // The sixth character, "5", finds the box full. The text stays "1.234" and is not rounded yet,
    // since the box still has the focus.
    type("上部余白", "1.2345");
    EXPECT_EQ(box("上部余白")->text(), QStringLiteral("1.234")); // five characters at most
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(MarginWindowTest, MissingSectionShowsFourBoxesAndCreatesItsKeys)
{
    // The file is cut down to one key of another form, so the first form has no section at all
    // when start() reads it.
    QFile file(install.marginIniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[同意書]\r\nTOPMARGIN=3.00\r\n");
    file.close();
    ASSERT_NE(start(), nullptr);
    QStringList texts;
    for (const MessageRequest &m : MessageService::shown()) {
        texts << m.text;
        EXPECT_EQ(m.title, QStringLiteral("初期化失敗"));
    }
    // One message for each key, in the order chooseReportType() reads them; the hidden bottom and
    // right margins are read and reported as well.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("INIファイル初期化に失敗しました。\r\n(施術録(表面)-TOPMARGIN)"),
                                  QStringLiteral("INIファイル初期化に失敗しました。\r\n(施術録(表面)-LEFTMARGIN)"),
                                  QStringLiteral("INIファイル初期化に失敗しました。\r\n(施術録(表面)-BOTTOMMARGIN)"),
                                  QStringLiteral("INIファイル初期化に失敗しました。\r\n(施術録(表面)-RIGHTMARGIN)")}));
    // The keys are created with the default "0" as it is, while the box shows the same value as
    // "0.00".
    for (const char *key : {"TOPMARGIN", "LEFTMARGIN", "BOTTOMMARGIN", "RIGHTMARGIN"})
        EXPECT_EQ(ini("施術録(表面)", key), QStringLiteral("0")) << key;
    EXPECT_EQ(box("上部余白")->text(), QStringLiteral("0.00"));
    EXPECT_EQ(fatalExits, 0);
}

TEST_F(MarginWindowTest, KeysFilterTheBoxesAndMoveAlongTheChain)
{
    ASSERT_NE(start(), nullptr);
    // The letters, the minus and the comma are dropped one by one by the event filter, which
    // leaves "1.5".
    type("上部余白", "1a-,.5x");
    EXPECT_EQ(box("上部余白")->text(), QStringLiteral("1.5"));
    QTest::keyClick(box("上部余白"), Qt::Key_Return);
    EXPECT_EQ(test::focusName(), QStringLiteral("左端余白"));
    // Leaving the box put it into its two-decimal form.
    EXPECT_EQ(box("上部余白")->text(), QStringLiteral("1.50"));
    // Enter goes back and forth between the two visible boxes; from the left one it returns to the
    // top and does not go on to the list.
    QTest::keyClick(box("左端余白"), Qt::Key_Return);
    EXPECT_EQ(test::focusName(), QStringLiteral("上部余白"));
    QTest::keyClick(box("上部余白"), Qt::Key_Escape);
    EXPECT_EQ(test::focusName(), QStringLiteral("帳票種類"));
    QTest::keyClick(types(), Qt::Key_Return);
    EXPECT_EQ(test::focusName(), QStringLiteral("上部余白"));
    // Taking the focus selected the whole text, so the single Backspace below empties the box.
    EXPECT_EQ(box("上部余白")->selectedText(), QStringLiteral("1.50"));
    QTest::keyClick(box("上部余白"), Qt::Key_Backspace);
    EXPECT_TRUE(box("上部余白")->text().isEmpty());
}

TEST_F(MarginWindowTest, SaveWritesTwoDecimalsAndResetsTheWindow)
{
    ASSERT_NE(start(), nullptr);
    // The empty left margin types nothing, so the second row saves the stored "0.00" still in the
    // box. The ".75" of the third row gets its leading zero on the way to the file.
    const struct { const char *form, *top, *left, *savedTop, *savedLeft; } cases[] = {
        {"レセプト", "0.5", "1", "0.50", "1.00"},
        {"施術録(表面)", "2", "", "2.00", "0.00"},
        {"後高・申請集計表", "0", ".75", "0.00", "0.75"},
    };
    for (const auto &c : cases) {
        choose(c.form);
        type("上部余白", c.top);
        type("左端余白", c.left);
        // The left box still has the focus, so leaving it has not formatted its text; the two
        // decimals in the file come from save() itself.
        saveWithF12(box("左端余白"));
        EXPECT_EQ(ini(c.form, "TOPMARGIN"), QString::fromUtf8(c.savedTop)) << c.form;
        EXPECT_EQ(ini(c.form, "LEFTMARGIN"), QString::fromUtf8(c.savedLeft)) << c.form;
        // Setting the index to -1 runs chooseReportType(), which clears the boxes and the hints
        // and stops there because no form is chosen.
        EXPECT_EQ(types()->currentIndex(), -1);
        // The focus moves to the list after the choice is cleared. leaveBox() does nothing without
        // a form; otherwise the empty text would come back as "0.00".
        EXPECT_TRUE(box("上部余白")->text().isEmpty());
        EXPECT_TRUE(hint("左端基準").isEmpty());
        EXPECT_EQ(test::focusName(), QStringLiteral("帳票種類"));
    }
    // The bottom margin is never written.
    EXPECT_EQ(ini("レセプト", "BOTTOMMARGIN"), QStringLiteral("0.00"));
    EXPECT_EQ(MessageService::shown().size(), 3); // the three questions
}

// 100 and 104 keep their whole form when the box is left, so the save refuses
// them instead of storing 0.00 or 4.00.
TEST_F(MarginWindowTest, ValuesOfHundredOrMoreAreRefusedAfterLeavingTheBox)
{
    ASSERT_NE(start(), nullptr);
    choose("領収書");
    // Both values are past the range here. The next type() moves the focus and so turns this one
    // into "100.00".
    type("上部余白", "100");
    type("左端余白", "104");
    EXPECT_EQ(box("上部余白")->text(), QStringLiteral("100.00"));
    QTest::keyClick(box("左端余白"), Qt::Key_Tab);
    EXPECT_EQ(box("左端余白")->text(), QStringLiteral("104.00"));

    const QString range = QStringLiteral("0～99.99の間の数値を入力してください。\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    // With both boxes out of range the top one is named first, and only one message follows the
    // question.
    saveWithF12(types());
    EXPECT_EQ(MessageService::lastShown().text, range.arg(QStringLiteral("100.00")));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("入力エラー"));
    EXPECT_EQ(test::focusName(), QStringLiteral("上部余白"));
    // 1 is exactly the top limit of this form and passes, so the second save gets as far as the
    // left box.
    type("上部余白", "1");
    saveWithF12(box("上部余白"));
    EXPECT_EQ(MessageService::lastShown().text, range.arg(QStringLiteral("104.00")));
    EXPECT_EQ(test::focusName(), QStringLiteral("左端余白"));
    // 4.01 is inside 0 to 99.99 but over this form's left limit of 4.00, so the limit message
    // comes in place of the range message.
    type("左端余白", "4.01");
    saveWithF12(box("左端余白"));
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("左余白が制限値を超えています。\r\n(左余白は、4.00 cm以内で指定して下さい)"));
    // Both margins are checked before either is written, so the accepted top margin of 1 has not
    // reached the file either.
    EXPECT_EQ(ini("領収書", "TOPMARGIN"), QStringLiteral("0.00"));
    EXPECT_EQ(ini("領収書", "LEFTMARGIN"), QStringLiteral("0.00"));
    // The refused values stay in their boxes.
    EXPECT_EQ(box("左端余白")->text(), QStringLiteral("4.01"));
}

// A stored margin its box does not take (below zero, past 99.99, as every
// reader of the file reads it) shows whole, stays so when the box is left,
// and the save refuses it naming its value, with nothing written: never
// shown or saved as another margin without a word.
TEST_F(MarginWindowTest, AStoredMarginTheBoxDoesNotTakeIsShownWholeAndRefused)
{
    const QString range = QStringLiteral("0～99.99の間の数値を入力してください。\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    const struct
    {
        // A negative margin shows just as it is stored, while 150 is shown with its two decimals.
        const char *stored, *shown;
    } cases[] = {{"-3", "-3"}, {"-0.5", "-0.5"}, {"150", "150.00"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored);
        const QString shown = QString::fromUtf8(c.shown);
        setIni("領収書", "TOPMARGIN", c.stored);
        // The window of the previous round has to be gone first, since start() is refused while
        // another one is open.
        windows.clear();
        ASSERT_NE(start(), nullptr);
        choose("領収書");
        EXPECT_EQ(box("上部余白")->text(), shown);
        box("上部余白")->setFocus();
        // leaveBox() reformats only a text that has undo steps or passes isMarginText(). The
        // stored "-3" was not typed, so Tab must leave it as it is.
        QTest::keyClick(box("上部余白"), Qt::Key_Tab);
        EXPECT_EQ(box("上部余白")->text(), shown);
        saveWithF12(box("左端余白"));
        EXPECT_EQ(MessageService::lastShown().text, range.arg(shown));
        EXPECT_EQ(test::focusName(), QStringLiteral("上部余白"));
        // The file keeps the text as stored, so the third round expects "150" here and not the
        // "150.00" of the box.
        EXPECT_EQ(ini("領収書", "TOPMARGIN"), QString::fromUtf8(c.stored));
    }
}

TEST_F(MarginWindowTest, QuestionFirstThenTheChoiceOfAForm)
{
    ASSERT_NE(start(), nullptr);
    type("上部余白", "1");
    MessageService::queueAnswer(MsgResult::No);
    QTest::keyClick(box("上部余白"), Qt::Key_F12);
    // After the answer No there is just the question: no check runs and nothing is written.
    EXPECT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("レポートの印字位置を行います。よろしいですか？"));
    EXPECT_EQ(ini("施術録(表面)", "TOPMARGIN"), QStringLiteral("0.00"));

    types()->setCurrentIndex(-1);
    saveWithF12(types());
    // The question of the first save, the question of the second, then the refusal: save() asks
    // before it looks at whether a form is chosen.
    ASSERT_EQ(MessageService::shown().size(), 3);
    EXPECT_EQ(MessageService::shown()[1].title, QStringLiteral("印字位置"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("帳票種類を選択してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("入力エラー"));
    EXPECT_EQ(test::focusName(), QStringLiteral("帳票種類"));
}

TEST_F(MarginWindowTest, FailedWritesShowTheirBoxesAndStillResetTheWindow)
{
    ASSERT_NE(start(), nullptr);
    // The form is chosen while the file can still be read, so the messages below come from the
    // writes alone.
    choose("まる福");
    type("上部余白", "0.5");
    // The INI can no longer be written.
    ASSERT_TRUE(QFile::remove(install.marginIniPath()));
    // A directory under the file's own name makes writing to it fail.
    ASSERT_TRUE(QDir().mkdir(install.marginIniPath()));
    saveWithF12(box("上部余白"));
    QStringList texts;
    for (const MessageRequest &m : MessageService::shown())
        texts << m.text;
    // Both keys are reported, so a failed top margin does not keep the left one from being tried.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("レポートの印字位置を行います。よろしいですか？"),
                                  QStringLiteral("INIファイル初期化に失敗しました。\r\n(まる福-TOPMARGIN)"),
                                  QStringLiteral("INIファイル初期化に失敗しました。\r\n(まる福-LEFTMARGIN)")}));
    EXPECT_EQ(types()->currentIndex(), -1);
    EXPECT_EQ(fatalExits, 0);
}

TEST_F(MarginWindowTest, SecondInstanceIsRefused)
{
    ASSERT_NE(start(), nullptr);
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『印字位置』は既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    // The refusal concerns the newcomer only; the first window stays open.
    EXPECT_TRUE(windows.front()->isVisible());
}

// A box showing its own two-decimal form past five characters ("100.00")
// keeps its limit and its undo history: deleting from it is undone, typing
// past five characters is refused, and a paste over it is cut to five
// characters as one step of the undo history by every route a paste takes,
// the paste key Ctrl+V as the menu's 貼り付け; a paste beside it has no room.
TEST_F(MarginWindowTest, AFormPastFiveCharactersKeepsTheLimitAndTheUndoHistory)
{
    using test::EntryRoute;
    ASSERT_NE(start(), nullptr);
    choose("領収書");
    QLineEdit *top = box("上部余白");
    // Brings the box to "100.00" with the focus in it and its text selected: Enter leaves the box,
    // which formats it, and setFocus() comes back. An ASSERT inside a lambda ends only the lambda,
    // not the test around it.
    const auto showHundred = [&] {
        // A box's menu takes the activation with it.
        windows.back()->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(windows.back().get()));
        type("上部余白", "100");
        QTest::keyClick(top, Qt::Key_Return);
        ASSERT_EQ(top->text(), QStringLiteral("100.00"));
        top->setFocus();
    };
    showHundred();
    // End drops the selection, so Backspace takes only the last zero. The "100.0" left over is
    // already five characters long, so the 7 typed next has no room.
    QTest::keyClick(top, Qt::Key_End);
    QTest::keyClick(top, Qt::Key_Backspace);
    EXPECT_EQ(top->text(), QStringLiteral("100.0"));
    QTest::keyClicks(top, QStringLiteral("7"));
    EXPECT_EQ(top->text(), QStringLiteral("100.0"));
    top->undo();
    EXPECT_EQ(top->text(), QStringLiteral("100.00"));
    QTest::keyClicks(top, QStringLiteral("7"));
    EXPECT_EQ(top->text(), QStringLiteral("100.00"));

    // Typed keys and the input method are no pastes and are left out. Each remaining route starts
    // again from a selected "100.00".
    for (const EntryRoute route : test::routesInto(top)) {
        if (route == EntryRoute::TypedKeys || route == EntryRoute::InputMethod)
            continue;
        SCOPED_TRACE(test::routeName(route).toStdString());
        showHundred();
        ASSERT_EQ(top->selectedText(), QStringLiteral("100.00"));
        test::bring(top, QStringLiteral("9876543"), route);
        // The middle button and a drop go in beside the selection.
        const bool over = route == EntryRoute::CtrlV || route == EntryRoute::ShiftInsert || route == EntryRoute::MenuPaste;
        // Over the selection, "9876543" is cut to its first five characters. Beside it, the six
        // characters of "100.00" already exceed the limit, so nothing goes in.
        EXPECT_EQ(top->text(), over ? QStringLiteral("98765") : QStringLiteral("100.00"));
        // One undo has to be enough to bring "100.00" back, so removing the old text and inserting
        // the new one count as a single step.
        top->undo();
        EXPECT_EQ(top->text(), QStringLiteral("100.00"));
    }
}

} // namespace

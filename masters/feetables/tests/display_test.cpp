/*
 * Checks the fee-table windows from the user's side: how a cell's text changes form, where focus
 * and row colour go, what a cell accepts, and how a start or a save is refused. Most tests start a
 * window through FeeTablesEnv on a fresh installation, send real key and mouse events to its
 * cells, then read back cell text, palette, scripted message boxes or table rows. Database and INI
 * changes must be made before env.start(), because the start-up reads them into the cells. The
 * environment owns the windows, so the plain pointers used here are valid only while it lives.
 */
#include "feetablesenv.h"

#include "masters/feetables/celltext.h"
#include "masters/feetables/feetableprogram.h"

#include "testsupport/entrycheck.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStatusBar>

namespace {

using namespace kb;
using namespace kb::feetables;
using kb::test::focusName;

// The highlight is checked by colour: yellow for a cell of the entered row, white for a cell
// outside it.
const QColor Yellow(255, 255, 192);
const QColor White(255, 255, 255);

// The highlight is read from the palette's Base role. The name must be one of the window's cells,
// since cell() returns null for an unknown name and the result is used at once.
QColor background(FeeTableWindow *w, const QString &cell)
{
    return w->cell(cell)->palette().color(QPalette::Base);
}

// The forms differ in two ways: separators and the treatment of 0. Load and display write 2750 as
// 2,750, edit and save drop the comma; load and save keep 0, edit and display empty it. Empty text
// stays empty in all four.
TEST(CellText, TheFourFormsAndTheSaveValue)
{
    struct Case
    {
        QString text;
        QString load, edit, display, save;
    };
    const QList<Case> cases = {
        {QStringLiteral("0"), QStringLiteral("0"), QString(), QString(), QStringLiteral("0")},
        {QString(), QString(), QString(), QString(), QString()},
        {QStringLiteral("2750"), QStringLiteral("2,750"), QStringLiteral("2750"), QStringLiteral("2,750"), QStringLiteral("2750")},
        {QStringLiteral("2,750"), QStringLiteral("2,750"), QStringLiteral("2750"), QStringLiteral("2,750"), QStringLiteral("2750")},
        {QStringLiteral("1234567890"), QStringLiteral("1,234,567,890"), QStringLiteral("1234567890"),
         QStringLiteral("1,234,567,890"), QStringLiteral("1234567890")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(formatCellText(c.text, QString::fromUtf16(LoadFormat)), c.load) << qPrintable(c.text);
        EXPECT_EQ(formatCellText(c.text, QString::fromUtf16(EditFormat)), c.edit) << qPrintable(c.text);
        EXPECT_EQ(formatCellText(c.text, QString::fromUtf16(DisplayFormat)), c.display) << qPrintable(c.text);
        EXPECT_EQ(formatCellText(c.text, QString::fromUtf16(SaveFormat)), c.save) << qPrintable(c.text);
    }
    // Amounts are read through the separators, so 2,750 gives 2750 yen, and an empty cell counts
    // as no money.
    EXPECT_EQ(cellAmount(QStringLiteral("2,750")), Money::fromYen(2750));
    EXPECT_EQ(cellAmount(QString()), Money());
    // Zero for the checks is the number of the leading digits.
    EXPECT_TRUE(isZeroCell(QString()));
    EXPECT_TRUE(isZeroCell(QStringLiteral("000")));
    EXPECT_FALSE(isZeroCell(QStringLiteral("2,750")));
    EXPECT_DOUBLE_EQ(cellDistance(QStringLiteral("0.1")), 0.1);
    EXPECT_DOUBLE_EQ(cellDistance(QStringLiteral("16.0")), 16.0);
    EXPECT_DOUBLE_EQ(cellDistance(QString()), 0.0);
}

// Each test gets its own installation with known amounts in the massage table and a window already
// started on it.
class MassageScreen : public ::testing::Test
{
protected:
    // The amounts are written before the window starts. 2750 is long enough to show a separator, 0
    // shows the difference between the load and edit forms, and 1234 against 999 tells which row
    // feeds the add-on cell. A failed ASSERT here keeps the test body from running with a null
    // window.
    void SetUp() override
    {
        Database db = env.db();
        db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET 通所=2750, 訪問1=0, 変形徒手料金=1234 WHERE 料金FLG=0 AND 部位数=1"));
        // The add-on cells show the key-1 row only.
        db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET 変形徒手料金=999 WHERE 部位数=2"));
        window = env.start(massageProgram());
        ASSERT_NE(window, nullptr);
    }

    test::FeeTablesEnv env;
    FeeTableWindow *window = nullptr;
};

// Follows one cell after another through load, edit and display form while the focus moves along a
// row, to the next row, to an add-on cell and into the other grid.
TEST_F(MassageScreen, LoadFocusAndHighlight)
{
    FeeTableWindow *w = window;
    // The first cell has the focus in its editing form, its row highlighted.
    EXPECT_EQ(focusName(), QStringLiteral("通所_0"));
    // Entering took the separator out of the loaded 2,750 and selected the whole text, so typing
    // replaces the amount.
    EXPECT_EQ(w->cell(QStringLiteral("通所_0"))->text(), QStringLiteral("2750"));
    EXPECT_EQ(w->cell(QStringLiteral("通所_0"))->selectedText(), QStringLiteral("2750"));
    // This cell has not been entered yet, so it still shows the loaded 0; the add-on cell likewise
    // keeps its separator.
    EXPECT_EQ(w->cell(QStringLiteral("訪問1_0"))->text(), QStringLiteral("0"));
    EXPECT_EQ(w->cell(QStringLiteral("変形徒手"))->text(), QStringLiteral("1,234"));
    for (const QString &c : rowCells(massageProgram(), Grid::Ordinary, 0))
        EXPECT_EQ(background(w, c), Yellow) << qPrintable(c);
    EXPECT_EQ(background(w, QStringLiteral("通所_1")), White);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_TRUE(w->findChild<QStatusBar *>(QStringLiteral("StatusBar"))->currentMessage().isEmpty());

    // Return moves on to 訪問1_0 in the same row. The cell left behind goes to its display form,
    // 2,750.
    QTest::keyClick(w->cell(QStringLiteral("通所_0")), Qt::Key_Return);
    EXPECT_EQ(w->cell(QStringLiteral("通所_0"))->text(), QStringLiteral("2,750"));
    EXPECT_EQ(w->cell(QStringLiteral("訪問1_0"))->text(), QString()); // a loaded 0 empties on focus
    EXPECT_EQ(background(w, QStringLiteral("通所_0")), Yellow);        // same row still
    // Down leaves row 0 for row 1. The emptied cell stays empty, because the display form of an
    // empty text is empty too, and the 0 does not come back.
    QTest::keyClick(w->cell(QStringLiteral("訪問1_0")), Qt::Key_Down);
    EXPECT_EQ(w->cell(QStringLiteral("訪問1_0"))->text(), QString());
    EXPECT_EQ(background(w, QStringLiteral("通所_0")), White);
    EXPECT_EQ(background(w, QStringLiteral("訪問4_1")), Yellow);

    // An add-on cell colours only itself.
    w->cell(QStringLiteral("温罨法"))->setFocus();
    EXPECT_EQ(background(w, QStringLiteral("温罨法")), Yellow);
    EXPECT_EQ(background(w, QStringLiteral("変形徒手")), White);
    EXPECT_EQ(background(w, QStringLiteral("訪問1_1")), White);
    // Leaving the add-on cell takes its colour away, and the whole row of the
    // workers'-compensation grid lights up, seen here at another cell of row 2.
    w->cell(QStringLiteral("労災_通所_2"))->setFocus();
    EXPECT_EQ(background(w, QStringLiteral("温罨法")), White);
    EXPECT_EQ(background(w, QStringLiteral("労災_初回_2")), Yellow);
}

// A cell that shows its amount with separators (「2,750」) takes its edit
// form without them once a click has given it the focus: the click lands
// beside the digits it fell between as shown, a digit typed next goes there,
// and a drag selects the digits it covered; in every such cell of every
// program.
void checkClicksBesideTheDigits(FeeTableWindow *w, const FeeTableProgram &program, int *checked)
{
    for (const CellInfo &c : program.cells) {
        QLineEdit *cell = w->cell(c.name);
        const QString shown = cell->text();
        // The focused cell is in its edit form already, a locked or disabled one takes no typing,
        // and without a separator the shown and edited positions are the same, so none of these
        // can show the shift.
        if (cell->hasFocus() || !cell->isEnabled() || cell->isReadOnly() || !shown.contains(u','))
            continue;
        SCOPED_TRACE(c.name.toStdString() + " " + shown.toStdString());
        const QString edit = QString(shown).remove(u',');
        // For 2,750 the comma is at 1, so at is 2 and digits is 1: a click right of the comma must
        // leave the caret at 1 in 2750, and a typed 9 then gives 29750.
        const int at = int(shown.indexOf(u',')) + 1; // just after the first separator
        const int digits = at - 1;
        // ASSERT ends only this helper, not the calling test; the cell is then not counted in
        // checked.
        ASSERT_TRUE(test::pressAndDragAcross(cell, at, at));
        EXPECT_EQ(cell->text(), edit);
        EXPECT_EQ(cell->cursorPosition(), digits);
        QTest::keyClick(cell, Qt::Key_9);
        EXPECT_EQ(cell->text(), edit.left(digits) + u'9' + edit.mid(digits));
        // Back to its own amount, the focus elsewhere, then a drag over the
        // digit before the separator and the one after it.
        cell->setText(shown);
        // The focus has to leave, or the next press would land in a cell already in its edit form
        // instead of entering it.
        w->cell(program.firstCell)->setFocus();
        cell->setText(shown);
        // The drag runs over the separator: for 2,750 it goes from 0 to 3, covers 2,7 and must
        // select 27 in the edit form.
        ASSERT_TRUE(test::pressAndDragAcross(cell, at - 2, at + 1));
        EXPECT_EQ(cell->selectedText(), edit.mid(digits - 1, 2));
        w->cell(program.firstCell)->setFocus();
        ++*checked;
    }
}

TEST_F(MassageScreen, TheFirstClickLandsBesideTheDigitsItFallsOn)
{
    int checked = 0;
    checkClicksBesideTheDigits(window, massageProgram(), &checked);
    // The helper skips cells without a separator, so a run that checked nothing would pass
    // unnoticed without this count.
    EXPECT_GE(checked, 1);
    for (const FeeTableProgram *program : {&acupunctureProgram(), &homeVisitProgram()}) {
        // Each further program gets its own installation, and its window goes with it at the end
        // of the round.
        test::FeeTablesEnv other;
        FeeTableWindow *w = other.start(*program);
        ASSERT_NE(w, nullptr);
        checkClicksBesideTheDigits(w, *program, &checked);
    }
}

TEST_F(MassageScreen, OnlyDigitsReachACellTypedOrPasted)
{
    QLineEdit *cell = window->cell(QStringLiteral("通所_1"));
    cell->setFocus();
    // Letters, signs, the point and the space are dropped one key at a time, leaving 12.
    QTest::keyClicks(cell, QStringLiteral("1a-. 2+"));
    // The full-width ３ is a digit to Unicode, yet the cell must refuse it, so the text stays 12.
    // It is sent as a key event that carries only text.
    QKeyEvent wide(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("３"));
    QApplication::sendEvent(cell, &wide);
    EXPECT_EQ(cell->text(), QStringLiteral("12"));
    QTest::keyClick(cell, Qt::Key_Backspace);
    EXPECT_EQ(cell->text(), QStringLiteral("1"));
    // A paste is filtered, not refused as a whole: 3,4x5 -6 brings 3456 behind the 1 that is left,
    // which makes 13456.
    QApplication::clipboard()->setText(QStringLiteral("3,4x5 -6"));
    QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cell->text(), QStringLiteral("13456"));
    // Five characters are in the cell, so of these seven digits the first five fit and 2 and 3 are
    // lost.
    QTest::keyClicks(cell, QStringLiteral("7890123"));
    EXPECT_EQ(cell->text(), QStringLiteral("1345678901")); // ten characters at most
}

// Every other way into a cell brings only the digits of its text, as typing
// does: the paste keys, the middle button's selection (where the desktop has
// one: the test runs under X as well) and an input method's commit; a drop
// brings nothing.
TEST_F(MassageScreen, OnlyDigitsReachACellByAnyRoute)
{
    using kb::test::EntryRoute;
    QList<EntryRoute> routes = {EntryRoute::CtrlV, EntryRoute::ShiftInsert, EntryRoute::Drop, EntryRoute::InputMethod};
    // Under X the selection must be there; otherwise the middle-click route would drop out of the
    // list below without a sign.
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        EXPECT_TRUE(QGuiApplication::clipboard()->supportsSelection());
    }
    if (QGuiApplication::clipboard()->supportsSelection())
        routes << EntryRoute::MiddleClick;
    QLineEdit *cell = window->cell(QStringLiteral("通所_1"));
    for (EntryRoute route : routes) {
        SCOPED_TRACE(kb::test::routeName(route).toStdString());
        cell->setFocus();
        // Every route starts from 9 with the caret behind it. The text is set after the focus, so
        // entering the cell cannot change it.
        cell->setText(QStringLiteral("9"));
        cell->setCursorPosition(1);
        // The text mixes digits with a letter and a character that takes two UTF-16 units; what is
        // left of it is 12, which makes 912.
        kb::test::bring(cell, QStringLiteral("1🙂a2"), route);
        // A cell takes no drops at all.
        EXPECT_EQ(cell->text(), route == EntryRoute::Drop ? QStringLiteral("9") : QStringLiteral("912"));
    }
}

TEST_F(MassageScreen, F12InAnyCellAsksToSaveAndCancelChangesNothing)
{
    // The whole table is kept as text, in rowid order, to compare after the refused save.
    const QStringList before = env.rows(QStringLiteral("SELECT * FROM [M_マッサージ料金] ORDER BY rowid"));
    window->cell(QStringLiteral("労災_訪問2_3"))->setFocus();
    window->cell(QStringLiteral("労災_訪問2_3"))->setText(QStringLiteral("5"));
    // The answer is queued first, because the question comes up while the key press is being
    // handled.
    MessageService::queueAnswer(MsgResult::Cancel);
    QTest::keyClick(window->cell(QStringLiteral("労災_訪問2_3")), Qt::Key_F12);
    // One box means the save stopped at its question: no zero check and no success message
    // followed.
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("データ保存しますが、よろしいですか？"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("データ保存"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Question);
    EXPECT_EQ(env.rows(QStringLiteral("SELECT * FROM [M_マッサージ料金] ORDER BY rowid")), before);
    EXPECT_FALSE(window->hasEnded());
}

// The distance cells take focus and row colour like the others but keep their text: typing,
// Backspace and leaving change nothing, and the decimal stays even while the cell is entered.
TEST(HomeVisitScreen, DistanceCellsAreLockedAndKeepOneDecimal)
{
    test::FeeTablesEnv env;
    FeeTableWindow *w = env.start(homeVisitProgram());
    ASSERT_NE(w, nullptr);
    QLineEdit *start = w->cell(QStringLiteral("開始距離_0"));
    ASSERT_EQ(focusName(), QStringLiteral("開始距離_0"));
    const QString shown = start->text();
    EXPECT_TRUE(shown.contains(u'.')) << qPrintable(shown);
    QTest::keyClicks(start, QStringLiteral("5"));
    QTest::keyClick(start, Qt::Key_Backspace);
    EXPECT_EQ(start->text(), shown);
    EXPECT_EQ(background(w, QStringLiteral("料金_0")), Yellow);
    QTest::keyClick(start, Qt::Key_Return);
    EXPECT_EQ(start->text(), shown);
    // Four characters hold a distance such as 16.0, five hold a fee such as 3,000 with its
    // separator.
    EXPECT_EQ(w->cell(QStringLiteral("開始距離_0"))->maxLength(), 4);
    EXPECT_EQ(w->cell(QStringLiteral("交付料"))->maxLength(), 5);
}

// Both failures must show their box and end the program once, counted in fatalExits, with no
// window returned. Each has its own installation.
TEST(StartUp, FailuresEndTheProgramAfterTheirBox)
{
    {
        test::FeeTablesEnv env;
        QFile ini(env.install->envIniPath());
        // Truncating the file leaves just this one section and key, which is too little for the
        // start-up.
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[PERSON]\r\nNO=1\r\n");
        ini.close();
        EXPECT_EQ(env.start(massageProgram()), nullptr);
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("INIファイル初期化に失敗しました。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
        EXPECT_EQ(env.fatalExits, 1);
    }
    {
        test::FeeTablesEnv env;
        Database db = env.db();
        // A NULL fee is not taken as 0: the start-up fails, and its box names the column.
        db.exec(QStringLiteral("UPDATE [M_鍼灸料金] SET 通所=NULL WHERE 術数=2"));
        db.close();
        EXPECT_EQ(env.start(acupunctureProgram()), nullptr);
        EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("通所")));
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
        EXPECT_EQ(env.fatalExits, 1);
    }
}

// The refusal is no fatal end: the second window goes, the first keeps running, and fatalExits
// stays 0. The lock is per program, so the acupuncture window still starts beside it.
TEST(StartUp, ASecondCopyIsRefusedAndTheFirstStays)
{
    // Two programs are run because their refusal texts differ: only the massage one puts its title
    // in 『』.
    for (const FeeTableProgram *program : {&massageProgram(), &homeVisitProgram()}) {
        test::FeeTablesEnv env;
        FeeTableWindow *first = env.start(*program);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(env.start(*program), nullptr);
        const MessageRequest refused = MessageService::lastShown();
        EXPECT_EQ(refused.text, program == &massageProgram() ? QStringLiteral("『単価表（手技）』は既に開かれています。")
                                                              : QStringLiteral("単価表（出張）は既に開かれています。"));
        EXPECT_EQ(refused.title, QStringLiteral("ロードエラー"));
        EXPECT_EQ(refused.icon, MsgIcon::Exclamation);
        EXPECT_EQ(env.windows.size(), 1u); // the refused copy's window was never shown, and went
        EXPECT_FALSE(first->hasEnded());
        EXPECT_EQ(env.fatalExits, 0);
        // Another program runs beside it.
        EXPECT_NE(env.start(acupunctureProgram()), nullptr);
    }
}

} // namespace

// Modes, the window's keys and leaving a sheet.
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/tests/screenfixture.h"

#include <QLabel>
#include <QPushButton>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QClipboard>
#include <QRadioButton>
#include <QTimer>

namespace kb::sheet {
namespace {

// Ids are counted within four digits: with 0041 and 10000 stored, the next one is 0042, where a
// plain maximum would give 10001. The rest of the test walks through the defaults a new sheet
// shows, the calendar page it prepares without showing, and the thirty work rows it leaves behind.
TEST(SheetModes, NewSheetTakesTheNextIdAndItsDefaults)
{
    test::ScreenEnv env;
    env.addInstitution(2, QStringLiteral("汐見 次郎"));
    env.insertSheet(QStringLiteral("0041"), {{QStringLiteral("機関ID"), 2}});
    env.insertSheet(QStringLiteral("10000"));
    ASSERT_TRUE(env.start());
    {
        // Whatever the work table held before, mode 1 leaves thirty empty rows.
        Database work = env.install->openWork(false);
        // Row 31 lies just past the thirty that are kept, so a reset that only blanked rows 1 to
        // 30 would leave it and the size check below would see 31 rows. The braces close this
        // connection before the mode is chosen.
        work.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(31,'残り')"));
    }
    env.chooseMode(1);
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0042"));
    EXPECT_FALSE(env.edit(QStringLiteral("患者ID"))->isEnabled());
    EXPECT_TRUE(env.window().editing());
    EXPECT_TRUE(env.window().neverStored());
    EXPECT_FALSE(env.list(QStringLiteral("処理区分"))->isEnabled());
    EXPECT_EQ(env.list(QStringLiteral("まる福"))->currentText(), QStringLiteral("なし"));
    EXPECT_EQ(env.list(QStringLiteral("保険種別"))->currentIndex(), 0);
    // The list and the values behind the window are compared, since choosing index 0 from code has
    // to reach mainValues as well as the screen.
    EXPECT_EQ(env.window().mainValues().保険種別CD, env.list(QStringLiteral("保険種別"))->itemData(0).toString());
    EXPECT_EQ(env.list(QStringLiteral("続柄"))->currentIndex(), 0);
    // Unlike the lists above, this one starts with nothing selected, which is what index -1 means
    // in Qt.
    EXPECT_EQ(env.list(QStringLiteral("マッサージ部位数"))->currentIndex(), -1);
    EXPECT_TRUE(env.control<QPushButton>(QStringLiteral("一括出力FLG"))->isChecked());
    // The first kind is late-elderly: its rule opened the block and chose 1割.
    EXPECT_TRUE(env.edit(QStringLiteral("都道府県名"))->isEnabled());
    EXPECT_TRUE(env.control<QRadioButton>(QStringLiteral("Opt_負担1割"))->isChecked());
    EXPECT_FALSE(env.edit(QStringLiteral("福祉番号"))->isEnabled());
    TechniqueFrm *technique = env.window().pages().technique();
    EXPECT_EQ(technique->転帰()->currentText(), QStringLiteral("継続"));
    EXPECT_EQ(technique->提出回数()->text(), QStringLiteral("1"));
    EXPECT_FALSE(technique->isVisible());

    // The pairs hold the row number and the name. A null and an empty QString compare equal, so
    // either counts as blank here.
    const auto rows = env.workRows();
    ASSERT_EQ(rows.size(), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(rows[i], std::make_pair(i + 1, QString()));
    EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("患者名")));
}

// The calendar page is reused between sheets, so whatever a loaded sheet left on it must be gone
// when the next new sheet opens. The test turns the page into one string when it is fresh, changes
// it through a loaded sheet, then compares it with the string taken after a second mode 1.
TEST(SheetModes, ANewSheetAfterALoadedOneShowsItsCalendarAsNew)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    PageOwner &pages = env.window().pages();
    // The page is asked for on every call, so the snapshot describes whichever page is current at
    // that moment, not one remembered from the start.
    const auto calendar = [&pages] {
        TechniqueFrm *t = pages.technique();
        QStringList state{t->label(QStringLiteral("施術日数"))->text(), t->提出回数()->text(), t->転帰()->currentText()};
        for (int i = 0; i < t->dayCount(); ++i) {
            const TechniqueFrm::Day &d = t->day(i);
            // The two ticks fill %1 and %2 as 1 or 0, the three-string arg fills %3 to %5 in one
            // pass, and the item count takes %6. A day that differs in any of these makes the
            // whole string differ.
            state << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(d.施術A->isChecked())
                         .arg(d.施術B->isChecked())
                         .arg(QString::number(days::storedCode(d.施術FLG)), d.施術者番号->text(), d.日->palette().color(QPalette::Window).name())
                         .arg(d.前患家名->count());
        }
        return state.join(u'\n').toStdString();
    };
    env.chooseMode(1);
    TechniqueFrm *first = pages.technique();
    const std::string fresh = calendar();
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);

    // A loaded sheet whose calendar is shown and ticked, then left.
    env.key(QStringLiteral("患者ID"), Qt::Key_Escape);
    env.chooseMode(2);
    env.enterId(QStringLiteral("0002"));
    ASSERT_TRUE(env.window().editing());
    env.click(QStringLiteral("Cmd_施術"));
    TechniqueFrm *shown = pages.technique();
    ASSERT_TRUE(shown->isVisible());
    for (int i = 0; i < 4; ++i)
        shown->setTicked(shown->day(i).施術A, true);
    // Without this check the final comparison could pass on a snapshot that doesn't notice the
    // ticks at all.
    ASSERT_NE(calendar(), fresh);
    // The calendar stands in place of the window, so it is closed before the Escape keys go to the
    // window's fields. The first Escape then drops the sheet and keeps its id, and the second
    // gives the mode list back.
    shown->Cmd_受療者票()->click();
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    env.key(QStringLiteral("患者ID"), Qt::Key_Escape);

    // The next new sheet has the page made ready again, as the first had it.
    env.chooseMode(1);
    ASSERT_TRUE(env.window().editing());
    EXPECT_EQ(pages.technique(), first);
    EXPECT_EQ(calendar(), fresh);
    EXPECT_FALSE(pages.technique()->isVisible());
}

// The calendar pages that exist, shown or not.
QList<TechniqueFrm *> calendarPages()
{
    // Qt lists hidden windows here too, and the cast keeps the calendar pages. Pages are counted
    // across the whole application, whoever owns them, so a duplicate or a leftover shows up in
    // the size.
    QList<TechniqueFrm *> pages;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TechniqueFrm *>(w))
            pages << t;
    return pages;
}

// Follows one page from spare to use: absent right after the start, built when the event loop
// runs, then handed to the first new sheet instead of a second page being made.
TEST(SheetModes, TheFirstNewSheetTakesTheCalendarPageBuiltWhileTheWindowWaits)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    PageOwner &pages = env.window().pages();
    // Built once the start-up's events are done, not during the start-up.
    EXPECT_TRUE(calendarPages().isEmpty());
    // The build waits in the event loop, so it happens here and not inside start().
    QCoreApplication::processEvents();
    const QList<TechniqueFrm *> built = calendarPages();
    ASSERT_EQ(built.size(), 1);
    // A spare page exists but doesn't count as loaded; it changes over when a sheet takes it, and
    // from then on hasSpareTechnique is false.
    EXPECT_TRUE(pages.hasSpareTechnique());
    EXPECT_FALSE(pages.isLoaded(SheetWindow::Technique));
    EXPECT_FALSE(built[0]->isVisible());

    env.chooseMode(1);
    ASSERT_TRUE(env.window().editing());
    EXPECT_EQ(pages.technique(), built[0]);
    EXPECT_EQ(calendarPages().size(), 1);
    EXPECT_FALSE(pages.hasSpareTechnique());
    EXPECT_EQ(pages.technique()->転帰()->currentText(), QStringLiteral("継続"));
    EXPECT_EQ(pages.technique()->提出回数()->text(), QStringLiteral("1"));
    EXPECT_EQ(pages.technique()->label(QStringLiteral("施術日数"))->text(), QStringLiteral("0"));
    EXPECT_EQ(pages.technique()->dayCount(), 31); // October 2024

    // The page opens from the sheet with the sheet's own values.
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("岬野 花子"));
    env.click(QStringLiteral("Opt_マッサージ"));
    // Cleared so that the text printed if the page fails to open comes from this click and not
    // from an earlier message.
    MessageService::clearShown();
    env.click(QStringLiteral("Cmd_施術"));
    ASSERT_TRUE(built[0]->isVisible()) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(built[0]->label(QStringLiteral("患者名"))->text(), QStringLiteral("岬野 花子"));
}

// Covers both sides of the delayed build: it waits for the first paint, and it gives way when a
// sheet has already asked for its page.
TEST(SheetModes, TheCalendarPageIsBuiltAheadOnlyAfterTheMainWindowHasDrawnItself)
{
    const auto host = [] {
        TechniqueHost h;
        h.month = QDate(2024, 10, 1);
        return h;
    };
    {
        QWidget main;
        main.resize(200, 100);
        // Declared after the main window, so it is destroyed before it. Once the block ends no
        // calendar page may remain, which is checked right after.
        PageOwner pages(&main, {});
        pages.setTechniqueHost(host);
        pages.buildAheadAfterPaint();
        QCoreApplication::processEvents();
        EXPECT_FALSE(pages.hasSpareTechnique()); // never drawn yet
        EXPECT_TRUE(calendarPages().isEmpty());

        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QCoreApplication::processEvents();
        ASSERT_TRUE(pages.hasSpareTechnique());
        ASSERT_EQ(calendarPages().size(), 1);
        EXPECT_EQ(pages.technique(), calendarPages()[0]);
    }
    EXPECT_TRUE(calendarPages().isEmpty());
    {
        // A sheet that asks for its page before the build runs leaves nothing to build.
        QWidget main;
        main.resize(200, 100);
        PageOwner pages(&main, {});
        pages.setTechniqueHost(host);
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        QCoreApplication::processEvents();
        // The window is already drawn, so the request could run at the next turn of the event
        // loop. Asking for the page on the next line comes first, and the pending build must then
        // find nothing to do.
        pages.buildAheadAfterPaint();
        TechniqueFrm *first = pages.technique();
        QCoreApplication::processEvents();
        EXPECT_FALSE(pages.hasSpareTechnique());
        EXPECT_EQ(calendarPages(), QList<TechniqueFrm *>{first});
    }
}

// 9999 is the last four-digit id, so there is no next one. The refusal must also undo the mode
// choice: the list is open again and no id is left in the field. A stored 10000, as in the first
// test, doesn't cause this.
TEST(SheetModes, NoIdLeftRefusesANewSheet)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("9999"));
    ASSERT_TRUE(env.start());
    env.chooseMode(1);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("患者ＩＤ 不正"));
    EXPECT_FALSE(env.window().editing());
    EXPECT_TRUE(env.list(QStringLiteral("処理区分"))->isEnabled());
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->text().isEmpty());
}

TEST(SheetModes, ModeChoiceStates)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.key(QStringLiteral("処理区分"), Qt::Key_Return); // nothing chosen
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[処理区分]を確認してください。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("処理区分　不正"));

    env.chooseMode(2);
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->isEnabled());
    EXPECT_TRUE(env.control<QWidget>(QStringLiteral("Cmd_検索"))->isEnabled());
    EXPECT_FALSE(env.list(QStringLiteral("処理区分"))->isEnabled());
    env.key(QStringLiteral("患者ID"), Qt::Key_Escape);
    EXPECT_TRUE(env.list(QStringLiteral("処理区分"))->isEnabled());
    EXPECT_FALSE(env.edit(QStringLiteral("患者ID"))->isEnabled());

    bool ended = false;
    QObject::connect(&env.window(), &MeinFrm::ended, [&] { ended = true; });
    env.chooseMode(9);
    // The signal arrives after chooseMode has returned, so the loop has to run. The wait ends as
    // soon as the flag is set; five seconds is just the limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000)); // once the command is over
    EXPECT_FALSE(env.window().monthDb().isOpen());
}

TEST(SheetModes, WindowKeysActOnlyWhileEditingWithTheirModifiers)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    int saves = 0;
    // Replaces the real save with a counter, so the test sees that a save was asked for without
    // writing a sheet.
    setSaveSheet([&](MeinFrm &) { ++saves; return -1; });

    env.key(QStringLiteral("処理区分"), Qt::Key_F12, Qt::ShiftModifier); // idle: nothing
    EXPECT_TRUE(MessageService::shown().isEmpty());

    env.chooseMode(1);
    env.list(QStringLiteral("鍼灸施術内容"))->setCurrentIndex(1);
    // Modifiers must match exactly: F9 with Ctrl added to Shift does nothing, and neither does F9
    // alone on the next line.
    env.key(QStringLiteral("カナ"), Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier);
    env.key(QStringLiteral("カナ"), Qt::Key_F9);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_TRUE(env.window().isVisible());

    // Queued before the key is sent, because the question is asked and answered while the key is
    // being handled.
    MessageService::queueAnswer(MsgResult::Yes);
    env.key(QStringLiteral("カナ"), Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("保存"));
    EXPECT_EQ(saves, 1);

    // Shift+F6 opens the calendar page in place of the window.
    env.key(QStringLiteral("カナ"), Qt::Key_F6, Qt::ShiftModifier);
    PageOwner &pages = env.window().pages();
    ASSERT_TRUE(pages.isLoaded(SheetWindow::Technique));
    EXPECT_TRUE(pages.technique()->isVisible());
    EXPECT_FALSE(env.window().isVisible());
    pages.technique()->Cmd_受療者票()->click();
    EXPECT_TRUE(env.window().isVisible());
    EXPECT_FALSE(pages.technique()->isVisible());
}

// Escape works in two steps: from another field it moves the focus to 患者名 and keeps the sheet, and
// from 患者名 it drops the sheet without asking. What happens to the id afterwards depends on the
// mode.
TEST(SheetModes, EscTwiceDropsTheSheetUnsaved)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    env.enterId(QStringLiteral("0002"));
    ASSERT_TRUE(env.window().editing());
    const int sheets = env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"));
    env.edit(QStringLiteral("カナ"))->setFocus();
    env.edit(QStringLiteral("カナ"))->setText(QStringLiteral("カワッタ"));
    env.key(QStringLiteral("カナ"), Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("患者名")));
    EXPECT_TRUE(env.window().editing());
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    EXPECT_FALSE(env.window().editing());
    EXPECT_TRUE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0002")); // mode 2 keeps the ID
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->isEnabled());
    EXPECT_TRUE(MessageService::shown().isEmpty());
    // Two checks are needed: this one shows that the changed reading wasn't written to a row, the
    // next that no row was added or removed.
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [ﾌﾘｶﾞﾅ]='カワッタ'")), 0);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]")), sheets);

    // In mode 1 the ID goes and the mode list takes the focus.
    env.key(QStringLiteral("患者ID"), Qt::Key_Escape);
    env.chooseMode(1);
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->text().isEmpty());
    EXPECT_TRUE(env.list(QStringLiteral("処理区分"))->isEnabled());
    // Leaving the sheet also gives up its calendar page, so the next sheet starts with none
    // loaded.
    EXPECT_FALSE(env.window().pages().isLoaded(SheetWindow::Technique));
}

TEST(SheetModes, ExitWhileEditingAsksFirst)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(1);
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("途中"));
    bool ended = false;
    QObject::connect(&env.window(), &MeinFrm::ended, [&] { ended = true; });
    env.click(QStringLiteral("Cmd_Esc")); // the default answer is No
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("終了"));
    EXPECT_FALSE(ended);
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("途中"));
    EXPECT_TRUE(env.window().editing());

    // The window system's close is refused; the exit answered Yes ends.
    QCloseEvent fromWindowSystem;
    // Qt marks events from the window system as spontaneous, and a close built in code isn't.
    // Setting the mark lets the window take this one for the user closing it from outside.
    QSpontaneKeyEvent::setSpontaneous(&fromWindowSystem);
    // event() is protected in QWidget but public in QObject, so the cast makes the call possible.
    // It is virtual, so the window's own handling still runs.
    static_cast<QObject &>(env.window()).event(&fromWindowSystem); // as delivered by the window system
    EXPECT_FALSE(ended);
    EXPECT_TRUE(env.window().isVisible());
    MessageService::queueAnswer(MsgResult::Yes);
    env.click(QStringLiteral("Cmd_Esc"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 5000)); // once the command is over
}

// Typing and pasting are separate ways into a field, so both are tried. The unwanted character is
// dropped and the rest kept: O'Neil becomes ONeil, instead of the whole entry being refused.
TEST(SheetModes, ApostropheAndControlCharactersNeverReachAField)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(1);
    QTest::keyClicks(env.edit(QStringLiteral("患者名")), QStringLiteral("O'Neil"));
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("ONeil"));
    QLineEdit *address = env.edit(QStringLiteral("住所_0"));
    QApplication::clipboard()->setText(QStringLiteral("汐見's"));
    address->setEnabled(true);
    address->paste();
    EXPECT_EQ(address->text(), QStringLiteral("汐見s"));

    // A one-line field takes no control character: a pasted tab, line break
    // or bell is dropped.
    QLineEdit *name = env.edit(QStringLiteral("患者名"));
    name->clear();
    QApplication::clipboard()->setText(QStringLiteral("汐見\t花子\r\n\a"));
    name->paste();
    // The tab between the two names goes without leaving a space, so they end up joined.
    EXPECT_EQ(name->text(), QStringLiteral("汐見花子"));
}

TEST(SheetModes, PatientSearchClosedWithoutAChoiceChangesNothing)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    env.edit(QStringLiteral("患者ID"))->setText(QStringLiteral("0003"));
    QString shown;
    // Armed before the click, because the click doesn't return while the modal dialog is open. The
    // timer fires inside the dialog's own event loop, notes its class and closes it. If no dialog
    // is open by then, the name stays empty and the check below fails.
    QTimer::singleShot(0, [&shown] {
        if (QWidget *dialog = QApplication::activeModalWidget()) {
            shown = QString::fromUtf8(dialog->metaObject()->className());
            dialog->close();
        }
    });
    env.click(QStringLiteral("Cmd_検索"));
    // className includes the namespace, so the name is searched for and not compared whole.
    EXPECT_TRUE(shown.contains(QStringLiteral("Patient_Frm")));
    EXPECT_FALSE(env.window().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0003"));
}

} // namespace
} // namespace kb::sheet

/*
 * Drives the real doctor window with key presses, clicks and scripted message boxes, then checks
 * what it shows and what it stored. The first character of the mode item decides the path: 1
 * enters a new doctor, 2 changes one, 3 deletes one, 4 and 5 print the two lists. Modes 2 and 3 go
 * through the ID box before a doctor is loaded. The tests follow the window's state through the
 * enabled controls and the focus, and read the month database directly for the result. Each
 * DoctorsEnv brings its own installation, so rows do not carry over from one test to the next.
 */
#include "masters/doctors/tests/doctorsenv.h"

#include "common/tests/listdriver.h"
#include "report/printworktables.h"

#include <QClipboard>
#include <QFile>
#include <QFrame>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

namespace kb::test {
namespace {

QLineEdit *edit(QWidget *w, const char *name) { return child<QLineEdit>(w, name); }
bool enabled(QWidget *w, const char *name) { return child(w, name)->isEnabled(); }

// Which of the controls that change with the state are enabled, as "ID search frame save delete list".
QString states(QWidget *w)
{
    QStringList on;
    // The order is fixed and a disabled control leaves a "-", so a position always means the same
    // control: "医師ID Cmd_検索 - - - -" is a window waiting for an ID.
    for (const char *name : {"医師ID", "Cmd_検索", "Frame", "Cmd_登録", "Cmd_削除", "処理区分"})
        on << (enabled(w, name) ? QString::fromUtf8(name) : QStringLiteral("-"));
    return on.join(u' ');
}

// Gives one grid row as texts, with row counted from 0. A cell without an item reads as empty, so
// a blank row can be compared as well.
QStringList gridRow(QWidget *w, int row)
{
    auto *grid = child<QTableWidget>(w, "MSHFlexGrid");
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

TEST(DoctorWindow, StartsChoosingWithAnEmptyGrid)
{
    DoctorsEnv env;
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("同意医師"));
    EXPECT_EQ(w->objectName(), QStringLiteral("MEIN_Frm"));
    EXPECT_EQ(focusName(), QStringLiteral("処理区分"));
    // Until a mode is chosen only the list is open; the ID, the fields and the buttons stay
    // closed.
    EXPECT_EQ(states(w), QStringLiteral("- - - - - 処理区分"));
    EXPECT_EQ(w->workingMonth(), QDate(2024, 10, 1));
    auto *grid = child<QTableWidget>(w, "MSHFlexGrid");
    // A grid without patients still has one row.
    EXPECT_EQ(grid->rowCount(), 1);
    QStringList headings;
    for (int c = 0; c < grid->columnCount(); ++c)
        headings << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headings, (QStringList{"行", "患者名", "同意日", "要加療期間（至）", "患者ID"}));

    // Enter before any item is chosen.
    QTest::keyClick(child(w, "処理区分"), Qt::Key_Return);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("処理区分を確認してください。"));
}

TEST(DoctorWindow, NewDoctorProposalsRunPastNineHundredNinetyNine)
{
    // The proposal is the highest stored number plus one, and gaps are not filled: 001, 002 and
    // 007 give 008. The last case needs a comparison by number: as text "999" sorts after "1000",
    // and 1000 would be proposed a second time.
    const struct
    {
        QStringList stored;
        const char *proposed;
    } cases[] = {
        {{}, "001"}, {{"001", "002", "007"}, "008"}, {{"999"}, "1000"}, {{"999", "1000"}, "1001"},
    };
    for (const auto &c : cases) {
        // A new installation per case keeps the IDs apart. Its end also closes the window, which
        // matters because a second copy in the same installation is refused.
        DoctorsEnv env;
        for (const QString &id : c.stored)
            env.addDoctor(id, QStringLiteral("医師") + id);
        auto *w = env.start();
        ASSERT_NE(w, nullptr);
        chooseMode(w, u'1');
        EXPECT_EQ(edit(w, "医師ID")->text(), QString::fromUtf8(c.proposed));
        // The ID box and the search stay closed for a new doctor, since the ID is proposed and not
        // typed.
        EXPECT_EQ(states(w), QStringLiteral("- - Frame Cmd_登録 - -"));
        EXPECT_EQ(focusName(), QStringLiteral("医師名"));
    }
}

TEST(DoctorWindow, NewDoctorSavedWithoutAMessageAndTheNextProposed)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'1');
    edit(w, "医師名")->setText(QStringLiteral("  岬野 一郎 "));
    edit(w, "病院名")->setText(QStringLiteral("岬野病院"));
    child<QPlainTextEdit>(w, "住所")->setPlainText(QStringLiteral("汐見市\n一丁目"));
    // The sheet program adds a doctor under the shown proposal before the save.
    env.addDoctor(QStringLiteral("002"), QStringLiteral("汐見"), QStringLiteral("汐見医院"));
    // The boxes shown so far are forgotten, so the count below covers the save alone.
    MessageService::clearShown();
    press(w, "電話番号", Qt::Key_F12);
    ASSERT_EQ(MessageService::shown().size(), 1); // the question only
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("データ保存しますがよろしいですか？"));
    // The window showed 002, which was taken before the save, so the doctor is stored as 003 and
    // the other one stays. The blanks around the name are gone.
    EXPECT_EQ(env.doctorRows(), (QStringList{"001|浜田|浜田医院", "002|汐見|汐見医院", "003|岬野 一郎|岬野病院"}));
    // The address is a box of several lines, and its line break has to reach the database
    // unchanged.
    EXPECT_EQ(env.month.scalar(QStringLiteral("SELECT 住所 FROM M_主治者 WHERE 医師ID='003'"))->toString(),
              QStringLiteral("汐見市\n一丁目"));
    // After a new doctor the window returns to the mode list with an empty ID box. Saving a change
    // returns to the ID box instead.
    EXPECT_EQ(states(w), QStringLiteral("- - - - - 処理区分"));
    EXPECT_EQ(edit(w, "医師ID")->text(), QString());
    EXPECT_EQ(focusName(), QStringLiteral("処理区分"));
}

TEST(DoctorWindow, IdEntryFormatsChecksAndLoads)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("007"), QStringLiteral("浜田"));
    // The sheets go in against their consent order, so the grid checked below cannot be right by
    // insertion order alone.
    env.addSheet(QStringLiteral("0002"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), {Reiwa, 6, 4, 1},
                 {Reiwa, 10, 12, 31});
    env.addSheet(QStringLiteral("0001"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), {Reiwa, 5, 12, 1},
                 {Reiwa, 6, 3, 31});
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'2');
    EXPECT_EQ(states(w), QStringLiteral("医師ID Cmd_検索 - - - -"));
    QLineEdit *id = edit(w, "医師ID");

    // Blanks alone count as no ID and get the request to enter one, not the message about an
    // unknown ID.
    id->setText(QStringLiteral("   "));
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("医師IDを入力してください。"));
    // The ID is formatted before it is looked up, so the box shows 008 even though no such doctor
    // exists.
    id->setText(QStringLiteral("8"));
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する医師IDは登録されていません。"));
    EXPECT_EQ(id->text(), QStringLiteral("008")); // kept for correction
    EXPECT_EQ(states(w), QStringLiteral("医師ID Cmd_検索 - - - -"));

    // Typing keeps to three characters.
    id->clear();
    QTest::keyClicks(id, QStringLiteral("12345"));
    EXPECT_EQ(id->text(), QStringLiteral("123"));
    id->clear();
    QTest::keyClicks(id, QStringLiteral("7"));
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(id->text(), QStringLiteral("007"));
    EXPECT_EQ(edit(w, "医師名")->text(), QStringLiteral("浜田"));
    // Once a doctor is loaded for a change the ID box and the search close, so the ID cannot be
    // altered while the fields hold that doctor's values.
    EXPECT_EQ(states(w), QStringLiteral("- - Frame Cmd_登録 - -"));
    EXPECT_EQ(focusName(), QStringLiteral("医師名"));
    // Consent of 5/12/1 comes before 6/4/1, so patient 0001 is first. The first column is a
    // running number from 1, not a stored value.
    EXPECT_EQ(gridRow(w, 0), (QStringList{"1", "患者0001", "令和  5年12月 1日", "令和  6年 3月31日", "0001"}));
    EXPECT_EQ(gridRow(w, 1), (QStringList{"2", "患者0002", "令和  6年 4月 1日", "令和 10年12月31日", "0002"}));
    EXPECT_EQ(child<QTableWidget>(w, "MSHFlexGrid")->rowCount(), 2);

}

TEST(DoctorWindow, ChangedDoctorReplacesItsRowAndBlankNameIsRefused)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    env.addDoctor(QStringLiteral("002"), QStringLiteral("岬野"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'2');
    edit(w, "医師ID")->setText(QStringLiteral("1"));
    press(w, "医師ID", Qt::Key_Return);

    // A name of blanks only is refused like an empty one. The focus goes to the name, and the
    // stored row is not touched.
    edit(w, "医師名")->setText(QStringLiteral("   "));
    press(w, "医師名", Qt::Key_F12);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("医師名を確認してください。"));
    EXPECT_EQ(focusName(), QStringLiteral("医師名"));
    EXPECT_EQ(env.doctorRows(), (QStringList{"001|浜田|浜田医院", "002|岬野|浜田医院"}));

    edit(w, "医師名")->setText(QStringLiteral("浜田 太郎"));
    // The button takes the same way as F12.
    child<QPushButton>(w, "Cmd_登録")->click();
    EXPECT_EQ(env.doctorRows(), (QStringList{"001|浜田 太郎|浜田医院", "002|岬野|浜田医院"}));
    EXPECT_EQ(states(w), QStringLiteral("医師ID Cmd_検索 - - - -"));
    // The ID stays in the box after a change while the fields are emptied, and the window is ready
    // for the next ID.
    EXPECT_EQ(edit(w, "医師ID")->text(), QStringLiteral("001"));
    EXPECT_EQ(edit(w, "医師名")->text(), QString());
    EXPECT_EQ(focusName(), QStringLiteral("医師ID"));
}

// Stored values past what their boxes take, box by box: each is shown
// whole, and the save refuses it naming the box and the value, nothing
// stored, until it is changed.
TEST(DoctorWindow, StoredValuesPastTheirBoxesAreShownWholeAndRefusedByTheSave)
{
    const struct
    {
        // The column is the one overwritten in the table; the box is both the control's object
        // name and the caption used in the message. The first three values are 21, 11 and 26
        // characters long.
        const char *column, *box, *value;
    } cases[] = {
        {"電話番号", "電話番号", "0887-12-3456-7890-123"},
        {"医師名", "医師名", "浜田浜田浜田浜田浜田浜"},
        {"病院名", "病院名", "浜田記念総合病院浜田記念総合病院浜田記念総合病院浜田"},
        // Full-width digits in a number box: named as every number box names them.
        {"電話番号", "電話番号", "０８８７－１２－３４５６"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        DoctorsEnv env;
        env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
        const QString value = QString::fromUtf8(c.value);
        // A column name cannot be bound as a parameter, so it is put into the text, while the
        // value is bound. Without a WHERE the update hits every row, which here is the one doctor.
        env.month.exec(QStringLiteral("UPDATE [M_主治者] SET [%1]=?").arg(QString::fromUtf8(c.column)), value);
        auto *w = env.start();
        ASSERT_NE(w, nullptr);
        chooseMode(w, u'2');
        edit(w, "医師ID")->setText(QStringLiteral("1"));
        press(w, "医師ID", Qt::Key_Return);
        // The value must not be cut when it is loaded. A shortened text would pass the save and
        // replace the stored one without anybody noticing.
        EXPECT_EQ(edit(w, c.box)->text(), value);
        press(w, c.box, Qt::Key_F12);
        const QString caption = QString::fromUtf8(c.box);
        EXPECT_EQ(MessageService::lastShown().title, caption + QStringLiteral("　不正"));
        EXPECT_EQ(MessageService::lastShown().text, QLatin1Char('[') + caption + QStringLiteral("]を確認してください。\r\n（「")
                                                        + value + QStringLiteral("」はこの欄に入力できる範囲外の値です）"));
        EXPECT_EQ(focusName(), caption);
        // Queries the column afresh at each call, so every check sees the table as it is after the
        // last save attempt.
        const auto stored = [&] {
            Statement st = env.month.prepare(QStringLiteral("SELECT [%1] FROM [M_主治者]").arg(QString::fromUtf8(c.column)));
            return st.step() ? st.text(0) : QString();
        };
        EXPECT_EQ(stored(), value);
        // Saved again after another box changed: refused alike.
        const char *other = QByteArrayView(c.box) == QByteArrayView("病院名") ? "医師名" : "病院名";
        // The box changed here is always another one than the box under test: 病院名, or 医師名 when 病院名
        // itself is too long. Changing it must not let the untouched value through.
        edit(w, other)->setText(QStringLiteral("変更"));
        MessageService::clearShown();
        press(w, other, Qt::Key_F12);
        EXPECT_EQ(MessageService::lastShown().title, caption + QStringLiteral("　不正"));
        EXPECT_EQ(stored(), value);
        // "1" fits each of the boxes tried, so the same entry can now be saved without loading the
        // doctor again.
        edit(w, c.box)->setText(QStringLiteral("1"));
        child<QPushButton>(w, "Cmd_登録")->click();
        EXPECT_EQ(edit(w, "医師名")->text(), QString()); // saved and left
        EXPECT_EQ(stored(), QStringLiteral("1"));
    }
}

TEST(DoctorWindow, FailedSaveShowsTheErrorAndKeepsTheEntry)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    // The trigger comes after addDoctor, whose own insert it would refuse too.
    env.month.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON [M_主治者] "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'2');
    edit(w, "医師ID")->setText(QStringLiteral("001"));
    press(w, "医師ID", Qt::Key_Return);
    edit(w, "医師名")->setText(QStringLiteral("別人"));
    press(w, "医師名", Qt::Key_F12);
    const MessageRequest box = MessageService::lastShown();
    // Only the start is compared, because the database's own error text follows it.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】")))
        << qPrintable(box.text);
    EXPECT_EQ(box.title, QStringLiteral("エラー"));
    EXPECT_EQ(env.doctorRows(), QStringList{"001|浜田|浜田医院"});
    // The typed name stays and the fields stay open, so the user can try again without entering
    // everything anew.
    EXPECT_EQ(edit(w, "医師名")->text(), QStringLiteral("別人"));
    EXPECT_TRUE(enabled(w, "Frame"));
}

// A database error while a doctor is read, or while the list is filled for
// printing, is shown and leaves nothing on the status line.
TEST(DoctorWindow, FailedLoadOrListClearsTheStatusLine)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    auto *status = w->findChild<QStatusBar *>();
    ASSERT_NE(status, nullptr);
    chooseMode(w, u'2');
    // Renaming the table after the window has started lets start-up and the mode choice succeed
    // and makes the next read of the doctors fail.
    env.month.execScript(QStringLiteral("ALTER TABLE [M_主治者] RENAME TO [M_主治者_gone]"));
    edit(w, "医師ID")->setText(QStringLiteral("001"));
    MessageService::clearShown();
    press(w, "医師ID", Qt::Key_Return);
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("【エラー内容】")))
        << qPrintable(MessageService::lastShown().text);
    // A failed read must also take back any progress text, or the window would look busy after the
    // box is closed.
    EXPECT_EQ(status->currentMessage(), QString());
    EXPECT_EQ(edit(w, "医師名")->text(), QString());

    MessageService::clearShown();
    // The same missing table now stops the list for printing, which fails on a path of its own.
    chooseMode(w, u'4');
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("【エラー内容】")))
        << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(status->currentMessage(), QString());
}

TEST(DoctorWindow, DeleteAsksWithCancelFirstAndOnlyForTheLoadedId)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    env.addDoctor(QStringLiteral("002"), QStringLiteral("岬野"));
    // This sheet names the doctor to be deleted. It is there to show that the delete leaves the
    // sheets alone.
    env.addSheet(QStringLiteral("0001"), QStringLiteral("浜田"), QStringLiteral("浜田医院"), {Reiwa, 6, 4, 1},
                 {Reiwa, 6, 9, 30});
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'3');
    QLineEdit *id = edit(w, "医師ID");
    id->setText(QStringLiteral("001"));
    QTest::keyClick(id, Qt::Key_Return);
    // In the delete mode the fields are only for reading and the ID box stays open, so another ID
    // can be typed at once. The delete button opens with the loaded doctor.
    EXPECT_EQ(states(w), QStringLiteral("医師ID Cmd_検索 - - Cmd_削除 -"));
    EXPECT_EQ(edit(w, "医師名")->text(), QStringLiteral("浜田"));
    // F12 does nothing while the doctor is only shown.
    MessageService::clearShown();
    QTest::keyClick(id, Qt::Key_F12);
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // Cancel (the default) keeps him.
    QTest::keyClick(id, Qt::Key_F11);
    // Button 2 is Cancel. No answer was queued, so the question ends with its default and both
    // doctors remain.
    EXPECT_EQ(MessageService::lastShown().defaultButton, 2);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("削除しますが、よろしいですか？"));
    EXPECT_EQ(env.doctorRows().size(), 2);

    // A changed ID drops the loaded doctor: F11 then finds none.
    id->setText(QStringLiteral("002"));
    EXPECT_EQ(states(w), QStringLiteral("医師ID Cmd_検索 - - - -"));
    EXPECT_EQ(edit(w, "医師名")->text(), QString());
    // OK is queued so that a confirmation, if one came, would be answered with yes. That both rows
    // survive is then due to the ID check and not to a cancelled question.
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::keyClick(id, Qt::Key_F11);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("医師IDを確認してください。"));
    EXPECT_EQ(env.doctorRows().size(), 2);

    id->setText(QStringLiteral("001"));
    QTest::keyClick(id, Qt::Key_Return);
    MessageService::queueAnswer(MsgResult::Ok);
    child<QPushButton>(w, "Cmd_削除")->click();
    EXPECT_EQ(env.doctorRows(), QStringList{"002|岬野|浜田医院"});
    // The doctor's name on the patient's sheet is a text of its own and outlives the doctor's row.
    EXPECT_EQ(env.month.scalar(QStringLiteral("SELECT 同意医師名 FROM [E_受療者票（傷病等）]"))->toString(),
              QStringLiteral("浜田"));
    // A finished delete goes back to the mode list and empties the ID, unlike a saved change.
    EXPECT_EQ(states(w), QStringLiteral("- - - - - 処理区分"));
    EXPECT_EQ(id->text(), QString());
}

TEST(DoctorWindow, EnterAndEscapeChains)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'1');
    const char *chain[] = {"医師名", "フリガナ", "病院名", "住所", "電話番号", "医師名"};
    for (int i = 0; i + 1 < int(std::size(chain)); ++i) {
        EXPECT_EQ(focusName(), QString::fromUtf8(chain[i]));
        // The key goes to whatever has the focus, not to a named field, so each step starts where
        // the one before it really ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    // Enter in the address moves on to the phone number. It must not reach the text box as a line
    // break.
    EXPECT_EQ(child<QPlainTextEdit>(w, "住所")->toPlainText(), QString()); // no line break typed
    // A first Esc in any field returns to the name; Esc there abandons the entry.
    for (const char *field : {"フリガナ", "病院名", "住所", "電話番号"}) {
        child(w, field)->setFocus();
        QTest::keyClick(child(w, field), Qt::Key_Escape);
        EXPECT_EQ(focusName(), QStringLiteral("医師名")) << field;
    }
    edit(w, "医師名")->setText(QStringLiteral("捨てる"));
    press(w, "医師名", Qt::Key_Escape);
    EXPECT_EQ(states(w), QStringLiteral("- - - - - 処理区分"));
    EXPECT_EQ(edit(w, "医師ID")->text(), QString());
    // The abandoned name was not stored; 001 is still the only doctor.
    EXPECT_EQ(env.doctorRows().size(), 1);

    // Mode 2: Esc in the name goes back to the ID, Esc in the ID to the list.
    chooseMode(w, u'2');
    edit(w, "医師ID")->setText(QStringLiteral("001"));
    press(w, "医師ID", Qt::Key_Return);
    // In mode 2 leaving takes two steps: Esc in the name closes the fields and reopens the ID box,
    // and Esc there returns to the list.
    press(w, "医師名", Qt::Key_Escape);
    EXPECT_EQ(states(w), QStringLiteral("医師ID Cmd_検索 - - - -"));
    EXPECT_EQ(focusName(), QStringLiteral("医師ID"));
    press(w, "医師ID", Qt::Key_Escape);
    EXPECT_EQ(states(w), QStringLiteral("- - - - - 処理区分"));
    EXPECT_EQ(focusName(), QStringLiteral("処理区分"));
}

// F1 in the ID box, and the first doctor of the search list picked.
void pickFirstBySearch(QWidget *w)
{
    // The search runs as a modal dialog, so the key press at the end does not return until it
    // closes. The steps that work the dialog are therefore queued first and run inside its event
    // loop.
    QTimer::singleShot(0, [] {
        ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), QStringLiteral("Lab_医師ID")};
        // A failed ASSERT leaves only this lambda, not the test that called the function.
        ASSERT_NE(d.dialog, nullptr);
        d.showActive();
        d.cell(0)->setFocus();
        d.press(Qt::Key_Return);
    });
    press(w, "医師ID", Qt::Key_F1);
}

TEST(DoctorWindow, SearchPickOfAFourDigitIdIsShownAndLoadedWhole)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("1000"), QStringLiteral("浜田"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    chooseMode(w, u'2');
    pickFirstBySearch(w);
    // Typing stops at three characters, but a picked ID is set whole: cut to 100 it would name
    // another doctor or none. The pick also loads the doctor, with no Enter in the ID box.
    EXPECT_EQ(edit(w, "医師ID")->text(), QStringLiteral("1000"));
    EXPECT_EQ(edit(w, "医師名")->text(), QStringLiteral("浜田"));
}

// The ID shown whole (a pick in the delete mode, where the box stays open)
// keeps the box's three typed characters and its undo history: typing past
// them is refused, a deletion is undone, and a paste over it is cut to three
// characters as one step.
TEST(DoctorWindow, AnIdShownWholeKeepsTheTypedLimitAndTheUndoHistory)
{
    DoctorsEnv env;
    env.addDoctor(QStringLiteral("1000"), QStringLiteral("浜田"));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);
    // The delete mode is needed here: in mode 2 the box closes once the doctor is loaded, and
    // nothing could be typed into it.
    chooseMode(w, u'3');
    pickFirstBySearch(w);
    QLineEdit *id = edit(w, "医師ID");
    ASSERT_EQ(id->text(), QStringLiteral("1000"));
    ASSERT_TRUE(id->isEnabled());
    w->activateWindow();
    // Keys and the focus depend on an active window, and activation may arrive late, so the test
    // waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    id->setFocus();
    QTest::keyClick(id, Qt::Key_End);
    // The four characters are already past the limit, so the 5 is refused and the text is not cut
    // down to three either.
    QTest::keyClicks(id, QStringLiteral("5"));
    EXPECT_EQ(id->text(), QStringLiteral("1000"));
    QTest::keyClick(id, Qt::Key_Backspace);
    EXPECT_EQ(id->text(), QStringLiteral("100"));
    id->undo();
    EXPECT_EQ(id->text(), QStringLiteral("1000"));
    id->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("12345"));
    QTest::keyClick(id, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(id->text(), QStringLiteral("123"));
    // One undo brings back 1000. Replacing the selection and cutting 12345 to 123 must therefore
    // form a single entry in the history.
    id->undo();
    EXPECT_EQ(id->text(), QStringLiteral("1000"));
}

TEST(DoctorWindow, DoctorListsPrintThroughTheEngine)
{
    DoctorsEnv env;
    // The engine looks for the template in the installation's reports folder, so the real one is
    // copied there from the source tree.
    QFile::copy(QStringLiteral(KERBORA_SOURCE_DIR "/masters/templates/R_M主治者マスタ.rpt"),
                env.install->reportsFolder() + QStringLiteral("/R_M主治者マスタ.rpt"));
    QTemporaryDir out;
    ReportRecorder::start(out.path());
    // Copies of the work tables are kept so that the rows handed to the report can be counted
    // after each print.
    PrintWorkTables::keepCopiesIn(out.filePath(QStringLiteral("work")));
    auto *w = env.start();
    ASSERT_NE(w, nullptr);

    // With no doctor stored the window says so and never reaches the report engine.
    chooseMode(w, u'4');
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("印刷データはありません。"));
    EXPECT_TRUE(ReportRecorder::calls().isEmpty());

    env.addDoctor(QStringLiteral("001"), QStringLiteral("浜田"));
    env.addDoctor(QStringLiteral("002"), QStringLiteral("岬野"));
    // Only 岬野 has a sheet, and it ends on the first day of the working month, which still counts.
    // Mode 4 thus prints two doctors and mode 5 one.
    env.addSheet(QStringLiteral("0001"), QStringLiteral("岬野"), QStringLiteral("浜田医院"), {Reiwa, 6, 4, 1},
                 {Reiwa, 6, 10, 1});
    const struct
    {
        QChar mode;
        const char *formula;
        int rows;
    } cases[] = {{u'4', "", 2}, {u'5', "（同意あり）", 1}};
    for (const auto &c : cases) {
        // Cleared for each case, so that exactly one call means one print for this mode.
        ReportRecorder::clear();
        chooseMode(w, c.mode);
        ASSERT_EQ(ReportRecorder::calls().size(), 1);
        const ReportCallRecord call = ReportRecorder::lastCall();
        EXPECT_TRUE(call.templatePath.endsWith(QStringLiteral("/Reports/R_M主治者マスタ.rpt")));
        EXPECT_EQ(call.formulas, (QList<QPair<QString, QVariant>>{{QStringLiteral("印刷形式"), QString::fromUtf8(c.formula)}}));
        // The formula is set for the full list too, although its text is empty there.
        EXPECT_EQ(call.formulasSet, QStringList{QStringLiteral("印刷形式")});
        EXPECT_EQ(call.title, QStringLiteral("主治者マスタ"));
        // The month's list, the narrowed one under a name of its own.
        EXPECT_EQ(call.fileName, QStringLiteral("主治者マスタ") + QString::fromUtf8(c.formula)
                                     + w->workingMonth().toString(QStringLiteral("_yyyy年MM月")));
        EXPECT_EQ(call.window, QRect(10, 10, 1000, 730));
        EXPECT_EQ(call.zoom, 1);
        EXPECT_EQ(call.output, ReportOutput::Preview);
        EXPECT_TRUE(call.marginSection.isEmpty());
        EXPECT_FALSE(call.topMargin);
        EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
        EXPECT_EQ(call.pageCount, 1);
        Database work;
        work.open(PrintWorkTables::lastKeptCopy(), std::nullopt, Database::OpenMode::ReadOnly);
        EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_M主治者]"))->toInt(), c.rows);
        // The list stays where it was.
        EXPECT_EQ(focusName(), QStringLiteral("処理区分"));
        EXPECT_TRUE(enabled(w, "処理区分"));
    }

    // A doctor's value that no installed face draws is refused, naming the
    // doctor whose record holds it, and nothing is shown.
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    // The added code point lies in a private-use range, where Unicode assigns no character, so an
    // ordinary font has nothing to draw for it.
    env.addDoctor(QStringLiteral("003"), QStringLiteral("岬野") + noFace);
    ReportRecorder::clear();
    MessageService::clearShown();
    chooseMode(w, u'4');
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("[医師名]の「岬野") + noFace)
                && MessageService::lastShown().text.contains(QStringLiteral("（主治者：003 岬野") + noFace
                                                             + QStringLiteral("、1ページ）")))
        << qPrintable(MessageService::lastShown().text);
    // The refusal comes before any output: the recorded call has no PDF.
    EXPECT_TRUE(ReportRecorder::lastCall().pdfPath.isEmpty());
    // The row has to go, or the next print would stop at it instead of at the missing template. It
    // also frees 003 for the proposal checked at the end.
    env.month.exec(QStringLiteral("DELETE FROM [M_主治者] WHERE 医師ID='003'"));

    // A missing template is reported and the window stays usable.
    QFile::remove(env.install->reportsFolder() + QStringLiteral("/R_M主治者マスタ.rpt"));
    ReportRecorder::clear();
    MessageService::clearShown();
    chooseMode(w, u'4');
    EXPECT_EQ(MessageService::shown().size(), 1);
    chooseMode(w, u'1');
    // 002 is again the highest ID, so mode 1 proposes 003, which shows that the window still works
    // after the failed print.
    EXPECT_EQ(edit(w, "医師ID")->text(), QStringLiteral("003"));
    // Keeping copies and recording are switched on for the whole process, not for this window, so
    // both are ended before other tests run.
    PrintWorkTables::keepCopiesIn(QString());
    ReportRecorder::stop();
}

TEST(DoctorWindow, SecondInstanceIsRefused)
{
    DoctorsEnv env;
    auto *first = env.start();
    ASSERT_NE(first, nullptr);
    // Both windows belong to the same installation, so the second start gives no window. The first
    // one is not disturbed by the attempt.
    EXPECT_EQ(env.start(), nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("【同意医師】は既に開かれています。"));
    EXPECT_FALSE(first->hasEnded());
}

} // namespace
} // namespace kb::test

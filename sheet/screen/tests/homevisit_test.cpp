// The home-visit list: five rows onto the thirty of W_往療, the distance limits,
// the keys at the edges and the patient-ID look-up.
#include "platform/dbfailure.h"
#include "sheet/screen/sheettexts.h"
#include "sheet/screen/tests/screenfixture.h"
#include "testsupport/entrycheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>

namespace kb::sheet {
namespace {

// A sheet "0100" with home visits, clinic distance 5 and places at positions 1-12.
class HomeVisit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=10"));
        env.insertSheet(QStringLiteral("0100"), {{QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 5.0}});
        for (int n = 1; n <= 12; ++n)
            env.insertPlace(QStringLiteral("0100"), n, QStringLiteral("家%1").arg(n), 1.0 + n / 10.0);
        env.insertPlace(QStringLiteral("0100"), 14, QString(), 2.5);
    }
    void load()
    {
        ASSERT_TRUE(env.start());
        env.chooseMode(2);
        env.enterId(QStringLiteral("0100"));
        ASSERT_TRUE(env.window().editing());
        MessageService::clearShown();
    }
    QLineEdit *cell(const char *column, int row) { return env.edit(QStringLiteral("%1_%2").arg(QString::fromUtf8(column)).arg(row)); }
    QScrollBar *scroll() { return env.control<QScrollBar>(QStringLiteral("VScroll")); }
    QStringList shownNames()
    {
        QStringList names;
        for (int i = 0; i < 5; ++i)
            names.append(env.control<QLabel>(QStringLiteral("行_%1").arg(i))->text() + u':' + cell("前患家名", i)->text());
        return names;
    }
    QString workName(int row)
    {
        for (const auto &[n, name] : env.workRows()) {
            if (n == row)
                return name;
        }
        return QStringLiteral("<none>");
    }

    test::ScreenEnv env;
};

// A stored distance longer than the four characters a user types shows whole,
// so that the save, which reads the boxes, names what was loaded.
TEST_F(HomeVisit, AStoredDistanceLongerThanTheBoxShowsWhole)
{
    env.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=200"));
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [施術所距離]=150.25 WHERE [患者ID]='0100'"));
    env.exec(QStringLiteral("UPDATE [E_往療] SET [距離]=123.4 WHERE [患者ID]='0100' AND [行]=1"));
    load();
    EXPECT_EQ(cell("距離", 0)->text(), QStringLiteral("123.4"));
    // The clinic's box shows its stored figure as stored, never its tenth:
    // the save names it (it has hundredths and passes the box).
    EXPECT_EQ(env.edit(QStringLiteral("距離_施術所"))->text(), QStringLiteral("150.25"));
    EXPECT_EQ(cell("距離", 1)->text(), QStringLiteral("1.2"));
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    // A box showing an ordinary figure takes four typed characters, as before.
    EXPECT_EQ(cell("距離", 1)->maxLength(), 4);
    // Once the stored figure is gone the box takes four typed characters again.
    QLineEdit *place = cell("距離", 0);
    place->setFocus();
    place->setCursorPosition(2);
    QTest::keyClick(place, Qt::Key_Backspace);
    EXPECT_EQ(place->text(), QStringLiteral("13.4"));
    EXPECT_EQ(place->cursorPosition(), 1); // the caret where it was
    QTest::keyClicks(place, QStringLiteral("5"));
    EXPECT_EQ(place->text(), QStringLiteral("13.4"));
    QLineEdit *clinic = env.edit(QStringLiteral("距離_施術所"));
    clinic->setFocus();
    clinic->selectAll();
    QTest::keyClick(clinic, Qt::Key_Backspace);
    QTest::keyClicks(clinic, QStringLiteral("10.55"));
    EXPECT_EQ(clinic->text(), QStringLiteral("10.5"));
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
}

// A stored place's distance its box does not take (below zero, with
// hundredths, past its places) shows as stored, keeps its form when the box
// is left and when the rows are written back by a scroll, and the save
// refuses it naming the box, the place and the value, with nothing stored:
// never rounded to its tenth without a word.
TEST_F(HomeVisit, AStoredPlaceDistanceTheBoxDoesNotTakeIsShownWholeAndRefused)
{
    env.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=200"));
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [施術所距離]=150 WHERE [患者ID]='0100'"));
    MessageService::setResponder([](const MessageRequest &r) {
        return r.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    });
    ASSERT_TRUE(env.start());
    const QString stored = QStringLiteral("SELECT [距離] FROM [E_往療] WHERE [患者ID]='0100' AND [行]=1");
    // A text that is no number too: it reads as 0 km, and is shown and named as stored.
    for (const QVariant &km : {QVariant(5.25), QVariant(-3.0), QVariant(123.45), QVariant(QStringLiteral("五"))}) {
        const QString shown = km.toString();
        SCOPED_TRACE(shown.toStdString());
        env.exec(QStringLiteral("UPDATE [E_往療] SET [距離]=? WHERE [患者ID]='0100' AND [行]=1"), {km});
        env.chooseMode(2);
        env.enterId(QStringLiteral("0100"));
        ASSERT_TRUE(env.window().editing());
        QLineEdit *box = cell("距離", 0);
        EXPECT_EQ(box->text(), shown);
        box->setFocus();
        cell("住所", 0)->setFocus();
        scroll()->setValue(3);
        scroll()->setValue(1);
        EXPECT_EQ(cell("距離", 0)->text(), shown);
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("距離 不正"));
        EXPECT_EQ(MessageService::lastShown().text,
                  QStringLiteral("【受療者票・往療内容】\r\n\r\n[距離]を確認してください。\r\n家1 （1行目）\r\n（「")
                      + shown + QStringLiteral("」はこの欄に入力できる範囲外の値です）"));
        EXPECT_EQ(env.month.scalar(stored).value_or(QVariant()).toString(), shown);
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    }
}

// A place's stored 特別地域FLG its box does not stand for (2, -1, 1.5, 'a')
// shows the box unticked, is written back as stored by a scroll, and the save
// refuses it naming the box, the place and the value, with nothing stored,
// whether the place is among the rows shown or below them, and after another
// box changed; a click of the place's box is what the save takes. Without
// home visits its boxes cannot be clicked and the place charges nothing: the
// flag is kept as stored.
TEST_F(HomeVisit, AStoredPlaceFlagNoBoxStandsForIsKeptAndRefusedUntilItsBoxIsClicked)
{
    MessageService::setResponder([](const MessageRequest &r) {
        return r.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    });
    // The nameless row the save would refuse for itself.
    env.exec(QStringLiteral("DELETE FROM [E_往療] WHERE [患者ID]='0100' AND [行]=14"));
    ASSERT_TRUE(env.start());
    const QString stored = QStringLiteral("SELECT QUOTE([特別地域FLG]) FROM [E_往療] WHERE [患者ID]='0100' AND [前患家名]=?");
    const QString workFlag = QStringLiteral("SELECT QUOTE([特別地域FLG]) FROM [W_往療] WHERE [行]=?");
    const struct
    {
        QVariant flag;
        int row; // 行 of the place
        QString quoted; // as stored, quoted
    } cases[] = {
        {2, 1, QStringLiteral("2")},
        {-1, 3, QStringLiteral("-1")},
        {1.5, 5, QStringLiteral("1.5")},
        {QStringLiteral("a"), 9, QStringLiteral("'a'")}, // below the five rows shown
    };
    for (const auto &c : cases) {
        const QString value = c.flag.toString();
        const QString place = QStringLiteral("家%1").arg(c.row);
        SCOPED_TRACE(value.toStdString());
        env.exec(QStringLiteral("UPDATE [E_往療] SET [特別地域FLG]=? WHERE [患者ID]='0100' AND [行]=?"), {c.flag, c.row});
        const QString expected = QStringLiteral("【受療者票・往療内容】\r\n\r\n[特別地域FLG]を確認してください。\r\n")
                                 + place + QStringLiteral(" （%1行目）\r\n（「").arg(c.row) + value
                                 + QStringLiteral("」はこの欄に入力できる範囲外の値です）");
        env.chooseMode(2);
        env.enterId(QStringLiteral("0100"));
        ASSERT_TRUE(env.window().editing());
        // Shown down the list and back: written back as stored.
        scroll()->setValue(c.row);
        EXPECT_FALSE(env.control<QCheckBox>(QStringLiteral("Chk_特地_0"))->isChecked());
        scroll()->setValue(1);
        for (const bool otherChanged : {false, true}) {
            if (otherChanged)
                cell("住所", 1)->setText(QStringLiteral("港町二"));
            MessageService::clearShown();
            env.key(QStringLiteral("患者名"), Qt::Key_F12);
            EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("特別地域FLG　不正"));
            EXPECT_EQ(MessageService::lastShown().text, expected);
            EXPECT_TRUE(env.window().editing());
            EXPECT_EQ(env.month.scalar(stored, place).value_or(QVariant()).toString(), c.quoted);
        }
        // Ticked and unticked: a choice of its own.
        scroll()->setValue(c.row);
        auto *box = env.control<QCheckBox>(QStringLiteral("Chk_特地_0"));
        box->click();
        box->click();
        // The save goes past the places (the sheet lacks what a later stage asks).
        MessageService::clearShown();
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        EXPECT_NE(MessageService::lastShown().title, QStringLiteral("特別地域FLG　不正"));
        EXPECT_EQ(env.window().workDb().scalar(workFlag, c.row).value_or(QVariant()).toString(), QStringLiteral("0"));
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);
        env.exec(QStringLiteral("UPDATE [E_往療] SET [特別地域FLG]=0 WHERE [患者ID]='0100' AND [行]=?"), {c.row});
    }
    // Without home visits: kept as stored.
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [往療種別]=0 WHERE [患者ID]='0100'"));
    env.exec(QStringLiteral("UPDATE [E_往療] SET [特別地域FLG]=1.5 WHERE [患者ID]='0100' AND [行]=2"));
    env.chooseMode(2);
    env.enterId(QStringLiteral("0100"));
    ASSERT_TRUE(env.window().editing());
    MessageService::clearShown();
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    EXPECT_NE(MessageService::lastShown().title, QStringLiteral("特別地域FLG　不正"));
    EXPECT_EQ(env.window().workDb().scalar(workFlag, 2).value_or(QVariant()).toString(), QStringLiteral("1.5"));
}

TEST_F(HomeVisit, ScrollWritesTheShownRowsBackFirst)
{
    load();
    EXPECT_EQ(shownNames(), QStringList({"1:家1", "2:家2", "3:家3", "4:家4", "5:家5"}));
    EXPECT_EQ(cell("距離", 0)->text(), QStringLiteral("1.1"));
    cell("前患家名", 1)->setText(QStringLiteral(" 新しい家 "));
    scroll()->setValue(10);
    EXPECT_EQ(workName(2), QStringLiteral("新しい家"));
    EXPECT_EQ(shownNames(), QStringList({"10:家10", "11:家11", "12:家12", "13:", "14:"}));
    EXPECT_EQ(cell("距離", 3)->text(), QString()); // an empty row shows no 0.0
    EXPECT_EQ(cell("距離", 4)->text(), QStringLiteral("2.5")); // a distance without a name shows
    scroll()->setValue(26);
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("行_4"))->text(), QStringLiteral("30"));
    EXPECT_EQ(env.workRows().size(), 30);
}

TEST_F(HomeVisit, LeavingTheSheetResetsTheWindowButNotTheWorkTable)
{
    load();
    scroll()->setValue(10);
    const auto before = env.workRows();
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    EXPECT_EQ(scroll()->value(), 1);
    EXPECT_EQ(shownNames(), QStringList({"1:", "2:", "3:", "4:", "5:"}));
    EXPECT_EQ(env.workRows(), before);
}

TEST_F(HomeVisit, AFailingShiftIsReported)
{
    load();
    {
        Database work = env.install->openWork(false);
        work.exec(QStringLiteral("ALTER TABLE [W_往療] RENAME TO [W_往療_x]"));
    }
    cell("前患家名", 0)->setFocus();
    env.click(QStringLiteral("Cmd_行挿入"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    scroll()->setValue(3);
    EXPECT_EQ(MessageService::shown().size(), 2);
    EXPECT_TRUE(env.window().editing());
}

// Another program keeps the work database past any wait, as a writer (no
// read or write gets through) or as a reader (no commit gets through): a
// place typed into the list and not yet written stays on screen through a
// failed insert, delete and scroll, each told in Japanese, and the next save
// stores it.
TEST(HomeVisitHeld, ATypedPlaceOutlivesFailedRowCommandsAndIsSaved)
{
    for (const char *mode : {"write", "read"}) {
        SCOPED_TRACE(mode);
        test::ScreenEnv env;
        ASSERT_TRUE(env.start());
        const std::optional<QVariant> visited = env.month.scalar(QStringLiteral(
            "SELECT [患者ID] FROM [E_受療者票] WHERE [往療種別]=1 AND [患者ID] NOT IN "
            "(SELECT [患者ID] FROM [E_往療] WHERE [行]>=4) ORDER BY [患者ID] LIMIT 1"));
        ASSERT_TRUE(visited);
        const QString id = visited->toString();
        MessageService::setResponder([](const MessageRequest &r) {
            return r.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
        });
        env.chooseMode(2);
        env.enterId(id);
        ASSERT_TRUE(env.window().editing());
        const auto cell = [&](const char *column, int row) {
            return env.edit(QStringLiteral("%1_%2").arg(QString::fromUtf8(column)).arg(row));
        };
        const auto shown = [&] {
            QStringList rows;
            for (int i = 0; i < 5; ++i)
                rows << env.control<QLabel>(QStringLiteral("行_%1").arg(i))->text() + u':' + cell("前患家名", i)->text()
                            + u':' + cell("住所", i)->text();
            return rows;
        };
        cell("前患家名", 3)->setText(QStringLiteral("新しい患家"));
        cell("住所", 3)->setText(QStringLiteral("岬野市港町5"));
        const QStringList typed = shown();
        auto *scroll = env.control<QScrollBar>(QStringLiteral("VScroll"));

        QProcess holder;
        holder.start(QStringLiteral(LOCK_HOLDER), {env.install->workDbPath(), QString::fromLatin1(mode)});
        ASSERT_TRUE(holder.waitForReadyRead(20000));
        ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));
        setBusyWaitLimit(200);
        const auto told = [&](const QString &failed) {
            const QString text = MessageService::lastShown().text;
            EXPECT_TRUE(text.startsWith(failed + QStringLiteral("\r\n入力した内容は画面に残っています。"))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("ほかのプログラムがデータ（"))) << qPrintable(text);
            MessageService::clearShown();
        };

        cell("前患家名", 1)->setFocus();
        env.click(QStringLiteral("Cmd_行挿入"));
        told(QStringLiteral("行を挿入できませんでした。"));
        EXPECT_EQ(shown(), typed);
        cell("前患家名", 1)->setFocus();
        env.click(QStringLiteral("Cmd_行削除"));
        told(QStringLiteral("行を削除できませんでした。"));
        EXPECT_EQ(shown(), typed);
        scroll->setValue(4);
        told(QStringLiteral("入力した往療先を書き込めなかったため、表示する行を移せませんでした。"));
        EXPECT_EQ(scroll->value(), 1);
        EXPECT_EQ(shown(), typed);

        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(20000));
        EXPECT_EQ(holder.exitCode(), 0);
        setBusyWaitLimit(BusyWaitLimitMs);
        env.key(QStringLiteral("患者名"), Qt::Key_F12);
        EXPECT_FALSE(env.window().editing()) << qPrintable(MessageService::lastShown().text);
        EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_往療] WHERE [患者ID]=? AND [行]=4 "
                                           "AND [前患家名]='新しい患家' AND [住所]='岬野市港町5'"),
                            {id}),
                  1);
        MessageService::setResponder({});
    }
}

TEST_F(HomeVisit, InsertAndDeleteShiftTheListAroundTheCurrentRow)
{
    load();
    cell("前患家名", 1)->setFocus(); // list position 2
    EXPECT_EQ(env.window().currentRow(), 1);
    env.click(QStringLiteral("Cmd_行挿入"));
    EXPECT_EQ(shownNames(), QStringList({"1:家1", "2:", "3:家2", "4:家3", "5:家4"}));
    EXPECT_EQ(workName(13), QStringLiteral("家12"));
    EXPECT_EQ(env.workRows().size(), 30);
    EXPECT_EQ(QApplication::focusWidget(), cell("往療ID", 1));

    cell("前患家名", 2)->setFocus();
    env.click(QStringLiteral("Cmd_行削除")); // default answer No: nothing changes
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("行削除"));
    EXPECT_EQ(workName(3), QStringLiteral("家2"));
    cell("前患家名", 2)->setFocus();
    MessageService::queueAnswer(MsgResult::Yes);
    env.click(QStringLiteral("Cmd_行削除"));
    EXPECT_EQ(shownNames(), QStringList({"1:家1", "2:", "3:家3", "4:家4", "5:家5"}));
    EXPECT_EQ(workName(30), QString());
    EXPECT_EQ(env.workRows().size(), 30);

    // With no current row the buttons only move the focus.
    env.edit(QStringLiteral("カナ"))->setFocus();
    env.click(QStringLiteral("Cmd_行挿入"));
    EXPECT_EQ(QApplication::focusWidget(), cell("前患家名", 0));
}

TEST_F(HomeVisit, InsertIsRefusedWhenThePlaceAtThirtyWouldBeLost)
{
    env.insertPlace(QStringLiteral("0100"), 30, QStringLiteral("最後の家"));
    load();
    const auto before = env.workRows();
    cell("住所", 0)->setFocus();
    env.click(QStringLiteral("Cmd_行挿入"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("行挿入"));
    EXPECT_EQ(env.workRows(), before);
    EXPECT_EQ(workName(30), QStringLiteral("最後の家"));
}

TEST_F(HomeVisit, DistanceLimits)
{
    load();
    QLineEdit *d = cell("距離", 0);
    d->clear();
    d->setFocus();
    QTest::keyClicks(d, QStringLiteral("a/5"));
    EXPECT_EQ(d->text(), QStringLiteral("5")); // equal to the clinic: accepted
    EXPECT_TRUE(MessageService::shown().isEmpty());
    d->clear();
    QTest::keyClicks(d, QStringLiteral("1"));
    QTest::keyClicks(d, QStringLiteral("2"));
    EXPECT_EQ(d->text(), QString());
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１０Ｋｍ）"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("距離 不正"));
    QTest::keyClicks(d, QStringLiteral("6"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。"));
    EXPECT_EQ(d->text(), QString());

    QLineEdit *clinic = env.edit(QStringLiteral("距離_施術所"));
    clinic->setFocus();
    clinic->selectAll();
    QTest::keyClicks(clinic, QStringLiteral("11"));
    EXPECT_EQ(clinic->text(), QString());
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１０Ｋｍ）"));
    d->setFocus();
    QTest::keyClicks(d, QStringLiteral("3"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("距離 不正")); // above an empty clinic distance

    // Leaving the box shows one decimal; "1.2.3" keeps its leading number.
    clinic->setText(QStringLiteral("9"));
    d->clear();
    d->setFocus();
    QTest::keyClicks(d, QStringLiteral("1.2."));
    EXPECT_EQ(d->text(), QStringLiteral("1.2."));
    cell("住所", 0)->setFocus();
    EXPECT_EQ(d->text(), QStringLiteral("1.2"));
}

// What a paste, a drop or an input method brings into a distance box is read
// whole as the number it shows, full-width digits and blanks included, never
// cut to the four characters a person types nor merged into the box's text:
// it replaces the text as its tenth and is held to the box's limits (clinic
// 5, 最大距離 10) with the box's own messages; any other text is refused
// whole, with a box, and the box keeps what it held.
TEST_F(HomeVisit, ABroughtDistanceIsTheWholeNumberItShows)
{
    const QString maxText = QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１０Ｋｍ）");
    const QString clinicText = QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。");
    const QString notANumber = QStringLiteral("[距離]が不正です。確認してください。");
    enum How { Paste, ShiftInsert, Menu, Drop, InputMethod };
    const struct
    {
        How how;
        const char *box;
        const char *brought;
        const char *left;    // the box once left
        double saved;        // W_往療's 距離 of line 1 (a row box), -1: not looked at
        QString message;
    } cases[] = {
        {Paste, "距離_0", "４．１", "4.1", 4.1, {}},
        {Paste, "距離_0", "3.5", "3.5", 3.5, {}},
        {Paste, "距離_0", "　５　", "5.0", 5.0, {}},
        {Paste, "距離_0", "4.1\n", "4.1", 4.1, {}},
        {Paste, "距離_0", "２．０５", "2.1", 2.1, {}},
        // Longer than the four characters a person types.
        {Paste, "距離_0", "  4.1", "4.1", 4.1, {}},
        {Paste, "距離_0", "4.049", "4.0", 4.0, {}},
        {Paste, "距離_0", "0004.15", "4.2", 4.2, {}},
        {Paste, "距離_0", "　４．０５　", "4.1", 4.1, {}},
        {Paste, "距離_0", "10.05", "", 0, maxText},
        {Paste, "距離_0", "12345", "", 0, maxText},
        {Paste, "距離_0", "5.04", "5.0", 5.0, {}},
        {Paste, "距離_0", "5.05", "", 0, clinicText},
        {ShiftInsert, "距離_0", "4.149", "4.1", 4.1, {}},
        {Menu, "距離_0", "4.149", "4.1", 4.1, {}},
        {Menu, "距離_0", "4.1km", "1.1", 1.1, notANumber},
        // Not a number: refused whole.
        {Paste, "距離_0", "abc", "1.1", 1.1, notANumber},
        {Paste, "距離_0", "4.1km", "1.1", 1.1, notANumber},
        {Paste, "距離_0", "－１", "1.1", 1.1, notANumber},
        {Paste, "距離_0", "四", "1.1", 1.1, notANumber},
        {Paste, "距離_0", "4\n1", "1.1", 1.1, notANumber},
        {Paste, "距離_0", "4 1", "1.1", 1.1, notANumber},
        {Paste, "距離_0", "", "1.1", 1.1, notANumber},
        // A drop onto the filled box replaces its text.
        {Drop, "距離_0", "4.1", "4.1", 4.1, {}},
        {Drop, "距離_0", "  2.05 ", "2.1", 2.1, {}},
        {Drop, "距離_0", "12345", "", 0, maxText},
        {Drop, "距離_0", "1.5.4", "1.1", 1.1, notANumber},
        {InputMethod, "距離_0", "　４．０５", "4.1", 4.1, {}},
        {InputMethod, "距離_0", "10.05", "", 0, maxText},
        {InputMethod, "距離_0", "よん", "1.1", 1.1, notANumber},
        // The clinic's box, held to 最大距離.
        {Paste, "距離_施術所", "４．５", "4.5", -1, {}},
        {Paste, "距離_施術所", "9.949", "9.9", -1, {}},
        {Paste, "距離_施術所", "２０", "", -1, maxText},
        {Paste, "距離_施術所", "10.05", "", -1, maxText},
        {Drop, "距離_施術所", "16.05", "", -1, maxText},
        {InputMethod, "距離_施術所", "  9.96", "10.0", -1, {}},
        {Paste, "距離_施術所", "5km", "5.0", -1, notANumber},
    };
    load();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.brought + " by " + std::to_string(c.how));
        env.edit(QStringLiteral("距離_施術所"))->setText(QStringLiteral("5.0"));
        cell("距離", 0)->setText(QStringLiteral("1.1"));
        MessageService::clearShown();
        QLineEdit *box = env.edit(QString::fromUtf8(c.box));
        box->setFocus();
        box->setCursorPosition(1); // inside the text, nothing selected
        const QString brought = QString::fromUtf8(c.brought);
        QApplication::clipboard()->setText(brought);
        switch (c.how) {
        case Paste: {
            // Ctrl+V as the desktop delivers it, with its control character as text.
            QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
            QApplication::sendEvent(box, &paste);
            break;
        }
        case ShiftInsert:
            QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
            break;
        case Menu: {
            // The box's own menu, its paste chosen.
            QTimer::singleShot(0, [] {
                auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
                ASSERT_NE(menu, nullptr);
                for (QAction *a : menu->actions()) {
                    if (a->text().endsWith(QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText)))
                        a->trigger();
                }
                menu->close();
            });
            QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
            QApplication::sendEvent(box, &menu);
            break;
        }
        case Drop: {
            QMimeData data;
            data.setText(brought);
            // Dragged in from another program: the box takes the drag, then the drop.
            QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(box, &drop);
            EXPECT_TRUE(drop.isAccepted());
            break;
        }
        case InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(brought);
            QApplication::sendEvent(box, &commit);
            break;
        }
        }
        cell("住所", 1)->setFocus();
        EXPECT_EQ(box->text(), QString::fromUtf8(c.left));
        EXPECT_EQ(env.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(env.messageTitles(), c.message.isEmpty() ? QStringList() : QStringList{QStringLiteral("距離 不正")});
        if (c.saved >= 0) {
            env.window().SaveVisitRows();
            Database work = env.install->openWork(false);
            EXPECT_DOUBLE_EQ(work.scalar(QStringLiteral("SELECT [距離] FROM [W_往療] WHERE [行]=1"))
                                 .value_or(QVariant())
                                 .toDouble(),
                             c.saved);
        }
    }
    // Typed full-width keys stay ignored, and typing keeps its four characters.
    env.edit(QStringLiteral("距離_施術所"))->setText(QStringLiteral("5"));
    QLineEdit *d = cell("距離", 0);
    d->clear();
    d->setFocus();
    QKeyEvent wide(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("４"));
    QApplication::sendEvent(d, &wide);
    QTest::keyClicks(d, QStringLiteral("3"));
    EXPECT_EQ(d->text(), QStringLiteral("3"));
    QTest::keyClicks(d, QStringLiteral(".2511"));
    EXPECT_EQ(d->text(), QStringLiteral("3.25"));
}

TEST_F(HomeVisit, ArrowsAndEnterAtTheEdges)
{
    load();
    env.key(QStringLiteral("距離_0"), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), env.edit(QStringLiteral("距離_施術所")));
    cell("往療ID", 0)->setFocus();
    env.key(QStringLiteral("往療ID_0"), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), cell("往療ID", 0));
    EXPECT_EQ(scroll()->value(), 1);

    cell("住所", 4)->setFocus();
    env.key(QStringLiteral("住所_4"), Qt::Key_Down);
    EXPECT_EQ(scroll()->value(), 2);
    EXPECT_EQ(QApplication::focusWidget(), cell("住所", 4));
    EXPECT_EQ(cell("前患家名", 4)->text(), QStringLiteral("家6"));
    env.key(QStringLiteral("住所_4"), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), cell("住所", 3));

    scroll()->setValue(26);
    cell("前患家名", 4)->setFocus();
    env.key(QStringLiteral("前患家名_4"), Qt::Key_Down);
    EXPECT_EQ(scroll()->value(), 26);
    env.key(QStringLiteral("Chk_特地_4"), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), cell("往療ID", 4));
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("行_4"))->text(), QStringLiteral("30"));

    scroll()->setValue(3);
    env.key(QStringLiteral("Chk_特地_4"), Qt::Key_Return);
    EXPECT_EQ(scroll()->value(), 4);
    EXPECT_EQ(QApplication::focusWidget(), cell("往療ID", 4));
}

// The press that gives a box of the rows the focus places the caret where it
// falls and a drag from it selects what it covers, as the second does: a drag
// over the town retypes the town, not the house number. Entering the box by
// Tab, the arrows or the program still selects as the window's rule says.
TEST_F(HomeVisit, ThePressThatGivesARowBoxTheFocusPlacesTheCaret)
{
    load();
    QApplication::setActiveWindow(&env.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(&env.window()));
    QLineEdit *address = cell("住所", 0);
    address->setText(QStringLiteral("岬野市緑町1-2-3"));
    env.edit(QStringLiteral("カナ"))->setFocus();
    ASSERT_TRUE(test::pressAndDragAcross(address, 0, 4).has_value());
    EXPECT_TRUE(address->hasFocus());
    EXPECT_EQ(address->selectedText(), QStringLiteral("岬野市緑"));
    test::bring(address, QStringLiteral("汐見市青葉"), test::EntryRoute::InputMethod);
    EXPECT_EQ(address->text(), QStringLiteral("汐見市青葉町1-2-3"));

    QLineEdit *distance = cell("距離", 1);
    env.edit(QStringLiteral("カナ"))->setFocus();
    ASSERT_TRUE(test::pressAndDragAcross(distance, 0, 0).has_value());
    EXPECT_FALSE(distance->hasSelectedText());
    EXPECT_EQ(distance->cursorPosition(), 0);

    // Every box of the window, the first press against the second; the
    // late-elderly kind opens the insurer's boxes.
    QComboBox *kinds = env.list(QStringLiteral("保険種別"));
    kinds->setCurrentIndex(kinds->findText(QStringLiteral("後期高齢者")));
    QStringList table;
    const QStringList faults = test::clickAndDragFaults(&env.window(), nullptr, &table);
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n')) << '\n' << qPrintable(table.join(u'\n'));
    for (const char *box : {"住所_0", "距離_1", "前患家名_4", "往療ID_2", "距離_施術所", "患者名", "保険者番号"})
        EXPECT_EQ(table.filter(QStringLiteral(": %1 |").arg(QString::fromUtf8(box))).size(), 1) << box;

    // The keys and the program enter selecting: the distance whole, a name with the caret at its end.
    env.key(QStringLiteral("距離_0"), Qt::Key_Down);
    QApplication::processEvents();
    EXPECT_EQ(distance->selectedText(), distance->text());
    address->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_FALSE(address->hasSelectedText());
    EXPECT_EQ(address->cursorPosition(), address->text().size());
}

TEST_F(HomeVisit, PatientIdLookUp)
{
    load();
    QString name, address;
    {
        Statement st = env.month.prepare(
            QStringLiteral("SELECT [患者名],[住所名] FROM [Q_往療（患者検索）] WHERE [患者ID]='0005'"));
        ASSERT_TRUE(st.step());
        name = st.text(0);
        address = st.text(1);
    }
    QLineEdit *id = cell("往療ID", 0);
    id->setFocus();
    QTest::keyClick(id, Qt::Key_5);
    EXPECT_TRUE(env.window().visitIdTyped(0));
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(id->text(), QStringLiteral("0005"));
    EXPECT_EQ(cell("前患家名", 0)->text(), name);
    EXPECT_EQ(cell("住所", 0)->text(), addressAfterPrefecture(address, 30));
    EXPECT_EQ(QApplication::focusWidget(), cell("距離", 0));
    EXPECT_FALSE(env.window().visitIdTyped(0));

    // An ID not looked up again without typing; an unknown one is reported.
    id->setFocus();
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), cell("前患家名", 0));
    id->setFocus();
    id->clear();
    QTest::keyClicks(id, QStringLiteral("12a"));
    QTest::keyClick(id, Qt::Key_Return);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する[患者ＩＤ]は登録されていません。"));
    EXPECT_EQ(QApplication::focusWidget(), id);
}

} // namespace
} // namespace kb::sheet

/*
 * Drives the patient search dialog through its own widgets, over the database that the search
 * fixture fills, and checks rows, captions, focus, status line and picked key. Patient_Frm keeps
 * one loaded dialog, which instance() hands out again with its texts and sort order, so state
 * passes from one showing to the next until unload() or the close box ends it. Tests that need no
 * result show the dialog directly through open(). Those that call pick() or runPickDialog() block
 * until the dialog closes, so they queue their key presses on a zero timer beforehand. The key
 * chosen travels back through the shared PickedKey().
 */
#include "common/patient_frm.h"

#include "common/pickedkey.h"
#include "common/tests/listdriver.h"
#include "common/tests/pagingtable.h"
#include "common/tests/searchfixture.h"
#include "platform/messageservice.h"
#include "testsupport/testsupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace kb {
namespace {

using test::ListDriver;

class PatientFrmTest : public test::SearchDbTest
{
protected:
    // Without this the next test would be handed the same dialog, with the search texts, sort
    // order and position the last one left.
    void TearDown() override { Patient_Frm::unload(); }

    ListDriver open()
    {
        // The 1 is the institution whose patients are listed; the label name tells the driver
        // which column key() and keys() read.
        ListDriver d{Patient_Frm::instance(db, 1), QStringLiteral("Lab_患者ID")};
        d.showActive();
        return d;
    }
    QPushButton *heading(const ListDriver &d, int i)
    {
        return d.dialog->findChild<QPushButton *>(QStringLiteral("Chk_ソート見出_%1").arg(i));
    }
    // Reads the captions in index order, which the tests use as heading numbers: 0 患者名, 1 フリガナ, 2
    // 患者住所, 3 施, 4 保険種別, 5 ID.
    QStringList headings(const ListDriver &d)
    {
        QStringList captions;
        for (int i = 0; i < 6; ++i)
            captions.append(heading(d, i)->text());
        return captions;
    }
};

// Kana order runs against ID order in the fixture: the first rows are the highest IDs.
TEST_F(PatientFrmTest, LoadsTheInstitutionsPatientsInKanaOrder)
{
    ListDriver d = open();
    EXPECT_EQ(d.dialog->windowTitle(), QStringLiteral("患者 検索画面"));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 25 件"));
    // The range ends at the hit count and not at 25 - 14 = 11, because the list may scroll on
    // until the last hit stands alone in row 0.
    EXPECT_EQ(d.scroll()->maximum(), 25);
    const QStringList ids = test::searchFixtureIds();
    // The fixture's IDs ascend while the kana descend, so position p shows ids.at(25 - p) in row
    // 0: at(24) at position 1, and at(10) fourteen rows below it.
    EXPECT_EQ(d.key(0), ids.at(24));
    EXPECT_EQ(d.key(14), ids.at(10));
    EXPECT_EQ(d.text(QStringLiteral("Lab_施術"), 0), QStringLiteral("鍼")); // sheet 25
    EXPECT_EQ(d.text(QStringLiteral("Lab_施術"), 1), QStringLiteral("マ"));
    EXPECT_EQ(d.text(QStringLiteral("Lab_保険種別"), 0), QStringLiteral("国民健保"));
    // The mark has a space before it only on a freshly loaded dialog; a click or a reset writes
    // "フリガナ▲" without one.
    EXPECT_EQ(headings(d), (QStringList{QStringLiteral("患者名"), QStringLiteral("フリガナ ▲"), QStringLiteral("患者住所"),
                                         QStringLiteral("施"), QStringLiteral("保険種別"), QStringLiteral("ID")}));
    EXPECT_TRUE(d.box(QStringLiteral("患者名"))->hasFocus());
}

// The wheel hint stands between the title box and the headings, touching
// neither, and shows its whole line.
TEST_F(PatientFrmTest, WheelHintClearsTheTitleBoxAndTheHeadings)
{
    ListDriver d = open();
    const auto *hint = d.dialog->findChild<QLabel *>(QStringLiteral("lbl_ホイール"));
    const QRect title = d.dialog->findChild<QLabel *>(QStringLiteral("lbl_タイトル"))->geometry();
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->geometry().intersects(title));
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(hint->geometry().intersects(heading(d, i)->geometry())) << i;
    // The height may exceed the label by two pixels, but the width gets no such allowance, as a
    // line too wide would lose its end.
    EXPECT_LE(hint->fontMetrics().height(), hint->contentsRect().height() + 2);
    EXPECT_LE(hint->fontMetrics().horizontalAdvance(hint->text()), hint->contentsRect().width());
}

TEST_F(PatientFrmTest, SearchesMatchAnywhereAndCombine)
{
    // Each text goes into one box alone. Spaces around it are dropped, while "%" and "_" act as
    // LIKE wildcards and brackets stand for themselves.
    const struct
    {
        const char *box;
        const char *text;
        QStringList expected; // in kana order
    } cases[] = {
        {"患者ID", "12", {"1203", "0012"}},
        {"患者ID", "  12 ", {"1203", "0012"}},
        {"患者名", "患者0", {"0009", "0008", "0007", "0006", "0005", "0004", "0003", "0002", "0001"}},
        {"施術", "鍼", {}}, // checked by count below
        {"施術", "x", {}},
        {"患者名", "大原'花子", {"0030"}},   // an apostrophe that arrives by paste
        {"住所", "[本館]", {"0030"}},
        {"住所", "50%_号", {"0030"}},
        {"住所", "本町2_", {"1203", "0023", "0022", "0021", "0020"}}, // "_" is one character
        {"患者ID", "01", {"0019", "0018", "0017", "0016", "0015", "0014", "0013", "0012", "0011", "0010", "0001"}},
    };
    for (const auto &c : cases) {
        ListDriver d = open();
        d.search(QString::fromUtf8(c.box), QString::fromUtf8(c.text));
        // keys() gives an entry for each of the fifteen rows, empty for a blank one. Dropping
        // these leaves the hits, which works only while a case finds no more than fifteen.
        QStringList shown = d.keys();
        shown.removeAll(QString());
        if (QByteArray(c.box) == "施術") {
            // The kinds alternate by sheet, 25 being 鍼 and 24 マ, so the odd sheets 1 to 25 make 13
            // hits.
            const int count = QByteArray(c.text) == "鍼" ? 13 : 0;
            EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 %1 件").arg(count)) << c.text;
            for (int r = 0; r < shown.size(); ++r)
                EXPECT_EQ(d.text(QStringLiteral("Lab_施術"), r), QStringLiteral("鍼"));
        } else {
            EXPECT_EQ(shown, c.expected) << c.box << " " << c.text;
            EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 %1 件").arg(c.expected.size())) << c.text;
        }
        // The next open() returns this same dialog, and a text left here would be combined with
        // the next case's term.
        d.box(QString::fromUtf8(c.box))->clear();
    }

    // Several boxes: every term must hold; institution 2's 0112, 0120, 0121 never show.
    ListDriver d = open();
    // type() only fills a box; the Return below runs one search with both terms. Of the IDs
    // holding a "1", just the even sheets from 0010 to 0018 are マ.
    d.type(QStringLiteral("患者ID"), QStringLiteral("1"));
    d.type(QStringLiteral("施術"), QStringLiteral("マ"));
    d.press(Qt::Key_Return);
    QStringList shown = d.keys();
    shown.removeAll(QString());
    EXPECT_EQ(shown, (QStringList{"0018", "0016", "0014", "0012", "0010"}));
    EXPECT_EQ(d.focusedRow(), 0);

    // An empty text lifts the 施術 condition, and the "%" then replaces the "1" and matches every
    // ID, which brings back all 25.
    d.search(QStringLiteral("施術"), QString());
    d.search(QStringLiteral("患者ID"), QStringLiteral("%"));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 25 件"));
}

TEST_F(PatientFrmTest, NoHitsLeaveABlankListAndTheFocusInTheNameBox)
{
    ListDriver d = open();
    d.search(QStringLiteral("カナ"), QStringLiteral("ﾅｲ"));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 0 件"));
    EXPECT_EQ(d.keys(), QStringList(15, QString()));
    // A search with hits moves the focus to row 0 instead; here there is no row to choose.
    EXPECT_TRUE(d.box(QStringLiteral("患者名"))->hasFocus());
    EXPECT_EQ(d.scroll()->maximum(), 25); // kept
}

TEST_F(PatientFrmTest, HeadingsSortAndMarkTheirOrder)
{
    ListDriver d = open();
    const QStringList ids = test::searchFixtureIds();
    // The first click on an unmarked heading sorts ascending, a second one turns the order round.
    // Only one heading carries a mark at a time.
    heading(d, 0)->click();
    EXPECT_EQ(heading(d, 0)->text(), QStringLiteral("患者名▲"));
    EXPECT_EQ(heading(d, 1)->text(), QStringLiteral("フリガナ"));
    EXPECT_EQ(d.key(0), QStringLiteral("0030")); // 大原 before 患者 in code-point order
    EXPECT_FALSE(heading(d, 0)->isChecked());
    heading(d, 0)->click();
    EXPECT_EQ(heading(d, 0)->text(), QStringLiteral("患者名▼"));
    EXPECT_EQ(d.key(0), QStringLiteral("1203")); // 患者25
    heading(d, 5)->click();
    EXPECT_EQ(heading(d, 5)->text(), QStringLiteral("ID▲"));
    EXPECT_EQ(heading(d, 0)->text(), QStringLiteral("患者名"));
    EXPECT_EQ(d.key(0), QStringLiteral("0001"));
    EXPECT_EQ(d.focusedRow(), 0);

    // Insurance kind sorts by its code (2 国民健保 before 8 労災), not by the name.
    heading(d, 4)->click();
    EXPECT_EQ(d.text(QStringLiteral("Lab_保険種別"), 0), QStringLiteral("国民健保"));
    heading(d, 4)->click();
    EXPECT_EQ(d.text(QStringLiteral("Lab_保険種別"), 0), QStringLiteral("労災"));

    // The first click on "フリガナ ▲" sorts descending; a search keeps the order.
    Patient_Frm::unload();
    // The driver has to be taken anew after unload(), since the old one still holds the former
    // dialog.
    d = open();
    heading(d, 1)->click();
    EXPECT_EQ(heading(d, 1)->text(), QStringLiteral("フリガナ▼"));
    EXPECT_EQ(d.key(0), QStringLiteral("0001"));
    d.search(QStringLiteral("患者ID"), QStringLiteral("12"));
    // Descending kana puts 0012 before 1203, the reverse of what the same search gives in the
    // order the dialog starts with.
    EXPECT_EQ(d.key(0), QStringLiteral("0012"));
    EXPECT_EQ(d.key(1), QStringLiteral("1203"));

    // After paging, a heading click shows the first hits of the new order.
    d.search(QStringLiteral("患者ID"), QString());
    // Position 11 is the last full page, hits 11 to 25; the sort below must leave it for position
    // 1.
    d.scroll()->setValue(11);
    heading(d, 5)->click();
    EXPECT_EQ(d.position(), 1);
    EXPECT_EQ(d.key(0), QStringLiteral("0001"));

    d.dialog->findChild<QPushButton *>(QStringLiteral("Cmd_リセット"))->click();
    EXPECT_EQ(heading(d, 1)->text(), QStringLiteral("フリガナ▲"));
    EXPECT_EQ(heading(d, 5)->text(), QStringLiteral("ID"));
    EXPECT_EQ(d.key(0), ids.at(24));
    EXPECT_EQ(d.box(QStringLiteral("患者ID"))->text(), QString());
    EXPECT_TRUE(d.box(QStringLiteral("患者名"))->hasFocus());
}

TEST_F(PatientFrmTest, PagingFollowsTheRowKeys)
{
    // Replaces the fixture's sheets with exactly the wanted number of hits. ID and kana both rise
    // with k, so the starting kana order puts ID 0016 at position 16. The kana number is padded to
    // two digits because it sorts as text: unpadded, 10 would come before 2.
    auto open = [this](int hits) {
        Patient_Frm::unload();
        WriteTransaction rows(db);
        db.exec(QStringLiteral("DELETE FROM [E_受療者票]"));
        db.exec(QStringLiteral("DELETE FROM [E_受療者票（保険証）]"));
        for (int k = 1; k <= hits; ++k)
            test::addSearchSheet(db, QStringLiteral("%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("患者"),
                                 QStringLiteral("ｶﾅ%1").arg(k, 2, 10, QLatin1Char('0')), 0, 2, 1, QString());
        rows.commit();
        return ListDriver{Patient_Frm::instance(db, 1), QStringLiteral("Lab_患者ID")};
    };
    test::runPagingTable(open, [](int p) { return QStringLiteral("%1").arg(p, 4, 10, QLatin1Char('0')); },
                         test::FocusAfterPage::SameRow);
}

TEST_F(PatientFrmTest, TheWheelStepsOneRowWithinTheList)
{
    ListDriver d = open();
    d.cell(4)->setFocus();
    auto wheel = [&](int delta) {
        // An angle delta of 120 is one notch of a usual wheel, negative when turned towards the
        // user. The event goes to row 3 while row 4 has the focus, which shows that the wheel
        // leaves the focused row alone.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(d.cell(3), &event);
    };
    wheel(-120);
    EXPECT_EQ(d.position(), 2);
    EXPECT_EQ(d.dialog->findChild<QLabel *>(QStringLiteral("MouseWHEEL値"))->text(), QStringLiteral("2"));
    EXPECT_EQ(d.focusedRow(), 4);
    // The first notch goes from 2 back to 1, the second meets the top edge and changes nothing.
    wheel(120);
    wheel(120);
    EXPECT_EQ(d.position(), 1);
}

TEST_F(PatientFrmTest, ReShowingKeepsTheSearchAfterAPickAndLoadsAfreshAfterTheCloseBox)
{
    // A pick: the next F1 shows the same texts, order, position and row.
    QString seen;
    // Queued before pick(), which returns only when the dialog closes. The dialog is looked up
    // inside the lambda because pick() is what loads it.
    QTimer::singleShot(0, [&] {
        ListDriver d{Patient_Frm::loadedInstance(), QStringLiteral("Lab_患者ID")};
        d.showActive();
        d.search(QStringLiteral("患者名"), QStringLiteral("患者"));
        heading(d, 5)->click();
        d.scroll()->setValue(3);
        d.cell(2)->setFocus();
        d.press(Qt::Key_Return);
    });
    // In ID order position 3 puts 0003 in row 0, so row 2 holds the fifth hit, 0005.
    EXPECT_EQ(Patient_Frm::pick(db, 1), QStringLiteral("0005"));
    ASSERT_NE(Patient_Frm::loadedInstance(), nullptr);
    EXPECT_FALSE(Patient_Frm::loadedInstance()->isVisible());

    db.exec(QStringLiteral("DELETE FROM [E_受療者票] WHERE 患者ID='0002'")); // deleted meanwhile
    // Set so that the empty result after the Escape cannot be a key that merely happened to be
    // empty before.
    PickedKey() = QStringLiteral("caller");
    QTimer::singleShot(0, [&] {
        ListDriver d{Patient_Frm::loadedInstance(), QStringLiteral("Lab_患者ID")};
        d.showActive();
        EXPECT_EQ(d.box(QStringLiteral("患者名"))->text(), QStringLiteral("患者"));
        EXPECT_EQ(heading(d, 5)->text(), QStringLiteral("ID▲"));
        EXPECT_EQ(d.position(), 3);
        EXPECT_EQ(d.key(0), QStringLiteral("0004")); // the list reflects the deletion
        EXPECT_EQ(d.focusedRow(), 2);
        // The count is that of the search before the pick, the 25 patients less 大原; showing the
        // dialog again rereads the rows but does not count them anew.
        EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 24 件"));
        d.press(Qt::Key_Escape);
    });
    EXPECT_EQ(runPickDialog(Patient_Frm::instance(db, 1)), QString());

    // Reset and a cancel: the next showing only puts the focus in 患者名.
    QTimer::singleShot(0, [&] {
        ListDriver d{Patient_Frm::loadedInstance(), QStringLiteral("Lab_患者ID")};
        d.showActive();
        d.dialog->findChild<QPushButton *>(QStringLiteral("Cmd_リセット"))->click();
        d.dialog->findChild<QPushButton *>(QStringLiteral("Cmd_閉じる"))->click();
    });
    EXPECT_EQ(Patient_Frm::pick(db, 1), QString());
    QTimer::singleShot(0, [&] {
        ListDriver d{Patient_Frm::loadedInstance(), QStringLiteral("Lab_患者ID")};
        d.showActive();
        EXPECT_TRUE(d.box(QStringLiteral("患者名"))->hasFocus());
        EXPECT_EQ(d.key(0), test::searchFixtureIds().at(24));
        d.dialog->close(); // the window's close box
    });
    EXPECT_EQ(Patient_Frm::pick(db, 1), QString());
    // Only the close box unloads the dialog; after the pick, the Escape and Cmd_閉じる above it
    // stayed loaded with its state.
    EXPECT_EQ(Patient_Frm::loadedInstance(), nullptr);
}

TEST_F(PatientFrmTest, ACancelOrABlankRowGivesNoChoice)
{
    PickedKey() = QStringLiteral("caller's");
    ListDriver d = open();
    d.press(Qt::Key_Escape);
    // The dialog itself leaves PickedKey() untouched on a cancel; turning that into an empty
    // result is the work of runPickDialog().
    EXPECT_EQ(PickedKey(), QStringLiteral("caller's"));

    d = open();
    // Two hits fill rows 0 and 1, so row 5 is blank.
    d.search(QStringLiteral("患者ID"), QStringLiteral("12"));
    QTest::mouseClick(d.dialog->findChild<QLabel *>(QStringLiteral("Lab_患者名_5")), Qt::LeftButton);
    EXPECT_TRUE(d.dialog->isVisible()); // a click on a blank row only remembers the row
    EXPECT_EQ(d.dialog->findChild<QLabel *>(QStringLiteral("選択位置"))->text(), QStringLiteral("5"));
    d.cell(5)->setFocus();
    d.press(Qt::Key_Return);
    EXPECT_FALSE(d.dialog->isVisible());
    // Return on a blank row does close the dialog, and overwrites the caller's value with an empty
    // key.
    EXPECT_EQ(PickedKey(), QString());

    // The search for "12" is still in force, so row 1 is 0012. One click on a filled row picks it,
    // without Return.
    d = open();
    QTest::mouseClick(d.dialog->findChild<QLabel *>(QStringLiteral("Lab_カナ_1")), Qt::LeftButton);
    EXPECT_FALSE(d.dialog->isVisible());
    EXPECT_EQ(PickedKey(), QStringLiteral("0012"));
}

TEST_F(PatientFrmTest, FocusPaintsTheRowAndTheSearchBoxes)
{
    ListDriver d = open();
    const QColor focus(0xFF, 0xFF, 0xC0);
    d.cell(3)->setFocus();
    EXPECT_EQ(d.cell(3)->palette().color(QPalette::Base), focus);
    EXPECT_EQ(d.dialog->findChild<QLabel *>(QStringLiteral("Lab_住所_3"))->palette().color(QPalette::Window), focus);
    // The colour marks where the keys go: either the focused row has it or the search boxes do,
    // all together, even those without the focus.
    EXPECT_EQ(d.box(QStringLiteral("患者ID"))->palette().color(QPalette::Base), QColor(Qt::white));
    d.box(QStringLiteral("住所"))->setFocus();
    EXPECT_EQ(d.cell(3)->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(d.box(QStringLiteral("患者ID"))->palette().color(QPalette::Base), focus);

    // An apostrophe that is typed gets dropped, while the search cases above show that one set as
    // a whole text is kept and searched for.
    QTest::keyClicks(d.box(QStringLiteral("住所")), QStringLiteral("a'b"));
    EXPECT_EQ(d.box(QStringLiteral("住所"))->text(), QStringLiteral("ab"));
}

TEST_F(PatientFrmTest, ADatabaseErrorShowsABoxAndTheDialogSurvives)
{
    ListDriver d = open();
    d.scroll()->setValue(5);
    // The rows on show are already read, so only the queries made from here on fail.
    db.execScript(QStringLiteral("DROP VIEW [Q_患者検索画面]"));
    MessageService::clearShown();

    d.cell(0)->setFocus();
    d.press(Qt::Key_PageDown); // a failed page keeps the list as it was
    ASSERT_EQ(MessageService::shown().size(), 1);
    const MessageRequest box = MessageService::lastShown();
    EXPECT_EQ(box.title, QStringLiteral("エラー"));
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(box.text.contains(QStringLiteral("【エラー内容】\r\nno such table")));
    EXPECT_EQ(d.position(), 5);
    // Position 5 shows ids.at(25 - 5), the same row as before the failed page.
    EXPECT_EQ(d.key(0), test::searchFixtureIds().at(20));

    heading(d, 0)->click(); // a failed sort too
    EXPECT_EQ(heading(d, 0)->text(), QStringLiteral("患者名"));
    EXPECT_EQ(d.key(0), test::searchFixtureIds().at(20));
    heading(d, 0)->click(); // and the headings still answer
    // One box for the page and one for each of the two sort clicks.
    EXPECT_EQ(MessageService::shown().size(), 3);

    d.search(QStringLiteral("患者ID"), QStringLiteral("1")); // a failed search leaves an empty list
    EXPECT_EQ(d.keys(), QStringList(15, QString()));
    EXPECT_TRUE(d.dialog->isVisible());
    EXPECT_EQ(PickedKey(), QString());
}

} // namespace
} // namespace kb

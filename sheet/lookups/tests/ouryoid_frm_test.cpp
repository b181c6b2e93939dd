/*
 * Drives the patient lookup of institution 1 and checks its sort headings, reset button, paging
 * and mouse wheel. Each test calls open(), which keeps the dialog in the fixture so that headings
 * and buttons can be reached by object name. The expected patients come from the fixture's table,
 * where 1203 is first in kana order and 0001 last.
 */
#include "sheet/lookups/ouryoid_frm.h"

#include "common/tests/searchfixture.h"

#include <QPushButton>

namespace kb::sheet {
namespace {

using test::ListDriver;

class OuryoIdFrmTest : public test::SearchDbTest
{
protected:
    QPushButton *heading(int i)
    {
        return dialog->findChild<QPushButton *>(QStringLiteral("Chk_ソート見出_%1").arg(i));
    }
    QStringList captions()
    {
        QStringList c;
        for (int i = 0; i < 4; ++i)
            c.append(heading(i)->text());
        return c;
    }
    ListDriver open()
    {
        dialog = std::make_unique<OuryoID_Frm>(db, 1);
        ListDriver d{dialog.get(), QStringLiteral("Lab_患者ID")};
        d.showActive();
        return d;
    }

    // Owned by the fixture because the ListDriver returned by open() holds a plain pointer to it.
    std::unique_ptr<OuryoID_Frm> dialog;
};

TEST_F(OuryoIdFrmTest, HeadingsToggleTheirOrderAndASearchKeepsIt)
{
    ListDriver d = open();
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 25 件")); // institution 2 is never listed
    EXPECT_EQ(d.key(0), QStringLiteral("1203"));
    EXPECT_TRUE(d.box(QStringLiteral("患者名"))->hasFocus());
    // A click on the current heading turns its order round; a click on another one starts it
    // ascending and takes the mark off the old one. Every step lands on the first row.
    const struct
    {
        int heading;
        QStringList captions;
        const char *first;
    } steps[] = {
        {1, {"患者名", "フリガナ▼", "患者住所", "ID"}, "0001"},
        {1, {"患者名", "フリガナ▲", "患者住所", "ID"}, "1203"},
        {0, {"患者名▲", "フリガナ", "患者住所", "ID"}, "0030"},
        {3, {"患者名", "フリガナ", "患者住所", "ID▲"}, "0001"},
        {3, {"患者名", "フリガナ", "患者住所", "ID▼"}, "1203"},
    };
    for (const auto &s : steps) {
        heading(s.heading)->click();
        EXPECT_EQ(captions(), s.captions);
        EXPECT_EQ(d.key(0), QString::fromUtf8(s.first)) << s.heading;
        EXPECT_EQ(d.focusedRow(), 0);
    }
    // Both 1203 and 0012 contain 12. They come in ascending ID order reversed, because the last
    // click left ID descending.
    d.search(QStringLiteral("患者ID"), QStringLiteral("12"));
    EXPECT_EQ(d.keys().mid(0, 3), (QStringList{"1203", "0012", ""}));

    // A heading click after a search without hits leaves the list empty; the marks still move.
    d.search(QStringLiteral("患者ID"), QStringLiteral("99"));
    heading(0)->click();
    EXPECT_EQ(captions(), (QStringList{"患者名▲", "フリガナ", "患者住所", "ID"}));
    EXPECT_EQ(d.keys(), QStringList(15, QString()));

    // The text is set without a search, so the reset has a filled box to empty.
    d.box(QStringLiteral("患者ID"))->setText(QStringLiteral("1"));
    dialog->findChild<QPushButton *>(QStringLiteral("Cmd_リセット"))->click();
    EXPECT_EQ(captions(), (QStringList{"患者名", "フリガナ▲", "患者住所", "ID"}));
    EXPECT_EQ(d.box(QStringLiteral("患者ID"))->text(), QString());
    EXPECT_EQ(d.key(0), QStringLiteral("1203"));
    EXPECT_EQ(d.focusedRow(), 0);
}

TEST_F(OuryoIdFrmTest, PagingKeepsTheRowAndTheWheelStopsAtTheEnd)
{
    ListDriver d = open();
    d.cell(5)->setFocus();
    d.press(Qt::Key_PageDown);
    // One page is 15 rows, so position 1 becomes 16.
    EXPECT_EQ(d.position(), 16);
    EXPECT_EQ(d.focusedRow(), 5);

    auto wheel = [&] {
        // An angle of -120 is one notch towards the user, which scrolls down.
        QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(d.cell(0), &event);
    };
    // Twelve notches from position 16 are more than the list has left, so the position stops at
    // the last of the 25 hits.
    for (int i = 0; i < 12; ++i)
        wheel();
    EXPECT_EQ(d.position(), 25);
    EXPECT_EQ(dialog->findChild<QLabel *>(QStringLiteral("MouseWHEEL値"))->text(), QStringLiteral("25"));
    // At position 25 the last patient stands in the top row and the rows below are blank, yet the
    // focus stays on row 5.
    EXPECT_EQ(d.key(0), QStringLiteral("0001"));
    EXPECT_EQ(d.key(1), QString());
    EXPECT_EQ(d.focusedRow(), 5);

    // Every close ends the wheel.
    dialog->reject();
    // A notch after the close must not move the list, and the stepper object must be gone.
    wheel();
    EXPECT_EQ(d.position(), 25);
    EXPECT_EQ(dialog->findChild<QObject *>(QStringLiteral("WheelStepper")), nullptr);
}

} // namespace
} // namespace kb::sheet

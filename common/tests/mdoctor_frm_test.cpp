/*
 * Tests the doctor search dialog against the fixture's twelve doctors, both as a plain window and
 * through pick(), which blocks until the dialog ends. The plain tests build the dialog and drive
 * it directly, while the pick() tests queue their keys and clicks beforehand. Each driver calls
 * showActive() first, since the focus checks need an active window.
 */
#include "common/mdoctor_frm.h"

#include "common/pickedkey.h"
#include "common/tests/listdriver.h"
#include "common/tests/searchfixture.h"
#include "platform/messageservice.h"
#include "testsupport/testsupport.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace kb {
namespace {

using test::ListDriver;

class DoctorFrmTest : public test::SearchDbTest
{
protected:
    // Runs `drive` on the dialog that pick() shows and returns pick()'s result.
    QString pickWith(const std::function<void(ListDriver &)> &drive)
    {
        // The timer is queued before pick() blocks and fires inside the dialog's own event loop,
        // when it is already the active modal widget. The drive function has to end the dialog, or
        // pick() does not return.
        QTimer::singleShot(0, [&] {
            ListDriver d{qobject_cast<QDialog *>(QApplication::activeModalWidget()), QStringLiteral("Lab_医師ID")};
            ASSERT_NE(d.dialog, nullptr);
            d.showActive();
            drive(d);
        });
        return mDoctor_Frm::pick(db);
    }
    QStringList shown(const ListDriver &d)
    {
        // keys() gives fifteen entries whatever was found, so the empty rows are dropped before
        // comparing.
        QStringList keys = d.keys();
        keys.removeAll(QString());
        return keys;
    }
};

TEST_F(DoctorFrmTest, SearchesEveryDoctorInKanaOrder)
{
    mDoctor_Frm dialog(db);
    ListDriver d{&dialog, QStringLiteral("Lab_医師ID")};
    d.showActive();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("医師　検索画面"));
    EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 12 件"));
    EXPECT_EQ(d.key(0), QStringLiteral("001"));
    EXPECT_EQ(d.text(QStringLiteral("Lab_病院名"), 0), QStringLiteral("汐見医院"));

    // The ID matches anywhere in the text, so "1" finds 001, 010, 011 and 100. Outer spaces are
    // ignored, and a hospital narrows the same search to 010 and 100.
    const struct
    {
        const char *idText, *hospital;
        QStringList expected;
    } cases[] = {
        {"1", "", {"001", "010", "011", "100"}},
        {" 1 ", "岬野", {"010", "100"}},
        {"%", "", {"001", "002", "003", "004", "005", "006", "007", "008", "009", "010", "011", "100"}},
        {"9", "岬野", {}},
    };
    for (const auto &c : cases) {
        // The hospital is only typed; the Return pressed in the ID box searches by both boxes.
        d.type(QStringLiteral("病院名"), QString::fromUtf8(c.hospital));
        d.search(QStringLiteral("医師ID"), QString::fromUtf8(c.idText));
        EXPECT_EQ(shown(d), c.expected) << c.idText;
        EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 %1 件").arg(c.expected.size()));
        if (c.expected.isEmpty())
            EXPECT_TRUE(d.box(QStringLiteral("医師ID"))->hasFocus()); // the focus stays in the box
        else
            EXPECT_EQ(d.focusedRow(), 0);
    }
}

TEST_F(DoctorFrmTest, PagingAndTheWheelPutTheFocusOnRowZero)
{
    mDoctor_Frm dialog(db);
    ListDriver d{&dialog, QStringLiteral("Lab_医師ID")};
    d.showActive();
    d.cell(5)->setFocus();
    // An angle of -120 is one wheel notch downwards, which moves the list by one row, from 001 to
    // 002 at the top.
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(d.cell(2), &event);
    EXPECT_EQ(d.position(), 2);
    EXPECT_EQ(d.key(0), QStringLiteral("002"));
    EXPECT_EQ(d.focusedRow(), 0);
}

TEST_F(DoctorFrmTest, EveryF1StartsAfreshAndOnlyAPickAnswers)
{
    EXPECT_EQ(pickWith([](ListDriver &d) {
                  d.search(QStringLiteral("医師ID"), QStringLiteral("1"));
                  // The search leaves 001, 010, 011 and 100, so row 3 holds 100.
                  d.cell(3)->setFocus();
                  d.press(Qt::Key_Return);
              }),
              QStringLiteral("100"));
    EXPECT_EQ(pickWith([](ListDriver &d) {
                  EXPECT_EQ(d.box(QStringLiteral("医師ID"))->text(), QString());
                  EXPECT_EQ(d.status(), QStringLiteral("ﾃﾞｰﾀ件数 12 件"));
                  QTest::mouseClick(d.dialog->findChild<QLabel *>(QStringLiteral("Lab_医師名_4")), Qt::LeftButton);
              }),
              QStringLiteral("005"));
    for (auto cancel : std::initializer_list<std::function<void(ListDriver &)>>{
             [](ListDriver &d) { d.press(Qt::Key_Escape); },
             [](ListDriver &d) { d.dialog->close(); },
             [](ListDriver &d) {
                 // Four doctors match, so row 9 is empty and a click on it has to answer with an
                 // empty key.
                 d.search(QStringLiteral("医師ID"), QStringLiteral("1"));
                 QTest::mouseClick(d.dialog->findChild<QLabel *>(QStringLiteral("Lab_カナ_9")), Qt::LeftButton);
             },
         })
        EXPECT_EQ(pickWith(cancel), QString());
}

} // namespace
} // namespace kb

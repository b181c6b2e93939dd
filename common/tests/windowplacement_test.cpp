#include "common/windowplacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace kb {
namespace {

// A window's frame is kept inside the free area of the screen: moved in
// first, shrunk only where it is larger than the area.
TEST(WindowPlacement, FrameIsMovedThenShrunkIntoTheArea)
{
    const QRect laptop(0, 0, 1366, 728); // a taskbar of 40 pixels below
    const struct
    {
        QRect wanted, placed;
    } cases[] = {
        {{10, 10, 1000, 730}, {10, 0, 1000, 728}},   // the preview's request: taller than the area
        {{10, 10, 1000, 700}, {10, 10, 1000, 700}},  // fits as asked
        {{0, -25, 900, 600}, {0, 0, 900, 600}},      // title bar above the screen
        {{800, 300, 900, 600}, {466, 128, 900, 600}}, // runs off the right and the bottom
        {{0, 0, 1500, 900}, {0, 0, 1366, 728}},      // larger than the screen
    };
    for (const auto &c : cases)
        EXPECT_EQ(fitFrameIntoArea(c.wanted, laptop), c.placed) << c.wanted.x() << "," << c.wanted.y();
    EXPECT_EQ(fitFrameIntoArea({10, 10, 1000, 730}, {0, 30, 1366, 738}), QRect(10, 30, 1000, 730));
}

TEST(WindowPlacement, InsideIsTheFrameLessTitleBarAndBorders)
{
    EXPECT_EQ(insideForFrame({1000, 730}, {4, 30, 4, 4}), QSize(992, 696));
    EXPECT_EQ(insideForFrame({1000, 730}, {}), QSize(1000, 730));
}

// A resizable window asked for more than the screen opens within it; a window
// of fixed size keeps its inside and goes to the top left of the free area.
TEST(WindowPlacement, ShownWindowsStayInsideTheFreeArea)
{
    static int argc = 1;
    static char name[] = "windowplacement_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
    const QRect area = QApplication::primaryScreen()->availableGeometry();
    QWidget preview;
    showFramed(&preview, QRect(10, 10, area.width() + 200, area.height() + 100));
    EXPECT_TRUE(area.contains(preview.frameGeometry()));
    EXPECT_EQ(preview.frameGeometry().topLeft(), area.topLeft());

    QWidget small;
    showFramed(&small, QRect(10, 10, 300, 200));
    EXPECT_EQ(small.frameGeometry(), QRect(10, 10, 300, 200));

    QWidget fixed;
    fixed.setFixedSize(400, 300);
    fixed.move(200, 100);
    showAtTopLeft(&fixed);
    EXPECT_EQ(fixed.frameGeometry().topLeft(), area.topLeft());
    EXPECT_EQ(fixed.size(), QSize(400, 300));
}

} // namespace
} // namespace kb

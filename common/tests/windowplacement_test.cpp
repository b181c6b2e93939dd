#include "common/programstart.h"
#include "common/windowplacement.h"

#include "common/formparts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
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

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "windowplacement_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        makeWindowApplication(argc, argv).release();
}

// A window whose form gives its whole size: the frame takes its room from the
// inside, never the controls' room; the status bar stays along the bottom.
TEST(WindowPlacement, WholeSizeIsTheFrameWhereTheControlsLeaveRoom)
{
    ensureApplication();
    QWidget window;
    auto *label = new QLabel(QStringLiteral("患者名"), &window);
    label->setGeometry(10, 10, 200, 20);
    QStatusBar *bar = addStatusBar(&window, 600 * 15, 400 * 15);
    setWholeSize(&window, QSize(600, 400));
    EXPECT_EQ(window.size(), QSize(600, 400).shrunkBy(DesktopFrame));
    EXPECT_EQ(bar->geometry(), QRect(0, window.height() - 22, window.width(), 22));

    const struct
    {
        QRect control;
        QMargins frame;
        QSize inside;
    } cases[] = {
        {{10, 10, 200, 20}, {1, 20, 1, 5}, {598, 375}},  // openbox: 2 px wide, 25 high
        {{10, 10, 200, 20}, {}, {600, 400}},              // no frame: the inside is the whole
        {{0, 300, 596, 60}, {8, 31, 8, 8}, {596, 382}},   // controls to 596×360 and the status bar below
        {{0, 340, 600, 60}, {1, 20, 1, 5}, {600, 422}},   // controls fill the whole: the frame goes outside
    };
    for (const auto &c : cases) {
        label->setGeometry(c.control);
        fitWholeSize(&window, c.frame);
        EXPECT_EQ(window.size(), c.inside) << c.control.bottom();
        EXPECT_EQ(window.minimumSize(), window.maximumSize());
        EXPECT_EQ(bar->geometry(), QRect(0, c.inside.height() - 22, c.inside.width(), 22));
    }

    // Shown, the window is sized for the frame the platform draws; a control
    // hidden on purpose takes no room.
    label->setGeometry(10, 10, 200, 20);
    auto *hidden = new QLabel(QStringLiteral("隠し"), &window);
    hidden->setGeometry(0, 0, 900, 900);
    hidden->hide();
    window.show();
    EXPECT_EQ(window.frameGeometry().size(), QSize(600, 400));
}

// A resizable window asked for more than the screen opens within it; a window
// of fixed size keeps its inside and goes to the top left of the free area.
TEST(WindowPlacement, ShownWindowsStayInsideTheFreeArea)
{
    ensureApplication();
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

// The title bar's × of a window that a modal window blocks (a box that waits
// for its answer in the middle of a print, a dialog opened from a preview
// while the previews still open): Qt drops the window system's close of
// such a window, so a hold takes the X11 message itself, and the window holds
// it as it holds the program's close message.
#include "common/closehold.h"
#include "common/programstart.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

#ifdef KB_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

using kb::CloseHold;

// What the test's X server would have named them.
constexpr quint32 ProtocolsAtom = 301;
constexpr quint32 DeleteWindowAtom = 302;

// A window whose close ends the program.
class PrintingWindow : public QWidget
{
public:
    bool closed = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (kb::holdClose(this, event))
            return;
        closed = true;
        event->accept();
    }
};

// The title bar's × as X11 hands it to the program; true when the program
// took it before Qt.
bool titleBarClose(QWidget &window)
{
#ifdef KB_HAVE_XCB
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window.winId());
    message.type = ProtocolsAtom;
    message.data.data32[0] = DeleteWindowAtom;
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &message, &result);
#else
    Q_UNUSED(window);
    return false;
#endif
}

class BlockedCloseTest : public ::testing::Test
{
protected:
    // The test program's QApplication, made once, as a program makes its own.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "closehold_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }

    void SetUp() override
    {
#ifndef KB_HAVE_XCB
        GTEST_SKIP() << "built without xcb's headers";
#endif
        kb::detail::takeBlockedCloses(ProtocolsAtom, DeleteWindowAtom);
        window.show();
        box.setModal(true);
    }

    PrintingWindow window;
    QDialog box{&window};
};

TEST_F(BlockedCloseTest, ACloseUnderABoxInAPrintIsHeldAndCarriedOutWhenThePrintEnds)
{
    box.show();
    ASSERT_EQ(QGuiApplication::modalWindow(), box.windowHandle());
    std::optional<CloseHold> printing(std::in_place);
    EXPECT_TRUE(titleBarClose(window));
    QCoreApplication::processEvents();
    EXPECT_TRUE(CloseHold::closeAsked()) << "the print would go on";
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.closed);

    box.close();
    printing.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.closed);
    EXPECT_FALSE(window.isVisible());
}

// Outside a print, and where Qt delivers the close itself, the message is
// left to Qt; so is the × of the box itself.
TEST_F(BlockedCloseTest, WhatQtDeliversOrNoPrintWaitsForIsLeftToQt)
{
    {
        const CloseHold printing;
        EXPECT_FALSE(titleBarClose(window)) << "no modal window";
        box.show();
        EXPECT_FALSE(titleBarClose(box)) << "the modal window itself";
    }
    EXPECT_FALSE(titleBarClose(window)) << "no print";
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.closed);
    EXPECT_TRUE(window.isVisible());
}

} // namespace

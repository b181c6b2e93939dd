// The X11 events a step's program sees before Qt, handed to it here as the
// xcb platform hands them on.
// - The title bar's × of a window that a modal window blocks (a box that waits
//   for its answer in the middle of a print): Qt drops the window system's
//   close of such a window, so a hold takes the X11 message itself for the
//   window whose close it holds, and closes it once the box is answered and
//   the step is over. The × of any other window (a preview under its own file
//   dialog) is left to Qt.
// - The keyboard given to a window a step has hidden for another (the sheet's
//   main window behind its print window), whose FocusIn comes once it is
//   hidden: Qt would make the hidden window the active one and move its focus
//   on from its focus box, hidden with it, to the next (from 患者名 to カナ).
//   The program drops that FocusIn, so the window, shown again, has its focus
//   where it was; a shown window takes its FocusIn as ever.
#include "common/step.h"
#include "common/programstart.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <optional>

#ifdef KB_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

using kb::Step;

constexpr int LimitMs = 5000;

// What the test's X server would have named them.
constexpr quint32 ProtocolsAtom = 301;
constexpr quint32 DeleteWindowAtom = 302;

// A window whose close ends the program.
class PrintingWindow : public QWidget
{
public:
    PrintingWindow() { kb::takeProgramWindow(this, nullptr, kb::TitleBarClose::Closes); }

    bool closed = false;

protected:
    void closeEvent(QCloseEvent *event) override
    {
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

class X11EventsTest : public ::testing::Test
{
protected:
    // The test program's QApplication, made once, as a program makes its own.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "step_x11events_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }

    void SetUp() override
    {
#ifndef KB_HAVE_XCB
        GTEST_SKIP() << "built without xcb's headers";
#endif
    }
};

class BlockedCloseTest : public X11EventsTest
{
protected:
    void SetUp() override
    {
        X11EventsTest::SetUp();
        if (IsSkipped())
            return;
        kb::detail::takeBlockedCloses(ProtocolsAtom, DeleteWindowAtom);
        window.show();
        box.setModal(true);
    }

    PrintingWindow window;
    QDialog box{&window};
};

// The box waits for its answer, as a desktop keeps it up: the × waits in its
// place behind it, and the window closes once the box is answered and the
// step (a save, a print) is over, through its own close.
TEST_F(BlockedCloseTest, ACloseUnderABoxWaitsForTheBoxsAnswerAndTheStepsEnd)
{
    std::optional<Step> saving(std::in_place);
    bool taken = false;
    bool shownAfter = false;
    QTimer::singleShot(0, &box, [&] {
        ASSERT_EQ(QGuiApplication::modalWindow(), box.windowHandle());
        taken = titleBarClose(window);
        QTest::qWait(50);
        shownAfter = box.isVisible();
        box.accept();
    });
    EXPECT_EQ(box.exec(), QDialog::Accepted) << "the box was closed unanswered";
    EXPECT_TRUE(taken);
    EXPECT_TRUE(shownAfter);
    EXPECT_FALSE(Step::closeAsked()) << "the step would stop short";
    EXPECT_TRUE(Step::closeComing());
    QTest::qWait(50);
    EXPECT_FALSE(window.closed) << "closed before the step's end";

    saving.reset();
    EXPECT_TRUE(QTest::qWaitFor([this] { return window.closed; }, LimitMs));
    EXPECT_FALSE(window.isVisible());
}

// A box shown where no step is open (a key filter's check) runs in a step of
// its own: a × given under it waits for its answer the same way.
TEST_F(BlockedCloseTest, ACloseUnderABoxOfAKeyFilterWaitsForItsAnswer)
{
    bool taken = false;
    bool shownAfter = false;
    QTimer::singleShot(0, &box, [&] {
        taken = titleBarClose(window);
        QTest::qWait(50);
        shownAfter = box.isVisible();
        box.accept();
    });
    int answer = -1;
    kb::runBoxLoop([&] { answer = box.exec(); });
    EXPECT_EQ(answer, QDialog::Accepted);
    EXPECT_TRUE(taken);
    EXPECT_TRUE(shownAfter);
    EXPECT_TRUE(QTest::qWaitFor([this] { return window.closed; }, LimitMs));
}

// A preview, deleted on its close, under its own file dialog in the middle of
// a batch run: its close is not held, so its × is left to Qt, which drops
// it; the dialog's handler goes on with its window there.
TEST_F(BlockedCloseTest, AWindowWhoseCloseIsNotHeldIsLeftToQtUnderItsOwnDialog)
{
    auto *preview = new QWidget;
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->show();
    const QPointer<QWidget> alive(preview);
    const Step printing;
    bool taken = true;
    bool returned = false;
    QTimer::singleShot(0, preview, [&] {
        QDialog fileDialog(preview);
        QTimer::singleShot(0, &fileDialog, [&] {
            taken = titleBarClose(*preview);
            QTest::qWait(50);
            fileDialog.reject();
        });
        fileDialog.exec();
        returned = !alive.isNull() && alive->isVisible();
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned || alive.isNull(); }, LimitMs));
    EXPECT_FALSE(taken);
    EXPECT_TRUE(returned) << "deleted under its own dialog";
    QTest::qWait(50);
    EXPECT_FALSE(alive.isNull());
    delete alive.data();
}

// A window that refuses its title bar's × (E_受療者票, which has no close
// command), and one whose run no × stops (the updater), are not closed by it
// under a box either: the × is left to Qt, and the box waits for its answer.
TEST_F(BlockedCloseTest, TheCloseOfAWindowThatTakesNoneUnderABoxIsLeftToQt)
{
    for (const kb::TitleBarClose titleBar : {kb::TitleBarClose::Refused, kb::TitleBarClose::ClosesOutsideBoxes}) {
        SCOPED_TRACE(titleBar == kb::TitleBarClose::Refused ? "refused" : "outside boxes");
        QWidget other;
        kb::takeProgramWindow(&other, nullptr, titleBar);
        other.show();
        QDialog question(&other);
        question.setModal(true);
        const Step printing;
        bool taken = true;
        bool shownAfter = false;
        QTimer::singleShot(0, &question, [&] {
            taken = titleBarClose(other);
            QTest::qWait(50);
            shownAfter = question.isVisible();
            question.accept();
        });
        EXPECT_EQ(question.exec(), QDialog::Accepted);
        EXPECT_FALSE(taken);
        EXPECT_TRUE(shownAfter);
        EXPECT_FALSE(Step::closeAsked());
        EXPECT_TRUE(other.isVisible());
    }
}

// Outside a print, and where Qt delivers the close itself, the message is
// left to Qt; so is the × of the box itself.
TEST_F(BlockedCloseTest, WhatQtDeliversOrNoPrintWaitsForIsLeftToQt)
{
    {
        const Step printing;
        EXPECT_FALSE(titleBarClose(window)) << "no modal window";
        box.show();
        EXPECT_FALSE(titleBarClose(box)) << "the modal window itself";
    }
    EXPECT_FALSE(titleBarClose(window)) << "no print";
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.closed);
    EXPECT_TRUE(window.isVisible());
}

// The X server's FocusIn for the window, handed to the program as the xcb
// platform hands its events on: true where the program took it before Qt.
// Otherwise Qt is given it as that platform gives it (the window becomes the
// focus window).
bool focusIn(QWidget &window)
{
#ifdef KB_HAVE_XCB
    xcb_focus_in_event_t event{};
    event.response_type = XCB_FOCUS_IN;
    event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
    event.event = xcb_window_t(window.winId());
    event.mode = XCB_NOTIFY_MODE_NORMAL;
    qintptr result = 0;
    if (QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &event, &result))
        return true;
#endif
    QWindowSystemInterface::handleWindowActivated(window.windowHandle(), Qt::ActiveWindowFocusReason);
    QWindowSystemInterface::flushWindowSystemEvents();
    return false;
}

class HiddenWindowFocusTest : public X11EventsTest
{
protected:
    void SetUp() override
    {
        X11EventsTest::SetUp();
        if (IsSkipped())
            return;
        main.resize(300, 100);
        name->setGeometry(10, 10, 100, 20);
        kana->setGeometry(10, 40, 100, 20);
        print.resize(300, 100);
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        name->setFocus();
    }

    QWidget main;
    QLineEdit *name = new QLineEdit(&main);
    QLineEdit *kana = new QLineEdit(&main);
    QWidget print;
};

TEST_F(HiddenWindowFocusTest, AHiddenWindowGivenTheKeyboardKeepsItsFocusBox)
{
    {
        // The step that shows the print window in the main window's place.
        const kb::Step printing;
        print.show();
        print.activateWindow();
        main.hide();
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(&print));
    // The main window's FocusIn, come late.
    EXPECT_TRUE(focusIn(main));
    EXPECT_NE(QGuiApplication::focusWindow(), main.windowHandle());

    // The print window, shown, takes its own.
    EXPECT_FALSE(focusIn(print));
    EXPECT_EQ(QGuiApplication::focusWindow(), print.windowHandle());

    // Back from the print window: the keys go where they went before it.
    main.show();
    main.activateWindow();
    print.hide();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    EXPECT_EQ(QApplication::focusWidget(), name);
}

} // namespace

// A step that hides the window with the keyboard and shows another in its
// place (a page of the sheet and 受療者票), on a real X server with no window
// manager: nobody but the program gives the shown window the keyboard, and
// the keys typed in between are typed while no window of the program has it.
// - Those keys reach the shown window, which has the keyboard once shown.
// - Parked for a window that hides before it has the keyboard, they go
//   nowhere: the window shown later does not get them.
// - Parked while another program takes the keyboard, they go nowhere too,
//   and the program leaves the keyboard with the other program.
// Run under the test's X server (see CMakeLists.txt); skipped elsewhere and
// where xdotool, which types the keys as a keyboard does, is missing.
#include "common/programstart.h"
#include "common/step.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#ifdef KB_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace {

constexpr int LimitMs = 5000;

#ifdef KB_HAVE_XCB
xcb_connection_t *programsConnection()
{
    const auto *x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The window with the X server's keyboard now; a round trip, so every
// request the connection made before has been carried out.
xcb_window_t focusOf(xcb_connection_t *connection)
{
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return focus;
}

// The name the window carries for the desktop and xdotool (its _NET_WM_NAME).
QString nameOf(xcb_connection_t *connection, xcb_window_t window)
{
    static const char netWmName[] = "_NET_WM_NAME";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, sizeof netWmName - 1, netWmName), nullptr);
    const xcb_atom_t property = atom ? atom->atom : xcb_atom_t(XCB_ATOM_WM_NAME);
    free(atom);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
    const QString name = reply ? QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                                   xcb_get_property_value_length(reply))
                               : QString();
    free(reply);
    return name;
}
#endif

class ParkedKeyboardTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "step_parkedkeyboard_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }

    void SetUp() override
    {
#ifdef KB_HAVE_XCB
        if (QGuiApplication::platformName() != QLatin1String("xcb") || !programsConnection())
            GTEST_SKIP() << "no X server";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "no xdotool";
        main.setWindowTitle(QStringLiteral("受療者票"));
        page.setWindowTitle(QStringLiteral("傷病等"));
        for (QWidget *w : {&main, &page}) {
            w->setGeometry(0, 0, 300, 100);
        }
        name->setGeometry(10, 10, 100, 20);
        field->setGeometry(10, 10, 100, 20);
        field->setFocus();
        main.show();
        main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
        name->setFocus();
        ASSERT_EQ(focusOf(programsConnection()), xcb_window_t(main.winId()));
#else
        GTEST_SKIP() << "built without xcb's headers";
#endif
    }

    // Typed as a keyboard types, at the window with the X server's keyboard.
    static void type(const QStringList &keys)
    {
        const QStringList arguments =
            QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0")} + keys;
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
    }

    // The window shown again and given the keyboard (as a click gives it,
    // with no window manager), a key typed at it: it gets that key and no
    // other.
    static void expectOnlyTheNextKey(QWidget &window, QLineEdit *box)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                               QString::number(window.winId())}),
                  0);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        type({QStringLiteral("3")});
        EXPECT_TRUE(QTest::qWaitFor([box] { return !box->text().isEmpty(); }, LimitMs));
        EXPECT_EQ(box->text(), QStringLiteral("3"));
    }

    QWidget main;
    QWidget page;
    QLineEdit *name = new QLineEdit(&main);
    QLineEdit *field = new QLineEdit(&page);
};

TEST_F(ParkedKeyboardTest, KeysTypedAsTheWindowsChangeReachTheShownOne)
{
#ifdef KB_HAVE_XCB
    {
        const kb::Step switching;
        page.show();
        main.hide();
        // Typed before the program has read a thing of the change, at the
        // window the keyboard is parked on: one nobody sees, which carries
        // no name of the program's, so nothing that looks for the program's
        // windows by name takes it for one.
        const xcb_window_t parkedOn = focusOf(programsConnection());
        EXPECT_NE(parkedOn, xcb_window_t(main.winId()));
        EXPECT_NE(parkedOn, xcb_window_t(page.winId()));
        EXPECT_NE(nameOf(programsConnection(), parkedOn).toStdString(),
                  QCoreApplication::applicationName().toStdString());
        type({QStringLiteral("1"), QStringLiteral("2")});
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return field->text() == QLatin1String("12"); }, LimitMs))
        << qPrintable(field->text());
    EXPECT_EQ(QGuiApplication::focusWindow(), page.windowHandle());
    EXPECT_EQ(focusOf(programsConnection()), xcb_window_t(page.winId()));
    EXPECT_TRUE(name->text().isEmpty());
#endif
}

TEST_F(ParkedKeyboardTest, KeysParkedForAWindowThatHidesGoNowhere)
{
#ifdef KB_HAVE_XCB
    {
        const kb::Step switching;
        page.show();
        main.hide();
        focusOf(programsConnection());
        type({QStringLiteral("1"), QStringLiteral("2")});
        page.hide();
    }
    // The keyboard goes back where the desktop puts it (with no window
    // manager, where the pointer is), not kept on a window of the program.
    EXPECT_TRUE(QTest::qWaitFor([] { return focusOf(programsConnection()) == XCB_INPUT_FOCUS_POINTER_ROOT; }, LimitMs))
        << focusOf(programsConnection());
    expectOnlyTheNextKey(page, field);
    EXPECT_TRUE(name->text().isEmpty());
#endif
}

TEST_F(ParkedKeyboardTest, KeysParkedWhenAnotherProgramTakesTheKeyboardGoNowhere)
{
#ifdef KB_HAVE_XCB
    // Another program, with a window of its own.
    xcb_connection_t *other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    const xcb_window_t otherWindow = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, otherWindow, screen->root, 400, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(other, otherWindow);
    focusOf(other);
    {
        const kb::Step switching;
        page.show();
        main.hide();
        focusOf(programsConnection());
        type({QStringLiteral("1"), QStringLiteral("2")});
        // A click on the other program gives it the keyboard.
        xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, otherWindow, XCB_CURRENT_TIME);
        focusOf(other);
    }
    // The program has seen the keyboard go to the other program and leaves
    // it there.
    EXPECT_TRUE(QTest::qWaitFor([] { return QGuiApplication::focusWindow() == nullptr; }, LimitMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(focusOf(other), otherWindow);
    EXPECT_TRUE(field->text().isEmpty());
    expectOnlyTheNextKey(page, field);
    EXPECT_TRUE(name->text().isEmpty());
    xcb_disconnect(other);
#endif
}

} // namespace

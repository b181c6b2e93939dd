#include "platform/x11input.h"

#include "platform/typeahead.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

#ifdef KB_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace kb {

#ifdef KB_HAVE_XCB
namespace {

// The application whose closes the X11 filter takes: one filter for each.
QPointer<QCoreApplication> &filteredApplication()
{
    static QPointer<QCoreApplication> application;
    return application;
}

quint32 internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : quint32(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// What the program's steps have set.
X11StepInput &steps()
{
    static X11StepInput how;
    return how;
}

// A list or box closed in the middle of a step (a pick from a list, and the
// load the pick starts) had the keyboard. The window manager hands it back to
// the window below only once the program answers the manager's offer of it,
// and a step answers nothing until its next pass: the keys typed straight on
// behind the one that closed the box went to no window and were lost. So as
// the box goes, the program hands the keyboard to the window below itself,
// where the keys are held for the step's end as any other.
//
// The keys the X server sent the box before it had the hand-over (typed while
// the closing key was on its way) still name the box. Once the box's window is
// destroyed, Qt has no window to give them and drops them: they are routed to
// the window below instead, as keys typed a moment later would have gone.
struct ClosedBoxRoute
{
    xcb_window_t box;
    xcb_window_t below;
};

QList<ClosedBoxRoute> &closedBoxRoutes()
{
    static QList<ClosedBoxRoute> routes;
    return routes;
}

xcb_connection_t *xcbConnection()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    const auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The hand-over itself: for a box with the focus, closed (or closing) during
// a step, over a window that is shown.
void giveKeyboardBelow(const QWidget *box)
{
    if (!steps().stepOpen || !steps().stepOpen() || !box || !box->isWindow() || !box->windowHandle()
        || QGuiApplication::focusWindow() != box->windowHandle())
        return;
    const QWidget *below = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (!below || !below->isVisible() || !below->windowHandle())
        return;
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return;
    const auto boxId = xcb_window_t(box->winId());
    const auto belowId = xcb_window_t(below->winId());
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, belowId, XCB_CURRENT_TIME);
    xcb_flush(connection);
    if (TypeAhead *typeAhead = TypeAhead::instance())
        typeAhead->keyboardGivenTo(const_cast<QWidget *>(below));
    QList<ClosedBoxRoute> &routes = closedBoxRoutes();
    routes.removeIf([boxId](const ClosedBoxRoute &r) { return r.box == boxId; });
    // A few closed boxes are enough: their keys come within moments.
    if (routes.size() >= 8)
        routes.removeFirst();
    routes.append({boxId, belowId});
}

// The keys that still name a closed box's window, routed to the window below.
void routeKeyOfClosedBox(xcb_key_press_event_t *key)
{
    for (const ClosedBoxRoute &route : std::as_const(closedBoxRoutes())) {
        if (route.box != key->event)
            continue;
        // Only once the box's window is gone: while it stands, Qt gives
        // its keys to the window with the focus itself.
        if (QWidget::find(WId(route.box)))
            return;
        const QWidget *below = QWidget::find(WId(route.below));
        if (below && below->isVisible()) {
            key->event = route.below;
            key->child = XCB_WINDOW_NONE;
        }
        return;
    }
}

// A step that hides the window with the keyboard and shows another of the
// program in its place (a page of the sheet back to 受療者票) leaves the X
// server's focus on the hidden window's frame until the window manager has
// mapped the shown one and given it the keyboard: the keys typed in that
// moment reach no window of the program and are lost. So as the window
// hides, the keyboard is parked on a window of the program's own, never
// seen (outside the screen, left alone by the window manager, hidden to
// Qt): the keys it gets are Qt's keys of a hidden window, which the line of
// held input keeps, in their place, for the window that has the keyboard
// when they are read: the shown one, once it has it.
//
// Nothing is left to a wait on the window manager: the parked keyboard goes
// on to the shown window as soon as that can take it (mapped with its
// frame, which its first Expose tells), whether or not the manager gives it
// too, and with no manager at all. If the keyboard leaves the parked window
// for a window that is not the program's (a click on another program), the
// keys parked go nowhere, as they would have without the park, and never
// reach a window of the program later; the same if the window parked for
// hides before it had them.
struct ParkedKeyboard
{
    xcb_connection_t *connection = nullptr;
    xcb_window_t window = XCB_WINDOW_NONE;
    // The window the keyboard is parked for, while parked.
    QPointer<const QWidget> shown;
    // The X server's focus is on the parked window: its FocusIn came, its
    // FocusOut not yet.
    bool hasFocus = false;
    // The program has moved the focus on to the shown window itself.
    bool handedOver = false;
    // The window as Qt knows it.
    QPointer<QWindow> standIn;
};

ParkedKeyboard &parked()
{
    static ParkedKeyboard p;
    return p;
}

// The parked keyboard's window: one of Qt's, so that Qt reads the keys the
// X server gives it as it reads any (the line of held input takes them: Qt
// has the window hidden), but mapped behind Qt's back, outside the screen
// and left alone by the window manager, so that it can be given the
// keyboard. Made once for each connection, and anew after a park given up
// (its window goes with the keys it took); let go of before the application.
// Nobody sees it: it carries a name of its own, not the program's (which Qt
// gives a window with none), so that nothing that looks for the program's
// windows by their names takes it for one.
xcb_window_t parkWindow(xcb_connection_t *connection)
{
    ParkedKeyboard &p = parked();
    if (p.window != XCB_WINDOW_NONE && p.connection == connection && p.standIn)
        return p.window;
    auto *standIn = new QWindow;
    standIn->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint
                      | Qt::WindowDoesNotAcceptFocus);
    standIn->setTitle(QStringLiteral("kerbora-parked-keyboard"));
    standIn->setGeometry(-10, -10, 1, 1);
    standIn->create();
    if (!standIn->handle()) {
        delete standIn;
        return XCB_WINDOW_NONE;
    }
    const auto window = xcb_window_t(standIn->winId());
    xcb_map_window(connection, window);
    p.connection = connection;
    p.window = window;
    p.standIn = standIn;
    static bool letGoAtTheEnd = false;
    if (!std::exchange(letGoAtTheEnd, true)) {
        qAddPostRoutine([] {
            delete parked().standIn.data();
            parked() = ParkedKeyboard();
            letGoAtTheEnd = false;
        });
    }
    return window;
}

// A window the keyboard can be parked for: one that takes it, not a box or
// a popup (those hand it back to the window below).
bool acceptsKeyboard(const QWidget *w)
{
    return TypeAhead::takesKeyboard(w) && !w->isModal() && w->windowType() != Qt::Popup;
}

// The window that has the X server's focus now (a question to the server).
xcb_window_t focusNow(xcb_connection_t *connection)
{
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
    free(reply);
    return focus;
}

// Whether the window is shown with all its parents (a window manager's
// frame included): only then can it be given the keyboard.
bool viewable(xcb_connection_t *connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t *reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool is = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return is;
}

void parkKeyboard(const QWidget *hiding)
{
    if (!steps().stepOpen || !steps().stepOpen() || !hiding->windowHandle()
        || QGuiApplication::focusWindow() != hiding->windowHandle())
        return;
    const QWidget *below = hiding->parentWidget() ? hiding->parentWidget()->window() : nullptr;
    if (below && below->isVisible())
        return; // handed to the window below once hidden
    // Parked for the one window shown in its place; with none (the
    // program's last window) or several, the keyboard goes where the desktop
    // puts it.
    const QWidget *shown = nullptr;
    for (const QWidget *w : QApplication::topLevelWidgets()) {
        if (w == hiding || !acceptsKeyboard(w))
            continue;
        if (shown)
            return;
        shown = w;
    }
    if (!shown)
        return;
    xcb_connection_t *connection = xcbConnection();
    if (!connection)
        return;
    // Only from the hiding window: one the window manager has already
    // given the shown window keeps it.
    if (focusNow(connection) != xcb_window_t(hiding->winId()))
        return;
    const xcb_window_t window = parkWindow(connection);
    if (window == XCB_WINDOW_NONE)
        return;
    ParkedKeyboard &p = parked();
    p.shown = shown;
    p.handedOver = false;
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(connection);
}

// The parked keyboard goes on to the window it was parked for, once that can
// take it. A request the X server refuses (the window unmapped meanwhile) is
// tried again at the window's next Expose.
void handOverParked(xcb_connection_t *connection)
{
    ParkedKeyboard &p = parked();
    if (!p.hasFocus || p.handedOver || !p.shown || !p.shown->isVisible())
        return;
    const auto to = xcb_window_t(p.shown->winId());
    // The event read now may be old: the keyboard may have gone on since
    // (given by the window manager, or by a click to another program).
    if (!viewable(connection, to) || focusNow(connection) != p.window)
        return;
    const xcb_void_cookie_t set = xcb_set_input_focus_checked(connection, XCB_INPUT_FOCUS_PARENT, to, XCB_CURRENT_TIME);
    if (xcb_generic_error_t *error = xcb_request_check(connection, set)) {
        free(error);
        return;
    }
    p.handedOver = true;
}

bool isProgramsWindow(xcb_window_t id)
{
    if (id == XCB_WINDOW_NONE || id == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    const QList<QWindow *> windows = QGuiApplication::allWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [id](const QWindow *w) { return w->handle() && xcb_window_t(w->winId()) == id; });
}

// The keys the parked window took go nowhere: those held in the line for the
// shown window are dropped, and those Qt has read but not yet given the line
// go with the window they were given at (Qt drops a key of a window it no
// longer has). The next park makes a window anew.
void dropParkedKeys()
{
    ParkedKeyboard &p = parked();
    if (!p.standIn)
        return;
    if (TypeAhead *typeAhead = TypeAhead::instance())
        typeAhead->forgetInputGivenAt(p.standIn);
    delete p.standIn.data();
    p.window = XCB_WINDOW_NONE;
}

// The keyboard parked for nothing (the window parked for gone or hidden
// before it had it): it goes back where the desktop puts it, and the keys it
// took go nowhere, as with no window of the program to take them.
void giveUpPark(xcb_connection_t *connection)
{
    ParkedKeyboard &p = parked();
    p.shown.clear();
    p.hasFocus = false;
    p.handedOver = false;
    if (focusNow(connection) == p.window) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }
    dropParkedKeys();
}

// A window hid during a step: the one the keyboard is parked for, if it was.
void unparkIfNoneTakesIt()
{
    ParkedKeyboard &p = parked();
    if (p.window == XCB_WINDOW_NONE || !p.shown || p.shown->isVisible())
        return;
    if (xcb_connection_t *connection = xcbConnection(); connection && connection == p.connection)
        giveUpPark(connection);
}

// The parked window's FocusIn and FocusOut, taken from Qt (the window is not
// one of Qt's), and the Expose of the window it is parked for, which Qt has
// too. Whether the event was the parked window's.
bool parkedFocusEvent(const xcb_generic_event_t *event)
{
    ParkedKeyboard &p = parked();
    if (p.window == XCB_WINDOW_NONE)
        return false;
    xcb_connection_t *connection = xcbConnection();
    if (!connection || connection != p.connection)
        return false;
    switch (event->response_type & ~0x80) {
    case XCB_FOCUS_IN: {
        const auto *in = reinterpret_cast<const xcb_focus_in_event_t *>(event);
        if (in->event != p.window)
            return false;
        if (in->detail == XCB_NOTIFY_DETAIL_INFERIOR || in->mode == XCB_NOTIFY_MODE_GRAB
            || in->mode == XCB_NOTIFY_MODE_UNGRAB)
            return true;
        if (!p.shown || !p.shown->isVisible()) {
            giveUpPark(connection);
            return true;
        }
        p.hasFocus = true;
        handOverParked(connection);
        return true;
    }
    case XCB_FOCUS_OUT: {
        const auto *out = reinterpret_cast<const xcb_focus_out_event_t *>(event);
        if (out->event != p.window)
            return false;
        // A grab (the window manager's, say) leaves the focus where it is.
        if (out->detail == XCB_NOTIFY_DETAIL_INFERIOR || out->mode == XCB_NOTIFY_MODE_GRAB
            || out->mode == XCB_NOTIFY_MODE_UNGRAB || !p.hasFocus)
            return true;
        p.hasFocus = false;
        const bool handedOver = p.handedOver;
        p.shown.clear();
        p.handedOver = false;
        // Given by the window manager, or by a click, to a window that is
        // not the program's: the keys parked stay out of the program.
        if (!handedOver && !isProgramsWindow(focusNow(connection)))
            dropParkedKeys();
        return true;
    }
    case XCB_EXPOSE: {
        const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
        if (p.hasFocus && p.shown && expose->window == xcb_window_t(p.shown->winId()))
            handOverParked(connection);
        return false;
    }
    default:
        return false;
    }
}

// A window the program has hidden can still be given the keyboard by the X
// server: a step that hides its window for another (印刷 from 受療者票) had
// the keyboard handed back to that window as the step's question closed, and
// the X server's FocusIn for it comes once the window is hidden. Qt would
// make the hidden window the active one and, its focus box being hidden with
// it, move that window's focus on to the next box (from 患者名 to カナ): the
// keys typed straight on, and the focus once the window is back, would be in
// the wrong box. A hidden window takes no focus: its FocusIn is dropped, and
// the window shown in its place takes the keyboard when the window manager
// gives it.
bool isHiddenWindow(WId id)
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows) {
        if (!window->handle() || window->winId() != id)
            continue;
        if (!window->isVisible())
            return true;
        const QWidget *widget = QWidget::find(id);
        return widget && widget->windowHandle() == window && !widget->isVisible();
    }
    return false;
}

// The X11 events a step's program looks at before Qt, in one look at each
// event's type:
// - the title bar's × (WM_DELETE_WINDOW) of a window a box blocks, which Qt
//   would drop: the hold takes it (once the atoms are known);
// - the keys (once the program has opened a step on X11): those of a closed
//   box routed to the window below it, those the parked window takes after
//   its park was given up dropped;
// - the FocusIn of a hidden window, dropped;
// - the parked keyboard's FocusIn and FocusOut, and the Expose that lets it
//   go on to the window it was parked for.
class StepX11Events : public QAbstractNativeEventFilter
{
public:
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto *event = static_cast<xcb_generic_event_t *>(message);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE: {
            if (!keys)
                return false;
            auto *key = static_cast<xcb_key_press_event_t *>(message);
            if (!closedBoxRoutes().isEmpty())
                routeKeyOfClosedBox(key);
            // One the parked window took after the park was given up goes
            // nowhere, as with no window of the program to take it.
            return key->event == parked().window && parked().window != XCB_WINDOW_NONE && !parked().shown;
        }
        case XCB_FOCUS_IN:
            if (keys && parkedFocusEvent(event))
                return true;
            return isHiddenWindow(WId(static_cast<const xcb_focus_in_event_t *>(message)->event));
        case XCB_FOCUS_OUT:
        case XCB_EXPOSE:
            return keys && parkedFocusEvent(event);
        case XCB_CLIENT_MESSAGE: {
            const auto *client = static_cast<const xcb_client_message_event_t *>(message);
            if (protocols == XCB_ATOM_NONE)
                return false;
            if (client->format != 32 || client->type != protocols || client->data.data32[0] != deleteWindow)
                return false;
            QWidget *window = QWidget::find(WId(client->window));
            return window && steps().takeBlockedClose && steps().takeBlockedClose(window);
        }
        default:
            return false;
        }
    }

    quint32 protocols = XCB_ATOM_NONE;
    quint32 deleteWindow = XCB_ATOM_NONE;
    bool keys = false;
};

// The one filter of the application (made at its first step, whatever its
// platform: a test hands it the X server's events itself). One for the
// process: a native filter lives as long as the event dispatcher that calls
// it, and a new application gets a new one.
StepX11Events *stepX11Events()
{
    static QPointer<QCoreApplication> filtered;
    static StepX11Events *filter = nullptr;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    if (filtered != app) {
        filtered = app;
        delete filter;
        filter = new StepX11Events;
        app->installNativeEventFilter(filter);
    }
    return filter;
}

void installBlockedCloseFilter(quint32 protocols, quint32 deleteWindow)
{
    if (StepX11Events *filter = stepX11Events()) {
        filter->protocols = protocols;
        filter->deleteWindow = deleteWindow;
    }
    filteredApplication() = QCoreApplication::instance();
}

} // namespace
#endif

void takeStepInputOfX11(const X11StepInput &how)
{
#ifdef KB_HAVE_XCB
    steps() = how;
    stepX11Events();
    // Once a program opens its first step, on X11: the closes of its windows
    // that a box blocks, and the keyboard of the boxes closed during a step.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    xcb_connection_t *connection = xcbConnection();
    if (!app || filteredApplication() == app || !connection)
        return;
    filteredApplication() = app; // once, found the atoms or not
    const quint32 protocols = internAtom(connection, "WM_PROTOCOLS");
    const quint32 deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    if (protocols != XCB_ATOM_NONE && deleteWindow != XCB_ATOM_NONE)
        installBlockedCloseFilter(protocols, deleteWindow);
    if (StepX11Events *filter = stepX11Events())
        filter->keys = true;
    // Any box hands the keyboard on as it is about to be unmapped during a
    // step: the window manager, seeing the window with the keyboard go, would
    // park the keyboard on a window of its own until it has chosen the next,
    // and a key typed in that moment (the Space straight on behind the Esc
    // that answers R_一括出力's question) would reach no window of the
    // program. Handed on before, the manager has no keyboard to hand on. A
    // window hidden otherwise (no box, so not told of before) hands it on
    // once hidden.
    if (TypeAhead *typeAhead = TypeAhead::instance()) {
        typeAhead->setWindowHidingInStep([](QWidget *window) {
            if (window->isModal())
                giveKeyboardBelow(window);
            else
                parkKeyboard(window);
        });
        typeAhead->setWindowHiddenInStep([](QWidget *window) {
            if (!window->isModal())
                giveKeyboardBelow(window);
            unparkIfNoneTakesIt();
        });
    }
#else
    Q_UNUSED(how);
#endif
}

void takeX11CloseMessages(const X11StepInput &how, quint32 protocolsAtom, quint32 deleteWindowAtom)
{
#ifdef KB_HAVE_XCB
    if (!QCoreApplication::instance())
        return;
    steps() = how;
    installBlockedCloseFilter(protocolsAtom, deleteWindowAtom);
#else
    Q_UNUSED(how);
    Q_UNUSED(protocolsAtom);
    Q_UNUSED(deleteWindowAtom);
#endif
}

} // namespace kb

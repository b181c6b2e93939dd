#include "crosschecks/tests/desktop.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#ifdef KB_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>

namespace kb::test {

namespace {

constexpr int ServerLimitMs = 30000;
constexpr int ManagerLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int ToolLimitMs = 30000;
constexpr int StartAttempts = 3;
constexpr int RepeatDelayMs = 60000;
constexpr int ManagerAskAgainMs = 500;

const char *const Tools[] = {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"};

// A test that dies (a crash, an abort) takes its desktop along: the server,
// asked to end, removes its socket itself.
void endWithTheTest()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Whether any process holds a socket bound at the display's name (the file or
// its abstract twin): a server that runs on it, whoever started it.
bool displaySocketBound(const QString &number)
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    if (!sockets.open(QIODevice::ReadOnly))
        return true; // unknown: touch nothing
    const QByteArray name = "/tmp/.X11-unix/X" + number.toLatin1();
    for (const QByteArray &line : sockets.readAll().split('\n')) {
        const QByteArray path = line.trimmed().split(' ').last();
        if (path == name || path == '@' + name)
            return true;
    }
    return false;
}

#ifdef KB_HAVE_XCB
// The atom of that name on the connection's server, XCB_ATOM_NONE where it gives none.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(qstrlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}
#endif

} // namespace

QString Desktop::missingTool()
{
    for (const char *tool : Tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool);
    }
    return {};
}

Desktop::Desktop()
{
    // A start that did not come about on a busy machine (the server's
    // display taken by another one starting at the same moment, the manager
    // gone) is made again, not taken as the test's failure.
    for (int attempt = 0; attempt < StartAttempts && m_display.isEmpty(); ++attempt) {
        if (attempt > 0) {
            stop();
            m_error += u'\n';
        }
        start();
    }
}

void Desktop::start()
{
    m_server.setChildProcessModifier(endWithTheTest);
    m_manager.setChildProcessModifier(endWithTheTest);
    m_serverNumber.clear();
    // A key is repeated only once held for a minute: a tool held up between
    // its press and its release on a busy machine would otherwise repeat the
    // key into whichever window has the focus by then (the one the press
    // closed has gone).
    m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1366x768x24"),
                                             QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                             QStringLiteral("-ardelay"), QString::number(RepeatDelayMs)});
    m_serverPid = m_server.processId();
    QDeadlineTimer limit(ServerLimitMs);
    while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning && !limit.hasExpired())
        m_server.waitForReadyRead(100);
    const QString number = QString::fromLatin1(m_server.readLine()).trimmed();
    if (number.isEmpty()) {
        m_error += QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
        return;
    }
    m_serverNumber = number;
    const QString display = u':' + number;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    m_manager.setProcessEnvironment(env);
    m_manager.start(QStringLiteral("openbox"), {});
    // The manager has taken the screen once it names itself on the root window.
    limit = QDeadlineTimer(ManagerLimitMs);
    m_display = display;
    while (!tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                .contains(QStringLiteral("window id"))) {
        if (limit.hasExpired() || m_manager.state() == QProcess::NotRunning) {
            m_error += QStringLiteral("openbox did not take %1: ").arg(display)
                       + QString::fromLocal8Bit(m_manager.readAllStandardError());
            m_display.clear();
            return;
        }
        QThread::msleep(100);
    }
    // The keys the tests type come from the server's test keyboard: the
    // first of them switches the server to that keyboard's map, and the
    // manager, told the map changed, releases its key bindings and takes
    // them again. A binding typed in between (Alt+F4 right behind the first
    // keys of a test, on a busy machine) went to the program instead. So a
    // key no window takes makes that switch now, and the desktop is ready
    // once the manager has dealt with it.
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("shift")});
    if (!managerCaughtUp(limit)) {
        m_error += QStringLiteral("openbox did not take the keyboard's map on %1").arg(display);
        m_display.clear();
    }
}

// Whether the manager, within the limit, has handled every event it had been
// sent so far: it answers a window's request for its frame's extents, which
// comes to it behind them.
bool Desktop::managerCaughtUp(const QDeadlineTimer &limit) const
{
#ifdef KB_HAVE_XCB
    xcb_connection_t *connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_atom_t request = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    // Asked again every half second: a manager still starting drops some of
    // what it is sent (on a busy machine about one request in ten).
    QDeadlineTimer again(0);
    while (!limit.hasExpired() && !xcb_connection_has_error(connection)) {
        if (again.hasExpired()) {
            xcb_send_event(connection, 0, screen->root,
                           XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                           reinterpret_cast<const char *>(&message));
            xcb_flush(connection);
            again.setRemainingTime(ManagerAskAgainMs);
        }
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            const bool answered = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY
                                  && reinterpret_cast<const xcb_property_notify_event_t *>(event)->atom == extents;
            std::free(event);
            if (answered)
                return true;
        }
        QThread::msleep(10);
    }
    return false;
#else
    // Without xcb's headers, time for it to have done so.
    QThread::msleep(1000);
    return !limit.hasExpired();
#endif
}

void Desktop::stop()
{
    // Each is given the time its shutdown takes on a busy machine: a server
    // killed before it has removed its socket leaves it behind.
    for (QProcess *p : {&m_manager, &m_server}) {
        if (p->state() == QProcess::NotRunning)
            continue;
        p->terminate();
        if (!p->waitForFinished(ServerLimitMs)) {
            p->kill();
            p->waitForFinished(ServerLimitMs);
        }
    }
    if (m_server.exitStatus() == QProcess::CrashExit)
        removeKilledServersFiles();
}

// What the server's own shutdown would have removed; nothing where another
// server has taken the display since.
void Desktop::removeKilledServersFiles() const
{
    if (m_serverNumber.isEmpty() || displaySocketBound(m_serverNumber))
        return;
    const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(m_serverNumber);
    QFile lockFile(lock);
    if (lockFile.open(QIODevice::ReadOnly)) {
        if (lockFile.readAll().trimmed().toLongLong() != m_serverPid)
            return;
        QFile::remove(lock);
    }
    QFile::remove(QStringLiteral("/tmp/.X11-unix/X") + m_serverNumber);
}

Desktop::~Desktop()
{
    stop();
}

QString Desktop::tool(const QString &name, const QStringList &arguments) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(name, arguments);
    if (!p.waitForFinished(ToolLimitMs)) {
        ADD_FAILURE() << qPrintable(name) << ' ' << qPrintable(arguments.join(u' ')) << " did not end within "
                      << ToolLimitMs << " ms";
        p.kill();
        p.waitForFinished(-1);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

qulonglong Desktop::window(const QString &title) const
{
    const QString found = tool(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                           QStringLiteral("--name"),
                                                           u'^' + QRegularExpression::escape(title) + u'$'});
    return found.section(u'\n', 0, 0).toULongLong();
}

QRect Desktop::geometry(qulonglong window) const
{
    const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    auto value = [&info](const char *label) {
        const QRegularExpression line(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
        return line.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

qulonglong Desktop::frame(qulonglong window) const
{
    const QString tree =
        tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("-tree")});
    const QString id = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(tree).captured(1);
    return id.toULongLong(nullptr, 16);
}

qulonglong Desktop::transientFor(qulonglong window) const
{
    const QString prop =
        tool(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_TRANSIENT_FOR")});
    return QRegularExpression(QStringLiteral("(0x[0-9a-f]+)")).match(prop).captured(1).toULongLong(nullptr, 16);
}

QList<qulonglong> Desktop::stacking() const
{
    const QString prop = tool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    QList<qulonglong> windows;
    QRegularExpressionMatchIterator ids = QRegularExpression(QStringLiteral("0x[0-9a-f]+")).globalMatch(prop);
    while (ids.hasNext())
        windows.append(ids.next().captured().toULongLong(nullptr, 16));
    return windows;
}

void Desktop::click(const QPoint &at) const
{
    tool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                     QStringLiteral("click"), QStringLiteral("1")});
}

void Desktop::clickClose(qulonglong window) const
{
    const QRect outer = geometry(frame(window));
    click(outer.topLeft() + QPoint(outer.width() - 10, 9));
}

bool Desktop::closeThroughManager(qulonglong window) const
{
#ifdef KB_HAVE_XCB
    xcb_connection_t *connection = xcb_connect(m_display.toLatin1().constData(), nullptr);
    const auto disconnect = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_atom_t close = atom(connection, "_NET_CLOSE_WINDOW");
    if (close == XCB_ATOM_NONE)
        return false;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = xcb_window_t(window);
    request.type = close;
    request.data.data32[0] = XCB_CURRENT_TIME;
    request.data.data32[1] = 2; // from a pager: a user's own request
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&request));
    // A round trip: the server has the request before the connection goes.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return !xcb_connection_has_error(connection);
#else
    Q_UNUSED(window);
    return false;
#endif
}

void Desktop::key(qulonglong window, const QString &keys) const
{
    // Typed as a user types them, on the keyboard into the active window,
    // press and release alike. xdotool's key --window picks the route of
    // each event by the focus of that moment: a box that has the focus and
    // closes on the press gets its release sent to it alone, and the server
    // keeps the key held, repeating it into every window that gets the focus
    // afterwards (another program's among them).
    tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
    tool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

bool Desktop::screenshot(const QString &path) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_display);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

} // namespace kb::test

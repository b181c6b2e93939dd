#pragma once

// An X server of a test's own (Xvfb, 1366x768) with a window manager
// (openbox), for the tests that drive programs as a user does, through the
// window manager, and the X tools they drive them with.

#include <QDeadlineTimer>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kb::test {

class Desktop
{
public:
    // The first of the tools a desktop needs that is not installed; empty when all are.
    static QString missingTool();

    Desktop();
    ~Desktop();
    Desktop(const Desktop &) = delete;
    Desktop &operator=(const Desktop &) = delete;

    // ":N", empty when the server did not start; then error() says why.
    QString display() const { return m_display; }
    QString error() const { return m_error; }
    // Runs an X tool on this server to its end; its output, trimmed. A tool
    // that does not end within its limit fails the test and is ended: what
    // comes after it must not go on as if it had done its part.
    QString tool(const QString &name, const QStringList &arguments) const;

    // The shown window of that title, 0 when there is none.
    qulonglong window(const QString &title) const;
    // The window's top left on the screen, and its size.
    QRect geometry(qulonglong window) const;
    // The window manager's frame around a program's window.
    qulonglong frame(qulonglong window) const;
    qulonglong transientFor(qulonglong window) const;
    // The programs' windows the window manager keeps, from the bottom up.
    QList<qulonglong> stacking() const;

    void click(const QPoint &at) const;
    // The × at the top right of the window's frame.
    void clickClose(qulonglong window) const;
    // Asks the window manager to close the window, as its title bar's × and
    // Alt+F4 do: the manager sends the program WM_DELETE_WINDOW for that
    // window, whichever window is active. False where the request could not
    // be sent (or the test was built without xcb's headers).
    bool closeThroughManager(qulonglong window) const;
    // Keys, as xdotool names them, typed into the window once it is the
    // active one, each released as it was pressed.
    void key(qulonglong window, const QString &keys) const;
    // A picture of the whole screen, as PNG.
    bool screenshot(const QString &path) const;

private:
    void start();
    bool managerCaughtUp(const QDeadlineTimer &limit) const;
    void stop();
    void removeKilledServersFiles() const;

    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    QString m_serverNumber; // the server's display, also where the manager did not take it
    qint64 m_serverPid = 0;
    QString m_error;
};

} // namespace kb::test

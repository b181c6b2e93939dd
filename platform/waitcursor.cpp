#include "platform/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWindow>

namespace kb {

WaitCursor::WaitCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    // The window system is told at once. Nothing here may run the event loop
    // (QGuiApplication::sync() would): a timer or a queued call would run in
    // the middle of the step.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_set = true;
}

void WaitCursor::makeAhead()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    // A window system keeps the cursors it has made for each screen. A
    // window that is never shown takes the cursor, so that it is made there.
    for (QScreen *screen : QGuiApplication::screens()) {
        QWindow window(screen);
        window.create();
        window.setCursor(Qt::WaitCursor);
    }
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace kb

#include "platform/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace kb {

WaitCursor::WaitCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_set = true;
    // The step takes no events until it ends: the cursor is sent now, as a
    // lock's wait sends it, without running timers or queued calls in the
    // middle of the step.
    QGuiApplication::sync();
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace kb

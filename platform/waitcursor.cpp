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
    // The window system is told at once. Nothing here may run the event loop
    // (QGuiApplication::sync() would): a timer or a queued call would run in
    // the middle of the step.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_set = true;
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace kb

#include "platform/waitcursor.h"

#include <QCursor>
#include <QEventLoop>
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
    // The step takes no events until it ends: the cursor goes to the screen
    // now. Clicks and keys wait for the step, as they would without this.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace kb

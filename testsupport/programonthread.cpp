/*
 * Runs a WindowRegistry on a second thread, announced before the constructor returns, and
 * withdraws it there when asked to quit.
 */
#include "testsupport/programonthread.h"

#include "platform/windowregistry.h"

namespace kb::test {

ProgramOnThread::ProgramOnThread(const QString &installFolder, const QString &caption)
{
    m_home = new QObject;
    m_home->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_home,
        [this, installFolder, caption] {
            m_registry = new WindowRegistry;
            m_announced = m_registry->announce(installFolder, caption);
            QObject::connect(m_registry, &WindowRegistry::quitRequested, m_registry, [this] {
                ++m_quits;
                m_registry->withdraw();
            });
        },
        Qt::BlockingQueuedConnection);
}

ProgramOnThread::~ProgramOnThread()
{
    // Must come before quit(): the blocking call returns only once the thread's event loop has run
    // the deletion.
    QMetaObject::invokeMethod(m_home, [this] { delete m_registry; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    // The thread has finished, so deleting its object from here cannot race with it.
    delete m_home;
}

} // namespace kb::test

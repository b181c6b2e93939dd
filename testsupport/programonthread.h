#pragma once

#include <QString>
#include <QThread>

#include <atomic>

namespace kb {
class WindowRegistry;
}

namespace kb::test {

// A program of an installation that ends on a quit request, as the programs
// do, standing beside a test on a thread of its own. The launcher's wait for
// its programs to end holds every request to the thread of the windows until
// the handler that waits has returned, so that a program standing on the
// test's own thread would not end during that wait.
class ProgramOnThread
{
public:
    ProgramOnThread(const QString &installFolder, const QString &caption);
    ~ProgramOnThread();
    ProgramOnThread(const ProgramOnThread &) = delete;
    ProgramOnThread &operator=(const ProgramOnThread &) = delete;

    // Whether it took its caption.
    bool isAnnounced() const { return m_announced; }
    // The quit requests it has taken: it ends (withdraws) at the first.
    int quits() const { return m_quits.load(); }

private:
    QThread m_thread;
    QObject *m_home = nullptr; // lives on m_thread
    WindowRegistry *m_registry = nullptr;
    bool m_announced = false;
    std::atomic_int m_quits{0};
};

} // namespace kb::test

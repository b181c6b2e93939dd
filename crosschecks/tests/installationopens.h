#pragma once

// What is opened in an installation's folders while a test watches: every
// folder of it watched through inotify (IN_OPEN) from the moment this is
// made, whoever opens a file there. The kernel queues each open as it
// happens, so what processes that have ended opened is all there to read:
// nothing waits for it.

#include <QDirIterator>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cerrno>

#include <sys/inotify.h>
#include <unistd.h>

namespace kb::test {

class InstallationOpens
{
public:
    explicit InstallationOpens(const QString &root)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0)
            return;
        QStringList folders{root};
        QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            folders.append(it.next());
        for (const QString &folder : folders) {
            const int watch = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
            if (watch < 0) {
                ::close(m_fd);
                m_fd = -1;
                return;
            }
            m_folders.insert(watch, folder);
        }
    }
    ~InstallationOpens()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    InstallationOpens(const InstallationOpens &) = delete;
    InstallationOpens &operator=(const InstallationOpens &) = delete;

    // Whether every folder is watched.
    bool isValid() const { return m_fd >= 0; }

    // The files and folders opened since the last call (or the making), in
    // the order opened; a queue that ran over says so as a line of its own.
    QStringList opened()
    {
        QStringList paths;
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t size = ::read(m_fd, buffer, sizeof buffer);
            if (size <= 0)
                break;
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_Q_OVERFLOW)
                    paths.append(QStringLiteral("(more than the queue holds)"));
                else if (event->len > 0)
                    paths.append(m_folders.value(event->wd) + u'/' + QFile::decodeName(event->name));
                else
                    paths.append(m_folders.value(event->wd));
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return paths;
    }

private:
    int m_fd = -1;
    QHash<int, QString> m_folders;
};

} // namespace kb::test

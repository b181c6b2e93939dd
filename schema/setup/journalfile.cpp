/*
 * Keeps a command's journal on disk and, on Unix, locked while that command runs. The descriptor
 * opened by create stays open to carry the lock and to serve append, until close removes the file
 * or keep leaves it. The next run calls take, which tells a running command from a stopped one by
 * trying the same lock.
 */
#include "schema/setup/journalfile.h"

#include "platform/ownerfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace kb::setup {

JournalFile::JournalFile(const QString &path) : m_path(path), m_folder(QFileInfo(path).absolutePath()) {}

bool JournalFile::create(const QByteArray &text)
{
#ifdef Q_OS_UNIX
    const QString fresh = m_path + QStringLiteral(".new");
    // O_EXCL below fails on an existing name, so a leftover from an interrupted create has to go
    // first.
    QFile::remove(fresh);
    m_fd = ::open(QFile::encodeName(fresh).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        return false;
    // The lock belongs to the open descriptor and survives the rename, so the journal never
    // appears under its final name unlocked.
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::write(m_fd, text.constData(), size_t(text.size())) != text.size()
        || ::fsync(m_fd) != 0 || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0) {
        ::close(m_fd);
        m_fd = -1;
        QFile::remove(fresh);
        return false;
    }
    return kb::syncToDisk(m_folder);
#else
    QSaveFile file(m_path);
    return file.open(QIODevice::WriteOnly) && file.write(text) >= 0 && file.commit();
#endif
}

bool JournalFile::append(const QByteArray &line)
{
#ifdef Q_OS_UNIX
    return m_fd >= 0 && ::lseek(m_fd, 0, SEEK_END) >= 0 && ::write(m_fd, line.constData(), size_t(line.size())) == line.size()
           && ::fsync(m_fd) == 0;
#else
    QFile file(m_path);
    return file.open(QIODevice::Append) && file.write(line) == line.size();
#endif
}

void JournalFile::close()
{
    if (!m_path.isEmpty()) {
        QFile::remove(m_path);
        kb::syncToDisk(m_folder);
    }
    // Clears the path too, so the destructor's second close removes nothing.
    keep();
}

JournalFile::Left JournalFile::take(const QString &path, QFile &file)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, hence the second test.
    if (!info.exists() && !info.isSymLink())
        return Left::None;
    file.setFileName(path);
    if (info.isSymLink() || !file.open(QIODevice::ReadWrite))
        return Left::Unreadable;
#ifdef Q_OS_UNIX
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0)
        return Left::Running;
#endif
    return Left::Taken;
}

void JournalFile::keep()
{
    m_path.clear();
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
#endif
}

} // namespace kb::setup

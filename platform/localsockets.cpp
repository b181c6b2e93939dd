#include "platform/localsockets.h"

#include <QByteArray>
#include <QFile>
#include <QHash>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kb {

#ifdef Q_OS_WIN

SocketHolder socketHolder(const QString &)
{
    return SocketHolder::None;
}

QHash<QString, QStringList> listeningSockets(const QSet<QString> &)
{
    return {};
}

#else

SocketHolder socketHolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (std::size_t(name.size()) >= sizeof(sockaddr_un::sun_path))
        return SocketHolder::None;
    struct stat info{};
    if (::lstat(name.constData(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != ::geteuid())
        return SocketHolder::None;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return SocketHolder::None;
    const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    // A listener too busy to take the connection now still lives: its queue is full.
    if (result == 0 || error == EAGAIN || error == EINPROGRESS)
        return SocketHolder::Lives;
    if (error == ECONNREFUSED)
        return SocketHolder::Ended;
    return SocketHolder::None;
}

namespace {

// The socket inodes that a process of this user holds open, among wanted;
// the processes of other users cannot be looked into, nor are they asked.
QSet<quint64> ownedInodes(const QSet<quint64> &wanted)
{
    QSet<quint64> owned;
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return owned;
    const uid_t uid = ::geteuid();
    const int procFd = ::dirfd(processes);
    while (const dirent *entry = ::readdir(processes)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        struct stat info{};
        if (::fstatat(procFd, entry->d_name, &info, 0) != 0 || info.st_uid != uid)
            continue;
        const QByteArray fdFolder = QByteArray(entry->d_name) + "/fd";
        const int folderFd = ::openat(procFd, fdFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
            continue;
        DIR *fds = ::fdopendir(folderFd);
        if (!fds) {
            ::close(folderFd);
            continue;
        }
        char target[64];
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            const ssize_t size = ::readlinkat(folderFd, fd->d_name, target, sizeof target - 1);
            if (size <= 9 || std::memcmp(target, "socket:[", 8) != 0)
                continue;
            const quint64 inode = QByteArray(target + 8, int(size) - 9).toULongLong();
            if (wanted.contains(inode))
                owned.insert(inode);
        }
        ::closedir(fds);
        if (owned.size() == wanted.size())
            break;
    }
    ::closedir(processes);
    return owned;
}

} // namespace

QHash<QString, QStringList> listeningSockets(const QSet<QString> &names)
{
    QHash<QString, QStringList> found;
    if (names.isEmpty())
        return found;
    // The table is made by the system as it is read: one read, in one go.
    QFile table(QStringLiteral("/proc/net/unix"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return found;
    const QByteArray text = table.readAll();

    // "Num RefCount Protocol Flags Type St Inode Path": a listener carries the
    // flag of a socket that accepts connections (0x10000); the path is the
    // one it was bound at, kept after its file is deleted.
    constexpr unsigned long AcceptsConnections = 0x10000;
    struct Bound
    {
        QString name;
        QString path;
    };
    QHash<quint64, Bound> candidates;
    for (const QByteArray &line : text.split('\n')) {
        // Seven fields, then the path, which may hold blanks.
        QList<QByteArray> fields;
        qsizetype at = 0;
        while (fields.size() < 7) {
            while (at < line.size() && line.at(at) == ' ')
                ++at;
            const qsizetype end = line.indexOf(' ', at);
            if (end < 0)
                break;
            fields.append(line.mid(at, end - at));
            at = end;
        }
        while (at < line.size() && line.at(at) == ' ')
            ++at;
        const QByteArray path = line.mid(at);
        if (fields.size() < 7 || !path.startsWith('/'))
            continue;
        bool ok = false;
        const unsigned long flags = fields[3].toULong(&ok, 16);
        if (!ok || !(flags & AcceptsConnections))
            continue;
        const QString fileName = QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
        if (!names.contains(fileName))
            continue;
        const quint64 inode = fields[6].toULongLong(&ok);
        if (ok)
            candidates.insert(inode, {fileName, QFile::decodeName(path)});
    }
    if (candidates.isEmpty())
        return found;
    QSet<quint64> wanted;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it)
        wanted.insert(it.key());
    for (const quint64 inode : ownedInodes(wanted)) {
        const Bound bound = candidates.value(inode);
        found[bound.name].append(bound.path);
    }
    return found;
}

#endif

} // namespace kb

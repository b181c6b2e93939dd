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
    // one it was bound at, kept after its file is deleted. A desktop holds a
    // thousand sockets or more: a line is looked into only when its path ends
    // in one of the names.
    constexpr unsigned long AcceptsConnections = 0x10000;
    QHash<QByteArray, QString> wantedNames;
    QSet<qsizetype> lengths;
    for (const QString &name : names) {
        const QByteArray encoded = QFile::encodeName(name);
        wantedNames.insert(encoded, name);
        lengths.insert(encoded.size());
    }
    struct Bound
    {
        QString name;
        QString path;
    };
    QHash<quint64, Bound> candidates;
    const char *const data = text.constData();
    for (qsizetype begin = 0; begin < text.size();) {
        qsizetype end = text.indexOf('\n', begin);
        if (end < 0)
            end = text.size();
        const QByteArrayView line(data + begin, end - begin);
        begin = end + 1;
        const qsizetype slash = line.lastIndexOf('/');
        if (slash < 0 || !lengths.contains(line.size() - slash - 1))
            continue;
        const auto name = wantedNames.constFind(line.sliced(slash + 1).toByteArray());
        if (name == wantedNames.cend())
            continue;
        // Seven fields, then the path, which may hold blanks.
        QByteArrayView fields[7];
        qsizetype at = 0;
        int count = 0;
        for (; count < 7; ++count) {
            while (at < line.size() && line.at(at) == ' ')
                ++at;
            const qsizetype space = line.indexOf(' ', at);
            if (space < 0)
                break;
            fields[count] = line.sliced(at, space - at);
            at = space;
        }
        while (at < line.size() && line.at(at) == ' ')
            ++at;
        if (count < 7 || at >= line.size() || line.at(at) != '/')
            continue;
        bool ok = false;
        const unsigned long flags = fields[3].toByteArray().toULong(&ok, 16);
        if (!ok || !(flags & AcceptsConnections))
            continue;
        const quint64 inode = fields[6].toByteArray().toULongLong(&ok);
        if (ok)
            candidates.insert(inode, {name.value(), QFile::decodeName(line.sliced(at).toByteArray())});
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

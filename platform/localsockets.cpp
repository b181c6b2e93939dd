#include "platform/localsockets.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QScopeGuard>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#endif

namespace kb {

#ifdef Q_OS_WIN

bool fitsSocketAddress(const QString &)
{
    return true;
}

SocketHolder socketHolder(const QString &)
{
    return SocketHolder::None;
}

QHash<QString, QStringList> listeningSockets(const QSet<QString> &)
{
    return {};
}

QHash<QString, QStringList> listeningSocketsInTable(const QByteArray &, const QSet<QString> &)
{
    return {};
}

#else

bool fitsSocketAddress(const QString &path)
{
    // Qt refuses a name that leaves the address no room beyond its ending zero.
    return std::size_t(QFile::encodeName(path).size()) + 2 <= sizeof(sockaddr_un::sun_path);
}

SocketHolder socketHolder(const QString &path)
{
    if (!fitsSocketAddress(path))
        return SocketHolder::None;
    const QByteArray name = QFile::encodeName(path);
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

namespace {

// A socket that accepts connections, at the path it was bound at.
struct Listener
{
    quint64 inode = 0;
    QByteArray path;
};

// Whether path ends in "/" and one of wanted, whose lengths are lengths.
bool endsInOneOf(QByteArrayView path, const QSet<QByteArray> &wanted, const QSet<qsizetype> &lengths)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash >= 0 && lengths.contains(path.size() - slash - 1)
           && wanted.contains(path.sliced(slash + 1).toByteArray());
}

// The sockets that accept connections under one of wanted, from the kernel's
// socket diagnostics: the path is a field of its own there, and so is the
// user who made the socket (only this user's are kept when the kernel says).
// Nothing when the kernel refuses (an old kernel, a sandbox without netlink).
std::optional<QList<Listener>> kernelListeners(const QSet<QByteArray> &wanted, const QSet<qsizetype> &lengths)
{
#ifndef Q_OS_LINUX
    Q_UNUSED(wanted);
    Q_UNUSED(lengths);
    return std::nullopt;
#else
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
        return std::nullopt;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    const timeval patience{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);

    constexpr int Listening = 10; // TCP_LISTEN, the state the kernel gives a listening Unix socket
    struct
    {
        nlmsghdr header;
        unix_diag_req request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = 1;
    ask.request.sdiag_family = AF_UNIX;
    ask.request.udiag_states = 1u << Listening;
    ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_UID;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel) < 0)
        return std::nullopt;

    const uid_t uid = ::geteuid();
    QList<Listener> listeners;
    alignas(nlmsghdr) char buffer[32768];
    for (;;) {
        sockaddr_nl from{};
        socklen_t fromSize = sizeof from;
        const ssize_t size =
            ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromSize);
        if (size < 0 && errno == EINTR)
            continue;
        // Only the kernel's answer counts (no other process may send here
        // without the right to administer the network, but it costs nothing).
        if (size <= 0 || from.nl_pid != 0)
            return std::nullopt;
        int left = int(size);
        for (auto *header = reinterpret_cast<const nlmsghdr *>(buffer); NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_type == NLMSG_DONE)
                return listeners;
            if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(unix_diag_msg)))
                return std::nullopt;
            const auto *message = static_cast<const unix_diag_msg *>(NLMSG_DATA(header));
            if (message->udiag_state != Listening)
                continue;
            QByteArrayView path;
            bool ownUser = true;
            int attributesLeft = int(header->nlmsg_len - NLMSG_LENGTH(sizeof *message));
            for (auto *attribute = reinterpret_cast<const rtattr *>(message + 1); RTA_OK(attribute, attributesLeft);
                 attribute = RTA_NEXT(attribute, attributesLeft)) {
                const char *data = static_cast<const char *>(RTA_DATA(attribute));
                const int length = int(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == UNIX_DIAG_NAME) {
                    // The address as bound; a path ends in its zero.
                    path = QByteArrayView(data, length);
                    while (path.endsWith('\0'))
                        path.chop(1);
                } else if (attribute->rta_type == UNIX_DIAG_UID && length >= int(sizeof(uint32_t))) {
                    uint32_t owner = 0;
                    std::memcpy(&owner, data, sizeof owner);
                    ownUser = owner == uid;
                }
            }
            if (ownUser && path.startsWith('/') && endsInOneOf(path, wanted, lengths))
                listeners.append({message->udiag_ino, path.toByteArray()});
        }
    }
#endif
}

// The listening sockets of the text table. "Num RefCount Protocol Flags Type
// St Inode Path": a listener carries the flag of a socket that accepts
// connections (0x10000); the path is the one it was bound at, kept after its
// file is deleted, and nothing marks where a path holding a newline ends. A
// desktop holds a thousand sockets or more: only a line whose path ends in
// one of wanted is looked into further, but every line's inode is counted.
QList<Listener> tableListeners(const QByteArray &table, const QSet<QByteArray> &wanted,
                               const QSet<qsizetype> &lengths)
{
    constexpr unsigned long AcceptsConnections = 0x10000;
    QHash<quint64, int> lines;
    QList<Listener> candidates;
    const char *const data = table.constData();
    for (qsizetype begin = 0; begin < table.size();) {
        qsizetype end = table.indexOf('\n', begin);
        if (end < 0)
            end = table.size();
        const QByteArrayView line(data + begin, end - begin);
        begin = end + 1;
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
        if (count < 7)
            continue;
        bool ok = false;
        const quint64 inode = fields[6].toByteArray().toULongLong(&ok);
        if (!ok)
            continue;
        ++lines[inode];
        while (at < line.size() && line.at(at) == ' ')
            ++at;
        if (at >= line.size() || line.at(at) != '/')
            continue;
        const QByteArrayView path = line.sliced(at);
        if (!endsInOneOf(path, wanted, lengths))
            continue;
        const unsigned long flags = fields[3].toByteArray().toULong(&ok, 16);
        if (ok && (flags & AcceptsConnections))
            candidates.append({inode, path.toByteArray()});
    }
    QList<Listener> listeners;
    for (const Listener &candidate : std::as_const(candidates)) {
        if (lines.value(candidate.inode) == 1)
            listeners.append(candidate);
    }
    return listeners;
}

// Of listeners read from the text table, those whose path the file system
// confirms: a socket file of this user's there that a program answers at. The
// table alone is no proof: a line may be a copy, or a forgery naming the inode
// of any socket (a TCP socket not yet bound is in no other table to give it
// away). A program whose file was deleted is not confirmed; it is found again
// once it has registered anew, within a few seconds.
QList<Listener> confirmedListeners(const QList<Listener> &listeners)
{
    QList<Listener> kept;
    for (const Listener &listener : listeners) {
        if (socketHolder(QFile::decodeName(listener.path)) == SocketHolder::Lives)
            kept.append(listener);
    }
    return kept;
}

// A table is made by the system as it is read: one read, in one go.
QByteArray readTable(const QString &path)
{
    QFile table(path);
    if (!table.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return table.readAll();
}

// What a look found: the paths by name, and whether every socket under one of
// the names was held by a process of this user's.
struct OwnListeners
{
    QHash<QString, QStringList> paths;
    bool allOwned = true;
};

// Of listeners, those bound under one of names that a process of this user holds.
OwnListeners ownListenersByName(const QList<Listener> &listeners, const QSet<QString> &names)
{
    QHash<QByteArray, QString> wantedNames;
    for (const QString &name : names)
        wantedNames.insert(QFile::encodeName(name), name);
    struct Bound
    {
        QString name;
        QString path;
    };
    QHash<quint64, Bound> candidates;
    for (const Listener &listener : listeners) {
        const qsizetype slash = listener.path.lastIndexOf('/');
        const auto name = wantedNames.constFind(listener.path.sliced(slash + 1));
        if (name != wantedNames.cend())
            candidates.insert(listener.inode, {name.value(), QFile::decodeName(listener.path)});
    }
    OwnListeners found;
    if (candidates.isEmpty())
        return found;
    QSet<quint64> wanted;
    for (auto it = candidates.cbegin(); it != candidates.cend(); ++it)
        wanted.insert(it.key());
    const QSet<quint64> owned = ownedInodes(wanted);
    for (const quint64 inode : owned) {
        const Bound bound = candidates.value(inode);
        found.paths[bound.name].append(bound.path);
    }
    found.allOwned = owned.size() == wanted.size();
    return found;
}

// The file names looked for, encoded, and their lengths.
struct WantedNames
{
    explicit WantedNames(const QSet<QString> &names)
    {
        for (const QString &name : names) {
            const QByteArray file = QFile::encodeName(name);
            encoded.insert(file);
            lengths.insert(file.size());
        }
    }

    QSet<QByteArray> encoded;
    QSet<qsizetype> lengths;
};

// The listening sockets now under one of names: the kernel's list, else the text table.
QList<Listener> currentListeners(const QSet<QString> &names)
{
    const WantedNames wanted(names);
    if (const std::optional<QList<Listener>> listeners = kernelListeners(wanted.encoded, wanted.lengths))
        return *listeners;
    return confirmedListeners(
        tableListeners(readTable(QStringLiteral("/proc/net/unix")), wanted.encoded, wanted.lengths));
}

} // namespace

QHash<QString, QStringList> listeningSocketsInTable(const QByteArray &table, const QSet<QString> &names)
{
    if (names.isEmpty())
        return {};
    const WantedNames wanted(names);
    return ownListenersByName(confirmedListeners(tableListeners(table, wanted.encoded, wanted.lengths)), names).paths;
}

QHash<QString, QStringList> listeningSockets(const QSet<QString> &names)
{
    if (names.isEmpty())
        return {};
    const OwnListeners first = ownListenersByName(currentListeners(names), names);
    if (first.allOwned)
        return first.paths;
    // A socket listed but held by none of this user's processes: another
    // user's, or one that a program closed between the list and the look at
    // the processes, as it does when it registers again under a new file. Its
    // new socket was not listed yet: a second look finds it.
    OwnListeners second = ownListenersByName(currentListeners(names), names);
    for (auto it = first.paths.cbegin(); it != first.paths.cend(); ++it) {
        QStringList &paths = second.paths[it.key()];
        for (const QString &path : it.value()) {
            if (!paths.contains(path))
                paths.append(path);
        }
    }
    return second.paths;
}

#endif

} // namespace kb

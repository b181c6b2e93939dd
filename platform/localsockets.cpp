#include "platform/localsockets.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QScopeGuard>
#ifdef Q_OS_WIN
#include <QFileInfo>
#include <QLockFile>
#endif

#include <algorithm>
#include <atomic>

#ifndef Q_OS_WIN
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

namespace {

// The next field of line from *at on, its blanks skipped; empty at the line's end.
QByteArrayView nextField(QByteArrayView line, qsizetype *at)
{
    qsizetype begin = *at;
    while (begin < line.size() && (line.at(begin) == ' ' || line.at(begin) == '\t'))
        ++begin;
    qsizetype end = begin;
    while (end < line.size() && line.at(end) != ' ' && line.at(end) != '\t')
        ++end;
    *at = end;
    return line.sliced(begin, end - begin);
}

// The first fields of a line of the kernel's list of locks, as /proc/locks
// and an open file's fdinfo ("lock:" first) give it: "1: FLOCK  ADVISORY
// WRITE 3809 fe:00:10961351 0 EOF" is its number, the kind of lock, advisory
// or not, read or write, the holder's number, then the file's device (major
// and minor, in hex) and inode. A waiter's line ("1: -> FLOCK …") has "->"
// for its kind.
struct LockLine
{
    explicit LockLine(QByteArrayView line)
    {
        qsizetype at = 0;
        nextField(line, &at);
        kind = nextField(line, &at);
        nextField(line, &at);
        mode = nextField(line, &at);
        holder = nextField(line, &at);
        file = nextField(line, &at);
    }

    QByteArrayView kind;
    QByteArrayView mode;
    QByteArrayView holder;
    QByteArrayView file;
};

// The order of reads of lock files and of lists of locks, one number each.
quint64 nextRead()
{
    static std::atomic<quint64> reads{0};
    return reads.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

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

std::optional<RegistrationLockFile> registrationLockFile(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    RegistrationLockFile file;
    file.path = path;
    QString host;
    if (!QLockFile(path).getLockInfo(&file.named, &host, &file.program)) {
        file.named = 0;
        file.program.clear();
    }
    return file;
}

std::optional<qint64> registrationLockHolder(const QString &)
{
    return std::nullopt;
}

std::optional<qint64> registrationLockHolder(const RegistrationLockFile &, const ListedFileLocks &)
{
    return std::nullopt;
}

std::optional<qint64> fileLockHolder(int)
{
    return std::nullopt;
}

#else

namespace {

// Whether a socket's path, in the file system's encoding, fits an address.
bool fitsSocketAddress(const QByteArray &name)
{
    // Qt refuses a name that leaves the address no room beyond its ending zero.
    return std::size_t(name.size()) + 2 <= sizeof(sockaddr_un::sun_path);
}

} // namespace

bool fitsSocketAddress(const QString &path)
{
    return fitsSocketAddress(QFile::encodeName(path));
}

SocketHolder socketHolder(const QString &path)
{
    // Encoded once, for the address's size and for the address.
    const QByteArray name = QFile::encodeName(path);
    if (!fitsSocketAddress(name))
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

// A registration's lock that a look asks after: the file at path (a socket's
// path with the suffix) where one stands there now, else the deleted file
// that stood there. /proc shows an open file's path with the folders' links
// resolved; resolved is that form.
struct LockWanted
{
    QByteArray path;
    QByteArray resolved;
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// path with the links of its folders resolved, as far up as its folders
// still stand: a registry folder emptied away is shown under the resolved
// path of the folder that held it.
QByteArray resolvedPath(const QByteArray &path)
{
    QByteArray head = path;
    QByteArray tail;
    char resolved[PATH_MAX];
    while (head.size() > 1) {
        if (::realpath(head.constData(), resolved))
            return QByteArray(resolved) + tail;
        const qsizetype slash = head.lastIndexOf('/');
        if (slash < 0)
            break;
        tail.prepend(head.sliced(slash));
        head.truncate(slash == 0 ? 1 : slash);
    }
    return path;
}

LockWanted lockWantedAt(const QByteArray &path)
{
    LockWanted lock;
    lock.path = path;
    lock.resolved = resolvedPath(path);
    struct stat info{};
    if (::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)) {
        lock.present = true;
        lock.device = info.st_dev;
        lock.inode = info.st_ino;
    }
    return lock;
}

// What a look asks after: the socket inodes, and for those whose line or
// entry cannot stand on its own, the registration lock that must be held
// beside it (an index into locks).
struct Wanted
{
    QSet<quint64> sockets;
    QHash<quint64, int> lockOf;
    QList<LockWanted> locks;
    QHash<QByteArray, int> lockByPath; // each lock by its path and its resolved path
};

// What the processes of this user hold of what a look asks after: the
// sockets among the inodes wanted, and those of them whose process holds the
// lock asked after beside them. The processes of other users cannot be looked
// into, nor are they asked.
struct Holdings
{
    QSet<quint64> sockets;
    QSet<quint64> locked;
};

// Whether process (its number, a folder of /proc) holds a write lock of
// flock's, as a registration holds its lock, through its open file fdName:
// the kernel lists the locks taken through an open file beside it
// ("lock:\t1: FLOCK  ADVISORY  WRITE …"), its file deleted or not.
bool locksThrough(int procFd, const QByteArray &process, const char *fdName)
{
    const QByteArray info = process + "/fdinfo/" + fdName;
    const int fd = ::openat(procFd, info.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[4096];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    if (size <= 0)
        return false;
    const QByteArrayView lines(text, size);
    for (qsizetype at = lines.indexOf("\nlock:"); at >= 0; at = lines.indexOf("\nlock:", at + 1)) {
        qsizetype end = lines.indexOf('\n', at + 1);
        if (end < 0)
            end = lines.size();
        const LockLine lock(lines.sliced(at + 6, end - at - 6));
        if (lock.kind == "FLOCK" && lock.mode == "WRITE")
            return true;
    }
    return false;
}

// Which of wanted.locks the open file fdName (its link in /proc reading
// target) is, held as a lock by its process: the very file at the lock's
// path, or the deleted one that stood there. A file of that name elsewhere, a
// copy, or the lock's file held open without its lock (by an editor, a
// backup, a process that took it over once its program had ended) is none;
// -1 then.
int heldLock(const Wanted &wanted, int procFd, const QByteArray &process, int folderFd, const char *fdName,
             QByteArrayView target)
{
    constexpr QByteArrayView Deleted(" (deleted)");
    const bool deleted = target.endsWith(Deleted);
    if (deleted)
        target.chop(Deleted.size());
    const auto found = wanted.lockByPath.constFind(target.toByteArray());
    if (found == wanted.lockByPath.cend())
        return -1;
    const LockWanted &lock = wanted.locks.at(found.value());
    struct stat info{};
    if (::fstatat(folderFd, fdName, &info, 0) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return -1;
    if (deleted ? info.st_nlink != 0 : !(lock.present && info.st_dev == lock.device && info.st_ino == lock.inode))
        return -1;
    return locksThrough(procFd, process, fdName) ? found.value() : -1;
}

// The folder of process's open files (/proc/PID/fd), opened for reading; null
// where it cannot be (another user's process, or one that has ended).
DIR *openFdFolder(int procFd, const QByteArray &process)
{
    const QByteArray fdFolder = process + "/fd";
    const int folderFd = ::openat(procFd, fdFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return nullptr;
    DIR *fds = ::fdopendir(folderFd);
    if (!fds)
        ::close(folderFd);
    return fds;
}

// Calls look(process, fdFolder) for the processes of this user, each with its
// folder of open files (/proc/PID/fd) open, until look returns true: then
// true. The processes of other users cannot be looked into, nor are they asked.
template<typename Look>
bool anyOwnProcess(int procFd, Look look)
{
    DIR *processes = ::fdopendir(::dup(procFd));
    if (!processes)
        return false;
    ::rewinddir(processes);
    const uid_t uid = ::geteuid();
    bool found = false;
    while (!found) {
        const dirent *entry = ::readdir(processes);
        if (!entry)
            break;
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9')
            continue;
        struct stat info{};
        if (::fstatat(procFd, entry->d_name, &info, 0) != 0 || info.st_uid != uid)
            continue;
        const QByteArray process(entry->d_name);
        DIR *fds = openFdFolder(procFd, process);
        if (!fds)
            continue;
        found = look(process, fds);
        ::closedir(fds);
    }
    ::closedir(processes);
    return found;
}

Holdings ownedInodes(const Wanted &wanted)
{
    Holdings found;
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return found;
    anyOwnProcess(procFd, [&](const QByteArray &process, DIR *fds) {
        const int folderFd = ::dirfd(fds);
        QList<quint64> sockets;
        QSet<int> locks;
        char target[PATH_MAX];
        while (const dirent *fd = ::readdir(fds)) {
            if (fd->d_name[0] == '.')
                continue;
            const ssize_t size = ::readlinkat(folderFd, fd->d_name, target, sizeof target);
            if (size <= 0)
                continue;
            const QByteArrayView link(target, size);
            if (link.startsWith("socket:[") && link.endsWith(']')) {
                const quint64 inode = link.sliced(8, size - 9).toByteArray().toULongLong();
                if (wanted.sockets.contains(inode))
                    sockets.append(inode);
            } else if (!wanted.locks.isEmpty() && link.startsWith('/')) {
                const int lock = heldLock(wanted, procFd, process, folderFd, fd->d_name, link);
                if (lock >= 0)
                    locks.insert(lock);
            }
        }
        for (const quint64 inode : std::as_const(sockets)) {
            found.sockets.insert(inode);
            const auto lock = wanted.lockOf.constFind(inode);
            if (lock != wanted.lockOf.cend() && locks.contains(lock.value()))
                found.locked.insert(inode);
        }
        // All that was asked is answered: no more processes need be looked into.
        return found.sockets.size() == wanted.sockets.size() && found.locked.size() == wanted.lockOf.size();
    });
    ::close(procFd);
    return found;
}

// A socket that accepts connections, at the path it was bound at; byLock
// where its line stands for a program only beside that program's lock.
struct Listener
{
    quint64 inode = 0;
    QByteArray path;
    bool byLock = false;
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
// The table alone is no proof: a line may be a copy, or a forgery naming the
// inode of any socket (a TCP socket not yet bound is in no other table to give
// it away). A line is confirmed by the file system where its inode stands on
// it alone and a socket file of this user's stands at its path, which a
// program answers at. Any other (its program's socket file deleted, or a line
// copied beside it) stands for a program only where the process that holds its
// inode holds that registration's own lock file locked too, which a program
// keeps for as long as it is registered: a line made up by anyone else names a
// process that holds no such lock, or the program itself. A file of the lock's
// name proves nothing: only the file at the lock's path beside the socket's
// (or the deleted one that stood there), with the lock held through it.
QList<Listener> tableListeners(const QByteArray &table, const QSet<QByteArray> &wanted,
                               const QSet<qsizetype> &lengths)
{
    constexpr unsigned long AcceptsConnections = 0x10000;
    QHash<quint64, int> lines;
    QList<Listener> listeners;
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
            listeners.append({inode, path.toByteArray()});
    }
    for (Listener &listener : listeners) {
        listener.byLock = lines.value(listener.inode) != 1
                          || socketHolder(QFile::decodeName(listener.path)) != SocketHolder::Lives;
    }
    return listeners;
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

// Of listeners, those bound under one of names that a process of this user
// holds (with the registration's lock, where the listener asks for it).
OwnListeners ownListenersByName(const QList<Listener> &listeners, const QSet<QString> &names)
{
    QHash<QByteArray, QString> wantedNames;
    for (const QString &name : names)
        wantedNames.insert(QFile::encodeName(name), name);
    struct Bound
    {
        quint64 inode;
        QString name;
        QString path;
    };
    QList<Bound> candidates;
    Wanted wanted;
    for (const Listener &listener : listeners) {
        const QByteArray file = listener.path.sliced(listener.path.lastIndexOf('/') + 1);
        const auto name = wantedNames.constFind(file);
        if (name == wantedNames.cend())
            continue;
        candidates.append({listener.inode, name.value(), QFile::decodeName(listener.path)});
        wanted.sockets.insert(listener.inode);
        if (!listener.byLock)
            continue;
        const QByteArray lockPath = listener.path + RegistrationLockSuffix;
        auto lock = wanted.lockByPath.constFind(lockPath);
        if (lock == wanted.lockByPath.cend()) {
            wanted.locks.append(lockWantedAt(lockPath));
            const int index = int(wanted.locks.size() - 1);
            lock = wanted.lockByPath.insert(lockPath, index);
            wanted.lockByPath.insert(wanted.locks.last().resolved, index);
        }
        wanted.lockOf.insert(listener.inode, lock.value());
    }
    OwnListeners found;
    if (candidates.isEmpty())
        return found;
    const Holdings held = ownedInodes(wanted);
    QHash<QString, QSet<QString>> seen;
    for (const Bound &bound : std::as_const(candidates)) {
        if (!held.sockets.contains(bound.inode)
            || (wanted.lockOf.contains(bound.inode) && !held.locked.contains(bound.inode)))
            continue;
        QSet<QString> &paths = seen[bound.name];
        if (paths.contains(bound.path))
            continue;
        paths.insert(bound.path);
        found.paths[bound.name].append(bound.path);
    }
    found.allOwned = held.sockets.size() == wanted.sockets.size();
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
    return tableListeners(readTable(QStringLiteral("/proc/net/unix")), wanted.encoded, wanted.lengths);
}

} // namespace

QHash<QString, QStringList> listeningSocketsInTable(const QByteArray &table, const QSet<QString> &names)
{
    if (names.isEmpty())
        return {};
    const WantedNames wanted(names);
    return ownListenersByName(tableListeners(table, wanted.encoded, wanted.lengths), names).paths;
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
        QSet<QString> seen(paths.cbegin(), paths.cend());
        for (const QString &path : it.value()) {
            if (!seen.contains(path)) {
                seen.insert(path);
                paths.append(path);
            }
        }
    }
    return second.paths;
}


namespace {

// What QLockFile writes in its file: its taker's number, then its program's
// name, a line each (then the host's, and the boot's). A number that does not
// read as one names no process.
void readLockInfo(QByteArrayView text, RegistrationLockFile *file)
{
    const qsizetype pidEnd = text.indexOf('\n');
    if (pidEnd <= 0)
        return;
    bool ok = false;
    const qint64 pid = text.first(pidEnd).toLongLong(&ok);
    if (!ok || pid <= 0)
        return;
    file->named = pid;
    const QByteArrayView rest = text.sliced(pidEnd + 1);
    const qsizetype nameEnd = rest.indexOf('\n');
    file->program = QString::fromUtf8(nameEnd < 0 ? rest : rest.first(nameEnd));
}

// A field "name:\tvalue" of a /proc text, as a number; nullopt where it is
// not there, or its line is cut short (a text read only in part).
std::optional<quint64> procField(QByteArrayView text, QByteArrayView name)
{
    for (qsizetype begin = 0; begin < text.size();) {
        const qsizetype end = text.indexOf('\n', begin);
        if (end < 0)
            break;
        const QByteArrayView line = text.sliced(begin, end - begin);
        begin = end + 1;
        if (line.size() <= name.size() || !line.startsWith(name) || line.at(name.size()) != ':')
            continue;
        bool ok = false;
        const quint64 value = line.sliced(name.size() + 1).trimmed().toULongLong(&ok);
        return ok ? std::optional<quint64>(value) : std::nullopt;
    }
    return std::nullopt;
}

// A text of /proc, which the kernel makes as it is read: read to its end;
// nullopt where it cannot be.
std::optional<QByteArray> procText(const char *path)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray text;
    char chunk[16384];
    ssize_t size = 0;
    while ((size = ::read(fd, chunk, sizeof chunk)) > 0)
        text.append(chunk, size);
    ::close(fd);
    return size == 0 ? std::optional<QByteArray>(std::move(text)) : std::nullopt;
}

// The device of the mount numbered mount as /proc/self/mountinfo gives it
// ("36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the
// mount's number, its parent's, then its device as major:minor); nullopt where
// it is not there.
std::optional<quint64> mountDevice(quint64 mount)
{
    const QByteArray mounts = procText("/proc/self/mountinfo").value_or(QByteArray());
    const QByteArray id = QByteArray::number(mount);
    for (qsizetype begin = 0; begin < mounts.size();) {
        qsizetype end = mounts.indexOf('\n', begin);
        if (end < 0)
            end = mounts.size();
        const QByteArrayView line(mounts.constData() + begin, end - begin);
        begin = end + 1;
        qsizetype at = 0;
        if (nextField(line, &at) != id)
            continue;
        nextField(line, &at);
        const QByteArrayView device = nextField(line, &at);
        const qsizetype colon = device.indexOf(':');
        bool ok[2] = {};
        const quint64 major = colon < 0 ? 0 : device.first(colon).toULongLong(&ok[0]);
        const quint64 minor = colon < 0 ? 0 : device.sliced(colon + 1).toULongLong(&ok[1]);
        if (!ok[0] || !ok[1])
            return std::nullopt;
        return quint64(makedev(major, minor));
    }
    return std::nullopt;
}

// Which file the kernel's list of locks names the file open as fd (statDevice
// its stat's device): the device of its file system (its mount's, found by
// the mount fdinfo gives; the list prints that very number) and the inode
// fdinfo gives (5.14 on). stat's device is not it where a file system gives
// each of its parts a device of its own (btrfs's subvolumes) or lends a
// layer's (overlay). Nothing where the kernel does not say. A mount's device
// is read once for its number and stat's device: the registry folders lie on
// one or two file systems, and a look reads many lock files there. A number
// given again to another mount would name another file system, whose files
// stat names otherwise too.
std::optional<std::pair<quint64, quint64>> listedFileId(int fd, quint64 statDevice)
{
#ifdef Q_OS_LINUX
    // Its first lines, which come before any of its locks, in one read.
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
    const int infoFd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (infoFd < 0)
        return std::nullopt;
    char text[512];
    const ssize_t size = ::read(infoFd, text, sizeof text);
    ::close(infoFd);
    const QByteArrayView info(text, size > 0 ? size : 0);
    const std::optional<quint64> mount = procField(info, "mnt_id");
    const std::optional<quint64> inode = procField(info, "ino");
    if (!mount || !inode)
        return std::nullopt;
    static QMutex guard;
    static QHash<std::pair<quint64, quint64>, quint64> devices;
    const std::pair key{*mount, statDevice};
    {
        const QMutexLocker locked(&guard);
        if (const auto known = devices.constFind(key); known != devices.cend())
            return std::pair{known.value(), *inode};
    }
    const std::optional<quint64> device = mountDevice(*mount);
    if (!device)
        return std::nullopt;
    const QMutexLocker locked(&guard);
    devices.insert(key, *device);
    return std::pair{*device, *inode};
#else
    Q_UNUSED(fd);
    Q_UNUSED(statDevice);
    return std::nullopt;
#endif
}

// What the kernel says of a shared lock of flock's on the lock file a look
// read, taken and given back at once on a file opened anew: a lock of flock's
// that anyone holds on it, as a start takes it, refuses it.
enum class SharedLock {
    Given,
    Refused,
    Unknown, // the file is gone or another stands there, or the kernel did not answer
};

SharedLock trySharedLock(const RegistrationLockFile &file)
{
    const int fd = ::open(QFile::encodeName(file.path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return SharedLock::Unknown;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat info{};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || quint64(info.st_dev) != file.device
        || quint64(info.st_ino) != file.inode)
        return SharedLock::Unknown;
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
        return SharedLock::Given; // given back as the file closes
    return errno == EWOULDBLOCK ? SharedLock::Refused : SharedLock::Unknown;
}

// Of the processes the list names as holders of file, the one the file
// names where it is one, else the first this process can number.
std::optional<qint64> namedHolder(const RegistrationLockFile &file, const ListedFileLocks &listed)
{
    if (!file.listed)
        return std::nullopt;
    const QList<qint64> holders = listed.holders(file.listedDevice, file.listedInode);
    if (holders.contains(file.named) && file.named > 0)
        return file.named;
    for (const qint64 holder : holders) {
        if (holder > 0)
            return holder;
    }
    return holders.isEmpty() ? std::nullopt : std::optional<qint64>(UnseenLockHolder);
}

} // namespace

std::optional<RegistrationLockFile> registrationLockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // Only a plain file is opened: a FIFO would keep its reader waiting.
    struct stat info{};
    if (::lstat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    RegistrationLockFile file;
    file.path = path;
    // Which file it is and what it says come from the one file opened;
    // whatever came in its place since the look at it (a FIFO, a link) is
    // neither waited on nor followed. A lock file is a few lines, read in one go.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        file.readAt = nextRead();
        return file;
    }
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0) {
        file.readAt = nextRead();
        return file;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        return std::nullopt;
    file.opened = true;
    file.device = quint64(info.st_dev);
    file.inode = quint64(info.st_ino);
    file.modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    if (const std::optional<std::pair<quint64, quint64>> listed = listedFileId(fd, quint64(info.st_dev))) {
        file.listed = true;
        file.listedDevice = listed->first;
        file.listedInode = listed->second;
    }
    char text[4096];
    const ssize_t size = ::read(fd, text, sizeof text);
    if (size > 0)
        readLockInfo(QByteArrayView(text, size), &file);
    file.readAt = nextRead();
    return file;
}

std::optional<qint64> registrationLockHolder(const QString &lockFile)
{
    const std::optional<RegistrationLockFile> file = registrationLockFile(lockFile);
    if (!file)
        return 0;
    return registrationLockHolder(*file, ListedFileLocks());
}

std::optional<qint64> registrationLockHolder(const RegistrationLockFile &file, const ListedFileLocks &listed)
{
    if (!file.opened)
        return std::nullopt;
    // Whoever holds it holds it, whatever number the file gives: a process
    // in another PID namespace writes its number there, and a file may name
    // a process that merely lives.
    if (const std::optional<qint64> holder = namedHolder(file, listed))
        return holder;
    // A list read before the file was does not show a lock taken since.
    if (file.listed && listed.complete() && !listed.readAfter(file))
        return registrationLockHolder(file, ListedFileLocks());
    // A younger file without its lock is one a start may lock this moment, or
    // one QLockFile counts taken by the process it names: only QLockFile
    // tells. Nor is it locked here: a start that found its new file locked
    // would go on without its lock.
    if (QDateTime::currentMSecsSinceEpoch() - file.modified <= RegistrationLockStaleMs)
        return std::nullopt;
    // The list names no holder. The kernel's own answer for the file, still
    // the one read, decides: a list that names files otherwise than it was
    // asked (a file system that is not the one stat tells) never reads as
    // free.
    switch (trySharedLock(file)) {
    case SharedLock::Unknown:
        return std::nullopt;
    case SharedLock::Refused:
        // Taken since the list was read, or by a process the list does not show.
        return namedHolder(file, ListedFileLocks()).value_or(UnseenLockHolder);
    case SharedLock::Given:
        break;
    }
    if (!listed.complete())
        return std::nullopt;
    return 0;
}

std::optional<qint64> fileLockHolder(int fd)
{
#ifdef Q_OS_LINUX
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    const std::optional<std::pair<quint64, quint64>> listed = listedFileId(fd, quint64(info.st_dev));
    if (!listed)
        return std::nullopt;
    const QList<qint64> holders = ListedFileLocks().holders(listed->first, listed->second);
    const qint64 self = qint64(::getpid());
    bool unseen = false;
    for (const qint64 holder : holders) {
        if (holder > 0 && holder != self)
            return holder;
        unseen = unseen || holder <= 0;
    }
    return unseen ? std::optional<qint64>(UnseenLockHolder) : std::nullopt;
#else
    Q_UNUSED(fd);
    return std::nullopt;
#endif
}

#endif

namespace {

#ifdef Q_OS_LINUX
// Whether this process's /proc shows every process: it runs in the system's
// first PID namespace (which the kernel gives this fixed number) and finds
// itself there, so that its /proc is that namespace's.
bool seesEveryProcess()
{
    char link[64];
    const ssize_t size = ::readlink("/proc/self/ns/pid", link, sizeof link);
    return size > 0 && QByteArrayView(link, size) == "pid:[4026531836]";
}
#endif

} // namespace

ListedFileLocks::ListedFileLocks(QByteArrayView text, bool complete)
    : m_listed(Listed{parsed(text), complete, nextRead()})
{
}

QList<qint64> ListedFileLocks::holders(quint64 device, quint64 inode) const
{
#ifndef Q_OS_LINUX
    Q_UNUSED(device);
    Q_UNUSED(inode);
    return {};
#else
    return listed().holders.value({quint64(major(dev_t(device))), quint64(minor(dev_t(device))), inode});
#endif
}

bool ListedFileLocks::complete() const
{
    return listed().complete;
}

bool ListedFileLocks::readAfter(const RegistrationLockFile &file) const
{
    return listed().readAt > file.readAt;
}

const ListedFileLocks::Listed &ListedFileLocks::listed() const
{
    if (m_listed)
        return *m_listed;
    Listed listed;
    listed.readAt = nextRead();
#ifdef Q_OS_LINUX
    if (const std::optional<QByteArray> text = procText("/proc/locks")) {
        listed.holders = parsed(*text);
        listed.complete = seesEveryProcess();
    }
#endif
    m_listed = std::move(listed);
    return *m_listed;
}

QHash<ListedFileLocks::File, QList<qint64>> ListedFileLocks::parsed(QByteArrayView text)
{
    QHash<File, QList<qint64>> holders;
    while (!text.isEmpty()) {
        qsizetype end = text.indexOf('\n');
        if (end < 0)
            end = text.size();
        const LockLine lock(text.first(end));
        text = text.sliced(std::min(end + 1, text.size()));
        if (lock.kind != "FLOCK" || (lock.mode != "WRITE" && lock.mode != "READ"))
            continue;
        const qsizetype first = lock.file.indexOf(':');
        const qsizetype second = first < 0 ? -1 : lock.file.indexOf(':', first + 1);
        if (second < 0)
            continue;
        bool ok[4] = {};
        const qint64 holder = lock.holder.toLongLong(&ok[0]);
        const File file{lock.file.first(first).toULongLong(&ok[1], 16),
                        lock.file.sliced(first + 1, second - first - 1).toULongLong(&ok[2], 16),
                        lock.file.sliced(second + 1).toULongLong(&ok[3])};
        if (ok[0] && ok[1] && ok[2] && ok[3])
            holders[file].append(holder);
    }
    return holders;
}

} // namespace kb

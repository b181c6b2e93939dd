#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace kb {

// The Unix sockets this user's programs listen on. A registration is a socket
// file, and files can be deleted while their program runs (a cache cleaner, a
// user emptying ~/.cache): a look then finds the program by its listening
// socket itself, which the system keeps with the path it was made at.

enum class SocketHolder {
    None,  // nothing listens there, or the file is not this user's socket
    Lives, // a program of this user listens (possibly too busy to take a connection now)
    Ended, // a socket file whose program ended without removing it
};

// A registration's lock file is its socket's path with this added. A program
// holds it, open and locked, for as long as it is registered, its file
// deleted or not (platform/windowregistry.h).
inline constexpr char RegistrationLockSuffix[] = ".lock";

// Whether path fits a local socket's address as Qt's servers and sockets
// take it: no more than sizeof(sun_path) - 2 bytes, one less than the system
// takes. The one rule for a registration's path: where a start probes, listens
// and looks. Always true on Windows, where registrations are named pipes.
bool fitsSocketAddress(const QString &path);

// Looks at the socket file at path without the event loop's help. Only a
// socket file of this user counts: another user's socket under the same name,
// in a folder that was once open to all, is None.
SocketHolder socketHolder(const QString &path);

// The paths at which processes of this user listen now under one of names
// (a file name), by name, whether or not the socket's file is still there. One
// look at the kernel's list of listening sockets for all names, where a path
// and its inode come apart and nothing in a path can pass for another socket;
// where that list is refused, the text table of /proc (below), where a program
// whose socket file is gone is known by the registration lock it holds. On a
// system without either (not Linux), none.
QHash<QString, QStringList> listeningSockets(const QSet<QString> &names);

// The same read from table, the text of /proc/net/unix. A path there may hold
// a newline, and any user can bind one whose rest copies a line of the table
// naming another's socket, or makes up one naming the inode of any socket: a
// line counts where its inode stands on no other line and a socket file of
// this user's stands at its path that a program answers at, or else where the
// process that holds its inode also holds the lock of the registration named
// in its path (the program itself, whatever the line says): that lock's own
// file (the one at the socket's path with RegistrationLockSuffix, or the
// deleted one that stood there), locked. Another file of that name, a copy,
// or the file held open without its lock, proves nothing. The cost grows with
// the sockets looked at and the files the user's processes hold, linearly.
QHash<QString, QStringList> listeningSocketsInTable(const QByteArray &table, const QSet<QString> &names);

// The write locks that processes hold through flock now, as the kernel lists
// them (/proc/locks), read once, when first asked: a look at many
// registration locks asks after each of them in the one read. Only the
// holder's own line counts: a waiter's, a read lock, a lock of another kind
// or another process's lock of the same file says nothing of pid. Holds
// nothing where the list cannot be read (not Linux).
class ListedFileLocks
{
public:
    ListedFileLocks() = default;
    // The list as text gives it (/proc/locks's lines), read instead of the kernel's.
    explicit ListedFileLocks(QByteArrayView text);

    // Whether process pid holds a write lock of flock's on the file device/inode
    // (a stat's st_dev and st_ino).
    bool holds(qint64 pid, quint64 device, quint64 inode) const;

private:
    struct Lock
    {
        qint64 pid;
        quint64 major;
        quint64 minor;
        quint64 inode;
        friend bool operator==(const Lock &, const Lock &) = default;
        friend size_t qHash(const Lock &lock, size_t seed = 0)
        {
            return qHashMulti(seed, lock.pid, lock.major, lock.minor, lock.inode);
        }
    };
    static QSet<Lock> parsed(QByteArrayView text);

    mutable std::optional<QSet<Lock>> m_locks;
};

// A registration's lock file as a look finds it: the plain file of this
// user's at path (which file: its device and inode) and what its taker wrote
// in it, as QLockFile writes it: its number, then its program's name.
struct RegistrationLockFile
{
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 named = 0; // 0 where the file names none yet, or cannot be read
    QString program;
};

// The lock file at path, read once; nullopt where none stands there, or
// something that is not a plain file of this user's does (left in a folder
// once open to all: no program's lock, and a FIFO opened would wait for ever).
std::optional<RegistrationLockFile> registrationLockFile(const QString &path);

// The process of this user that holds the registration lock whose file stands
// at lockFile now, read from /proc without taking the lock (a look that took
// it would hold it for a moment, and another look at that moment would take
// this one for a holder): a process holds it where one of its open files is
// the very file at that path, with a write lock listed beside it in
// /proc/PID/fdinfo. named is the process the file names (QLockFile writes its
// taker's number in it): only that one is looked into, else, where the file
// names none yet (a lock taken a moment ago), every process of this user's.
// 0 where none holds it (a file left by a program that ended, or a process
// that keeps the file open without its lock) or what stands there is no lock
// file (registrationLockFile); nullopt where /proc does not
// tell (a system without it, Windows), and only taking the lock can.
std::optional<qint64> registrationLockHolder(const QString &lockFile, qint64 named);

// The same for a lock file read already (registrationLockFile), the kernel's
// list of locks taken from listed: a look at many lock files reads each file,
// and the list, once.
std::optional<qint64> registrationLockHolder(const RegistrationLockFile &file, const ListedFileLocks &listed);

} // namespace kb

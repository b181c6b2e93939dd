#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QHashFunctions>
#include <QList>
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

struct RegistrationLockFile;

// How long QLockFile counts a lock file whose lock is not held as taken a
// moment ago (its staleLockTime, left at its default by every registration):
// a start waits for such a file while it is younger, then clears it.
inline constexpr qint64 RegistrationLockStaleMs = 30000;

// The locks of flock's that processes hold now, as the kernel lists them
// (/proc/locks), read once, when first asked: a look at many registration
// locks asks after each of them in the one read. A start takes its lock with
// flock, and clears a file left standing only where it can take that lock
// itself: any lock of flock's on the file, shared or not, whoever holds it,
// keeps a start out; a waiter's line, or a lock of fcntl's (POSIX or OFD),
// does not. Holds nothing where the list cannot be read (not Linux).
class ListedFileLocks
{
public:
    ListedFileLocks() = default;
    // The list as text gives it (/proc/locks's lines), read instead of the
    // kernel's, complete or not (complete()).
    explicit ListedFileLocks(QByteArrayView text, bool complete = true);

    // The processes listed as holding a lock of flock's on the file
    // device/inode (as the list names it: RegistrationLockFile::listedDevice
    // and listedInode, not stat's), by their numbers as this process's /proc
    // gives them; none where none is listed.
    QList<qint64> holders(quint64 device, quint64 inode) const;

    // Whether a file the list names no holder of is held by none: the list
    // was read, and it shows every process's locks. A /proc that does not
    // show every process (this process runs in a PID namespace other than
    // the system's first, or its /proc is another namespace's) leaves out
    // the locks of those it does not show.
    bool complete() const;

    // Whether the list was read after file was (it is read now where not yet).
    bool readAfter(const RegistrationLockFile &file) const;

private:
    struct File
    {
        quint64 major;
        quint64 minor;
        quint64 inode;
        friend bool operator==(const File &, const File &) = default;
        friend size_t qHash(const File &file, size_t seed = 0)
        {
            return qHashMulti(seed, file.major, file.minor, file.inode);
        }
    };
    struct Listed
    {
        QHash<File, QList<qint64>> holders;
        bool complete = false;
        quint64 readAt = 0;
    };
    const Listed &listed() const;
    static QHash<File, QList<qint64>> parsed(QByteArrayView text);

    mutable std::optional<Listed> m_listed;
};

// A registration's lock file as a look finds it: the plain file of this
// user's at path, which file it is (its device and inode) and what its taker
// wrote in it, as QLockFile writes it: its number, then its program's name.
// All of it is read from one open file, so that a file put in its place
// meanwhile cannot lend its number to another's inode.
struct RegistrationLockFile
{
    QString path;
    bool opened = false; // false where it could not be opened: which file it is, is not known
    quint64 device = 0;  // as stat gives them: to tell the file from one put in its place
    quint64 inode = 0;
    // The same file as the kernel's list of locks names it: the device of the
    // file system it was opened on (its mount's, /proc/self/mountinfo) and the
    // inode the open file's fdinfo gives. Not stat's: on a btrfs subvolume
    // stat gives the subvolume's own device, on an overlay it may give a
    // layer's, and the list names neither. listed is false where the kernel
    // did not say (a kernel older than 5.14): the list then names no holder
    // of it, and only the lock itself tells.
    bool listed = false;
    quint64 listedDevice = 0;
    quint64 listedInode = 0;
    qint64 named = 0; // 0 where the file names none yet, or cannot be read
    QString program;
    qint64 modified = 0; // its last change, in milliseconds since 1970 (UTC)
    quint64 readAt = 0;  // when it was read, in the order of reads of lock files and lists of locks
};

// The lock file at path, read once; nullopt where none stands there, or
// something that is not a plain file of this user's does (left in a folder
// once open to all: no program's lock, and a FIFO opened would wait for ever).
std::optional<RegistrationLockFile> registrationLockFile(const QString &path);

// What registrationLockHolder gives for a lock that is held by a process this
// look cannot number: the kernel refuses a shared lock of flock's on the file,
// and its list of locks names no holder this process sees (one that runs in
// another PID namespace, a lock of another computer's on a network drive).
inline constexpr qint64 UnseenLockHolder = -1;

// The process that holds the registration lock whose file stands at lockFile
// now, read from the kernel's list of locks without taking the lock (a look
// that took it would hold it for a moment, and a start or another look at
// that moment would count it held): a process holds it where it holds a lock
// of flock's on that very file (the file as the list names it), whoever the
// file names, as a start finds it held. The process the file names where it
// is one of its holders, else one of them by its number here (it may run in
// another PID namespace, and write another number).
// 0 where none holds it and a start would clear it: the list shows every
// process's locks, the file stands there still, unchanged for longer than
// RegistrationLockStaleMs, and the kernel gives a shared lock of flock's on
// it this moment (taken and given back at once: the list alone is never
// taken as the answer that it is free). UnseenLockHolder where that lock is
// refused and the list names none. nullopt where only taking it (QLockFile,
// as a start does) tells: a younger file without its lock (a start may take
// it this moment, and QLockFile counts it taken by what it names), a file
// that could not be opened or was replaced during the look, a list that
// cannot show every lock, a system without it (not Linux, Windows).
std::optional<qint64> registrationLockHolder(const QString &lockFile);

// The same for a lock file read already (registrationLockFile), the kernel's
// list of locks taken from listed: a look at many lock files reads each file,
// and the list, once (again only for a file read after it and found without
// a holder).
std::optional<qint64> registrationLockHolder(const RegistrationLockFile &file, const ListedFileLocks &listed);

// The process other than this one that holds a lock of flock's on the file
// open at fd, as the kernel's list of locks names it: UnseenLockHolder where
// only a process this one cannot number does; nullopt where none is listed
// or the system does not say (not Linux, a kernel older than 5.14).
std::optional<qint64> fileLockHolder(int fd);

} // namespace kb

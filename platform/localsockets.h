#pragma once

#include <QHash>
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

// The process of this user that holds the registration lock whose file stands
// at lockFile now, read from /proc without taking the lock (a look that took
// it would hold it for a moment, and another look at that moment would take
// this one for a holder): a process holds it where one of its open files is
// the very file at that path, with a write lock listed beside it in
// /proc/PID/fdinfo. named is the process the file names (QLockFile writes its
// taker's number in it): only that one is looked into, else, where the file
// names none yet (a lock taken a moment ago), every process of this user's.
// 0 where none holds it (a file left by a program that ended, or a process
// that keeps the file open without its lock); nullopt where /proc does not
// tell (a system without it, Windows), and only taking the lock can.
std::optional<qint64> registrationLockHolder(const QString &lockFile, qint64 named);

} // namespace kb

#pragma once

#include <QFile>
#include <QString>

#include <functional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#endif

// Files that can hold patient data (month databases and their journals, the
// work database, staging copies, saved PDFs) and the folders that hold them
// are readable by their owner only: 0600 for a file, 0700 for a folder. The
// mode is set explicitly, never left to the process umask: a copy keeps its
// source's mode and a rename keeps the file's. The engine creates a
// database's journal with the database file's own mode, so the database's
// mode covers its journal.
//
// On Windows the folder's access list decides who may read; these do nothing
// there and report success.
namespace kb {

// Sets owner-only on a file (0600) or a folder (0700). Returns false when the
// path does not exist or its mode cannot be changed.
bool makeOwnerOnly(const QString &path);

// Creates the folder (and missing parents, which keep the usual mode) and
// makes the folder itself owner-only. Returns false when it cannot be created
// or its mode cannot be set.
bool makeOwnerOnlyFolder(const QString &path);

// Opens `file` for writing so that it is owner-only from its first byte: a new
// file is created with 0600, an existing one is set to 0600 before it is
// opened. Returns false as QFile::open does (the reason in errorString()).
bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode);

// Copies `from` to `to` (which must not exist); the copy is owner-only from
// its first byte. On failure the partial copy is removed, false returned and
// the cause left in `error` when given, in Japanese, with what to do where
// there is something (fileErrorText).
bool copyOwnerOnly(const QString &from, const QString &to, QString *error = nullptr);

// The cause of a failed file operation from its error number, in Japanese:
// a full drive, a refused permission, a read-only drive, ... ("ドライブの空き
// 容量が足りません。…"); never the system's English words.
QString fileErrorText(int error);
#ifdef Q_OS_WIN
// The same from a Windows error number (GetLastError()).
QString windowsFileErrorText(unsigned long error);
#endif

// Writes a file's or a folder's entries to the disk (fsync); false when it
// cannot be opened or synced. A link is not followed.
bool syncToDisk(const QString &path);
// Syncs every file and folder below `folder` (links are not followed), then
// the folder itself and the folder that holds it. Empty when all are on the
// disk, otherwise the path that could not be synced.
QString syncTreeToDisk(const QString &folder);

// For tests only: a failure to inject into copyOwnerOnly (and the readers
// that ask fileFaultFor). Called with a path and whether it is written, it
// returns the error number to fail with (ENOSPC for a full drive, EACCES for
// a file that cannot be read), or 0. An empty function injects nothing.
using FileFault = std::function<int(const QString &path, bool writing)>;
void setFileFaultForTests(FileFault fault);
int fileFaultFor(const QString &path, bool writing);

#ifdef Q_OS_UNIX
// A file that says by its lock whether the process that made it still holds
// it: made new (never one already under the name, never through a link),
// owner-only from its first byte, and locked (flock) by its maker for as long
// as the maker keeps it open; the lock goes with the process however it ends
// (a kill, a crash), so another process that finds the file can lock it only
// when no one holds it. A process that removes such a file does so only while
// it holds the lock.

// Makes the file at `path` (relative to the open folder `folder`, or to the
// working folder for AT_FDCWD) and returns its descriptor, not yet locked;
// -1 with errno when it cannot be made (EEXIST where something is under the
// name).
int makeNewOwnerFile(const QByteArray &path, int folder = AT_FDCWD);

// Locks the open file `fd` without waiting and checks that `path` (in the
// open folder `folder`) still names it: false, with errno EWOULDBLOCK or
// ENOENT, when another process holds it or took it away between its making or
// opening and the lock.
bool holdUnderName(int fd, const QByteArray &path, int folder = AT_FDCWD);

// Opens and holds (holdUnderName) the file `name` in the open folder `folder`
// when it is a real file of this user's that no process holds. -1 with errno
// otherwise: ENOENT where there is none, EWOULDBLOCK where another process
// holds it, EPERM where it is a link, not a file or another user's.
int holdLeftFile(int folder, const char *name);
#endif

// Makes sure the file at `path` exists and is owner-only before another
// writer (the PDF writer) opens it for writing, which keeps the mode. An
// existing file keeps its content. Returns false when it cannot be made.
bool prepareOwnerOnlyFile(const QString &path);

} // namespace kb

namespace kb {

// Why a folder cannot take `bytes` more of new files, in Japanese ("読み取り
// 専用です"); empty when it can. A folder that is missing, a drive's or the
// file system's top folder, read-only (a read-only mount stops the super-user
// too), not writable by this user or short of room is refused.
QString folderRefusal(const QString &folder, qint64 bytes);
// The room left for this user in the folder's file system; -1 when unknown.
qint64 folderRoom(const QString &folder);

// An owner-only folder of one process's scratch files, named
// `<parent>/<prefix>XXXXXX`, which the process holds a lock on for as long as
// this lives: removeEndedScratchFolders of another process sees that it is in
// use, and the lock goes with the process however it ends (a kill, a crash),
// so a folder left behind is known to be no one's. The folder and its files
// are removed when this ends, the folder only while its name still holds the
// lock this made (never a folder or link put in its place).
class ScratchFolder
{
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(ScratchFolder &&other) noexcept;
    ScratchFolder &operator=(ScratchFolder &&other) noexcept;
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Makes and locks a new folder; false with the reason in `error` when it
    // cannot be made.
    bool make(const QString &parent, const QString &prefix, QString *error = nullptr);
    bool isValid() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + QLatin1Char('/') + name; }
    // Removes the folder and lets its lock go.
    void remove();

private:
    QString m_path;
    int m_lock = -1;
};

// Removes every `<parent>/<prefix>*` folder whose process has ended: one whose
// lock no one holds. A folder of a process that is still running is never
// touched. One still being made (under its hidden name, before its lock is
// held) goes once the process that makes it, named in it by PID and start
// time, has ended; where that cannot be told (another machine's, another PID
// namespace's), once it is older than an hour. A folder is removed with its
// lock last, so one whose removal was stopped keeps its lock, or is empty and
// goes at once. A folder without a lock file that holds files (left by an
// older build) goes once it is older than an hour. Only a real, owner-only folder of this user's is
// taken, and nothing is followed through a symbolic link (a junction on
// Windows): a link, a file or another user's folder under such a name stays,
// and a link inside a folder is removed itself, never what it points to.
// Returns how many were removed.
int removeEndedScratchFolders(const QString &parent, const QString &prefix);

} // namespace kb

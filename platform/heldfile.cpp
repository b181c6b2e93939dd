/*
 * Marks a command as running through a lock on a small file: flock on Unix, a one-byte range lock
 * on Windows. take() opens and locks a file already under the name, while create() goes through
 * replace(), which writes and locks a new file beside it and renames it into place. Both leave the
 * open handle in the object, and the lock lasts as long as that handle. A process-wide set of file
 * identities follows these handles, so look() can tell this process's hold from another's. drop()
 * removes the name and then goes through keep(), which closes the handle and so frees the lock.
 */
#include "platform/heldfile.h"

#include "platform/localsockets.h"
#include "platform/ownerfiles.h"
#include "platform/processes.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QDir>

#include <string>

#include <windows.h>
#endif

namespace kb {

namespace {

// The reading loops test this before each chunk: 65536 bytes, which sixteen full chunks of 4096
// reach exactly.
constexpr qsizetype MostRead = 1 << 16;
// How often a take opens a file again that was replaced between its open
// and its lock.
constexpr int TakeTries = 10;

// Which file a handle is, across the names it may be reached by.
struct FileId
{
    quint64 device = 0;
    // The upper half of the file index on Windows; left 0 on Unix, where the inode number fits in
    // low.
    quint64 high = 0;
    quint64 low = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
    // Hashes the same three fields that == compares, as QSet needs equal ids to have equal hashes.
    friend size_t qHash(const FileId &id, size_t seed = 0) { return qHashMulti(seed, id.device, id.high, id.low); }
};

// The files this process holds: a look of its own at one (a writer asking
// whether the installation is free) does not take its own hold for another's.
QMutex heldGuard;
// Built at first use. Callers lock heldGuard first, since the set itself has no protection between
// threads.
QSet<FileId> &heldHere()
{
    static QSet<FileId> held;
    return held;
}

void noteHeld(const FileId &id)
{
    const QMutexLocker locked(&heldGuard);
    heldHere().insert(id);
}

// Called before the handle is closed: the identity is read from the open handle, and the system
// may give a deleted file's number to a new file.
void noteLetGo(const FileId &id)
{
    const QMutexLocker locked(&heldGuard);
    heldHere().remove(id);
}

bool heldByThisProcess(const FileId &id)
{
    const QMutexLocker locked(&heldGuard);
    return heldHere().contains(id);
}

#ifdef Q_OS_UNIX

std::optional<FileId> idOf(int fd)
{
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return FileId{quint64(info.st_dev), 0, quint64(info.st_ino)};
}

// lstat describes a link itself, not its target, so a link put under the name does not match the
// file held.
std::optional<FileId> idAt(const QByteArray &path)
{
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0)
        return std::nullopt;
    return FileId{quint64(info.st_dev), 0, quint64(info.st_ino)};
}

// pread leaves the file position alone. A file of 5000 bytes comes as 4096, then 904 from offset
// 4096, then 0, which ends the loop. A read error ends it too, with the text read so far.
QByteArray readAll(int fd)
{
    QByteArray text;
    char chunk[4096];
    ssize_t size = 0;
    while (text.size() < MostRead && (size = ::pread(fd, chunk, sizeof chunk, text.size())) > 0)
        text.append(chunk, size);
    return text;
}

// LOCK_NB refuses at once instead of waiting, with EWOULDBLOCK in errno. The lock belongs to this
// open of the file, so a second open in the same process is refused as well.
bool lockFile(int fd, bool exclusive)
{
    return ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
}

#elif defined(Q_OS_WIN)

// Windows locks ranges of bytes, and a range locked keeps every other handle
// from reading it: the lock stands on one byte far past the text, which a
// look then reads whole while the lock is held.
constexpr DWORD LockOffsetHigh = 0x40000000;

std::wstring nativePath(const QByteArray &path)
{
    return QDir::toNativeSeparators(QFile::decodeName(path)).toStdWString();
}

// Opened shared every way, deletion included: a look never stands in the
// way of its holder's replacing or removing it. A link is opened as itself.
HANDLE openFile(const QByteArray &path, DWORD access, DWORD disposition)
{
    return ::CreateFileW(nativePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Works because openFile opens a link as itself. False also where the attributes cannot be read.
bool isLink(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::optional<FileId> idOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

std::optional<FileId> idAt(const QByteArray &path)
{
    // Access 0 asks for neither reading nor writing, which is enough to learn the identity.
    const HANDLE file = openFile(path, 0, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    const std::optional<FileId> id = idOf(file);
    ::CloseHandle(file);
    return id;
}

bool lockFile(HANDLE file, bool exclusive)
{
    OVERLAPPED at{};
    // As the upper half of a 64-bit offset this puts the locked byte at 2^62. unlockFile must name
    // the same byte, or the lock stays.
    at.OffsetHigh = LockOffsetHigh;
    return ::LockFileEx(file, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlockFile(HANDLE file)
{
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

QByteArray readAll(HANDLE file)
{
    QByteArray text;
    char chunk[4096];
    while (text.size() < MostRead) {
        OVERLAPPED at{};
        // Each read names its own offset, so it does not depend on where the handle's position
        // stands.
        at.Offset = DWORD(text.size());
        DWORD size = 0;
        // The end of the file shows as a failed read or as one of 0 bytes; both end the loop.
        if (!::ReadFile(file, chunk, sizeof chunk, &size, &at) || size == 0)
            break;
        text.append(chunk, qsizetype(size));
    }
    return text;
}

#endif

// The process that holds a file's lock, named for a person.
void nameHolder(HeldFile::Look *look, qint64 holder)
{
    look->holder = holder;
    look->holderName = processName(holder);
    look->holderStopped = processStopped(holder);
}

// What a take finds where another process holds the file's lock: that
// process, where the system tells, and what the file says.
#ifdef Q_OS_UNIX
HeldFile::Look heldElsewhere(int fd)
{
    HeldFile::Look found;
    found.there = true;
    found.held = true;
    // Only a positive process number counts as known; otherwise holder stays 0 and the texts for a
    // person leave the process out.
    if (const std::optional<qint64> holder = fileLockHolder(fd); holder && *holder > 0)
        nameHolder(&found, *holder);
    found.text = readAll(fd);
    return found;
}
#elif defined(Q_OS_WIN)
// No process is looked up here, so holder stays 0 and heldFileHolderText gives an empty text.
HeldFile::Look heldElsewhere(HANDLE file)
{
    HeldFile::Look found;
    found.there = true;
    found.held = true;
    found.text = readAll(file);
    return found;
}
#endif

} // namespace

HeldFile::Look HeldFile::look(const QString &path)
{
    Look found;
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone, so a link is asked for
    // separately.
    found.there = info.exists() || info.isSymLink();
    if (!found.there)
        return found;
    const QByteArray name = QFile::encodeName(path);
#ifdef Q_OS_UNIX
    // A shared lock, taken for an instant, is refused while a holder keeps
    // its exclusive one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // The file went between the check above and the open: the answer is a fresh Look, with
        // there false again.
        if (errno == ENOENT)
            return Look{};
        found.unreadable = fileErrorText(errno);
        return found;
    }
    const std::optional<FileId> id = idOf(fd);
    // Asked before the lock is tried: this process's own exclusive lock would refuse the shared
    // one too, and the hold would be reported as another's.
    if (id && heldByThisProcess(*id)) {
        found.ownHold = true;
    } else if (!lockFile(fd, false)) {
        found.held = true;
        if (const std::optional<qint64> holder = fileLockHolder(fd); holder && *holder > 0)
            found.holder = *holder;
    }
    // Read whether the file is held or not. The close after it also lets go of the shared lock, if
    // one was taken.
    found.text = readAll(fd);
    ::close(fd);
#elif defined(Q_OS_WIN)
    const HANDLE file = openFile(name, GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        found.unreadable = windowsFileErrorText(::GetLastError());
        return found;
    }
    if (isLink(file)) {
        found.unreadable = windowsFileErrorText(ERROR_CANT_ACCESS_FILE);
        ::CloseHandle(file);
        return found;
    }
    const std::optional<FileId> id = idOf(file);
    if (id && heldByThisProcess(*id))
        found.ownHold = true;
    else if (lockFile(file, false))
        unlockFile(file);
    else
        found.held = true;
    found.text = readAll(file);
    ::CloseHandle(file);
#endif
    // The name is looked up after the file is closed, so the shared lock is not kept during that
    // work.
    if (found.holder > 0)
        nameHolder(&found, found.holder);
    return found;
}

bool HeldFile::holding() const
{
#ifdef Q_OS_WIN
    return m_handle != nullptr;
#else
    return m_fd >= 0;
#endif
}

bool HeldFile::create(const QString &path, const QByteArray &text)
{
    // Any earlier hold goes first, its file left in place, so replace() finds no old handle to let
    // go of.
    keep();
    m_path = path;
    m_left = Look{};
    m_error.clear();
    return replace(text);
}

HeldFile::Taken HeldFile::take(const QString &path, bool createIfMissing)
{
    keep();
    m_path = path;
    m_left = Look{};
    m_error.clear();
    const QByteArray name = QFile::encodeName(path);
    // An empty answer from takeOnce means the file changed under its name between open and lock.
    // After ten of these the take gives up rather than loop for as long as others keep replacing
    // it.
    for (int tries = 0; tries < TakeTries; ++tries) {
        if (const std::optional<Taken> taken = takeOnce(name, createIfMissing))
            return *taken;
    }
#ifdef Q_OS_UNIX
    m_error = QStringLiteral("%1 をロックできません（ほかのプロセスが置き換え続けています）").arg(path);
#else
    m_error = QStringLiteral("%1 をロックできません").arg(path);
#endif
    return Taken::Failed;
}

std::optional<HeldFile::Taken> HeldFile::takeOnce(const QByteArray &name, bool createIfMissing)
{
#ifdef Q_OS_UNIX
    // O_NONBLOCK keeps the open from hanging on a special file such as a FIFO, and O_NOFOLLOW
    // makes it fail on a link. A file made here is for its owner only (0600).
    const int fd = ::open(name.constData(), O_RDWR | (createIfMissing ? O_CREAT : 0) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        if (errno == ENOENT && !createIfMissing)
            return Taken::None;
        m_error = QStringLiteral("%1 を開けません（%2）").arg(m_path, fileErrorText(errno));
        return Taken::Failed;
    }
    // Locked, and checked to be the file still under its name: one its
    // holder dropped (or replaced) between the open and the lock is no one's.
    if (!holdUnderName(fd, name)) {
        // Saved at once, since the calls below may overwrite errno. EWOULDBLOCK means another
        // holder, ENOENT a name that no longer stands for this file, anything else a failure.
        const int fault = errno;
        if (fault == EWOULDBLOCK) {
            m_left = heldElsewhere(fd);
            ::close(fd);
            return Taken::Running;
        }
        ::close(fd);
        if (fault != ENOENT) {
            m_error = QStringLiteral("%1 をロックできません（%2）").arg(m_path, fileErrorText(fault));
            return Taken::Failed;
        }
        // With the name gone and no leave to make it, the answer is final. Otherwise another file
        // may stand there by now, and take() tries again.
        if (!createIfMissing && !QFileInfo(m_path).exists() && !QFileInfo(m_path).isSymLink())
            return Taken::None;
        return std::nullopt;
    }
    // Stored before takenHere runs, because that may call drop(), which acts only on a file held.
    m_fd = fd;
    if (const std::optional<FileId> opened = idOf(fd))
        noteHeld(*opened);
    return takenHere(readAll(fd), createIfMissing);
#elif defined(Q_OS_WIN)
    const HANDLE file = openFile(name, GENERIC_READ | GENERIC_WRITE, createIfMissing ? OPEN_ALWAYS : OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD fault = ::GetLastError();
        // Only a missing file means None; a missing folder has another error code and is reported
        // as Failed.
        if (fault == ERROR_FILE_NOT_FOUND && !createIfMissing)
            return Taken::None;
        m_error = QStringLiteral("%1 を開けません（%2）").arg(m_path, windowsFileErrorText(fault));
        return Taken::Failed;
    }
    if (isLink(file)) {
        ::CloseHandle(file);
        m_error = QStringLiteral("%1 を開けません（%2）").arg(m_path, windowsFileErrorText(ERROR_CANT_ACCESS_FILE));
        return Taken::Failed;
    }
    if (!lockFile(file, true)) {
        const DWORD fault = ::GetLastError();
        if (fault != ERROR_LOCK_VIOLATION) {
            ::CloseHandle(file);
            m_error = QStringLiteral("%1 をロックできません（%2）").arg(m_path, windowsFileErrorText(fault));
            return Taken::Failed;
        }
        m_left = heldElsewhere(file);
        ::CloseHandle(file);
        return Taken::Running;
    }
    const std::optional<FileId> opened = idOf(file);
    // The same check as on Unix: if the name is gone or stands for another file, this lock guards
    // nothing, so it is closed and opened again.
    if (!opened || opened != idAt(name)) {
        ::CloseHandle(file);
        return std::nullopt;
    }
    m_handle = file;
    noteHeld(*opened);
    return takenHere(readAll(file), createIfMissing);
#else
    Q_UNUSED(name);
    Q_UNUSED(createIfMissing);
    return Taken::Failed;
#endif
}

// Runs with the lock held. Text "abc" gives Left; an empty file gives Fresh with createIfMissing,
// even if it stood there before, and is otherwise dropped with None as the answer.
HeldFile::Taken HeldFile::takenHere(const QByteArray &text, bool createIfMissing)
{
    m_left.text = text;
    if (text.isEmpty() && !createIfMissing) {
        drop();
        return Taken::None;
    }
    m_left.there = !text.isEmpty() || !createIfMissing;
    return text.isEmpty() && createIfMissing ? Taken::Fresh : Taken::Left;
}

bool HeldFile::replace(const QByteArray &text)
{
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray fresh = name + ".new";
    const QString folder = QFileInfo(m_path).absolutePath();
#ifdef Q_OS_UNIX
    ::unlink(fresh.constData());
    // A leftover from an interrupted write was just unlinked, and O_EXCL makes sure that the file
    // opened is one made here.
    const int freshFd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The order matters: synced before the rename, so the name never stands for unwritten text,
    // and locked before it, so no look finds the new file free. A short write counts as a failure.
    const bool written = freshFd >= 0 && ::write(freshFd, text.constData(), size_t(text.size())) == text.size()
                         && ::fsync(freshFd) == 0 && lockFile(freshFd, true)
                         && ::rename(fresh.constData(), name.constData()) == 0;
    // Taken before close and unlink can change it. A short write may set no errno, so 0 is shown
    // as EIO.
    const int fault = errno;
    if (!written) {
        m_error = QStringLiteral("%1 に書き込めません（%2）").arg(m_path, fileErrorText(fault ? fault : EIO));
        if (freshFd >= 0)
            ::close(freshFd);
        ::unlink(fresh.constData());
        return false;
    }
    // The old file is let go of only after the rename succeeded; a failure above returns with the
    // old hold intact.
    if (m_fd >= 0) {
        if (const std::optional<FileId> old = idOf(m_fd))
            noteLetGo(*old);
        ::close(m_fd);
    }
    m_fd = freshFd;
    if (const std::optional<FileId> id = idOf(m_fd))
        noteHeld(*id);
    // The rename changed the folder's entry, so the folder is synced as well as the file.
    syncToDisk(folder);
    return true;
#elif defined(Q_OS_WIN)
    // Windows replaces no file that a handle holds open: the file held is
    // let go of just before the move, and a look that holds it that moment
    // is waited for, a little.
    ::DeleteFileW(nativePath(fresh).c_str());
    const HANDLE freshFile = openFile(fresh, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    DWORD size = 0;
    const bool written = freshFile != INVALID_HANDLE_VALUE
                         && ::WriteFile(freshFile, text.constData(), DWORD(text.size()), &size, nullptr)
                         && size == DWORD(text.size()) && ::FlushFileBuffers(freshFile) && lockFile(freshFile, true);
    DWORD fault = written ? DWORD(ERROR_SUCCESS) : ::GetLastError();
    // From here until the move succeeds the object holds nothing, so holding() is false after a
    // failure.
    if (m_handle) {
        if (const std::optional<FileId> old = idOf(m_handle))
            noteLetGo(*old);
        ::CloseHandle(std::exchange(m_handle, nullptr));
    }
    // Forty tries with 25 ms between them wait about a second for another handle to close. Errors
    // other than the two that an open handle causes end the loop at once.
    for (int tries = 0; written && tries < 40; ++tries) {
        if (::MoveFileExW(nativePath(fresh).c_str(), nativePath(name).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            m_handle = freshFile;
            if (const std::optional<FileId> id = idOf(m_handle))
                noteHeld(*id);
            return true;
        }
        fault = ::GetLastError();
        if (fault != ERROR_ACCESS_DENIED && fault != ERROR_SHARING_VIOLATION)
            break;
        ::Sleep(25);
    }
    m_error = QStringLiteral("%1 に書き込めません（%2）").arg(m_path, windowsFileErrorText(fault));
    if (freshFile != INVALID_HANDLE_VALUE) {
        ::DeleteFileW(nativePath(fresh).c_str());
        ::CloseHandle(freshFile);
    }
    Q_UNUSED(folder);
    return false;
#else
    Q_UNUSED(text);
    Q_UNUSED(folder);
    return false;
#endif
}

bool HeldFile::append(const QByteArray &line)
{
#ifdef Q_OS_UNIX
    // The seek is needed because the file is not opened in append mode and readAll leaves the
    // position at the start after a take.
    return m_fd >= 0 && ::lseek(m_fd, 0, SEEK_END) >= 0
           && ::write(m_fd, line.constData(), size_t(line.size())) == line.size() && ::fsync(m_fd) == 0;
#elif defined(Q_OS_WIN)
    if (!m_handle)
        return false;
    LARGE_INTEGER end{};
    DWORD size = 0;
    return ::SetFilePointerEx(m_handle, end, nullptr, FILE_END)
           && ::WriteFile(m_handle, line.constData(), DWORD(line.size()), &size, nullptr)
           && size == DWORD(line.size()) && ::FlushFileBuffers(m_handle);
#else
    Q_UNUSED(line);
    return false;
#endif
}

// The open handle and its lock are untouched. Only the path changes, which drop(), replace() and
// the error texts use later.
void HeldFile::moved(const QString &newPath)
{
    m_path = newPath;
}

void HeldFile::drop()
{
    // Without a hold nothing is deleted, so a keep() before the destructor's drop() saves the
    // file.
    if (!holding())
        return;
    const QByteArray name = QFile::encodeName(m_path);
    // Removed while still locked, so no look finds it unlocked in between;
    // and only where the name still stands for the file held.
#ifdef Q_OS_UNIX
    if (idOf(m_fd) == idAt(name) && ::unlink(name.constData()) == 0)
        syncToDisk(QFileInfo(m_path).absolutePath());
#elif defined(Q_OS_WIN)
    if (idOf(m_handle) == idAt(name))
        ::DeleteFileW(nativePath(name).c_str());
#endif
    // The lock goes even where the name stood for another file and nothing was removed.
    keep();
}

// Safe to repeat: the exchange marks the handle as gone, so a second call, as in the destructor
// after drop(), does nothing.
void HeldFile::keep()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        if (const std::optional<FileId> id = idOf(m_fd))
            noteLetGo(*id);
        ::close(std::exchange(m_fd, -1));
    }
#elif defined(Q_OS_WIN)
    if (m_handle) {
        if (const std::optional<FileId> id = idOf(m_handle))
            noteLetGo(*id);
        ::CloseHandle(std::exchange(m_handle, nullptr));
    }
#endif
}

QString heldFileHolderText(const HeldFile::Look &look)
{
    if (look.holder <= 0)
        return QString();
    const QString process = look.holderName.isEmpty()
                                ? QString::number(look.holder)
                                : QStringLiteral("%1（%2）").arg(look.holder).arg(look.holderName);
    if (!look.holderStopped)
        return QStringLiteral("プロセス番号：%1").arg(process);
    // The process number fills both places of %2, so either command can be copied as it stands.
    return QStringLiteral("プロセス番号：%1、停止しています。kill -CONT %2 で再開するか、kill -9 %2 で終了してください")
        .arg(process)
        .arg(look.holder);
}

QString heldFileHolderNote(const HeldFile::Look &look)
{
    const QString text = heldFileHolderText(look);
    return text.isEmpty() ? text : QStringLiteral("（%1）").arg(text);
}

} // namespace kb

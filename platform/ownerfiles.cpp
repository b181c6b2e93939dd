#include "platform/ownerfiles.h"

#include "platform/processes.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#else
#include <string>

#include <windows.h>
#endif

#include <cerrno>
#include <utility>

namespace kb {

namespace {

constexpr QFileDevice::Permissions OwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions OwnerFolder = OwnerFile | QFileDevice::ExeOwner;

} // namespace

bool makeOwnerOnly(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return QFile::setPermissions(path, info.isDir() ? OwnerFolder : OwnerFile);
#endif
}

bool makeOwnerOnlyFolder(const QString &path)
{
    return QDir().mkpath(path) && makeOwnerOnly(path);
}

bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode)
{
#ifdef Q_OS_WIN
    return file.open(mode);
#else
    // An existing file is made owner-only before a byte is written to it.
    if (file.exists() && !file.setPermissions(OwnerFile))
        return false;
    return file.open(mode, OwnerFile);
#endif
}

namespace {

FileFault g_fileFault;

// Why `path` did not open, where the file itself says more than the error
// number the open left behind.
int openErrorOf(const QString &path, int error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return ENOENT;
    if (info.isDir())
        return EISDIR;
    return error ? error : EACCES;
}

} // namespace

void setFileFaultForTests(FileFault fault)
{
    g_fileFault = std::move(fault);
}

int fileFaultFor(const QString &path, bool writing)
{
    return g_fileFault ? g_fileFault(path, writing) : 0;
}

namespace {

// What went wrong with a file, whatever the system's number for it.
enum class FileCause { NoSpace, NotAllowed, ReadOnly, DriveFailed, Missing, Exists, Folder, TooBig, Link, Other };

QString causeText(FileCause cause, long long error)
{
    switch (cause) {
    case FileCause::NoSpace:
        return QStringLiteral("ドライブの空き容量が足りません。空きのあるドライブを使うか、要らないファイルを消してください");
    case FileCause::NotAllowed:
        return QStringLiteral("読み書きが許可されていません。このユーザーが読み書きできるようにしてください");
    case FileCause::ReadOnly:
        return QStringLiteral("読み取り専用のドライブです。書き込めるドライブを使ってください");
    case FileCause::DriveFailed:
        return QStringLiteral("ドライブの読み書きに失敗しました。ドライブがつながっているかを確かめてください");
    case FileCause::Missing:
        return QStringLiteral("ありません");
    case FileCause::Exists:
        return QStringLiteral("既にあります");
    case FileCause::Folder:
        return QStringLiteral("フォルダです");
    case FileCause::TooBig:
        return QStringLiteral("ファイルが大きすぎて、このドライブには置けません");
    case FileCause::Link:
        return QStringLiteral("リンクです");
    case FileCause::Other:
        break;
    }
    return QStringLiteral("読み書きできません（エラー番号 %1）").arg(error);
}

} // namespace

QString fileErrorText(int error)
{
    FileCause cause = FileCause::Other;
    switch (error) {
#ifdef Q_OS_UNIX
    case ENOSPC:
    case EDQUOT:
        cause = FileCause::NoSpace;
        break;
    case EACCES:
    case EPERM:
        cause = FileCause::NotAllowed;
        break;
    case EROFS:
        cause = FileCause::ReadOnly;
        break;
    case EIO:
        cause = FileCause::DriveFailed;
        break;
    case ENOENT:
        cause = FileCause::Missing;
        break;
    case EEXIST:
        cause = FileCause::Exists;
        break;
    case EISDIR:
        cause = FileCause::Folder;
        break;
    case EFBIG:
        cause = FileCause::TooBig;
        break;
    case ELOOP: // only an open that follows no link fails so
        cause = FileCause::Link;
        break;
#endif
    default:
        break;
    }
    return causeText(cause, error);
}

#ifdef Q_OS_WIN
QString windowsFileErrorText(unsigned long error)
{
    FileCause cause = FileCause::Other;
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        cause = FileCause::NoSpace;
        break;
    case ERROR_ACCESS_DENIED:
        cause = FileCause::NotAllowed;
        break;
    case ERROR_WRITE_PROTECT:
        cause = FileCause::ReadOnly;
        break;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_CRC:
        cause = FileCause::DriveFailed;
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        cause = FileCause::Missing;
        break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        cause = FileCause::Exists;
        break;
    case ERROR_CANT_ACCESS_FILE:
        cause = FileCause::Link;
        break;
    default:
        break;
    }
    return causeText(cause, static_cast<long long>(error));
}
#endif

bool copyOwnerOnly(const QString &from, const QString &to, QString *error)
{
    QFile in(from);
    QFile out(to);
    // The cause, from the error number of the call that failed: a full drive
    // says so, never "Unknown error".
    auto fail = [&](int number) {
        if (error)
            *error = fileErrorText(number);
        return false;
    };
    if (const int fault = fileFaultFor(from, false))
        return fail(fault);
    errno = 0;
    if (!in.open(QIODevice::ReadOnly))
        return fail(openErrorOf(from, errno));
    // Unbuffered: each write reaches the system at once, and its error number with it.
    errno = 0;
    if (!openOwnerOnly(out, QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return fail(QFileInfo::exists(to) ? EEXIST : (errno ? errno : EACCES));
    const int writeFault = fileFaultFor(to, true);
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            fail(errno);
            break;
        }
        if (block.isEmpty()) {
            out.close();
            if (out.error() == QFileDevice::NoError)
                return true;
            fail(errno);
            break;
        }
        if (writeFault) {
            fail(writeFault);
            break;
        }
        if (out.write(block) != block.size()) {
            fail(errno);
            break;
        }
    }
    out.close();
    QFile::remove(to);
    return false;
}

bool syncToDisk(const QString &path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    Q_UNUSED(path);
    return true;
#endif
}

#ifdef Q_OS_UNIX
int makeNewOwnerFile(const QByteArray &path, int folder)
{
    return ::openat(folder, path.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool holdUnderName(int fd, const QByteArray &path, int folder)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    struct stat held;
    struct stat named;
    if (::fstat(fd, &held) != 0 || ::fstatat(folder, path.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        errno = ENOENT;
        return false;
    }
    return true;
}

int holdLeftFile(int folder, const char *name)
{
    const int fd = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat file;
    const bool own = ::fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid();
    if (!own)
        errno = EPERM;
    if (!own || !holdUnderName(fd, QByteArray(name), folder)) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
#endif

QString syncTreeToDisk(const QString &folder)
{
    QStringList folders = {folder};
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (entry.isSymLink())
            continue;
        if (entry.isDir())
            folders.append(entry.filePath());
        else if (!syncToDisk(entry.filePath()))
            return entry.filePath();
    }
    // The folders after their files: each then names its entries for good.
    folders.append(QFileInfo(folder).absolutePath());
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        if (!syncToDisk(*it))
            return *it;
    }
    return QString();
}

bool prepareOwnerOnlyFile(const QString &path)
{
    QFile file(path);
    if (!openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Append))
        return false;
    file.close();
    return true;
}

QString folderRefusal(const QString &folder, qint64 bytes)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isAbsolute() || !info.isDir())
        return QStringLiteral("フォルダがありません。");
    // A scratch folder made in "/" (an unset or emptied temporary folder
    // setting) would sit among the system's own folders.
    if (QDir(folder).isRoot())
        return QStringLiteral("ドライブの最上位のフォルダです。");
#ifdef Q_OS_UNIX
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && (fs.f_flag & ST_RDONLY))
        return QStringLiteral("読み取り専用です。");
#else
    if (QStorageInfo(folder).isReadOnly())
        return QStringLiteral("読み取り専用です。");
#endif
    if (!info.isWritable())
        return QStringLiteral("書き込みが許可されていません。");
    const qint64 room = folderRoom(folder);
    if (room >= 0 && room < bytes)
        return QStringLiteral("空き容量が足りません（残り %1 KB）。").arg(room / 1024);
    return QString();
}

qint64 folderRoom(const QString &folder)
{
#ifdef Q_OS_UNIX
    struct statvfs fs;
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return -1;
    return qint64(fs.f_bavail) * qint64(fs.f_frsize);
#else
    const QStorageInfo storage(folder);
    return storage.isValid() ? storage.bytesAvailable() : -1;
#endif
}

ScratchFolder::~ScratchFolder()
{
    remove();
}

ScratchFolder::ScratchFolder(ScratchFolder &&other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_lock(std::exchange(other.m_lock, -1))
{
}

ScratchFolder &ScratchFolder::operator=(ScratchFolder &&other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, QString());
        m_lock = std::exchange(other.m_lock, -1);
    }
    return *this;
}

namespace {

const QLatin1String LockName("lock");
// Names the point a test's child is killed at (stopAtTestPoint).
constexpr char StopVariable[] = "KERBORA_SCRATCH_STOP_AT";

#ifdef Q_OS_LINUX
// The machine's start and this process's PID namespace, shortened: a PID
// and its start time name one process only where these are the same.
QByteArray machineTag()
{
    static const QByteArray tag = [] {
        QFile boot(QStringLiteral("/proc/sys/kernel/random/boot_id"));
        struct stat ns;
        if (!boot.open(QIODevice::ReadOnly) || ::stat("/proc/self/ns/pid", &ns) != 0)
            return QByteArray();
        const QByteArray id = boot.readAll().trimmed();
        if (id.isEmpty())
            return QByteArray();
        return QCryptographicHash::hash(id + ':' + QByteArray::number(quint64(ns.st_dev)) + ':'
                                            + QByteArray::number(quint64(ns.st_ino)),
                                        QCryptographicHash::Sha1)
            .toHex()
            .left(12);
    }();
    return tag;
}
#endif

// What a folder being made is named after: the process making it, by its
// PID, its start time and the machine's tag ("p4242.123456.0123456789ab-"),
// so that a folder whose maker was killed before it held the folder's lock
// is still known to be no one's. Empty where that cannot be told.
QString makerTag()
{
#ifdef Q_OS_LINUX
    const QByteArray machine = machineTag();
    const qint64 pid = ::getpid();
    const qint64 start = processStartTime(pid);
    if (machine.isEmpty() || start < 0)
        return QString();
    return QStringLiteral("p%1.%2.%3-").arg(pid).arg(start).arg(QLatin1String(machine));
#else
    return QString();
#endif
}

} // namespace

bool ScratchFolder::make(const QString &parent, const QString &prefix, QString *error)
{
    remove();
    // The folder is locked under a hidden name first and then given its
    // own: a folder under its own name is always either locked or no one's,
    // so another process never takes one being made for ended.
    // Its hidden name says who makes it, for the moments before the lock
    // is held.
    QTemporaryDir making(parent + QStringLiteral("/.") + prefix + makerTag() + QStringLiteral("XXXXXX"));
    if (!making.isValid()) {
        if (error)
            *error = making.errorString();
        return false;
    }
    stopAtTestPoint(StopVariable, "scratch-made");
#ifdef Q_OS_UNIX
    const QByteArray lockPath = QFile::encodeName(making.filePath(LockName));
    const int lock = makeNewOwnerFile(lockPath);
    if (lock >= 0)
        stopAtTestPoint(StopVariable, "scratch-lock-made");
    if (lock < 0 || !holdUnderName(lock, lockPath)) {
        if (error)
            *error = QString::fromLocal8Bit(::strerror(errno));
        if (lock >= 0)
            ::close(lock);
        return false;
    }
    stopAtTestPoint(StopVariable, "scratch-locked");
#else
    const int lock = -1;
#endif
    const QString path = parent + QLatin1Char('/') + QFileInfo(making.path()).fileName().mid(1);
    if (!QDir().rename(making.path(), path)) {
        if (error)
            *error = QStringLiteral("%1 を作れません。").arg(QDir::toNativeSeparators(path));
#ifdef Q_OS_UNIX
        ::close(lock);
#endif
        return false;
    }
    making.setAutoRemove(false);
    m_path = path;
    m_lock = lock;
    stopAtTestPoint(StopVariable, "scratch-named");
    return true;
}

namespace {

// No print makes folders inside its own; anything deeper than this is not a
// print's, and the folder holding it stays.
constexpr int DeepestFolder = 8;

#ifdef Q_OS_UNIX
// Every folder below is opened from its parent's descriptor and never
// through a symbolic link, so that a link planted under a print's name, in
// place of its lock or inside it removes nothing it points to: the link
// itself is all that goes. A name swapped between a look and a removal
// then cannot lead anywhere else either.
constexpr int FolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The names in the open folder that `keep` accepts, "." and ".." aside;
// false when the folder cannot be read.
template <typename Keep>
bool readEntries(int folder, QList<QByteArray> *names, Keep keep)
{
    const int reading = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *dir = reading >= 0 ? ::fdopendir(reading) : nullptr;
    if (!dir) {
        if (reading >= 0)
            ::close(reading);
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && keep(name))
            names->append(QByteArray(name));
    }
    ::closedir(dir);
    return true;
}

bool emptyFolder(int folder, int depth);

bool removeEntry(int folder, const char *name, int depth)
{
    struct stat entry;
    if (::fstatat(folder, name, &entry, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(entry.st_mode))
        return ::unlinkat(folder, name, 0) == 0 || errno == ENOENT;
    if (depth >= DeepestFolder)
        return false;
    const Descriptor inner(::openat(folder, name, FolderFlags));
    return inner.isOpen() && emptyFolder(inner.get(), depth + 1) && ::unlinkat(folder, name, AT_REMOVEDIR) == 0;
}

// Removes everything in the open folder; true when it is empty after.
bool emptyFolder(int folder, int depth)
{
    QList<QByteArray> names;
    if (!readEntries(folder, &names, [](const char *) { return true; }))
        return false;
    bool empty = true;
    for (const QByteArray &name : std::as_const(names))
        empty = removeEntry(folder, name.constData(), depth) && empty;
    return empty;
}

// Opens `name` in `parent` when it is a folder this user made for a print:
// a real folder, not a link, of this user's, and shut to everyone else as
// every scratch folder is made. A folder of another user's is never taken,
// whatever its lock says.
int openOwnFolder(int parent, const char *name, struct stat *made)
{
    const int folder = ::openat(parent, name, FolderFlags);
    if (folder < 0)
        return -1;
    if (::fstat(folder, made) != 0 || !S_ISDIR(made->st_mode) || made->st_uid != ::geteuid()
        || (made->st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(folder);
        return -1;
    }
    return folder;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Empties the open folder, its lock last: a folder stopped half-emptied
// keeps the lock that tells whether it is anyone's. True when it is empty.
bool emptyScratchFolder(int folder)
{
    QList<QByteArray> names;
    if (!readEntries(folder, &names, [](const char *name) { return std::strcmp(name, LockName.data()) != 0; }))
        return false;
    bool empty = true;
    for (const QByteArray &name : std::as_const(names))
        empty = removeEntry(folder, name.constData(), 0) && empty;
    stopAtTestPoint(StopVariable, "scratch-emptied");
    return empty && removeEntry(folder, LockName.data(), 0);
}

// Empties the open folder and removes its name from `parent`, the name only
// while it still names that folder.
bool removeOpenFolder(int parent, const char *name, int folder, const struct stat &made)
{
    if (!emptyScratchFolder(folder))
        return false;
    stopAtTestPoint(StopVariable, "scratch-unlocked");
    struct stat now;
    return ::fstatat(parent, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, made)
           && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Whether the process named by a folder's maker tag (makerTag) still runs:
// Running, Ended (no process of that PID and start time on this machine),
// or Unknown (no tag, another machine's or another PID namespace's, or a
// process that cannot be looked at).
enum class Maker { Running, Ended, Unknown };

Maker makerOf(const QByteArray &tagged)
{
#ifdef Q_OS_LINUX
    const qsizetype end = tagged.indexOf('-');
    if (!tagged.startsWith('p') || end < 0)
        return Maker::Unknown;
    const QList<QByteArray> parts = tagged.mid(1, end - 1).split('.');
    const QByteArray machine = machineTag();
    bool pidRead = false;
    bool startRead = false;
    const qint64 pid = parts.size() == 3 ? parts[0].toLongLong(&pidRead) : 0;
    const qint64 start = parts.size() == 3 ? parts[1].toLongLong(&startRead) : 0;
    if (!pidRead || !startRead || pid <= 0 || machine.isEmpty() || parts[2] != machine)
        return Maker::Unknown;
    const qint64 now = processStartTime(pid);
    if (now == start)
        return Maker::Running;
    return now < 0 && processLives(pid) ? Maker::Unknown : Maker::Ended;
#else
    Q_UNUSED(tagged);
    return Maker::Unknown;
#endif
}

bool olderThanAnHour(const struct stat &made)
{
    return QDateTime::currentSecsSinceEpoch() - qint64(made.st_mtime) > 3600;
}

// Removes the folder when no process holds its lock. One still being made
// (its hidden name, `tagged` after the prefix) goes when the process making
// it has ended, and is taken as no one's once it is older than an hour where
// that cannot be told. A folder without a lock file goes at once when it is
// empty (its removal was stopped after the lock went), else once it is older
// than an hour (left by an older build). A lock that is not a file of this
// user's (a link in its place) leaves the folder as it is.
bool removeIfEnded(int parent, const char *name, bool beingMade, const QByteArray &tagged)
{
    struct stat made;
    const Descriptor folder(openOwnFolder(parent, name, &made));
    if (!folder.isOpen())
        return false;
    if (beingMade) {
        const Maker maker = makerOf(tagged);
        return maker != Maker::Running && (maker == Maker::Ended || olderThanAnHour(made))
               && removeOpenFolder(parent, name, folder.get(), made);
    }
    const Descriptor lock(holdLeftFile(folder.get(), LockName.data()));
    if (!lock.isOpen()) {
        struct stat lockFile;
        if (errno != ENOENT || ::fstatat(folder.get(), LockName.data(), &lockFile, AT_SYMLINK_NOFOLLOW) == 0)
            return false;
        // A folder is named only once it holds its lock: an empty one is
        // no print's, and only an empty folder is removed by this.
        return ::unlinkat(parent, name, AT_REMOVEDIR) == 0
               || (olderThanAnHour(made) && removeOpenFolder(parent, name, folder.get(), made));
    }
    // The folder is removed before the lock taken here is let go.
    return removeOpenFolder(parent, name, folder.get(), made);
}

// Removes this process's own folder, known by the lock it holds open: a
// folder put under its name meanwhile is not the one this process made.
void removeLockedFolder(const QString &path, int lock)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return;
    const Descriptor parent(::open(QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash)).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.isOpen())
        return;
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));
    struct stat made;
    const Descriptor folder(openOwnFolder(parent.get(), name.constData(), &made));
    struct stat held;
    struct stat found;
    if (folder.isOpen() && ::fstat(lock, &held) == 0
        && ::fstatat(folder.get(), LockName.data(), &found, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(held, found))
        removeOpenFolder(parent.get(), name.constData(), folder.get(), made);
}
#else
// The entry's own attributes: those of a link or a junction itself, not of
// what it points to.
DWORD attributesOf(const std::wstring &path)
{
    return ::GetFileAttributesW(path.c_str());
}

std::wstring nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

// Removes the folder and what is in it without going through a reparse
// point (a symbolic link, a junction): such an entry is removed itself,
// which leaves what it points to alone. A file that a running print holds
// open cannot be removed, so a folder in use stays.
bool removeFolderTree(const QString &folder, int depth)
{
    bool empty = true;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::wstring native = nativePath(path);
        const DWORD attributes = attributesOf(native);
        bool removed = false;
        if (attributes == INVALID_FILE_ATTRIBUTES)
            removed = false;
        else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            removed = ::DeleteFileW(native.c_str()) != 0;
        else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            removed = ::RemoveDirectoryW(native.c_str()) != 0;
        else
            removed = depth < DeepestFolder && removeFolderTree(path, depth + 1);
        empty = removed && empty;
    }
    return empty && ::RemoveDirectoryW(nativePath(folder).c_str()) != 0;
}

// A real folder under the name, not a link or a junction to one.
bool isRealFolder(const QString &path)
{
    const DWORD attributes = attributesOf(nativePath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
           && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
#endif

} // namespace

void ScratchFolder::remove()
{
#ifdef Q_OS_UNIX
    if (!m_path.isEmpty() && m_lock >= 0)
        removeLockedFolder(m_path, m_lock);
#else
    if (!m_path.isEmpty() && isRealFolder(m_path))
        removeFolderTree(m_path, 0);
#endif
    m_path.clear();
#ifdef Q_OS_UNIX
    // Let go after the files are gone, so that no one removes them meanwhile.
    if (m_lock >= 0)
        ::close(m_lock);
#endif
    m_lock = -1;
}

int removeEndedScratchFolders(const QString &parent, const QString &prefix)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    // The folder is read by the system call, not through QDir: this runs at
    // every print, and a temporary folder may hold many entries.
    const Descriptor dir(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.isOpen())
        return 0;
    const QByteArray own = QFile::encodeName(prefix);
    const QByteArray making = '.' + own;
    QList<QByteArray> found;
    readEntries(dir.get(), &found, [&](const char *name) {
        return std::strncmp(name, own.constData(), size_t(own.size())) == 0
               || std::strncmp(name, making.constData(), size_t(making.size())) == 0;
    });
    for (const QByteArray &name : std::as_const(found)) {
        const bool beingMade = name.startsWith(making);
        if (removeIfEnded(dir.get(), name.constData(), beingMade, beingMade ? name.mid(making.size()) : QByteArray()))
            ++removed;
    }
#else
    // An open file cannot be removed here: a running print keeps its folder.
    const QStringList names = QDir(parent).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString folder = QDir(parent).filePath(name);
        if (isRealFolder(folder) && removeFolderTree(folder, 0))
            ++removed;
    }
#endif
    return removed;
}

} // namespace kb

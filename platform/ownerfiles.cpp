#include "platform/ownerfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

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

bool copyOwnerOnly(const QString &from, const QString &to, QString *error)
{
    QFile in(from);
    QFile out(to);
    auto fail = [&](const QFile &file) {
        if (error)
            *error = file.errorString();
        return false;
    };
    if (!in.open(QIODevice::ReadOnly))
        return fail(in);
    if (!openOwnerOnly(out, QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(out);
    for (;;) {
        const QByteArray block = in.read(1 << 20);
        if (block.isEmpty() && in.error() != QFileDevice::NoError) {
            fail(in);
            break;
        }
        if (block.isEmpty()) {
            if (out.flush()) {
                out.close();
                return true;
            }
            fail(out);
            break;
        }
        if (out.write(block) != block.size()) {
            fail(out);
            break;
        }
    }
    out.close();
    QFile::remove(to);
    return false;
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

} // namespace

bool ScratchFolder::make(const QString &parent, const QString &prefix, QString *error)
{
    remove();
    // The folder is locked under a hidden name first and then given its
    // own: a folder under its own name is always either locked or no one's,
    // so another process never takes one being made for ended.
    QTemporaryDir making(parent + QStringLiteral("/.") + prefix + QStringLiteral("XXXXXX"));
    if (!making.isValid()) {
        if (error)
            *error = making.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    const int lock = ::open(QFile::encodeName(making.filePath(LockName)).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(::strerror(errno));
        if (lock >= 0)
            ::close(lock);
        return false;
    }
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
    return true;
}

void ScratchFolder::remove()
{
    if (!m_path.isEmpty())
        QDir(m_path).removeRecursively();
    m_path.clear();
#ifdef Q_OS_UNIX
    // Let go after the files are gone, so that no one removes them meanwhile.
    if (m_lock >= 0)
        ::close(m_lock);
#endif
    m_lock = -1;
}

namespace {

#ifdef Q_OS_UNIX
bool olderThanAnHour(const QString &folder)
{
    return QFileInfo(folder).lastModified().secsTo(QDateTime::currentDateTime()) > 3600;
}

// Removes the folder when no process holds its lock. A folder without a lock
// file, or one still being made (its hidden name), is taken as no one's once
// it is older than an hour.
bool removeIfEnded(const QString &folder, bool beingMade)
{
    if (beingMade)
        return olderThanAnHour(folder) && QDir(folder).removeRecursively();
    const int lock = ::open(QFile::encodeName(folder + QLatin1Char('/') + LockName).constData(), O_RDWR | O_CLOEXEC);
    if (lock < 0)
        return errno == ENOENT && olderThanAnHour(folder) && QDir(folder).removeRecursively();
    // The folder is removed before the lock taken here is let go.
    const bool ended = ::flock(lock, LOCK_EX | LOCK_NB) == 0 && QDir(folder).removeRecursively();
    ::close(lock);
    return ended;
}
#endif

} // namespace

int removeEndedScratchFolders(const QString &parent, const QString &prefix)
{
    int removed = 0;
#ifdef Q_OS_UNIX
    // The folder is read by the system call, not through QDir: this runs at
    // every print, and a temporary folder may hold many entries.
    DIR *dir = ::opendir(QFile::encodeName(parent).constData());
    if (!dir)
        return 0;
    const QByteArray own = QFile::encodeName(prefix);
    const QByteArray making = '.' + own;
    QList<std::pair<QString, bool>> found; // folder, being made
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        const bool beingMade = std::strncmp(name, making.constData(), size_t(making.size())) == 0;
        if (beingMade || std::strncmp(name, own.constData(), size_t(own.size())) == 0)
            found.append({parent + QLatin1Char('/') + QFile::decodeName(name), beingMade});
    }
    ::closedir(dir);
    for (const auto &[folder, beingMade] : std::as_const(found)) {
        if (QFileInfo(folder).isDir() && removeIfEnded(folder, beingMade))
            ++removed;
    }
#else
    // An open file cannot be removed here: a running print keeps its folder.
    const QStringList names = QDir(parent).entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (QDir(QDir(parent).filePath(name)).removeRecursively())
            ++removed;
    }
#endif
    return removed;
}

} // namespace kb

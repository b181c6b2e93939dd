#include "platform/registryfolders.h"

#include "platform/earliersockets.h"
#include "platform/localsockets.h"
#include "platform/ownerfiles.h"
#include "platform/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kb {

#ifdef Q_OS_WIN

QStringList registryPlaces()
{
    return {};
}

QStringList lookFolders()
{
    return {};
}

QList<RegistryPlace> probeRegistryPlaces()
{
    return {{QStringLiteral("."), PlaceFault::None}};
}

PlaceFault probeRegistryPlace(const QString &)
{
    return PlaceFault::None;
}

QString usableRegistryPlace()
{
    return QStringLiteral(".");
}

bool isOwnFolder(const QString &, bool)
{
    return true;
}

bool clearForLockFile(const QString &)
{
    return true;
}

#else

namespace {

// Whether a registry folder may be made or registered in within parent: a
// real folder of this user or of the system, where no one else may rename
// entries (not open to others, or sticky as /tmp is). Anyone who could
// rename the registry folder could put one of his own in its place.
bool isFitParent(const QByteArray &parent)
{
    struct stat info{};
    if (::lstat(parent.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    return (info.st_mode & S_IWOTH) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// What keeps folder from taking a registration now: a file written and a
// socket bound, as a registration's lock file and socket are. A full file
// system, one that takes no sockets, or a path too long for a socket address
// takes none. The name is this process's, of a registration's length and form,
// so that what a killed probe leaves is cleared as any ended registration's is.
PlaceFault registrationFault(const QString &folder)
{
    const QString probe = folder + u'/' + QStringLiteral("%1").arg(qulonglong(::getpid()), 24, 16, QChar(u'0'));
    if (!fitsSocketAddress(probe))
        return PlaceFault::TooLong;
    const QByteArray path = QFile::encodeName(probe);
    const QByteArray lockPath = path + RegistrationLockSuffix;
    // What a probe of an ended process that had this number left.
    ::unlink(lockPath.constData());
    ::unlink(path.constData());
    const int file = makeNewOwnerFile(lockPath);
    if (file < 0)
        return PlaceFault::NoFile;
    // A lock file holds the process's number, host and name: a block of its own.
    const char contents[] = "0\nprobe\nkerbora\n";
    const bool written = ::write(file, contents, sizeof contents - 1) == ssize_t(sizeof contents - 1);
    ::close(file);
    ::unlink(lockPath.constData());
    if (!written)
        return PlaceFault::NoFile;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return PlaceFault::NoSocket;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    if (!bound)
        return PlaceFault::NoSocket;
    ::unlink(path.constData());
    return PlaceFault::None;
}

} // namespace

// A program started from a script, a terminal or the desktop meets every
// other program of the installation: each registers in the first of these
// that takes a socket, and a look goes through all of them. The runtime
// folders come first: a cache folder is emptied by cleaners and users at any
// time, and a temporary folder by the system.
QStringList registryPlaces()
{
    QStringList folders;
    for (const QString &runtime : userRuntimeFolders())
        folders.append(runtime + QStringLiteral("/kerbora-running"));
    // A service account whose home is "/" (or none) gets nothing made there.
    const QString home = QDir::cleanPath(qEnvironmentVariable("HOME"));
    if (home.startsWith(u'/') && home != QStringLiteral("/"))
        folders.append(home + QStringLiteral("/.cache/kerbora-running"));
    else if (!earlierBuildsFolder().isEmpty())
        folders.append(earlierBuildsFolder());
    folders.append(QStringLiteral("/tmp/kerbora-running-%1").arg(::geteuid()));
    return folders;
}

QStringList lookFolders()
{
    QStringList places = registryPlaces();
    const QString earlier = earlierBuildsFolder();
    if (!earlier.isEmpty() && !places.contains(earlier))
        places.append(earlier);
    QStringList folders;
    for (const QString &place : std::as_const(places)) {
        if (isOwnFolder(place, false))
            folders.append(place);
    }
    return folders;
}

QList<RegistryPlace> probeRegistryPlaces()
{
    // A folder is made only when every one before it failed.
    QList<RegistryPlace> probed;
    for (const QString &place : registryPlaces()) {
        const PlaceFault fault = probeRegistryPlace(place);
        probed.append({place, fault});
        if (fault == PlaceFault::None)
            break;
    }
    return probed;
}

PlaceFault probeRegistryPlace(const QString &place)
{
    return isOwnFolder(place, true) ? registrationFault(place) : PlaceFault::NotOwn;
}

QString usableRegistryPlace()
{
    const QList<RegistryPlace> probed = probeRegistryPlaces();
    return !probed.isEmpty() && probed.last().fault == PlaceFault::None ? probed.last().folder : QString();
}

bool isOwnFolder(const QString &folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
        struct stat parentInfo{};
        if (::lstat(parent.constData(), &parentInfo) != 0 && parent.endsWith("/.cache")
            && isFitParent(QFile::encodeName(QFileInfo(QFile::decodeName(parent)).path())))
            ::mkdir(parent.constData(), 0700);
        if (!isFitParent(parent))
            return false;
        ::mkdir(path.constData(), 0700);
    }
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0)
        return create && ::chmod(path.constData(), 0700) == 0;
    return true;
}

bool clearForLockFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info{};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
        return true;
    return ::unlink(name.constData()) == 0 || ::rmdir(name.constData()) == 0;
}

#endif

} // namespace kb

#include "platform/registryfolders.h"

#include "platform/earliersockets.h"
#include "platform/runtimefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kb {

#ifdef Q_OS_WIN

QStringList registrationFolders()
{
    return {};
}

QStringList lookFolders()
{
    return {};
}

bool isOwnFolder(const QString &, bool)
{
    return true;
}

#else

// A program started from a script, a terminal or the desktop meets every
// other program of the installation: each registers in the first of these
// that takes a socket, and a look goes through all of them. The runtime
// folders come first: a cache folder is emptied by cleaners and users at any
// time, and a temporary folder by the system.
QStringList registrationFolders()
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
    QStringList folders = registrationFolders();
    const QString earlier = earlierBuildsFolder();
    if (!earlier.isEmpty() && !folders.contains(earlier))
        folders.append(earlier);
    return folders;
}

bool isOwnFolder(const QString &folder, bool create)
{
    const QByteArray path = QFile::encodeName(folder);
    if (create) {
        const QByteArray parent = QFile::encodeName(QFileInfo(folder).path());
        struct stat parentInfo{};
        if (::stat(parent.constData(), &parentInfo) != 0 && parent.endsWith("/.cache"))
            ::mkdir(parent.constData(), 0700);
        ::mkdir(path.constData(), 0700);
    }
    struct stat info{};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    if ((info.st_mode & 077) != 0)
        return create && ::chmod(path.constData(), 0700) == 0;
    return true;
}

#endif

} // namespace kb

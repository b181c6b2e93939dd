#include "platform/earliersockets.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <vector>

#include <pwd.h>
#include <unistd.h>
#endif

namespace kb {

QString earlierBuildsFolder()
{
#ifdef Q_OS_WIN
    return {};
#else
    // Read once: a look at every program asks for it many times, and the
    // user's entry may come from a directory service.
    static const QString folder = [] {
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
        passwd entry{};
        passwd *found = nullptr;
        if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
            || !found->pw_dir)
            return QString();
        const QString home = QDir::cleanPath(QFile::decodeName(found->pw_dir));
        if (!home.startsWith(u'/') || home == QStringLiteral("/"))
            return QString();
        return home + QStringLiteral("/.cache/kerbora-running");
    }();
    return folder;
#endif
}

QString earlierBuildsSocket(const QString &temporaryFolder, const QString &homeKeyedName)
{
    return QDir(temporaryFolder).filePath(QStringLiteral("kerbora-") + homeKeyedName);
}

} // namespace kb

/*
 * Lists the user's runtime folders and swaps XDG_RUNTIME_DIR for a while. The same fitness check
 * decides what is listed and whether anything needs lending. Lending saves the variable's former
 * state in one process-wide record, from which putting back restores it; on Windows the list is
 * empty and lending does nothing.
 */
#include "platform/runtimefolder.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kb {

#ifdef Q_OS_WIN

QStringList userRuntimeFolders()
{
    return {};
}

void lendRuntimeFolder(const QString &)
{
}

void putBackRuntimeFolder()
{
}

#else

namespace {

// lstat does not follow links, so a link fails even when it points to a fit folder. The
// permissions must be exactly 0700: 0750 fails.
bool isFitRuntimeFolder(const QByteArray &path)
{
    struct stat info{};
    return path.startsWith('/') && ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode)
           && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

struct MachineRuntimeFolder
{
    bool lent = false;
    // Tells an unset variable from one set to an empty value, which qgetenv returns alike.
    bool set = false;
    QByteArray value;
};

MachineRuntimeFolder &machineRuntimeFolder()
{
    static MachineRuntimeFolder saved;
    return saved;
}

} // namespace

QStringList userRuntimeFolders()
{
    QStringList folders;
    const QByteArray given = qgetenv("XDG_RUNTIME_DIR");
    if (isFitRuntimeFolder(given))
        folders.append(QDir::cleanPath(QFile::decodeName(given)));
    const QString session = QStringLiteral("/run/user/%1").arg(::geteuid());
    if (!folders.contains(session) && isFitRuntimeFolder(QFile::encodeName(session)))
        folders.append(session);
    return folders;
}

void lendRuntimeFolder(const QString &fallback)
{
    const QByteArray current = qgetenv("XDG_RUNTIME_DIR");
    if (isFitRuntimeFolder(current))
        return;
    const QStringList runtime = userRuntimeFolders();
    const QByteArray lent = QFile::encodeName(runtime.isEmpty() ? fallback : runtime.first());
    if (lent.isEmpty())
        return;
    machineRuntimeFolder() = {true, qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), current};
    qputenv("XDG_RUNTIME_DIR", lent);
}

void putBackRuntimeFolder()
{
    MachineRuntimeFolder &saved = machineRuntimeFolder();
    if (!saved.lent)
        return;
    if (saved.set)
        qputenv("XDG_RUNTIME_DIR", saved.value);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    // A repeated call then leaves the environment alone.
    saved.lent = false;
}

#endif

} // namespace kb

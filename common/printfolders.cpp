/*
 * Names the places where print scratch folders may lie and sweeps each for ended ones, adding up
 * the removals.
 */
#include "common/printfolders.h"

#include "common/apppaths.h"
#include "platform/ownerfiles.h"

#include <QDir>
#include <QFileInfo>

namespace kb {

QString printFolderPrefix()
{
    return QStringLiteral("kerbora-print-");
}

QStringList printFolderParents()
{
    QString temp = QDir::tempPath();
    if (temp.isEmpty()) {
        const QString given = qEnvironmentVariable("TMPDIR");
        // cleanPath drops a trailing slash, so "/var/tmp/" becomes "/var/tmp".
        temp = QDir::cleanPath(given.isEmpty() ? QStringLiteral("/tmp") : given);
    }
    QStringList folders{temp};
    if (const QString workDb = appPaths().WorkDbPath; !workDb.isEmpty()) {
        const QString work = QFileInfo(workDb).absolutePath();
        // Where both paths are the same text, the folder is listed once and swept once.
        if (!folders.contains(work))
            folders.append(work);
    }
    return folders;
}

int removeEndedPrintFolders()
{
    int removed = 0;
    const QString prefix = printFolderPrefix();
    for (const QString &folder : printFolderParents())
        removed += removeEndedScratchFolders(folder, prefix);
    return removed;
}

} // namespace kb

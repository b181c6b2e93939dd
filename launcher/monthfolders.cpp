/*
 * Lists the folders under a data folder by name, without judging whether they are months.
 */
#include "launcher/monthfolders.h"

#include "launcher/launcherlogic.h"

#include <QDir>

namespace kb::launcher {

QList<MonthFolder> listMonthFolders(const QString &dataFolder)
{
    QList<MonthFolder> folders;
    const QDir dir(dataFolder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        if (!entry.isDir())
            continue;
        // A name without leading digits is kept with number 0, for the caller to filter out.
        folders.append({entry.fileName(), entry.absoluteFilePath(), leadingNumber(entry.fileName())});
    }
    return folders;
}

} // namespace kb::launcher

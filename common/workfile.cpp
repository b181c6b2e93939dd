/*
 * Builds the paths of an installation's work database and of the journal files beside a database,
 * and deletes those journals, keeping no state between calls.
 */
#include "common/workfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kb {

QString workDatabasePath(const QString &installFolder)
{
    return QDir(installFolder).filePath(QStringLiteral("Exe/Work.mdb"));
}

bool workDatabaseIsHeld(const QString &installFolder, const QStringList &runningPrograms)
{
    // With no file there the answer is false even while programs run, as nothing would be
    // replaced.
    return !runningPrograms.isEmpty() && QFileInfo::exists(workDatabasePath(installFolder));
}

QStringList journalFiles(const QString &databasePath)
{
    // Suffixes follow the whole name, extension included: Work.mdb gives Work.mdb-journal.
    return {databasePath + QStringLiteral("-journal"), databasePath + QStringLiteral("-wal"),
            databasePath + QStringLiteral("-shm")};
}

bool removeJournalFiles(const QString &databasePath, QString *error)
{
    for (const QString &path : journalFiles(databasePath)) {
        QFile journal(path);
        // exists() follows a link; a dangling one is a file at the path all the same.
        if (!QFileInfo(path).isSymLink() && !journal.exists())
            continue;
        if (!journal.remove()) {
            if (error)
                *error = QStringLiteral("%1 を削除できません。\r\n%2")
                             .arg(QDir::toNativeSeparators(path), journal.errorString());
            // Stops at the first failure: if -wal stays, -journal is already gone and -shm is not
            // tried.
            return false;
        }
    }
    return true;
}

} // namespace kb

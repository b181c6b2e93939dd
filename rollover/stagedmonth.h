#pragma once

#include <QString>

namespace kb::rollover {

// The file-system side of the roll-over: the new month is built in a staging
// folder beside the month folders and put in place by one rename. Every
// function returns an empty text on success and otherwise the operating
// system's (or the database engine's) text of what failed.

// The staging folder of a new month: Data/.rollover-<yyyymm>. Its dot name
// reads as the number 0 for the launcher and sorts below every month name.
QString stagingFolderName(const QString &newFolder);
// Whether an entry name under Data is a staging folder of the roll-over.
bool isStagingFolderName(const QString &name);

// Removes every staging folder under dataFolder (left by a run that crashed).
QString removeStagingFolders(const QString &dataFolder);
// Removes one folder with everything in it; a folder that is not there is no failure.
QString removeFolder(const QString &folder);

// Copies the month database at source to target (which must not exist yet)
// while a read transaction holds the source, opened read-only with the
// password: another program may have it open, and the copy still sees one
// committed state. The copy is flushed to the disk. The source is never
// opened for writing.
QString copyMonthDatabase(const QString &source, const QString &target, const QString &password);

// Renames the folder `from` to `to` without ever replacing an entry that
// exists at `to` (a folder or file that appeared meanwhile makes it fail).
QString renameFolderNoReplace(const QString &from, const QString &to);

// Makes the entries of a folder durable (fsync of the folder on Linux;
// Windows writes the rename through).
QString syncFolder(const QString &folder);

} // namespace kb::rollover

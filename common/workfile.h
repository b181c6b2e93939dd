#pragma once

#include <QString>
#include <QStringList>

// The work database file Exe/Work.mdb of an installation, as the launcher and
// the set-up tool put a new one in its place.
namespace kb {

// Exe/Work.mdb below the install folder (a trailing separator is optional).
QString workDatabasePath(const QString &installFolder);

// Whether Exe/Work.mdb of the installation stays as it is instead of being
// made anew from its template: programs that keep it open still run
// (runningPrograms, as runningWorkDatabasePrograms names them, or for a tool
// outside the menu runningWorkDatabaseHolders) and the file is there. A file
// replaced under them would refuse their next write, and what they were about
// to save would be lost; its tables are scratch space that every list and
// print empties before it fills them.
bool workDatabaseIsHeld(const QString &installFolder, const QStringList &runningPrograms);

// The files the engine keeps beside a database while it writes to it: the
// rollback journal, and a write-ahead log with its index.
QStringList journalFiles(const QString &databasePath);

// Removes the journal files of databasePath. A journal left by a program
// killed in a write is played back into whatever file next stands at that
// path, so it goes before a new file takes the old one's place. Returns false
// with the reason in *error when one of them stays.
bool removeJournalFiles(const QString &databasePath, QString *error = nullptr);

} // namespace kb

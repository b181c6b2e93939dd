#pragma once

#include <QString>
#include <QStringList>

namespace kb {

// Where a print keeps its scratch copy of the work tables
// (report/printworktables.h): an owner-only folder whose name begins with
// printFolderPrefix(), made in the first of printFolderParents() that takes
// it, and locked by the program while it lives.

// "kerbora-print-".
QString printFolderPrefix();

// The folders a print's folder may be made in, in the order they are tried:
// the temporary folder (as TMPDIR sets it, named so even where it is missing,
// where Qt gives "" that a message cannot name and a listing takes for the
// working folder), then the folder of Work.mdb, which every program of the
// installation writes anyway (once the install folder is known).
QStringList printFolderParents();

// Removes the folders of prints whose program has ended without removing
// them (a kill, a crash, a power cut) from every folder of
// printFolderParents(); never the folder of a print still running in any
// program (removeEndedScratchFolders). Every program's start and every print
// run it. Returns how many went.
int removeEndedPrintFolders();

} // namespace kb

#pragma once

#include "platform/database.h"
#include "report/printreport.h"

#include <QString>

#include <memory>

namespace kb {

// The work tables of one print. Every program of an installation fills work
// tables of the same names before its report reads them; filled in the shared
// Work.mdb, one program's rows could be printed by another, and guarding them
// there locks every other program out for as long as a large print prepares.
// So each print fills and reads a copy of its own: the work-database template
// ZWork.mdb (beside Work.mdb) copied into an owner-only scratch folder, with
// the databases the program's work connection has attached (M_様式設定,
// M_郵便番号) attached under the same names. No other program sees the rows,
// and the print takes no lock on the shared Work.mdb at all.
//
// The folder is made in the temporary folder, or beside Work.mdb when the
// temporary folder is missing, read-only or short of room. The program holds
// a lock on it while it lives, so that removeEndedPrints (run at every print)
// removes the folders of programs that were killed and never one in use.
//
// When the print ends, whether it succeeded or not, its rows are removed and
// the emptied copy is kept for the program's next print, which so opens no
// file and reads no schema; the folder goes when the program ends. Prepare
// the reports before the print ends: a prepared report keeps what it read.
class PrintWorkTables
{
public:
    // A copy with nothing attached. Throws DbError when it cannot be made: the
    // message names the template when it is missing, and each folder tried
    // and why it could not take the copy (read-only, full, missing).
    PrintWorkTables();
    // A copy with the plain databases that `shared` has attached. Throws
    // DbError when it cannot be made.
    explicit PrintWorkTables(Database &shared);
    // The same for a print-data context's work connection, which points at
    // the copy until this ends and then at the shared connection again.
    explicit PrintWorkTables(Database *&connection);
    ~PrintWorkTables();
    PrintWorkTables(const PrintWorkTables &) = delete;
    PrintWorkTables &operator=(const PrintWorkTables &) = delete;

    Database &work();
    // PrepareReport on the copy.
    PreparedReport prepare(ReportRequest request);

    // The file this copy is made from: ZWork.mdb in the folder of Work.mdb.
    static QString templatePath();

    // Removes the folders of prints whose program has ended without removing
    // them (a kill, a crash, a power cut); never the folder of a running
    // program's print. Returns how many went.
    static int removeEndedPrints();

    struct Copy;

    // For tests: while a folder is given, each copy is kept there when its
    // print ends (001.mdb, 002.mdb, … in order) instead of being removed, so
    // that a test can read what a print filled. An empty folder stops it.
    static void keepCopiesIn(const QString &folder);
    // The last copy kept since a folder was given; empty when none was.
    static QString lastKeptCopy();

private:
    void make(Database *shared);

    std::unique_ptr<Copy> m_copy;
    Database **m_connection = nullptr;
    Database *m_shared = nullptr;
};

} // namespace kb

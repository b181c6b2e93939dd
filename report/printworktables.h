#pragma once

#include "platform/database.h"
#include "report/printreport.h"

#include <QString>

#include <memory>

class QTemporaryDir;

namespace kb {

// The work tables of one print. Every program of an installation fills work
// tables of the same names before its report reads them; filled in the shared
// Work.mdb, one program's rows could be printed by another, and guarding them
// there locks every other program out for as long as a large print prepares.
// So each print fills and reads a copy of its own: the work-database template
// ZWork.mdb (beside Work.mdb) copied into an owner-only scratch folder, with
// the databases the program's work connection has attached (M_様式設定,
// M_郵便番号) attached under the same names. No other program sees the rows,
// and the print takes no lock on the shared Work.mdb at all. The copy is
// removed when the print ends, whether it succeeded or not. Prepare the
// reports before it ends: a prepared report keeps what it read.
class PrintWorkTables
{
public:
    // A copy with nothing attached. Throws DbError when it cannot be made.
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

    Database &work() { return m_work; }
    // PrepareReport on the copy.
    PreparedReport prepare(ReportRequest request);

    // The file this copy is made from: ZWork.mdb in the folder of Work.mdb.
    static QString templatePath();

    // For tests: while a folder is given, each copy is kept there when its
    // print ends (001.mdb, 002.mdb, … in order) instead of being removed, so
    // that a test can read what a print filled. An empty folder stops it.
    static void keepCopiesIn(const QString &folder);
    // The last copy kept since a folder was given; empty when none was.
    static QString lastKeptCopy();

private:
    void make(Database *shared);

    std::unique_ptr<QTemporaryDir> m_folder; // removed after m_work has closed
    QString m_path;
    Database m_work;
    Database **m_connection = nullptr;
    Database *m_shared = nullptr;
};

} // namespace kb

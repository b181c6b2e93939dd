#pragma once

#include "platform/database.h"
#include "platform/messageservice.h"
#include "report/printreport.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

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
// temporary folder is missing, read-only or short of room
// (common/printfolders.h). The program holds a lock on it while it lives, so
// that removeEndedPrints (run at every print and every program's start)
// removes the folders of programs that were killed and never one in use.
//
// When the print ends, its rows are removed and the emptied copy is kept for
// the program's next print, which so opens no file and reads no schema; the
// folder goes when the program ends. A print that fails (what it throws ends
// it) takes its copy and folder with it at once: one that failed for room
// would hold that room on a full disk while the program runs, and a copy in
// whatever state a failure left is not handed on. Prepare the reports before
// the print ends: a prepared report keeps what it read.
//
// A print of one report goes through preparePrint and showPrint (below); a
// run that reads several reports from what it filled once (the batch run,
// the blank forms) holds a PrintWorkTables itself for as long as it reads.
class PrintWorkTables
{
public:
    // A copy with the plain databases that `linked` (the program's work
    // connection) has attached; with none when it is null. Throws DbError
    // when it cannot be made: the message names the template when it is
    // missing, and each folder tried and why it could not take the copy
    // (read-only, full, missing), a missing temporary folder by the name it
    // was set to.
    explicit PrintWorkTables(Database *linked = nullptr);
    ~PrintWorkTables();
    PrintWorkTables(const PrintWorkTables &) = delete;
    PrintWorkTables &operator=(const PrintWorkTables &) = delete;

    Database &work();
    // Whether the table holds a row. Throws DbError.
    bool hasRows(const QString &table);
    // PrepareReport on the copy.
    PreparedReport prepare(ReportRequest request);

    // The file this copy is made from: ZWork.mdb in the folder of Work.mdb.
    static QString templatePath();

    // Makes the copy a print of this program will take, with what `linked`
    // has attached, unless one is kept already: a program that prints calls
    // it once its window is drawn, so that its first print, too, finds the
    // copy open instead of reading the template's schema while the user
    // waits. The busy cursor the print shows is made then as well. A failure
    // is left for the print to say. Makes none while a print runs, and none
    // in a folder where a print has just failed short of room.
    static void makeAhead(Database *linked);

    // Closes the copy kept for the next print and removes its folder: a
    // program calls it as it ends, before it withdraws its single-instance
    // registration, so that a program seen as ended holds no file.
    static void closeKept();

    // Removes the folders of prints whose program has ended without removing
    // them (a kill, a crash, a power cut); never the folder of a running
    // program's print. Returns how many went.
    static int removeEndedPrints();

    struct Copy;

    // For tests: while a folder is given, each copy is kept there when its
    // print ends (001.mdb, 002.mdb, … in order) before its rows are removed,
    // so that a test can read what a print filled. An empty folder stops it.
    static void keepCopiesIn(const QString &folder);
    // The last copy kept since a folder was given; empty when none was.
    static QString lastKeptCopy();

private:
    std::unique_ptr<Copy> m_copy;
    // The exceptions under way when the print began: one more at its end
    // means that a failure ends it.
    int m_failuresBefore = 0;
};

// A message box of a print: its text, title and icon.
struct PrintMessage
{
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::Critical;
};

// One print of one report, as its caller gives it: what is the caller's own.
// The print path (preparePrint, showPrint) does the rest in one order for
// every program: it makes the work tables, has them filled, checks for rows,
// reads the report, removes the tables, and shows or prints.
struct WorkTablePrint
{
    // The program's work connection, whose attached databases the copy
    // attaches; none when null. Its own tables are never read or written.
    Database *linked = nullptr;
    // Fills the copy. What it throws ends the print and reaches the caller.
    std::function<void(Database &work)> fill;
    // The table that must hold a row for there to be anything to print, and
    // what is said when it holds none. Without a table, none is checked.
    QString checkedTable;
    PrintMessage noData;
    // Asked once the tables are filled, before the row check: a message
    // refuses the print (a form with no place for a fee the tables hold), so
    // that nothing is read, shown or printed, and showPrint says it instead.
    std::function<std::optional<PrintMessage>(Database &work)> refusal;
    // The report, asked for once the tables are filled (it may read them).
    std::function<ReportRequest(Database &work)> report;
    // The program's status line, when it has one: the report's `preparing`
    // while it is read (unless the report gives a status line of its own),
    // then `printing` when that is set (a direct print) while it prints, and
    // "" once it is read, printed or found to have no data.
    std::function<void(const QString &)> status;
    QString printing;
};

// What a print read, waiting to be shown: the report, that its checked
// table held no row, or why it was refused.
struct PreparedPrint
{
    PreparedReport report;
    std::optional<PrintMessage> noData;
    std::optional<PrintMessage> refused;
    std::function<void(const QString &)> status;
    QString printing;
};

// The first half of the print path: makes, fills, checks, reads, removes,
// under the busy cursor. Shows nothing else. Throws what the fill throws, and
// DbError when the tables cannot be made or checked; a failure of the
// engine's read is kept in the report, for showPrint to show.
PreparedPrint preparePrint(const WorkTablePrint &print);
// The second half: says why the print was refused or that there is nothing
// to print, or shows the preview or prints. True when the preview is open or the document was handed to
// the printer.
bool showPrint(const PreparedPrint &print, QWidget *parent = nullptr);

} // namespace kb

#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// Laying out an installation: Exe/ with the three INI files and the four
// database files, Reports/ and Data/yyyymm/ケルボラ.dat.
namespace kb::setup {

// The release a fresh installation is at (バージョン.ini [SYSTEM] VERSION).
inline constexpr char InstalledVersion[] = "20250501";
inline constexpr char EditionWord[] = "MISAKINO";
// The updater's program file: never copied into Exe/ (--programs).
inline constexpr char UpdaterProgramName[] = "ケルボラ改版";

struct Options
{
    QString installFolder;  // the folder to create (or replace with force)
    std::optional<QString> month; // "yyyymm"; not given means the current month
    bool demo = false;      // add the demo practice over this month and two earlier ones
    QString postalFile;     // Japan Post's KEN_ALL.CSV; empty installs a small sample
    QString reportsFolder;  // report templates to copy into Reports/ (with subfolders)
    QString programsFolder; // built program executables to copy into Exe/
    bool force = false;     // replace an existing installation, kept whole in a dated folder beside it
    bool registerPath = true; // record the folder in the ApplicationPath setting
    bool refreshWork = false; // only rewrite the work-side templates of an existing installation
    bool checkClosed = false; // only check that no program of the installation runs
    bool recover = false;   // only finish or undo a put-back or replacement stopped half-way
    QString copyAwayTo;     // only copy the practice's data into this new folder (practicecopy.h)
    QString putBackFrom;    // only put the copy in this folder back
    bool copyAwayGiven = false; // --copy-away was given, even with an empty folder
    bool putBackGiven = false;  // --put-back was given, even with an empty folder
};

struct Result
{
    bool ok = false;
    QString message; // what was done, or why nothing was
    int exitCode = 0; // 0 done, 1 refused (bad input, existing installation), 2 failed while building
};

// Parses a month folder name "yyyymm" (months 01-12, years 1989-2099, the
// range the era tables cover); nullopt for anything else.
std::optional<QDate> parseMonthFolder(const QString &text);

// True when the folder holds an installation (Exe/環境設定.INI or a Data folder),
// or the journal of a put-back or a replacement that has not reported (which
// may have moved both aside, or the whole folder).
bool isInstallation(const QString &folder);

// Removes the staging folders that an interrupted run left beside `target`:
// only folders that carry this tool's marker and whose process has ended.
// Returns how many were removed.
int removeStaleStagingFolders(const QString &parentFolder);

// Creates the installation. The whole tree is built in a temporary folder
// beside the target and renamed into place, so a refusal or a failure leaves
// nothing half-written. An existing installation is replaced only with
// force, and only where guardInstallation lets it: with the replacement's
// journal written beside it (common/halfdone.h) and the list that makes it
// a copy that --put-back takes written into it, it is renamed, whole, to a
// dated folder beside the target ("<target>-置き換え前-yyyyMMdd-HHmmss"), the
// new one renamed into its place, and the message says where the old one
// is. A folder named with a trailing separator is the same folder. Every
// line of the message is Japanese.
Result run(const Options &options);

// Rewrites the work-database template Exe/ZWork.mdb of an existing
// installation from this build's definitions (built beside it and renamed
// into place), then Exe/Work.mdb from it, so that a reused installation gets
// new work tables and views; Work.mdb is replaced with its journal files gone.
// Refuses (exit code 1, nothing changed) where checkProgramsClosed refuses:
// while programs of the installation run, and where that cannot be told (a
// program stopped while it registers may hold Work.mdb). Should a program
// start while the template is built, Work.mdb follows the launcher's rule: it
// stays as it is and the message says so. Touches nothing that holds the
// practice's data or settings: the month folders, the INI files, 様式設定.mdb
// and 郵便番号.mdb. Refuses (1) a folder that holds no installation; a failure
// while writing (2) leaves the old template in place.
// With programsFolder or reportsFolder, first installs the programs found
// directly in it into Exe/ (the updater left out) and the templates into
// Reports/, each file written beside its target and renamed over it, under
// the same guard (the run command's refresh of a reused installation).
Result refreshWorkTemplates(const QString &installFolder, const QString &programsFolder = QString(),
                            const QString &reportsFolder = QString());

// Whether programs of the installation run (the menu, the programs it starts,
// the roll-over, the updater): refused (exit code 1) with one line in
// Japanese that names them, so that whoever is about to change the
// installation's programs or databases closes them first; refused too where
// it cannot be told (no registry place, a process holding a program's
// registration lock, an installation of another user's). The one guard of
// every command, and of the updater's migration (kb::installationInUse).
// Done, with an empty message, when none runs.
Result checkProgramsClosed(const QString &installFolder);

// The one guard of every command that changes an installation's files or
// reads its data (a replacement, --refresh-work, --copy-away, --put-back,
// --recover): refuses with checkProgramsClosed's own result where that
// refuses; then finishes or undoes a replacement stopped half-way
// (undoStoppedForce) and undoes a put-back stopped half-way
// (undoStoppedPutBack), refusing where it cannot. Nothing when the command may go on; `recovered` then holds
// the line that says what was undone (empty when nothing), to go before the
// command's own message.
std::optional<Result> guardInstallation(const QString &installFolder, QString *recovered);

// Finds a replacement (--force) of `installFolder` that was stopped half-way
// (its journal beside the installation, no process holding it) and finishes
// or undoes it: stopped before the old installation was renamed, the list
// it wrote there goes; stopped between the two renames, the old
// installation is renamed back (the new one, never used, goes with the
// staging folders); stopped once the new one stood in place, it is finished
// as the replacement would have, and `note` names the old installation and
// the command that puts its data back. Refuses (exit code 1) while that
// replacement still runs, and (2) where neither folder is there.
std::optional<Result> undoStoppedForce(const QString &installFolder, QString *note);

// The set-up tool that runs, by its absolute path; empty where the tool's
// functions run inside another program (a test).
QString runningTool();

// The command line that finishes or undoes a put-back or replacement of
// `installFolder` stopped half-way, quoted for a shell, with this tool by its
// absolute path.
QString recoverCommandFor(const QString &installFolder);

// For tests of an interrupted run: the tool kills itself (SIGKILL, as a
// power cut would stop it) at the named point when KERBORA_SETUP_STOP_AT
// names it, and stops itself there (SIGSTOP, as Ctrl+Z would) when it names
// "point:stop"; nothing otherwise.
void stopPointForTests(const char *point);

// Builds the contents of an installation into `folder`, which must exist and be
// empty. Used by run() on its temporary folder and by the test fixtures.
// Throws kb::DbError or std::runtime_error on failure.
void buildInstallation(const QString &folder, const Options &options, const QDate &month);

// Creates Data/yyyymm/ケルボラ.dat below `installFolder` for `month`
// (with the demo rows when `demo` is set, `currentMonth` placing their story).
// Throws on failure.
void createMonthFolder(const QString &installFolder, const QDate &month, bool demo, const QDate &currentMonth);

// Makes the patient files of an installation owner-only: Data/ and every
// folder below it (0700), every file there, month databases and journals
// (0600), and Exe/Work.mdb (0600). For an installation that is renamed into
// place, and for one laid out by an earlier release. Returns false when a
// mode could not be set (the rest are still set).
bool protectPatientFiles(const QString &installFolder);

// The command-line usage text.
QString usage();

} // namespace kb::setup

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace kb {

struct RegistrationLockHolder;

// The launcher's own window caption; the updater finds a running launcher by it.
inline constexpr char16_t LauncherCaption[] = u"ケルボラ";
// The caption of the updater ケルボラ改版, which runs from an update folder and
// registers for the installation it brings up to date.
inline constexpr char16_t UpdaterCaption[] = u"ケルボラ 更新プログラム";

// A program that a menu button starts.
struct ProgramInfo
{
    QString fileName;   // the program's name in Exe (no suffix on this platform)
    QString caption;    // the caption of its main window
    bool partOfSystem;  // false: a program outside this system, started only when present
    bool keepsWorkDatabase = false; // keeps Exe/Work.mdb open while it runs
};

// The program of a main-menu button (index of `Cmd_メインメニュー`); nullptr for
// the buttons that do something else.
const ProgramInfo *mainMenuProgram(int index);
// The program of a master-data button (index of `Cmd_マスタ業務`).
const ProgramInfo *masterMenuProgram(int index);
// The monthly roll-over program and the restore program.
const ProgramInfo &rolloverProgram();
const ProgramInfo &restoreProgram();

// Exe/<name> below the install folder (a trailing separator is optional).
QString programPath(const QString &installFolder, const QString &fileName);

// Whether the program is in Exe; one that is not is reported in a box over
// parent (a program outside this system is said to be so).
bool isInstalled(const QString &installFolder, const ProgramInfo &program, QWidget *parent);

// Starts a program from Exe without arguments and without waiting. A program
// that is not there, or that the system refuses to start, is reported in a
// box (a program outside this system is said to be so); returns whether it
// was started.
bool startMenuProgram(const QString &installFolder, const ProgramInfo &program, QWidget *parent = nullptr);

// Hands the installation over to a program that ends the menu (the roll-over,
// the restore): asks `question` in an OK/Cancel box titled `title`, and on OK
// asks the sub-programs to quit (CloseSubPrograms' wait) and starts the
// program. A program that is not in Exe is reported before any sub-program is
// asked to quit; sub-programs still running after the wait are named in a box
// titled `title`, and the program is not started beside them. Returns whether
// it was started; on false (cancelled, a program left running, or the program
// could not be started) the menu stays, so that the user is not left with
// nothing running. The wait is a step (common/step.h): a quit request to the
// menu during it, or a close of the menu from its title bar, starts nothing
// either, and the menu closes once the caller's step is over (a close given
// behind keys typed meanwhile, after them).
bool handOverToProgram(const QString &installFolder, const ProgramInfo &program, const QString &question,
                       const QString &title, QWidget *parent);

// The twenty captions to which CloseSubPrograms sends a quit request, in order.
const QStringList &subProgramCaptions();

// Sends a quit request to the running program of each caption of the
// installation, in order, and waits for them to end (at most
// SubProgramEndWaitMs; the menu's windows keep being drawn meanwhile, under
// the wait cursor). Those still running after the wait (stopped, or busy past
// it) are named in a box over parent ("終了エラー"), above every window.
// Returns whether none is left running.
bool CloseSubPrograms(const QString &installFolder, QWidget *parent = nullptr);

// Programs' captions for a box, a line each (「・受療者票」, lines joined by
// CR LF, none after the last): run on after one another, the box's line
// breaks fell inside a name (単価 | 表（出張）).
QString programLines(const QStringList &captions);

// Names the programs still running after the launcher's wait, in a box over
// parent titled `title`, above every window (the updater's too, which stays
// on top and whose start asked the menu to quit: under it nothing would say
// why the menu stays): 「次のプログラムが終了していません。」, then the
// captions (programLines), then `then`, what to do.
void showStillRunning(const QStringList &captions, const QString &then, const QString &title,
                      QWidget *parent = nullptr);

// How long the launcher waits for its programs to end once asked to quit: a
// program ends within a second or two of taking the request.
inline constexpr int SubProgramEndWaitMs = 10000;

// The captions of the programs of the installation that are running now and
// keep the work database open, in menu order (the roll-over last).
QStringList runningWorkDatabasePrograms(const QString &installFolder);

// The same, with the menu ("ケルボラ") first when it runs: it keeps the work
// database open until it ends. For a tool outside the menu; the menu's own
// start asks runningWorkDatabasePrograms, having announced itself already.
QStringList runningWorkDatabaseHolders(const QString &installFolder);

// The captions of every program of this system that is running now for the
// installation: the menu ("ケルボラ") first, then the programs it starts, in
// menu order, the roll-over and the updater (ケルボラ改版). Programs outside
// this system are not counted.
QStringList runningSystemPrograms(const QString &installFolder);

// The programs of this system, the menu and the updater too, whose
// registration for the installation another process holds the lock of now
// (in the order of runningSystemPrograms): each may be a program in the
// middle of its start or stopped there, which no look finds until it listens.
QList<RegistrationLockHolder> registeringSystemPrograms(const QString &installFolder);

// The one guard under every action that writes an installation's files (each
// command of the set-up tool, the updater's migration): why it may not go on
// now, on one line in Japanese ending 「何も変更していません。」, or nullopt
// where it may. It may not where the installation's folder belongs to
// another user (whose programs this user cannot see, and whose files would
// become this user's), where no registry place is left (a program could run
// unseen), where a process holds the lock of a program's registration (a
// program stopped in its start; one this process cannot number is said to be
// so, with the lock file to find it by), and where a program of this system
// runs for it (runningSystemPrograms). Nor while the updater's mark is
// there (common/updatemark.h): an update runs, or stopped half way and is to
// be run again first. ownCaption is the caller's own registration, not
// counted (the updater's).
std::optional<QString> installationInUse(const QString &installFolder, const QString &ownCaption = QString());

// The same without the updater's mark: the updater's own guard, which it
// asks once it holds the mark and again before each file it changes.
std::optional<QString> programsUseInstallation(const QString &installFolder, const QString &ownCaption = QString());

} // namespace kb

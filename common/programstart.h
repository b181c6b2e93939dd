#pragma once

#include "platform/database.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QApplication;
class QWidget;

namespace kb {

class WindowRegistry;

// The program a start makes sure runs once: its caption in the registry and
// the box that refuses a second copy ("… は既に開かれています。").
struct SingleCopy
{
    QString caption;
    QString runningText;
};

// The application object of a window program: Qt's system locale read as
// Japanese; Qt lent a fit runtime folder while the object is made (the
// environment put back after); the object; the windows in Japanese and the
// view of waits for another program's lock. beforeDesktop runs once the
// environment is settled, before the object connects to the desktop (work to
// overlap with that connection). Tests make theirs with it too.
std::unique_ptr<QApplication> makeWindowApplication(int &argc, char **argv,
                                                    const std::function<void()> &beforeDesktop = {});

// What the title bar's × of a program's window does.
enum class TitleBarClose {
    // It closes the window, as the program's own close does: held while a
    // step runs (in its place behind the keys typed before it), and taken
    // under a box the step shows: it waits for the box's answer, and the
    // window closes once the step is over.
    Closes,
    // It closes the window, held while a step runs as above; under a box the
    // step shows it is dropped (Qt's own way): the updater, whose run nothing
    // but its own end stops.
    ClosesOutsideBoxes,
    // The window has no close command: its own closeEvent refuses the window
    // system's close, which nothing holds or takes for it. The program's own
    // close (its exit, the quit request) is held as above.
    Refused,
};

// The one call that makes window a window of the program, made where the
// program makes or starts it, before it is shown: every close of the window
// is seen before its closeEvent and held while a step runs (common/step.h),
// its title bar's × is taken as titleBar says, and registry's quit request
// (the launcher's, the updater's) closes it once no box or dialog is open,
// without a question (quitRequested() says so to its close). A request that
// came before the call is kept by the registry and handed over now, once.
// registry is null for a window no quit request reaches by itself: the
// updater, which no program asks to quit, and a second window of a program,
// which goes with its main window. A second call for the same window adds
// nothing it already has.
void takeProgramWindow(QWidget *window, WindowRegistry *registry, TitleBarClose titleBar);

// The start-up steps the master programs share: the opening of the window
// (openProgramWindow: placed, shown, the install folder and the month folder),
// then the month database, each step announced through status. A failure
// shows its box (a database failure as a critical box titled caption, with
// the engine's text) and ends the program through fatalExit(); the result is
// then false.
bool openStartupMonth(Database &month, QWidget *window, const QString &caption,
                      const std::function<void(const QString &)> &status);

// The opening of the programs that work on an institution's sheets: the
// window (openProgramWindow), [PERSON] NO, then the month and the work
// database, each step announced through status. nullopt when the program is
// ending: a missing or malformed key has shown its box and called fatalExit();
// a database failure is handed to onDbError with the engine's text (it shows
// its box and ends the program).
struct SheetProgramStart
{
    QString monthFolder;
    qint64 institutionId = 0;
};
std::optional<SheetProgramStart> openSheetProgramDatabases(QWidget *window, Database &month, Database &work,
                                                           const std::function<void(const QString &)> &status,
                                                           const std::function<void(const QString &)> &onDbError);

// A start-up failure: the critical box titled `title` with the text, then the
// program's end through fatalExit().
void failProgramStart(const QString &text, const QString &title, QWidget *window);

// The first step of every program's start, before any window of the program
// is shown: the installation (requireApplicationPath), then the program's
// registration under copy.caption, so that a program that may not start says
// so alone, never over a window of its own that opened first. This is the one
// refusal of every program: while the set-up tool's put-back or replacement
// of the installation is half done or runs (common/halfdone.h), a box naming
// it and the line that finishes or undoes it; while the updater changes the
// installation or left it half changed (common/updatemark.h; not for the
// updater's own start, which finishes it), a box naming ケルボラ改版 and the
// line that runs it again; both asked before the program registers and again
// once it has, so that a command beginning meanwhile either finds it or is
// found; when a live program already holds the caption,
// copy.runningText titled "ロードエラー" (above the running program's
// windows); when another process holds the registration's lock (stopped, or
// not letting go within a few seconds), a box naming that process and the
// lock file; where no registry place takes the registration, a box naming
// each place tried and why. Returns false after any of them: the start goes
// no further, and the program ends with a non-zero exit code. A quit request
// that comes before the program listens for one is kept for it (WindowRegistry).
// A start that goes on removes the folders that prints of ended programs left
// (removeEndedPrintFolders).
bool announceSingleInstance(WindowRegistry &registry, const SingleCopy &copy);

// Whether the program of copy may start, decided before its application
// object is made (WindowRegistry::reserve), quietly: false where the install
// folder is not known, a put-back or replacement is half done, the
// updater's mark is there, or the caption is refused. announceSingleInstance then
// shows the refusal's box and ends the start without looking again, or
// listens where the reservation passed.
bool reserveSingleInstance(WindowRegistry &registry, const SingleCopy &copy);

// The database-error box of the master and settings programs: "エラーが発生
// しました。更新処理を中断します。" CR "【エラー内容】" and the engine's text,
// titled "エラー".
void showUpdateErrorBox(const QString &engineText, QWidget *parent);

} // namespace kb

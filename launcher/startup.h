#pragma once

#include "common/programstart.h"
#include "launcher/launcherstate.h"

#include <optional>
#include <thread>

namespace kb::launcher {

// The box that refuses a second launcher.
inline constexpr char16_t LauncherRunningText[] = u"メインメニューは既に開かれています。";

// The launcher's caption and that box, announced first at its start.
SingleCopy launcherCopy();

// What start-up leaves for the main window.
struct StartupResult
{
    LauncherState state;
    Database workDb;            // the work database, open until the launcher ends
    QString heading;            // `見出`
    QString practitionerLabel;  // `施術者名`
    QString versionLabel;       // `Ver番号`
    QString latestMonthFolder;  // `最終月度`
    QString rolloverCaption;    // `Cmd_期末繰越`
    bool rolloverEnabled = false;
};

// Runs the launcher's start-up once its caption is announced (a second
// launcher has been refused before the work database is touched): finds the
// installation, recreates the work database from its template, reads the INI
// settings, the month and the practitioner, and finds the latest month
// folder. On a failure it shows its box, ends the program through fatalExit()
// and returns nullopt.
std::optional<StartupResult> runStartup();

// Derives the key of the month database named by the environment INI in a
// worker thread, while the program connects to the desktop and the menu is
// made and drawn, so that the start-up's opening of the month finds it
// remembered. It reads the installation: made only once the launcher may run
// (reserveSingleInstance passed, or announceSingleInstance), so that a
// refused launcher opens nothing of it. It reads the install folder, the INI and the
// password quietly and shows nothing: whatever is missing or wrong is left to
// the start-up, which reports it in its order. wait() joins the worker; the
// start-up runs only after it, so nothing ends the program while it works.
class MonthKeyAhead
{
public:
    MonthKeyAhead();
    ~MonthKeyAhead();
    MonthKeyAhead(const MonthKeyAhead &) = delete;
    MonthKeyAhead &operator=(const MonthKeyAhead &) = delete;
    void wait();

private:
    std::thread m_worker;
};

// Replaces Exe/Work.mdb with a copy of Exe/ZWork.mdb and opens it in `work`
// with its two linked tables, so that the launcher opens it once. The old
// file's journal goes with it, so the copy is whole and empty. Returns false
// with the reason in *error.
bool recreateWorkDatabase(const QString &installFolder, Database &work, QString *error = nullptr);

// Opens the work database for the launcher's start: recreated from its
// template (recreateWorkDatabase) unless runningPrograms, the captions of the
// programs that keep it open, is not empty; then the file they hold is kept
// and opened as it is (recreated only where it is missing). Where the kept
// file itself cannot be opened, *error names those programs, which must end
// before it can be rebuilt.
bool prepareWorkDatabase(const QString &installFolder, const QStringList &runningPrograms, Database &work,
                         QString *error = nullptr);

// Fills the paths of a LauncherState from the program-wide path variables.
void takeApplicationPaths(LauncherState &state);

} // namespace kb::launcher

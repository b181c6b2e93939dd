#pragma once

#include "common/programs.h"
#include "updater/migration.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kb {
class QuitAndWait;
}

// The run of the updater ケルボラ改版: the version check, the migration of
// every month database (one transaction each), the margin-INI defaults, the
// claim-form style flag and the installation of the update's files. No
// widgets: the window calls runUpdate(), tests drive it with a fixture update
// folder, and the run command uses the database part alone.
namespace kb::updater {

// The release this update brings (shown as "Ver.250501"); the set-up tool
// writes the same version into a fresh installation.
int updateVersion();

using kb::UpdaterCaption;

// The outside voice guide. Its three methods are always called in this order.
class Voice
{
public:
    virtual ~Voice() = default;
    virtual void Cancel() = 0;
    virtual void Go(const QString &phrases) = 0;
    virtual void BusyWait() = 0;
};
// Speaks the phrases, joined by U+00FE, through Cancel, Go and BusyWait; nothing without a voice.
void speak(Voice *voice, const QStringList &phrases);
// The voice guide of this machine, when one is registered; none is by default.
using VoiceFactory = std::function<std::unique_ptr<Voice>()>;
void setVoiceFactory(VoiceFactory factory);
std::unique_ptr<Voice> createVoice();

// The file `name` of `folder`, matched without regard to case (バージョン.INI
// is バージョン.ini); folder + "/" + name when there is none.
QString fileInFolder(const QString &folder, const QString &name);

// [SYSTEM] VERSION of Exe/バージョン.ini: 0 when missing or "NG", otherwise the
// value of the text's leading digits (0 without any).
int readInstalledVersion(const QString &installFolder);
int parseInstalledVersion(const QString &text);
// [SYSTEM] PREFECTURE: a missing key ("NG…") passes, otherwise exactly "MISAKINO".
bool editionAccepted(const QString &installFolder);

// The result of the database part.
struct DatabaseOutcome
{
    bool ok = true;
    ErrorMode mode = ErrorMode::RunHandler; // of a failure: whether the program ends
    QString message;                        // the engine's or the check's text
    QString failedPath;
    // Set where the run stopped before failedPath because a program of the
    // installation appeared (stopBefore's text): that file and those after
    // it are as they were.
    QString inUse;
    bool changed = false; // a file of the installation was changed (committed) before the outcome
};

// Observers and test hooks of the database part.
struct DatabaseHooks
{
    std::function<void(const QString &)> status;
    // Called for each migration that runs, before it runs, on the open transaction.
    std::function<void(kb::Database &, const QString &path, const QString &migration)> beforeMigration;
    // Asked before each database the run changes: a text stops the run
    // before that database (DatabaseOutcome::inUse), the databases before it
    // staying as they are done.
    std::function<std::optional<QString>(const QString &path)> stopBefore;
};

// Migrates one month database: open with the database password, read the
// month, begin a transaction, the migrations due for the installed version,
// the layout check, a prepare of every view of today's set, commit. Any
// failure rolls the database back.
DatabaseOutcome migrateMonthDatabase(const QString &path, int installedVersion, const DatabaseHooks &hooks = {});
// Every Data/<folder>/ケルボラ.dat of the installation, folders in name order;
// stops at the first failure (the databases committed before stay migrated).
// The patient files are made owner-only first (setup::protectPatientFiles).
DatabaseOutcome migrateMonthDatabases(const QString &installFolder, int installedVersion,
                                      const DatabaseHooks &hooks = {});
// Exe/様式設定.mdb: the layout check and ﾚｾﾌﾟﾄ様式 = 1 in one transaction.
DatabaseOutcome updateFormStyleDatabase(const QString &installFolder);

// The database part as "ケルボラ改版 --databases" runs it, without a window or
// questions: refused where a put-back or a replacement is half done, where
// another updater holds the mark or a whole update's mark is left
// (common/updatemark.h), and where a program of the installation runs, the
// updater's window too (programsUseInstallation); otherwise, holding the
// mark, every month database and 様式設定.mdb, the guard asked again before
// each. The mark goes once all are done, and where nothing was changed.
struct DatabasesRun
{
    int exitCode = 0; // 0 done, 1 refused (nothing changed), 2 stopped (a failure, or a program appeared)
    QString message;  // why, where not done
};
DatabasesRun runDatabasePart(const QString &installFolder, const QString &updater, const DatabaseHooks &hooks = {});

// The missing keys of Exe/印字位置.INI; a failed write shows its box and the
// run goes on.
void writeMarginDefaults(const QString &installFolder, QWidget *parent = nullptr);

// Installs one file into targetFolder: written to a temporary file there,
// then renamed over the installed one; owner-writable, the executable bit
// kept; an installed name that differs only in case is replaced by it.
bool installFile(const QString &source, const QString &targetFolder, QString *error);
// The three folders of the update (System/Exe, System/Reports,
// System/Reports/データ), files directly inside only, in name order.
bool copyUpdateFiles(const QString &updaterFolder, const QString &installFolder,
                     const std::function<void(const QString &)> &status, QString *error);

enum class RunOutcome {
    Cancelled,   // the user said no; the window stays idle
    NotRunnable, // no install folder: the program ends
    Stopped,     // a failure: the box was shown, the window stays idle
    Ended,       // a failure whose rule ends the program
    Completed,   // the completion box was shown; the program ends
};

struct RunSettings
{
    QString installFolder; // without a trailing separator
    QString updaterFolder; // the folder that holds System/
    Voice *voice = nullptr;
    QWidget *parent = nullptr; // of the boxes
    // The request to the launcher that the window's start made: the run waits
    // for its end (no wait without one).
    QuitAndWait *launcherQuit = nullptr;
    DatabaseHooks hooks;
};

// 更新開始: the whole run with its questions and boxes.
RunOutcome runUpdate(const RunSettings &settings);

} // namespace kb::updater

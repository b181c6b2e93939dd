#include "launcher/startup.h"

#include "common/apppaths.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "launcher/launcherlogic.h"
#include "common/programs.h"
#include "common/workfile.h"
#include "platform/messageservice.h"
#include "platform/installsettings.h"
#include "platform/ownerfiles.h"
#include "platform/profileini.h"
#include "platform/windowregistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kb::launcher {

namespace {

void failStartup(const QString &text, const QString &title = QStringLiteral("ロードエラー"))
{
    MessageService::show(text, title, MsgIcon::Critical);
    fatalExit();
}

QString exeFile(const QString &installFolder, const QString &name)
{
    return QDir(installFolder).filePath(QStringLiteral("Exe/") + name);
}

} // namespace

MonthKeyAhead::MonthKeyAhead()
{
    // Qt takes the first thread that uses it for the program's main thread:
    // that must be this one, not the worker.
    QThread::currentThread();
    m_worker = std::thread([] {
#if defined(__linux__)
        // The worker gives way to the main thread's drawing of the menu where
        // both want the same processor; on an idle one it runs at full speed.
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
#endif
        const QString installFolder = applicationPathFromStored(readApplicationPathSetting());
        if (installFolder.isEmpty())
            return;
        const AppPaths paths = applicationPathsFor(installFolder);
        QString monthFolder;
        const int count = ini::getProfileString(QStringLiteral("DATASOURCE"), QStringLiteral("NAME"),
                                                QStringLiteral("NG"), monthFolder, EnvIniSizeLimit,
                                                paths.EnvIniPath);
        monthFolder.truncate(count);
        if (!isMonthFolderName(monthFolder))
            return;
        Database::rememberKey(monthDatabasePathIn(paths.DataFolder, monthFolder), databasePassword());
    });
}

MonthKeyAhead::~MonthKeyAhead()
{
    wait();
}

void MonthKeyAhead::wait()
{
    if (m_worker.joinable())
        m_worker.join();
}

void takeApplicationPaths(LauncherState &state)
{
    const AppPaths &paths = appPaths();
    state.installFolder = paths.InstallFolder;
    state.envIniPath = paths.EnvIniPath;
    state.versionIniPath = paths.VersionIniPath;
    state.dataFolder = paths.DataFolder;
    state.reportsFolder = paths.ReportsFolder;
}

bool recreateWorkDatabase(const QString &installFolder, Database &work, QString *error)
{
    const QString target = workDatabasePath(installFolder);
    const QString source = exeFile(installFolder, QStringLiteral("ZWork.mdb"));
    if (!QFileInfo(installFolder).isDir()) {
        if (error)
            *error = QStringLiteral("インストールフォルダ %1 がありません。").arg(QDir::toNativeSeparators(installFolder));
        return false;
    }
    if (!QFileInfo(exeFile(installFolder, QString())).isDir()) {
        if (error)
            *error = QStringLiteral("インストールフォルダ %1 に Exe フォルダがありません。")
                         .arg(QDir::toNativeSeparators(installFolder));
        return false;
    }
    if (!QFileInfo::exists(source)) {
        if (error)
            *error = QStringLiteral("ひな形 %1 がありません。").arg(QDir::toNativeSeparators(source));
        return false;
    }
    if (QFileInfo::exists(target)) {
        QFile old(target);
        if (!old.remove()) {
            if (error) {
                // Where the folder refuses the change, say what the system said; a
                // file held open by another program is the case the old text names.
                *error = QFileInfo(QFileInfo(target).absolutePath()).isWritable()
                             ? QStringLiteral("%1 を削除できません（他のプログラムが使用中です）。")
                                   .arg(QDir::toNativeSeparators(target))
                             : QStringLiteral("%1 を削除できません。\r\n%2")
                                   .arg(QDir::toNativeSeparators(target), old.errorString());
            }
            return false;
        }
    }
    // A journal left by a program killed in a write belongs to the old file:
    // played back into the copy it would bring back that file's rows and
    // break the copy's pages.
    if (!removeJournalFiles(target, error))
        return false;
    // The work database holds patient names and illnesses once a list or a
    // print has run: readable by its owner only, and writable even where the
    // template carries a read-only mark.
    if (!copyOwnerOnly(source, target, error))
        return false;
    return openLauncherWorkDatabase(work, error);
}

bool prepareWorkDatabase(const QString &installFolder, const QStringList &runningPrograms, Database &work,
                         QString *error)
{
    if (!workDatabaseIsHeld(installFolder, runningPrograms))
        return recreateWorkDatabase(installFolder, work, error);
    // Programs of the installation still run (the menu ended without closing
    // them): the menu goes on with the file they hold.
    if (openLauncherWorkDatabase(work, error))
        return true;
    // A kept Work.mdb that does not open is rebuilt at a start when no program
    // holds it (its message says so): the programs to close are named.
    Database alone;
    if (error && !alone.tryOpen(workDatabasePath(installFolder)))
        *error += QStringLiteral("\r\n使用中のプログラム：\r\n") + programLines(runningPrograms);
    return false;
}

SingleCopy launcherCopy()
{
    return {QString::fromUtf16(LauncherCaption), QString::fromUtf16(LauncherRunningText)};
}

std::optional<StartupResult> runStartup()
{
    // 2. The installation.
    if (!requireApplicationPath())
        return std::nullopt;
    StartupResult result;
    LauncherState &state = result.state;
    takeApplicationPaths(state);

    // 3. A second launcher was refused at the start, before anything of the
    // installation was opened (the month key's worker included); so was one
    // where no registry folder is left, since the menu could not tell which of
    // its programs hold the work database.

    // 4. The work database, afresh from its template unless programs that
    // keep it open still run.
    QString error;
    if (!prepareWorkDatabase(state.installFolder, runningWorkDatabasePrograms(state.installFolder), result.workDb,
                             &error)) {
        failStartup(QStringLiteral("作業用データベース（Work.mdb）を準備できません。\r\n"
                                   "プログラムを起動できません。\r\n【エラー内容】\r\n")
                    + error);
        return std::nullopt;
    }

    // 5. The month and the practitioner in use.
    const std::optional<QString> monthFolder = readMonthFolderSetting(true);
    if (!monthFolder)
        return std::nullopt;
    const std::optional<QString> institution = readInstitutionIdSetting();
    if (!institution)
        return std::nullopt;
    state.currentMonthFolder = *monthFolder;
    state.currentInstitutionId = *institution;

    // 6. The installed release.
    const std::optional<QString> version =
        readIniValue(state.versionIniPath, QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), EnvIniSizeLimit, true);
    result.versionLabel = versionLabelText(version.value_or(QStringLiteral("NG")));

    // 7.-10. The month and the practitioner's name; the month database is closed again.
    {
        Database monthDb;
        if (!openMonthFolder(monthDb, state, state.currentMonthFolder, &error)) {
            failStartup(QStringLiteral("月度データ（%1）を開くことができません。\r\n"
                                       "プログラムを起動できません。\r\n【エラー内容】\r\n")
                            .arg(state.currentMonthFolder)
                        + error);
            return std::nullopt;
        }
        try {
            Statement control = monthDb.prepare(QStringLiteral("SELECT [月度] FROM [M_管理]"));
            if (!control.step() || !control.date(0).isValid()) {
                failStartup(QStringLiteral("管理マスタに不備があります。\r\nプログラムを起動できません。"),
                            QStringLiteral("管理マスタ 不正"));
                return std::nullopt;
            }
            const QDate month = control.date(0);
            result.heading = headingText(month);
            state.currentMonth = monthText(month);
            result.rolloverCaption = rolloverCaption(month, false);

            Statement name = monthDb.prepare(QStringLiteral("SELECT [施術者名] FROM [M_機関] WHERE [機関ID]=?"));
            name.bind(1, state.institutionNumber());
            result.practitionerLabel = name.step() ? practitionerLabelText(name.text(0)) : practitionerMissingText();
        } catch (const DbError &e) {
            failStartup(QStringLiteral("月度データ（%1）を読み込むことができません。\r\n"
                                       "プログラムを起動できません。\r\n【エラー内容】\r\n")
                            .arg(state.currentMonthFolder)
                        + e.message());
            return std::nullopt;
        }
    }

    // 11. The work database for the dialogs and lists stays open from step 4.

    // 12.-13. The roll-over starts only from the latest month.
    result.latestMonthFolder = findLatestMonthFolder(state.dataFolder);
    result.rolloverEnabled = state.currentMonthFolder == result.latestMonthFolder;
    return result;
}

} // namespace kb::launcher

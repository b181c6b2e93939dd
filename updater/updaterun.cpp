/*
 * Brings an installation up to date: migrates its month databases and the form style database,
 * then installs the new program files. runUpdate does the whole job with questions, voice and
 * message boxes; runDatabasePart does the databases alone and returns a code and a text. Both take
 * the installation guard, refuse a half-done set-up command, take the update mark and look for
 * running programs, in that order, before migrateDatabases. Work on a database runs in one
 * transaction and comes back as a DatabaseOutcome, whose changed and inUse members decide whether
 * the mark is dropped and what the user is told.
 */
#include "updater/updaterun.h"

#include "common/apppaths.h"
#include "common/halfdone.h"
#include "common/installationguard.h"
#include "common/monthdb.h"
#include "common/updatemark.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "platform/profileini.h"
#include "platform/windowregistry.h"
#include "schema/schema.h"
#include "schema/setup/setup.h"
#include "updater/layoutcheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace kb::updater {

namespace {

const QString ErrorTitle = QStringLiteral("エラー");

// Names the point a test's updater is killed or stopped at (stopAtTestPoint):
// "update-marked", once its mark is whole and held, before any look at the
// programs or any change.
constexpr char UpdateStopVariable[] = "KERBORA_UPDATE_STOP_AT";

// Function-local, so the factory is constructed on first use, whatever the order in which other
// static objects start. It begins empty, and createVoice then gives no voice.
VoiceFactory &voiceFactory()
{
    static VoiceFactory factory;
    return factory;
}

QString exeFolder(const QString &installFolder)
{
    return installFolder + QStringLiteral("/Exe");
}

void showFailure(const QString &message, QWidget *parent)
{
    MessageService::show(QStringLiteral("エラーが発生しました。システム更新を中断します。\r\n【エラー内容】") + message,
                         ErrorTitle, MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
}

// Leaves changed to the callers, since one database's failure cannot tell what was done to the
// databases before it.
DatabaseOutcome failure(const QString &path, const QString &message, ErrorMode mode = ErrorMode::RunHandler)
{
    DatabaseOutcome outcome;
    outcome.ok = false;
    outcome.mode = mode;
    outcome.message = message;
    outcome.failedPath = path;
    return outcome;
}

// Runs the work on one database; a failure becomes the outcome (the
// transaction the work holds is rolled back as it unwinds).
template<typename Work>
DatabaseOutcome guarded(const QString &path, Work &&work)
{
    // A MigrationFailure carries its own error mode, which lets runUpdate end the program on
    // StopAndEnd; a DbError gets the default RunHandler. Exceptions of other types pass through to
    // the caller.
    try {
        work();
    } catch (const MigrationFailure &e) {
        return failure(path, e.message(), e.mode());
    } catch (const kb::DbError &e) {
        return failure(path, e.message());
    }
    return {};
}

// The run stopped before `path` for the guard's text: an outcome that
// changed nothing there.
std::optional<DatabaseOutcome> stoppedBefore(const QString &path, const DatabaseHooks &hooks, bool changed)
{
    // An empty result means "go on", both where no hook is set and where the hook has no
    // objection.
    if (!hooks.stopBefore)
        return std::nullopt;
    std::optional<QString> inUse = hooks.stopBefore(path);
    if (!inUse)
        return std::nullopt;
    // The text goes into inUse as well as message: callers tell a stop for a running program from
    // a failed migration by inUse not being empty.
    DatabaseOutcome stopped = failure(path, *inUse);
    stopped.inUse = *inUse;
    stopped.changed = changed;
    return stopped;
}

QString formStylePath(const QString &installFolder)
{
    // The name is looked up without regard to case, so a file whose name was copied in other
    // letter case is still found.
    return fileInFolder(exeFolder(installFolder), QString::fromUtf16(kb::schema::FormStyleDatabaseFileName));
}

// The guard's own words end 「何も変更していません。」; past a change, the
// run says what it left as it was, and that the update is to be run again.
QString stoppedText(const QString &inUse, const QString &path, const QString &newline, const QString &again)
{
    // Cuts the closing "nothing was changed" sentence, which would be untrue once a database has
    // been updated. A text without that ending is kept whole.
    QString why = inUse;
    const QString nothing = QStringLiteral("何も変更していません。");
    if (why.endsWith(nothing))
        why.chop(nothing.size());
    // Both values go into one arg call, so a "%2" inside the path is not taken for a placeholder.
    // With an empty `again` the text ends in a full stop; otherwise in a colon and the command on
    // a line of its own, indented by two spaces.
    return why + newline
           + QStringLiteral("%1 から先は何も変更していません（それより前のものは更新済みです）。更新を最後まで終えるまで、"
                            "このインストールのプログラムは起動できません。そのプログラムを閉じてから、更新プログラムを"
                            "もう一度実行してください%2")
                 .arg(QDir::toNativeSeparators(path), again.isEmpty() ? QStringLiteral("。") : QStringLiteral("：") + newline + QStringLiteral("  ") + again);
}

// The hooks with the guard asked before each database, after the caller's own.
DatabaseHooks guardedHooks(const DatabaseHooks &given, const std::function<std::optional<QString>()> &guard)
{
    DatabaseHooks hooks = given;
    // Captures copies of both callables, because the returned hooks are used after this function's
    // own scope has ended. What the guard itself refers to must still live as long as the hooks
    // do.
    hooks.stopBefore = [given, guard](const QString &path) -> std::optional<QString> {
        if (given.stopBefore) {
            if (std::optional<QString> stop = given.stopBefore(path))
                return stop;
        }
        return guard();
    };
    return hooks;
}

// Every month database, then 様式設定.mdb (after the margin INI's defaults,
// where margins is given), each after the guard of the hooks.
DatabaseOutcome migrateDatabases(const QString &installFolder, int installedVersion, const DatabaseHooks &hooks,
                                 const std::function<void()> &margins = {})
{
    DatabaseOutcome outcome = migrateMonthDatabases(installFolder, installedVersion, hooks);
    if (!outcome.ok)
        return outcome;
    // Kept aside because outcome is overwritten below by the form style result, which knows
    // nothing of the months.
    const bool changed = outcome.changed;
    if (std::optional<DatabaseOutcome> stopped = stoppedBefore(formStylePath(installFolder), hooks, changed))
        return *stopped;
    // Runs after the stop check, as it may write to the INI file, and before the form style
    // database.
    if (margins)
        margins();
    outcome = updateFormStyleDatabase(installFolder);
    // Where margins ran, the installation counts as changed even if the form style update then
    // failed, since the INI may have been written outside any transaction. Without margins, a
    // failed form style update leaves just what the months changed.
    outcome.changed = changed || outcome.ok || bool(margins);
    return outcome;
}

} // namespace

// Gives the version as a whole number, so that it can be compared with what readInstalledVersion
// returns.
int updateVersion()
{
    return QByteArray(kb::setup::InstalledVersion).toInt();
}

// Cancel comes first so that earlier speech does not run into this one, and BusyWait last. The
// phrases go out as one string with U+00FE between them: "A" and "B" become "AþB". Without a voice
// nothing happens.
void speak(Voice *voice, const QStringList &phrases)
{
    if (!voice)
        return;
    voice->Cancel();
    voice->Go(phrases.join(QChar(0x00FE)));
    voice->BusyWait();
}

void setVoiceFactory(VoiceFactory factory)
{
    voiceFactory() = std::move(factory);
}

// Returns null when no factory is set; speak accepts that, so callers need no check of their own.
std::unique_ptr<Voice> createVoice()
{
    return voiceFactory() ? voiceFactory()() : nullptr;
}

// Finds a file by name without regard to case, for installations on file systems that tell cases
// apart. Entries are taken in name order, so if two names differ in case alone the first in that
// order wins.
QString fileInFolder(const QString &folder, const QString &name)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return folder + u'/' + entry;
    }
    // No match: the path with the name as given, so a caller that writes creates the file under
    // that spelling.
    return folder + u'/' + name;
}

// Reads the leading ASCII digits and ignores the rest: "20241001a" gives 20241001. "NG", an empty
// text and one that starts with another character give 0, and so does a number too large for int,
// because toInt returns 0 when it fails.
int parseInstalledVersion(const QString &text)
{
    if (text == QLatin1String("NG"))
        return 0;
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits) >= u'0' && text.at(digits) <= u'9')
        ++digits;
    return digits == 0 ? 0 : text.left(digits).toInt();
}

// A missing value becomes an empty text and so version 0, which makes the installation count as
// older than any positive version.
int readInstalledVersion(const QString &installFolder)
{
    const QString ini = fileInFolder(exeFolder(installFolder), QStringLiteral("バージョン.ini"));
    return parseInstalledVersion(
        kb::readIniValue(ini, QStringLiteral("SYSTEM"), QStringLiteral("VERSION"), kb::EnvIniSizeLimit, true).value_or(QString()));
}

// A missing PREFECTURE value is accepted; one that is present must equal the edition word exactly,
// letter case included.
bool editionAccepted(const QString &installFolder)
{
    const QString ini = fileInFolder(exeFolder(installFolder), QStringLiteral("バージョン.ini"));
    const std::optional<QString> word =
        kb::readIniValue(ini, QStringLiteral("SYSTEM"), QStringLiteral("PREFECTURE"), kb::EnvIniSizeLimit);
    return !word || *word == QLatin1String(kb::setup::EditionWord);
}

// Applies the due migrations to one month database in a single transaction, so the file ends up
// either fully migrated and checked or as it was. The month is read first because the steps work
// with it through the context.
DatabaseOutcome migrateMonthDatabase(const QString &path, int installedVersion, const DatabaseHooks &hooks)
{
    return guarded(path, [&] {
        kb::Database db;
        db.open(path, kb::databasePassword(), kb::Database::OpenMode::ReadWrite);
        QDate month;
        {
            // The inner block destroys this statement before the write transaction below begins.
            kb::Statement monthRow = db.prepare(QStringLiteral("SELECT [月度] FROM [M_管理]"));
            if (!monthRow.step())
                throw MigrationFailure(QStringLiteral("管理マスタ（M_管理）に行がありません。"), ErrorMode::RunHandler);
            month = monthRow.date(0);
        }
        if (!month.isValid())
            throw MigrationFailure(QStringLiteral("管理マスタ（M_管理）の月度が日付ではありません。"), ErrorMode::RunHandler);

        kb::WriteTransaction tx(db);
        MigrationContext context(tx, month);
        for (const MigrationStep &step : migrationsDue(installedVersion)) {
            // Called inside the transaction, so an exception of the guarded kinds from the hook
            // also undoes the steps already run on this database.
            if (hooks.beforeMigration)
                hooks.beforeMigration(db, path, step.name);
            step.run(context);
        }
        // Checked before the commit: a layout or view that does not match throws, and the
        // migration is rolled back rather than kept. The check also runs when no migration was
        // due.
        checkLayout(db, kb::schema::monthTableDeclarations(), kb::schema::monthViewDefinitions());
        validateViews(db, kb::schema::monthViewDefinitions());
        context.requireTransaction();
        tx.commit();
    });
}

// Goes through the folders under Data in name order, each database in its own transaction, and
// stops at the first failure or stop. Months finished by then stay migrated. With no month
// database at all the result is ok and unchanged.
DatabaseOutcome migrateMonthDatabases(const QString &installFolder, int installedVersion, const DatabaseHooks &hooks)
{
    const QString data = installFolder + QStringLiteral("/Data");
    QDir dir(data);
    if (!dir.exists() || !dir.isReadable())
        return failure(data, QStringLiteral("フォルダ %1 を読めません。").arg(data));
    // An installation laid out by an earlier release may have its patient
    // files readable by every account: owner-only first, so that the journals
    // of the migrations are too.
    kb::setup::protectPatientFiles(installFolder);
    const QString fileName = QString::fromUtf16(kb::schema::MonthDatabaseFileName);
    bool changed = false;
    for (const QString &folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = data + u'/' + folder + u'/' + fileName;
        // A folder without a month database is no error and is passed over.
        if (!QFileInfo(path).isFile())
            continue;
        if (hooks.status)
            hooks.status(QStringLiteral("※※　データベース 更新中(%1)　※※").arg(QDir::toNativeSeparators(data + u'/' + folder)));
        // Asked before each database, as a program may have started while the one before was being
        // migrated.
        if (std::optional<DatabaseOutcome> stopped = stoppedBefore(path, hooks, changed))
            return *stopped;
        DatabaseOutcome outcome = migrateMonthDatabase(path, installedVersion, hooks);
        // Counts the databases before this one, since a failure here was rolled back. If the first
        // of three months fails, changed is false; if the second fails, it is true.
        outcome.changed = changed;
        if (!outcome.ok)
            return outcome;
        changed = true;
    }
    DatabaseOutcome done;
    done.changed = changed;
    return done;
}

// Unlike the month databases, this one is opened without a password and has no numbered
// migrations: the same update is made on each run, and repeating it gives the same values.
DatabaseOutcome updateFormStyleDatabase(const QString &installFolder)
{
    const QString path = formStylePath(installFolder);
    return guarded(path, [&] {
        kb::Database db;
        db.open(path, std::nullopt, kb::Database::OpenMode::ReadWrite);
        kb::WriteTransaction tx(db);
        checkLayout(db, kb::schema::formStyleTableDeclarations(), {});
        // There is no WHERE, so the value is set in each row of the table.
        db.exec(QStringLiteral("UPDATE [M_様式設定] SET [ﾚｾﾌﾟﾄ様式]=?"), 1);
        tx.commit();
    });
}

// Adds defaults for keys that are missing and leaves present ones alone. A failed write is shown
// in a box but returns no error, so the run goes on to the form style database.
void writeMarginDefaults(const QString &installFolder, QWidget *parent)
{
    const QString ini = fileInFolder(exeFolder(installFolder), QStringLiteral("印字位置.INI"));
    auto missing = [&ini](const QString &section, const QString &key) {
        return !kb::readIniValue(ini, section, key, kb::MarginIniSizeLimit);
    };
    auto write = [&ini, parent](const QString &section, const QString &key, const QString &value) {
        if (!kb::ini::writeProfileString(section, key, value, ini))
            MessageService::show(QStringLiteral("INIファイル初期化に失敗しました。"), QStringLiteral("初期化失敗"),
                                 MsgIcon::Critical, MsgButtons::Ok, 1, parent);
    };
    // DAY decides for the pair: where it is missing, DAY=2 and MONTH=1 are both written; where it
    // is present, neither is.
    if (missing(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"))) {
        write(QStringLiteral("保険請求端数処理"), QStringLiteral("DAY"), QStringLiteral("2"));
        write(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), QStringLiteral("1"));
    }
    for (const QString &section : {QStringLiteral("期末繰越"), QStringLiteral("まる福施術所名")}) {
        if (missing(section, QStringLiteral("PRINT")))
            write(section, QStringLiteral("PRINT"), QStringLiteral("0"));
    }
}

// Copies one file through a temporary one that replaces the target on commit, so a failure while
// copying leaves the old target whole. On failure it returns false and fills in error, which may
// be null.
bool installFile(const QString &source, const QString &targetFolder, QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(source);
    const QString target = targetFolder + u'/' + info.fileName();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
    QSaveFile out(target);
    // Without this, QSaveFile could write straight into the target where it cannot create a
    // temporary file, and an interrupted copy would leave it cut short.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    while (!in.atEnd()) {
        // Reads at most 1 MiB (1 << 20 bytes) at a time, so memory use does not grow with the
        // file: 2.5 MiB takes three reads.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            return fail(QStringLiteral("%1: %2").arg(source, in.errorString()));
        if (out.write(chunk) != chunk.size())
            return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    }
    if (!out.commit())
        return fail(QStringLiteral("%1: %2").arg(target, out.errorString()));
    // Takes over the source's permissions and adds reading and writing for the owner, so files
    // from a read-only medium can be replaced later: 0444 becomes 0644.
    QFile::setPermissions(target, info.permissions() | QFile::ReadOwner | QFile::WriteOwner);
    // The same file under a name that differs in case only: one remains.
    for (const QString &entry : QDir(targetFolder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        // Done after the commit, so the old spelling goes only once the new file is in place.
        if (entry != info.fileName() && entry.compare(info.fileName(), Qt::CaseInsensitive) == 0
            && !QFile::remove(targetFolder + u'/' + entry))
            return fail(QStringLiteral("%1: cannot remove the old file").arg(targetFolder + u'/' + entry));
    }
    return true;
}

// Copies the three folders in the order listed and stops at the first failure; files already
// installed stay new.
bool copyUpdateFiles(const QString &updaterFolder, const QString &installFolder,
                     const std::function<void(const QString &)> &status, QString *error)
{
    struct Pair
    {
        QString status, source, target;
    };
    const QString system = updaterFolder + QStringLiteral("/System/");
    const Pair pairs[] = {
        {QStringLiteral("※※　Exeプログラム コピー中　※※"), system + QStringLiteral("Exe"), installFolder + QStringLiteral("/Exe")},
        {QStringLiteral("※※　Reportsプログラム コピー中　※※"), system + QStringLiteral("Reports"),
         installFolder + QStringLiteral("/Reports")},
        {QStringLiteral("※※　Reports/Dataプログラム コピー中　※※"), system + QStringLiteral("Reports/データ"),
         installFolder + QStringLiteral("/Reports/データ")},
    };
    for (const Pair &p : pairs) {
        if (status)
            status(p.status);
        const QDir source(p.source);
        if (!source.exists()) {
            if (error)
                *error = QStringLiteral("フォルダ %1 がありません。").arg(p.source);
            return false;
        }
        if (!QDir().mkpath(p.target)) {
            if (error)
                *error = QStringLiteral("フォルダ %1 を作れません。").arg(p.target);
            return false;
        }
        // Lists files, not subfolders, which is why Reports/データ has a pair of its own. A new
        // folder in the update needs a new pair.
        for (const QString &file : source.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
            if (!installFile(p.source + u'/' + file, p.target, error))
                return false;
        }
    }
    return true;
}

// Runs the update from the first question to the closing message. Cancelled comes from one of the
// two questions, before anything is written. After that the order matters: wait for the launcher,
// guard, mark, look for programs, databases, files, and the mark is dropped last.
RunOutcome runUpdate(const RunSettings &s)
{
    auto status = [&s](const QString &text) {
        if (s.hooks.status)
            s.hooks.status(text);
    };
    if (MessageService::show(QStringLiteral("ケルボラ 更新プログラムを開始しますが、よろしいですか？"),
                             QStringLiteral("更新開始"), MsgIcon::Question, MsgButtons::OkCancel, 1, s.parent)
        != MsgResult::Ok)
        return RunOutcome::Cancelled;

    if (s.installFolder.isEmpty() || !QFileInfo(s.installFolder).isDir()) {
        MessageService::show(QStringLiteral("ケルボラ 更新プログラムを 実行出来ません。\r\n"
                                            "ケルボラシステムが正常に動作するか確認して下さい。"),
                             QStringLiteral("更新プログラム実行不可"), MsgIcon::Information, MsgButtons::Ok, 1, s.parent);
        return RunOutcome::NotRunnable;
    }

    const int installed = readInstalledVersion(s.installFolder);
    // Also true for an equal version, so running the same update twice asks again. Cancel ends
    // here; Ok goes through every later stage once more.
    if (installed >= updateVersion()) {
        const QString lines = QStringList{
            QStringLiteral("このコンピュータは、既にバージョンアップされています。"),
            QStringLiteral("（現在のバージョンは、Ver.%1です）").arg(QString::number(installed).mid(2, 6)),
            QString(),
            QStringLiteral("再度、更新プログラム (Ver.250501) を実行しますか？"),
            QStringLiteral("注意：ユーザー登録した値が、初期設定に戻ります。"),
        }.join(QStringLiteral("\r\n"));
        // The version shown above skips the first two digits: 20250501 appears as 250501.
        if (MessageService::show(lines, QStringLiteral("更新確認"), MsgIcon::Exclamation, MsgButtons::OkCancel, 1, s.parent)
            != MsgResult::Ok)
            return RunOutcome::Cancelled;
    }

    speak(s.voice, {QStringLiteral("ケルボラ更新プログラムを実行しています"), QStringLiteral("終了まで　しばらくお待ちください")});
    // The launcher was asked once, at the start; it is not asked again.
    if (s.launcherQuit)
        s.launcherQuit->waitForEnd();
    // Nothing is migrated where a put-back or a replacement of the set-up
    // tool was left half done: the months may stand elsewhere.
    const auto cannotRun = [&](const QString &why) {
        status(QString());
        MessageService::show(QStringLiteral("ケルボラ 更新プログラムを実行できません。\r\n") + why,
                             QStringLiteral("更新プログラム実行不可"), MsgIcon::Exclamation, MsgButtons::Ok, 1, s.parent);
        return RunOutcome::Stopped;
    };
    // The guard every writer holds, first: no set-up command begins a
    // put-back or a replacement between the look at them and the mark.
    InstallationGuard writing;
    if (const std::optional<QString> refused = writing.take(s.installFolder, QStringLiteral("ケルボラ改版")))
        return cannotRun(*refused);
    if (const std::optional<HalfDoneCommand> halfDone = halfDoneCommand(s.installFolder))
        return cannotRun(halfDoneText(s.installFolder, *halfDone, QStringLiteral("\r\n")));
    // The mark first, then the look at the programs: a program that starts
    // from here on finds the mark, or is found.
    UpdateMarkHold mark;
    switch (mark.take(s.installFolder, s.updaterFolder + QStringLiteral("/ケルボラ改版"), false)) {
    case UpdateMarkHold::Taken::Running:
    case UpdateMarkHold::Taken::Refused:
        return cannotRun(updateMarkRefusal(s.installFolder, mark.left()));
    case UpdateMarkHold::Taken::Failed:
        return cannotRun(QStringLiteral("更新中の印を書けません：%1。何も変更していません。").arg(mark.error()));
    case UpdateMarkHold::Taken::Fresh:
    case UpdateMarkHold::Taken::Left:
        break;
    }
    stopAtTestPoint(UpdateStopVariable, "update-marked");
    // A stopped update's mark stays until an update finishes.
    bool changed = mark.left().whole;
    // Drops the mark only if this run changed nothing and no earlier stopped update had left one.
    // Both are held in changed, which is read at the time of the call, so it must be brought up to
    // date first.
    const auto dropUnchanged = [&] {
        if (!changed)
            mark.drop();
    };
    // What the wait left running, and any other program of the installation
    // (one started meanwhile, stopped, or in its start), keeps every file as
    // it is: the programs are named, and the run stops before it changes any.
    // Asked again before each file, as one may start at any moment.
    const auto guard = [&s] { return programsUseInstallation(s.installFolder, QString::fromUtf16(UpdaterCaption)); };
    if (const std::optional<QString> inUse = guard()) {
        dropUnchanged();
        return cannotRun(*inUse);
    }
    // Words the stop by what was done: with nothing changed it is the plain refusal, otherwise the
    // message names the path from which everything is as it was.
    const auto stoppedFor = [&](const QString &inUse, const QString &path) {
        dropUnchanged();
        if (!changed)
            return cannotRun(inUse);
        status(QString());
        MessageService::show(QStringLiteral("ケルボラ 更新プログラムを途中で止めました。\r\n")
                                 + stoppedText(inUse, path, QStringLiteral("\r\n"), QString()),
                             QStringLiteral("更新プログラム中断"), MsgIcon::Exclamation, MsgButtons::Ok, 1, s.parent);
        return RunOutcome::Stopped;
    };

    DatabaseOutcome outcome = migrateDatabases(s.installFolder, installed, guardedHooks(s.hooks, guard),
                                               [&s] { writeMarginDefaults(s.installFolder, s.parent); });
    // Must come before the returns below, since dropUnchanged and stoppedFor both go by this
    // value.
    changed = changed || outcome.changed;
    if (!outcome.inUse.isEmpty())
        return stoppedFor(outcome.inUse, outcome.failedPath);
    // A first month that fails leaves nothing changed, so the mark goes; a failure after a
    // migrated month keeps it.
    if (!outcome.ok) {
        dropUnchanged();
        status(QString());
        showFailure(outcome.message, s.parent);
        return outcome.mode == ErrorMode::StopAndEnd ? RunOutcome::Ended : RunOutcome::Stopped;
    }
    // Asked once more before the files are replaced. The databases are done by now, so changed is
    // true and the mark stays if the run stops here.
    if (const std::optional<QString> inUse = guard())
        return stoppedFor(*inUse, exeFolder(s.installFolder));

    speak(s.voice, {QStringLiteral("ファイルコピーを実行しています"), QStringLiteral("終了まで　もう暫くお待ちください")});
    QString error;
    // The databases are already updated when a copy fails, so this return does not drop the mark.
    if (!copyUpdateFiles(s.updaterFolder, s.installFolder, status, &error)) {
        status(QString());
        showFailure(error, s.parent);
        return RunOutcome::Stopped;
    }
    // Dropped only here, once databases and files are both finished; earlier, programs could start
    // on a half-updated installation.
    mark.drop();
    status(QString());
    MessageService::show(QStringLiteral("ケルボラ 更新プログラムが　完了しました。"), QStringLiteral("更新プログラム完了"),
                         MsgIcon::Information, MsgButtons::Ok, 1, s.parent);
    return RunOutcome::Completed;
}

// Migrates the databases without asking or showing anything, and copies no files. Code 1 is a
// refusal with no change made by this call; code 2 is a failed migration, or a stop after a change
// or on top of an earlier stopped update. Success returns the default result.
DatabasesRun runDatabasePart(const QString &installFolder, const QString &updater, const DatabaseHooks &hooks)
{
    // Nothing is migrated in an installation a put-back or a replacement has
    // left half done (its months may stand elsewhere), nor beside a program
    // of the installation, the updater's window too.
    InstallationGuard writing;
    if (const std::optional<QString> refused =
            writing.take(installFolder, QStringLiteral("%1 --databases").arg(shellQuoted(updater))))
        return {1, *refused};
    if (const std::optional<HalfDoneCommand> halfDone = halfDoneCommand(installFolder))
        return {1, halfDoneText(installFolder, *halfDone, QStringLiteral("\n"))};
    UpdateMarkHold mark;
    switch (mark.take(installFolder, updater, true)) {
    case UpdateMarkHold::Taken::Running:
    case UpdateMarkHold::Taken::Refused:
        return {1, updateMarkRefusal(installFolder, mark.left())};
    case UpdateMarkHold::Taken::Failed:
        return {1, QStringLiteral("更新中の印を書けません：%1。何も変更していません。").arg(mark.error())};
    case UpdateMarkHold::Taken::Fresh:
    case UpdateMarkHold::Taken::Left:
        break;
    }
    stopAtTestPoint(UpdateStopVariable, "update-marked");
    // Read before any work, to remember that an earlier update stopped part way; its mark must
    // then outlive a refusal or failure here.
    const bool leftBefore = mark.left().whole;
    const auto guard = [&installFolder] { return programsUseInstallation(installFolder); };
    if (const std::optional<QString> inUse = guard()) {
        if (!leftBefore)
            mark.drop();
        return {1, *inUse};
    }
    // No margins function is passed, so the margin INI is left alone and a failed form style
    // update does not count as a change by itself.
    const DatabaseOutcome outcome =
        migrateDatabases(installFolder, readInstalledVersion(installFolder), guardedHooks(hooks, guard));
    if (outcome.ok) {
        mark.drop();
        return {};
    }
    const bool changed = leftBefore || outcome.changed;
    if (!changed)
        mark.drop();
    // A program in use gets its own text: the guard's words alone if nothing has changed,
    // otherwise with the path reached and the command to run again, marked as databases only.
    if (!outcome.inUse.isEmpty()) {
        if (!changed)
            return {1, outcome.inUse};
        UpdateMark again;
        again.updater = updater;
        again.databasesOnly = true;
        return {2, stoppedText(outcome.inUse, outcome.failedPath, QStringLiteral("\n"), updateAgainCommand(installFolder, again))};
    }
    // Code 2 is also returned when the first database failed and was rolled back; the mark has
    // then been dropped, unless one was left from before.
    return {2, QStringLiteral("%1: %2").arg(outcome.failedPath, outcome.message)};
}

} // namespace kb::updater

#include "schema/setup/setup.h"
#include "schema/setup/interruptsheld.h"
#include "common/installationguard.h"
#include "platform/heldfile.h"
#include "schema/setup/practicecopy.h"

#include "common/halfdone.h"
#include "common/updatemark.h"
#include "common/monthdb.h"
#include "common/programs.h"
#include "common/workfile.h"
#include "platform/database.h"
#include "platform/installsettings.h"
#include "platform/ownerfiles.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"
#include "schema/demo.h"
#include "schema/schema.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kb::setup {

namespace {

// The printed forms whose four margins 印字位置.INI holds.
const char *const FormSections[] = {
    "施術録(表面)", "施術録(裏面)", "レセプト", "まる福", "往療内訳表", "状態記入書",
    "一部負担金明細書", "領収書", "施術報告書", "総括表", "後高・申請集計表", "国保・申請集計表",
    "国保連合・総集計表", "総括票（Ⅰ）", "総括票（Ⅱ）", "同意書",
};

struct IniSection
{
    QString name;
    QList<std::pair<QString, QString>> keys;
};

void writeIni(const QString &path, const QList<IniSection> &sections)
{
    QByteArray text;
    for (const IniSection &s : sections) {
        text += '[' + s.name.toUtf8() + "]\r\n";
        for (const auto &[key, value] : s.keys)
            text += key.toUtf8() + '=' + value.toUtf8() + "\r\n";
        text += "\r\n";
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("%1 を書き込めません").arg(path).toStdString());
}

void writeInis(const QString &exe, const QDate &month)
{
    writeIni(exe + QStringLiteral("/環境設定.INI"),
             {{QStringLiteral("DATASOURCE"), {{QStringLiteral("NAME"), month.toString(QStringLiteral("yyyyMM"))}}},
              {QStringLiteral("PERSON"), {{QStringLiteral("NO"), QString::number(kb::schema::DemoInstitutionId)}}}});

    QList<IniSection> margins = {
        {QStringLiteral("保険請求端数処理"), {{QStringLiteral("DAY"), QStringLiteral("2")}, {QStringLiteral("MONTH"), QStringLiteral("1")}}},
        {QStringLiteral("期末繰越"), {{QStringLiteral("PRINT"), QStringLiteral("0")}}},
        {QStringLiteral("まる福施術所名"), {{QStringLiteral("PRINT"), QStringLiteral("0")}}},
        {QStringLiteral("申請者名"), {{QStringLiteral("PRINT"), QStringLiteral("0")}}},
    };
    for (const char *section : FormSections) {
        margins.append({QString::fromUtf8(section),
                        {{QStringLiteral("TOPMARGIN"), QStringLiteral("0.00")},
                         {QStringLiteral("LEFTMARGIN"), QStringLiteral("0.00")},
                         {QStringLiteral("BOTTOMMARGIN"), QStringLiteral("0.00")},
                         {QStringLiteral("RIGHTMARGIN"), QStringLiteral("0.00")}}});
    }
    writeIni(exe + QStringLiteral("/印字位置.INI"), margins);

    writeIni(exe + QStringLiteral("/バージョン.ini"),
             {{QStringLiteral("SYSTEM"), {{QStringLiteral("VERSION"), QString::fromLatin1(InstalledVersion)},
                                          {QStringLiteral("PREFECTURE"), QString::fromLatin1(EditionWord)}}}});
}

void makePath(const QString &path)
{
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("フォルダ %1 を作れません").arg(path).toStdString());
}

// A folder that holds patient data: readable by its owner only.
void makePrivatePath(const QString &path)
{
    if (!makeOwnerOnlyFolder(path))
        throw std::runtime_error(QStringLiteral("本人だけが読めるフォルダ %1 を作れません").arg(path).toStdString());
}

// The work database: a copy of its template, readable by its owner only from
// the start, since lists and prints fill it with patient names and illnesses.
void copyPrivateFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    QString why;
    if (!copyOwnerOnly(from, to, &why))
        throw std::runtime_error(QStringLiteral("%1 を %2 に写せません（%3）").arg(from, to, why).toStdString());
}

// Written beside its target and renamed over it: a program started
// meanwhile runs, and a print reads, the whole old file or the whole new one.
void copyFile(const QString &from, const QString &to)
{
    const QString fresh = QFileInfo(to).absolutePath() + QStringLiteral("/.") + QFileInfo(to).fileName() + QStringLiteral(".new");
    QFile::remove(fresh);
    if (!QFile::copy(from, fresh)
        || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(to).constData()) != 0) {
        QFile::remove(fresh);
        throw std::runtime_error(QStringLiteral("%1 を %2 に写せません").arg(from, to).toStdString());
    }
}

// Copies every file below `from` into `to`, keeping subfolders (Reports/データ).
void copyTree(const QString &from, const QString &to)
{
    // Resolved first: file paths relative to a relative base would keep the
    // base's own name below `to`.
    const QDir base(QFileInfo(from).absoluteFilePath());
    QDirIterator it(base.path(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + base.relativeFilePath(file);
        makePath(QFileInfo(target).absolutePath());
        copyFile(file, target);
    }
}

// Copies the executables found directly in `from` (built programs) into `to`.
// The updater is left out: it runs from an update folder, beside its System/.
void copyPrograms(const QString &from, const QString &to)
{
    const QFileInfoList files = QDir(from).entryInfoList(QDir::Files | QDir::Executable);
    for (const QFileInfo &info : files) {
        if (info.fileName() != QString::fromUtf8(UpdaterProgramName))
            copyFile(info.absoluteFilePath(), to + u'/' + info.fileName());
    }
}

void createPlainDatabase(const QString &path, void (*create)(kb::Database &))
{
    kb::Database db;
    db.open(path, std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    create(db);
    db.close();
}

QString monthPath(const QString &installFolder, const QDate &month)
{
    return installFolder + QStringLiteral("/Data/") + month.toString(QStringLiteral("yyyyMM"));
}

bool isEmptyFolder(const QString &folder)
{
    return QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

Result refuse(const QString &why)
{
    return {false, why, 1};
}

bool existsHere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What a replacement is about to do, in its journal beside the
// installation before the list is written into the old one.
struct ForceJournal
{
    QString target;   // the installation replaced
    QString kept;     // where the old one goes
    QString staging;  // where the new one is built
    QString tool;     // the set-up tool that runs it
    QByteArray list;  // the SHA-256 of the list written into the old installation, empty until it is written
    bool registerPath = false; // whether it records the folder in the ApplicationPath setting

    QByteArray text() const
    {
        const QJsonObject object{{QStringLiteral("target"), target},
                                 {QStringLiteral("kept"), kept},
                                 {QStringLiteral("staging"), staging},
                                 {QStringLiteral("tool"), tool},
                                 {QStringLiteral("list"), QString::fromLatin1(list)},
                                 {QStringLiteral("register"), registerPath}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }

    // The line added once the list is written.
    static QByteArray listLine(const QByteArray &sum) { return "list " + sum + '\n'; }

    static std::optional<ForceJournal> parse(const QByteArray &bytes)
    {
        QJsonParseError error;
        const QList<QByteArray> lines = bytes.split('\n');
        const QJsonDocument document = QJsonDocument::fromJson(lines.value(0), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject o = document.object();
        ForceJournal j{o.value(QStringLiteral("target")).toString(), o.value(QStringLiteral("kept")).toString(),
                       o.value(QStringLiteral("staging")).toString(), o.value(QStringLiteral("tool")).toString(),
                       o.value(QStringLiteral("list")).toString().toLatin1(), o.value(QStringLiteral("register")).toBool()};
        if (j.target.isEmpty() || j.kept.isEmpty())
            return std::nullopt;
        for (const QByteArray &line : lines) {
            if (line.startsWith("list "))
                j.list = line.mid(5);
        }
        return j;
    }
};

// Removes the list a replacement wrote into `folder`, where it is still the
// one its journal names (never one written since, or the practice's).
void removeListWritten(const QString &folder, const QByteArray &sum)
{
    const QString list = folder + u'/' + QLatin1String(CopyListName);
    QFile file(list);
    if (sum.isEmpty() || QFileInfo(list).isSymLink() || !file.open(QIODevice::ReadOnly))
        return;
    if (QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex() == sum) {
        file.close();
        QFile::remove(list);
        kb::syncToDisk(folder);
    }
}

// A staging folder is recognised by this marker, which holds the process ID
// of the run that made it; the folder name alone is never enough.
constexpr char StagingPrefix[] = ".kerbora-setup-";
constexpr char StagingMarker[] = ".kerbora-setup-staging";

bool writeStagingMarker(const QString &folder)
{
    QFile marker(folder + u'/' + QLatin1String(StagingMarker));
    return marker.open(QIODevice::WriteOnly)
        && marker.write(QByteArray::number(QCoreApplication::applicationPid())) > 0;
}

// Whether `folder` carries the staging marker of a run that has ended.
bool isMarkedByAnEndedRun(const QString &folder)
{
    QFile marker(folder + u'/' + QLatin1String(StagingMarker));
    if (!marker.open(QIODevice::ReadOnly))
        return false; // not one of ours
    bool ok = false;
    const qint64 pid = marker.readAll().trimmed().toLongLong(&ok);
    return ok && !kb::processLives(pid);
}

// Removes a folder that carries the staging marker, the marker last: a run
// killed on the way leaves a folder that is still recognised as a leftover.
bool removeMarkedFolder(const QString &folder)
{
    bool ok = true;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == QLatin1String(StagingMarker))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            ok = QDir(entry.absoluteFilePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(entry.absoluteFilePath()) && ok;
    }
    return ok && QFile::remove(folder + u'/' + QLatin1String(StagingMarker)) && QDir().rmdir(folder);
}

// While a run builds, Ctrl-C or a kill removes its staging folder before the
// process ends. The path is kept in a fixed buffer so that the handler needs
// nothing but system calls.
char g_stagingPath[4096];

#ifdef Q_OS_UNIX
extern "C" void removeStagingAndExit(int signal)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/rm", "rm", "-rf", "--", g_stagingPath, static_cast<char *>(nullptr));
        ::_exit(127);
    }
    if (child > 0) {
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    ::_exit(128 + signal);
}
#endif

class StagingGuard
{
public:
    explicit StagingGuard(const QString &folder)
    {
#ifdef Q_OS_UNIX
        const QByteArray path = QFile::encodeName(folder);
        if (path.size() >= static_cast<qsizetype>(sizeof g_stagingPath))
            return;
        std::memcpy(g_stagingPath, path.constData(), static_cast<size_t>(path.size()) + 1);
        struct sigaction action = {};
        action.sa_handler = removeStagingAndExit;
        sigemptyset(&action.sa_mask);
        for (int i = 0; i < 3; ++i)
            ::sigaction(Signals[i], &action, &m_previous[i]);
        m_armed = true;
#else
        Q_UNUSED(folder);
#endif
    }
    ~StagingGuard()
    {
#ifdef Q_OS_UNIX
        if (!m_armed)
            return;
        for (int i = 0; i < 3; ++i)
            ::sigaction(Signals[i], &m_previous[i], nullptr);
        g_stagingPath[0] = 0;
#endif
    }
    StagingGuard(const StagingGuard &) = delete;
    StagingGuard &operator=(const StagingGuard &) = delete;

private:
#ifdef Q_OS_UNIX
    static constexpr int Signals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_previous[3] = {};
    bool m_armed = false;
#endif
};

// Where a replaced installation is kept: a dated folder beside it, named
// after it ("ケルボラ-置き換え前-20261216-140500").
QString keptFolderFor(const QString &target)
{
    const QString stem = target + QStringLiteral("-置き換え前-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString folder = stem;
    for (int n = 2; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = stem + u'-' + QString::number(n);
    return folder;
}

// What a replacement does once the new installation stands in place: the
// staging marker it brought goes, the installation is an ordinary folder
// with its patient files owner-only, and so is the old one kept beside it.
void settleReplacement(const QString &target, const QString &kept)
{
    QFile::remove(target + u'/' + QLatin1String(StagingMarker));
    kb::syncToDisk(QFileInfo(target).absolutePath());
    // The staging folder was private; the installation is an ordinary folder.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
    protectPatientFiles(target);
    if (!kept.isEmpty())
        kb::makeOwnerOnly(kept);
}

// Where the old installation is and how its data come back, for the message.
QString keptNote(const QString &target, const QString &kept, bool listed, const QString &why)
{
    return QStringLiteral("それまでのインストールは、患者・月度のデータごと %1 に移して残しました。").arg(kept)
           + (listed ? QStringLiteral("そのデータを新しいインストールに戻すには、次を実行してください：\n  %1")
                           .arg(putBackCommand(target, kept))
                     : QStringLiteral("（写しの一覧を書けませんでした：%1）").arg(why))
           + QStringLiteral("\nそのフォルダには患者の情報が入っています。要らなくなったら消してください。");
}

QString registeredNote(const QString &target, bool *ok)
{
    *ok = kb::writeApplicationPathSetting(QDir::toNativeSeparators(target) + QDir::separator());
    return *ok ? QStringLiteral("\n設定の ApplicationPath がこのフォルダを指すようにしました。")
               : QStringLiteral("\nただし、設定の ApplicationPath にこのフォルダを記録できませんでした。");
}

// --check-closed: a folder that is no installation, or one that a put-back
// or a replacement has left half done, is refused before the programs are asked.
Result checkClosedCommand(const QString &installFolder)
{
    const QString root = kb::folderPath(installFolder);
    if (root.isEmpty())
        return refuse(QStringLiteral("インストールフォルダが指定されていません。"));
    if (const std::optional<kb::HalfDoneCommand> halfDone = kb::halfDoneCommand(root))
        return refuse(kb::halfDoneText(root, *halfDone, QStringLiteral("\n")));
    if (!existsHere(root))
        return refuse(QStringLiteral("%1 がありません。インストールフォルダの名前が合っているかを確かめてください。").arg(root));
    if (!isInstallation(root))
        return refuse(QStringLiteral("%1 はケルボラのインストールフォルダではありません（Exe/環境設定.INI も Data フォルダもありません）。"
                                     "インストールフォルダを指定してください。").arg(root));
    return checkProgramsClosed(root);
}

// --recover: the guard alone, which finishes or undoes what was stopped.
Result recoverCommand(const QString &installFolder)
{
    const QString root = kb::folderPath(installFolder);
    if (root.isEmpty())
        return refuse(QStringLiteral("インストールフォルダが指定されていません。"));
    // The updater's half-done update is finished by the updater alone.
    if (const std::optional<kb::UpdateMark> mark = kb::updateMark(root))
        return refuse(kb::updateMarkRefusal(root, *mark));
    if (!kb::halfDoneCommand(root))
        return {true, QStringLiteral("%1 には、途中で止まった書き戻し（--put-back）も置き換え（--force）もありません。何も変更していません。")
                          .arg(root), 0};
    QString recovered;
    if (std::optional<Result> refused = guardInstallation(root, &recovered))
        return *refused;
    return {true, recovered.trimmed(), 0};
}

} // namespace

std::optional<QDate> parseMonthFolder(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d{4})(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    if (year < 1989 || year > 2099 || month < 1 || month > 12)
        return std::nullopt;
    return QDate(year, month, 1);
}

bool isInstallation(const QString &folder)
{
    // One whose put-back was stopped half-way may lack both until its
    // journal is undone.
    return QFileInfo::exists(folder + QStringLiteral("/Exe/環境設定.INI"))
        || QFileInfo(folder + QStringLiteral("/Data")).isDir() || kb::halfDoneCommand(folder).has_value();
}

void createMonthFolder(const QString &installFolder, const QDate &month, bool demo, const QDate &currentMonth)
{
    const QString folder = monthPath(installFolder, month);
    makePrivatePath(folder);
    kb::Database db;
    db.open(folder + u'/' + QString::fromUtf16(kb::schema::MonthDatabaseFileName), kb::databasePassword(),
            kb::Database::OpenMode::ReadWriteCreate);
    kb::schema::createMonthDatabase(db, month);
    if (demo)
        kb::schema::addDemoPractice(db, month, currentMonth);
    db.close();
}

void buildInstallation(const QString &folder, const Options &options, const QDate &month)
{
    const QString exe = folder + QStringLiteral("/Exe");
    makePath(exe);
    makePath(folder + QStringLiteral("/Reports/データ"));
    makePrivatePath(folder + QStringLiteral("/Data"));

    writeInis(exe, month);

    const QString zwork = exe + u'/' + QString::fromUtf16(kb::schema::WorkTemplateFileName);
    createPlainDatabase(zwork, kb::schema::createWorkTemplate);
    const QString work = exe + u'/' + QString::fromUtf16(kb::schema::WorkDatabaseFileName);
    copyPrivateFile(zwork, work);
    createPlainDatabase(exe + u'/' + QString::fromUtf16(kb::schema::FormStyleDatabaseFileName),
                        kb::schema::createFormStyleDatabase);

    {
        kb::Database postal;
        postal.open(exe + u'/' + QString::fromUtf16(kb::schema::PostalDatabaseFileName), std::nullopt,
                    kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createPostalDatabase(postal);
        if (options.postalFile.isEmpty()) {
            kb::schema::installPostalSample(postal);
        } else {
            QString why;
            if (kb::schema::importPostalCsv(postal, options.postalFile, &why) < 0)
                throw std::runtime_error(why.toStdString());
        }
        postal.close();
    }

    if (!options.reportsFolder.isEmpty())
        copyTree(options.reportsFolder, folder + QStringLiteral("/Reports"));
    if (!options.programsFolder.isEmpty())
        copyPrograms(options.programsFolder, exe);

    if (options.demo) {
        for (int back = 2; back >= 0; --back)
            createMonthFolder(folder, month.addMonths(-back), true, month);
    } else {
        createMonthFolder(folder, month, false, month);
    }
}

Result refreshWorkTemplates(const QString &installFolder, const QString &programsFolder, const QString &reportsFolder)
{
    const QString root = kb::folderPath(installFolder);
    const QString exe = root + QStringLiteral("/Exe");
    const QString noInstallation =
        QStringLiteral("%1 にはケルボラのインストールがありません。インストールフォルダを指定してください。何も変更していません。").arg(root);
    // One that a command stopped half-way may lack its Exe/ until the guard
    // finishes or undoes that command.
    const bool halfDone = kb::halfDoneCommand(root).has_value();
    if (!halfDone && (!isInstallation(root) || !QFileInfo(exe).isDir()))
        return refuse(noInstallation);
    // Work.mdb is replaced only where no program can be holding it.
    QString recovered;
    if (std::optional<Result> refused = guardInstallation(root, &recovered))
        return *refused;
    if (halfDone && (!isInstallation(root) || !QFileInfo(exe).isDir()))
        return refuse(recovered + noInstallation);
    // The build's programs and report templates, under the same guard.
    QString installed;
    try {
        if (!programsFolder.isEmpty()) {
            copyPrograms(programsFolder, exe);
            installed += QStringLiteral("%1 のプログラムを %2 に入れました。").arg(programsFolder, exe);
        }
        if (!reportsFolder.isEmpty()) {
            copyTree(reportsFolder, root + QStringLiteral("/Reports"));
            installed += QStringLiteral("%1 の帳票のひな形を %2/Reports に入れました。").arg(reportsFolder, root);
        }
    } catch (const std::exception &e) {
        return {false, recovered + installed + QString::fromUtf8(e.what()) + QStringLiteral("。作業用データベースは変更していません。"), 2};
    }
    recovered += installed.isEmpty() ? QString() : installed + u'\n';

    const QString zwork = exe + u'/' + QString::fromUtf16(kb::schema::WorkTemplateFileName);
    const QString work = exe + u'/' + QString::fromUtf16(kb::schema::WorkDatabaseFileName);
    const QString fresh = zwork + QStringLiteral(".new");
    const QString freshWork = work + QStringLiteral(".new");
    try {
        QFile::remove(fresh);
        QFile::remove(freshWork);
        createPlainDatabase(fresh, kb::schema::createWorkTemplate);
        copyPrivateFile(fresh, freshWork);
    } catch (const std::exception &e) {
        QFile::remove(fresh);
        QFile::remove(freshWork);
        const kb::DbError *db = dynamic_cast<const kb::DbError *>(&e);
        return {false, recovered + QStringLiteral("作業用データベースを作れませんでした（%1）。何も変更していません。")
                                       .arg(db ? db->message() : QString::fromUtf8(e.what())), 2};
    }
    // std::rename replaces the old file in one step, so the template is
    // always whole, the old one or the new.
    if (std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(zwork).constData()) != 0) {
        QFile::remove(fresh);
        QFile::remove(freshWork);
        return {false, recovered + QStringLiteral("%1 を置き換えられません。何も変更していません。").arg(zwork), 2};
    }
    // A program started while the template was built: Work.mdb follows the
    // launcher's rule, the file that running programs hold stays, or what
    // they are about to save would be refused. One in the middle of its
    // start (its registration's lock held) opens it next.
    QStringList holding = kb::runningWorkDatabaseHolders(root);
    for (const kb::RegistrationLockHolder &starting : kb::registeringSystemPrograms(root)) {
        if (!holding.contains(starting.caption))
            holding.append(starting.caption);
    }
    if (kb::workDatabaseIsHeld(root, holding)) {
        QFile::remove(freshWork);
        return {true, recovered + QStringLiteral("%1 の作業用データベースのひな形（ZWork.mdb）を作り直しました。Work.mdb は"
                                                 "起動中のプログラム（%2）が使っているため、そのままにしました。それらを閉じてから"
                                                 "ケルボラを起動すると、ひな形から作り直されます。")
                                      .arg(root, holding.join(QStringLiteral("、"))), 0};
    }
    QString journalError;
    if (!kb::removeJournalFiles(work, &journalError)) {
        QFile::remove(freshWork);
        return {false, recovered + QStringLiteral("ひな形は作り直しましたが、%1 を置き換えられません（%2）。"
                                                  "ケルボラを閉じてから、もう一度実行してください。")
                                       .arg(work, journalError.replace(QStringLiteral("\r\n"), QStringLiteral(" "))), 2};
    }
    if (std::rename(QFile::encodeName(freshWork).constData(), QFile::encodeName(work).constData()) != 0) {
        QFile::remove(freshWork);
        return {false, recovered + QStringLiteral("ひな形は作り直しましたが、%1 を置き換えられません。"
                                                  "ケルボラを起動すると、ひな形から作り直されます。").arg(work), 2};
    }
    makeOwnerOnly(work);
    return {true, recovered + QStringLiteral("%1 の作業用データベース（ZWork.mdb と Work.mdb）を作り直しました。").arg(root), 0};
}

Result checkProgramsClosed(const QString &installFolder)
{
    if (const std::optional<QString> inUse = kb::installationInUse(installFolder))
        return refuse(*inUse);
    return {true, QString(), 0};
}

std::optional<Result> guardInstallation(const QString &installFolder, QString *recovered)
{
    const QString root = kb::folderPath(installFolder);
    const Result closed = checkProgramsClosed(root);
    if (!closed.ok)
        return closed;
    QString forceNote;
    if (std::optional<Result> refused = undoStoppedForce(root, &forceNote))
        return refused;
    const QString forceLine = forceNote.isEmpty() ? QString() : forceNote + u'\n';
    QString note;
    if (std::optional<Result> refused = undoStoppedPutBack(root, &note))
        return Result{false, forceLine + refused->message, refused->exitCode};
    if (recovered)
        *recovered = forceLine + (note.isEmpty() ? QString() : note + u'\n');
    return std::nullopt;
}

std::optional<Result> undoStoppedForce(const QString &installFolder, QString *note)
{
    // Found beside the installation, or through the guard it left inside it
    // (the folder asked about may be a second mount of it).
    // (An empty one beside it, which a replacement stopped as it made it
    // left, is taken below only to go.)
    const std::optional<kb::HalfDoneCommand> found = kb::halfDoneCommand(installFolder);
    const bool named = found && found->kind == kb::HalfDoneCommand::Kind::Force;
    const QString target = named ? found->target : kb::folderPath(installFolder);
    const QString path = named ? found->journal : kb::forceJournalPath(target);
    // Held while that replacement runs; taken here until this is done.
    kb::HeldFile file;
    switch (file.take(path, false)) {
    case kb::HeldFile::Taken::None:
        return std::nullopt;
    case kb::HeldFile::Taken::Failed:
        return refuse(QStringLiteral("途中で止まった置き換えの記録 %1 を読めません（%2）。何も変更していません。").arg(path, file.error()));
    case kb::HeldFile::Taken::Running:
        return refuse(QStringLiteral("%1 の置き換え（--force）が実行中です%2。終わるのを待ってから、もう一度実行してください。何も変更していません。")
                          .arg(target, kb::heldFileHolderNote(file.left())));
    case kb::HeldFile::Taken::Fresh:
    case kb::HeldFile::Taken::Left:
        break;
    }
    const std::optional<ForceJournal> journal = ForceJournal::parse(file.left().text);
    if (!journal || kb::folderPath(journal->target) != target)
        return refuse(QStringLiteral("途中で止まった置き換えの記録 %1 が壊れています。何も変更していません。").arg(path));
    const bool targetThere = existsHere(target);
    const bool keptThere = existsHere(journal->kept);
    const QString stopped = QStringLiteral("%1 の置き換え（--force）が途中で止まっていました").arg(target);
    const QString undone = QStringLiteral("%1 の置き換え（--force）が途中で止まっていたため、置き換える前の状態に戻しました。").arg(target);
    QString done;
    if (targetThere && keptThere) {
        // The new installation stood in place: the replacement is finished.
        settleReplacement(target, journal->kept);
        bool registered = true;
        const QString pathNote = journal->registerPath ? registeredNote(target, &registered) : QString();
        done = stopped + QStringLiteral("が、新しいインストールは置き終えていたため、置き換えを仕上げました。")
               + keptNote(target, journal->kept, existsHere(journal->kept + u'/' + QLatin1String(CopyListName)),
                          QStringLiteral("一覧がありません"))
               + pathNote;
    } else if (keptThere) {
        // Stopped between its renames: the old installation goes back.
        if (!QDir().rename(journal->kept, target))
            return Result{false,
                          stopped + QStringLiteral("が、%1 を %2 に戻せません。記録 %3 は残しています。原因を取り除いてから、次を実行してください：\n  %4")
                                        .arg(journal->kept, target, path, recoverCommandFor(target)),
                          2};
        kb::syncToDisk(QFileInfo(target).absolutePath());
        removeListWritten(target, journal->list);
        done = undone;
    } else if (targetThere) {
        // Stopped before the old installation moved: only its list goes.
        removeListWritten(target, journal->list);
        done = undone;
    } else {
        return Result{false,
                      stopped + QStringLiteral("が、%1 も %2 もありません。記録 %3 は残しています。それまでのインストールを探して %1 に置いてから、次を実行してください：\n  %4")
                                    .arg(target, journal->kept, path, recoverCommandFor(target)),
                      2};
    }
    // The new installation, built but never put in place (or gone), goes with
    // the journal: it never held anything of the practice.
    if (const QString parent = QFileInfo(target).absolutePath(); QFileInfo(parent).isDir())
        removeStaleStagingFolders(parent);
    // The guard the stopped run held went with the old installation.
    kb::removeLeftGuard(target);
    kb::removeLeftGuard(journal->kept);
    file.drop();
    if (note)
        *note = done;
    return std::nullopt;
}

QString runningTool()
{
    if (!QCoreApplication::instance())
        return QString();
    const QString path = QCoreApplication::applicationFilePath();
    return QFileInfo(path).fileName() == QLatin1String("kerbora-setup") ? path : QString();
}

QString recoverCommandFor(const QString &installFolder)
{
    kb::HalfDoneCommand command;
    command.tool = runningTool();
    return kb::recoverCommand(installFolder, command);
}

void stopPointForTests(const char *point)
{
    kb::stopAtTestPoint("KERBORA_SETUP_STOP_AT", point);
}

namespace {

// The option that changes the installation, as a person typed it: the
// guard's holder is named by it.
QString writerCommand(const Options &options)
{
    QString option;
    if (options.recover)
        option = QStringLiteral("--recover");
    else if (options.refreshWork)
        option = QStringLiteral("--refresh-work");
    else if (options.copyAwayGiven)
        option = QStringLiteral("--copy-away");
    else if (options.putBackGiven)
        option = QStringLiteral("--put-back");
    else if (options.force)
        option = QStringLiteral("--force");
    return option.isEmpty() ? QString() : QStringLiteral("kerbora-setup %1").arg(option);
}

Result runOn(const Options &options, kb::InstallationGuard &guard);

} // namespace

Result run(const Options &given)
{
    // A folder named with a trailing separator ("$HOME/ケルボラ/"), from
    // another folder, or through a link is the same folder, for every option.
    Options options = given;
    options.installFolder = kb::folderPath(options.installFolder);
    options.copyAwayTo = kb::folderPath(options.copyAwayTo);
    options.putBackFrom = kb::folderPath(options.putBackFrom);
    // Every option that changes the installation holds its guard for its
    // whole run: no program starts and no other writer begins meanwhile.
    kb::InstallationGuard guard;
    Result result;
    const QString writer = options.checkClosed ? QString() : writerCommand(options);
    if (const std::optional<QString> refused = writer.isEmpty() ? std::nullopt : guard.take(options.installFolder, writer))
        result = refuse(*refused);
    else
        result = runOn(options, guard);
    // What was done was done to the folder the link stands for: said so.
    const QString linked = kb::linkedFolderNote(given.installFolder);
    if (!linked.isEmpty() && !result.message.isEmpty())
        result.message = linked + u'\n' + result.message;
    return result;
}

namespace {

Result runOn(const Options &options, kb::InstallationGuard &guard)
{
    if (options.recover)
        return recoverCommand(options.installFolder);
    if (options.checkClosed)
        return checkClosedCommand(options.installFolder);
    if (options.refreshWork) {
        for (const QString &folder : {options.programsFolder, options.reportsFolder}) {
            if (!folder.isEmpty() && !QFileInfo(folder).isDir())
                return refuse(QStringLiteral("フォルダ %1 がありません（--programs と --reports にはフォルダを指定します）。何も変更していません。")
                                  .arg(folder));
        }
        return refreshWorkTemplates(options.installFolder, options.programsFolder, options.reportsFolder);
    }
    if (options.copyAwayGiven)
        return copyAway(options.installFolder, options.copyAwayTo);
    if (options.putBackGiven)
        return putBack(options.putBackFrom, options.installFolder);

    QDate month;
    if (!options.month) {
        const QDate today = QDate::currentDate();
        month = QDate(today.year(), today.month(), 1);
    } else if (const auto parsed = parseMonthFolder(*options.month)) {
        month = *parsed;
    } else {
        return refuse(QStringLiteral("「%1」は月度ではありません。--month には 198901 から 209912 までの月度を "
                                     "yyyymm の形で指定してください（例 202410）。何も変更していません。")
                          .arg(*options.month));
    }
    if (options.installFolder.trimmed().isEmpty())
        return refuse(QStringLiteral("インストールするフォルダが指定されていません。何も変更していません。\n") + usage());
    if (!options.postalFile.isEmpty() && !QFileInfo(options.postalFile).isFile())
        return refuse(QStringLiteral("郵便番号のファイル %1 がありません（--postal には KEN_ALL.CSV のファイルを指定します）。"
                                     "何も変更していません。").arg(options.postalFile));
    if (!options.postalFile.isEmpty() && !QFileInfo(options.postalFile).isReadable())
        return refuse(QStringLiteral("郵便番号のファイル %1 を読めません（読み取りが許可されていません）。何も変更していません。")
                          .arg(options.postalFile));
    if (!options.reportsFolder.isEmpty() && !QFileInfo(options.reportsFolder).isDir())
        return refuse(QStringLiteral("帳票のひな形のフォルダ %1 がありません（--reports にはフォルダを指定します）。何も変更していません。")
                          .arg(options.reportsFolder));
    if (!options.programsFolder.isEmpty() && !QFileInfo(options.programsFolder).isDir())
        return refuse(QStringLiteral("プログラムのフォルダ %1 がありません（--programs にはフォルダを指定します）。何も変更していません。")
                          .arg(options.programsFolder));

    const QString target = options.installFolder;
    const QString parent = QFileInfo(target).absolutePath();
    QString recovered; // the lines of a stopped put-back or replacement the guard finished or undid
    // A replacement or a put-back stopped half-way is finished or undone
    // first: until then the folder may be missing or stand half moved.
    if (kb::halfDoneCommand(target)) {
        if (std::optional<Result> refused = guardInstallation(target, &recovered))
            return *refused;
    }
    const QFileInfo targetInfo(target);
    // Whatever this run does, what an interrupted one left beside the target
    // goes first: only its staging folders, which never hold a practice's data.
    if (QFileInfo(parent).isDir())
        removeStaleStagingFolders(parent);
    // A run killed in the instants after its rename may have left its marker
    // in the installation itself.
    if (isInstallation(target) && isMarkedByAnEndedRun(target))
        QFile::remove(target + u'/' + QLatin1String(StagingMarker));
    bool replacing = false;
    if (targetInfo.exists()) {
        if (!targetInfo.isDir())
            return refuse(QStringLiteral("%1 はファイルです。インストールするフォルダを指定してください。何も変更していません。")
                              .arg(target));
        if (isInstallation(target)) {
            if (!options.force) {
                const bool monthExists = QFileInfo::exists(monthPath(target, month) + u'/'
                                                           + QString::fromUtf16(kb::schema::MonthDatabaseFileName));
                return refuse(recovered + QStringLiteral("%1 には既にインストールがあります%2。何も変更していません。"
                                             "まるごと新しくするには --force を付けてください（それまでのインストールは"
                                             "データごと、日付を付けたフォルダに移して残します）。")
                                  .arg(target, monthExists ? QStringLiteral("（月度 %1 もあります）")
                                                                 .arg(month.toString(QStringLiteral("yyyyMM")))
                                                           : QString()));
            }
            // The same guard as every other command that changes an
            // installation: nothing is replaced under a running program.
            QString more;
            if (std::optional<Result> refused = guardInstallation(target, &more))
                return {false, recovered + refused->message, refused->exitCode};
            recovered += more;
            replacing = true;
        } else if (!isEmptyFolder(target)) {
            // Never replace a folder that is not ours, even with --force.
            return refuse(QStringLiteral("%1 は空ではなく、ケルボラのインストールでもありません。空のフォルダか新しいフォルダを"
                                         "指定してください。何も変更していません。")
                              .arg(target));
        }
    }

    if (!QFileInfo(parent).isDir())
        return refuse(QStringLiteral("インストールを置くフォルダ %1 がありません。何も変更していません。").arg(parent));
    std::optional<InterruptsHeld> held(std::in_place);
    QTemporaryDir staging(parent + u'/' + QLatin1String(StagingPrefix) + QStringLiteral("XXXXXX"));
    if (!staging.isValid())
        return refuse(QStringLiteral("%1 に書き込めません（%2）。何も変更していません。")
                          .arg(parent, kb::fileErrorText(errno)));
    if (!writeStagingMarker(staging.path()))
        return refuse(QStringLiteral("%1 に書き込めません。何も変更していません。").arg(staging.path()));
    StagingGuard interruptGuard(staging.path());
    held.reset();

    try {
        buildInstallation(staging.path(), options, month);
    } catch (const kb::DbError &e) {
        return {false, recovered + QStringLiteral("インストールを作れませんでした（%1）。何もインストールしていません。").arg(e.message()), 2};
    } catch (const std::exception &e) {
        return {false, recovered + QStringLiteral("インストールを作れませんでした（%1）。何もインストールしていません。")
                                       .arg(QString::fromUtf8(e.what())), 2};
    }
    // Move into place. An installation that is replaced is renamed to a
    // dated folder beside it first, whole, and stays there: its patients and
    // months are never removed. The replacement's journal goes beside it
    // first, then the list that makes it a copy into it: a run stopped
    // anywhere after leaves what the next command of the tool finishes or
    // undoes, and every program refuses to start until then.
    QString kept; // where the old installation is once the new one stands
    QString keptWhy; // why its list could not be written, when it could not
    bool listed = false;
    // The journal goes with the run, whichever way it reports, unless kept
    // for the next run to put the old installation back.
    kb::HeldFile journal(true);
    {
        const InterruptsHeld swapping;
        if (replacing) {
            ForceJournal planned{target, keptFolderFor(target), staging.path(), runningTool(), {}, options.registerPath};
            kept = planned.kept;
            if (!journal.create(kb::forceJournalPath(target), planned.text())) {
                journal.keep();
                return {false, recovered + QStringLiteral("%1 に置き換えの記録を書けません（%2）。何も変更していません。")
                                               .arg(parent, journal.error()), 2};
            }
            // Named in the guard too, which moves with the old installation.
            guard.recordJournal(kb::forceJournalPath(target));
            stopPointForTests("force-journal");
            // Asked again at the last moment: a program may have started
            // while the new installation was built.
            if (const Result closed = checkProgramsClosed(target); !closed.ok)
                return {false, recovered + closed.message, closed.exitCode};
            // The old installation's list, as it is now that nothing can
            // start on it: its checksum in the journal first, so that an undo
            // knows the list for its own.
            if (const std::optional<QByteArray> list = copyListOf(target, &keptWhy)) {
                planned.list = QCryptographicHash::hash(*list, QCryptographicHash::Sha256).toHex();
                listed = journal.append(ForceJournal::listLine(planned.list)) && writeCopyList(target, *list, &keptWhy);
            }
            stopPointForTests("force-listed");
            const auto putBackTheList = [&] { removeListWritten(target, planned.list); };
            if (!QDir().rename(target, kept)) {
                putBackTheList();
                return {false, recovered + QStringLiteral("%1 を %2 に移せません。何も変更していません。").arg(target, kept), 2};
            }
            guard.moved(kept);
            stopPointForTests("force-set-aside");
            if (!QDir().rename(staging.path(), target)) {
                if (QDir().rename(kept, target)) {
                    guard.moved(target);
                    putBackTheList();
                } else {
                    journal.keep(); // the next command puts it back
                }
                return {false, recovered + QStringLiteral("新しいインストールを %1 に置けません。何も変更していません。").arg(target), 2};
            }
            stopPointForTests("force-in-place");
        } else {
            if (targetInfo.exists() && !QDir().rmdir(target))
                return {false, QStringLiteral("空のフォルダ %1 を置き換えられません。何もインストールしていません。").arg(target), 2};
            if (!QDir().rename(staging.path(), target)) {
                if (targetInfo.exists())
                    QDir().mkpath(target); // the empty folder we removed
                return {false, QStringLiteral("新しいインストールを %1 に置けません。何もインストールしていません。").arg(target), 2};
            }
        }
        staging.setAutoRemove(false);
        // The target is the new installation now; its marker came from staging.
        settleReplacement(target, kept);
    }
    // Recorded before the journal goes: a run stopped in between is
    // finished by the next command, recording it then.
    bool registered = true;
    const QString pathNote = options.registerPath ? registeredNote(target, &registered) : QString();
    journal.drop();

    QString message = recovered + QStringLiteral("%1 にインストールしました（月度 %2%3）。")
                          .arg(target, month.toString(QStringLiteral("yyyyMM")),
                               options.demo ? QStringLiteral("、デモの施術所のデータ入り") : QString());
    if (!kept.isEmpty())
        message += u'\n' + keptNote(target, kept, listed, keptWhy);
    message += pathNote;
    if (!registered)
        return {false, message, 2};
    return {true, message, 0};
}

} // namespace

int removeStaleStagingFolders(const QString &parentFolder)
{
    int removed = 0;
    const QFileInfoList candidates = QDir(parentFolder).entryInfoList(
        {QLatin1String(StagingPrefix) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : candidates) {
        if (!folder.isSymLink() && isMarkedByAnEndedRun(folder.absoluteFilePath())
            && removeMarkedFolder(folder.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

bool protectPatientFiles(const QString &installFolder)
{
    bool ok = true;
    const QString data = installFolder + QStringLiteral("/Data");
    if (QFileInfo(data).isDir()) {
        ok = makeOwnerOnly(data);
        QDirIterator it(data, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            if (!entry.isSymLink())
                ok = makeOwnerOnly(entry.filePath()) && ok;
        }
    }
    const QString work = installFolder + QStringLiteral("/Exe/") + QString::fromUtf16(kb::schema::WorkDatabaseFileName);
    if (QFileInfo::exists(work))
        ok = makeOwnerOnly(work) && ok;
    return ok;
}

QString usage()
{
    return QStringLiteral(
        "使い方: kerbora-setup [オプション] インストールフォルダ\n"
        "  --month yyyymm    今の月度（省略すると今月）\n"
        "  --demo            デモの施術所のデータをその月度と前の二か月に入れる\n"
        "  --postal FILE     日本郵便の KEN_ALL.CSV を取り込む（省略すると少しの見本だけ）\n"
        "  --reports DIR     DIR の帳票のひな形を Reports/ に写す（ないと印刷できません）\n"
        "  --programs DIR    DIR のプログラムを Exe/ に写す\n"
        "  --force           既にあるインストールをまるごと新しくする（起動中のプログラムがあれば何もしない。\n"
        "                    それまでのインストールはデータごと、日付を付けたフォルダに移して残す）\n"
        "  --no-register     設定の ApplicationPath を変えない\n"
        "  --refresh-work    既にあるインストールの ZWork.mdb と Work.mdb だけを作り直す（--programs、--reports\n"
        "                    があれば、そのプログラムと帳票のひな形も入れる）\n"
        "                    （起動中のプログラムがあれば何もしない）\n"
        "  --check-closed    インストールのプログラムが起動中かどうかだけを調べる（起動中なら終了コード 1）\n"
        "  --recover         途中で止まった書き戻し（--put-back）か置き換え（--force）だけを、元に戻すか仕上げる\n"
        "  --copy-away DIR   施術所のデータを新しいフォルダ DIR に写し、すべて照合する\n"
        "  --put-back DIR    DIR の写しを戻す（それまでのデータはインストールの中の控えのフォルダに移す）\n"
        "  --help            この説明を表示する\n");
}

} // namespace kb::setup

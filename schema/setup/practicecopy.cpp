#include "schema/setup/practicecopy.h"

#include "platform/installsettings.h"
#include "platform/ownerfiles.h"
#include "schema/schema.h"
#include "schema/setup/interruptsheld.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace kb::setup {

namespace {

constexpr char ScratchPrefix[] = ".kerbora-put-back-";

// The practice's own files in Exe/; everything else there comes with the programs.
QStringList practiceExeFiles()
{
    return {QStringLiteral("環境設定.INI"), QStringLiteral("印字位置.INI"),
            QString::fromUtf16(kb::schema::FormStyleDatabaseFileName),
            QString::fromUtf16(kb::schema::PostalDatabaseFileName), QStringLiteral("バージョン.ini")};
}

const QString Unchanged = QStringLiteral("何も変更していません。");

Result refused(const QString &why)
{
    return {false, why + Unchanged, 1};
}

Result failed(const QString &why)
{
    return {false, why, 2};
}

// One file of a copy: its path inside the copy ('/' between folders) and its
// SHA-256 in hex.
struct Entry
{
    QString path;
    QByteArray sum;
};
using Listing = QList<Entry>;

std::optional<QByteArray> checksumOf(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f) || f.error() != QFileDevice::NoError)
        return std::nullopt;
    return hash.result().toHex();
}

// Where a listed file lives in a folder laid out as a copy or as an
// installation: the settings file of an installation is the user's.
QString located(const QString &folder, const QString &path, const QString &settings)
{
    if (path == QString::fromUtf8(CopySettingsName) && !settings.isEmpty())
        return settings;
    return folder + u'/' + path;
}

bool isSettings(const Entry &e)
{
    return e.path == QString::fromUtf8(CopySettingsName);
}

bool isCopyPath(const QString &path)
{
    if (path == QString::fromUtf8(CopySettingsName))
        return true;
    if (path.startsWith(QLatin1String("Exe/")))
        return practiceExeFiles().contains(path.mid(4));
    if (!path.startsWith(QLatin1String("Data/")))
        return false;
    const QStringList parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return parts.size() > 1;
}

// Every file below Data/ of an installation (relative to it), sorted; a link
// or anything but a file or a folder there is refused, as it cannot be copied
// as it is.
std::optional<QStringList> dataFilesOf(const QString &root, QString *why)
{
    QStringList files;
    const QDir base(root);
    QDirIterator it(root + QStringLiteral("/Data"), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        const QString path = base.relativeFilePath(entry.filePath());
        if (entry.isSymLink() || (!entry.isDir() && !entry.isFile())) {
            *why = QStringLiteral("%1 は通常のファイルではないため写せません。").arg(entry.filePath());
            return std::nullopt;
        }
        if (entry.isFile())
            files.append(path);
    }
    files.sort();
    return files;
}

// The practice's files of an installation, relative to it, the settings
// file (when there is one) as the copy names it.
std::optional<QStringList> practiceFilesOf(const QString &root, const QString &settings, QString *why)
{
    std::optional<QStringList> files = dataFilesOf(root, why);
    if (!files)
        return std::nullopt;
    for (const QString &name : practiceExeFiles()) {
        if (QFileInfo(root + QStringLiteral("/Exe/") + name).isFile())
            files->append(QStringLiteral("Exe/") + name);
    }
    if (QFileInfo(settings).isFile())
        files->append(QString::fromUtf8(CopySettingsName));
    return files;
}

bool writeList(const QString &folder, const Listing &list)
{
    QByteArray text;
    for (const Entry &e : list)
        text += e.sum + "  " + e.path.toUtf8() + '\n';
    QSaveFile file(folder + u'/' + QLatin1String(CopyListName));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

std::optional<Listing> readList(const QString &folder, QString *why)
{
    QFile file(folder + u'/' + QLatin1String(CopyListName));
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("%1 はケルボラの写しではありません（写しの一覧 %2 がありません）。")
                   .arg(folder, QLatin1String(CopyListName));
        return std::nullopt;
    }
    static const QRegularExpression line(QStringLiteral("^([0-9a-f]{64})  (.+)$"));
    Listing list;
    int number = 0;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        ++number;
        if (raw.isEmpty())
            continue;
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch() || !isCopyPath(m.captured(2))) {
            *why = QStringLiteral("写しの一覧 %1 の %2 行目が読めません。")
                       .arg(folder + u'/' + QLatin1String(CopyListName))
                       .arg(number);
            return std::nullopt;
        }
        list.append({m.captured(2), m.captured(1).toLatin1()});
    }
    return list;
}

// The listed files that are missing from `folder` or differ from their
// checksum, each with what is wrong.
QStringList differences(const QString &folder, const Listing &list, const QString &settings = QString())
{
    QStringList bad;
    for (const Entry &e : list) {
        const QString file = located(folder, e.path, settings);
        if (!QFileInfo(file).isFile()) {
            bad.append(QStringLiteral("%1（ありません）").arg(e.path));
        } else {
            const std::optional<QByteArray> sum = checksumOf(file);
            if (!sum)
                bad.append(QStringLiteral("%1（読めません）").arg(e.path));
            else if (*sum != e.sum)
                bad.append(QStringLiteral("%1（内容が違います）").arg(e.path));
        }
    }
    return bad;
}

// A few of `names`, and how many more.
QString someOf(const QStringList &names)
{
    constexpr int Shown = 5;
    QString text = names.mid(0, Shown).join(QStringLiteral("、"));
    if (names.size() > Shown)
        text += QStringLiteral(" ほか %1 個").arg(names.size() - Shown);
    return text;
}

// Copies `from` to the new file `to` (its folders made owner-only), then
// compares the copy with `sum`. Empty when done, otherwise why not.
QString copyChecked(const QString &from, const QString &to, const QByteArray &sum)
{
    const QString folder = QFileInfo(to).absolutePath();
    if (!QFileInfo(folder).isDir() && !kb::makeOwnerOnlyFolder(folder))
        return QStringLiteral("フォルダ %1 を作れません").arg(folder);
    QString why;
    if (!kb::copyOwnerOnly(from, to, &why))
        return QStringLiteral("%1 を %2 に写せません（%3）").arg(from, to, why);
    if (checksumOf(to) != sum)
        return QStringLiteral("%1 の写しが元と一致しません").arg(to);
    return QString();
}

QString versionIn(const QString &root)
{
    QFile file(root + QStringLiteral("/Exe/バージョン.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    static const QRegularExpression version(QStringLiteral("^\\s*VERSION\\s*=\\s*(\\S*)\\s*$"),
                                            QRegularExpression::MultilineOption);
    return version.match(QString::fromUtf8(file.readAll())).captured(1);
}

bool isInside(const QString &path, const QString &folder)
{
    return path == folder || path.startsWith(folder + u'/');
}

// `path` with its links resolved as far as it exists.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? info.absoluteFilePath() : parent + u'/' + info.fileName();
}

QString missingFolder(const QString &folder)
{
    return QStringLiteral("%1 がありません。ドライブがつながっているか、フォルダの名前が合っているかを確かめてください。")
        .arg(folder);
}

// The installation's practice files sorted into a listing with their checksums.
std::optional<Listing> listOf(const QString &root, const QStringList &files, const QString &settings)
{
    Listing list;
    for (const QString &path : files) {
        const std::optional<QByteArray> sum = checksumOf(located(root, path, settings));
        if (!sum)
            return std::nullopt;
        list.append({path, *sum});
    }
    return list;
}

// Renames a file or folder, replacing nothing.
bool moveTo(const QString &from, const QString &to)
{
    return !QFileInfo::exists(to) && QDir().rename(from, to);
}

QString folderForTheOldFiles(const QString &root)
{
    const QString stem = root + u'/' + QString::fromUtf8(PutAsidePrefix)
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString folder = stem;
    for (int n = 2; QFileInfo::exists(folder); ++n)
        folder = stem + u'-' + QString::number(n);
    return folder;
}

} // namespace

Result copyAway(const QString &installFolder, const QString &copyFolder)
{
    if (copyFolder.trimmed().isEmpty())
        return refused(QStringLiteral("写しを置くフォルダが指定されていません。"));
    if (installFolder.trimmed().isEmpty())
        return refused(QStringLiteral("インストールフォルダが指定されていません。"));
    const QString root = QFileInfo(installFolder).absoluteFilePath();
    if (!QFileInfo(root + QStringLiteral("/Data")).isDir() || !QFileInfo(root + QStringLiteral("/Exe")).isDir())
        return refused(QStringLiteral("%1 はケルボラのインストールフォルダではありません（Data と Exe のフォルダがありません）。")
                           .arg(root));
    const QFileInfo target(copyFolder);
    const QString copy = target.absoluteFilePath();
    // Never the parents: a drive that is not where it is named would be
    // written on the disk below the name instead.
    if (!QFileInfo(target.absolutePath()).isDir())
        return refused(missingFolder(target.absolutePath()));
    const bool existed = target.exists() || target.isSymLink();
    if (existed && (!target.isDir() || !QDir(copy).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)))
        return refused(QStringLiteral("%1 は既にあり、空ではありません。新しいフォルダを指定してください。").arg(copy));
    if (isInside(resolved(copy), resolved(root + QStringLiteral("/Data"))))
        return refused(QStringLiteral("写しは Data フォルダの中には置けません。"));

    const Result closed = checkProgramsClosed(root);
    if (!closed.ok)
        return closed;

    const QString settings = kb::systemSettingsFile();
    QString why;
    const std::optional<QStringList> files = practiceFilesOf(root, settings, &why);
    if (!files)
        return refused(why);
    if (!existed && !QDir().mkdir(copy))
        return refused(QStringLiteral("フォルダ %1 を作れません。").arg(copy));
    kb::makeOwnerOnly(copy);
    // A copy that fails goes whole: the folder was new or empty.
    const auto removeCopy = [&] {
        QDir(copy).removeRecursively();
        if (existed)
            QDir().mkdir(copy);
    };

    Listing list;
    for (const QString &path : *files) {
        const QString from = located(root, path, settings);
        const std::optional<QByteArray> sum = checksumOf(from);
        const QString error = sum ? copyChecked(from, copy + u'/' + path, *sum)
                                  : QStringLiteral("%1 が読めません").arg(from);
        if (!error.isEmpty()) {
            removeCopy();
            return failed(QStringLiteral("写せませんでした：%1。写しは残していません。インストールはそのままです。").arg(error));
        }
        list.append({path, *sum});
    }
    kb::setup::protectPatientFiles(copy);
    // The list last: a copy cut off before it is no copy, and is never put back.
    std::optional<Listing> written;
    if (writeList(copy, list))
        written = readList(copy, &why);
    if (!written || differences(copy, *written).size() > 0 || written->size() != list.size()) {
        removeCopy();
        return failed(QStringLiteral("写しの一覧 %1 を書けないか、写しが一覧と一致しません。写しは残していません。インストールはそのままです。")
                          .arg(copy + u'/' + QLatin1String(CopyListName)));
    }
    const bool withSettings = files->contains(QString::fromUtf8(CopySettingsName));
    return {true,
            QStringLiteral("%1 のデータを %2 に写しました。%3 個のファイルを元のファイルとすべて照合しました。"
                           "写しには患者の情報%4が入っています。本人だけが読めるところに保管してください。")
                .arg(root, copy)
                .arg(list.size())
                .arg(withSettings ? QStringLiteral("と、データベースを開く鍵（設定）") : QString()),
            0};
}

Result putBack(const QString &copyFolder, const QString &installFolder)
{
    if (copyFolder.trimmed().isEmpty())
        return refused(QStringLiteral("戻す写しのフォルダが指定されていません。"));
    if (installFolder.trimmed().isEmpty())
        return refused(QStringLiteral("インストールフォルダが指定されていません。"));
    const QString copy = QFileInfo(copyFolder).absoluteFilePath();
    if (!QFileInfo(copy).isDir())
        return refused(missingFolder(copy));
    QString why;
    const std::optional<Listing> list = readList(copy, &why);
    if (!list)
        return refused(why);
    const bool hasData = std::any_of(list->begin(), list->end(), [](const Entry &e) { return e.path.startsWith(QLatin1String("Data/")); });
    if (!hasData)
        return refused(QStringLiteral("写し %1 には月度のデータ（Data フォルダ）がありません。").arg(copy));
    const QStringList broken = differences(copy, *list);
    if (!broken.isEmpty())
        return refused(QStringLiteral("写し %1 は欠けているか、写したときと変わっています：%2。").arg(copy, someOf(broken)));

    const QString root = QFileInfo(installFolder).absoluteFilePath();
    if (!QFileInfo(root + QStringLiteral("/Exe")).isDir())
        return refused(QStringLiteral("%1 にはケルボラがインストールされていません（Exe フォルダがありません）。"
                                      "先にインストールしてから戻してください。").arg(root));
    const QString copyVersion = versionIn(copy);
    const QString installedVersion = versionIn(root);
    if (!copyVersion.isEmpty() && !installedVersion.isEmpty() && copyVersion != installedVersion)
        return refused(QStringLiteral("写しはバージョン %1 のもので、%2 はバージョン %3 です。同じバージョンのインストールにだけ戻せます。")
                           .arg(copyVersion, root, installedVersion));
    if (isInside(resolved(copy), resolved(root + QStringLiteral("/Data"))))
        return refused(QStringLiteral("写しが %1 の Data フォルダの中にあります。ほかの場所に移してから戻してください。").arg(root));

    const Result closed = checkProgramsClosed(root);
    if (!closed.ok)
        return closed;

    // The installation's own files as they are now, and the copy's files
    // staged beside them (on the same drive, so that both move in one step each).
    const QString settings = kb::systemSettingsFile();
    const bool withSettings = std::any_of(list->begin(), list->end(), isSettings);
    QStringList ownFiles;
    if (QFileInfo(root + QStringLiteral("/Data")).isDir()) {
        const std::optional<QStringList> data = dataFilesOf(root, &why);
        if (!data)
            return refused(why);
        ownFiles = *data;
    }
    QStringList replacedExe; // the files of Exe/ that the copy replaces
    for (const Entry &e : *list) {
        if (e.path.startsWith(QLatin1String("Exe/")) && QFileInfo(root + u'/' + e.path).isFile())
            replacedExe.append(e.path);
    }
    ownFiles += replacedExe;
    if (withSettings && QFileInfo(settings).isFile())
        ownFiles.append(QString::fromUtf8(CopySettingsName));
    const std::optional<Listing> own = listOf(root, ownFiles, settings);
    if (!own)
        return refused(QStringLiteral("%1 のファイルが読めません。").arg(root));

    kb::removeEndedScratchFolders(root, QLatin1String(ScratchPrefix));
    kb::ScratchFolder staging;
    if (!staging.make(root, QLatin1String(ScratchPrefix), &why))
        return refused(QStringLiteral("%1 に書き込めません（%2）。").arg(root, why));
    for (const Entry &e : *list) {
        if (isSettings(e))
            continue;
        const QString error = copyChecked(copy + u'/' + e.path, staging.filePath(e.path), e.sum);
        if (!error.isEmpty())
            return failed(QStringLiteral("写しを読み込めませんでした：%1。").arg(error) + Unchanged);
    }

    kb::setup::protectPatientFiles(staging.path());
    // The old files go into a folder of their own, itself a copy (its list
    // first: one cut off in the middle is known as incomplete).
    const QString aside = folderForTheOldFiles(root);
    if (!kb::makeOwnerOnlyFolder(aside) || !QDir().mkdir(aside + QStringLiteral("/Exe")) || !writeList(aside, *own))
        return failed(QStringLiteral("控えのフォルダ %1 を作れません。").arg(aside) + Unchanged);
    if (withSettings && QFileInfo(settings).isFile()) {
        const QString error = copyChecked(settings, aside + u'/' + QString::fromUtf8(CopySettingsName),
                                          std::find_if(own->begin(), own->end(), isSettings)->sum);
        if (!error.isEmpty())
            return failed(QStringLiteral("設定を控えられません：%1。").arg(error) + Unchanged);
    }

    QStringList moved; // paths inside the installation, moved aside
    QStringList placed; // paths inside the installation, moved in
    const auto undo = [&] {
        for (const QString &path : placed)
            QDir().rename(root + u'/' + path, staging.filePath(path));
        for (const QString &path : moved)
            QDir().rename(aside + u'/' + path, root + u'/' + path);
    };
    {
        const InterruptsHeld swapping;
        QStringList toMove = replacedExe;
        if (QFileInfo(root + QStringLiteral("/Data")).isDir())
            toMove.prepend(QStringLiteral("Data"));
        for (const QString &path : toMove) {
            if (!moveTo(root + u'/' + path, aside + u'/' + path)) {
                undo();
                return failed(QStringLiteral("%1 を控えのフォルダに移せません。").arg(root + u'/' + path) + Unchanged);
            }
            moved.append(path);
        }
        QStringList toPlace = {QStringLiteral("Data")};
        for (const Entry &e : *list) {
            if (e.path.startsWith(QLatin1String("Exe/")))
                toPlace.append(e.path);
        }
        for (const QString &path : toPlace) {
            if (!moveTo(staging.filePath(path), root + u'/' + path)) {
                undo();
                return failed(QStringLiteral("写しの %1 を %2 に置けません。").arg(path, root) + Unchanged);
            }
            placed.append(path);
        }
    }

    QString settingsNote;
    if (withSettings) {
        const Entry &saved = *std::find_if(list->begin(), list->end(), isSettings);
        const QString fresh = settings + QStringLiteral(".put-back");
        QFile::remove(fresh);
        QDir().mkpath(QFileInfo(settings).absolutePath());
        const QString error = copyChecked(copy + u'/' + saved.path, fresh, saved.sum);
        if (!error.isEmpty() || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(settings).constData()) != 0) {
            QFile::remove(fresh);
            settingsNote = QStringLiteral("設定を %1 に戻せませんでした。").arg(settings);
        }
    }

    // Every file the copy names, compared where it now is; and nothing in
    // Data/ that the copy does not name.
    QStringList wrong = differences(root, *list, settings);
    if (const std::optional<QStringList> now = dataFilesOf(root, &why)) {
        for (const QString &path : *now) {
            if (std::none_of(list->begin(), list->end(), [&](const Entry &e) { return e.path == path; }))
                wrong.append(QStringLiteral("%1（写しにないファイルです）").arg(path));
        }
    } else {
        wrong.append(why);
    }
    kb::setup::protectPatientFiles(root);
    // The tool as the practice finds it: in the installation's Exe/.
    const QString installedTool = root + QStringLiteral("/Exe/kerbora-setup");
    const QString tool = QFileInfo(installedTool).isExecutable() ? u'"' + installedTool + u'"' : QStringLiteral("kerbora-setup");
    const QString goBack = QStringLiteral("それまでのデータは %1 に移しました。元に戻すには、ケルボラを閉じてから次を実行してください：\n"
                                          "  %3 --put-back \"%1\" \"%2\"")
                               .arg(aside, root, tool);
    if (!wrong.isEmpty() || !settingsNote.isEmpty())
        return failed(QStringLiteral("写し %1 を %2 に戻しましたが、写しと一致しないものがあります：%3。%4\n%5")
                          .arg(copy, root, someOf(wrong), settingsNote, goBack));

    // The settings name the folder the copy was taken from: from now on they
    // name this one, or every program would look for the old folder.
    QString pathNote;
    if (withSettings) {
        const QString named = kb::readSystemSetting(QStringLiteral("ApplicationPath")).toString();
        if (!named.isEmpty() && resolved(QDir::cleanPath(QDir::fromNativeSeparators(named))) != resolved(root)) {
            const QString now = QDir::toNativeSeparators(root) + QDir::separator();
            if (!kb::writeApplicationPathSetting(now))
                return failed(QStringLiteral("写し %1 を %2 に戻しましたが、設定の ApplicationPath を %3 から %4 に変えられません。\n%5")
                                  .arg(copy, root, named, now, goBack));
            pathNote = QStringLiteral("\n設定の ApplicationPath を %1 から %2 に変えました。").arg(named, now);
        }
    }
    return {true,
            QStringLiteral("写し %1 を %2 に戻しました。%3 個のファイルを写しとすべて照合しました。\n%4%5")
                .arg(copy, root)
                .arg(list->size())
                .arg(goBack, pathNote),
            0};
}

} // namespace kb::setup

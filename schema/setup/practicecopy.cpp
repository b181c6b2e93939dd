#include "schema/setup/practicecopy.h"

#include "common/halfdone.h"
#include "platform/installsettings.h"
#include "platform/ownerfiles.h"
#include "schema/schema.h"
#include "schema/setup/interruptsheld.h"
#include "platform/heldfile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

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

// Why `file` cannot be read, as the practice is told it.
QString whyUnreadable(const QString &file, int fault = 0)
{
    if (fault)
        return kb::fileErrorText(fault);
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return kb::fileErrorText(ENOENT);
    if (info.isDir())
        return kb::fileErrorText(EISDIR);
    if (!info.isReadable())
        return kb::fileErrorText(EACCES);
    return kb::fileErrorText(errno ? errno : EIO);
}

std::optional<QByteArray> checksumOf(const QString &file, QString *why = nullptr)
{
    const int fault = kb::fileFaultFor(file, false);
    QFile f(file);
    errno = 0;
    if (fault || !f.open(QIODevice::ReadOnly)) {
        if (why)
            *why = whyUnreadable(file, fault);
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f) || f.error() != QFileDevice::NoError) {
        if (why)
            *why = kb::fileErrorText(errno ? errno : EIO);
        return std::nullopt;
    }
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

// Every file below `base`/`folder` (relative to `base`), sorted; a link or
// anything but a file or a folder there is refused (`why` names it), as it
// cannot be copied or put back as it is. A folder that cannot be read is
// refused too.
// Whether name is a trash a desktop keeps at the top of a drive (.Trash,
// .Trash-UID): where Data/ is a drive of its own, the months deleted there.
bool isDriveTrash(const QString &name)
{
    static const QRegularExpression trash(QStringLiteral("^\\.Trash(-[0-9]+)?$"));
    return trash.match(name).hasMatch();
}

// Every file below folder of base (relative to base), sorted; a link or a
// special file refuses. Where trashes is given, a drive's trash at the top of
// folder is left out and named there.
std::optional<QStringList> filesBelow(const QString &base, const QString &folder, QString *why,
                                      QStringList *trashes = nullptr)
{
    QStringList files;
    const QDir root(base);
    const QString top = folder.isEmpty() ? base : base + u'/' + folder;
    const QDir topDir(top);
    QStringList folders = {top};
    QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry(it.next());
        if (trashes) {
            const QString first = topDir.relativeFilePath(entry.filePath()).section(u'/', 0, 0);
            if (isDriveTrash(first) && QFileInfo(top + u'/' + first).isDir() && !QFileInfo(top + u'/' + first).isSymLink()) {
                const QString named = root.relativeFilePath(top + u'/' + first);
                if (!trashes->contains(named))
                    trashes->append(named);
                continue;
            }
        }
        if (entry.isSymLink() || (!entry.isDir() && !entry.isFile())) {
            *why = QStringLiteral("%1 はリンクか、通常のファイルでもフォルダでもないため、扱えません。"
                                  "そのファイルを移すか消してから、もう一度実行してください。")
                       .arg(entry.filePath());
            return std::nullopt;
        }
        if (entry.isFile())
            files.append(root.relativeFilePath(entry.filePath()));
        else
            folders.append(entry.filePath());
    }
    for (const QString &f : std::as_const(folders)) {
        const QFileInfo info(f);
        if (kb::fileFaultFor(f, false) || !info.isReadable() || !info.isExecutable()) {
            *why = QStringLiteral("フォルダ %1 を読めません（%2）。")
                       .arg(f, kb::fileErrorText(kb::fileFaultFor(f, false) ? kb::fileFaultFor(f, false) : EACCES));
            return std::nullopt;
        }
    }
    files.sort();
    return files;
}

// Every file below Data/ of an installation (relative to it), sorted; a
// drive's trash in it is no month, and is left out (named in trashes).
std::optional<QStringList> dataFilesOf(const QString &root, QString *why, QStringList *trashes = nullptr)
{
    QStringList ignored;
    return filesBelow(root, QStringLiteral("Data"), why, trashes ? trashes : &ignored);
}

// The practice's files of an installation, relative to it, the settings
// file (when there is one) as the copy names it.
std::optional<QStringList> practiceFilesOf(const QString &root, const QString &settings, QString *why,
                                           QStringList *trashes = nullptr)
{
    std::optional<QStringList> files = dataFilesOf(root, why, trashes);
    if (!files)
        return std::nullopt;
    for (const QString &name : practiceExeFiles()) {
        const QFileInfo file(root + QStringLiteral("/Exe/") + name);
        if (file.isSymLink()) {
            *why = QStringLiteral("%1 はリンクのため写せません。").arg(file.filePath());
            return std::nullopt;
        }
        if (file.isFile())
            files->append(QStringLiteral("Exe/") + name);
    }
    if (!settings.isEmpty() && QFileInfo(settings).isFile())
        files->append(QString::fromUtf8(CopySettingsName));
    return files;
}

// The list, written beside the files it names and synced.
QByteArray listText(const Listing &list)
{
    QByteArray text;
    for (const Entry &e : list)
        text += e.sum + "  " + e.path.toUtf8() + '\n';
    return text;
}

bool writeListText(const QString &folder, const QByteArray &text, QString *why)
{
    const QString path = folder + u'/' + QLatin1String(CopyListName);
    if (const int fault = kb::fileFaultFor(path, true)) {
        if (why)
            *why = kb::fileErrorText(fault);
        return false;
    }
    QSaveFile file(path);
    errno = 0;
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit()
                         && kb::syncToDisk(path) && kb::syncToDisk(folder);
    if (!written && why)
        *why = kb::fileErrorText(errno ? errno : EIO);
    return written;
}

bool writeList(const QString &folder, const Listing &list, QString *why = nullptr)
{
    return writeListText(folder, listText(list), why);
}

std::optional<Listing> readList(const QString &folder, QString *why)
{
    const QString path = folder + u'/' + QLatin1String(CopyListName);
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        *why = QStringLiteral("%1 はケルボラの写しではありません（写しの一覧 %2 がありません）。"
                              "--copy-away で作ったフォルダを指定してください。")
                   .arg(folder, QLatin1String(CopyListName));
        return std::nullopt;
    }
    if (info.isSymLink() || !info.isFile()) {
        *why = QStringLiteral("写しの一覧 %1 が通常のファイルではありません（リンクかフォルダです）。").arg(path);
        return std::nullopt;
    }
    const int fault = kb::fileFaultFor(path, false);
    QFile file(path);
    errno = 0;
    if (fault || !file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("写しの一覧 %1 を読めません（%2）。").arg(path, whyUnreadable(path, fault));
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
            *why = QStringLiteral("写しの一覧 %1 の %2 行目が読めません。写しをもう一度作ってください。")
                       .arg(path)
                       .arg(number);
            return std::nullopt;
        }
        list.append({m.captured(2), m.captured(1).toLatin1()});
    }
    return list;
}

// Whether the listed `path` inside `folder` is reached through a link: the
// file itself or a folder on its way.
bool throughLink(const QString &folder, const QString &path)
{
    QString at = folder;
    for (const QString &part : path.split(u'/')) {
        at += u'/' + part;
        if (QFileInfo(at).isSymLink())
            return true;
    }
    return false;
}

// The listed files that are missing from `folder` or differ from their
// checksum, each with what is wrong.
QStringList differences(const QString &folder, const Listing &list, const QString &settings = QString())
{
    QStringList bad;
    for (const Entry &e : list) {
        const QString file = located(folder, e.path, settings);
        const QFileInfo info(file);
        if (file == folder + u'/' + e.path ? throughLink(folder, e.path) : info.isSymLink()) {
            bad.append(QStringLiteral("%1（リンクです）").arg(e.path));
        } else if (!info.isFile()) {
            bad.append(QStringLiteral("%1（ありません）").arg(e.path));
        } else {
            QString why;
            const std::optional<QByteArray> sum = checksumOf(file, &why);
            if (!sum)
                bad.append(QStringLiteral("%1（読めません：%2）").arg(e.path, why));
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
        return QStringLiteral("フォルダ %1 を作れません（%2）").arg(folder, kb::fileErrorText(errno ? errno : EACCES));
    QString why;
    if (!kb::copyOwnerOnly(from, to, &why))
        return QStringLiteral("%1 を %2 に写せません（%3）").arg(from, to, why);
    if (checksumOf(to) != sum)
        return QStringLiteral("%1 の写しが元と一致しません（ドライブを確かめてください）").arg(to);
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

QString missingFolder(const QString &folder)
{
    return QStringLiteral("%1 がありません。ドライブがつながっているか、フォルダの名前が合っているかを確かめてください。")
        .arg(folder);
}

// The installation's practice files sorted into a listing with their
// checksums; nullopt (the cause in `why`) when one cannot be read.
std::optional<Listing> listOf(const QString &root, const QStringList &files, const QString &settings, QString *why)
{
    Listing list;
    for (const QString &path : files) {
        QString cause;
        const std::optional<QByteArray> sum = checksumOf(located(root, path, settings), &cause);
        if (!sum) {
            *why = QStringLiteral("%1 を読めません（%2）。").arg(located(root, path, settings), cause);
            return std::nullopt;
        }
        list.append({path, *sum});
    }
    return list;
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

bool existsHere(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// What a put-back is about to do, written into the installation before its
// first rename and removed once it has reported: a put-back stopped in the
// middle (a kill, a power cut) leaves it behind, and the next run of the tool
// undoes the moves it names. The put-back holds a lock on it for as long as
// it runs, so that no other run takes a running put-back for a stopped one.
constexpr char SettingsPhase[] = "settings";
// What the folder is named by where an undo keeps what it may not remove: a
// file the put-back moved in and that changed since, or the settings'
// earlier copy where the settings changed since.
constexpr char KeptByUndoPrefix[] = "途中で止まった書き戻しの控え-";

struct Journal
{
    QString copy;
    QString aside;
    QString staging;
    QList<std::pair<QString, QString>> moves; // from, to: in the order made
    QString settings;    // the settings file the put-back replaces; empty when it leaves it
    bool settingsBefore = false; // whether that file was there before
    bool settingsChanging = false; // written once the settings are about to change
    QString tool;        // the set-up tool that runs it (the line that undoes it names it)
    // The copy's files by their path in the copy, with their SHA-256: what
    // the put-back moves in. An undo takes back only what is still equal.
    QHash<QString, QByteArray> sums;

    QByteArray text() const
    {
        QJsonArray list;
        for (const auto &[from, to] : moves)
            list.append(QJsonArray{from, to});
        QJsonObject checksums;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            checksums.insert(it.key(), QString::fromLatin1(it.value()));
        const QJsonObject object{{QStringLiteral("copy"), copy},         {QStringLiteral("aside"), aside},
                                 {QStringLiteral("staging"), staging},   {QStringLiteral("moves"), list},
                                 {QStringLiteral("settings"), settings}, {QStringLiteral("settingsBefore"), settingsBefore},
                                 {QStringLiteral("tool"), tool},         {QStringLiteral("sums"), checksums}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    }

    static std::optional<Journal> parse(const QByteArray &bytes)
    {
        const QList<QByteArray> lines = bytes.split('\n');
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(lines.value(0), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject o = document.object();
        Journal j;
        j.copy = o.value(QStringLiteral("copy")).toString();
        j.aside = o.value(QStringLiteral("aside")).toString();
        j.staging = o.value(QStringLiteral("staging")).toString();
        j.settings = o.value(QStringLiteral("settings")).toString();
        j.settingsBefore = o.value(QStringLiteral("settingsBefore")).toBool();
        j.tool = o.value(QStringLiteral("tool")).toString();
        const QJsonObject checksums = o.value(QStringLiteral("sums")).toObject();
        for (auto it = checksums.constBegin(); it != checksums.constEnd(); ++it)
            j.sums.insert(it.key(), it.value().toString().toLatin1());
        for (const QJsonValue &move : o.value(QStringLiteral("moves")).toArray()) {
            const QJsonArray pair = move.toArray();
            if (pair.size() != 2 || pair[0].toString().isEmpty() || pair[1].toString().isEmpty())
                return std::nullopt;
            j.moves.append({pair[0].toString(), pair[1].toString()});
        }
        if (j.aside.isEmpty())
            return std::nullopt;
        j.settingsChanging = lines.contains(QByteArray(SettingsPhase));
        return j;
    }
};

// Whether `relative` of `root` (a file, or the folder Data) holds exactly
// the files the journal's sums name there, each equal: a byte copy of the
// copy's files, as the put-back moved it in.
bool isAsMovedIn(const QString &root, const QString &relative, const QHash<QString, QByteArray> &sums)
{
    const QFileInfo info(root + u'/' + relative);
    if (info.isSymLink())
        return false;
    if (info.isFile())
        return sums.contains(relative) && checksumOf(info.filePath()) == sums.value(relative);
    if (!info.isDir())
        return false;
    QString why;
    const std::optional<QStringList> files = filesBelow(root, relative, &why);
    if (!files)
        return false;
    QStringList listed;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        if (it.key().startsWith(relative + u'/'))
            listed.append(it.key());
    }
    listed.sort();
    if (*files != listed)
        return false;
    return std::all_of(files->begin(), files->end(),
                       [&](const QString &file) { return checksumOf(root + u'/' + file) == sums.value(file); });
}

// What an undo keeps, in a folder of the installation made when first needed.
class KeptByUndo
{
public:
    explicit KeptByUndo(const QString &root) : m_root(root) {}

    // Moves `path` (or copies it, where it lies on another drive: the
    // settings) into the folder as `relative`; false when it cannot.
    bool take(const QString &path, const QString &relative, bool copyOnly = false)
    {
        if (m_folder.isEmpty()) {
            const QString stem = m_root + u'/' + QString::fromUtf8(KeptByUndoPrefix)
                                 + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            QString folder = stem;
            for (int n = 2; existsHere(folder); ++n)
                folder = stem + u'-' + QString::number(n);
            if (!kb::makeOwnerOnlyFolder(folder))
                return false;
            m_folder = folder;
        }
        const QString to = m_folder + u'/' + relative;
        if (!QFileInfo(QFileInfo(to).absolutePath()).isDir() && !kb::makeOwnerOnlyFolder(QFileInfo(to).absolutePath()))
            return false;
        bool done = false;
        if (copyOnly) {
            const std::optional<QByteArray> sum = checksumOf(path);
            done = sum && kb::copyOwnerOnly(path, to) && checksumOf(to) == sum && kb::syncToDisk(to);
        } else {
            done = QDir().rename(path, to);
        }
        if (done) {
            m_files.append(relative);
            kb::syncToDisk(QFileInfo(to).absolutePath());
        }
        return done;
    }

    // The sentence that names what was kept and what to do with it (a
    // command on a line of its own last); empty when nothing was. The folder is made a copy that --put-back takes
    // where it holds a Data folder.
    // The note with a line end when there is one, for more text after it.
    QString noteLine() { return m_files.isEmpty() ? QString() : note() + u'\n'; }

    QString note()
    {
        if (m_files.isEmpty())
            return QString();
        if (m_note.isEmpty())
            m_note = makeNote();
        return m_note;
    }

private:
    QString makeNote() const
    {
        const QString what = QStringLiteral("書き戻しのあとに変わっていたもの、または変わった設定の前の控えを、消さずに %1 に移しました：%2。")
                                 .arg(m_folder, m_files.join(QStringLiteral("、")));
        QString why;
        if (m_files.contains(QStringLiteral("Data")) && writeCopyListOf(m_folder, &why))
            return what + QStringLiteral("その Data を使うには、ケルボラを閉じてから次を実行してください：\n  %1")
                              .arg(putBackCommand(m_root, m_folder));
        return what + QStringLiteral("要るものは、ケルボラを閉じてから、そのフォルダからインストールの同じ場所（設定は %1）に写してください。"
                                     "要らなくなったら、そのフォルダを消してください。")
                          .arg(kb::systemSettingsFile());
    }

    QString m_root;
    QString m_folder;
    QStringList m_files;
    QString m_note;
};

// Undoes the journal's moves, the last first: a move that was made (its
// source gone, its target there) goes back; one not made is left. What the
// put-back moved into the installation goes back into its staging folder
// (which is then removed) only where it is still a byte copy of the copy's
// file; anything changed since, or added, is kept in a folder of its own
// (`kept`). Then the settings, where they were about to change (the
// settings as they are now kept first unless they are the copy's or the
// earlier ones), and the folder made for the old files. Empty when done,
// otherwise what could not be undone.
QString undoPutBack(const Journal &journal, const QString &root, KeptByUndo &kept)
{
    QStringList stuck;
    for (auto it = journal.moves.crbegin(); it != journal.moves.crend(); ++it) {
        const auto &[from, to] = *it;
        if (existsHere(from))
            continue; // never made
        if (!existsHere(to)) {
            stuck.append(QStringLiteral("%1 も %2 もありません").arg(from, to));
            continue;
        }
        if (from.startsWith(journal.staging + u'/')) {
            const QString relative = from.mid(journal.staging.size() + 1);
            if (!isAsMovedIn(root, relative, journal.sums)) {
                if (!kept.take(to, relative))
                    stuck.append(QStringLiteral("%1 を控えのフォルダに移せません").arg(to));
                continue;
            }
        }
        if (!QFileInfo(QFileInfo(from).absolutePath()).isDir() || !QDir().rename(to, from))
            stuck.append(QStringLiteral("%1 を %2 に戻せません").arg(to, from));
    }
    if (!stuck.isEmpty())
        return stuck.join(QStringLiteral("、"));
    const QString settingsName = QString::fromUtf8(CopySettingsName);
    const QString saved = journal.aside + u'/' + settingsName;
    const std::optional<QByteArray> savedSum = existsHere(saved) ? checksumOf(saved) : std::nullopt;
    if (journal.settingsChanging && !journal.settings.isEmpty()) {
        const std::optional<QByteArray> now = existsHere(journal.settings) ? checksumOf(journal.settings) : std::nullopt;
        const bool asPutBack = now && *now == journal.sums.value(settingsName);
        const bool asBefore = now && savedSum && *now == *savedSum;
        if (now && !asPutBack && !asBefore && !kept.take(journal.settings, settingsName, true))
            return QStringLiteral("設定 %1 を控えられません").arg(journal.settings);
        if (journal.settingsBefore && !asBefore) {
            const QString fresh = journal.settings + QStringLiteral(".put-back");
            QFile::remove(fresh);
            QString why;
            if (!savedSum || !kb::copyOwnerOnly(saved, fresh, &why) || checksumOf(fresh) != savedSum || !kb::syncToDisk(fresh)
                || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(journal.settings).constData()) != 0) {
                QFile::remove(fresh);
                return QStringLiteral("設定 %1 を %2 から戻せません（%3）").arg(journal.settings, saved, why);
            }
        } else if (!journal.settingsBefore && now) {
            QFile::remove(journal.settings); // the copy's, or kept above
        }
        kb::syncToDisk(QFileInfo(journal.settings).absolutePath());
    }
    // The folder made for the old files holds only what the put-back wrote
    // there now: its list, the settings' copy and the empty Exe/. The copy
    // goes where the settings are equal to it, and is kept otherwise.
    if (savedSum) {
        const std::optional<QByteArray> now = existsHere(journal.settings) ? checksumOf(journal.settings) : std::nullopt;
        if (now == savedSum)
            QFile::remove(saved);
        else if (!kept.take(saved, QStringLiteral("戻す前の") + settingsName))
            return QStringLiteral("%1 を控えのフォルダに移せません").arg(saved);
    }
    QFile::remove(journal.aside + u'/' + QLatin1String(CopyListName));
    QDir().rmdir(journal.aside + QStringLiteral("/Exe"));
    if (existsHere(journal.aside) && !QDir().rmdir(journal.aside))
        return QStringLiteral("%1 が空になりません").arg(journal.aside);
    return QString();
}

} // namespace

Result copyAway(const QString &installFolder, const QString &copyFolder)
{
    if (copyFolder.trimmed().isEmpty())
        return refused(QStringLiteral("写しを置くフォルダが指定されていません。"));
    if (installFolder.trimmed().isEmpty())
        return refused(QStringLiteral("インストールフォルダが指定されていません。"));
    const QString root = kb::folderPath(installFolder);
    const auto laidOut = [&] {
        return QFileInfo(root + QStringLiteral("/Data")).isDir() && QFileInfo(root + QStringLiteral("/Exe")).isDir();
    };
    const QString notInstalled =
        QStringLiteral("%1 はケルボラのインストールフォルダではありません（Data と Exe のフォルダがありません）。").arg(root);
    // A put-back stopped half-way may have moved Data/ aside: the guard
    // below puts it back first.
    if (!laidOut() && !kb::halfDoneCommand(root))
        return refused(notInstalled);
    const QFileInfo target(kb::folderPath(copyFolder));
    const QString copy = target.absoluteFilePath();
    // Never the parents: a drive that is not where it is named would be
    // written on the disk below the name instead.
    if (!QFileInfo(target.absolutePath()).isDir())
        return refused(missingFolder(target.absolutePath()));
    const bool existed = existsHere(copy);
    if (existed && !target.isDir())
        return refused(QStringLiteral("%1 は%2です。写しを置く新しいフォルダの名前を指定してください。")
                           .arg(copy, target.isSymLink() ? QStringLiteral("フォルダを指していないリンク") : QStringLiteral("ファイル")));
    if (existed && !QDir(copy).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return refused(QStringLiteral("%1 は既にあり、空ではありません。新しいフォルダを指定してください。").arg(copy));
    if (isInside(kb::folderPath(copy), kb::folderPath(root + QStringLiteral("/Data"))))
        return refused(QStringLiteral("写しは Data フォルダの中には置けません。"));

    QString recovered;
    if (std::optional<Result> refusal = guardInstallation(root, &recovered))
        return *refusal;
    if (!laidOut())
        return refused(recovered + notInstalled);

    const QString settings = kb::systemSettingsFile();
    QString why;
    QStringList trashes;
    const std::optional<QStringList> files = practiceFilesOf(root, settings, &why, &trashes);
    if (!files)
        return refused(recovered + why);
    if (!existed && !QDir().mkdir(copy))
        return refused(recovered + QStringLiteral("フォルダ %1 を作れません（%2）。").arg(copy, kb::fileErrorText(errno)));
    kb::makeOwnerOnly(copy);
    // A copy that fails goes whole: the folder was new or empty.
    const auto removeCopy = [&] {
        QDir(copy).removeRecursively();
        if (existed)
            QDir().mkdir(copy);
    };
    const QString nothingKept = QStringLiteral("写しは残していません。インストールはそのままです。");

    Listing list;
    for (const QString &path : *files) {
        const QString from = located(root, path, settings);
        QString cause;
        const std::optional<QByteArray> sum = checksumOf(from, &cause);
        const QString error = sum ? copyChecked(from, copy + u'/' + path, *sum)
                                  : QStringLiteral("%1 を読めません（%2）").arg(from, cause);
        if (!error.isEmpty()) {
            removeCopy();
            return failed(recovered + QStringLiteral("写せませんでした：%1。").arg(error) + nothingKept);
        }
        list.append({path, *sum});
    }
    kb::setup::protectPatientFiles(copy);
    // Every file and folder on the drive before the list, and the list
    // last: a copy cut off before it is no copy, and is never put back.
    if (const QString unsynced = kb::syncTreeToDisk(copy); !unsynced.isEmpty()) {
        removeCopy();
        return failed(recovered + QStringLiteral("写しをドライブに書き切れませんでした（%1）。ドライブがつながっているかを確かめてください。")
                                      .arg(unsynced)
                      + nothingKept);
    }
    std::optional<Listing> written;
    if (writeList(copy, list, &why))
        written = readList(copy, &why);
    if (!written || differences(copy, *written).size() > 0 || written->size() != list.size()) {
        removeCopy();
        return failed(recovered + QStringLiteral("写しの一覧 %1 を書けないか、写しが一覧と一致しません（%2）。")
                                      .arg(copy + u'/' + QLatin1String(CopyListName), why)
                      + nothingKept);
    }
    const bool withSettings = files->contains(QString::fromUtf8(CopySettingsName));
    return {true,
            recovered
                + QStringLiteral("%1 のデータを %2 に写しました。%3 個のファイルを元のファイルとすべて照合し、ドライブに書き込みました。"
                                 "写しには患者の情報%4が入っています。本人だけが読めるところに保管してください。"
                                 "USB ドライブなら、取り外す前にデスクトップの「取り出し」（または umount）をしてください。")
                      .arg(root, copy)
                      .arg(list.size())
                      .arg(withSettings ? QStringLiteral("と、データベースを開く鍵（設定）") : QString())
                + (trashes.isEmpty() ? QString()
                                     : QStringLiteral("ごみ箱 %1 は写していません（削除した月度データです）。")
                                           .arg(trashes.join(QStringLiteral("、")))),
            0};
}

Result putBack(const QString &copyFolder, const QString &installFolder)
{
    if (copyFolder.trimmed().isEmpty())
        return refused(QStringLiteral("戻す写しのフォルダが指定されていません。"));
    if (installFolder.trimmed().isEmpty())
        return refused(QStringLiteral("インストールフォルダが指定されていません。"));
    const QString copy = kb::folderPath(copyFolder);
    const QFileInfo copyInfo(copy);
    if (!copyInfo.exists())
        return refused(missingFolder(copy));
    if (!copyInfo.isDir())
        return refused(QStringLiteral("%1 はファイルです。写しのフォルダ（%2 のあるフォルダ）を指定してください。")
                           .arg(copy, QLatin1String(CopyListName)));
    if (const int fault = kb::fileFaultFor(copy, false); fault || !copyInfo.isReadable() || !copyInfo.isExecutable())
        return refused(QStringLiteral("写しのフォルダ %1 を読めません（%2）。").arg(copy, kb::fileErrorText(fault ? fault : EACCES)));
    QString why;
    const std::optional<Listing> list = readList(copy, &why);
    if (!list)
        return refused(why);
    const bool hasData = std::any_of(list->begin(), list->end(), [](const Entry &e) { return e.path.startsWith(QLatin1String("Data/")); });
    if (!hasData)
        return refused(QStringLiteral("写し %1 には月度のデータ（Data フォルダ）がありません。").arg(copy));
    // A link in the copy is refused as copy-away refuses one: it would bring
    // in whatever it points to.
    std::optional<QStringList> inCopy;
    if (QFileInfo(copy + QStringLiteral("/Data")).isSymLink())
        why = QStringLiteral("%1 はリンクのため、扱えません。").arg(copy + QStringLiteral("/Data"));
    else
        inCopy = filesBelow(copy, QStringLiteral("Data"), &why);
    if (!inCopy)
        return refused(QStringLiteral("写し %1 は戻せません：%2").arg(copy, why));
    for (const QString &name : practiceExeFiles()) {
        if (existsHere(copy + QStringLiteral("/Exe/") + name))
            inCopy->append(QStringLiteral("Exe/") + name);
    }
    if (existsHere(copy + u'/' + QString::fromUtf8(CopySettingsName)))
        inCopy->append(QString::fromUtf8(CopySettingsName));
    const QStringList broken = differences(copy, *list);
    if (!broken.isEmpty())
        return refused(QStringLiteral("写し %1 は欠けているか、写したときと変わっています：%2。").arg(copy, someOf(broken)));
    // What the copy holds of a practice's files beyond its list is not put
    // back: each is named.
    QStringList leftOut;
    for (const QString &path : std::as_const(*inCopy)) {
        if (std::none_of(list->begin(), list->end(), [&](const Entry &e) { return e.path == path; }))
            leftOut.append(path);
    }

    const QString root = kb::folderPath(installFolder);
    // Asked again once the guard has finished or undone a command stopped
    // half-way, which may have moved Exe/'s files or the whole installation.
    const auto refusalOfTheInstallation = [&]() -> std::optional<QString> {
        if (!QFileInfo(root + QStringLiteral("/Exe")).isDir())
            return QStringLiteral("%1 にはケルボラがインストールされていません（Exe フォルダがありません）。"
                                  "先にインストールしてから戻してください。").arg(root);
        const QString copyVersion = versionIn(copy);
        const QString installedVersion = versionIn(root);
        if (!copyVersion.isEmpty() && !installedVersion.isEmpty() && copyVersion != installedVersion)
            return QStringLiteral("写しはバージョン %1 のもので、%2 はバージョン %3 です。同じバージョンのインストールにだけ戻せます。")
                .arg(copyVersion, root, installedVersion);
        if (isInside(kb::folderPath(copy), kb::folderPath(root + QStringLiteral("/Data"))))
            return QStringLiteral("写しが %1 の Data フォルダの中にあります。ほかの場所に移してから戻してください。").arg(root);
        return std::nullopt;
    };
    const bool halfDone = kb::halfDoneCommand(root).has_value();
    if (!halfDone) {
        if (const std::optional<QString> why = refusalOfTheInstallation())
            return refused(*why);
    }

    QString recovered;
    if (std::optional<Result> refusal = guardInstallation(root, &recovered))
        return *refusal;
    if (halfDone) {
        if (const std::optional<QString> why = refusalOfTheInstallation())
            return refused(recovered + *why);
    }

    // The installation's own files as they are now, and the copy's files
    // staged beside them (on the same drive, so that both move in one step each).
    const QString settings = kb::systemSettingsFile();
    const bool withSettings = std::any_of(list->begin(), list->end(), isSettings);
    const bool settingsBefore = withSettings && QFileInfo(settings).isFile();
    QStringList replacedExe; // the files of Exe/ that the copy replaces
    for (const Entry &e : *list) {
        if (e.path.startsWith(QLatin1String("Exe/")) && existsHere(root + u'/' + e.path))
            replacedExe.append(e.path);
    }
    // Found before the copy is staged (a link or a folder that cannot be
    // read refuses here), and read once nothing can start on the installation.
    const auto ownFiles = [&]() -> std::optional<QStringList> {
        QStringList files;
        if (QFileInfo(root + QStringLiteral("/Data")).isDir()) {
            const std::optional<QStringList> data = dataFilesOf(root, &why);
            if (!data)
                return std::nullopt;
            files = *data;
        }
        files += replacedExe;
        if (settingsBefore)
            files.append(QString::fromUtf8(CopySettingsName));
        return files;
    };
    if (!ownFiles())
        return refused(recovered + why);

    kb::removeEndedScratchFolders(root, QLatin1String(ScratchPrefix));
    kb::ScratchFolder staging;
    if (!staging.make(root, QLatin1String(ScratchPrefix), &why))
        return refused(recovered + QStringLiteral("%1 に書き込めません（%2）。").arg(root, why));
    for (const Entry &e : *list) {
        if (isSettings(e))
            continue;
        const QString error = copyChecked(copy + u'/' + e.path, staging.filePath(e.path), e.sum);
        if (!error.isEmpty())
            return failed(recovered + QStringLiteral("写しを読み込めませんでした：%1。").arg(error) + Unchanged);
    }
    kb::setup::protectPatientFiles(staging.path());
    if (const QString unsynced = kb::syncTreeToDisk(staging.path()); !unsynced.isEmpty())
        return failed(recovered + QStringLiteral("写しをドライブに書き切れませんでした（%1）。").arg(unsynced) + Unchanged);

    // What is about to move, in the journal before the first rename.
    Journal journal;
    journal.copy = copy;
    journal.tool = runningTool();
    for (const Entry &e : *list)
        journal.sums.insert(e.path, e.sum);
    journal.aside = folderForTheOldFiles(root);
    journal.staging = staging.path();
    QStringList toMove = replacedExe;
    if (QFileInfo(root + QStringLiteral("/Data")).isDir())
        toMove.prepend(QStringLiteral("Data"));
    for (const QString &path : std::as_const(toMove))
        journal.moves.append({root + u'/' + path, journal.aside + u'/' + path});
    journal.moves.append({staging.filePath(QStringLiteral("Data")), root + QStringLiteral("/Data")});
    for (const Entry &e : *list) {
        if (e.path.startsWith(QLatin1String("Exe/")))
            journal.moves.append({staging.filePath(e.path), root + u'/' + e.path});
    }
    if (withSettings) {
        journal.settings = settings;
        journal.settingsBefore = settingsBefore;
    }
    kb::HeldFile journalFile(true);
    if (!journalFile.create(kb::putBackJournalPath(root), journal.text()))
        return failed(recovered + QStringLiteral("%1 に書き戻しの記録を書けません（%2）。").arg(root, journalFile.error())
                      + Unchanged);
    stopPointForTests("put-back-journal");
    // No program starts on the installation from here on (its journal is
    // there): asked again, since one may have started while the copy was
    // staged, and the installation's own files listed as they are now.
    if (const Result closed = checkProgramsClosed(root); !closed.ok) {
        journalFile.drop();
        return {false, recovered + closed.message, closed.exitCode};
    }
    std::optional<Listing> own;
    if (const std::optional<QStringList> files = ownFiles())
        own = listOf(root, *files, settings, &why);
    if (!own) {
        journalFile.drop();
        return refused(recovered + why);
    }

    // The old files go into a folder of their own, itself a copy (its list
    // first: one cut off in the middle is known as incomplete).
    const QString aside = journal.aside;
    const auto undone = [&](const QString &what) {
        KeptByUndo kept(root);
        const QString stuck = undoPutBack(journal, root, kept);
        if (stuck.isEmpty()) {
            journalFile.drop();
            return failed(recovered + what + (kept.note().isEmpty() ? Unchanged : u'\n' + kept.note()));
        }
        journalFile.keep();
        return failed(recovered + what + kept.noteLine()
                      + QStringLiteral("元に戻す途中で止まりました（%1）。%2 に記録が残っています。次を実行すると、"
                                       "もう一度元に戻します：\n  %3")
                            .arg(stuck, kb::putBackJournalPath(root), recoverCommandFor(root)));
    };
    if (!kb::makeOwnerOnlyFolder(aside) || !QDir().mkdir(aside + QStringLiteral("/Exe")) || !writeList(aside, *own, &why))
        return undone(QStringLiteral("控えのフォルダ %1 を作れません（%2）。").arg(aside, why.isEmpty() ? kb::fileErrorText(errno) : why));
    if (settingsBefore) {
        const QString error = copyChecked(settings, aside + u'/' + QString::fromUtf8(CopySettingsName),
                                          std::find_if(own->begin(), own->end(), isSettings)->sum);
        if (!error.isEmpty() || !kb::syncToDisk(aside + u'/' + QString::fromUtf8(CopySettingsName)))
            return undone(QStringLiteral("設定を控えられません：%1。").arg(error));
    }
    kb::syncToDisk(aside);
    stopPointForTests("put-back-aside");

    {
        const InterruptsHeld swapping;
        int step = 0;
        for (const auto &[from, to] : std::as_const(journal.moves)) {
            if (existsHere(to) || !QDir().rename(from, to))
                return undone(QStringLiteral("%1 を %2 に移せません。").arg(from, to));
            kb::syncToDisk(QFileInfo(from).absolutePath());
            kb::syncToDisk(QFileInfo(to).absolutePath());
            const QByteArray point = "put-back-move-" + QByteArray::number(++step);
            stopPointForTests(point.constData());
        }
    }

    QString settingsNote;
    if (withSettings) {
        const Entry &saved = *std::find_if(list->begin(), list->end(), isSettings);
        const QString fresh = settings + QStringLiteral(".put-back");
        QFile::remove(fresh);
        QDir().mkpath(QFileInfo(settings).absolutePath());
        const QString error = copyChecked(copy + u'/' + saved.path, fresh, saved.sum);
        if (!error.isEmpty() || !kb::syncToDisk(fresh) || !journalFile.append(QByteArray(SettingsPhase) + '\n')
            || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(settings).constData()) != 0) {
            QFile::remove(fresh);
            settingsNote = QStringLiteral("設定を %1 に戻せませんでした（%2）。").arg(settings, error);
        }
        kb::syncToDisk(QFileInfo(settings).absolutePath());
        stopPointForTests("put-back-settings");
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
    // On the drive before it is said: the months put back, the files of Exe/
    // and the folder of the old ones.
    QString unsynced = kb::syncTreeToDisk(root + QStringLiteral("/Data"));
    for (const Entry &e : *list) {
        if (unsynced.isEmpty() && e.path.startsWith(QLatin1String("Exe/")) && !kb::syncToDisk(root + u'/' + e.path))
            unsynced = root + u'/' + e.path;
    }
    if (unsynced.isEmpty() && !kb::syncToDisk(root + QStringLiteral("/Exe")))
        unsynced = root + QStringLiteral("/Exe");
    if (unsynced.isEmpty())
        unsynced = kb::syncTreeToDisk(aside);
    if (!unsynced.isEmpty())
        wrong.append(QStringLiteral("%1（ドライブに書き込めません）").arg(unsynced));
    stopPointForTests("put-back-checked");
    journalFile.drop();

    const QString goBack = QStringLiteral("それまでのデータは %1 に移しました。元に戻すには、ケルボラを閉じてから次を実行してください：\n  %2")
                               .arg(aside, putBackCommand(root, aside));
    const QString leftOutNote =
        leftOut.isEmpty() ? QString()
                          : QStringLiteral("\n写しにはあっても写しの一覧にないため、戻さなかったファイルがあります"
                                           "（写したあとに加わったもので、照合できません）：%1。要るなら、写しを作り直してください。")
                                .arg(leftOut.join(QStringLiteral("、")));
    if (!wrong.isEmpty() || !settingsNote.isEmpty())
        return failed(recovered + QStringLiteral("写し %1 を %2 に戻しましたが、写しと一致しないものがあります：%3。%4\n%5%6")
                                      .arg(copy, root, someOf(wrong), settingsNote, goBack, leftOutNote));

    // The settings name the folder the copy was taken from: from now on they
    // name this one, or every program would look for the old folder.
    QString pathNote;
    if (withSettings) {
        const QString named = kb::readSystemSetting(QStringLiteral("ApplicationPath")).toString();
        if (!named.isEmpty() && kb::folderPath(QDir::fromNativeSeparators(named)) != kb::folderPath(root)) {
            const QString now = QDir::toNativeSeparators(root) + QDir::separator();
            if (!kb::writeApplicationPathSetting(now))
                return failed(recovered + QStringLiteral("写し %1 を %2 に戻しましたが、設定の ApplicationPath を %3 から %4 に変えられません。\n%5%6")
                                              .arg(copy, root, named, now, goBack, leftOutNote));
            kb::syncToDisk(settings);
            pathNote = QStringLiteral("\n設定の ApplicationPath を %1 から %2 に変えました。").arg(named, now);
        }
    }
    return {true,
            recovered
                + QStringLiteral("写し %1 を %2 に戻しました。%3 個のファイルを写しとすべて照合し、ドライブに書き込みました。\n%4%5%6")
                      .arg(copy, root)
                      .arg(list->size())
                      .arg(goBack, pathNote, leftOutNote),
            0};
}

std::optional<Result> undoStoppedPutBack(const QString &installFolder, QString *note)
{
    const QString root = kb::folderPath(installFolder);
    const QString path = kb::putBackJournalPath(root);
    // Held while that put-back runs; taken here until this is done.
    kb::HeldFile file;
    switch (file.take(path, false)) {
    case kb::HeldFile::Taken::None:
        return std::nullopt;
    case kb::HeldFile::Taken::Failed:
        return refused(QStringLiteral("途中で止まった書き戻しの記録 %1 を読めません（%2）。")
                           .arg(path, whyUnreadable(path)));
    case kb::HeldFile::Taken::Running:
        return refused(QStringLiteral("%1 では書き戻しが実行中です%2。終わるのを待ってから、もう一度実行してください。")
                           .arg(root, kb::heldFileHolderNote(file.left())));
    case kb::HeldFile::Taken::Fresh:
    case kb::HeldFile::Taken::Left:
        break;
    }
    const std::optional<Journal> journal = Journal::parse(file.left().text);
    if (!journal)
        return refused(QStringLiteral("途中で止まった書き戻しの記録 %1 が壊れています。").arg(path));
    KeptByUndo kept(root);
    const QString stuck = undoPutBack(*journal, root, kept);
    if (!stuck.isEmpty())
        return Result{false,
                      QStringLiteral("%1 への書き戻し（写し %2 から）が途中で止まっていましたが、元に戻せません：%3。\n%4"
                                     "記録 %5 は残しています。原因を取り除いてから、次を実行してください：\n  %6")
                          .arg(root, journal->copy, stuck, kept.noteLine(), path, recoverCommandFor(root)),
                      2};
    file.drop();
    // Its staging folder now holds only the copy's files as they were
    // staged, each compared with the copy's list then, and those taken back
    // from the installation above, each found equal to it: a byte copy of
    // the copy, which goes. What was not equal is kept.
    kb::removeEndedScratchFolders(root, QLatin1String(ScratchPrefix));
    if (note)
        *note = QStringLiteral("%1 への書き戻し（写し %2 から）が途中で止まっていたため、書き戻す前の状態に戻しました。%3")
                    .arg(root, journal->copy, kept.note().isEmpty() ? QString() : u'\n' + kept.note());
    return std::nullopt;
}

std::optional<QByteArray> copyListOf(const QString &folder, QString *why)
{
    const std::optional<QStringList> files = practiceFilesOf(folder, QString(), why);
    if (!files)
        return std::nullopt;
    const std::optional<Listing> list = listOf(folder, *files, QString(), why);
    if (!list)
        return std::nullopt;
    return listText(*list);
}

bool writeCopyList(const QString &folder, const QByteArray &list, QString *why)
{
    return writeListText(folder, list, why);
}

bool writeCopyListOf(const QString &folder, QString *why)
{
    const std::optional<QByteArray> list = copyListOf(folder, why);
    return list && writeCopyList(folder, *list, why);
}

QString putBackCommand(const QString &installFolder, const QString &copyFolder)
{
    // The tool as the practice finds it, by its absolute path: in the
    // installation's Exe/, or the one that runs now.
    const QString tool = kb::setupToolFor(installFolder, runningTool());
    return QStringLiteral("%1 --put-back %2 %3")
        .arg(kb::shellQuoted(tool), kb::shellQuoted(kb::folderPath(copyFolder)), kb::shellQuoted(kb::folderPath(installFolder)));
}

} // namespace kb::setup

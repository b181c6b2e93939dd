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
bool writeList(const QString &folder, const Listing &list, QString *why = nullptr)
{
    QByteArray text;
    for (const Entry &e : list)
        text += e.sum + "  " + e.path.toUtf8() + '\n';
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

// A path as a shell takes it whole: in single quotes.
QString shellQuoted(const QString &path)
{
    QString quoted = path;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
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
constexpr char JournalName[] = ".kerbora-put-back.journal";
constexpr char SettingsPhase[] = "settings";

struct Journal
{
    QString copy;
    QString aside;
    QString staging;
    QList<std::pair<QString, QString>> moves; // from, to: in the order made
    QString settings;    // the settings file the put-back replaces; empty when it leaves it
    bool settingsBefore = false; // whether that file was there before
    bool settingsChanging = false; // written once the settings are about to change

    QByteArray text() const
    {
        QJsonArray list;
        for (const auto &[from, to] : moves)
            list.append(QJsonArray{from, to});
        const QJsonObject object{{QStringLiteral("copy"), copy},         {QStringLiteral("aside"), aside},
                                 {QStringLiteral("staging"), staging},   {QStringLiteral("moves"), list},
                                 {QStringLiteral("settings"), settings}, {QStringLiteral("settingsBefore"), settingsBefore}};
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

// The journal file of a running put-back, locked while it lives.
class JournalFile
{
public:
    explicit JournalFile(const QString &root) : m_path(root + u'/' + QLatin1String(JournalName)), m_root(root) {}
    ~JournalFile() { close(); }
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;

    // Written beside its name, synced, locked, then renamed into place: a
    // journal is whole or not there.
    bool create(const Journal &journal)
    {
#ifdef Q_OS_UNIX
        const QString fresh = m_path + QStringLiteral(".new");
        QFile::remove(fresh);
        m_fd = ::open(QFile::encodeName(fresh).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return false;
        const QByteArray text = journal.text();
        if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 || ::write(m_fd, text.constData(), size_t(text.size())) != text.size()
            || ::fsync(m_fd) != 0 || ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(m_path).constData()) != 0) {
            ::close(m_fd);
            m_fd = -1;
            QFile::remove(fresh);
            return false;
        }
        return kb::syncToDisk(m_root);
#else
        QSaveFile file(m_path);
        return file.open(QIODevice::WriteOnly) && file.write(journal.text()) >= 0 && file.commit();
#endif
    }

    // Notes that the settings are about to change.
    bool markSettings()
    {
        const QByteArray line = QByteArray(SettingsPhase) + '\n';
#ifdef Q_OS_UNIX
        return m_fd >= 0 && ::lseek(m_fd, 0, SEEK_END) >= 0 && ::write(m_fd, line.constData(), size_t(line.size())) == line.size()
               && ::fsync(m_fd) == 0;
#else
        QFile file(m_path);
        return file.open(QIODevice::Append) && file.write(line) == line.size();
#endif
    }

    // The put-back has reported: the journal goes, then its lock.
    void close()
    {
        if (!m_path.isEmpty()) {
            QFile::remove(m_path);
            kb::syncToDisk(m_root);
        }
        keep();
    }

    // The put-back could not undo its moves: the journal stays for the next
    // run, only its lock goes.
    void keep()
    {
        m_path.clear();
#ifdef Q_OS_UNIX
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
#endif
    }

private:
    QString m_path;
    QString m_root;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#endif
};

// Undoes the journal's moves, the last first: a move that was made (its
// source gone, its target there) goes back; one not made is left. Then the
// settings, where they were about to change, and the folder made for the old
// files. Empty when done, otherwise what could not be undone.
QString undoPutBack(const Journal &journal)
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
        if (!QFileInfo(QFileInfo(from).absolutePath()).isDir() || !QDir().rename(to, from))
            stuck.append(QStringLiteral("%1 を %2 に戻せません").arg(to, from));
    }
    if (!stuck.isEmpty())
        return stuck.join(QStringLiteral("、"));
    if (journal.settingsChanging && !journal.settings.isEmpty()) {
        const QString saved = journal.aside + u'/' + QString::fromUtf8(CopySettingsName);
        if (journal.settingsBefore) {
            const QString fresh = journal.settings + QStringLiteral(".put-back");
            QFile::remove(fresh);
            QString why;
            if (!kb::copyOwnerOnly(saved, fresh, &why) || !kb::syncToDisk(fresh)
                || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(journal.settings).constData()) != 0) {
                QFile::remove(fresh);
                return QStringLiteral("設定 %1 を %2 から戻せません（%3）").arg(journal.settings, saved, why);
            }
        } else {
            QFile::remove(journal.settings);
        }
        kb::syncToDisk(QFileInfo(journal.settings).absolutePath());
    }
    // The folder made for the old files holds only what the put-back wrote
    // there now: its list, the settings' copy and the empty Exe/.
    QFile::remove(journal.aside + u'/' + QLatin1String(CopyListName));
    QFile::remove(journal.aside + u'/' + QString::fromUtf8(CopySettingsName));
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
    const QString root = QFileInfo(installFolder).absoluteFilePath();
    const auto laidOut = [&] {
        return QFileInfo(root + QStringLiteral("/Data")).isDir() && QFileInfo(root + QStringLiteral("/Exe")).isDir();
    };
    const QString notInstalled =
        QStringLiteral("%1 はケルボラのインストールフォルダではありません（Data と Exe のフォルダがありません）。").arg(root);
    // A put-back stopped half-way may have moved Data/ aside: the guard
    // below puts it back first.
    if (!laidOut() && !hasPutBackJournal(root))
        return refused(notInstalled);
    const QFileInfo target(copyFolder);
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
    if (isInside(resolved(copy), resolved(root + QStringLiteral("/Data"))))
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
    const QString copy = QFileInfo(copyFolder).absoluteFilePath();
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

    QString recovered;
    if (std::optional<Result> refusal = guardInstallation(root, &recovered))
        return *refusal;

    // The installation's own files as they are now, and the copy's files
    // staged beside them (on the same drive, so that both move in one step each).
    const QString settings = kb::systemSettingsFile();
    const bool withSettings = std::any_of(list->begin(), list->end(), isSettings);
    const bool settingsBefore = withSettings && QFileInfo(settings).isFile();
    QStringList ownFiles;
    if (QFileInfo(root + QStringLiteral("/Data")).isDir()) {
        const std::optional<QStringList> data = dataFilesOf(root, &why);
        if (!data)
            return refused(recovered + why);
        ownFiles = *data;
    }
    QStringList replacedExe; // the files of Exe/ that the copy replaces
    for (const Entry &e : *list) {
        if (e.path.startsWith(QLatin1String("Exe/")) && existsHere(root + u'/' + e.path))
            replacedExe.append(e.path);
    }
    ownFiles += replacedExe;
    if (settingsBefore)
        ownFiles.append(QString::fromUtf8(CopySettingsName));
    const std::optional<Listing> own = listOf(root, ownFiles, settings, &why);
    if (!own)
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
    JournalFile journalFile(root);
    if (!journalFile.create(journal))
        return failed(recovered + QStringLiteral("%1 に書き戻しの記録を書けません（%2）。").arg(root, kb::fileErrorText(errno ? errno : EIO))
                      + Unchanged);
    stopPointForTests("put-back-journal");

    // The old files go into a folder of their own, itself a copy (its list
    // first: one cut off in the middle is known as incomplete).
    const QString aside = journal.aside;
    const auto undone = [&](const QString &what) {
        const QString stuck = undoPutBack(journal);
        if (stuck.isEmpty()) {
            journalFile.close();
            return failed(recovered + what + Unchanged);
        }
        journalFile.keep();
        return failed(recovered + what
                      + QStringLiteral("元に戻す途中で止まりました（%1）。%2 に記録が残っています。次にこのツールを実行すると、"
                                       "もう一度元に戻します。")
                            .arg(stuck, root + u'/' + QLatin1String(JournalName)));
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
        if (!error.isEmpty() || !kb::syncToDisk(fresh) || !journalFile.markSettings()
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
    journalFile.close();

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
        if (!named.isEmpty() && resolved(QDir::cleanPath(QDir::fromNativeSeparators(named))) != resolved(root)) {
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
    const QString root = QFileInfo(installFolder).absoluteFilePath();
    const QString path = root + u'/' + QLatin1String(JournalName);
    if (!existsHere(path))
        return std::nullopt;
    QFile file(path);
    if (QFileInfo(path).isSymLink() || !file.open(QIODevice::ReadWrite))
        return refused(QStringLiteral("途中で止まった書き戻しの記録 %1 を読めません（%2）。")
                           .arg(path, whyUnreadable(path)));
#ifdef Q_OS_UNIX
    // Held while that put-back runs; taken here until this is done. The
    // descriptor goes with `file`, the lock with it.
    if (::flock(file.handle(), LOCK_EX | LOCK_NB) != 0)
        return refused(QStringLiteral("%1 では書き戻しが実行中です。終わるのを待ってから、もう一度実行してください。").arg(root));
#endif
    const std::optional<Journal> journal = Journal::parse(file.readAll());
    if (!journal)
        return refused(QStringLiteral("途中で止まった書き戻しの記録 %1 が壊れています。").arg(path));
    const QString stuck = undoPutBack(*journal);
    if (!stuck.isEmpty())
        return Result{false,
                      QStringLiteral("%1 への書き戻し（写し %2 から）が途中で止まっていましたが、元に戻せません：%3。"
                                     "記録 %4 は残しています。原因を取り除いてから、もう一度実行してください。")
                          .arg(root, journal->copy, stuck, path),
                      2};
    QFile::remove(path);
    kb::syncToDisk(root);
    kb::removeEndedScratchFolders(root, QLatin1String(ScratchPrefix));
    if (note)
        *note = QStringLiteral("%1 への書き戻し（写し %2 から）が途中で止まっていたため、書き戻す前の状態に戻しました。")
                    .arg(root, journal->copy);
    return std::nullopt;
}

bool hasPutBackJournal(const QString &installFolder)
{
    return existsHere(QFileInfo(installFolder).absoluteFilePath() + u'/' + QLatin1String(JournalName));
}

bool writeCopyListOf(const QString &folder, QString *why)
{
    const std::optional<QStringList> files = practiceFilesOf(folder, QString(), why);
    if (!files)
        return false;
    const std::optional<Listing> list = listOf(folder, *files, QString(), why);
    return list && writeList(folder, *list, why);
}

QString putBackCommand(const QString &installFolder, const QString &copyFolder)
{
    // The tool as the practice finds it: in the installation's Exe/.
    const QString installedTool = installFolder + QStringLiteral("/Exe/kerbora-setup");
    const QString tool = QFileInfo(installedTool).isExecutable() ? shellQuoted(installedTool) : QStringLiteral("kerbora-setup");
    return QStringLiteral("%1 --put-back %2 %3").arg(tool, shellQuoted(copyFolder), shellQuoted(installFolder));
}

} // namespace kb::setup

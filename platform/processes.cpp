#include "platform/processes.h"

#include "platform/ownerfiles.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStorageInfo>

#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kb {

bool processLives(qint64 pid)
{
    if (pid <= 0)
        return false;
#ifdef Q_OS_WIN
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return ::GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    ::CloseHandle(process);
    return running;
#else
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

namespace {

// The kernel's line for process pid from the field after its name (state,
// parent, ...), read into `text` in one call without a QFile's looks at the
// file first: a look at many holders of locks asks for each. Empty where
// there is none.
QByteArrayView statAfterName(qint64 pid, char (&text)[1024])
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    Q_UNUSED(text);
    return {};
#else
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    if (size <= 0)
        return {};
    const QByteArrayView line(text, size);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return {};
    return line.sliced(nameEnd + 2);
#endif
}

} // namespace

bool processStopped(qint64 pid)
{
    char text[1024];
    const QByteArrayView fields = statAfterName(pid, text);
    // 't' is a process only traced, at a debugger's stop or running on under it.
    return fields.startsWith('T');
}

bool stopProcess(qint64 pid)
{
#ifdef Q_OS_UNIX
    return pid > 0 && ::kill(pid_t(pid), SIGSTOP) == 0;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

QString processName(qint64 pid)
{
    if (pid <= 0)
        return {};
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    const QByteArray name = comm.readAll().trimmed();
    // The kernel keeps the first 15 bytes of a name, five kanji or kana
    // (ケルボラ改版 is kept as ケルボラ改): a name cut there is read whole from
    // the file name its command line starts with, where that begins so.
    constexpr qsizetype KeptBytes = 15;
    if (name.size() == KeptBytes) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (commandLine.open(QIODevice::ReadOnly)) {
            const QByteArray words = commandLine.read(4096);
            const QByteArray program = words.left(words.indexOf('\0'));
            const QByteArray file = program.mid(program.lastIndexOf('/') + 1);
            if (file.startsWith(name))
                return QString::fromUtf8(file);
        }
    }
    return QString::fromUtf8(name);
}

qint64 processStartTime(qint64 pid)
{
    char text[1024];
    // The 22nd field of the line, the 20th after the name.
    const QList<QByteArray> fields = statAfterName(pid, text).toByteArray().split(' ');
    bool ok = false;
    const qint64 ticks = fields.size() > 19 ? fields.at(19).toLongLong(&ok) : -1;
    return ok ? ticks : -1;
}

void stopAtTestPoint(const char *variable, const char *point)
{
#ifdef Q_OS_UNIX
    // Read each time: a test's child is given the point in its environment.
    const QByteArray wanted = qgetenv(variable);
    if (wanted.isEmpty() || !wanted.startsWith(point))
        return;
    if (wanted.size() == qsizetype(std::strlen(point)))
        ::raise(SIGKILL);
    else if (wanted.mid(qsizetype(std::strlen(point))) == ":stop")
        ::raise(SIGSTOP);
#else
    Q_UNUSED(variable);
    Q_UNUSED(point);
#endif
}

namespace {

struct RecorderState
{
    bool recording = false;
    bool result = true;
    QString error;
    QList<ProcessRequest> requests;
};

RecorderState &recorder()
{
    static RecorderState s;
    return s;
}

bool record(ProcessAction action, const QString &target)
{
    RecorderState &s = recorder();
    s.requests.append(ProcessRequest{action, target});
    return s.result;
}

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
const QString TrashFailed = QStringLiteral("ごみ箱（%1）を作れないため、移動していません。");

QByteArray nativeName(const QString &path)
{
    return QFile::encodeName(path);
}

// Whether path is a real folder of this user's: not a link, so that a
// trash is never one planted elsewhere.
bool ownRealFolder(const QString &path)
{
    struct stat st;
    return ::lstat(nativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// The folder, made for the user alone where it is missing; false when it
// is not there after.
bool madeOwnFolder(const QString &path)
{
    if (::mkdir(nativeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return ownRealFolder(path);
}

// The trash a month at `source` goes to, as a desktop's file manager
// chooses it: the home trash where the month is on the drive of the user's
// data folder, the drive's .Trash/UID (where an administrator made .Trash
// as the desktops' trash standard asks: a real folder with the sticky bit) or
// else the drive's .Trash-UID. `top` is the drive's top folder (ending in
// "/") for a drive's trash, empty for the home trash. Empty, with the folder
// named in *wanted, when it cannot be made.
QString trashFor(const QString &source, QString *top, QString *wanted)
{
    const QString uid = QString::number(::getuid());
    // Qt makes the home trash inside the user's data folder; where that
    // folder is missing, it is made for the user alone.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString homeDrive;
    if (!dataHome.isEmpty()) {
        QString existing = dataHome;
        while (!QFileInfo::exists(existing) && QFileInfo(existing).absolutePath() != existing)
            existing = QFileInfo(existing).absolutePath();
        homeDrive = QStorageInfo(existing).rootPath();
    }
    const QString sourceDrive = QStorageInfo(QFileInfo(source).absolutePath()).rootPath();
    top->clear();
    if (sourceDrive.isEmpty() || sourceDrive == homeDrive) {
        *wanted = dataHome + QStringLiteral("/Trash");
        if (dataHome.isEmpty())
            return QString();
        if (!QFileInfo(dataHome).isDir()) {
            if (QDir().mkpath(dataHome))
                QFile::setPermissions(dataHome, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // The home trash may be a link the user made (to a larger drive):
        // the move then fails where it cannot follow, and says so.
        if (::mkdir(nativeName(*wanted).constData(), 0700) != 0 && errno != EEXIST)
            return QString();
        return QFileInfo(*wanted).isDir() ? *wanted : QString();
    }
    *top = sourceDrive.endsWith(u'/') ? sourceDrive : sourceDrive + u'/';
    const QString shared = *top + QStringLiteral(".Trash");
    struct stat st;
    if (::lstat(nativeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QString mine = shared + u'/' + uid;
        if (madeOwnFolder(mine)) {
            *wanted = mine;
            return mine;
        }
    }
    *wanted = *top + QStringLiteral(".Trash-") + uid;
    return madeOwnFolder(*wanted) ? *wanted : QString();
}

// The path a trash's note gives for `source`: from the drive's top folder
// (`top`, ending in "/") for a drive's trash, whole for the home trash,
// percent-encoded.
QByteArray notedPath(const QString &source, const QString &top)
{
    const bool belowTop = !top.isEmpty() && source.startsWith(top);
    return QUrl::toPercentEncoding(belowTop ? source.mid(top.size()) : source, "/");
}

bool writeWhole(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Moves without replacing anything under the new name; where the drive
// cannot be asked so, after a look that nothing is there.
int renameNew(const QByteArray &from, const QByteArray &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    struct stat st;
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

constexpr char NoteEnd[] = ".trashinfo";

// The start of the note a move of `source` writes: whole up to the end of the
// line of where it came from.
QByteArray noteHead(const QString &source, const QString &top)
{
    return "[Trash Info]\nPath=" + notedPath(source, top) + '\n';
}

// What stopped moves of the months in `folder` left in the trash's info/,
// removed: a note that no running move holds, with nothing under its name in
// files/, for an entry still in the folder (NAME.trashinfo or
// NAME.N.trashinfo beside folder/NAME), that is empty, cut short, or whole
// and naming that entry. Its move never happened, as the entry is where it
// was; left, it would keep the entry's own name in the trash from its next
// move and show a file manager an entry with nothing to put back. A note of
// anything else (another program's, another folder's) is left as it is.
void removeStrayNotes(const QString &folder, const QString &top, const QString &files, const QString &info)
{
    const int infoFolder = ::open(nativeName(info).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (infoFolder < 0)
        return;
    // The names in the folder, read once: a trash of many entries is then
    // looked at by name alone, and only the few notes of the folder's
    // entries further.
    QSet<QByteArray> entries;
    if (DIR *dir = ::opendir(nativeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir))
            entries.insert(QByteArray(entry->d_name));
        ::closedir(dir);
    }
    QList<QPair<QByteArray, QByteArray>> notes; // each note's name and its entry's
    if (DIR *dir = ::fdopendir(::dup(infoFolder))) {
        constexpr qsizetype endSize = sizeof NoteEnd - 1;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray note(entry->d_name);
            if (!note.endsWith(NoteEnd) || note.size() == endSize)
                continue;
            // NAME.trashinfo, or NAME.N.trashinfo of a second move of NAME.
            const QByteArray name = note.chopped(endSize);
            const qsizetype dot = name.lastIndexOf('.');
            bool numbered = false;
            if (dot > 0 && name.mid(dot + 1).toInt(&numbered) > 1 && numbered && entries.contains(name.left(dot)))
                notes.append({note, name.left(dot)});
            else if (name != "." && name != ".." && entries.contains(name))
                notes.append({note, name});
        }
        ::closedir(dir);
    }
    bool removed = false;
    struct stat st;
    for (const auto &[note, entry] : std::as_const(notes)) {
        const QByteArray filed = nativeName(files) + '/' + note.chopped(qsizetype(sizeof NoteEnd - 1));
        if (::lstat(filed.constData(), &st) == 0)
            continue;
        const int held = holdLeftFile(infoFolder, note.constData());
        if (held < 0)
            continue;
        char text[4096];
        const ssize_t size = ::pread(held, text, sizeof text, 0);
        const QByteArray head = noteHead(folder + u'/' + QFile::decodeName(entry), top);
        const QByteArray written(text, size > 0 ? size : 0);
        if (size >= 0 && (head.startsWith(written) || written.startsWith(head)))
            removed = ::unlinkat(infoFolder, note.constData(), 0) == 0 || removed;
        ::close(held);
    }
    ::close(infoFolder);
    if (removed)
        syncToDisk(info);
}

// Where a move to the trash files an entry: the trash, its files/ and
// info/, and the drive's top folder (ending in "/") for a drive's trash,
// empty for the home trash.
struct TrashPlace
{
    QString trash;
    QString files;
    QString info;
    QString top;
};

// The trash for `source`, its files/ and info/ made; nullopt, with why in
// *why, where they cannot be.
std::optional<TrashPlace> trashPlaceFor(const QString &source, QString *why)
{
    TrashPlace place;
    QString wanted;
    place.trash = trashFor(source, &place.top, &wanted);
    place.files = place.trash + QStringLiteral("/files");
    place.info = place.trash + QStringLiteral("/info");
    if (place.trash.isEmpty() || !madeOwnFolder(place.files) || !madeOwnFolder(place.info)) {
        *why = TrashFailed.arg(QDir::toNativeSeparators(wanted));
        return std::nullopt;
    }
    return place;
}

// The note of one move: the name the entry takes in the trash, and the
// note's file, made and held.
struct TrashNote
{
    QString name;
    QString path;
    int fd = -1;
};

// A name no other entry of the trash has for an entry named `base`: its note
// made exclusively, as two moves of the same name at once must not share
// one, and held until the entry is in files/, so that no other move takes it
// for one a stopped move left. Nullopt, with why in *why, where no note can
// be made.
std::optional<TrashNote> makeNote(const TrashPlace &place, const QString &base, QString *why)
{
    TrashNote note;
    struct stat st;
    int tries = 0;
    for (int n = 1; note.fd < 0 && n < 10000; ++n) {
        note.name = n == 1 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
        if (::lstat(nativeName(place.files + u'/' + note.name).constData(), &st) == 0)
            continue;
        const QByteArray made = nativeName(place.info + u'/' + note.name + QLatin1String(NoteEnd));
        note.fd = makeNewOwnerFile(made);
        if (note.fd < 0 && errno != EEXIST) {
            *why = QStringLiteral("ごみ箱（%1）に書き込めません（%2）。")
                       .arg(QDir::toNativeSeparators(place.trash), fileErrorText(errno));
            return std::nullopt;
        }
        if (note.fd >= 0 && !holdUnderName(note.fd, made) && (errno == EWOULDBLOCK || errno == ENOENT)) {
            // Another move's look for stray notes took it before it was
            // held, and removes it: the name is tried again. (A drive that
            // locks nothing moves without the hold, and its stray notes
            // stay.)
            ::close(note.fd);
            note.fd = -1;
            if (++tries < 100)
                --n;
        }
    }
    if (note.fd < 0) {
        *why = TrashFailed.arg(QDir::toNativeSeparators(place.trash));
        return std::nullopt;
    }
    note.path = place.info + u'/' + note.name + QLatin1String(NoteEnd);
    return note;
}

// The note goes where the move does not happen; its lock goes with it.
void dropNote(const TrashPlace &place, const TrashNote &note)
{
    QFile::remove(note.path);
    syncToDisk(place.info);
    ::close(note.fd);
}

// Writes the note of where `source` came from whole to the drive; where it
// cannot, the note goes and *why says why.
bool writeNote(const TrashPlace &place, const TrashNote &note, const QString &source, QString *why)
{
    const QByteArray text = noteHead(source, place.top) + "DeletionDate="
                            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1()
                            + '\n';
    const bool written = writeWhole(note.fd, text) && ::fsync(note.fd) == 0;
    const int writeError = errno;
    if (written && syncToDisk(place.info))
        return true;
    const int syncError = errno;
    dropNote(place, note);
    *why = QStringLiteral("ごみ箱（%1）に書き込めません（%2）。")
               .arg(QDir::toNativeSeparators(place.trash), fileErrorText(written ? syncError : writeError));
    return false;
}

// Why `source` could not be moved into the trash (renameNew's error).
QString moveFailure(const QString &source, const TrashPlace &place, int moveError)
{
    const QString shownTrash = QDir::toNativeSeparators(place.trash);
    if (moveError == EXDEV)
        return QStringLiteral("ごみ箱（%1）が別のドライブにあるため、移動していません。").arg(shownTrash);
    return QStringLiteral("%1 をごみ箱（%2）に移動できません（%3）。")
        .arg(QDir::toNativeSeparators(source), shownTrash, fileErrorText(moveError));
}

// The move to the trash as the desktops' standard (freedesktop.org) orders
// it: the trash's note of where the month came from (info/NAME.trashinfo)
// is made under a name of its own, held for the move (holdUnderName) and
// written whole to the drive before the month is moved into files/NAME, and
// removed again when the move fails. However the program is stopped, the
// month is then either where it was or in the trash with the note a file
// manager puts it back by; a note a stopped move left for a month still
// where it was goes at the next move (removeStrayNotes).
bool moveIntoTrash(const QString &path, QString *error)
{
    QString why;
    auto fail = [error, &why] {
        if (error)
            *error = why;
        return false;
    };
    // Named through no link above it: the note names where it really was,
    // from the top of the drive it is really on.
    const QFileInfo given(path);
    const QString folder = QFileInfo(given.absolutePath()).canonicalFilePath();
    const QString source = folder.isEmpty() ? given.absoluteFilePath() : folder + u'/' + given.fileName();
    const QByteArray sourceName = nativeName(source);
    struct stat st;
    if (::lstat(sourceName.constData(), &st) != 0) {
        const QString shown = QDir::toNativeSeparators(source);
        why = errno == ENOENT ? QStringLiteral("%1 がありません。").arg(shown)
                              : QStringLiteral("%1 を確かめられません（%2）。").arg(shown, fileErrorText(errno));
        return fail();
    }
    const std::optional<TrashPlace> place = trashPlaceFor(source, &why);
    if (!place)
        return fail();
    stopAtTestPoint("KERBORA_TRASH_STOP_AT", "trash-made");
    removeStrayNotes(QFileInfo(source).absolutePath(), place->top, place->files, place->info);

    const std::optional<TrashNote> note = makeNote(*place, QFileInfo(source).fileName(), &why);
    if (!note)
        return fail();
    stopAtTestPoint("KERBORA_TRASH_STOP_AT", "note-made");
    if (!writeNote(*place, *note, source, &why))
        return fail();
    stopAtTestPoint("KERBORA_TRASH_STOP_AT", "note-written");

    if (const int moveError = renameNew(sourceName, nativeName(place->files + u'/' + note->name))) {
        dropNote(*place, *note);
        why = moveFailure(source, *place, moveError);
        return fail();
    }
    stopAtTestPoint("KERBORA_TRASH_STOP_AT", "moved");
    // The move itself on the drive before it is said to be done.
    syncToDisk(place->files);
    syncToDisk(QFileInfo(source).absolutePath());
    ::close(note->fd);
    stopAtTestPoint("KERBORA_TRASH_STOP_AT", "move-synced");
    return true;
}
#endif

} // namespace

bool startProgram(const QString &exePath)
{
    if (recorder().recording)
        return record(ProcessAction::StartProgram, exePath);
    const QFileInfo info(exePath);
    if (!info.exists())
        return false;
    return QProcess::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath());
}

bool moveToTrash(const QString &path, QString *error)
{
    if (recorder().recording) {
        const bool ok = record(ProcessAction::MoveToTrash, path);
        if (!ok && error)
            *error = recorder().error;
        return ok;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return moveIntoTrash(path, error);
#else
    QFile file(path);
    if (!file.moveToTrash()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
#endif
}

bool openWithDesktop(const QUrl &url)
{
    if (recorder().recording)
        return record(ProcessAction::OpenWithDesktop, url.toString());
    return QDesktopServices::openUrl(url);
}

void ProcessRecorder::setRecording(bool recording, bool result, const QString &error)
{
    RecorderState &s = recorder();
    s.recording = recording;
    s.result = result;
    s.error = error;
}

bool ProcessRecorder::isRecording()
{
    return recorder().recording;
}

QList<ProcessRequest> ProcessRecorder::requests()
{
    return recorder().requests;
}

void ProcessRecorder::clear()
{
    recorder().requests.clear();
}

} // namespace kb

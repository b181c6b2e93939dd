#include "common/updatemark.h"

#include "common/halfdone.h"
#include "common/programs.h"
#include "platform/ownerfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <QDir>

#include <string>

#include <windows.h>
#endif

namespace kb {

namespace {

constexpr char UpdaterKey[] = "updater";
constexpr char DatabasesKey[] = "databases";

// What a mark's text says: its updater and kind, whole where it reads as the
// one line the updater writes.
void readMarkText(const QByteArray &text, UpdateMark *mark)
{
    if (!text.endsWith('\n'))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(text.trimmed());
    const QString updater = document.object().value(QLatin1String(UpdaterKey)).toString();
    if (!document.isObject() || updater.isEmpty())
        return;
    mark->updater = updater;
    mark->databasesOnly = document.object().value(QLatin1String(DatabasesKey)).toBool();
    mark->whole = true;
}

// The one line the updater writes: its path and kind.
QByteArray markLine(const QString &updater, bool databasesOnly)
{
    QJsonObject text;
    text.insert(QLatin1String(UpdaterKey), updater);
    text.insert(QLatin1String(DatabasesKey), databasesOnly);
    return QJsonDocument(text).toJson(QJsonDocument::Compact) + '\n';
}

QString updaterName()
{
    return QStringLiteral("ケルボラ改版（%1）").arg(QString::fromUtf16(UpdaterCaption));
}

#ifdef Q_OS_UNIX
QByteArray readAll(int fd)
{
    QByteArray text;
    char chunk[4096];
    ssize_t size = 0;
    while ((size = ::pread(fd, chunk, sizeof chunk, text.size())) > 0 && text.size() < (1 << 16))
        text.append(chunk, size);
    return text;
}
#endif

#ifdef Q_OS_WIN
// Windows locks ranges of bytes, and a range locked keeps every other handle
// from reading it: the run's lock stands on one byte far past the mark's
// text, which a look then reads whole while the lock is held.
constexpr DWORD LockOffsetHigh = 0x40000000;

std::wstring nativePath(const QByteArray &path)
{
    return QDir::toNativeSeparators(QFile::decodeName(path)).toStdWString();
}

// Opened shared every way, deletion included: a look at the mark never
// stands in the way of its run's replacing or removing it. A link is opened
// as itself, never followed.
HANDLE openMarkFile(const QByteArray &path, DWORD access, DWORD disposition)
{
    return ::CreateFileW(nativePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

struct FileIdentity
{
    bool known = false;
    bool link = false;
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;

    bool sameFile(const FileIdentity &other) const
    {
        return known && other.known && volume == other.volume && indexHigh == other.indexHigh
               && indexLow == other.indexLow;
    }
};

FileIdentity identityOf(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info))
        return {};
    return {true, (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, info.dwVolumeSerialNumber,
            info.nFileIndexHigh, info.nFileIndexLow};
}

// The file standing under the name now (none: unknown).
FileIdentity identityAt(const QByteArray &path)
{
    const HANDLE file = openMarkFile(path, 0, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    const FileIdentity identity = identityOf(file);
    ::CloseHandle(file);
    return identity;
}

bool lockMarkFile(HANDLE file, bool exclusive)
{
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    return ::LockFileEx(file, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlockMarkFile(HANDLE file)
{
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    ::UnlockFileEx(file, 0, 1, 0, &at);
}

QByteArray readAll(HANDLE file)
{
    QByteArray text;
    char chunk[4096];
    while (text.size() < (1 << 16)) {
        OVERLAPPED at{};
        at.Offset = DWORD(text.size());
        DWORD size = 0;
        if (!::ReadFile(file, chunk, sizeof chunk, &size, &at) || size == 0)
            break;
        text.append(chunk, qsizetype(size));
    }
    return text;
}

// Why a mark standing as a link is neither read nor taken.
QString linkText()
{
    return windowsFileErrorText(ERROR_CANT_ACCESS_FILE);
}
#endif

// A mark that cannot be opened says neither that its update runs nor that
// it stopped: the person is told what the mark is and why it is not read,
// not handed a command that would fail on it as well.
QString unreadableMarkText(const QString &folder, const UpdateMark &mark)
{
    return QStringLiteral("%1 の更新の記録 %2 を読めません（%3）。%4が更新しているか、途中で止まったおそれがあります。"
                          "記録の所有者と種類を確かめ、その更新を最後まで終えてください。")
        .arg(folder, mark.path, mark.unreadable, updaterName());
}

} // namespace

QString updateMarkPath(const QString &installFolder)
{
    return folderPath(installFolder) + u'/' + QLatin1String(UpdateMarkName);
}

std::optional<UpdateMark> updateMark(const QString &installFolder)
{
    if (installFolder.isEmpty())
        return std::nullopt;
    UpdateMark mark;
    mark.path = updateMarkPath(installFolder);
    const QFileInfo info(mark.path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
#ifdef Q_OS_UNIX
    // The updater holds an exclusive lock for as long as it runs: a shared
    // one, taken for an instant, is refused while it does.
    const int fd = ::open(QFile::encodeName(mark.path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
            mark.running = true;
        readMarkText(readAll(fd), &mark);
        ::close(fd);
    } else {
        mark.unreadable = fileErrorText(errno);
    }
#elif defined(Q_OS_WIN)
    const HANDLE file = openMarkFile(QFile::encodeName(mark.path), GENERIC_READ, OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        mark.unreadable = windowsFileErrorText(::GetLastError());
    } else if (identityOf(file).link) {
        mark.unreadable = linkText();
        ::CloseHandle(file);
    } else {
        if (lockMarkFile(file, false))
            unlockMarkFile(file);
        else
            mark.running = true;
        readMarkText(readAll(file), &mark);
        ::CloseHandle(file);
    }
#endif
    return mark;
}

QString updateAgainCommand(const QString &installFolder, const UpdateMark &mark)
{
    const QString updater = mark.updater.isEmpty() ? QStringLiteral("ケルボラ改版") : shellQuoted(mark.updater);
    if (!mark.databasesOnly)
        return updater;
    return QStringLiteral("%1 --databases %2").arg(updater, shellQuoted(folderPath(installFolder)));
}

QString updateMarkText(const QString &installFolder, const UpdateMark &mark, const QString &newline)
{
    const QString folder = folderPath(installFolder);
    if (!mark.unreadable.isEmpty())
        return unreadableMarkText(folder, mark) + QStringLiteral("それまで、このインストールのプログラムは起動できません。");
    if (mark.running)
        return QStringLiteral("%1が %2 を更新しています。終わるまで、このインストールのプログラムは起動できません。"
                              "終わるのを待ってください。")
            .arg(updaterName(), folder);
    return QStringLiteral("%1による %2 の更新が途中で止まっています。月度のデータベースの一部だけが新しくなっているおそれがあるため、"
                          "更新を終えるまで、このインストールのプログラムは起動できません。更新プログラムをもう一度実行して、"
                          "更新を最後まで終えてください（記録 %3）：%4  %5")
        .arg(updaterName(), folder, mark.path, newline, updateAgainCommand(installFolder, mark));
}

QString updateMarkRefusal(const QString &installFolder, const UpdateMark &mark)
{
    const QString folder = folderPath(installFolder);
    if (!mark.unreadable.isEmpty())
        return unreadableMarkText(folder, mark) + QStringLiteral("何も変更していません。");
    if (mark.running)
        return QStringLiteral("%1が %2 を更新しています。終わるのを待ってから、もう一度実行してください。何も変更していません。")
            .arg(updaterName(), folder);
    return QStringLiteral("%1による %2 の更新が途中で止まっています（記録 %3）。先に更新プログラムをもう一度実行して、"
                          "更新を最後まで終えてください（%4）。何も変更していません。")
        .arg(updaterName(), folder, mark.path, updateAgainCommand(installFolder, mark));
}

UpdateMarkHold::Taken UpdateMarkHold::take(const QString &installFolder, const QString &updater, bool databasesOnly)
{
    keep();
    m_left = UpdateMark{};
    m_path = updateMarkPath(installFolder);
    m_left.path = m_path;
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(m_path);
    // The file locked is the one standing under the name: a mark another
    // run dropped between the open and the lock is opened again.
    for (int tries = 0; tries < 10; ++tries) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
        if (fd < 0) {
            m_error = QStringLiteral("%1 を作れません（%2）").arg(m_path, fileErrorText(errno));
            return Taken::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int fault = errno;
            m_left.running = true;
            readMarkText(readAll(fd), &m_left);
            ::close(fd);
            if (fault == EWOULDBLOCK)
                return Taken::Running;
            m_error = QStringLiteral("%1 をロックできません（%2）").arg(m_path, fileErrorText(fault));
            return Taken::Failed;
        }
        struct stat opened{};
        struct stat named{};
        if (::fstat(fd, &opened) != 0 || ::lstat(path.constData(), &named) != 0 || opened.st_dev != named.st_dev
            || opened.st_ino != named.st_ino) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        break;
    }
    if (m_fd < 0) {
        m_error = QStringLiteral("%1 をロックできません").arg(m_path);
        return Taken::Failed;
    }
    readMarkText(readAll(m_fd), &m_left);
    // A whole update's mark is finished by a whole update only.
    if (m_left.whole && databasesOnly && !m_left.databasesOnly) {
        ::close(std::exchange(m_fd, -1));
        return Taken::Refused;
    }
    const Taken taken = m_left.whole ? Taken::Left : Taken::Fresh;
    const QByteArray line = markLine(updater, databasesOnly);
    // Written beside it, whole on the drive and locked, then renamed over
    // it: the mark is always the stopped update's or this run's, and a mark
    // cut short (a kill while a first one was written) says that nothing
    // changed yet.
    const QByteArray fresh = path + ".new";
    ::unlink(fresh.constData());
    const int freshFd = ::open(fresh.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = freshFd >= 0 && ::write(freshFd, line.constData(), size_t(line.size())) == line.size()
                         && ::fsync(freshFd) == 0 && ::flock(freshFd, LOCK_EX | LOCK_NB) == 0
                         && ::rename(fresh.constData(), path.constData()) == 0;
    const int fault = errno;
    if (!written) {
        m_error = QStringLiteral("%1 に書き込めません（%2）").arg(m_path, fileErrorText(fault ? fault : EIO));
        if (freshFd >= 0)
            ::close(freshFd);
        ::unlink(fresh.constData());
        // One made here goes again; a stopped update's stays as it was.
        if (taken == Taken::Fresh)
            ::unlink(path.constData());
        ::close(std::exchange(m_fd, -1));
        return Taken::Failed;
    }
    ::close(std::exchange(m_fd, freshFd));
    syncToDisk(folderPath(installFolder));
    return taken;
#elif defined(Q_OS_WIN)
    const QByteArray path = QFile::encodeName(m_path);
    HANDLE held = INVALID_HANDLE_VALUE;
    // The file locked is the one standing under the name: a mark another
    // run dropped between the open and the lock is opened again.
    for (int tries = 0; tries < 10 && held == INVALID_HANDLE_VALUE; ++tries) {
        const HANDLE file = openMarkFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
        if (file == INVALID_HANDLE_VALUE) {
            m_error = QStringLiteral("%1 を作れません（%2）").arg(m_path, windowsFileErrorText(::GetLastError()));
            return Taken::Failed;
        }
        const FileIdentity opened = identityOf(file);
        if (opened.link) {
            ::CloseHandle(file);
            m_error = QStringLiteral("%1 を作れません（%2）").arg(m_path, linkText());
            return Taken::Failed;
        }
        if (!lockMarkFile(file, true)) {
            const DWORD fault = ::GetLastError();
            m_left.running = true;
            readMarkText(readAll(file), &m_left);
            ::CloseHandle(file);
            if (fault == ERROR_LOCK_VIOLATION)
                return Taken::Running;
            m_error = QStringLiteral("%1 をロックできません（%2）").arg(m_path, windowsFileErrorText(fault));
            return Taken::Failed;
        }
        if (opened.sameFile(identityAt(path)))
            held = file;
        else
            ::CloseHandle(file);
    }
    if (held == INVALID_HANDLE_VALUE) {
        m_error = QStringLiteral("%1 をロックできません").arg(m_path);
        return Taken::Failed;
    }
    readMarkText(readAll(held), &m_left);
    // A whole update's mark is finished by a whole update only.
    if (m_left.whole && databasesOnly && !m_left.databasesOnly) {
        ::CloseHandle(held);
        return Taken::Refused;
    }
    const Taken taken = m_left.whole ? Taken::Left : Taken::Fresh;
    const QByteArray line = markLine(updater, databasesOnly);
    // Written beside it, whole on the drive and locked, then moved over it,
    // as on other systems. Windows replaces no file that a handle holds
    // open, so the mark taken is let go of just before the move, and a look
    // that holds it that moment is waited for, a little. A mark that stays
    // is the stopped update's, or the empty one made here, which says that
    // nothing changed yet.
    const QByteArray fresh = path + ".new";
    ::DeleteFileW(nativePath(fresh).c_str());
    const HANDLE freshFile = openMarkFile(fresh, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
    DWORD size = 0;
    const bool written = freshFile != INVALID_HANDLE_VALUE
                         && ::WriteFile(freshFile, line.constData(), DWORD(line.size()), &size, nullptr)
                         && size == DWORD(line.size()) && ::FlushFileBuffers(freshFile)
                         && lockMarkFile(freshFile, true);
    DWORD fault = written ? DWORD(ERROR_SUCCESS) : ::GetLastError();
    ::CloseHandle(held);
    for (int tries = 0; written && tries < 40; ++tries) {
        if (::MoveFileExW(nativePath(fresh).c_str(), nativePath(path).c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            m_handle = freshFile;
            return taken;
        }
        fault = ::GetLastError();
        if (fault != ERROR_ACCESS_DENIED && fault != ERROR_SHARING_VIOLATION)
            break;
        ::Sleep(25);
    }
    m_error = QStringLiteral("%1 に書き込めません（%2）").arg(m_path, windowsFileErrorText(fault));
    if (freshFile != INVALID_HANDLE_VALUE) {
        ::DeleteFileW(nativePath(fresh).c_str());
        ::CloseHandle(freshFile);
    }
    // One made here goes again; a stopped update's stays as it was.
    if (taken == Taken::Fresh)
        ::DeleteFileW(nativePath(path).c_str());
    return Taken::Failed;
#else

    Q_UNUSED(updater);
    Q_UNUSED(databasesOnly);
    return Taken::Fresh;
#endif
}

void UpdateMarkHold::drop()
{
#ifdef Q_OS_UNIX
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    syncToDisk(QFileInfo(m_path).absolutePath());
    ::close(std::exchange(m_fd, -1));
#elif defined(Q_OS_WIN)
    if (!m_handle)
        return;
    // Removed while still locked: no look finds it unlocked in between.
    ::DeleteFileW(nativePath(QFile::encodeName(m_path)).c_str());
    ::CloseHandle(std::exchange(m_handle, nullptr));
#endif
}

void UpdateMarkHold::keep()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
#elif defined(Q_OS_WIN)
    if (m_handle)
        ::CloseHandle(std::exchange(m_handle, nullptr));
#endif
}

} // namespace kb

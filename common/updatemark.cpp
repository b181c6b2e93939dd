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
    QJsonObject text;
    text.insert(QLatin1String(UpdaterKey), updater);
    text.insert(QLatin1String(DatabasesKey), databasesOnly);
    const QByteArray line = QJsonDocument(text).toJson(QJsonDocument::Compact) + '\n';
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
#endif
}

void UpdateMarkHold::keep()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
#endif
}

} // namespace kb

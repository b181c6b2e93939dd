#include "platform/processes.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>

#include <fcntl.h>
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

bool processStopped(qint64 pid)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pid);
    return false;
#else
    // One read of the kernel's line, without a QFile's looks at the file first:
    // a look at many holders of locks asks for each.
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/stat";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[1024];
    const ssize_t size = ::read(fd, text, sizeof text);
    ::close(fd);
    if (size <= 0)
        return false;
    const QByteArrayView line(text, size);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    // 't' is a process only traced, at a debugger's stop or running on under it.
    return line.at(nameEnd + 2) == 'T';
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
// Whether path, where a move to the trash put something, lies in a trash a
// desktop looks in: the home trash, or a drive's .Trash/UID or .Trash-UID.
bool inATrash(const QString &path, const QString &dataHome)
{
    const QString files = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (files.isEmpty())
        return false;
    QStringList trashes;
    if (!dataHome.isEmpty())
        trashes << QFileInfo(dataHome + QStringLiteral("/Trash")).canonicalFilePath();
    const QString root = QStorageInfo(path).rootPath();
    const QString uid = QString::number(::getuid());
    if (!root.isEmpty()) {
        const QDir top(root);
        trashes << QFileInfo(top.filePath(QStringLiteral(".Trash/") + uid)).canonicalFilePath()
                << QFileInfo(top.filePath(QStringLiteral(".Trash-") + uid)).canonicalFilePath();
    }
    for (const QString &trash : std::as_const(trashes)) {
        if (!trash.isEmpty() && files == trash + QStringLiteral("/files"))
            return true;
    }
    return false;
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
    // Qt makes the home trash inside the user's data folder, and where that
    // folder is missing it makes its files/ and info/ wherever the program
    // was started from, as if that were the trash.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty() && !QFileInfo(dataHome).isDir()) {
        if (QDir().mkpath(dataHome))
            QFile::setPermissions(dataHome, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
#endif
    QFile file(path);
    if (!file.moveToTrash()) {
        if (error)
            *error = file.errorString();
        return false;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString moved = file.fileName();
    if (!inATrash(moved, dataHome)) {
        // Put it back where it was, with the trash's note of it, and say so.
        const QString trash = QFileInfo(QFileInfo(moved).absolutePath()).absolutePath();
        QFile::remove(trash + QStringLiteral("/info/") + QFileInfo(moved).fileName() + QStringLiteral(".trashinfo"));
        QDir().rename(moved, path);
        for (const char *made : {"/files", "/info"})
            QDir().rmdir(trash + QLatin1String(made)); // only where Qt left them empty
        if (error)
            *error = QStringLiteral("ごみ箱（%1）を作れないため、移動していません。")
                         .arg(QDir::toNativeSeparators(dataHome + QStringLiteral("/Trash")));
        return false;
    }
#endif
    return true;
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

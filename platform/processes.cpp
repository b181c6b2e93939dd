#include "platform/processes.h"

#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace kb {

bool processStopped(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.read(1024);
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    const char state = line.at(nameEnd + 2);
    return state == 'T' || state == 't';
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
    QFile file(path);
    if (file.moveToTrash())
        return true;
    if (error)
        *error = file.errorString();
    return false;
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

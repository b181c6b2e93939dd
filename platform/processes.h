#pragma once

#include <QList>
#include <QString>
#include <QUrl>

namespace kb {

// Starting programs, the recycle bin and the desktop's opener. Tests switch on
// recording: every request is recorded, nothing is started or moved, and each
// call returns the configured result.

// Starts exePath without arguments, in its own folder, without waiting for it.
// Returns false when it could not be started.
bool startProgram(const QString &exePath);

// Moves a file or folder to the user's trash, as the desktops' trash standard
// orders it: the trash's note of where it came from is written whole to the
// drive before it moves, so a move stopped at any point leaves it either
// where it was or in the trash ready to be put back, and what a stopped move
// left in the trash for an entry still where it was (its note) is removed by
// the next move of any entry of the same folder. The home trash is used
// (made for the user alone where missing) or, for a path on another drive,
// that drive's .Trash/UID or .Trash-UID. Returns false, with the reason in
// Japanese in *error when error is given, when it could not be moved; it is
// then where it was.
bool moveToTrash(const QString &path, QString *error = nullptr);

// For tests of a stopped run: the process kills itself (SIGKILL, as a power
// cut would stop it) at `point` when the environment variable `variable`
// names it, and holds itself there (SIGSTOP, until SIGCONT) when it names
// "point:stop"; nothing otherwise.
void stopAtTestPoint(const char *variable, const char *point);

// Opens a document or web page with the desktop's program for it. Returns
// false when no program took it.
bool openWithDesktop(const QUrl &url);

// Stops process pid (SIGSTOP), as Ctrl+Z stops a program; false where it
// cannot, and for a number of 0 or less, which names no one process (kill
// would take it for the caller's own process group). Tests stop programs so.
bool stopProcess(qint64 pid);

// Whether process pid exists now (of any user): false for 0 or less.
bool processLives(qint64 pid);

// Whether process pid is stopped by a signal (state T: SIGSTOP, Ctrl+Z), by
// the state that follows its name in /proc/PID/stat; a process that is only
// traced (t) is not. False where that cannot be read (no such process, or a
// system without /proc).
bool processStopped(qint64 pid);

// The name process pid runs under (its command's, as the kernel gives it,
// /proc/PID/comm, and whole where the kernel cut it short). Empty where that
// cannot be read.
QString processName(qint64 pid);

// When process pid started, in the kernel's clock ticks since the machine
// started (/proc/PID/stat): with the PID it names one process for good, where
// a PID alone may be taken again by a later process. -1 where it cannot be
// read (no such process, or a system without /proc).
qint64 processStartTime(qint64 pid);

enum class ProcessAction { StartProgram, MoveToTrash, OpenWithDesktop };

struct ProcessRequest
{
    ProcessAction action;
    QString target; // the path, or the URL as text
};

class ProcessRecorder
{
public:
    // result is what every call returns while recording; error is the text a
    // failing moveToTrash gives back.
    static void setRecording(bool recording, bool result = true, const QString &error = QString());
    static bool isRecording();
    static QList<ProcessRequest> requests();
    static void clear();
};

} // namespace kb

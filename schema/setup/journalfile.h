#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kb::setup {

// The journal of a command that moves an installation's files (a put-back, a
// replacement): written before its first rename and removed once it has
// reported, so that one stopped in the middle (a kill, a power cut) leaves
// it behind for the next run of the tool. The command holds a lock on it for
// as long as it runs, so that no other run, and no program's start, takes a
// running command for a stopped one.
class JournalFile
{
public:
    explicit JournalFile(const QString &path);
    ~JournalFile() { close(); }
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;

    // Written beside its name, synced, locked, then renamed into place: a
    // journal is whole or not there. False when it cannot be (errno says why).
    bool create(const QByteArray &text);

    // Adds a line (a phase the command has reached), synced.
    bool append(const QByteArray &line);

    // The command has reported: the journal goes, then its lock.
    void close();

    // The command could not undo its moves: the journal stays for the next
    // run, only its lock goes.
    void keep();

    // A journal as the next run finds it.
    enum class Left { None, Unreadable, Running, Taken };
    // Opens the journal at `path` (never through a link) into `file` and takes
    // its lock, held until `file` closes: Running while the command's process
    // still holds it, None when there is no journal.
    static Left take(const QString &path, QFile &file);

private:
    QString m_path;
    QString m_folder;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#endif
};

} // namespace kb::setup

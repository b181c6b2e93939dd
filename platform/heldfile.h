#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A small file that says a command is at work on an installation, held by
// that command for as long as it runs: the set-up tool's journals, the
// updater's mark and the guard every writer holds. The command holds a lock
// on it (flock elsewhere, a byte-range lock far past the text on Windows),
// so a look tells a command that runs (or is stopped) from one that ended
// and left its file behind, and names the process that holds it.
//
// A file is whole before it is named: its text is written beside it, synced
// and locked, then renamed into place, so a look never finds a text cut
// short under the name. A file taken over is re-checked, once locked, to be
// the one that still stands under its name: one dropped or replaced between
// the open and the lock is opened again.
namespace kb {

class HeldFile
{
public:
    // dropAtEnd: the file goes when this does, unless kept (keep()) before:
    // a command's journal that goes with the command's end, whichever way it
    // reports. Otherwise the file stays, its lock let go.
    explicit HeldFile(bool dropAtEnd = false) : m_dropAtEnd(dropAtEnd) {}
    ~HeldFile()
    {
        if (m_dropAtEnd)
            drop();
        keep();
    }
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // What a look finds at a path, without taking it.
    struct Look
    {
        bool there = false;       // a file (or a link) stands under the name
        bool held = false;        // another process holds its lock: its command runs, or is stopped
        bool ownHold = false;     // this process holds it (a HeldFile of its own)
        qint64 holder = 0;        // the process that holds it, where the system tells (0: not known)
        QString holderName;       // that process's name, where known
        bool holderStopped = false; // that process is stopped (Ctrl+Z, SIGSTOP)
        QByteArray text;          // what it says (at most 64 KiB)
        QString unreadable;       // why it could not be opened (another user's, a link): neither known held nor left
    };
    static Look look(const QString &path);

    // Makes the file at path with text, whole, and holds it. False where it
    // cannot be (error() says why); nothing then stands under the name that
    // was not there before.
    bool create(const QString &path, const QByteArray &text);

    enum class Taken {
        None,     // nothing stands there (createIfMissing false)
        Fresh,    // made here, empty: nothing was there
        Left,     // one a command that ended left, taken over (left() has its text)
        Running,  // another process holds it (left() says which); nothing taken
        Failed,   // it could not be opened or locked (error())
    };
    // Takes the file at path with its lock, made empty where missing and
    // createIfMissing. Never through a link. An empty one found no one holds
    // was left by a command stopped as it made it, before it changed anything:
    // without createIfMissing it goes, and None is the answer.
    Taken take(const QString &path, bool createIfMissing);

    // The file as found by take (Left, Running).
    const Look &left() const { return m_left; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    bool holding() const;

    // Puts text in place of what the file held, whole: written beside it,
    // synced and locked, then renamed over it. The new file is the one held.
    bool replace(const QByteArray &text);

    // Adds a line, synced.
    bool append(const QByteArray &line);

    // The file moved with its folder (a rename of the folder): it is found
    // at newPath from now on.
    void moved(const QString &newPath);

    // The command is done: the file goes (where it still stands under its
    // name), then its lock.
    void drop();
    // The command stopped half way: the file stays, only its lock goes.
    void keep();

private:
    // One open and lock of the file under its name: nullopt where it was
    // dropped or replaced between the two, to be opened again.
    std::optional<Taken> takeOnce(const QByteArray &name, bool createIfMissing);
    // The file is held here, saying `text`: what the take found.
    Taken takenHere(const QByteArray &text, bool createIfMissing);

    bool m_dropAtEnd = false;
    Look m_left;
    QString m_path;
    QString m_error;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};

// Where a look found the holder of a file, the words that name it for a
// person: 「プロセス番号：1234（kerbora-setup）」, with 「、停止しています」 and the
// commands that resume or end it where it is stopped. Empty where the
// holder is not known.
QString heldFileHolderText(const HeldFile::Look &look);
// The same in brackets, to follow a sentence's subject; empty where not known.
QString heldFileHolderNote(const HeldFile::Look &look);

} // namespace kb

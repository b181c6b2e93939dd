#pragma once

#include "platform/heldfile.h"

#include <QString>

#include <optional>

// While the updater ケルボラ改版 changes an installation (its month databases,
// 様式設定.mdb, its INI files and programs), it keeps a mark in the
// installation and holds a lock on it. No program of the installation starts
// while the mark is there, and no command of the set-up tool acts on it: with
// the lock held the update runs; without it the update was stopped half way
// (a kill, a power cut, a program that appeared meanwhile), some databases
// may be at the new layout and some at the old, and only the updater run
// again brings them all to one. The mark is written whole before the first
// change, so a mark that is empty or cut short was left before any.
namespace kb {

inline constexpr char UpdateMarkName[] = ".kerbora-update.mark";

QString updateMarkPath(const QString &installFolder);

struct UpdateMark
{
    bool running = false;  // its updater's process still holds it
    bool stopped = false;  // that process is stopped (Ctrl+Z, SIGSTOP)
    QString holder;        // that process, for a person (heldFileHolderText), where known
    QString path;          // the mark's path
    QString updater;       // the updater that wrote it, as the mark names it (empty: cut short)
    bool databasesOnly = false; // written by "ケルボラ改版 --databases", the database part alone
    bool whole = false;    // written whole: the update may have changed files since
    QString unreadable;    // why the mark could not be opened (another user's, a link): neither known running nor stopped
};

// The updater's mark of the installation, when one is there: not an empty
// or cut-short one that no updater holds, which was left before any change.
std::optional<UpdateMark> updateMark(const QString &installFolder);

// The command line that runs the update again, quoted for a shell: the
// updater the mark names (with --databases and the installation for a run of
// the database part alone).
QString updateAgainCommand(const QString &installFolder, const UpdateMark &mark);

// Why no program of the installation may start now, in Japanese: the update
// runs, or it stopped half way and the line that runs it again, on a line of
// its own after `newline`.
QString updateMarkText(const QString &installFolder, const UpdateMark &mark, const QString &newline);

// The same on one line ending 「何も変更していません。」, for a command that
// would change the installation (the set-up tool's, the updater's database part).
QString updateMarkRefusal(const QString &installFolder, const UpdateMark &mark);

// The mark as the updater keeps it for its run: taken with its lock before
// its first check of the installation's programs, and held until the run
// ends. A run that ended (done, or stopped before it changed anything) drops
// it; one stopped after a change keeps it, letting go of its lock only.
class UpdateMarkHold
{
public:
    UpdateMarkHold() = default;
    ~UpdateMarkHold() { keep(); }
    UpdateMarkHold(const UpdateMarkHold &) = delete;
    UpdateMarkHold &operator=(const UpdateMarkHold &) = delete;

    enum class Taken {
        Fresh,    // there was none: a run that changes nothing drops it again
        Left,     // a stopped update's, taken over: the run finishes that update
        Running,  // another updater holds it (left()), nothing taken
        Refused,  // a whole update's mark that the database part alone cannot finish (left())
        Failed,   // it could not be written (error())
    };
    // Takes the installation's mark for `updater` (its absolute path). The
    // database part alone takes over only a mark of the database part alone,
    // or one left before any change.
    Taken take(const QString &installFolder, const QString &updater, bool databasesOnly);

    // The mark found there before it was taken (Left, Running, Refused).
    const UpdateMark &left() const { return m_left; }
    QString error() const { return m_file.error(); }

    // The update is done, or changed nothing: the mark goes, then its lock.
    void drop();
    // The update stopped half way: the mark stays, only its lock goes.
    void keep();

private:
    UpdateMark m_left;
    HeldFile m_file;
};

} // namespace kb

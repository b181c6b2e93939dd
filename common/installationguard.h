#pragma once

#include "common/halfdone.h"
#include "platform/heldfile.h"

#include <QString>

#include <optional>

// The one guard every command that changes an installation holds for its
// whole run: each option of the set-up tool that writes (a put-back, a
// replacement, a copy away, a refresh of the work files, a recovery) and the
// updater. It is a file inside the installation, so whatever name the
// installation is reached by (a link, a second mount) finds the same guard;
// its holder keeps a lock on it until the command ends. While it is held no
// program of the installation starts and no other writer begins; a holder
// that is stopped (Ctrl+Z, SIGSTOP) is named with its process and state.
// A guard left by a command that was killed is no one's: the next writer
// takes it over, and it goes when that one ends.
namespace kb {

class InstallationGuard
{
public:
    InstallationGuard() = default;
    ~InstallationGuard() { release(); }
    InstallationGuard(const InstallationGuard &) = delete;
    InstallationGuard &operator=(const InstallationGuard &) = delete;

    // Takes the guard of the installation for `command` (the command as a
    // person typed it, 「kerbora-setup --refresh-work」). nullopt where it is
    // held now (or there is no folder to guard: a fresh installation, one a
    // stopped replacement moved away, whose journal guards it); otherwise why
    // not, on one line ending 「何も変更していません。」.
    std::optional<QString> take(const QString &installFolder, const QString &command);

    // The journal the command keeps beside the installation (a
    // replacement's), named in the guard: a command stopped half way is
    // found through the guard too, by any name of the installation, a
    // second mount of it included, which shows nothing beside it.
    bool recordJournal(const QString &journal);

    // The installation was renamed, the guard with it.
    void moved(const QString &newInstallFolder);

    // The command is done: the guard goes.
    void release();

private:
    HeldFile m_file;
    QString m_command;
};

// Removes the guard a command that was stopped left in the installation,
// where no command holds it.
void removeLeftGuard(const QString &installFolder);

// Another command that holds the installation's guard now, in Japanese for
// a program's start box (`forStart`: 「…このインストールのプログラムは起動
// できません。」) or for a command (「…何も変更していません。」); nullopt where
// none does, or where the one holding it is this process.
std::optional<QString> writerAtWork(const QString &installFolder, bool forStart);

} // namespace kb

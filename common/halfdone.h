#pragma once

#include <QString>

#include <optional>

// The set-up tool's two commands that move an installation's files as a
// whole — a put-back of a copy (--put-back) and a replacement (--force) —
// keep a journal while they run. One stopped half-way (a kill, a power cut)
// leaves its journal behind: the installation may then lack its Data/ or its
// files of Exe/, or stand under another name, until the tool finishes or
// undoes the command. Every program of the installation and the tool's own
// --check-closed look here first, and refuse while either journal is there.
namespace kb {

// The put-back's journal, inside the installation.
inline constexpr char PutBackJournalName[] = ".kerbora-put-back.journal";
// What the replacement's journal, beside the installation, is named by: the
// installation's folder name and ".journal" follow.
inline constexpr char ForceJournalPrefix[] = ".kerbora-force-";

// The guard every command that changes the installation holds while it
// runs, inside the installation (common/installationguard.h). A replacement
// names its journal there, so that one stopped half way is found from inside
// the installation too.
inline constexpr char InstallationGuardName[] = ".kerbora-writer.lock";
QString installationGuardPath(const QString &installFolder);

// A folder as one path: absolute, without "." or ".." parts and without a
// trailing separator, with every link on the way followed (a link to the
// folder, a link to a parent, a link left pointing at a folder moved away),
// so that "…/ケルボラ/", "ケルボラ" run from $HOME and a link to it name the
// folder itself, and its journals, mark and guard are the ones found through
// any of them. A folder that is not there is its parent's path and its name.
QString folderPath(const QString &folder);

// Where folderPath went through a link: the words that say the folder given
// stands for another, for the start of a message (「X は Y へのリンクです。Y
// について実行しました。」); empty where the folder is named as it is.
QString linkedFolderNote(const QString &given);

QString putBackJournalPath(const QString &installFolder);
QString forceJournalPath(const QString &installFolder);

struct HalfDoneCommand
{
    enum class Kind { PutBack, Force };
    Kind kind = Kind::PutBack;
    bool running = false; // its process still holds the journal
    bool stopped = false; // that process is stopped (Ctrl+Z, SIGSTOP): it ends only once resumed or killed
    QString holder;       // that process, for a person (heldFileHolderText), where known
    QString journal;      // the journal's path
    QString tool;         // the set-up tool that wrote it, as the journal names it
    QString kept;         // a replacement's: where the old installation goes, its Exe/ tool with it
    QString target;       // the installation it acts on, by its own path (the folder asked about may be a second mount of it)
};

// The put-back's or the replacement's journal of the installation, when one
// is there (the replacement's first); nullopt when neither is, and where the
// one there is empty and held by no one: a command stopped as it made it
// changed nothing yet.
std::optional<HalfDoneCommand> halfDoneCommand(const QString &installFolder);

// A text as a shell takes it whole: in single quotes.
QString shellQuoted(const QString &text);

// The set-up tool a person runs for the installation, by its absolute path:
// the installation's own Exe/kerbora-setup when it is there, otherwise
// `fallback` (the tool that runs, or the one a journal names), or where that
// was the installation's own and has moved with it to `kept` (a replacement
// stopped after it set the old installation aside), the one there.
QString setupToolFor(const QString &installFolder, const QString &fallback, const QString &kept = QString());

// The one command line that finishes or undoes what was stopped, quoted for
// a shell: the tool's --recover on the installation.
QString recoverCommand(const QString &installFolder, const HalfDoneCommand &command);

// Why nothing may start on the installation now, in Japanese: the command
// half done (or still running) and, for one that stopped, the line that
// finishes or undoes it, on a line of its own after `newline`.
QString halfDoneText(const QString &installFolder, const HalfDoneCommand &command, const QString &newline);

} // namespace kb

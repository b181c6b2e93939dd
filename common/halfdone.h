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

// A folder as one path: absolute, without "." or ".." parts and without a
// trailing separator, so that "…/ケルボラ/" and "…/ケルボラ" name the same.
QString folderPath(const QString &folder);

QString putBackJournalPath(const QString &installFolder);
QString forceJournalPath(const QString &installFolder);

struct HalfDoneCommand
{
    enum class Kind { PutBack, Force };
    Kind kind = Kind::PutBack;
    bool running = false; // its process still holds the journal
    QString journal;      // the journal's path
    QString tool;         // the set-up tool that wrote it, as the journal names it
};

// The put-back's or the replacement's journal of the installation, when one
// is there (the replacement's first); nullopt when neither is.
std::optional<HalfDoneCommand> halfDoneCommand(const QString &installFolder);

// A text as a shell takes it whole: in single quotes.
QString shellQuoted(const QString &text);

// The set-up tool a person runs for the installation, by its absolute path:
// the installation's own Exe/kerbora-setup when it is there, otherwise
// `fallback` (the tool that runs, or the one a journal names).
QString setupToolFor(const QString &installFolder, const QString &fallback);

// The one command line that finishes or undoes what was stopped, quoted for
// a shell: the tool's --recover on the installation.
QString recoverCommand(const QString &installFolder, const HalfDoneCommand &command);

// Why nothing may start on the installation now, in Japanese: the command
// half done (or still running) and, for one that stopped, the line that
// finishes or undoes it, on a line of its own after `newline`.
QString halfDoneText(const QString &installFolder, const HalfDoneCommand &command, const QString &newline);

} // namespace kb

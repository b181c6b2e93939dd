#pragma once

#include "schema/setup/setup.h"

#include <QString>

// Copying a practice's data away from an installation and putting it back:
// the month databases (all of Data/), the practice's files in Exe/ (環境設定.INI,
// 印字位置.INI, 様式設定.mdb, 郵便番号.mdb, バージョン.ini) and the settings file
// (ApplicationPath, DatabasePassword, …). A copy is a folder laid out as
// Data/, Exe/ and ケルボラ.conf, with the list of its files and their SHA-256
// checksums in kerbora-copy.sha256 (the form `sha256sum -c` reads): the list
// is what makes a folder a copy, and a copy is put back only when every file
// it names is there and equal. Every message is the practice's, in Japanese.
namespace kb::setup {

// The list of a copy's files, in the copy's own folder.
inline constexpr char CopyListName[] = "kerbora-copy.sha256";
// The settings file, as a copy holds it.
inline constexpr char CopySettingsName[] = "ケルボラ.conf";
// What the folders that a put-back fills with an installation's own files
// (inside the installation) are named by: the date and time follow.
inline constexpr char PutAsidePrefix[] = "戻す前の控え-";

// Copies the practice's data of `installFolder` into `copyFolder`, a new
// folder (or an empty one) whose parent must exist: a drive that is not
// mounted where it is named is refused, never written in its place. Every
// file is compared with its source after the copy. Refused (exit code 1,
// nothing written) while programs of the installation run or where that
// cannot be told; a failure while copying (2) removes the copy.
Result copyAway(const QString &installFolder, const QString &copyFolder);

// Puts the copy in `copyFolder` back into the installation `installFolder`
// (the one it was taken from, or another installation of the same version).
// The copy must be whole first: every file its list names there and equal.
// The installation's own Data/ and the files the copy replaces are moved into
// a folder 戻す前の控え-yyyyMMdd-HHmmss inside the installation, itself a
// copy, so that putting that back undoes this one; then the copy's files are
// moved in and compared with the list. The settings file is put back when the
// copy holds one, its ApplicationPath then naming `installFolder`. Refused
// (exit code 1, nothing changed) for an empty, missing, incomplete or foreign
// copy, an installation of another version, or while programs run; a failure
// once things have moved (2) puts the installation's own files back where it
// can and says where they are.
Result putBack(const QString &copyFolder, const QString &installFolder);

// Finds a put-back that was stopped while it moved files (a kill, a power
// cut: its journal is still in the installation, no process holds it) and
// undoes it: every file it moved goes back where it was, the settings too,
// the folder it made for the old files goes. What it moved in goes only
// where it is still a byte copy of the copy's file (the journal holds their
// checksums): a file changed since, or added, is kept in a folder
// 途中で止まった書き戻しの控え-yyyyMMdd-HHmmss of the installation, and so are
// settings changed since; `note` says what was undone and names what was
// kept, with what to do. Refuses (exit code 1) while that put-back still
// runs, or where a move cannot be undone, naming where the files are.
// Nothing when there is none.
std::optional<Result> undoStoppedPutBack(const QString &installFolder, QString *note);

// Writes the list that makes `folder`, laid out as an installation (Data/,
// Exe/), a copy that putBack takes; synced to the disk. False with the cause
// in `why`.
bool writeCopyListOf(const QString &folder, QString *why);
// The same in two steps: the list's text (every file read now), then the
// list written into a folder (synced).
std::optional<QByteArray> copyListOf(const QString &folder, QString *why);
bool writeCopyList(const QString &folder, const QByteArray &list, QString *why);

// The command that puts the copy in `copyFolder` back into `installFolder`,
// as a practice types it into a terminal, quoted for the shell: the tool by
// its absolute path (the installation's own when it has one, otherwise the
// one that runs), so that it runs as printed in a new shell.
QString putBackCommand(const QString &installFolder, const QString &copyFolder);

} // namespace kb::setup

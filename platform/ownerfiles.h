#pragma once

#include <QFile>
#include <QString>

// Files that can hold patient data (month databases and their journals, the
// work database, staging copies, saved PDFs) and the folders that hold them
// are readable by their owner only: 0600 for a file, 0700 for a folder. The
// mode is set explicitly, never left to the process umask: a copy keeps its
// source's mode and a rename keeps the file's. The engine creates a
// database's journal with the database file's own mode, so the database's
// mode covers its journal.
//
// On Windows the folder's access list decides who may read; these do nothing
// there and report success.
namespace kb {

// Sets owner-only on a file (0600) or a folder (0700). Returns false when the
// path does not exist or its mode cannot be changed.
bool makeOwnerOnly(const QString &path);

// Creates the folder (and missing parents, which keep the usual mode) and
// makes the folder itself owner-only. Returns false when it cannot be created
// or its mode cannot be set.
bool makeOwnerOnlyFolder(const QString &path);

// Opens `file` for writing so that it is owner-only from its first byte: a new
// file is created with 0600, an existing one is set to 0600 before it is
// opened. Returns false as QFile::open does (the reason in errorString()).
bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode);

// Copies `from` to `to` (which must not exist); the copy is owner-only from
// its first byte. On failure the partial copy is removed, false returned and
// the reason left in `error` when given.
bool copyOwnerOnly(const QString &from, const QString &to, QString *error = nullptr);

// Makes sure the file at `path` exists and is owner-only before another
// writer (the PDF writer) opens it for writing, which keeps the mode. An
// existing file keeps its content. Returns false when it cannot be made.
bool prepareOwnerOnlyFile(const QString &path);

} // namespace kb

#pragma once

#include "platform/database.h"

#include <QString>

#include <functional>

struct sqlite3;

namespace kb {

// What a user can do about a failure of the database engine.
enum class EngineFailure {
    Other,
    Busy,         // another program holds the file: try again
    Full,         // the disk is full: make room
    ReadOnly,     // the file or its folder cannot be written
    DiskError,    // the disk or the network failed under a read or a write
    CannotOpen,   // the file or its folder is not there, or may not be used
    Damaged,      // the file is damaged: restore it
    NotADatabase, // not a database, or one with another key
    Replaced,     // the file was deleted or replaced while this program had it open
};
EngineFailure engineFailureKind(int code);
// The same, from the engine's text as well. SQLCipher reports a page that
// fails its check as SQLITE_ERROR without a text of its own, and a schema
// read from such a page as "malformed database schema (…)": both are damage
// of the file, whatever the code.
EngineFailure engineFailureKind(int code, const QString &engineText);

// The engine's own text for a result code ("database is locked", ...).
QString engineCodeText(int code);

// An engine failure as the "【エラー内容】" boxes show it. Where the failure is
// one the user can act on (EngineFailure other than Other) its Japanese cause,
// which names the file and says what to do, is the whole text; otherwise the
// engine's text, since nothing better is known. engineText() keeps the
// engine's text either way. A damaged file's error carries SQLITE_CORRUPT as
// its code. A write refused because the file was replaced under the
// connection comes as SQLITE_READONLY_DBMOVED (the caller asks the connection
// for that detail).
DbError engineError(int code, const QString &engineText, const QString &path);

// While another program holds the file, a statement waits for it up to one
// limit, the same for every statement, transaction start and commit on the
// month database and on the work database, and then fails with the Busy kind.
// The limit is longer than the longest write any program makes (no program
// keeps a write transaction open over a long read), so a failure means a
// program that stopped in the middle of its write.
//
// The program takes no events while it waits, so no click or key is acted on
// and no timer or queued call runs in the middle of a statement. What a
// program with windows shows meanwhile is its window layer's: it is told
// through the one view set here. `waitedFor` names the files, as the busy
// failure names them, and must outlive the connection's handle.
inline constexpr int BusyWaitLimitMs = 30000;
void installBusyWait(sqlite3 *db, const QString *waitedFor);

// What a program shows while a call into the engine waits for another
// program's lock: `begin` at the first look at the lock, with the files
// waited for; `tick` at every later look (every few milliseconds; the view
// keeps its own pace); `end` once the engine's call has returned, however it
// ended. Called on the thread that waits, whichever it is: the view decides
// what that thread may show. An empty function is skipped.
struct BusyWaitView
{
    std::function<void(const QString &waitedFor)> begin;
    std::function<void()> tick;
    std::function<void()> end;
};
// Set once at the program's start, before any database is opened.
void setBusyWaitView(BusyWaitView view);

// Called after every call into the engine that may have waited: ends what
// the wait showed, if it showed anything.
namespace detail {
inline thread_local bool busyWaitShown = false;
void endShownBusyWait();
} // namespace detail
inline void busyWaitOver()
{
    if (detail::busyWaitShown)
        detail::endShownBusyWait();
}

// For tests: the limit of the wait (BusyWaitLimitMs unless set), and a
// function called at each look at the lock while waiting (after the view's
// begin or tick). An empty hook removes it.
void setBusyWaitLimit(int milliseconds);
void setBusyWaitHook(std::function<void()> hook);

} // namespace kb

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

// An engine failure as the "【エラー内容】" boxes show it. Where the user can act
// (EngineFailure other than Other) a Japanese cause that names the file comes
// first and the engine's text follows on its own line; otherwise the engine's
// text alone. A damaged file's error carries SQLITE_CORRUPT as its code, and
// its engineText() is the engine's own. A write refused because the file was
// replaced under the connection comes as SQLITE_READONLY_DBMOVED (the caller
// asks the connection for that detail).
DbError engineError(int code, const QString &engineText, const QString &path);

// While another program holds the file, a statement waits for it up to one
// limit, the same for every statement, transaction start and commit on the
// month database and on the work database, and then fails with the Busy kind.
// The limit is longer than the longest write any program makes (no program
// keeps a write transaction open over a long read), so a failure means a
// program that stopped in the middle of its write. In a program with windows
// the busy cursor shows during the wait and goes when the program takes
// events again.
inline constexpr int BusyWaitLimitMs = 30000;
void installBusyWait(sqlite3 *db);

// For tests: the limit of the wait (BusyWaitLimitMs unless set), and a
// function called at each look at the lock while waiting (after the busy
// cursor is shown). An empty hook removes it.
void setBusyWaitLimit(int milliseconds);
void setBusyWaitHook(std::function<void()> hook);

} // namespace kb

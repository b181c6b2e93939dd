/*
 * Makes statements wait for another program's lock and turns the engine's result codes into
 * messages the user can act on. installBusyWait registers waitForLock on a connection, and the
 * engine then calls it at each look until the lock is free or the time limit is reached. The
 * limit, the view and the hook are shared by the whole process, while the clock of a wait belongs
 * to its thread. When a call fails, engineError sorts the code into a kind and builds the DbError
 * from it.
 */
#include "platform/dbfailure.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QElapsedTimer>

#include <atomic>

namespace kb {

namespace {

// A lock let go is taken within a look. The first looks come close together,
// for the short waits of a commit; a wait that goes on looks less often, as
// each look costs the waiting program a little.
constexpr int BusyLookMs = 10;
constexpr int LongWaitLookMs = 25;
constexpr int LongWaitAfterMs = 250;
std::atomic<int> busyWaitLimitMs{BusyWaitLimitMs};
// When the current wait of this thread began; the time is the clock's, not
// the sum of the looks, which a loaded machine stretches.
thread_local QElapsedTimer busyWaitClock;

std::function<void()> &busyWaitHook()
{
    static std::function<void()> hook;
    return hook;
}

BusyWaitView &busyWaitView()
{
    static BusyWaitView view;
    return view;
}

// The engine's busy handler: looks counts the earlier calls for the same lock, so 0 starts the
// clock afresh. Returning 1 makes the engine try the lock again, and returning 0 makes it give up
// with SQLITE_BUSY.
int waitForLock(void *waitedFor, int looks)
{
    const BusyWaitView &view = busyWaitView();
    if (looks == 0) {
        busyWaitClock.start();
        // One showing for every wait of the same call into the engine.
        if (!detail::busyWaitShown) {
            detail::busyWaitShown = true;
            if (view.begin)
                view.begin(waitedFor ? *static_cast<const QString *>(waitedFor) : QString());
        }
    } else if (view.tick) {
        view.tick();
    }
    // Checked before the sleep, so a limit of 0 gives up at the first look, and a wait can overrun
    // its limit by about one sleep.
    if (busyWaitClock.elapsed() >= qint64(busyWaitLimitMs.load()))
        return 0;
    if (const std::function<void()> &hook = busyWaitHook())
        hook();
    sqlite3_sleep(busyWaitClock.elapsed() < LongWaitAfterMs ? BusyLookMs : LongWaitLookMs);
    return 1;
}

} // namespace

EngineFailure engineFailureKind(int code)
{
    // Must come before the mask: this extended code is SQLITE_READONLY with a higher byte set
    // (1032 & 0xFF is 8) and would otherwise be reported as a read-only file.
    if (code == SQLITE_READONLY_DBMOVED)
        return EngineFailure::Replaced;
    switch (code & 0xFF) {
    case SQLITE_BUSY: // (SQLITE_LOCKED is a conflict inside one connection)
        return EngineFailure::Busy;
    case SQLITE_FULL:
        return EngineFailure::Full;
    case SQLITE_READONLY:
        return EngineFailure::ReadOnly;
    case SQLITE_IOERR:
        return EngineFailure::DiskError;
    case SQLITE_CANTOPEN:
        return EngineFailure::CannotOpen;
    case SQLITE_CORRUPT:
        return EngineFailure::Damaged;
    case SQLITE_NOTADB:
        return EngineFailure::NotADatabase;
    default:
        return EngineFailure::Other;
    }
}

EngineFailure engineFailureKind(int code, const QString &engineText)
{
    // A plain SQLITE_ERROR counts as damage only when its text is the engine's generic one or
    // names a malformed schema. An ordinary SQL mistake such as "no such table: x" has its own
    // text and stays Other.
    if ((code & 0xFF) == SQLITE_ERROR
        && (engineText == engineCodeText(SQLITE_ERROR)
            || engineText.startsWith(QLatin1String("malformed database schema"))))
        return EngineFailure::Damaged;
    return engineFailureKind(code);
}

QString engineCodeText(int code)
{
    return QString::fromUtf8(sqlite3_errstr(code));
}

DbError engineError(int code, const QString &engineText, const QString &path)
{
    const QString file = QDir::toNativeSeparators(path);
    QString cause;
    const EngineFailure kind = engineFailureKind(code, engineText);
    switch (kind) {
    case EngineFailure::Busy:
        cause = QStringLiteral("ほかのプログラムがデータ（%1）を使用しているため、処理できませんでした。\r\n"
                               "しばらく待ってから、もう一度実行してください。");
        break;
    case EngineFailure::Full:
        cause = QStringLiteral("ディスクの空き容量が足りないため、データ（%1）に書き込めませんでした。\r\n"
                               "不要なファイルを削除して空き容量を増やしてから、もう一度実行してください。");
        break;
    case EngineFailure::ReadOnly:
        cause = QStringLiteral("データ（%1）に書き込めません。ファイルかそのフォルダが読み取り専用になっているか、"
                               "書き込む権限がありません。\r\n"
                               "ファイルとフォルダの設定を確かめてから、もう一度実行してください。");
        break;
    case EngineFailure::DiskError:
        cause = QStringLiteral("データ（%1）の読み書き中に、ディスクのエラーが発生しました。\r\n"
                               "ディスクやネットワークの接続を確かめてから、もう一度実行してください。");
        break;
    case EngineFailure::CannotOpen:
        cause = QStringLiteral("データ（%1）を開けません。\r\n"
                               "ファイルとそのフォルダがあるか、使用する権限があるかを確かめてください。");
        break;
    case EngineFailure::Damaged:
        cause = QStringLiteral("データベースファイル（%1）が壊れています。\r\n"
                               "バックアップからファイルを戻してください。");
        break;
    case EngineFailure::NotADatabase:
        cause = QStringLiteral("ファイル（%1）をデータベースとして読めません。\r\n"
                               "ファイルが壊れているか、別のパスワードで作られています。"
                               "バックアップからファイルを戻してください。");
        break;
    case EngineFailure::Replaced:
        cause = QStringLiteral("ファイル（%1）が、このプログラムの使用中に削除されたか、別のファイルに置き換えられました。\r\n"
                               "この変更は書き込めません。このプログラムを終了してから、もう一度起動してください。");
        break;
    case EngineFailure::Other:
        // No cause is known, so the engine's text is itself the message.
        return DbError(engineText, code);
    }
    // Damage recognised by its text arrives as SQLITE_ERROR; it leaves as SQLITE_CORRUPT, so that
    // code() agrees with the message.
    return DbError(cause.arg(file), kind == EngineFailure::Damaged ? SQLITE_CORRUPT : code, engineText);
}

void installBusyWait(sqlite3 *db, const QString *waitedFor)
{
    // The engine keeps only the pointer, so the string must outlive the handler; its content is
    // read when a wait is first shown.
    sqlite3_busy_handler(db, waitForLock, const_cast<QString *>(waitedFor));
}

void detail::endShownBusyWait()
{
    // Cleared so that the next wait calls the view's begin again.
    busyWaitShown = false;
    if (const BusyWaitView &view = busyWaitView(); view.end)
        view.end();
}

void setBusyWaitView(BusyWaitView view)
{
    busyWaitView() = std::move(view);
}

void setBusyWaitLimit(int milliseconds)
{
    // Read at every look, so a new limit also applies to a wait already under way.
    busyWaitLimitMs = milliseconds;
}

void setBusyWaitHook(std::function<void()> hook)
{
    busyWaitHook() = std::move(hook);
}

} // namespace kb

#include "platform/dbfailure.h"

#include <sqlcipher/sqlite3.h>

#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace kb {

namespace {

constexpr int BusyLookMs = 10;
std::atomic<int> busyWaitLimitMs{BusyWaitLimitMs};
// When the current wait of this thread began; the time is the clock's, not
// the sum of the looks, which a loaded machine stretches.
thread_local QElapsedTimer busyWaitClock;

std::function<void()> &busyWaitHook()
{
    static std::function<void()> hook;
    return hook;
}

// The busy cursor of a wait, shown once however many statements wait before
// the program takes events again.
bool busyCursorShown = false;

void showBusyCursor()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread() || busyCursorShown)
        return;
    busyCursorShown = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The program takes no events while it waits: the cursor is sent now.
    QGuiApplication::sync();
    QTimer::singleShot(0, app, [] {
        busyCursorShown = false;
        QGuiApplication::restoreOverrideCursor();
    });
}

int waitForLock(void *, int looks)
{
    if (looks == 0) {
        busyWaitClock.start();
        showBusyCursor();
    }
    if (busyWaitClock.elapsed() >= qint64(busyWaitLimitMs.load()))
        return 0;
    if (const std::function<void()> &hook = busyWaitHook())
        hook();
    sqlite3_sleep(BusyLookMs);
    return 1;
}

} // namespace

EngineFailure engineFailureKind(int code)
{
    if (code == SQLITE_READONLY_DBMOVED)
        return EngineFailure::Replaced;
    switch (code & 0xFF) {
    case SQLITE_BUSY: // (SQLITE_LOCKED is a conflict inside one connection)
        return EngineFailure::Busy;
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
                               "しばらく待ってから、もう一度実行してください。")
                    .arg(file);
        break;
    case EngineFailure::Damaged:
        cause = QStringLiteral("データベースファイル（%1）が壊れています。\r\n"
                               "バックアップからファイルを戻してください。")
                    .arg(file);
        break;
    case EngineFailure::NotADatabase:
        cause = QStringLiteral("ファイル（%1）をデータベースとして読めません。\r\n"
                               "ファイルが壊れているか、別のパスワードで作られています。"
                               "バックアップからファイルを戻してください。")
                    .arg(file);
        break;
    case EngineFailure::Replaced:
        cause = QStringLiteral("ファイル（%1）が、このプログラムの使用中に削除されたか、別のファイルに置き換えられました。\r\n"
                               "この変更は書き込めません。このプログラムを終了してから、もう一度起動してください。")
                    .arg(file);
        break;
    case EngineFailure::Other:
        return DbError(engineText, code);
    }
    return DbError(cause + QStringLiteral("\r\n") + engineText,
                   kind == EngineFailure::Damaged ? SQLITE_CORRUPT : code, engineText);
}

void installBusyWait(sqlite3 *db)
{
    sqlite3_busy_handler(db, waitForLock, nullptr);
}

void setBusyWaitLimit(int milliseconds)
{
    busyWaitLimitMs = milliseconds;
}

void setBusyWaitHook(std::function<void()> hook)
{
    busyWaitHook() = std::move(hook);
}

} // namespace kb

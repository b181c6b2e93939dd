#include "platform/dbfailure.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QStatusBar>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>

namespace kb {

namespace {

constexpr int BusyLookMs = 10;
// How often a waiting program paints its windows. It takes no events while it
// waits, so nothing else paints them; a whole window's paint costs far less
// than this.
constexpr int BusyRepaintMs = 200;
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

void showBusyCursor(QApplication *app)
{
    if (busyCursorShown)
        return;
    busyCursorShown = true;
    // Sent with the windows' first paint of the wait. Nothing may run the
    // event loop here (QGuiApplication::sync() would): a timer or a queued
    // call would run inside the engine's call, on a connection in the middle
    // of a statement.
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QTimer::singleShot(0, app, [] {
        busyCursorShown = false;
        QGuiApplication::restoreOverrideCursor();
    });
}

// What the current wait of the GUI thread shows: the status texts it
// replaced, each put back when the wait ends unless the program has shown
// another text in the meantime.
struct ShownWait
{
    QString text;
    QList<std::pair<QPointer<QStatusBar>, QString>> replaced;
    QElapsedTimer sincePaint;
};
ShownWait shownWait;

QList<QWidget *> windowsToPaint()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // A window in the middle of its own paint (never one that reads a
        // database) is left to it.
        if (w->isVisible() && !w->isMinimized() && !w->paintingActive())
            windows.append(w);
    }
    return windows;
}

void paintWindows()
{
    for (QWidget *w : windowsToPaint())
        w->repaint();
    shownWait.sincePaint.start();
}

void showWait(QApplication *app, const QString *waitedFor)
{
    showBusyCursor(app);
    if (!detail::busyWaitShown) {
        detail::busyWaitShown = true;
        shownWait.text = busyWaitText(waitedFor ? *waitedFor : QString());
        shownWait.replaced.clear();
        for (QWidget *w : windowsToPaint()) {
            if (auto *bar = w->findChild<QStatusBar *>()) {
                shownWait.replaced.append({bar, bar->currentMessage()});
                bar->showMessage(shownWait.text);
            }
        }
    }
    paintWindows();
}

QApplication *guiThreadApplication()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread() ? app : nullptr;
}

int waitForLock(void *waitedFor, int looks)
{
    QApplication *app = guiThreadApplication();
    if (looks == 0) {
        busyWaitClock.start();
        if (app)
            showWait(app, static_cast<const QString *>(waitedFor));
    } else if (app && shownWait.sincePaint.isValid() && shownWait.sincePaint.elapsed() >= BusyRepaintMs) {
        paintWindows();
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
        cause = QStringLiteral("データ（%1）に書き込めません。ファイルかそのフォルダーが読み取り専用になっているか、"
                               "書き込む権限がありません。\r\n"
                               "ファイルとフォルダーの設定を確かめてから、もう一度実行してください。");
        break;
    case EngineFailure::DiskError:
        cause = QStringLiteral("データ（%1）の読み書き中に、ディスクのエラーが発生しました。\r\n"
                               "ディスクやネットワークの接続を確かめてから、もう一度実行してください。");
        break;
    case EngineFailure::CannotOpen:
        cause = QStringLiteral("データ（%1）を開けません。\r\n"
                               "ファイルとそのフォルダーがあるか、使用する権限があるかを確かめてください。");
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
        return DbError(engineText, code);
    }
    return DbError(cause.arg(file), kind == EngineFailure::Damaged ? SQLITE_CORRUPT : code, engineText);
}

QString busyWaitText(const QString &waitedFor)
{
    return QStringLiteral("※※　ほかのプログラムがデータ（%1）を使い終わるのを待っています　※※")
        .arg(QDir::toNativeSeparators(waitedFor));
}

void installBusyWait(sqlite3 *db, const QString *waitedFor)
{
    sqlite3_busy_handler(db, waitForLock, const_cast<QString *>(waitedFor));
}

void detail::endShownBusyWait()
{
    busyWaitShown = false;
    for (const auto &[bar, before] : std::as_const(shownWait.replaced)) {
        if (!bar || bar->currentMessage() != shownWait.text)
            continue;
        if (before.isEmpty())
            bar->clearMessage();
        else
            bar->showMessage(before);
        // The program goes on with its step without taking events.
        if (bar->isVisible())
            bar->repaint();
    }
    shownWait.replaced.clear();
    shownWait.sincePaint.invalidate();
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

#include "common/busywaitview.h"

#include "platform/dbfailure.h"

#include <QApplication>
#include <QBackingStore>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace kb {

namespace {

// The sentence around the files' names, and the phrases it may be broken at.
const QString Head = QStringLiteral("※※　ほかのプログラムがデータ（");
const QString Tail = QStringLiteral("）を使い終わるのを待っています　※※");

// The files' names in `room` pixels: whole, or with the folders shortened in
// the middle and the last file's own name whole; nullopt when even that
// does not fit.
std::optional<QString> fittedNames(const QString &names, const QFontMetrics &metrics, int room)
{
    if (metrics.horizontalAdvance(names) <= room)
        return names;
    const qsizetype cut = std::max(names.lastIndexOf(QLatin1Char('/')), names.lastIndexOf(QLatin1Char('\\')));
    if (cut <= 0)
        return std::nullopt;
    const QString own = names.mid(cut);
    const QString folders =
        metrics.elidedText(names.left(cut), Qt::ElideMiddle, room - metrics.horizontalAdvance(own));
    if (folders.isEmpty() || metrics.horizontalAdvance(folders + own) > room)
        return std::nullopt;
    return folders + own;
}

// One way of breaking the notice: the lines before the one with the names,
// that line's text before and after them, and the lines after it.
struct Breaking
{
    QStringList before;
    QString lead;
    QString trail;
    QStringList after;
};

const Breaking Breakings[] = {
    {{}, Head, Tail, {}},
    {{}, Head, QStringLiteral("）を"), {QStringLiteral("使い終わるのを待っています　※※")}},
    {{QStringLiteral("※※　ほかのプログラムが")},
     QStringLiteral("データ（"),
     QStringLiteral("）を"),
     {QStringLiteral("使い終わるのを待っています　※※")}},
    {{QStringLiteral("※※　ほかのプログラムが")},
     QStringLiteral("データ（"),
     QStringLiteral("）を"),
     {QStringLiteral("使い終わるのを"), QStringLiteral("待っています　※※")}},
};

// The windows a wait shows itself in: every window of the program on the
// screen, not a menu or a tip.
QList<QWidget *> shownWindows()
{
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if ((type == Qt::Window || type == Qt::Dialog) && w->isVisible() && !w->isMinimized())
            windows.append(w);
    }
    return windows;
}

// The window's own status line: the lowest status bar on it.
QStatusBar *statusLineOf(QWidget *window)
{
    QStatusBar *line = nullptr;
    int bottom = -1;
    for (QStatusBar *bar : window->findChildren<QStatusBar *>()) {
        if (bar->window() != window || !bar->isVisible())
            continue;
        const int barBottom = bar->mapTo(window, QPoint(0, bar->height())).y();
        if (barBottom > bottom) {
            bottom = barBottom;
            line = bar;
        }
    }
    return line;
}

constexpr int NoticeMargin = 6;
constexpr int StatusLineHeight = 22;

// The notice over a window's status line (or its foot, where it has none),
// growing upwards by the lines the window's width needs.
class BusyWaitNotice : public QWidget
{
public:
    BusyWaitNotice(QWidget *window, const QString &waitedFor) : QWidget(window)
    {
        setObjectName(QStringLiteral("BusyWaitNotice"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Dressed as the status line it covers, or as a status line would be
        // where the window has none (not in the window's own colours, which
        // may be dark, and its own font, which may be large).
        QRect line(0, window->height() - StatusLineHeight, window->width(), StatusLineHeight);
        if (QStatusBar *bar = statusLineOf(window)) {
            line = QRect(bar->mapTo(window, QPoint(0, 0)), bar->size());
            setFont(bar->font());
            m_colours = bar->palette();
        } else {
            QFont font = QApplication::font("QStatusBar");
            font.setResolveMask(QFont::AllPropertiesResolved);
            setFont(font);
        }
        m_lines = busyWaitLines(waitedFor, fontMetrics(), line.width() - 2 * NoticeMargin);
        setAccessibleName(m_lines.join(QLatin1Char('\n')));
        const int height = std::max(line.height(), int(m_lines.size()) * fontMetrics().height() + 6);
        setGeometry(line.left(), line.bottom() + 1 - height, line.width(), height);
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_colours.window());
        painter.setPen(m_colours.mid().color());
        painter.drawLine(0, 0, width() - 1, 0);
        painter.setPen(m_colours.windowText().color());
        const int lineHeight = fontMetrics().height();
        int top = (height() - lineHeight * int(m_lines.size()) + 1) / 2;
        for (const QString &text : std::as_const(m_lines)) {
            painter.drawText(QRect(NoticeMargin, top, width() - 2 * NoticeMargin, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            top += lineHeight;
        }
    }

private:
    QStringList m_lines;
    QPalette m_colours = QApplication::palette("QStatusBar");
};

// What the current wait of the GUI thread shows.
struct ShownWait
{
    bool active = false;
    QList<std::pair<QPointer<QWidget>, QPointer<BusyWaitNotice>>> notices;
    QElapsedTimer sincePaint;
};
ShownWait shownWait;

// The busy cursor of a wait, shown once however many statements wait before
// the program takes events again. Nothing may run the event loop here
// (QGuiApplication::sync() would): the window system is told with the
// windows' first paint of the wait.
bool busyCursorShown = false;

void showBusyCursor()
{
    if (busyCursorShown)
        return;
    busyCursorShown = true;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    QTimer::singleShot(0, qApp, [] {
        busyCursorShown = false;
        QGuiApplication::restoreOverrideCursor();
    });
}

bool onGuiThread()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}

// Puts every window on the screen as it is now. What the program changed is
// painted as its own paint request would have it, sent here rather than
// waiting among the posted events (which hold timers' and queued calls' too,
// and must not run in the middle of the statement); then the whole of each
// window's picture goes to the screen, which mends what the desktop
// uncovered without painting the window again.
void putWindowsOnScreen()
{
    // A widget shown or laid out anew asks for its paint and its place by
    // posted events of their own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    for (QWidget *window : shownWindows()) {
        if (window->paintingActive())
            continue;
        // A window shown just before the wait has not heard from the desktop
        // that it is on the screen, and so has never been painted: it is
        // painted here, as that news would have it.
        if (!window->testAttribute(Qt::WA_Mapped)) {
            window->setAttribute(Qt::WA_Mapped);
            window->repaint();
        } else {
            QEvent paintRequest(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(window, &paintRequest);
        }
        if (QBackingStore *store = window->backingStore(); store && window->windowHandle())
            store->flush(QRegion(window->rect()), window->windowHandle());
    }
    shownWait.sincePaint.start();
}

void beginWait(const QString &waitedFor)
{
    if (!onGuiThread())
        return;
    showBusyCursor();
    shownWait.active = true;
    shownWait.notices.clear();
    for (QWidget *window : shownWindows())
        shownWait.notices.append({window, new BusyWaitNotice(window, waitedFor)});
    putWindowsOnScreen();
}

void tickWait()
{
    if (onGuiThread() && shownWait.active && shownWait.sincePaint.elapsed() >= BusyWaitRepaintMs)
        putWindowsOnScreen();
}

void endWait()
{
    if (!onGuiThread() || !shownWait.active)
        return;
    shownWait.active = false;
    const auto notices = std::exchange(shownWait.notices, {});
    for (const auto &[window, notice] : notices) {
        if (!notice)
            continue;
        const QRect area = notice->geometry();
        delete notice;
        // The program goes on with its step without taking events: the
        // status line comes back now, with the step's own text.
        if (window && window->isVisible())
            window->repaint(area);
    }
}

} // namespace

QString busyWaitText(const QString &waitedFor)
{
    return Head + QDir::toNativeSeparators(waitedFor) + Tail;
}

QStringList busyWaitLines(const QString &waitedFor, const QFontMetrics &metrics, int width)
{
    const QString names = QDir::toNativeSeparators(waitedFor);
    auto fits = [&](const QStringList &lines) {
        return std::all_of(lines.begin(), lines.end(),
                           [&](const QString &line) { return metrics.horizontalAdvance(line) <= width; });
    };
    for (const Breaking &b : Breakings) {
        const int room = width - metrics.horizontalAdvance(b.lead) - metrics.horizontalAdvance(b.trail);
        const std::optional<QString> fitted = fittedNames(names, metrics, room);
        if (!fitted)
            continue;
        const QStringList lines = b.before + QStringList{b.lead + *fitted + b.trail} + b.after;
        if (fits(lines))
            return lines;
    }
    // Narrower than any window of the system: each line cut to the width.
    const Breaking &last = std::end(Breakings)[-1];
    const int room = width - metrics.horizontalAdvance(last.lead) - metrics.horizontalAdvance(last.trail);
    QStringList lines = last.before + QStringList{last.lead + metrics.elidedText(names, Qt::ElideMiddle, room) + last.trail}
                        + last.after;
    for (QString &line : lines)
        line = metrics.elidedText(line, Qt::ElideRight, width);
    return lines;
}

void installBusyWaitView()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    setBusyWaitView({beginWait, tickWait, endWait});
}

} // namespace kb

#include "common/windowplacement.h"

#include "common/formparts.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QWidget>

#include <algorithm>

namespace kb {

QRect fitFrameIntoArea(const QRect &frame, const QRect &area)
{
    const QSize size = frame.size().boundedTo(area.size());
    const int x = std::clamp(frame.x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(frame.y(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QSize insideForFrame(const QSize &frame, const QMargins &margins)
{
    return frame.shrunkBy(margins).expandedTo(QSize(1, 1));
}

namespace {

QRect freeArea(const QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

bool fixedSize(const QWidget *window)
{
    return window->minimumSize() == window->maximumSize();
}

// Title bar and borders as the window manager drew them; none until it has.
QMargins frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

constexpr char FramedSizeProperty[] = "kbFramedSize";

// `sized`: the wanted rectangle gives the frame's size too, which a resizable
// window takes; otherwise the window keeps its inside and only its place is fitted.
void place(QWidget *window, const QRect &wanted, bool sized)
{
    const QMargins margins = frameMargins(window);
    const bool resize = sized && !fixedSize(window);
    QRect frame = wanted;
    if (!resize)
        frame.setSize(window->size().grownBy(margins));
    const QRect area = freeArea(window);
    if (area.isValid())
        frame = fitFrameIntoArea(frame, area);
    if (resize) {
        window->resize(insideForFrame(frame.size(), margins));
        window->setProperty(FramedSizeProperty, frame.size());
    }
    // A window's position is that of its frame.
    window->move(frame.topLeft());
}

// Places the window again once the window manager has put its frame around it.
class FramePlacer : public QObject
{
public:
    FramePlacer(QWidget *window, const QRect &frame, bool sized)
        : QObject(window), m_window(window), m_frame(frame), m_sized(sized)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (watched == m_window && (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show)
            && !frameMargins(m_window).isNull()) {
            m_window->removeEventFilter(this);
            place(m_window, m_frame, m_sized);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
    QRect m_frame;
    bool m_sized;
};

void showPlaced(QWidget *window, const QRect &frame, bool sized)
{
    place(window, frame, sized);
    if (frameMargins(window).isNull())
        new FramePlacer(window, frame, sized);
    window->show();
}

constexpr char WholeSizeProperty[] = "kbWholeSize";
constexpr char LeastInsideProperty[] = "kbLeastInside";

// What a window's controls take from its top left: the right and bottom
// edges of its children, a status bar along the bottom by its height alone.
QSize controlsExtent(const QWidget *window)
{
    QSize extent;
    int statusBar = 0;
    for (QObject *o : window->children()) {
        auto *w = qobject_cast<QWidget *>(o);
        if (!w || w->isWindow() || (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide)))
            continue;
        if (qobject_cast<QStatusBar *>(w))
            statusBar = std::max(statusBar, w->height());
        else
            extent = extent.expandedTo(QSize(w->geometry().right() + 1, w->geometry().bottom() + 1));
    }
    return extent + QSize(0, statusBar);
}

// Sizes a window given its whole size again when it is shown and when the
// window manager draws (or changes) its frame.
class WholeSizer : public QObject
{
public:
    explicit WholeSizer(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type t = event->type();
        if (watched != m_window || (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize))
            return false;
        const QMargins margins = frameMargins(m_window);
        if (t == QEvent::Show || (!margins.isNull() && margins != m_fitted)) {
            m_fitted = margins;
            fitWholeSize(m_window, margins.isNull() ? DesktopFrame : margins);
        }
        return false;
    }

private:
    QWidget *m_window;
    QMargins m_fitted;
};

} // namespace

void setWholeSize(QWidget *window, const QSize &whole, const QSize &leastInside)
{
    window->setProperty(LeastInsideProperty, leastInside);
    setWholeSize(window, whole);
}

QSize sheetWindowWhole()
{
    return QSize(twips(15210), twips(10620));
}

QSize sheetWindowLeastInside()
{
    return QSize(twips(15210), twips(10470));
}

void setWholeSize(QWidget *window, const QSize &whole)
{
    const bool first = !window->property(WholeSizeProperty).isValid();
    window->setProperty(WholeSizeProperty, whole);
    fitWholeSize(window, DesktopFrame);
    if (first)
        new WholeSizer(window);
}

void fitWholeSize(QWidget *window, const QMargins &frame)
{
    const QSize whole = window->property(WholeSizeProperty).toSize();
    if (!whole.isValid())
        return;
    const QSize inside = insideForFrame(whole, frame)
                             .expandedTo(controlsExtent(window))
                             .expandedTo(window->property(LeastInsideProperty).toSize());
    window->setFixedSize(inside);
    for (QStatusBar *bar : window->findChildren<QStatusBar *>(Qt::FindDirectChildrenOnly))
        bar->setGeometry(0, inside.height() - bar->height(), inside.width(), bar->height());
}

void showFramed(QWidget *window, const QRect &frame)
{
    showPlaced(window, frame, true);
}

QSize framedSize(const QWidget *window)
{
    return window->property(FramedSizeProperty).toSize();
}

void showAtTopLeft(QWidget *window)
{
    // A window sized by its layout takes that size when first shown.
    if (!window->testAttribute(Qt::WA_Resized))
        window->adjustSize();
    const QRect area = freeArea(window);
    showPlaced(window, QRect(area.isValid() ? area.topLeft() : QPoint(0, 0), window->size()), false);
}

} // namespace kb

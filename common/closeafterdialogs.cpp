#include "common/closeafterdialogs.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <optional>
#include <utility>

namespace kb {

namespace {

// How often a close that waits for the boxes and dialogs it closed looks again.
constexpr int kWaitMs = 20;

const char kCloserName[] = "kb_closeAfterDialogs";

int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

class DialogsThenClose : public QObject
{
public:
    explicit DialogsThenClose(QWidget *window) : QObject(window), m_window(window)
    {
        setObjectName(QLatin1String(kCloserName));
        m_wait.setSingleShot(true);
        m_wait.setInterval(kWaitMs);
        connect(&m_wait, &QTimer::timeout, this, &DialogsThenClose::closeWhenFree);
    }

    void request()
    {
        if (!m_wait.isActive())
            closeWhenFree();
    }

private:
    void closeWhenFree()
    {
        if (closeDialogs()) {
            if (!m_idle) {
                m_idle = connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                                 &DialogsThenClose::loopIdles);
            }
            m_wait.start();
            return;
        }
        // A later request (the close that a print held, a second quit) starts
        // from the level it comes at.
        disconnect(std::exchange(m_idle, {}));
        m_returnTo.reset();
        m_window->close();
    }

    // A loop that waits for events with nothing shown is none of the loops
    // closed (each returns at once): whatever they were, those above it have
    // returned. So a modal window shown without a loop of its own holds
    // nothing either.
    void loopIdles()
    {
        if (!m_returnTo || QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return;
        m_returnTo = std::max(*m_returnTo, loopLevel());
    }

    // Closes the popups, boxes and dialogs shown now. True while any is still
    // shown, or the event loop has not yet come back below the loops of
    // those closed: a dialog's exec() is still on the stack until then, and
    // its flags (a dialog made modal keeps its modal flag after exec()) say
    // nothing of it. The level comes back whatever the dialog keeps.
    bool closeDialogs()
    {
        bool open = false;
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            open = true;
        }
        // Each box or dialog shown modal waits in a loop of its own (exec(),
        // as every box and dialog of the programs does), one level above the
        // one it was opened at.
        int shown = 0;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->isModal())
                continue;
            open = true;
            ++shown;
            if (auto *dialog = qobject_cast<QDialog *>(w))
                dialog->reject();
            else
                w->close();
        }
        if (shown > 0) {
            const int below = std::max(0, loopLevel() - shown);
            m_returnTo = std::min(m_returnTo.value_or(below), below);
        }
        return open || (m_returnTo && loopLevel() > *m_returnTo);
    }

    QWidget *m_window; // the parent: this goes with it
    QTimer m_wait;
    // The event loop's level below the loops of the boxes and dialogs closed.
    std::optional<int> m_returnTo;
    QMetaObject::Connection m_idle;
};

} // namespace

void closeAfterDialogs(QWidget *window)
{
    if (!window)
        return;
    auto *closer = window->findChild<QObject *>(QLatin1String(kCloserName), Qt::FindDirectChildrenOnly);
    if (!closer)
        closer = new DialogsThenClose(window);
    static_cast<DialogsThenClose *>(closer)->request();
}

} // namespace kb

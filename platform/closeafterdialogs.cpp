#include "platform/closeafterdialogs.h"

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kb {

namespace {

// How often a close that waits for the boxes and dialogs it closed looks again.
constexpr int kWaitMs = 20;

const char kCloserName[] = "kb_closeAfterDialogs";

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
            m_wait.start();
            return;
        }
        m_window->close();
    }

    // Closes the popups, boxes and dialogs shown now. True while any is still
    // shown, or one closed before has not yet returned from its loop: a
    // dialog keeps its modal flag until its exec() returns.
    bool closeDialogs()
    {
        m_closed.removeIf([](const QPointer<QDialog> &d) { return !d || !d->testAttribute(Qt::WA_ShowModal); });
        bool open = !m_closed.isEmpty();
        if (QWidget *popup = QApplication::activePopupWidget()) {
            popup->close();
            open = true;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->isModal())
                continue;
            open = true;
            if (auto *dialog = qobject_cast<QDialog *>(w)) {
                if (!m_closed.contains(dialog))
                    m_closed.append(dialog);
                dialog->reject();
            } else {
                w->close();
            }
        }
        return open;
    }

    QWidget *m_window; // the parent: this goes with it
    QTimer m_wait;
    QList<QPointer<QDialog>> m_closed;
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

#pragma once

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>

namespace kb {

// Drops what the user types, clicks or drops on the program's windows while
// it lives. A step that takes events in its middle (common/stepevents.h) uses
// one: what the user aimed at the screen of then would otherwise start another
// step inside it, on connections the step is using or has not opened yet. The
// text an input method commits and a drag's drop are the user's input as
// much as a key is, though Qt does not count them as input events. A box or
// dialog shown meanwhile (a preview's file dialog, opened while the step let
// the preview take input) takes its own: the user answers it in its own loop,
// and it blocks the windows of the step (one shown before is the step's).
class InputDrop : public QObject
{
public:
    // takesInput: the windows whose input is let through (none when empty).
    explicit InputDrop(std::function<bool(const QWidget *window)> takesInput = {})
        : m_takesInput(std::move(takesInput))
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isModal())
                m_modalBefore.append(w);
        }
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputDrop(const InputDrop &) = delete;
    InputDrop &operator=(const InputDrop &) = delete;

    static bool isUsersInput(const QEvent *event)
    {
        if (event->isInputEvent())
            return true;
        switch (event->type()) {
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
        }
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isUsersInput(event))
            return false;
        const QWidget *window = windowOf(watched);
        if (window && window->isModal() && !m_modalBefore.contains(window))
            return false;
        return !m_takesInput || !m_takesInput(window);
    }

private:
    // The window of the widget, or of the window system's window, the event
    // is for; for a popup (a menu, a list's drop-down), the window it opened from.
    static const QWidget *windowOf(QObject *watched)
    {
        const QWidget *window = nullptr;
        if (watched->isWidgetType()) {
            window = static_cast<QWidget *>(watched)->window();
        } else if (watched->isWindowType()) {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (w->windowHandle() == watched)
                    window = w;
            }
        }
        while (window && window->windowType() == Qt::Popup && window->parentWidget())
            window = window->parentWidget()->window();
        return window;
    }

    std::function<bool(const QWidget *window)> m_takesInput;
    QList<QPointer<const QWidget>> m_modalBefore;
};

} // namespace kb

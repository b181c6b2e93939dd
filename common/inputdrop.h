#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace kb {

// Drops the user's clicks and keys that reach the program while it lives. A
// step that takes events in its middle (to draw its progress, or to take a
// quit request) uses one: what the user aimed at the screen of then would
// otherwise start another step inside it, on connections the step is using or
// has not opened yet. The window system keeps most input back by itself
// (QEventLoop::ExcludeUserInputEvents), but not what an input method or
// another program hands to a window directly.
class InputDrop : public QObject
{
public:
    InputDrop() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
    InputDrop(const InputDrop &) = delete;
    InputDrop &operator=(const InputDrop &) = delete;

    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->isInputEvent() || event->type() == QEvent::Shortcut;
    }
};

} // namespace kb

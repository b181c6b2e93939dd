#include "common/closehold.h"

#include <QCloseEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace kb {

namespace {

struct PrintState
{
    int running = 0;
    QList<QPointer<QWidget>> toClose;
};

PrintState &state()
{
    static PrintState s;
    return s;
}

} // namespace

CloseHold::CloseHold()
{
    ++state().running;
}

CloseHold::~CloseHold()
{
    PrintState &s = state();
    if (--s.running > 0)
        return;
    const QList<QPointer<QWidget>> windows = std::exchange(s.toClose, {});
    // Closed from the event loop, once the handler that printed has returned
    // and nothing of the print is on the stack any more.
    for (const QPointer<QWidget> &w : windows) {
        if (w)
            QMetaObject::invokeMethod(w.data(), [w] { w->close(); }, Qt::QueuedConnection);
    }
}

bool CloseHold::closeAsked()
{
    return !state().toClose.isEmpty();
}

bool CloseHold::running()
{
    return state().running > 0;
}

bool holdClose(QWidget *window, QCloseEvent *event)
{
    PrintState &s = state();
    if (s.running == 0)
        return false;
    event->ignore();
    if (!s.toClose.contains(window))
        s.toClose.append(window);
    return true;
}

} // namespace kb

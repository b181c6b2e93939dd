#include "common/closehold.h"

#include <QCloseEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace kb {

namespace {

struct HoldState
{
    int holds = 0;
    QList<QPointer<QWidget>> toClose;
};

HoldState &state()
{
    static HoldState s;
    return s;
}

} // namespace

CloseHold::CloseHold()
{
    ++state().holds;
}

CloseHold::~CloseHold()
{
    HoldState &s = state();
    if (--s.holds > 0)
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

bool holdClose(QWidget *window, QCloseEvent *event)
{
    HoldState &s = state();
    if (s.holds == 0)
        return false;
    event->ignore();
    if (!s.toClose.contains(window))
        s.toClose.append(window);
    return true;
}

} // namespace kb

#include "common/closehold.h"

#include "platform/closeafterdialogs.h"

#include <QCloseEvent>
#include <QCoreApplication>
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

// The longest the program takes what came, at one time: enough for the
// windows a print has shown meanwhile to draw, on a loaded machine.
constexpr int TakeRequestsMs = 2000;

// Drops the user's input while it is installed.
class InputDrop : public QObject
{
public:
    InputDrop() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->isInputEvent() || event->type() == QEvent::Shortcut;
    }
};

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
    // and nothing of the print is on the stack any more (nor a box it showed).
    for (const QPointer<QWidget> &w : windows) {
        if (w)
            QMetaObject::invokeMethod(w.data(), [w] { closeAfterDialogs(w); }, Qt::QueuedConnection);
    }
}

bool CloseHold::closeAsked()
{
    return !state().toClose.isEmpty();
}

void CloseHold::takeRequests()
{
    if (!QCoreApplication::instance())
        return;
    const InputDrop drop;
    // Until nothing is left: a quit request comes in steps (the launcher's
    // connection, its message, the close it is handed on as).
    QCoreApplication::processEvents(QEventLoop::AllEvents, TakeRequestsMs);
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

#include "common/step.h"

#include "common/closeafterdialogs.h"
#include "common/scriptedinput.h"
#include "platform/typeahead.h"
#include "platform/x11input.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>


namespace kb {

namespace {

// Once a close is held, closes each box or dialog the held step shows, from
// its own loop: as the boxes open when the close came were closed.
class HeldBoxesClose : public QObject
{
public:
    HeldBoxesClose() { QCoreApplication::instance()->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(watched);
        if (!w->isWindow() || !w->isModal())
            return false;
        const QPointer<QWidget> box(w);
        QMetaObject::invokeMethod(
            w,
            [box] {
                if (!box || !box->isVisible())
                    return;
                if (auto *dialog = qobject_cast<QDialog *>(box.data()))
                    dialog->reject();
                else
                    box->close();
            },
            Qt::QueuedConnection);
        return false;
    }
};

struct HoldState
{
    int holds = 0;
    int passes = 0;
    std::unique_ptr<HeldBoxesClose> boxesClose; // while a close stops the step short
    QList<QPointer<QWidget>> toClose;           // the windows whose close stops it short
    // The windows whose held close is being carried out: their close goes.
    QList<QPointer<QWidget>> released;
    // The windows the launcher's quit request has come for.
    QList<QPointer<QWidget>> quitting;
    // The windows whose title bar's × a hold takes under a modal window.
    QList<QPointer<QWidget>> titleBarClosed;
    // The windows whose close waits in its place behind held input.
    QList<QPointer<QWidget>> closesInLine;
};

HoldState &state()
{
    static HoldState s;
    return s;
}

void closeHeld(const QPointer<QWidget> &window);

// The window system's close of a window that a modal window blocks (a box
// that waits for its answer, F12's question in the middle of a save) never
// reaches the window: Qt drops it. While a hold lives, that of a window whose
// close is held waits in its place for the box's answer, as a desktop keeps
// the box up: the keys typed behind it are the box's, and the window closes,
// through its own close, once the step is over. A window whose close is not
// held (a preview, deleted on its close) is left to Qt: closed under its own
// file dialog, it would be deleted with the dialog's loop still running in it.
bool takeBlockedClose(QWidget *window)
{
    HoldState &s = state();
    if (s.holds == 0)
        return false;
    if (!window || !window->isWindow() || !window->windowHandle() || !s.titleBarClosed.contains(window))
        return false;
    const QWindow *modal = QGuiApplication::modalWindow();
    if (!modal || modal == window->windowHandle() || modal->isAncestorOf(window->windowHandle()))
        return false;
    TypeAhead *typeAhead = TypeAhead::instance();
    if (!typeAhead)
        return false;
    // A second × meanwhile adds nothing: the close is in line already.
    const QPointer<QWidget> target(window);
    if (s.closesInLine.contains(target))
        return true;
    s.closesInLine.append(target);
    typeAhead->holdAction([target] { closeHeld(target); });
    return true;
}

// What the X11 specifics of a step's input (platform/x11input.h) ask of the steps.
X11StepInput x11StepInput()
{
    return {[] { return state().holds > 0; }, takeBlockedClose};
}

// Carries out a close that was held: this time the window's closeEvent lets it go.
void closeHeld(const QPointer<QWidget> &window)
{
    state().closesInLine.removeAll(window);
    if (!window)
        return; // deleted meanwhile
    state().released.append(window);
    closeAfterDialogs(window);
}

} // namespace

namespace detail {

void takeBlockedCloses(quint32 protocolsAtom, quint32 deleteWindowAtom)
{
    takeX11CloseMessages(x11StepInput(), protocolsAtom, deleteWindowAtom);
}

} // namespace detail

namespace {

void openHold()
{
    if (state().holds++ == 0)
        takeStepInputOfX11(x11StepInput());
}

} // namespace

Step::Step()
{
    openHold();
    if (TypeAhead *typeAhead = TypeAhead::instance())
        typeAhead->beginStep();
}

Step::Step(BoxOnly)
{
    openHold();
    if (TypeAhead *typeAhead = TypeAhead::instance())
        typeAhead->beginBoxStep();
}

void runBoxLoop(const std::function<void()> &loop)
{
    if (state().holds > 0 || !QCoreApplication::instance()) {
        loop();
        return;
    }
    const Step step{Step::BoxOnly{}};
    loop();
}

Step::~Step()
{
    HoldState &s = state();
    if (--s.holds == 0) {
        s.boxesClose.reset();
        // Closed from the event loop, once the handler that ran the step has
        // returned and nothing of it is on the stack any more (nor a box it
        // showed).
        for (const QPointer<QWidget> &w : std::exchange(s.toClose, {})) {
            if (w)
                QMetaObject::invokeMethod(w.data(), [w] { closeHeld(w); }, Qt::QueuedConnection);
        }
    }
    if (TypeAhead *typeAhead = TypeAhead::instance())
        typeAhead->endStep();
}

void Step::takeEvents(const StepEvents &how) const
{
    if (!QCoreApplication::instance())
        return;
    TypeAhead *typeAhead = TypeAhead::instance();
    if (typeAhead)
        typeAhead->beginPass(how.takesInput);
    ++state().passes;
    if (how.untilIdleMs > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, how.untilIdleMs);
    else
        QCoreApplication::processEvents();
    detail::scriptedStepEvents();
    --state().passes;
    if (typeAhead)
        typeAhead->endPass();
}

bool Step::closeAsked()
{
    return !state().toClose.isEmpty();
}

bool Step::closeComing()
{
    QList<QPointer<QWidget>> &inLine = state().closesInLine;
    inLine.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    return closeAsked() || !inLine.isEmpty();
}

void takeStepEvents(const StepEvents &how)
{
    if (!QCoreApplication::instance())
        return;
    const Step step;
    step.takeEvents(how);
}

bool takingStepEvents()
{
    return state().passes > 0;
}

bool quitRequested(const QWidget *window)
{
    return window && std::any_of(state().quitting.cbegin(), state().quitting.cend(),
                                 [window](const QPointer<QWidget> &w) { return w.data() == window; });
}

namespace detail {

void takeTitleBarCloseUnderHold(QWidget *window)
{
    QList<QPointer<QWidget>> &windows = state().titleBarClosed;
    windows.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    if (window && !windows.contains(window))
        windows.append(window);
}

void noteQuitRequested(QWidget *window)
{
    QList<QPointer<QWidget>> &quitting = state().quitting;
    quitting.removeIf([](const QPointer<QWidget> &w) { return w.isNull(); });
    if (window && !quitting.contains(window))
        quitting.append(window);
}

bool holdClose(QWidget *window, QCloseEvent *event)
{
    HoldState &s = state();
    // A held close carried out now goes, unless a step has opened meanwhile.
    const bool released = s.released.removeAll(window) > 0 || s.quitting.contains(window);
    TypeAhead *typeAhead = TypeAhead::instance();
    // Outside a step, only a close behind held input waits: the program's
    // own close, with nothing typed before it, goes at once.
    if (s.holds == 0 && (released || !(typeAhead && typeAhead->holding() && typeAhead->inputHeld())))
        return false;
    event->ignore();
    // With nothing typed before it, the close stops the step short, and
    // comes once the step is over.
    if (s.holds > 0 && (s.quitting.contains(window) || !(typeAhead && typeAhead->inputHeld()))) {
        if (!s.toClose.contains(window))
            s.toClose.append(window);
        if (!s.boxesClose)
            s.boxesClose = std::make_unique<HeldBoxesClose>();
        return true;
    }
    // Behind what was typed before it, in its place.
    // A second × meanwhile adds nothing: the close is in line already.
    const QPointer<QWidget> target(window);
    if (s.closesInLine.contains(target))
        return true;
    s.closesInLine.append(target);
    typeAhead->holdAction([target] { closeHeld(target); });
    return true;
}

} // namespace detail

} // namespace kb

#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QWindow>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace kb {

class WindowSystemKeys;

// What a person types or clicks while a step runs is kept and delivered in
// order once the step has ended, to the window as it then stands, as a busy
// desktop program does: a receptionist who types the next field's digits
// right behind the ⏎ that loads a sheet finds them in that field. Never
// inside the step: there a key or click would start another step on
// connections the step is using or has not opened yet.
//
// A step is opened and ended by common/step.h's Step, which also opens a
// pass for each time it takes events. During a step the person's input
// (keys, clicks, wheel, an input method's text) is held instead of
// delivered, except where it belongs to a window a pass lets the person work
// (a preview it has shown) or to a box or dialog shown since the step began,
// which waits in its own loop. A drag's drop cannot wait and is refused. A
// close or quit request that comes meanwhile is held in the same line
// (holdAction), so it takes its place among the keys around it.
//
// Once the step has ended and the event loop has taken the window system's
// input queued during it, the held input is delivered one event at a time,
// each from the event loop, so that what the program queues in answer to one
// key (a selection, a focus move) is done before the next key, as the
// desktop's own input queue would have it. What comes in meanwhile waits
// behind it.
//
// A box (a question, a message, a file dialog) reads the held input as a
// desktop's input queue would have it read: whether the step shows it (before
// its work, in its middle, at its end) or a held key opens it, the input held
// behind the key that opened it goes to the box once it has the keyboard, in
// order, each key from the box's own loop; what comes after its answer waits
// for the step's end and reaches the window the answer leaves it in. F12 and
// ⏎ typed straight on save as typed slowly; Esc cancels. A click on a window
// the box blocks is refused as the window system refuses it; a held close
// waits for the box's answer. A box without the keyboard yet (its window not
// yet given it) is waited for, without looking again on a timer. A key the
// window system gives at a window that cannot take it (a box blocks it, the
// box not having the keyboard yet; it is hidden, another shown in its place)
// is held too, step or not: Qt would drop it. It is read in its turn by the
// box or the window that has the keyboard then.
//
// The step knows its command: the key, click or shortcut whose handling
// opened it. That command repeated while the step runs (a second F12, a
// double click on 印刷, Space again on the button that was pressed) is not
// held: it would run the same command a second time, on a screen the person
// has not seen. Any other input is. The second click of a double click whose
// first click ran a command acts nowhere, during the step or after it: not
// on the button, nor on a box or window the command put under the pointer.
class TypeAhead : public QObject
{
public:
    // The one of the application; null without a QApplication.
    static TypeAhead *instance();

    // A step: its command is the person's input being handled now, if any.
    // Steps nest; the outermost one is the step.
    void beginStep();
    void endStep();
    // A step that only shows a box (a key filter's message): the box reads
    // the keys typed behind the key that brought it, and the key that brought
    // it is no command, so typed again it is input as any other.
    void beginBoxStep();

    // A pass of the step under way: takesInput says which windows take their
    // input all the same (none when empty). A pass outside every step is a
    // step of its own.
    void beginPass(std::function<bool(const QWidget *window)> takesInput);
    void endPass();

    // Whether a step is open, or what it held is still to be delivered: a
    // close or quit request that comes now waits for it.
    bool holding() const;
    // Whether any of the person's input is held now.
    bool inputHeld() const;
    // Runs action in its place behind what is held now, or at once when
    // nothing is held and no step is open.
    void holdAction(std::function<void()> action);

    // Called with each window that hides while a step is open, once it has
    // hidden (the steps' owner hands the keyboard of a box on, say).
    void setWindowHiddenInStep(std::function<void(QWidget *window)> action);
    // Called with each window (a box or another) that is about to hide while
    // a step is open, before the window system is asked to unmap it.
    void setWindowHidingInStep(std::function<void(QWidget *window)> action);

    // Runs a box's own loop (a message or question shown and answered, by
    // MessageService) inside what the program has set (common/step.h's
    // runBoxLoop: a step of its own where none is open), or as it is.
    static void runBoxLoop(const std::function<void()> &loop);
    static void setBoxLoop(std::function<void(const std::function<void()> &loop)> around);

    // The program has asked the window system to give the keyboard to the
    // window (a box's answer hands it to the window below): a key held for
    // it waits until the window has it, so that the focus box the answer
    // left and its selection are in place before the key is read.
    void keyboardGivenTo(QWidget *window);

    // Whether the window is shown and one the window system gives the
    // keyboard to (not a tooltip, a splash or a window shown without taking it).
    static bool takesKeyboard(const QWidget *window);

    // Whether keys Qt would drop (given at a window a box blocks, or at a
    // hidden one) are held in the line: false where Qt kept another handler
    // of the window system's events, installed before the type-ahead came
    // (a warning says so then), and those keys are dropped as Qt drops them.
    bool holdsKeysQtWouldDrop() const { return m_holdsKeysQtWouldDrop; }

    // Drops the input held that the window system gave at the window (the
    // keys of a parked keyboard whose window went before it had them).
    void forgetInputGivenAt(const QWindow *window);

    // For the application's notify(): the person's input on its way, so that
    // a step opened while it is handled knows it as its command, and what a
    // window hands on to its widgets is seen as the same input.
    class Dispatch
    {
    public:
        // Inline: every event of the program passes here, and few are input.
        Dispatch(QObject *receiver, QEvent *event)
        {
            if (isUsersInput(event))
                push(receiver, event);
        }
        ~Dispatch()
        {
            if (m_pushed)
                pop();
        }
        Dispatch(const Dispatch &) = delete;
        Dispatch &operator=(const Dispatch &) = delete;

    private:
        void push(QObject *receiver, QEvent *event);
        void pop();

        bool m_pushed = false;
    };

    bool eventFilter(QObject *watched, QEvent *event) override;

    // Keys, clicks, the wheel, a shortcut, an input method's text, a drag.
    static bool isUsersInput(const QEvent *event)
    {
        if (event->isInputEvent())
            return true;
        const QEvent::Type type = event->type();
        return type == QEvent::Shortcut || type == QEvent::InputMethod || type == QEvent::DragEnter
               || type == QEvent::DragMove || type == QEvent::Drop;
    }

    ~TypeAhead() override;

protected:
    bool event(QEvent *event) override;

private:
    friend class WindowSystemKeys;
    explicit TypeAhead(QObject *parent);

    struct Pass
    {
        std::function<bool(const QWidget *window)> takesInput;
        QList<QPointer<const QWidget>> modalBefore;
        bool opensStep = false; // a pass outside every step is a step of its own
        std::size_t dispatchBaseBefore = 0;
    };
    // The step, pass or delivery of a held event under way, innermost last:
    // a box shown since it began, in a loop of its own, reads the held input
    // behind what it delivers.
    struct Reader
    {
        QList<QPointer<const QWidget>> modalBefore; // the boxes shown as it began
        int loopLevel = 0;                           // the event loops running then
        std::uint64_t after = 0;                     // it reads what was held behind this
    };
    struct Held
    {
        std::uint64_t order = 0; // in the order held
        QPointer<QObject> target;
        QPointer<QWindow> focusWindow; // the window that had the focus as it came
        QPointer<QWidget> windowBelow; // for a key typed at a box, the window it stood over
        std::unique_ptr<QEvent> event;
        std::function<void()> action; // a close or quit request, in place of an event
        std::array<QPointF, 3> at;    // a click's place: in the window it was given at, in its scene, on the screen
    };
    // The input that started the step: its key, or the button it clicked or
    // pressed from the keyboard.
    struct Command
    {
        int key = 0;
        int modifiers = 0;
        QPointer<QWidget> button;
        bool byClick = false; // the button clicked, not pressed from the keyboard
    };
    struct InDispatch
    {
        QObject *receiver;
        QEvent *event;
    };

    void openStep(bool withCommand);
    // Whether the box (a modal window) blocks the window: the window system
    // refuses the window's input while the box is shown.
    static bool boxBlocks(const QWidget *box, const QWidget *window);
    // No step open and nothing of one still to deliver: a key now is no
    // repeat of a step's command.
    bool noStepInLine() const { return m_steps == 0 && m_stepEnd == Turn::None && m_held.empty(); }
    // The boxes and dialogs shown now: the visible modal windows.
    QList<QPointer<const QWidget>> modalWindowsShown();
    bool newBoxShown() const;
    // The box or list that reads the held input now, if any.
    QWidget *boxThatReads() const;
    std::uint64_t readAfter() const { return m_readers.empty() ? 0 : m_readers.back().after; }
    bool heldForReader() const;
    void beginReader(std::uint64_t after);
    void hold(QObject *watched, const QEvent *event);
    bool takesNow(QObject *watched) const;
    bool handedOnByItsWindow(QObject *watched, const QEvent *event) const;
    Command commandInDispatch() const;
    bool isRepeatOfCommand(QObject *watched, const QEvent *event);
    bool isSecondClickOfCommand(QObject *watched, const QEvent *event);
    void scheduleDelivery();
    // A key the window system gives at a window that cannot take it now (a
    // box blocks it, or it is hidden): Qt would drop it. It takes its place in
    // the line instead, for the box or the window that has the keyboard when
    // it is read. False where the window takes it.
    bool holdKeyQtWouldDrop(QWindow *at, const QKeyEvent &key);
    void deliverNext(const QWidget *box);
    // The button of the box that the input just read pressed, if any: the
    // box's answer comes as it is let up.
    void awaitAnswer(const QWidget *box, const QList<QAbstractButton *> &downBefore);
    void deliverOne(Held &held);
    // The window a held key goes to as the screen stands now; null where it
    // has none (every window it could go to hidden).
    QWidget *keyWindow(const Held &held) const;
    // Whether the held key waits for the keyboard to come to a shown window.
    bool waitsForKeyboard(const Held &held) const;
    // Sends the held event as the person's input, read by any box it opens.
    void sendHeld(QObject *receiver, Held &held);

    std::deque<Pass> m_passes;
    std::deque<Held> m_held;
    std::vector<Reader> m_readers;
    std::uint64_t m_lastHeld = 0;
    std::vector<InDispatch> m_dispatch; // the person's input being handled, outermost first
    bool m_dispatchKnown = false;       // whether the application tells what it dispatches
    std::size_t m_dispatchBase = 0;     // the input dispatched below the step, pass or delivery under way
    std::vector<std::size_t> m_stepDispatchBases; // the base below each open step, the innermost last
    int m_steps = 0;
    bool m_deliveringItem = false;      // a held event or request is being delivered now
    QList<QPointer<const QWidget>> m_modalBefore; // the boxes shown when the step began
    // Every window that may be visible: those visible when the type-ahead
    // came and those shown since (one found hidden is dropped at the next
    // look). Each step and pass looks for its boxes among these few, not
    // among every widget of the program.
    QList<QPointer<const QWidget>> m_windowsShown;
    QEvent *m_sending = nullptr;        // the held event being delivered now
    std::function<void(QWidget *)> m_windowHiddenInStep;
    std::function<void(QWidget *)> m_windowHidingInStep;
    // The turns of the event loop the next delivery waits for: from the
    // step's end until the loop has taken the window system's input queued
    // during it; from the focus's entry into a box until what the entry
    // queued (its selection placed) is done, the person's next key waiting
    // for it. Waiting for the first turn, then for the one behind it.
    enum class Turn : std::uint8_t { None, Waiting, Taken };
    Turn m_stepEnd = Turn::None;
    Turn m_focusEntry = Turn::None;
    bool m_scheduled = false;
    bool m_otherInputHeld = false;
    Command m_command;
    // The button whose click started the last step with a command, and
    // whether one did, until other input comes: the second click of that
    // double click, wherever it lands and whether the step is over or not,
    // is no input of its own.
    QPointer<QWidget> m_clickedCommand;
    bool m_commandClicked = false;
    // Reads the keys of the window system before Qt, for holdKeyQtWouldDrop;
    // null where another handler was installed first.
    std::unique_ptr<WindowSystemKeys> m_windowSystemKeys;
    bool m_holdsKeysQtWouldDrop = false;
    // The windows whose input Qt drops while a box is shown: those it has
    // sent WindowBlocked and not yet WindowUnblocked.
    QList<QPointer<QWindow>> m_windowsBlocked;
    // The window the program has asked the window system to give the keyboard to.
    QPointer<QWidget> m_keyboardComing;
    // The box's button pressed by the key that answers it: the next key is
    // read once it is up.
    QPointer<QAbstractButton> m_answerAwaited;
};

} // namespace kb

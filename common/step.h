#pragma once

#include <QtGlobal>

#include <functional>

class QCloseEvent;
class QWidget;

namespace kb {

// A step: what a command does inside the handler of the key, click or
// shortcut that started it (a patient's load, a save, a search, a print, a
// batch run), from the Step's construction to its destruction. One object
// carries all that must wait for its end:
// - the person's input given meanwhile (platform/typeahead.h): held, and
//   delivered in order once the step has ended, each key or click followed by
//   what the program does in answer to it before the next; the command that
//   started the step, repeated meanwhile (a second F12, a double click on a
//   button), is dropped, whether or not the step takes events;
// - the close of the window whose close ends the program (a window taken by
//   takeProgramWindow, common/programstart.h), and the launcher's quit
//   request: the window cannot go while the step uses its connections. They
//   take their place in the same line as the keys around them; one that
//   comes with nothing typed before it stops the step short (closeAsked(): a
//   print stops before its next document, and a box shown meanwhile is
//   closed at once) and closes the window once the step is over.
// A step takes events in its middle only through takeEvents(): to draw its
// progress and the windows it has shown, and to take what came for the
// program meanwhile. Steps nest: the outermost one is the step.
struct StepEvents
{
    // 0: what is pending now, once. Otherwise until nothing is left, for at
    // most this long (a quit request comes in steps: the connection, its
    // message, the close it is handed on as).
    int untilIdleMs = 0;
    // The windows whose input is taken all the same: those the step has
    // finished and shown (a preview), which the user may work meanwhile.
    std::function<bool(const QWidget *window)> takesInput;
};

class Step
{
public:
    Step();
    // A step that shows a box and no more (runBoxLoop): it has no command.
    struct BoxOnly
    {
    };
    explicit Step(BoxOnly);
    ~Step();
    Step(const Step &) = delete;
    Step &operator=(const Step &) = delete;

    // Takes the events pending now (see StepEvents) inside the step.
    void takeEvents(const StepEvents &how = {}) const;

    // Whether a close is held that stops the step short: a print stops
    // before its next document. A box or dialog shown meanwhile is closed at
    // once, as those open when the close came were (a question is answered
    // as cancelled): the program was asked to end, and nobody may be there
    // to answer it.
    static bool closeAsked();

    // Whether a close is held now, of a window taken by takeProgramWindow():
    // one that stops the step short (closeAsked()), or one that waits in its
    // place behind what was typed before it. A command that would start
    // something beside a window about to go (a hand-over starting its
    // program) starts nothing then.
    static bool closeComing();
};

// Runs a box's own loop (a message or question shown and answered) as a step
// of its own where no step is open: a box a window's key filter or check
// shows (⏎ on a date whose check fails), as a command's, reads the keys typed
// straight on behind the key that brought it once it has the keyboard, a ×
// given meanwhile waits for its answer, and what is typed after its answer
// reaches the box the answer leaves the focus in, selected as at rest.
// Inside a step the loop runs as it is. Every box of MessageService runs here.
void runBoxLoop(const std::function<void()> &loop);

// Takes the events pending now as a step of its own where no step is open,
// or inside the one open.
void takeStepEvents(const StepEvents &how = {});

// The longest a step that runs long takes what came, between two of its
// parts: enough for the windows it has shown meanwhile to draw, on a loaded
// machine.
inline constexpr int StepTakeAllMs = 2000;

// Whether a step is taking its events now: the scripted input of a test waits
// until it is done, as a user's input waits for the step's end.
bool takingStepEvents();

// Whether the launcher's quit request has come for window (one taken by
// takeProgramWindow, common/programstart.h): its close is the program's end,
// asked nothing. True from before the close the request hands on, whenever
// that close runs.
bool quitRequested(const QWidget *window);

namespace detail {
// What takeProgramWindow (common/programstart.h) sets up for a window; no
// window calls them itself.

// For the close of the window whose close ends the program, seen before the
// window's closeEvent: while a step is open or what it held is still to be
// delivered, ignores the event and has the window closed (through close(), so
// that its own close runs then) in its place behind the input held before it;
// true then, and the close goes no further. False, with nothing done,
// otherwise.
bool holdClose(QWidget *window, QCloseEvent *event);

// The launcher's quit request has come for window: its close, held by a step,
// stops the step short whatever was typed before it, and is not held after it.
void noteQuitRequested(QWidget *window);

// For the window whose close ends the program, whose close is held
// (holdClose) and which closes on its title bar's ×: while a step is open and a
// box or dialog blocks the window (F12's question before a save, a box that
// waits for its answer in the middle of a print), Qt drops the window
// system's close of it, so it is taken (on X11, where the programs run) and
// waits in its place for the box's answer, as a desktop keeps the box up: the
// keys typed behind it are the box's, and the window closes, through its own
// close, once the step is over. Any other window's × under a modal window is
// left to Qt, which drops it: a preview under its own file dialog, deleted on
// its close, stays until that dialog has returned.
void takeTitleBarCloseUnderHold(QWidget *window);

// Has the program take the X11 close messages (WM_PROTOCOLS carrying
// WM_DELETE_WINDOW) of these atoms for the windows of
// takeTitleBarCloseUnderHold(): a hold asks the X server for them itself;
// a test without a server gives its own. Does nothing where xcb's headers
// were missing at the build.
void takeBlockedCloses(quint32 protocolsAtom, quint32 deleteWindowAtom);
} // namespace detail

} // namespace kb

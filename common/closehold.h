#pragma once

#include <QtGlobal>

class QCloseEvent;
class QWidget;

namespace kb {

// A print runs inside the handler of the button that started it, and a long
// one takes events on its way (common/stepevents.h: the batch preview lets
// each window it has shown draw; a box waits for its answer): the program's
// close can come in the middle of it. The window cannot go then, since the print is using its
// connections and its print folder. So a print, or any step that takes
// events while it uses the connections, holds a CloseHold for as long as it
// runs, and the closeEvent of the window whose close ends the program asks
// holdClose() first: a close that comes meanwhile is held, the print stops
// before its next document, and the window closes as soon as the last hold
// has gone. What the window releases when it closes is so released only once
// nothing uses it, and the program never ends with a print half done.
class CloseHold
{
public:
    CloseHold();
    ~CloseHold();
    CloseHold(const CloseHold &) = delete;
    CloseHold &operator=(const CloseHold &) = delete;

    // Whether a close is held: a print stops before its next document. A box
    // or dialog shown meanwhile is closed at once, as those open when the
    // close came were (a question is answered as cancelled): the program was
    // asked to end, and nobody may be there to answer it.
    static bool closeAsked();
};

// For the closeEvent of the window whose close ends the program: while a
// hold lives, ignores the event and has the window closed (through close(),
// so that its own close runs then) from the event loop once the last hold has
// gone; true then, and the caller returns at once. False, with nothing done,
// when no hold lives.
bool holdClose(QWidget *window, QCloseEvent *event);

// For the window whose close ends the program, whose closeEvent asks
// holdClose() and which closes on its title bar's ×: while a hold lives and a
// box or dialog blocks the window (a box that waits for its answer in the
// middle of a print), Qt drops the window system's close of it, so it is
// taken (on X11, where the programs run) as the launcher's quit request is,
// through closeAfterDialogs(): the boxes and dialogs close first, then the
// window, which holds the close until the print has stopped. Any other
// window's × under a modal window is left to Qt, which drops it: a preview
// under its own file dialog, deleted on its close, stays until that dialog
// has returned.
void takeTitleBarCloseUnderHold(QWidget *window);

namespace detail {
// Has the program take the X11 close messages (WM_PROTOCOLS carrying
// WM_DELETE_WINDOW) of these atoms for the windows of
// takeTitleBarCloseUnderHold(): a hold asks the X server for them itself;
// a test without a server gives its own. Does nothing where xcb's headers
// were missing at the build.
void takeBlockedCloses(quint32 protocolsAtom, quint32 deleteWindowAtom);
} // namespace detail

} // namespace kb

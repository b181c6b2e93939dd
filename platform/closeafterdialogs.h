#pragma once

class QWidget;

namespace kb {

// Closes window (through close(), so that its own close rules run) once no
// box or dialog of the program is open. A box or dialog runs an event loop of
// its own inside the handler that opened it, often a handler of a window that
// goes with the main window's close (one deleted on close, the box's own
// parent): a close from inside that loop would delete the window under the
// handler and the box on its stack. So what is open is closed first, as its
// close box closes it (a question is answered as cancelled), and the window
// closes from the event loop once each has returned to its caller. With
// nothing open the window closes at once. Calls made while it waits are one.
void closeAfterDialogs(QWidget *window);

} // namespace kb

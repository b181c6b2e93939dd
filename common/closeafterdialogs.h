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
// closes from the event loop once the loops of those boxes and dialogs have
// returned: once the event loop is back at the level it had below them. With
// nothing open the window closes at once. Calls made while it waits are one.
// The launcher's quit request and the title bar's × that a print holds
// (takeProgramWindow, common/programstart.h) both come this way.
void closeAfterDialogs(QWidget *window);

} // namespace kb

#pragma once

#include <QtGlobal>

#include <functional>

class QWidget;

namespace kb {

// What of a step's input only the window system can tell, on X11 (where the
// programs run), looked at before Qt in the X11 events themselves. Qt's own
// handling and the line of held input (platform/typeahead.h) stay as they
// are; this file only fills the gaps X11 leaves between them:
// - a box that goes during a step hands the keyboard to the window below it
//   itself, before it is unmapped (the window manager would hand it on only
//   once the program answers its offer, which a step does not do until its
//   next pass);
// - the keys the X server still sends a box whose window is gone, which Qt
//   would drop as it knows no such window, go to the window below (the keys
//   it sends a window a box blocks, Qt reads: the line of held input takes
//   them for the box);
// - the title bar's × of a window a box blocks, which Qt would drop, is
//   handed to the program's steps (takeBlockedClose);
// - a window that goes during a step while another of the program is shown
//   in its place parks the keyboard on a window of the program's own, never
//   seen, until the shown one has it: the keys typed meanwhile are Qt's
//   keys of a hidden window, which the line of held input keeps for the
//   shown one;
// - the FocusIn of a window the program has hidden is dropped.
// Without xcb's headers at the build, or on another platform, none of it is
// done.
struct X11StepInput
{
    // Whether a step is open now.
    std::function<bool()> stepOpen;
    // A title bar's × of the window, under a modal window that blocks it:
    // true when the steps take it (it waits for the box's answer), false to
    // leave it to Qt.
    std::function<bool(QWidget *window)> takeBlockedClose;
};

// Once for each application, at its first step: takes the X11 events above
// for its windows. Does nothing without an X server.
void takeStepInputOfX11(const X11StepInput &how);

// Has the program take the X11 close messages (WM_PROTOCOLS carrying
// WM_DELETE_WINDOW) of these atoms as a blocked window's ×: the X11 filter
// asks the X server for them itself; a test without a server gives its own.
void takeX11CloseMessages(const X11StepInput &how, quint32 protocolsAtom, quint32 deleteWindowAtom);

} // namespace kb

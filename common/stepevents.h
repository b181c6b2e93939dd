#pragma once

#include "common/closehold.h"

#include <functional>

class QWidget;

namespace kb {

// The one way a step takes events in its middle: to draw its progress and the
// windows it has shown, and to take what came for the program meanwhile. A
// step runs inside the handler that started it, on connections the window's
// close ends; so while the events are taken the close is held (a CloseHold:
// the closeEvent of the window whose close ends the program asks holdClose()
// and the close comes once the step is done), and what the user types or
// clicks meanwhile is held and delivered in order once the step has ended
// (platform/typeahead.h): inside it, it would start another step inside this
// one. A step that takes
// events at several places, or shows a box between them, holds a CloseHold of
// its own for its whole length as well.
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

void takeStepEvents(const StepEvents &how = {});

// The longest a step that runs long takes what came, between two of its
// parts: enough for the windows it has shown meanwhile to draw, on a loaded
// machine.
inline constexpr int StepTakeAllMs = 2000;

// Whether a step is taking its events now: the scripted input of a test waits
// until it is done, as a user's input waits for the step's end.
bool takingStepEvents();

} // namespace kb

#pragma once

#include <functional>

class QWidget;

namespace kb {

// Calls `then` once, from the event loop, right after the window's first
// painting has gone to the screen, so that work which blocks the program runs
// behind a drawn window instead of a blank frame. When no painting comes
// within fallbackMs (a window the desktop never exposes), `then` runs anyway.
// Nothing is called once the window is gone.
void whenFirstPainted(QWidget *window, std::function<void()> then, int fallbackMs = 500);

} // namespace kb

#pragma once

namespace kb {

// A program that a test starts as a process of its own is worked as a user
// would work it, by the steps KERBORA_SCRIPTED_INPUT holds (separated by
// "|"), done one after the other from the event loop, each as soon as its
// control is shown and enabled in one of the program's windows:
//
//   NAME        clicks the button of that object name, or triggers the
//               action of that name (a preview's tool bar)
//   NAME=TEXT   gives the line edit of that name the text, or picks the
//               first item of the combo box of that name that begins with
//               it, and presses Enter there
//   NAME+TEXT   types TEXT into the control of that name key by key, once
//               its window has the keyboard; the focus stays there
//   +TEXT       the same into the control with the focus, or the first box
//               that takes text that Tab from it reaches
//   @TITLE      writes "at: TITLE\tNAME\tX\tY" for each shown button,
//               enabled or not, of the shown windows of that title not
//               told before, once there is one: its object name (a tool
//               bar's button: its action's) and its centre in its window
//   ×           closes the active window (the one with the focus; without
//               either, the window shown last of those still shown) as its
//               title bar's × does
//
// The program writes "input: STEP" to its error output as it does each step,
// and "shown: TITLE" whenever one of its windows is shown, so that the test
// can follow it (a preview shown says that the print is under way, a box
// shown that it waits for its answer), and "quit: requested" when a quit
// request reaches it. Without the variable nothing happens.
// Called once the program's start is done (at the end of its window's start,
// or by main() just before the event loop runs), once in a program.
//
// A step waits while it takes its events in its middle, as a user's input
// waits for the step's end then. With KERBORA_SCRIPTED_STEP_WAIT=N as well, the Nth time a step
// takes its events after the last step was done, the program writes
// "step: waits" and keeps taking them there (its close held, the input
// held) until a close is held or a minute has gone: a test asks it to quit
// then, in the middle of the step.
void startScriptedInput();

namespace detail {
// Called by the step as it takes its events (common/step.h).
void scriptedStepEvents();
// Called by the program's window as the registry's quit request reaches it:
// writes "quit: requested", so that a test counts only what the program
// did after it read the request.
void scriptedQuitRequested();
} // namespace detail

} // namespace kb

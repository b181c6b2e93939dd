#pragma once

namespace kb {

// The event loop of a program that prints, once its window has started:
// takes the scripted input a test may give it, runs the loop, and then
// closes the copy of the print's work tables the program kept (its folder and
// the files it attached) before main() returns, that is before the window
// and the single-instance registration go: a program seen as ended holds no
// file. Returns the loop's exit code.
int runPrintingProgram();

} // namespace kb

#pragma once

#include <QString>
#include <QStringList>

class QFontMetrics;

namespace kb {

// What a program with windows shows while a statement waits for another
// program's lock (platform/dbfailure.h). The program takes no events then, so
// the view does what the event loop would: the busy cursor (until the program
// takes events again), over the status line of every window a notice that
// names the files waited for, and every window put on the screen again each
// RepaintMs, whole, so that an area uncovered by a window closed over it and
// a window shown just before the wait are drawn. The status lines themselves
// keep the program's own texts. Runs on the GUI thread only; a wait of any
// other thread shows nothing. Installed by every window program at its start
// (common/formparts.cpp); installing it again does nothing.
void installBusyWaitView();

// How often a waiting program puts its windows on the screen.
inline constexpr int BusyWaitRepaintMs = 200;

// The notice's text for the files `waitedFor`, on one line.
QString busyWaitText(const QString &waitedFor);

// The notice's text in lines that each fit `width` pixels in `metrics`: on
// one line where it fits; otherwise the files' names shortened in the middle
// (the folders first, so that a file's own name stays whole while it can) and
// the sentence broken at its phrases, so that "※※" and every word of the
// sentence stay readable.
QStringList busyWaitLines(const QString &waitedFor, const QFontMetrics &metrics, int width);

} // namespace kb

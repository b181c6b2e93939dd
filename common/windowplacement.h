#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

namespace kb {

// Title bar and borders of a window on the practice's desktop (Windows at
// 100 %, the largest frame the programs meet): a window's frame until the
// window manager tells its own, and the frame the layout checks allow for.
inline constexpr QMargins DesktopFrame{8, 31, 8, 8};

// The rectangle a window's frame (title bar and borders included) takes when it
// is asked for `frame` on a screen whose free area is `area`: moved inside the
// area, and shrunk to it where it is larger.
QRect fitFrameIntoArea(const QRect &frame, const QRect &area);

// The inside size that gives `frame` with the frame's `margins`.
QSize insideForFrame(const QSize &frame, const QMargins &margins);

// Shows a window with its whole frame at `frame` (screen pixels), fitted into
// the free area of its screen: a resizable window gets the inside that makes
// its frame that size. The window manager tells the frame's margins only once
// the window is up, so the window is fitted again when they are known.
void showFramed(QWidget *window, const QRect &frame);

// The size showFramed() gave a resizable window's frame (after fitting it
// into the screen); invalid for any other window.
QSize framedSize(const QWidget *window);

// Sizes a fixed-size window whose form gives the size of the whole window,
// title bar and borders included: its inside is `whole` less the frame, but
// never less than its controls take (a status bar along the bottom follows
// the inside). Until the window manager has drawn the frame, DesktopFrame
// stands for it; the window is sized again when it is shown and whenever its
// frame changes, so controls added before it is shown count.
void setWholeSize(QWidget *window, const QSize &whole);

// The same, for a window that stands in the place of others and so shares
// their outer size: its inside is never less than `leastInside` either.
void setWholeSize(QWidget *window, const QSize &whole, const QSize &leastInside);

// The patient-sheet program's main window, its three pages and its print
// window, and the visit calendar, replace one another at one place: they
// share one whole size (the main window's) and one least inside (the
// largest their controls and status bar take), so that their outer edges
// are the same under any frame and switching among them shows no jump.
QSize sheetWindowWhole();
QSize sheetWindowLeastInside();

// Sizes a window given setWholeSize() for a frame of `frame`, as a desktop
// with that frame would.
void fitWholeSize(QWidget *window, const QMargins &frame);

// Shows a window, its inside as it is, with its frame at the top left of its
// screen's free area: its title bar on the screen.
void showAtTopLeft(QWidget *window);

} // namespace kb

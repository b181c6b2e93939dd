#pragma once

#include <QMargins>
#include <QStringList>

#include <string>

class QWidget;

namespace kb::test {

// Title bar and borders of a window on the practice's desktop: the window's
// frame is its inside grown by these.
inline constexpr QMargins DesktopFrame{8, 31, 8, 8};

// True when the window with its frame fits a 1366×768 screen.
bool fitsLaptopScreen(const QWidget *window);

// What a person would see broken in the shown widget tree under `root`, one
// line each, naming the widget: a visible child reaching outside its parent's
// inside, a caption (label, button, check box, option button, frame title)
// wider or taller than its room in the widget's own font, and two visible
// siblings that overlap where one of them shows text (a frame holding the
// other excepted).
QStringList layoutFaults(const QWidget *root);

// The same faults as one text, a line each, empty when there are none.
std::string layoutReport(const QWidget *root);

} // namespace kb::test

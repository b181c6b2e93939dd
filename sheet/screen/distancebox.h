#pragma once

#include "storedsheet/distance.h"

#include <QString>

#include <functional>

class QLineEdit;

namespace kb::sheet {

// The characters a person types into a distance box.
inline constexpr int DistanceBoxLength = DistanceBoxPlaces;

// Makes a line edit a distance box: to the right, typed directly, four typed
// characters. What a paste (Ctrl+V, Shift+Insert, the menu, the middle
// button), a drop or an input method brings never reaches the box's text:
// the whole of it goes to `take`, uncut, for the window to read as one
// number and show in place of the box's text or refuse. Typed keys are the
// window's key filter's.
void makeDistanceBox(QLineEdit *box, std::function<void(const QString &brought)> take);

// Shows a distance in its box whole: a stored figure longer than the four
// characters a user types (100 km and more with its tenth) is shown whole,
// so that an untouched save stores what was loaded; what is typed in is
// still held to four characters.
void showDistance(QLineEdit *box, Distance distance);

// A distance box left: a figure it takes, or what a person typed, is shown
// as its tenth ("5" as "5.0", a typed "1.2." as "1.2"); a stored figure it
// does not take ("5.25", "-3", "123.45"), untouched, keeps its form for the
// save to name, never rounded without a word.
void showLeftDistance(QLineEdit *box);
// The text the box shows once left, which the save reads though the box
// still has the focus.
QString leftDistanceText(const QLineEdit *box);

} // namespace kb::sheet

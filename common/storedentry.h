#pragma once

#include <QString>

// A box's character limit holds what a person types, not what was stored: a
// database written elsewhere (an older installation's) may hold a value longer
// than the box or outside what it takes. The windows show such a value whole
// (setTextPastLimit), and a save that cannot keep it refuses it, naming the
// value under the field's own check, so that it is never stored as something
// else without a word.
namespace kb {

// The line that names such a value under a field's check:
// "（「1234」はこの欄に入力できる範囲外の値です）".
QString outOfRangeNote(const QString &value);

// Whether a box text takes more places than a box of `places` places takes
// from a person (places as a line edit counts them).
bool pastPlaces(const QString &text, int places);

// The note for a text past `places` places; "" for a text within them.
QString pastPlacesNote(const QString &text, int places);

// Whether a text is ASCII digits only, as a digit box takes them ("" is not).
bool isAsciiDigits(const QString &text);

} // namespace kb

#pragma once

#include "platform/money.h"

#include <QString>

// The forms in which the save stores the texts of the sheet's controls.
namespace kb::sheet {

// The leading number of a text: blanks anywhere in it are skipped, then an
// optional sign, digits and at most one decimal point; 0 when the text does not
// begin with a number ("12km" is 12, "km12" is 0). Exact to four decimals
// (further ones round half away from zero); at most 14 whole digits are read.
Money numberOf(const QString &text);
// The same as a whole number for the integer columns, halves to even ("1.5"
// and "2.5" both give 2).
qint64 wholeNumberOf(const QString &text);
// The same for the columns with decimals (distances).
double decimalNumberOf(const QString &text);

// Leading and trailing blanks removed.
QString trimmedText(const QString &text);
// Trailing blanks removed; leading ones stay.
QString rightTrimmedText(const QString &text);

inline qint64 box(bool ticked) { return ticked ? 1 : 0; }

// A distance box shows a stored distance with one decimal. While it still
// shows what it was given, it stands for the stored distance itself: an
// untouched 4.05 km, shown as "4.1", is charged and saved as 4.05 km, as every
// reader of the stored sheet takes it. After an edit it holds the typed one.
struct ShownDistance
{
    QString text;    // what the box was given; empty when it was given nothing
    double km = 0;   // the stored distance behind it
};
// The text the box stands for: the stored distance written in full while the
// box shows what it was given, else the box's own text.
QString distanceText(const QString &boxText, const ShownDistance &shown);

} // namespace kb::sheet

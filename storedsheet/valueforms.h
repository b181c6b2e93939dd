#pragma once

#include "platform/money.h"

#include <QString>

// The forms in which the save stores the texts of the sheet's controls.
namespace kb::sheet {

// The leading number of a text as its decimal digits: blanks anywhere in it
// are skipped, then an optional sign, digits and at most one decimal point;
// "0" and no fraction when the text does not begin with a number. At most 14
// whole digits are read; every fraction digit is kept.
struct DecimalDigits
{
    bool negative = false;
    QString whole;    // never empty
    QString fraction;
};
DecimalDigits leadingDigitsOf(const QString &text);

// The leading number of a text: blanks anywhere in it are skipped, then an
// optional sign, digits and at most one decimal point; 0 when the text does not
// begin with a number ("12km" is 12, "km12" is 0). Exact to four decimals
// (further ones round half away from zero); at most 14 whole digits are read.
Money numberOf(const QString &text);
// The same as a whole number for the integer columns, halves to even ("1.5"
// and "2.5" both give 2).
qint64 wholeNumberOf(const QString &text);

// Leading and trailing blanks removed.
QString trimmedText(const QString &text);
// Trailing blanks removed; leading ones stay.
QString rightTrimmedText(const QString &text);

inline qint64 box(bool ticked) { return ticked ? 1 : 0; }

} // namespace kb::sheet

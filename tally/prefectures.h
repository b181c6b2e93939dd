#pragma once

#include <QString>

namespace kb::tally {

// The name of a prefecture by its two-character JIS X 0401 code ("01" 北海道 to
// "47" 沖縄県), with its suffix 都, 道, 府 or 県. Any other text, a code without
// its leading zero or with blanks around it included, gives the empty text.
QString PrefectureName(const QString &code);

// The claim target of a late-elderly sheet: the union of the prefecture that
// issued the insurer number.
struct LateElderlyUnion
{
    QString number; // eight characters
    QString name;
};

// The union of a four-character code, the first four characters of a
// late-elderly insurer number: "39" + a prefecture code gives "39" + the code +
// "000" + the check digit, named after the prefecture. Any other code (also a
// shorter one) gives the code followed by three half-width blanks and one
// full-width blank, and an empty name.
LateElderlyUnion LateElderlyUnionByPrefecture(const QString &code);

// Whether a text is one or more ASCII digits (an insurer number as a number).
bool isAsciiDigits(const QString &text);

// The check digit of an insurer number's leading digits: modulus 10 with the
// weights 2 and 1, the rightmost digit weighted 2. -1 for a text that is not
// all ASCII digits or is empty.
int insurerCheckDigit(const QString &digits);

} // namespace kb::tally

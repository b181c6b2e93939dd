#pragma once

#include <QDate>

namespace kb {

// The age in full years on `day` of someone born on `birth`: the greatest whole
// number not above (N − B) / 10000 over the yyyymmdd numbers N of the day and B
// of the birth date, so a birth after the day gives -1, not 0. Both dates are
// expected valid.
int ageOn(const QDate &birth, const QDate &day);

} // namespace kb

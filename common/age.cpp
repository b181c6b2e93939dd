/*
 * Ages are differences of yyyymmdd numbers, floored to full years.
 */
#include "common/age.h"

namespace kb {

namespace {

qint64 dayNumber(const QDate &date)
{
    return qint64(date.year()) * 10000 + date.month() * 100 + date.day();
}

} // namespace

int ageOn(const QDate &birth, const QDate &day)
{
    const qint64 diff = dayNumber(day) - dayNumber(birth);
    // C++ division truncates toward zero, so a negative difference is rounded away from zero
    // first: -1 gives -1, not 0.
    return int(diff >= 0 ? diff / 10000 : -((-diff + 9999) / 10000));
}

} // namespace kb

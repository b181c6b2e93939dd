#include "storedsheet/storedday.h"

namespace kb::days {

DecodedDay decodeStoredDay(const StoredDay &day, const DayReading &reading, const QStringList &placeItems,
                           const PlaceDistance &distance)
{
    DecodedDay d;
    d.treated = day.施術 >= 1 || day.施術B == 1;
    if (!d.treated)
        return d;
    d.first = storedTreatmentMark(day.施術, reading.secondSet);
    d.second = day.施術B == 1;
    d.third = day.温罨 != 0;
    if (reading.homeVisits && !day.前患家名.isEmpty())
        d.place = int(placeItems.indexOf(day.前患家名));
    d.visitBox = d.place >= 0 && distance && distance(d.place).isPositive();
    if (d.visitBox) {
        d.visitTicked = day.同一算定 > 0;
        d.visitGroup = storedVisitGroup(day.同一算定);
    }
    d.practitioner = day.往療順;
    return d;
}

} // namespace kb::days

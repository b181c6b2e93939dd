#include "storedsheet/daycell.h"

namespace kb::days {

TreatmentMark storedTreatmentMark(int stored, bool secondSet)
{
    if (stored <= 0)
        return TreatmentMark::None;
    return stored > 1 && secondSet ? TreatmentMark::SecondSet : TreatmentMark::FirstSet;
}

VisitGroup storedVisitGroup(int stored)
{
    return stored >= 1 && stored <= 4 ? VisitGroup(stored) : VisitGroup::None;
}

} // namespace kb::days

/*
 * Decides which marks a calendar day may carry, by kind of treatment; a mark whose condition fails
 * stays empty.
 */
#include "storedsheet/daymarks.h"

#include <algorithm>

namespace kb::sheet {

DayMarks dayMarks(TreatmentKind kind, const std::array<bool, 4> &limbs, HotCompress hot, qint64 acupunctureContent,
                  bool electro)
{
    DayMarks marks;
    if (kind == TreatmentKind::Massage) {
        marks.a = QStringLiteral("マ");
        if (std::find(limbs.begin(), limbs.end(), true) != limbs.end())
            marks.b = QStringLiteral("変");
        if (hot == HotCompress::HotPack || hot == HotCompress::HotPackWithLight)
            marks.c = QStringLiteral("温");
        return marks;
    }
    // Each test excludes only the other treatment's sole content, so any value besides 1 and 2, 0
    // included, offers both marks.
    if (acupunctureContent != 2)
        marks.a = QStringLiteral("鍼");
    if (acupunctureContent != 1)
        marks.b = QStringLiteral("灸");
    if (electro)
        marks.c = QStringLiteral("電");
    return marks;
}

} // namespace kb::sheet

#pragma once

#include "storedsheet/sheetvalue.h"

#include <QString>

#include <array>

namespace kb::sheet {

// The marks a calendar day of a sheet may carry (マ 変 温 for massage, 鍼 灸 電
// for acupuncture; an empty mark is not offered). The one rule of the sheet's
// calendar page and of E_来院暦, read from the values the fees charge: 変 with
// a ticked deformity limb (the limbs, not a stored count), 温 with a hot
// compress, 鍼 unless moxibustion only (content 2), 灸 unless the needle only
// (content 1), 電 with an electric treatment.
struct DayMarks
{
    QString a, b, c;
};
DayMarks dayMarks(TreatmentKind kind, const std::array<bool, 4> &limbs, HotCompress hot, qint64 acupunctureContent,
                  bool electro);

} // namespace kb::sheet

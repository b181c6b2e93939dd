#pragma once

#include "storedsheet/distance.h"

#include <QString>

#include <array>

namespace kb::sheet {

// One place of the sheet's home-visit list as the calendar page sees it:
// entry 0 is the clinic, entry n the row 行 = n of W_往療.
struct HomeVisitPlace
{
    int 行 = 0;
    QString 前患家名;
    QString 住所;
    Distance 距離;
    int 回数 = 0;
    int 特別地域FLG = 0;
};
inline constexpr int HomeVisitPlaceCount = 100;
using HomeVisitPlaceTable = std::array<HomeVisitPlace, HomeVisitPlaceCount>;

} // namespace kb::sheet

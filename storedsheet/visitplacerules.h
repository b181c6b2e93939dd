#pragma once

#include "storedsheet/distance.h"

#include <QStringView>

#include <optional>

namespace kb {

// The clinic as the first of a sheet's home-visit places (entry 0 of every
// place list): the name the sheet stores for it, and the name every list,
// document and check gives it. No other place may take it.
inline constexpr QStringView ClinicPlaceName = u"施術所";

// Whether a distance, the clinic's or a place's, lies beyond 最大距離, a whole
// number of km: the one rule of the distance boxes, the load and the save.
// Without a maximum (none) no distance does.
constexpr bool beyondMaxDistance(Distance distance, std::optional<int> maxKm)
{
    return maxKm && distance > Distance::ofWholeKm(*maxKm);
}

} // namespace kb

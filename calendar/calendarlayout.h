#pragma once

#include "storedsheet/days/daycolours.h"
#include "storedsheet/days/daylayout.h"

namespace kb::calendar {

// The calendar program's cells, as the day library lays them out in its style.
using days::DayGeometry;
using days::FirstBlankCellIndex;
using days::MarkWidthPlain;
using days::MarkWidthWithNumbers;
using days::MonthLayout;

inline constexpr unsigned SundayNumberColour = days::colours::SundayNumber;
inline constexpr unsigned SaturdayNumberColour = days::colours::SaturdayNumber;

// The layout of the month that holds `month`, with marks `markWidth` wide.
// Day 1 keeps the designed tops of its number box (660) and visit box (1080).
// An invalid date gives an empty layout.
inline MonthLayout layoutMonth(const QDate &month, int markWidth)
{
    return days::layoutMonth(month, markWidth, days::CalendarProgram);
}

} // namespace kb::calendar

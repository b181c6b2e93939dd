#pragma once

#include <QDate>
#include <QList>
#include <QRect>

namespace kb::calendar {

// Width of one treatment mark: narrower when the practitioner-number box
// shares the row with the marks.
inline constexpr int MarkWidthWithNumbers = 400;
inline constexpr int MarkWidthPlain = 503;

// Colours of the day numbers (&HBBGGRR); 0 stands for the window-text colour.
inline constexpr unsigned SundayNumberColour = 0xC0;
inline constexpr unsigned SaturdayNumberColour = 0xC00000;

// Where the controls of one day stand in the calendar frame (twips, relative
// to the frame).
struct DayGeometry
{
    int column = 0; // 0 Sunday … 6 Saturday
    int row = 0;
    QRect day;      // 日
    QRect markA, markB, markC;
    QRect number;   // 施術者番号
    QRect place;    // 前患家名
    QRect visit;    // 訪問
    unsigned numberColour = 0; // Sunday/Saturday colour, 0 for the window-text colour
};

// The day cells of one month.
struct MonthLayout
{
    int firstWeekday = 1; // 1 Sunday … 7 Saturday
    int days = 0;
    int wIndex = -1;      // days - 1, the caption of w_INDEX
    QList<DayGeometry> cells;  // index = day - 1
    QList<QRect> blankCells;   // 日_90, 日_91, … before day 1
    int rows = 0;
};

// The layout of the month that holds `month`, with marks `markWidth` wide.
// Day 1 keeps the designed tops of its number box (660) and visit box (1080)
// and spaces its marks 15 twips apart instead of 13. An invalid date gives an
// empty layout.
MonthLayout layoutMonth(const QDate &month, int markWidth);

// Control indexes of the blank cells: 日_90 is the first.
inline constexpr int FirstBlankCellIndex = 90;

} // namespace kb::calendar

#pragma once

#include <QDate>
#include <QList>
#include <QRect>
#include <QStringList>

namespace kb::days {

// Width of one treatment mark: narrower when the practitioner-number box
// shares the row with the marks. Whole pixels (15 twips each), so that the
// three marks, the 1-pixel gaps between them and the number box end two
// pixels inside the cell's right border at every column.
inline constexpr int MarkWidthWithNumbers = 375;
inline constexpr int MarkWidthPlain = 480;
inline constexpr int MarkHeight = 420;

// The face of a cell's day number: bold, 20.25 points (its two digits are the
// widest thing the marks must stand clear of).
inline constexpr double DayNumberPointSize = 20.25;

// What differs between the two calendars that show the day cells (twips).
struct CalendarStyle
{
    QRect frame;           // the frame that holds the cells, in the window
    int dayHeight = 945;   // a day's cell (and a blank cell before day 1)
    bool designedFirstDay = false; // day 1 as designed: number box at 660,
                                   // visit box at 1080
    QRect grid;            // the visit summary at its normal height
    int gridEnlarged = 7850;
};

// The calendar program E_来院暦 and the sheet's 施術 page.
inline constexpr CalendarStyle CalendarProgram{QRect(135, 3705, 14985, 6435), 950, true,
                                               QRect(7320, 1185, 7785, 2430), 7850};
inline constexpr CalendarStyle SheetPage{QRect(135, 3585, 14985, 6510), 945, false,
                                         QRect(7335, 1200, 7785, 2340), 7850};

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

// The column of the month's first day: Sunday 0 … Saturday 6.
int firstColumn(const QDate &month);

// Day `index` (day - 1) of the month that holds `month`, with marks
// `markWidth` wide.
DayGeometry dayGeometry(const QDate &month, int index, int markWidth, const CalendarStyle &style);

// Every cell of the month that holds `month`. An invalid date gives an empty
// layout.
MonthLayout layoutMonth(const QDate &month, int markWidth, const CalendarStyle &style);

// The heading of weekday `column` (0 Sunday … 6 Saturday) above the cells.
QRect weekdayHeading(int column);

// The columns of the visit summary beside the cells: widths in twips, 0 for
// the hidden row number.
inline constexpr int VisitSummaryColumns = 6;
inline constexpr int VisitSummaryWidths[VisitSummaryColumns] = {500, 0, 1800, 3680, 750, 750};
QStringList visitSummaryHeadings();

// Control indexes of the blank cells: 日_90 is the first.
inline constexpr int FirstBlankCellIndex = 90;

} // namespace kb::days

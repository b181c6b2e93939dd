/*
 * Computes where the boxes of a month's calendar go, in the twips that the window later turns into
 * pixels. Days run from left to right in weeks that start on Sunday, and the unused cells before
 * day 1 are listed apart so the window can draw them as blanks.
 */
#include "calendar/calendarlayout.h"

namespace kb::calendar {

namespace {

constexpr int CellWidth = 2085;
constexpr int CellHeight = 945;
constexpr int FirstLeft = 180;
constexpr int FirstTop = 570;
// Five more than CellHeight, so a day's frame overlaps the top edge of the row below.
constexpr int DayLabelHeight = 950;
constexpr int MarkHeight = 420;
constexpr int SmallHeight = 375;
// The first mark and the practitioner box stand clear of a two-digit day
// number in its bold 20.25-point face.
constexpr int MarkLeft = 540;
constexpr int NumberLeft = 1770;

} // namespace

MonthLayout layoutMonth(const QDate &month, int markWidth)
{
    MonthLayout layout;
    if (!month.isValid())
        return layout;
    const QDate first(month.year(), month.month(), 1);
    // Sunday becomes 1, Monday 2 and Saturday 7.
    layout.firstWeekday = first.dayOfWeek() % 7 + 1; // Qt counts Monday 1 … Sunday 7
    layout.days = first.daysInMonth();
    layout.wIndex = layout.days - 1;
    const int w = markWidth;
    for (int n = 0; n < layout.days; ++n) {
        // October 2024 starts on a Tuesday, so firstWeekday is 3: day 1 gets p = 2 (column 2, row
        // 0) and day 31 gets p = 32 (column 4, row 4).
        const int p = layout.firstWeekday - 1 + n;
        DayGeometry g;
        g.column = p % 7;
        g.row = p / 7;
        const int x = FirstLeft + g.column * CellWidth;
        const int y = FirstTop + g.row * CellHeight;
        const int gap = n == 0 ? 15 : 13;
        g.day = QRect(x, y, CellWidth, DayLabelHeight);
        g.markA = QRect(x + MarkLeft, y + 75, w, MarkHeight);
        g.markB = QRect(g.markA.left() + w + gap, y + 75, w, MarkHeight);
        g.markC = QRect(g.markB.left() + w + gap, y + 75, w, MarkHeight);
        g.number = QRect(x + NumberLeft, n == 0 ? 660 : y + 75, 300, SmallHeight);
        g.place = QRect(x + 60, y + 525, 1260, SmallHeight);
        g.visit = QRect(x + 1320, n == 0 ? 1080 : y + 525, 720, SmallHeight);
        if (g.column == 0)
            g.numberColour = SundayNumberColour;
        else if (g.column == 6)
            g.numberColour = SaturdayNumberColour;
        layout.cells.append(g);
        layout.rows = g.row + 1;
    }
    // A month that starts on a Sunday has no blank cells.
    for (int k = 0; k <= layout.firstWeekday - 2; ++k)
        layout.blankCells.append(QRect(FirstLeft + k * CellWidth, FirstTop, CellWidth, DayLabelHeight));
    return layout;
}

} // namespace kb::calendar

#include "storedsheet/days/daylayout.h"

#include "storedsheet/days/daycolours.h"

namespace kb::days {

namespace {

constexpr int CellWidth = 2085;
constexpr int CellHeight = 945;
constexpr int FirstLeft = 180;
constexpr int FirstTop = 570;
constexpr int SmallHeight = 375;
// Pixel columns of a cell (15 twips each): its frame's line at 0 and 138.
// The first mark stands 2 px clear of a two-digit day number in its bold
// 20.25-point face (whose ink ends at column 35); marks stand 1 px apart; the
// practitioner box, like the last mark and the visit box, ends at 135, so 2 px
// of the cell show before its right border. The place list is wide enough for
// five full-width characters beside its arrow (「潮風ホーム」), 2 px before the
// visit box.
constexpr int MarkLeft = 570;
constexpr int MarkGap = 15;
constexpr int NumberLeft = 1740;
constexpr int PlaceLeft = 60;
constexpr int PlaceWidth = 1290;
constexpr int VisitLeft = 1380;
constexpr int VisitWidth = 660;

} // namespace

int firstColumn(const QDate &month)
{
    return QDate(month.year(), month.month(), 1).dayOfWeek() % 7; // Qt counts Monday 1 … Sunday 7
}

DayGeometry dayGeometry(const QDate &month, int index, int markWidth, const CalendarStyle &style)
{
    const int p = firstColumn(month) + index;
    DayGeometry g;
    g.column = p % 7;
    g.row = p / 7;
    const int x = FirstLeft + g.column * CellWidth;
    const int y = FirstTop + g.row * CellHeight;
    const bool designed = style.designedFirstDay && index == 0;
    const int w = markWidth;
    g.day = QRect(x, y, CellWidth, style.dayHeight);
    g.markA = QRect(x + MarkLeft, y + 75, w, MarkHeight);
    g.markB = QRect(g.markA.left() + w + MarkGap, y + 75, w, MarkHeight);
    g.markC = QRect(g.markB.left() + w + MarkGap, y + 75, w, MarkHeight);
    g.number = QRect(x + NumberLeft, designed ? 660 : y + 75, 300, SmallHeight);
    g.place = QRect(x + PlaceLeft, y + 525, PlaceWidth, SmallHeight);
    g.visit = QRect(x + VisitLeft, designed ? 1080 : y + 525, VisitWidth, SmallHeight);
    if (g.column == 0)
        g.numberColour = colours::SundayNumber;
    else if (g.column == 6)
        g.numberColour = colours::SaturdayNumber;
    return g;
}

MonthLayout layoutMonth(const QDate &month, int markWidth, const CalendarStyle &style)
{
    MonthLayout layout;
    if (!month.isValid())
        return layout;
    const QDate first(month.year(), month.month(), 1);
    const int column = firstColumn(first);
    layout.firstWeekday = column + 1;
    layout.days = first.daysInMonth();
    layout.wIndex = layout.days - 1;
    for (int n = 0; n < layout.days; ++n) {
        layout.cells.append(dayGeometry(first, n, markWidth, style));
        layout.rows = layout.cells.last().row + 1;
    }
    for (int k = 0; k < column; ++k)
        layout.blankCells.append(QRect(FirstLeft + k * CellWidth, FirstTop, CellWidth, style.dayHeight));
    return layout;
}

QStringList visitSummaryHeadings()
{
    return {QStringLiteral("行"), QStringLiteral("（行）"), QStringLiteral("前患家名"),
            QStringLiteral("住所"), QStringLiteral("距離"), QStringLiteral("回数")};
}

QRect weekdayHeading(int column) { return QRect(FirstLeft + column * CellWidth, 225, CellWidth, 345); }

} // namespace kb::days

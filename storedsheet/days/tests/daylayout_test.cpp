#include "storedsheet/days/daylayout.h"

#include <gtest/gtest.h>

namespace kb::days {
namespace {

// Both calendars lay a day out alike; only the calendar program keeps day 1
// as designed (number and visit boxes at fixed tops), and its cells stand 5
// twips taller.
TEST(DayLayoutTest, TheTwoStylesDifferOnlyWhereDesigned)
{
    const QDate october(2024, 10, 1); // a Tuesday
    for (int w : {MarkWidthPlain, MarkWidthWithNumbers}) {
        const DayGeometry calendar1 = dayGeometry(october, 0, w, CalendarProgram);
        const DayGeometry sheet1 = dayGeometry(october, 0, w, SheetPage);
        EXPECT_EQ(calendar1.column, 2);
        EXPECT_EQ(sheet1.day, QRect(180 + 2 * 2085, 570, 2085, 945));
        EXPECT_EQ(calendar1.day, QRect(180 + 2 * 2085, 570, 2085, 950));
        EXPECT_EQ(sheet1.number.top(), 570 + 75);
        EXPECT_EQ(calendar1.number.top(), 660);
        EXPECT_EQ(sheet1.visit.top(), 570 + 525);
        EXPECT_EQ(calendar1.visit.top(), 1080);
        EXPECT_EQ(sheet1.markB.left() - sheet1.markA.right(), 15 + 1);
        EXPECT_EQ(calendar1.markB.left() - calendar1.markA.right(), 15 + 1);

        // Day 31 (a Thursday in row 4): the same in both but for the height.
        DayGeometry calendar31 = dayGeometry(october, 30, w, CalendarProgram);
        const DayGeometry sheet31 = dayGeometry(october, 30, w, SheetPage);
        EXPECT_EQ(sheet31.row, 4);
        EXPECT_EQ(sheet31.markA, QRect(180 + 4 * 2085 + 570, 570 + 4 * 945 + 75, w, MarkHeight));
        EXPECT_EQ(sheet31.number.left(), 180 + 4 * 2085 + 1740);
        calendar31.day.setHeight(945);
        for (auto member : {&DayGeometry::day, &DayGeometry::markA, &DayGeometry::markB, &DayGeometry::markC,
                            &DayGeometry::number, &DayGeometry::place, &DayGeometry::visit})
            EXPECT_EQ(calendar31.*member, sheet31.*member);
    }
}

TEST(DayLayoutTest, BlankCellsTakeEachStylesHeight)
{
    const MonthLayout sheet = layoutMonth(QDate(2024, 11, 15), MarkWidthPlain, SheetPage); // 1st a Friday
    EXPECT_EQ(sheet.days, 30);
    ASSERT_EQ(sheet.blankCells.size(), 5);
    EXPECT_EQ(sheet.blankCells[4], QRect(180 + 4 * 2085, 570, 2085, 945));
    EXPECT_EQ(layoutMonth(QDate(2024, 11, 1), MarkWidthPlain, CalendarProgram).blankCells[4].height(), 950);
    EXPECT_TRUE(layoutMonth(QDate(), MarkWidthPlain, SheetPage).cells.isEmpty());
    EXPECT_EQ(weekdayHeading(6), QRect(180 + 6 * 2085, 225, 2085, 345));
}

} // namespace
} // namespace kb::days

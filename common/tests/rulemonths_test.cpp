/*
 * Checks a table of rule months against their calendar boundaries: each month's start date, and
 * that a date counts as on or after the change from that day on, with an invalid date never
 * counting.
 */
#include "common/rulemonths.h"

#include <gtest/gtest.h>

namespace {

using kb::RuleMonth;

TEST(RuleMonths, aChangeAppliesFromTheFirstDayOfItsMonthOn)
{
    const struct
    {
        RuleMonth change;
        // The day directly before first, so a boundary one day off in either direction fails.
        QDate lastBefore;
        QDate first;
    } cases[] = {
        {RuleMonth::October2018, QDate(2018, 9, 30), QDate(2018, 10, 1)},
        {RuleMonth::December2020, QDate(2020, 11, 30), QDate(2020, 12, 1)},
        {RuleMonth::June2024, QDate(2024, 5, 31), QDate(2024, 6, 1)},
        {RuleMonth::October2024, QDate(2024, 9, 30), QDate(2024, 10, 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(kb::ruleMonthStart(c.change), c.first);
        EXPECT_FALSE(kb::isOnOrAfter(c.lastBefore, c.change));
        EXPECT_TRUE(kb::isOnOrAfter(c.first, c.change));
        EXPECT_TRUE(kb::isOnOrAfter(c.first.addDays(20), c.change));
        // For October2018 this is 2021-10-01, past December2020 too: a later change does not end
        // an earlier one.
        EXPECT_TRUE(kb::isOnOrAfter(c.first.addYears(3), c.change));
        // A month that could not be read counts as one before every change.
        EXPECT_FALSE(kb::isOnOrAfter(QDate(), c.change));
    }
}

} // namespace

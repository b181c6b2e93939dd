/*
 * Turns a rule change into its first day and compares dates against it.
 */
#include "common/rulemonths.h"

namespace kb {

QDate ruleMonthStart(RuleMonth change)
{
    switch (change) {
    case RuleMonth::October2018:
        return QDate(2018, 10, 1);
    case RuleMonth::December2020:
        return QDate(2020, 12, 1);
    case RuleMonth::June2024:
        return QDate(2024, 6, 1);
    case RuleMonth::October2024:
        return QDate(2024, 10, 1);
    }
    // A value without a case yields a null date, which sorts before any valid one.
    return {};
}

bool isOnOrAfter(const QDate &month, RuleMonth change)
{
    // For June2024, 2024-05-31 gives false and 2024-06-01 true.
    return month.isValid() && month >= ruleMonthStart(change);
}

} // namespace kb

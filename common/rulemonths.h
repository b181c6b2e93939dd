#pragma once

#include <QDate>

namespace kb {

// The months from which the rules of the fees, the sheet checks and the
// printed forms change. Each is named here once; the code asks
// isOnOrAfter(month, RuleMonth::…) rather than comparing dates of its own.
// (The updater's migrations keep their own months: they name versions of the
// database, not rules.)
enum class RuleMonth {
    October2018,  // consent periods of six months (three before)
    December2020, // the 2020 revision: deformity correction only with massage and on
                  // no more limbs than massage regions; the report fee
    June2024,     // the 2024 revision: new fee tables
    October2024,  // visit groups paid without a distance fee, their base distance;
                  // the new claim forms and day marks
};

// The first day of the month from which `change` applies.
QDate ruleMonthStart(RuleMonth change);

// Whether the rules of `change` apply in `month` (any day of it). An invalid
// date counts as a month before every change.
bool isOnOrAfter(const QDate &month, RuleMonth change);

} // namespace kb

#pragma once

#include "platform/database.h"
#include "tally/reportrun.h"
#include "tally/tallysettings.h"

namespace kb::tally {

// The monthly tally's row: inserts the one R_月計帳 row of the current month
// and sets, from W_集計表, the count of rows, the home-visit, special-area and
// report totals and, per fee class and per 料金FLG, the counts and amounts
// (workers' compensation under the "労災_" columns). Massage rows count by
// amount, the other classes by count; home visits, special areas and reports
// are not split. Throws DbError.
void BuildMonthlyTally(Database &workDb, const QDate &currentMonth, const ProgressFn &progress = {});

// The monthly tally (Cmd_集計表): every month of 年月 in mode 0 into R_月計帳,
// previewed from R_月計帳.rpt titled "集計表" at zoom 2 without margins.
TallyReport monthlyTallyReport(const TallySettings &settings);

} // namespace kb::tally

#pragma once

namespace kb {

class Database;
struct FeeCalcState;

// Fills R_一部負担金明細書 of the work database. mode 0: one row per row of
// Q_一部負担金明細書（一ヶ月分）, the month totals of every patient with a claim
// row; day is not read. Any other mode: the statement of one day (1..31) of the
// patient in R_レセプト, from that day's R_施術録（裏面）M row, the co-payment
// rounded by state.DayRoundingMode; the table is left empty when there is no
// claim row or no fee row for the day. The table is emptied first in every case;
// database errors throw DbError and leave the table as it was.
void BuildCopaymentStatement(const FeeCalcState &state, Database &workDb, int mode, int day);

} // namespace kb

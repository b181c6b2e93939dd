#pragma once

#include <QString>

namespace kb {

class Database;
struct FeeCalcState;

// Fills the five claim sub-tables (R_レセプト（施術日）, （施術内容）, （往療）,
// （マッサージ）, （鍼灸）) with one row each for the patient, from the day rows
// that CalcMonthFees has just written for the same state. The caller empties the
// tables first. The day marks follow state.CurrentMonth. All rows or none are
// written; database errors throw DbError.
void BuildClaimSubTables(const FeeCalcState &state, Database &workDb, const QString &patientId);

} // namespace kb

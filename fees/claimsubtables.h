#pragma once

#include <QString>

#include <memory>

namespace kb {

class Database;
struct FeeCalcState;

// Fills the five claim sub-tables (R_レセプト（施術日）, （施術内容）, （往療）,
// （マッサージ）, （鍼灸）) with one row each for patient after patient, from the
// day rows that CalcMonthFees has just written for the same state. Only the
// patient's own day rows are read, so the rows of the patients already done may
// stay in the work tables: a batch costs the same per patient whatever its size.
// The statements are prepared when first needed and kept for the run; the
// database must outlive the writer.
class ClaimSubTableWriter
{
public:
    explicit ClaimSubTableWriter(Database &workDb);
    ~ClaimSubTableWriter();

    // The caller empties the tables at the start of a run. The day marks follow
    // state.CurrentMonth. All rows of the patient or none are written: in a
    // transaction of the writer's own, or inside the caller's, whose rollback
    // then takes them back. Database errors throw DbError, an amount beyond the
    // money range FeeCalcError.
    void write(const FeeCalcState &state, const QString &patientId);

    class Statements; // the prepared statements of the run

private:
    Database &m_db;
    std::unique_ptr<Statements> m_statements;
};

// The same for one patient, on statements of its own.
void BuildClaimSubTables(const FeeCalcState &state, Database &workDb, const QString &patientId);

} // namespace kb

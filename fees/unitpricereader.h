#pragma once

#include "platform/database.h"

namespace kb {

struct FeeCalcState;

// Reads the unit prices of one month database for patient after patient. The
// three price statements are prepared when first needed and kept, so a run over
// many patients (a tally, a batch) prepares them once per month database
// instead of once per patient; the prices themselves are read afresh on every
// load, so a change of the fee tables shows at the next patient. No statement
// stays on a row between loads. The database must outlive the reader.
//
// A caller that only reads the month database during its run (the tally) may
// hold one read transaction over it, which spares the engine checking the file
// again at each of the statements.
class UnitPriceReader
{
public:
    explicit UnitPriceReader(Database &monthDb);

    // Fills the unit prices and distance bands of the state's fee set, by
    // 料金FLG and the row keys (部位数, 術数, 料金ID); a missing row leaves its
    // prices 0. Database errors throw DbError; a price beyond the money range
    // throws FeeCalcError.
    void load(FeeCalcState &state);

private:
    void loadMassage(FeeCalcState &state);
    void loadAcupuncture(FeeCalcState &state);
    void loadBands(FeeCalcState &state);

    Database &m_db;
    Statement m_massage;
    Statement m_acupuncture;
    Statement m_bands;
};

} // namespace kb

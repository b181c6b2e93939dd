#pragma once

#include "platform/database.h"

namespace kb {

struct MonthFeeRows;

// Appends the work rows of the month calculation (R_施術録（裏面）M and
// R_施術録（裏面）O) for patient after patient. The two insert statements are
// prepared when first needed and kept, so a run prepares them once instead of
// once per patient. The database must outlive the writer.
class FeeRowWriter
{
public:
    explicit FeeRowWriter(Database &workDb);

    // Appends the rows, all or none: inside the caller's transaction when one
    // is open, otherwise in one of its own. Database errors throw DbError.
    void write(const MonthFeeRows &rows);

private:
    Database &m_db;
    Statement m_dayRow;
    Statement m_originRow;
};

} // namespace kb

#pragma once

#include "platform/database.h"

#include <QString>

namespace kb {

// The 医師ID for a new row of M_主治者: 1 + the greatest ID made only of digits,
// compared as a number, written with at least three digits ("001" for an
// empty table, "042" after "041", "1000" after "999", then "1001"). IDs with
// any other character are passed over, so no proposal repeats a stored ID of
// digits. Runs inside the caller's transaction, so the new row can go in
// before anyone else reads the maximum. Database failures throw DbError.
QString NextDoctorId(Database &db);

} // namespace kb

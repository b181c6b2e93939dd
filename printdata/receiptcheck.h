#pragma once

#include "report/printworktables.h"

#include <optional>

namespace kb {

class Database;

// The receipts a print is about to show (the patients whose rows
// R_レセプト（領収書） holds), looked at as the sheet's print window looks at
// its boxes: a stored receipt value the receipt cannot print as it stands (a
// negative or fractional 材料代 or その他, a 13th month, a day its month does
// not have) or a welfare patient's own share below zero or with a fraction,
// all of them written by something other than these programs, is named with
// its patient, and the print refused, never printed as another number. What
// every document of the sheet charges is the print path's own check before
// it builds (storedSheetRefusal). The date is looked at only where the
// receipt prints it (withDate). The patients in the order of their IDs; the
// first such value is named. nullopt when every receipt holds what it can
// print. Throws DbError.
std::optional<PrintMessage> receiptRefusal(Database &month, Database &work, bool withDate);

} // namespace kb

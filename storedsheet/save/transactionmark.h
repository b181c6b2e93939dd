#pragma once

namespace kb::sheet {

// The patient-sheet program's mark of an open write transaction on the month
// database, shared by the sheet save and the sheet delete: set right after the
// transaction begins, cleared right before its commit is requested.
inline bool TransactionOpen = false;

} // namespace kb::sheet

#pragma once

struct sqlite3;

namespace kb {

// Registers, on one connection, the Jet-style SQL functions that the stored
// views and the programs' queries use. Called by Database::open for every connection.
void registerJetFunctions(sqlite3 *db);

} // namespace kb

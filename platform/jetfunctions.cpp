#include "platform/jetfunctions.h"

namespace kb {

void registerJetFunctions(sqlite3 *)
{
}

} // namespace kb

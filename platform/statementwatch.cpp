/*
 * Hooks a callback into SQLite's progress handler on several connections and unhooks it on
 * destruction.
 */
#include "platform/statementwatch.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

namespace kb {

StatementWatch::StatementWatch(std::initializer_list<Database *> connections, int steps, std::function<bool()> look)
    : m_look(std::move(look))
{
    for (Database *db : connections) {
        // Null entries and connections without a handle are skipped.
        if (db && db->handle()) {
            sqlite3_progress_handler(db->handle(), steps, &StatementWatch::call, this);
            m_handles.append(db->handle());
        }
    }
}

StatementWatch::~StatementWatch()
{
    // The handler holds this object's address, so it must not outlast it.
    for (sqlite3 *handle : std::as_const(m_handles))
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

int StatementWatch::call(void *self)
{
    // Non-zero has the engine stop the statement with SQLITE_INTERRUPT.
    return static_cast<StatementWatch *>(self)->m_look() ? 1 : 0;
}

bool wasInterrupted(const DbError &error)
{
    // Extended result codes keep the primary code in their low byte.
    return (error.code() & 0xFF) == SQLITE_INTERRUPT;
}

} // namespace kb

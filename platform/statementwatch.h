#pragma once

#include "platform/database.h"

#include <QList>

#include <functional>
#include <initializer_list>

namespace kb {

// Looks in on every statement that runs on some connections for as long as
// it lives, for a long run inside one handler that must take what comes
// meanwhile (a close) and stop when asked: the engine calls `look` every
// `steps` of its steps, and once `look` returns true the statement under way
// ends with a DbError for which wasInterrupted() holds (as does every later
// one, at its first look, while `look` says so). One watch on a connection at
// a time; it must not outlive the connections.
class StatementWatch
{
public:
    StatementWatch(std::initializer_list<Database *> connections, int steps, std::function<bool()> look);
    ~StatementWatch();
    StatementWatch(const StatementWatch &) = delete;
    StatementWatch &operator=(const StatementWatch &) = delete;

private:
    static int call(void *self);

    std::function<bool()> m_look;
    QList<sqlite3 *> m_handles;
};

// Whether the error is a statement that a watch stopped, not a failure.
bool wasInterrupted(const DbError &error);

} // namespace kb

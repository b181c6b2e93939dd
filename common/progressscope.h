#pragma once

#include "platform/waitcursor.h"

#include <QString>

#include <functional>
#include <optional>

namespace kb {

// The status line and the busy cursor of a step that runs inside an event
// handler (a save, a print's preparation): the line names the parts of the
// step while they run, and is empty again once the step ends, however it
// ends (a refusal, a failure and its box, an exception), so that it never
// names work that is no longer under way; a busy step shows the busy cursor
// until then. Scopes nest: one given the sink of the scope around it writes
// through that one, and the busy cursor is set once, by the outermost busy
// scope.
class ProgressScope
{
public:
    using Show = std::function<void(const QString &)>;
    enum class Cursor { Normal, Busy };
    // Whether the step's parts write to the line only through the scope, or
    // also directly (a fill given the program's own line): the line is then
    // cleared at the end unless the scope's own last text was "".
    enum class Parts { ThroughScope, Direct };

    explicit ProgressScope(Show show, Cursor cursor = Cursor::Normal, Parts parts = Parts::ThroughScope)
        : m_show(std::move(show)), m_shown(parts == Parts::Direct), m_busy(cursor == Cursor::Busy)
    {
        if (m_busy && busyScopes()++ == 0)
            m_wait.emplace();
    }
    ~ProgressScope() { clear(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    void operator()(const QString &text)
    {
        m_shown = !text.isEmpty();
        if (m_show)
            m_show(text);
    }
    // Empties the line and takes the busy cursor away now, before a box that
    // ends the step.
    void clear()
    {
        if (m_shown)
            (*this)(QString());
        if (m_busy) {
            m_busy = false;
            --busyScopes();
            m_wait.reset();
        }
    }
    // The scope as a status sink for the step's parts; it must outlive them.
    Show sink()
    {
        return [this](const QString &text) { (*this)(text); };
    }

private:
    static int &busyScopes()
    {
        static int scopes = 0;
        return scopes;
    }

    Show m_show;
    bool m_shown = false;
    bool m_busy = false;
    std::optional<WaitCursor> m_wait;
};

} // namespace kb

#pragma once

#include <QString>

#include <functional>

namespace kb {

// The status line of a step that runs inside an event handler: it names the
// parts of the step while they run, and is empty again once the step ends,
// however it ends (a refusal, a failure and its box, an exception), so that
// it never names work that is no longer under way.
class ProgressScope
{
public:
    using Show = std::function<void(const QString &)>;
    explicit ProgressScope(Show show) : m_show(std::move(show)) {}
    ~ProgressScope() { clear(); }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    void operator()(const QString &text)
    {
        m_shown = !text.isEmpty();
        m_show(text);
    }
    // Empties the line now, before a box that ends the step.
    void clear()
    {
        if (m_shown)
            (*this)(QString());
    }
    // The scope as a status sink for the step's parts; it must outlive them.
    Show sink()
    {
        return [this](const QString &text) { (*this)(text); };
    }

private:
    Show m_show;
    bool m_shown = false;
};

} // namespace kb

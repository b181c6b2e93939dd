#pragma once

namespace kb::days {

// What a calendar's day rules may do at the moment. Code that fills the cells
// silences them; the first mark's rule, while it runs, keeps the second mark's
// rule from running again for the ticks it makes itself.
enum class RuleState {
    Open,        // every rule runs
    Filling,     // code fills the cells: no rule runs
    MarkRunning, // the first mark's rule runs: the marks' rules keep still
};

// Whether the first and second marks' rules run.
inline bool marksListen(RuleState s) { return s == RuleState::Open; }
// Whether the third mark's, the place list's and the visit box's rules run.
inline bool cellListens(RuleState s) { return s != RuleState::Filling; }

} // namespace kb::days

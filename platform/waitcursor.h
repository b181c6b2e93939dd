#pragma once

namespace kb {

// The wait cursor over the program's windows while a long step runs inside an
// event handler (a print's preparation, a tally), taken away when it ends,
// also when the step throws. Scopes nest. Keep it off anything that asks or
// shows: a message box or a preview under it would show the wait cursor too.
// Without a GUI application it does nothing.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    // Has the window system make the wait cursor now, on every screen: the
    // first one shown reads the cursor theme's files, which a program that
    // shows it later calls for once its window is drawn rather than at its
    // first print. Shows nothing; without a GUI application it does nothing.
    static void makeAhead();

private:
    bool m_set = false;
};

} // namespace kb

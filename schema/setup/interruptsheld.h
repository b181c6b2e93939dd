#pragma once

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <csignal>
#include <pthread.h>
#endif

namespace kb::setup {

// Holds Ctrl-C and the kill signals back while it lives: around the steps
// that must not be cut in two (a staging folder made and its guard armed, an
// installation's files moved aside and the new ones moved in). A signal held
// back arrives when this ends.
class InterruptsHeld
{
public:
    InterruptsHeld()
    {
#ifdef Q_OS_UNIX
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&held, signal);
        ::pthread_sigmask(SIG_BLOCK, &held, &m_before);
#endif
    }
    ~InterruptsHeld()
    {
#ifdef Q_OS_UNIX
        ::pthread_sigmask(SIG_SETMASK, &m_before, nullptr);
#endif
    }
    InterruptsHeld(const InterruptsHeld &) = delete;
    InterruptsHeld &operator=(const InterruptsHeld &) = delete;

private:
#ifdef Q_OS_UNIX
    sigset_t m_before;
#endif
};

} // namespace kb::setup

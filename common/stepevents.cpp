/*
 * Runs the event loop in the middle of a step, with a CloseHold alive and typed input held around
 * it, and counts the passes under way for takingStepEvents().
 */
#include "common/stepevents.h"

#include "common/closehold.h"
#include "common/scriptedinput.h"
#include "platform/typeahead.h"

#include <QCoreApplication>

namespace kb {

namespace {

int &depth()
{
    static int d = 0;
    return d;
}

} // namespace

void takeStepEvents(const StepEvents &how)
{
    if (!QCoreApplication::instance())
        return;
    const CloseHold hold;
    TypeAhead *typeAhead = TypeAhead::instance();
    if (typeAhead)
        typeAhead->beginPass(how.takesInput);
    // A count, not a flag: a nested call's end leaves the outer pass still counted.
    ++depth();
    if (how.untilIdleMs > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, how.untilIdleMs);
    else
        QCoreApplication::processEvents();
    detail::scriptedStepEvents();
    --depth();
    if (typeAhead)
        typeAhead->endPass();
}

bool takingStepEvents()
{
    return depth() > 0;
}

} // namespace kb

#pragma once

#include "common/programstart.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QEvent>

// The application the benchmarks of windows run in: made once, as a window
// program makes its own, on the offscreen platform unless one is chosen, with message boxes scripted so
// that no box waits for a click.
inline QApplication &benchApplication()
{
    static int argc = 1;
    static char name[] = "kerbora_bench";
    static char *argv[] = {name, nullptr};
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication *instance = qApp ? nullptr : kb::makeWindowApplication(argc, argv).release();
    Q_UNUSED(instance);
    kb::MessageService::setScripted(true);
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

// Deletes what an iteration left for later (pages and windows unloaded with
// deleteLater()): with no event loop running nothing else would, and the pile
// would slow every later iteration. Call it with the timing paused.
inline void deleteLeftovers() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

/*
 * Starts the roll-over program with its one window, which is loaded before the event loop runs and
 * ends the program through its ended signal.
 */
#include "common/apppaths.h"
#include "common/programstart.h"
#include "platform/windowregistry.h"
#include "rollover/mainwindow.h"
#include "rollover/rolloverrun.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);

    kb::WindowRegistry registry;
    kb::rollover::MainWindow window(registry);
    // Queued, so the quit waits for the event loop instead of running inside the emitting call.
    QObject::connect(&window, &kb::rollover::MainWindow::ended, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!window.load())
        return 1;
    return app->exec();
}

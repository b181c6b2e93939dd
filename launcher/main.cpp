#include "common/programs.h"
#include "common/programstart.h"
#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"

#include <QApplication>

#include <optional>

int main(int argc, char *argv[])
{
    // Whether this launcher may run is decided before the program connects
    // to the desktop, and only then is anything of the installation opened:
    // the month database's key, the start-up's largest cost, is derived while
    // the program connects to the desktop and the menu is made and drawn.
    kb::WindowRegistry registry;
    std::optional<kb::launcher::MonthKeyAhead> monthKey;
    const auto app = kb::makeWindowApplication(argc, argv, [&registry, &monthKey] {
        if (kb::reserveSingleInstance(registry, kb::launcher::launcherCopy()))
            monthKey.emplace();
    });
    app->setQuitOnLastWindowClosed(false);

    // Before any window of its own: a launcher that may not start says so alone.
    if (!kb::announceSingleInstance(registry, kb::launcher::launcherCopy()))
        return 1;
    if (!monthKey)
        monthKey.emplace();

    // The menu is drawn before the work and month databases are opened; the
    // start-up then fills it, or shows its box and ends.
    kb::launcher::MainMenuWindow window;
    QObject::connect(&window, &kb::launcher::MainMenuWindow::ended, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    kb::launcher::startWhenDrawn(window, registry, *monthKey);
    return app->exec();
}

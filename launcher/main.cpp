#include "common/programs.h"
#include "common/programstart.h"
#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);

    // Before anything of the installation is opened and before any window of
    // its own: a launcher that may not start says so alone.
    kb::WindowRegistry registry;
    if (!kb::announceSingleInstance(registry, kb::launcher::launcherCopy()))
        return 1;

    // The month database's key, the start-up's largest cost, is derived while
    // the menu is made and drawn. The menu is drawn before the work and month
    // databases are opened; the start-up then fills it, or shows its box and ends.
    kb::launcher::MonthKeyAhead monthKey;
    kb::launcher::MainMenuWindow window;
    QObject::connect(&window, &kb::launcher::MainMenuWindow::ended, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    kb::launcher::startWhenDrawn(window, registry, monthKey);
    return app->exec();
}

#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // The menu is on the screen before the work and month databases are
    // opened; the start-up fills it, or shows its box and ends.
    kb::launcher::MainMenuWindow window;
    window.show();
    QCoreApplication::processEvents();

    kb::WindowRegistry registry;
    std::optional<kb::launcher::StartupResult> startup = kb::launcher::runStartup(registry);
    if (!startup)
        return 1;
    window.applyStartup(std::move(*startup));

    kb::closeOnQuitRequest(&registry, &window);
    QObject::connect(&window, &kb::launcher::MainMenuWindow::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    return app.exec();
}

#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    kb::WindowRegistry registry;
    std::optional<kb::launcher::StartupResult> startup = kb::launcher::runStartup(registry);
    if (!startup)
        return 1;

    kb::launcher::MainMenuWindow window(std::move(*startup));
    kb::closeOnQuitRequest(&registry, &window);
    QObject::connect(&window, &kb::launcher::MainMenuWindow::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return app.exec();
}

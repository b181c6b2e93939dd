#include "common/programs.h"
#include "common/programstart.h"
#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"

#include <QApplication>

#include <optional>

int main(int argc, char *argv[])
{
    // The month database's key, the start-up's largest cost, is derived while
    // the program connects to the desktop and the menu comes up.
    std::optional<kb::launcher::MonthKeyAhead> monthKey;
    const auto app = kb::makeWindowApplication(argc, argv, [&monthKey] { monthKey.emplace(); });
    app->setQuitOnLastWindowClosed(false);

    // The menu is drawn before the work and month databases are opened; the
    // start-up then fills it, or shows its box and ends.
    kb::launcher::MainMenuWindow window;
    kb::WindowRegistry registry;
    QObject::connect(&window, &kb::launcher::MainMenuWindow::ended, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!kb::launcher::startWhenDrawn(window, registry, *monthKey))
        return 1;
    return app->exec();
}

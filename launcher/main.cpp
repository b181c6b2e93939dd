#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // The month database's key, the start-up's largest cost, is derived while
    // the program connects to the desktop and the menu comes up.
    kb::launcher::MonthKeyAhead monthKey;

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    // The menu is drawn before the work and month databases are opened; the
    // start-up then fills it, or shows its box and ends.
    kb::launcher::MainMenuWindow window;
    kb::WindowRegistry registry;
    QObject::connect(&window, &kb::launcher::MainMenuWindow::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    kb::launcher::startWhenDrawn(window, registry, monthKey);
    window.show();
    return app.exec();
}

#include "platform/windowregistry.h"
#include "sheet/screen/meinfrm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    kb::WindowRegistry registry;
    kb::sheet::MeinFrm window;
    kb::closeOnQuitRequest(&registry, &window);
    QObject::connect(&window, &kb::sheet::MeinFrm::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.startUp(registry))
        return 1;
    return app.exec();
}

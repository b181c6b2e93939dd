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
    // The start-up shows its progress and so takes events: a quit request can
    // end the window before the event loop runs, when quit() would be lost.
    bool ended = false;
    QObject::connect(&window, &kb::sheet::MeinFrm::ended, &app, [&ended] { ended = true; });
    QObject::connect(&window, &kb::sheet::MeinFrm::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.startUp(registry))
        return 1;
    return ended ? 0 : app.exec();
}

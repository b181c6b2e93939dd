#include "common/apppaths.h"
#include "platform/windowregistry.h"
#include "rollover/mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    kb::WindowRegistry registry;
    kb::rollover::MainWindow window(registry);
    QObject::connect(&window, &kb::rollover::MainWindow::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    window.show();
    QApplication::processEvents();
    if (!kb::requireApplicationPath() || !window.load())
        return 1;
    return app.exec();
}

#include "common/apppaths.h"
#include "common/programstart.h"
#include "common/stepevents.h"
#include "platform/windowregistry.h"
#include "rollover/mainwindow.h"
#include "rollover/rolloverrun.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {QString::fromUtf16(kb::rollover::RolloverCaption), QString::fromUtf16(kb::rollover::RolloverRunningText)});
    if (!app)
        return 1;
    app->setQuitOnLastWindowClosed(false);

    kb::WindowRegistry registry;
    kb::rollover::MainWindow window(registry);
    QObject::connect(&window, &kb::rollover::MainWindow::ended, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    kb::takeStepEvents();
    if (!kb::requireApplicationPath() || !window.load())
        return 1;
    return app->exec();
}

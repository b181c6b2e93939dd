#include "calendar/calendarwindow.h"
#include "common/programstart.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    kb::calendar::CalendarWindow window;
    QObject::connect(&window, &kb::calendar::CalendarWindow::ended, app.get(), &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // A start that does not go on has shown why: a refusal, or a failure that ended the program.
    if (!window.start())
        return 1;
    return app->exec();
}

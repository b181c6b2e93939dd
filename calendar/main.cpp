#include "calendar/calendarwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    kb::calendar::CalendarWindow window;
    QObject::connect(&window, &kb::calendar::CalendarWindow::ended, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    if (!window.start())
        return 0;
    return app.exec();
}

#include "masters/doctors/doctorwindow.h"
#include "platform/paintcache.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::installPaintCachingStyle(app);
    kb::doctors::DoctorWindow window;
    if (!window.start())
        return 0;
    return app.exec();
}

#include "masters/doctors/doctorwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::doctors::DoctorWindow window;
    if (!window.start())
        return 0;
    return app.exec();
}

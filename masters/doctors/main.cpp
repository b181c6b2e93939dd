/*
 * Starts the doctor window's program and turns the outcome into the exit code: 1 without an
 * application, 0 when start-up ends it.
 */
#include "common/programstart.h"
#include "masters/doctors/doctorwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::doctors::DoctorWindow::Caption, kb::doctors::DoctorWindow::RunningText});
    if (!app)
        return 1;
    kb::doctors::DoctorWindow window;
    if (!window.start())
        return 0;
    return app->exec();
}

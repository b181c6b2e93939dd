/*
 * Runs the acupuncture fee table as a program of its own; the exit code is 1 without an app and 0
 * when the window does not start.
 */
#include "common/programstart.h"
#include "masters/feetables/feetablewindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const kb::feetables::FeeTableProgram &program = kb::feetables::acupunctureProgram();
    const auto app = kb::startWindowProgram(argc, argv, {program.caption, program.alreadyRunningText});
    if (!app)
        return 1;
    kb::feetables::FeeTableWindow window(program);
    if (!window.start())
        return 0;
    return app->exec();
}

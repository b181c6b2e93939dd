/*
 * Runs one window under the event loop, exiting with 1 when program startup fails and 0 when
 * start() declines.
 */
#include "common/programstart.h"
#include "masters/margins/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::margins::MEIN_Frm::Caption, kb::margins::MEIN_Frm::RunningText});
    if (!app)
        return 1;
    kb::margins::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app->exec();
}

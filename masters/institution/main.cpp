/*
 * Starts the window program and runs its event loop, ending with 1 without an application and 0
 * when start() declines.
 */
#include "common/programstart.h"
#include "masters/institution/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::institution::MEIN_Frm::Caption, kb::institution::MEIN_Frm::RunningText});
    if (!app)
        return 1;
    kb::institution::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app->exec();
}

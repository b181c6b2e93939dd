/*
 * Starts the window program and enters the event loop only if start() succeeds; a refused start
 * ends with 0.
 */
#include "common/programstart.h"
#include "formstyle/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::formstyle::MEIN_Frm::Caption, kb::formstyle::MEIN_Frm::RunningText});
    if (!app)
        return 1;
    kb::formstyle::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app->exec();
}

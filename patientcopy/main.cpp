#include "common/programstart.h"
#include "patientcopy/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::patientcopy::MEIN_Frm::Caption, kb::patientcopy::MEIN_Frm::RunningText});
    if (!app)
        return 1;
    kb::patientcopy::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app->exec();
}

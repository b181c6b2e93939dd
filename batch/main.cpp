#include "batch/mein_frm.h"
#include "common/programstart.h"
#include "report/printingprogram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::batch::MEIN_Frm::Caption, kb::batch::MEIN_Frm::RunningText});
    if (!app)
        return 1;
    kb::batch::MEIN_Frm window;
    if (!window.start())
        return 0;
    return kb::runPrintingProgram();
}

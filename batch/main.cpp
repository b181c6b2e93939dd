#include "batch/mein_frm.h"
#include "common/programstart.h"
#include "report/printingprogram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    kb::batch::MEIN_Frm window;
    // A start that does not go on has shown why: a refusal, or a failure that ended the program.
    if (!window.start())
        return 1;
    return kb::runPrintingProgram();
}

#include "batch/mein_frm.h"
#include "report/printingprogram.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::batch::MEIN_Frm window;
    if (!window.start())
        return 0;
    return kb::runPrintingProgram();
}

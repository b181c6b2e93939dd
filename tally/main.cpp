/*
 * Opens the tally window and, if its start succeeds, hands control to the shared printing
 * program's run, whose result becomes the exit code.
 */
#include "common/programstart.h"
#include "platform/windowregistry.h"
#include "report/printingprogram.h"
#include "tally/startup.h"
#include "tally/tallywindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    kb::WindowRegistry registry;
    kb::tally::TallyWindow window;
    if (!window.start(registry))
        return 1;
    return kb::runPrintingProgram();
}

#include "platform/windowregistry.h"
#include "report/printingprogram.h"
#include "tally/tallywindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::WindowRegistry registry;
    kb::tally::TallyWindow window;
    if (!window.start(registry))
        return 1;
    kb::closeOnQuitRequest(&registry, &window);
    return kb::runPrintingProgram();
}

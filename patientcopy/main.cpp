#include "common/programstart.h"
#include "patientcopy/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    kb::patientcopy::MEIN_Frm window;
    // A start that does not go on has shown why: a refusal, or a failure that ended the program.
    if (!window.start())
        return 1;
    return app->exec();
}

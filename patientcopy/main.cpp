#include "patientcopy/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::patientcopy::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app.exec();
}

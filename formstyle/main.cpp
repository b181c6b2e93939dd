#include "formstyle/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::formstyle::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app.exec();
}

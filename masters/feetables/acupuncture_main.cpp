#include "masters/feetables/feetablewindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::feetables::FeeTableWindow window(kb::feetables::acupunctureProgram());
    if (!window.start())
        return 0;
    return app.exec();
}

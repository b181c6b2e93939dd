#include "common/programstart.h"
#include "masters/doctors/doctorwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(argc, argv, {QStringLiteral("同意医師"), QStringLiteral("【同意医師】は既に開かれています。")});
    if (!app)
        return 1;
    kb::doctors::DoctorWindow window;
    if (!window.start())
        return 0;
    return app->exec();
}

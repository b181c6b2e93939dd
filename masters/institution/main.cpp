#include "common/programstart.h"
#include "masters/institution/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(argc, argv, {QStringLiteral("施設届出"), QStringLiteral("【施設届出】は既に開かれています。")});
    if (!app)
        return 1;
    kb::institution::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app->exec();
}

#include "common/programstart.h"
#include "masters/margins/mein_frm.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    const auto app = kb::startWindowProgram(
        argc, argv, {kb::margins::MEIN_Frm::Caption, QStringLiteral("『印字位置』は既に開かれています。")});
    if (!app)
        return 1;
    kb::margins::MEIN_Frm window;
    if (!window.start())
        return 0;
    return app->exec();
}

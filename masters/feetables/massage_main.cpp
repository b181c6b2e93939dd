/*
 * Runs the fee-table window for the massage program; the event loop starts only if start()
 * returned true.
 */
#include "masters/feetables/feetablewindow.h"
#include "platform/paintcache.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    kb::installPaintCachingStyle(app);
    kb::feetables::FeeTableWindow window(kb::feetables::massageProgram());
    if (!window.start())
        return 0;
    return app.exec();
}

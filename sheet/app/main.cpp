#include "common/programstart.h"
#include "platform/windowregistry.h"
#include "report/printingprogram.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/sheetstartup.h"

#include <QApplication>
#include <QEvent>

#include <chrono>
#include <cstdio>

namespace {

// With KERBORA_FIRST_PAINT_LOG set, writes "first-paint <ns>" (the steady
// clock, which is the system's monotonic clock) to stderr once the window's
// first drawing is done and flushed: bench/first_paint_probe starts the
// program and reads it.
class FirstPaintLog : public QObject
{
public:
    explicit FirstPaintLog(QWidget *window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [] {
                    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now().time_since_epoch());
                    fprintf(stderr, "first-paint %lld\n", static_cast<long long>(ns.count()));
                    fflush(stderr);
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    const auto app = kb::makeWindowApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);

    kb::WindowRegistry registry;
    kb::sheet::MeinFrm window;
    if (qEnvironmentVariableIsSet("KERBORA_FIRST_PAINT_LOG"))
        new FirstPaintLog(&window);
    // The start-up takes the quit request (takeProgramWindow) and shows its
    // progress, and so takes events: a quit request can end the window
    // before the event loop runs, when quit() would be lost.
    bool ended = false;
    QObject::connect(&window, &kb::sheet::MeinFrm::ended, app.get(), [&ended] { ended = true; });
    QObject::connect(&window, &kb::sheet::MeinFrm::ended, app.get(), &QCoreApplication::quit, Qt::QueuedConnection);
    if (!window.startUp(registry))
        return 1;
    if (ended)
        return 0;
    return kb::runPrintingProgram();
}

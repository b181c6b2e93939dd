#include "report/printqueue.h"

#include <QLibrary>
#include <QPrinter>

namespace kb {

namespace {

PrintQueueProbe &probe()
{
    static PrintQueueProbe p;
    return p;
}

bool isQueue(const QPrinter &printer)
{
    return printer.outputFormat() == QPrinter::NativeFormat && !printer.printerName().isEmpty();
}

#if defined(Q_OS_UNIX)
// The CUPS client library, which Qt's print plug-in has already loaded into
// the program. Its C interface has been stable since CUPS 1.2; only the few
// calls needed are resolved, so no development files are needed to build.
struct CupsOption
{
    char *name;
    char *value;
};
struct CupsDest
{
    char *name;
    char *instance;
    int isDefault;
    int optionCount;
    CupsOption *options;
};

class Cups
{
public:
    static const Cups &instance()
    {
        static const Cups cups;
        return cups;
    }
    bool available() const { return getNamedDest && getOption && freeDests && lastError; }

    using GetNamedDest = CupsDest *(*)(void *http, const char *name, const char *instance);
    using GetOption = const char *(*)(const char *name, int count, CupsOption *options);
    using FreeDests = void (*)(int count, CupsDest *dests);
    using LastError = int (*)();
    GetNamedDest getNamedDest = nullptr;
    GetOption getOption = nullptr;
    FreeDests freeDests = nullptr;
    LastError lastError = nullptr;

private:
    Cups()
    {
        QLibrary lib(QStringLiteral("cups"), 2);
        if (!lib.load())
            return;
        getNamedDest = reinterpret_cast<GetNamedDest>(lib.resolve("cupsGetNamedDest"));
        getOption = reinterpret_cast<GetOption>(lib.resolve("cupsGetOption"));
        freeDests = reinterpret_cast<FreeDests>(lib.resolve("cupsFreeDests"));
        lastError = reinterpret_cast<LastError>(lib.resolve("cupsLastError"));
    }
};

bool cupsAccepts(const QString &name)
{
    const Cups &cups = Cups::instance();
    if (!cups.available())
        return true;
    const QByteArray printer = name.toLocal8Bit();
    CupsDest *dest = cups.getNamedDest(nullptr, printer.constData(), nullptr);
    if (!dest)
        return false; // the queue is gone
    const char *accepting = cups.getOption("printer-is-accepting-jobs", dest->optionCount, dest->options);
    const bool accepts = !accepting || qstrcmp(accepting, "false") != 0;
    cups.freeDests(1, dest);
    return accepts;
}

bool cupsTookJob()
{
    // Qt's engine submits the job as the last request of QPainter::end() and
    // drops its status; the client library keeps it for this thread. IPP
    // statuses from 0x0400 on are client and server errors.
    const Cups &cups = Cups::instance();
    return !cups.available() || cups.lastError() < 0x0400;
}
#endif

} // namespace

bool printQueueAccepts(const QPrinter &printer)
{
    if (probe().accepts)
        return probe().accepts(printer.printerName());
    if (!isQueue(printer))
        return true;
#if defined(Q_OS_UNIX)
    return cupsAccepts(printer.printerName());
#else
    return true;
#endif
}

bool printQueueTookJob(const QPrinter &printer)
{
    if (probe().tookJob)
        return probe().tookJob(printer.printerName());
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return false;
    if (!isQueue(printer))
        return true;
#if defined(Q_OS_UNIX)
    return cupsTookJob();
#else
    return true;
#endif
}

void setPrintQueueProbe(PrintQueueProbe p)
{
    probe() = std::move(p);
}

} // namespace kb

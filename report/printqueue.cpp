/*
 * Asks the print queue about a job twice, before drawing and after the painter has ended, and
 * turns the answer into a message for the user. Both questions go first to a replaceable probe,
 * then to CUPS on Unix; elsewhere the queue itself is not asked. The CUPS functions are looked up
 * at run time, and when they cannot be found the checks report no failure, so printing goes on.
 */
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

// Output to a file has another format than NativeFormat, so neither CUPS question is asked for it.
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
// The library fills this structure itself, so the order and types of the fields must match its own
// cups_dest_t.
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
    // lastErrorString is left out because only the message detail needs it; cupsJobOutcome() tests
    // it separately.
    bool available() const { return getNamedDest && getOption && freeDests && lastError; }

    using GetNamedDest = CupsDest *(*)(void *http, const char *name, const char *instance);
    using GetOption = const char *(*)(const char *name, int count, CupsOption *options);
    using FreeDests = void (*)(int count, CupsDest *dests);
    using LastError = int (*)();
    using LastErrorString = const char *(*)();
    GetNamedDest getNamedDest = nullptr;
    GetOption getOption = nullptr;
    FreeDests freeDests = nullptr;
    LastError lastError = nullptr;
    LastErrorString lastErrorString = nullptr;

private:
    Cups()
    {
        // The pointers stay valid after lib goes out of scope, since QLibrary's destructor does
        // not unload the library.
        QLibrary lib(QStringLiteral("cups"), 2);
        if (!lib.load())
            return;
        getNamedDest = reinterpret_cast<GetNamedDest>(lib.resolve("cupsGetNamedDest"));
        getOption = reinterpret_cast<GetOption>(lib.resolve("cupsGetOption"));
        freeDests = reinterpret_cast<FreeDests>(lib.resolve("cupsFreeDests"));
        lastError = reinterpret_cast<LastError>(lib.resolve("cupsLastError"));
        lastErrorString = reinterpret_cast<LastErrorString>(lib.resolve("cupsLastErrorString"));
    }
};

PrintFailure cupsQueueCheck(const QString &name)
{
    const Cups &cups = Cups::instance();
    if (!cups.available())
        return PrintFailure::None;
    const QByteArray printer = name.toLocal8Bit();
    CupsDest *dest = cups.getNamedDest(nullptr, printer.constData(), nullptr);
    if (!dest)
        return PrintFailure::QueueMissing;
    // Both strings belong to dest, so they are compared before it is freed. An absent option gives
    // null and counts as no failure.
    const char *accepting = cups.getOption("printer-is-accepting-jobs", dest->optionCount, dest->options);
    const char *state = cups.getOption("printer-state", dest->optionCount, dest->options);
    PrintFailure failure = PrintFailure::None;
    // Refusal is tested first: a queue with "false" and state "5" gives NotAccepting, not Stopped.
    if (accepting && qstrcmp(accepting, "false") == 0)
        failure = PrintFailure::NotAccepting;
    else if (state && qstrcmp(state, "5") == 0) // IPP printer-state "stopped"
        failure = PrintFailure::Stopped;
    cups.freeDests(1, dest);
    return failure;
}

// Must run on the thread that ended the painter and before another CUPS request there, which would
// replace the status read here.
PrintOutcome cupsJobOutcome()
{
    // Qt's engine submits the job as the last request of QPainter::end() and
    // drops its status; the client library keeps it for this thread. IPP
    // statuses from 0x0400 on are client and server errors.
    const Cups &cups = Cups::instance();
    // For example, 0x0000 gives no failure, while 0x0403 gives JobRefused.
    if (!cups.available() || cups.lastError() < 0x0400)
        return {};
    const char *text = cups.lastErrorString ? cups.lastErrorString() : nullptr;
    return {PrintFailure::JobRefused, text ? QString::fromUtf8(text) : QString()};
}
#endif

} // namespace

PrintFailure printQueueCheck(const QPrinter &printer)
{
    if (probe().beforeJob)
        return probe().beforeJob(printer.printerName());
    if (!isQueue(printer))
        return PrintFailure::None;
#if defined(Q_OS_UNIX)
    return cupsQueueCheck(printer.printerName());
#else
    return PrintFailure::None;
#endif
}

PrintOutcome printJobOutcome(const QPrinter &printer)
{
    if (probe().afterJob)
        return probe().afterJob(printer.printerName());
    // Tested before isQueue(), so a failed print to a file is reported too.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return {PrintFailure::NotStarted, {}};
    if (!isQueue(printer))
        return {};
#if defined(Q_OS_UNIX)
    return cupsJobOutcome();
#else
    return {};
#endif
}

QString printFailureText(const PrintOutcome &outcome, const QString &printerName)
{
    QString cause;
    switch (outcome.failure) {
    case PrintFailure::None:
        return {};
    case PrintFailure::NotStarted:
        cause = QStringLiteral("プリンタ「%1」を使えませんでした。\n"
                               "電源・用紙・接続を確かめてから、もう一度印刷してください。");
        break;
    case PrintFailure::QueueMissing:
        cause = QStringLiteral("プリンタ「%1」が見つかりません。\n"
                               "プリンタの設定を確かめてから、もう一度印刷してください。");
        break;
    case PrintFailure::NotAccepting:
        cause = QStringLiteral("プリンタ「%1」は、印刷を受け付けない設定になっています。\n"
                               "プリンタの設定で受け付けを再開してから、もう一度印刷してください。");
        break;
    case PrintFailure::Stopped:
        cause = QStringLiteral("プリンタ「%1」は停止しています。\n"
                               "プリンタの設定でプリンタを再開してから、もう一度印刷してください。");
        break;
    case PrintFailure::JobRefused:
        cause = QStringLiteral("プリンタ「%1」が、この印刷を断りました。\n"
                               "印刷枚数の上限や印刷の許可を、プリンタの管理者に確かめてください。");
        break;
    }
    // The detail is appended only after arg(), so a "%1" inside the print system's text stays as
    // it is.
    QString text = QStringLiteral("印刷できませんでした。\n") + cause.arg(printerName);
    if (!outcome.detail.isEmpty())
        text += QStringLiteral("\n【エラー内容】") + outcome.detail;
    return text;
}

// Replaces both functions at once; one left empty falls back to the real check.
void setPrintQueueProbe(PrintQueueProbe p)
{
    probe() = std::move(p);
}

} // namespace kb

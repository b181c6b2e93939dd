// Stands for R_一括出力 started afresh and its プレビュー pressed with every
// document group ticked, on the installation of KERBORA_APPLICATION_PATH: the
// program's start (databases, institution, form-style and margin settings,
// the recount), then the batch preview into real preview windows on the
// platform the environment gives (offscreen in the benchmarks). A process of
// its own, so that each run pays what a real start pays and its peak memory
// is its own.
//
//   batch_preview_run [--print]
//
// Writes "started", when the start is done and the preview begins, then
// "peak KB", "start KB", "pages N", "seconds S", "firstcpu S" (the process's
// CPU time, user and system, when the first preview window painted) and
// "cpu S" (its CPU time when the last was); a failure ends it with exit code 1
// and the message on the error output.
//
// With --print it presses 印刷開始 in place of プレビュー, every group ticked,
// and answers キャンセル to the first paper prompt: nothing reaches a printer.
// It writes "started", then "peak KB" (the peak resident memory when the
// prompt came), "start KB", "seconds S" and "promptcpu S" (the CPU time, user
// and system, from the process's start to the prompt) and "cpu S" (its CPU
// time at the end). A run whose first message is not the paper prompt fails.
#include "batch/batchrun.h"
#include "batch/batchvalues.h"
#include "batch/sheetcounts.h"
#include "batch/tests/headlessstart.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "report/reportpreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <sys/resource.h>

#include <cstdio>
#include <cstring>

namespace {

// A line of /proc/self/status in kilobytes ("VmHWM", "VmRSS"); 0 where there is none.
long statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// The process's CPU time so far, user and system, in seconds.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Notes the CPU time when the first preview window paints: what the user
// waits for before anything appears. Its mapping comes earlier, and a window
// mapped while the program goes on working stays blank until it paints.
class FirstPreviewClock : public QObject
{
public:
    double firstCpu = -1;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (firstCpu < 0 && event->type() == QEvent::Paint && watched->isWidgetType()
            && qobject_cast<kb::ReportPreview *>(static_cast<QWidget *>(watched)->window()))
            firstCpu = cpuSeconds();
        return false;
    }
};

} // namespace

// 印刷開始 up to its first paper prompt, answered キャンセル; see the top.
int printToFirstPrompt(kb::batch::BatchValues &values, const kb::batch::BatchRunWindow &run, long startKb)
{
    QElapsedTimer clock;
    clock.start();
    double promptCpu = -1;
    long promptPeakKb = 0;
    double seconds = 0;
    kb::MessageService::setResponder([&](const kb::MessageRequest &request) {
        if (promptCpu < 0 && request.title == QStringLiteral("印刷開始")) {
            promptCpu = cpuSeconds();
            promptPeakKb = statusKb("VmHWM");
            seconds = double(clock.elapsed()) / 1000.0;
        }
        return kb::MsgResult::Cancel;
    });
    const kb::batch::BatchRunEnd end = kb::batch::runBatchPrint(values, run);
    if (end != kb::batch::BatchRunEnd::Cancelled || promptCpu < 0) {
        std::fprintf(stderr, "print: %s\n", qPrintable(kb::MessageService::lastShown().text));
        return 1;
    }
    std::printf("peak %ld\nstart %ld\nseconds %.3f\npromptcpu %.3f\ncpu %.3f\n", promptPeakKb, startKb, seconds,
                promptCpu, cpuSeconds());
    return 0;
}

int main(int argc, char *argv[])
{
    const bool print = argc > 1 && std::strcmp(argv[1], "--print") == 0;
    const auto app = kb::makeWindowApplication(argc, argv);
    FirstPreviewClock firstPreview;
    app->installEventFilter(&firstPreview);
    kb::MessageService::setScripted(true);
    QWidget window;
    kb::Database month;
    kb::Database work;
    kb::batch::BatchValues values;
    if (!kb::batch::test::startWithoutWindow(window, month, work, values))
        return 1;
    const kb::batch::SheetCounts counts =
        kb::batch::recountSheets(month, QDate::fromString(values.CurrentMonth(), QStringLiteral("yyyy/MM/dd")));
    const long startKb = statusKb("VmRSS");

    kb::batch::BatchRunWindow run;
    run.isTicked = [](kb::batch::DocumentGroup) { return true; };
    run.countCaption = [](kb::batch::DocumentGroup) { return QString(); };
    run.parent = &window;
    run.conditionStatements = counts.conditionStatements;
    std::printf("started\n");
    std::fflush(stdout);
    if (print)
        return printToFirstPrompt(values, run, startKb);
    QElapsedTimer clock;
    clock.start();
    if (kb::batch::runBatchPreview(values, run) != kb::batch::BatchRunEnd::Completed) {
        std::fprintf(stderr, "preview: %s\n", qPrintable(kb::MessageService::lastShown().text));
        return 1;
    }
    QApplication::processEvents();
    const double seconds = double(clock.elapsed()) / 1000.0;
    int pages = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *preview = qobject_cast<kb::ReportPreview *>(w))
            pages += preview->document().pageCount();
    }
    std::printf("peak %ld\nstart %ld\npages %d\nseconds %.3f\nfirstcpu %.3f\ncpu %.3f\n", statusKb("VmHWM"), startKb, pages,
                seconds, firstPreview.firstCpu, cpuSeconds());
    return 0;
}

// The print window of the patient sheet offscreen, on a full demo sheet (home
// visits, treatment report, a month of treatment days): opening the window
// from the main window (its load rules), and 全印刷 in recording mode (the
// fee calculation, the claim row and the four documents written as PDF files).
#include "common/apppaths.h"
#include "common/eradate.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "report/printreport.h"
#include "sheet/print/printfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "bench/benchapp.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Keeps one loaded patient sheet ready for both benchmarks, with report recording on for as long
// as the object lives. The member order matters: window is declared after install and registry, so
// it is destroyed before them.
struct PrintScreen
{
    kb::test::TestInstall install{QDate(2024, 10, 1), kb::test::TestInstall::Demo};
    kb::WindowRegistry registry;
    std::unique_ptr<kb::sheet::MeinFrm> window;
    QTemporaryDir pdfs;

    PrintScreen()
    {
        benchApplication();
        kb::test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder(),
                                         {QStringLiteral("printdata")});
        kb::setFatalExitHandler([] {
            fprintf(stderr, "start-up failed: %s\n", qPrintable(kb::MessageService::lastShown().text));
            std::abort();
        });
        kb::GetApplicationPath();
        window = std::make_unique<kb::sheet::MeinFrm>();
        if (!window->startUp(registry))
            std::abort();
        auto *modes = window->findChild<QComboBox *>(QStringLiteral("処理区分"));
        // Setting the index in code does not emit activated(), so the Return key that follows
        // confirms the mode as a person would.
        modes->setCurrentIndex(1); // 2：修正
        QTest::keyClick(modes, Qt::Key_Return);
        auto *id = window->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        id->setText(QStringLiteral("0001"));
        QTest::keyClick(id, Qt::Key_Return);
        // Without a sheet in editing state the benchmarks would time an empty screen, so a failed
        // load ends the program.
        if (!window->editing())
            std::abort();
        kb::ReportRecorder::start(pdfs.path());
    }
    ~PrintScreen() { kb::ReportRecorder::stop(); }

    // Returns the print page, or null when the click did not load it. The answer is queued before
    // click(), because click() runs directly connected slots before it returns.
    kb::sheet::PrintFrm *open()
    {
        kb::MessageService::queueAnswer(kb::MsgResult::No);
        window->findChild<QPushButton *>(QStringLiteral("Cmd_印刷"))->click();
        return window->pages().isLoaded(kb::sheet::SheetWindow::Print) ? window->pages().print() : nullptr;
    }
    void close()
    {
        window->pages().returnFromPrint(true);
        deleteLeftovers();
    }
};

// Times the opening alone. Closing is paused out of the measurement, but it must happen in each
// iteration so that the next click opens the window anew.
void OpenPrintWindow(benchmark::State &state)
{
    PrintScreen s;
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        kb::sheet::PrintFrm *w = s.open();
        if (!w || !w->isEnabled())
            state.SkipWithError("the print window did not open");
        state.PauseTiming();
        s.close();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenPrintWindow)->Unit(benchmark::kMillisecond);

void PrintAllRecorded(benchmark::State &state)
{
    PrintScreen s;
    // Opened once before the loop, so the cost of opening stays out of the printing time.
    kb::sheet::PrintFrm *w = s.open();
    if (!w)
        std::abort();
    for (auto _ : state) {
        kb::ForgetEraDateReadings();
        // Drops the calls of the previous iteration. Otherwise three calls left from the first
        // pass would satisfy the check below even if a later pass printed nothing.
        kb::ReportRecorder::clear();
        w->Cmd_全印刷_Click();
        if (kb::ReportRecorder::calls().size() < 3)
            state.SkipWithError("全印刷 printed too few documents");
    }
}
BENCHMARK(PrintAllRecorded)->Unit(benchmark::kMillisecond);

} // namespace

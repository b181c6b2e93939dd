// The blank forms of the form-style program: the placeholder rows of one
// build, and a whole run with every box ticked in the report engine's
// recording mode (each form laid out and written as a PDF file).
#include "benchapp.h"
#include "common/apppaths.h"
#include "formstyle/blankforms.h"
#include "report/printreport.h"
#include "testsupport/testsupport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace kb;
using namespace kb::formstyle;

namespace {

struct Fixture
{
    test::TestInstall install{QDate(2024, 9, 1), test::TestInstall::Demo};
    Database month;
    Database work;
    StartupValues values;
    QTemporaryDir out;

    Fixture()
    {
        benchApplication();
        GetApplicationPath();
        test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), appPaths().ReportsFolder);
        month = install.openMonth();
        work = install.openWork();
        values = *loadStartupValues(month, 1);
    }
};

void BM_BuildBlankFormData(benchmark::State &state)
{
    Fixture f;
    for (auto _ : state)
        BuildBlankFormData(f.work, f.month, 0, f.values, [](const QString &) {});
}
BENCHMARK(BM_BuildBlankFormData)->Unit(benchmark::kMillisecond);

// Every box ticked, printed with one copy each (Yes to every prompt).
void BM_BlankFormPrintRunAllBoxes(benchmark::State &state)
{
    Fixture f;
    BlankFormRunner runner(f.month, f.work, f.values, [](const QString &) {});
    BlankFormChoice choice;
    choice.ticked.fill(true);
    choice.hiddenTicked = true;
    choice.count = QStringLiteral("1");
    MessageService::setResponder([](const MessageRequest &) { return MsgResult::Yes; });
    ReportRecorder::start(f.out.path());
    for (auto _ : state) {
        ReportRecorder::clear();
        runner.print(choice);
    }
    state.counters["forms"] = double(ReportRecorder::calls().size());
    ReportRecorder::stop();
    MessageService::reset();
}
BENCHMARK(BM_BlankFormPrintRunAllBoxes)->Unit(benchmark::kMillisecond);

} // namespace

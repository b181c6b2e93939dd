// The calendar program E_来院暦 offscreen over the demo practice: a patient's
// month loaded from Enter in 患者ID until the first mark has the focus (a
// home-visit massage sheet with places, and an acupuncture sheet), and the
// save of a loaded month from 保存 to the cleared window, every question
// answered Yes. The load before each save is not timed.
#include "bench/benchapp.h"

#include "calendar/calendarwindow.h"
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "testsupport/testsupport.h"

#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct CalendarProgram
{
    kb::test::TestInstall install{QDate(2024, 10, 1), kb::test::TestInstall::Demo};
    std::unique_ptr<kb::calendar::CalendarWindow> window;
    QLineEdit *id = nullptr;

    CalendarProgram()
    {
        benchApplication();
        kb::MessageService::setResponder([](const kb::MessageRequest &) { return kb::MsgResult::Yes; });
        kb::setFatalExitHandler([] { fail("start-up failed"); });
        window = std::make_unique<kb::calendar::CalendarWindow>();
        if (!window->start())
            fail("start-up failed");
        id = window->findChild<QLineEdit *>(QStringLiteral("患者ID"));
    }
    ~CalendarProgram() { kb::setFatalExitHandler({}); }

    static void fail(const char *what)
    {
        fprintf(stderr, "%s: %s\n", what, qPrintable(kb::MessageService::lastShown().text));
        std::abort();
    }

    void load(const QString &patient)
    {
        if (window->isLoaded())
            window->画面クリア();
        id->setText(patient);
        window->患者ID_KeyDown(Qt::Key_Return);
        if (!window->isLoaded())
            fail("the month did not load");
    }
};

void LoadMonth(benchmark::State &state, const QString &patient)
{
    CalendarProgram p;
    for (auto _ : state) {
        p.load(patient);
        state.PauseTiming();
        p.window->画面クリア();
        deleteLeftovers();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(LoadMonth, HomeVisitMassage, QStringLiteral("0001"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadMonth, Acupuncture, QStringLiteral("0002"))->Unit(benchmark::kMillisecond);

void SaveMonth(benchmark::State &state)
{
    CalendarProgram p;
    for (auto _ : state) {
        state.PauseTiming();
        p.load(QStringLiteral("0001"));
        deleteLeftovers();
        state.ResumeTiming();
        p.window->Cmd_登録_Click();
        if (p.window->isLoaded())
            CalendarProgram::fail("the month was not saved");
    }
}
BENCHMARK(SaveMonth)->Unit(benchmark::kMillisecond);

} // namespace

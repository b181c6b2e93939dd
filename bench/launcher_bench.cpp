// The launcher's start: what the user waits for before the menu is on the
// screen (the window made, shown and painted) and the start-up that fills it
// afterwards (the work database made afresh from its template and opened once,
// the month database read for the heading and the practitioner), which the
// user watches on the shown menu.
#include "benchapp.h"
#include "common/apppaths.h"
#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <benchmark/benchmark.h>

using namespace kb;
using namespace kb::launcher;

namespace {

void BM_LauncherWindowShown(benchmark::State &state)
{
    benchApplication();
    for (auto _ : state) {
        MainMenuWindow window;
        window.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.isVisible());
    }
}
BENCHMARK(BM_LauncherWindowShown)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LauncherStartup(benchmark::State &state)
{
    benchApplication();
    test::TestInstall install(QDate(2025, 3, 1), test::TestInstall::Demo);
    GetApplicationPath();
    for (auto _ : state) {
        WindowRegistry registry;
        std::optional<StartupResult> started = runStartup(registry);
        if (!started) {
            state.SkipWithError("start-up failed");
            break;
        }
        benchmark::DoNotOptimize(started->heading);
    }
}
BENCHMARK(BM_LauncherStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The launcher's start: what the user waits for before the menu is on the
// screen (the window made, shown and painted) and the start-up that fills it
// afterwards (the work database made afresh from its template and opened once,
// the month database read for the heading and the practitioner), which the
// user watches on the drawn menu.
//
// What these cannot see: the X server's first drawing of the window. Here the
// window paints on the offscreen platform at once; on a desktop it is drawn
// only once the window manager has mapped it and the program has answered its
// exposure, and the program's loading, its connection to the display and its
// fonts come before. bench/drawtiming measures that on a real X server, against
// a bare Qt window of the launcher's size and fonts started in the same run:
//   Xvfb :61 -screen 0 1366x768x24 & DISPLAY=:61 openbox &
//   DISPLAY=:61 KERBORA_APPLICATION_PATH=<install>/ bench/drawtiming --runs 20 "bin/ケルボラ" bench/barewindow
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

// The start-up on the demo installation, once an iteration. keyAhead, when
// set, derives the month's key before each start-up, untimed.
void runStartups(benchmark::State &state, bool keyAhead)
{
    benchApplication();
    test::TestInstall install(QDate(2025, 3, 1), test::TestInstall::Demo);
    GetApplicationPath();
    for (auto _ : state) {
        // A program run derives the month's key once; so does each iteration.
        state.PauseTiming();
        Database::clearKeyCache();
        if (keyAhead)
            MonthKeyAhead().wait();
        state.ResumeTiming();
        // The program announces its caption first, then runs the start-up.
        WindowRegistry registry;
        if (!announceSingleInstance(registry, launcherCopy())) {
            state.SkipWithError("refused");
            break;
        }
        std::optional<StartupResult> started = runStartup();
        if (!started) {
            state.SkipWithError("start-up failed");
            break;
        }
        benchmark::DoNotOptimize(started->heading);
    }
}

// The start-up that derives the month's key itself, as a real start once did.
void BM_LauncherStartup(benchmark::State &state)
{
    runStartups(state, false);
}
BENCHMARK(BM_LauncherStartup)->Unit(benchmark::kMillisecond)->UseRealTime();

// The start-up as the program runs it: the month's key derived in a worker
// while the menu comes up (untimed here, as it overlaps the window's drawing),
// so the user waits after the first drawing only for the rest.
void BM_LauncherStartupAfterKeyAhead(benchmark::State &state)
{
    runStartups(state, true);
}
BENCHMARK(BM_LauncherStartupAfterKeyAhead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// The treatment-calendar page of the sheet program over a month of 500
// sheets, for a home-visit sheet with all 31 days treated and 30 places: the
// page created and prepared, the preparation of the loaded page (every day's
// place checked again), one place picked on a day (place handling and the
// summary rebuilt) and the calendar load stage with the page created anew.
#include "bench/sheetbench.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"

#include <QAbstractButton>
#include <QLabel>

#include <benchmark/benchmark.h>

namespace {

using kb::sheet::LoadStage;
using kb::sheet::SheetWindow;
using kb::sheet::TechniqueFrm;

const QString Sheet = QStringLiteral("0250");

struct CalendarScreen : SheetScreen
{
    CalendarScreen() : SheetScreen(true)
    {
        chooseMode(1); // 2：修正
        open(Sheet);
    }
    kb::sheet::PageOwner &pages() { return window->pages(); }
    void unloadCalendar()
    {
        pages().unload(SheetWindow::Technique);
        settle();
    }
};

void CreateAndPrepare(benchmark::State &state)
{
    CalendarScreen s;
    for (auto _ : state) {
        state.PauseTiming();
        s.unloadCalendar();
        state.ResumeTiming();
        kb::sheet::PrepareTechniqueForm(*s.window);
    }
}
BENCHMARK(CreateAndPrepare)->Unit(benchmark::kMillisecond);

void PrepareLoadedPage(benchmark::State &state)
{
    CalendarScreen s;
    for (auto _ : state) {
        kb::sheet::PrepareTechniqueForm(*s.window);
        if (s.window->placeLost())
            state.SkipWithError("a stored place was lost");
    }
}
BENCHMARK(PrepareLoadedPage)->Unit(benchmark::kMillisecond);

void PickPlaceOnADay(benchmark::State &state)
{
    CalendarScreen s;
    kb::sheet::PrepareTechniqueForm(*s.window);
    TechniqueFrm *page = s.pages().technique();
    QComboBox *places = page->day(14).前患家名;
    if (!page->day(14).施術A->isChecked() || places->count() < 3)
        SheetScreen::fail("day 15 is not a treated home-visit day");
    int item = 1;
    for (auto _ : state) {
        item = item == 1 ? 2 : 1;
        places->setCurrentIndex(item);
    }
}
BENCHMARK(PickPlaceOnADay)->Unit(benchmark::kMillisecond);

void CalendarLoadStage(benchmark::State &state)
{
    CalendarScreen s;
    for (auto _ : state) {
        state.PauseTiming();
        s.unloadCalendar();
        state.ResumeTiming();
        kb::sheet::runLoadStage(LoadStage::Calendar, *s.window, Sheet);
    }
    if (!s.pages().technique()->day(30).施術A->isChecked())
        state.SkipWithError("day 31 was not loaded");
}
BENCHMARK(CalendarLoadStage)->Unit(benchmark::kMillisecond);

} // namespace

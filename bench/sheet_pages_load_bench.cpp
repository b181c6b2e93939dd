// The load of a patient sheet with its three pages over a month of 500
// sheets, for a home-visit sheet with all 31 days treated, 30 places and its
// illness, card and body-chart rows: the whole load from Enter to editing with
// the main window's pages created anew, and the illness, card and body-chart
// stages each on a page created anew (the chart on the card page the card
// stage made).
#include "bench/sheetbench.h"
#include "sheet/pages/insurancefrm.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/sheetseams.h"

#include <QAbstractButton>
#include <QCheckBox>

#include <benchmark/benchmark.h>

namespace {

using kb::sheet::LoadStage;
using kb::sheet::SheetWindow;

const QString Sheet = QStringLiteral("0250");

struct LoadScreen : SheetScreen
{
    LoadScreen() : SheetScreen(true) { chooseMode(1); } // 2：修正
    kb::sheet::PageOwner &pages() { return window->pages(); }
    void unload(SheetWindow which)
    {
        pages().unload(which);
        settle();
    }
};

void WholeLoadWithThreePages(benchmark::State &state)
{
    LoadScreen s;
    for (auto _ : state) {
        s.open(Sheet);
        state.PauseTiming();
        if (!s.pages().isLoaded(SheetWindow::Technique) || !s.pages().isLoaded(SheetWindow::Sick)
            || !s.pages().isLoaded(SheetWindow::Insurance))
            state.SkipWithError("a page was not loaded");
        s.leave();
        SheetScreen::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(WholeLoadWithThreePages)->Unit(benchmark::kMillisecond);

void IllnessStage(benchmark::State &state)
{
    LoadScreen s;
    s.open(Sheet);
    for (auto _ : state) {
        state.PauseTiming();
        s.unload(SheetWindow::Sick);
        state.ResumeTiming();
        kb::sheet::runLoadStage(LoadStage::Illness, *s.window, Sheet);
    }
    if (s.pages().sick()->傷病名()->currentText() != QStringLiteral("腰痛症"))
        state.SkipWithError("the illness row was not loaded");
}
BENCHMARK(IllnessStage)->Unit(benchmark::kMillisecond);

void CardAndChartStages(benchmark::State &state)
{
    LoadScreen s;
    s.open(Sheet);
    for (auto _ : state) {
        state.PauseTiming();
        s.unload(SheetWindow::Insurance);
        state.ResumeTiming();
        kb::sheet::runLoadStage(LoadStage::Card, *s.window, Sheet);
        kb::sheet::runLoadStage(LoadStage::BodyChart, *s.window, Sheet);
    }
    if (!s.pages().insurance()->control<QCheckBox>(QStringLiteral("Chk_前右腕"))->isChecked())
        state.SkipWithError("the body chart was not loaded");
}
BENCHMARK(CardAndChartStages)->Unit(benchmark::kMillisecond);

} // namespace

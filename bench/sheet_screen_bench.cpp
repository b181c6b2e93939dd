// The patient-sheet main window offscreen over a month of 500 sheets: loading a
// sheet with 30 home-visit places from Enter to editing, starting a new sheet
// (next ID and the 30-row rebuild of W_往療; the first of a fresh window, and
// the calendar page of the last sheet made ready again, also after it was used)
// and one scroll step of the list. What an iteration leaves (the idle window's
// paint, the unloaded pages) is settled, untimed, before the next.
#include "bench/sheetbench.h"

#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollBar>

#include <functional>

#include <benchmark/benchmark.h>

namespace {

void LoadSheetWith30Places(benchmark::State &state)
{
    SheetScreen s;
    s.c<QComboBox>("処理区分")->setCurrentIndex(1); // 2：修正
    s.key(s.c<QComboBox>("処理区分"), Qt::Key_Return);
    QLineEdit *id = s.c<QLineEdit>("患者ID");
    for (auto _ : state) {
        id->setText(QStringLiteral("0250"));
        s.key(id, Qt::Key_Return);
        if (!s.window->editing())
            state.SkipWithError("the sheet did not load");
        state.PauseTiming();
        s.leave();
        SheetScreen::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadSheetWith30Places)->Unit(benchmark::kMillisecond);

// New sheets one after another; `use` works on each, untimed, before it is left.
void newSheets(benchmark::State &state, const std::function<void(SheetScreen &)> &use)
{
    SheetScreen s;
    for (auto _ : state) {
        s.chooseMode(0);
        if (!s.window->editing())
            state.SkipWithError("no new sheet");
        state.PauseTiming();
        use(s);
        s.leave();
        SheetScreen::settle();
        state.ResumeTiming();
    }
}

// The first new sheet of a freshly started window, after the events its start
// left (as the program's loop runs them before a person can choose a mode).
// The window's start is not timed.
void FirstNewSheet(benchmark::State &state)
{
    SheetScreen s;
    for (auto _ : state) {
        state.PauseTiming();
        s.reopen();
        state.ResumeTiming();
        s.chooseMode(0);
        if (!s.window->editing())
            state.SkipWithError("no new sheet");
    }
}
BENCHMARK(FirstNewSheet)->Unit(benchmark::kMillisecond);

void NewSheet(benchmark::State &state)
{
    newSheets(state, [](SheetScreen &) {});
}
BENCHMARK(NewSheet)->Unit(benchmark::kMillisecond);

// A new sheet after one whose calendar page was shown and ticked: the page
// left by the last sheet is made ready again, every other day of it ticked.
void NewSheetAfterAUsedCalendar(benchmark::State &state)
{
    newSheets(state, [](SheetScreen &s) {
        kb::sheet::PageOwner &pages = s.window->pages();
        pages.show(kb::sheet::SheetWindow::Technique);
        kb::sheet::TechniqueFrm *calendar = pages.technique();
        for (int i = 0; i < calendar->dayCount(); i += 2)
            calendar->day(i).施術A->click();
        calendar->Cmd_受療者票()->click();
    });
}
BENCHMARK(NewSheetAfterAUsedCalendar)->Unit(benchmark::kMillisecond);

void ScrollStep(benchmark::State &state)
{
    SheetScreen s;
    s.c<QComboBox>("処理区分")->setCurrentIndex(1);
    s.key(s.c<QComboBox>("処理区分"), Qt::Key_Return);
    s.c<QLineEdit>("患者ID")->setText(QStringLiteral("0250"));
    s.key(s.c<QLineEdit>("患者ID"), Qt::Key_Return);
    QScrollBar *bar = s.c<QScrollBar>("VScroll");
    int value = 1;
    for (auto _ : state) {
        value = value == 1 ? 2 : 1;
        bar->setValue(value);
    }
}
BENCHMARK(ScrollStep)->Unit(benchmark::kMillisecond);

} // namespace

// What a person waits for in the sheet program until the window is drawn,
// drawing included: the first new sheet of a freshly started window, and the
// switch from an opened sheet to each of its pages (the calendar, the illness
// page, the insurance card), the first of a freshly started window and again.
// Run it under a real display (QT_QPA_PLATFORM=xcb DISPLAY=:N, with a window
// manager) for the server's part of a switch; offscreen it times the drawing
// alone. The whole drawing of the main window and of the calendar page is
// timed as well, for the share of the drawing in the rest.
#include "bench/sheetbench.h"

#include "sheet/pages/sheetpage.h"
#include "sheet/screen/pageowner.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

using kb::sheet::SheetWindow;

// Runs the events until `w` is on the screen (its window exposed) and no
// drawing is pending.
void drawn(QWidget *w)
{
    QTimer wake; // a wake-up, so that waiting for the server never hangs
    wake.start(20);
    QElapsedTimer waited;
    waited.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

void FirstNewSheetDrawn(benchmark::State &state)
{
    SheetScreen s;
    for (auto _ : state) {
        state.PauseTiming();
        s.reopen();
        drawn(s.window.get());
        SheetScreen::settle();
        state.ResumeTiming();
        s.chooseMode(0);
        drawn(s.window.get());
        if (!s.window->editing())
            state.SkipWithError("no new sheet");
    }
}
BENCHMARK(FirstNewSheetDrawn)->Unit(benchmark::kMillisecond);

const char *const PageButtons[] = {"Cmd_施術", "Cmd_傷病等", "Cmd_保険証"};
constexpr SheetWindow Pages[] = {SheetWindow::Technique, SheetWindow::Sick, SheetWindow::Insurance};

// Sheet "0250" opened in "2：修正", its pages loaded and the main window drawn.
void openSheet(SheetScreen &s)
{
    s.chooseMode(1);
    s.open(QStringLiteral("0250"));
    drawn(s.window.get());
    SheetScreen::settle();
}

// The page's button pressed on the main window, until the page is drawn.
void switchTo(SheetScreen &s, int page)
{
    s.c<QPushButton>(PageButtons[page])->click();
    drawn(s.window->pages().page(Pages[page]));
}

// Back from the page to the main window, until it is drawn again.
void switchBack(SheetScreen &s, int page)
{
    s.window->pages().page(Pages[page])->Cmd_受療者票()->click();
    drawn(s.window.get());
    SheetScreen::settle();
}

void FirstPageSwitch(benchmark::State &state)
{
    const int page = int(state.range(0));
    SheetScreen s(true);
    for (auto _ : state) {
        state.PauseTiming();
        s.reopen();
        openSheet(s);
        state.ResumeTiming();
        switchTo(s, page);
        state.PauseTiming();
        switchBack(s, page);
        s.leave();
        SheetScreen::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(FirstPageSwitch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void PageSwitch(benchmark::State &state)
{
    const int page = int(state.range(0));
    SheetScreen s(true);
    openSheet(s);
    for (auto _ : state) {
        switchTo(s, page);
        state.PauseTiming();
        switchBack(s, page);
        state.ResumeTiming();
    }
}
BENCHMARK(PageSwitch)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The whole main window drawn again, with an opened sheet.
void WholeMainWindowDrawing(benchmark::State &state)
{
    SheetScreen s(true);
    openSheet(s);
    for (auto _ : state)
        s.window->repaint();
}
BENCHMARK(WholeMainWindowDrawing)->Unit(benchmark::kMillisecond);

// The whole calendar page drawn again, with an opened sheet.
void WholeCalendarPageDrawing(benchmark::State &state)
{
    SheetScreen s(true);
    openSheet(s);
    switchTo(s, 0);
    QWidget *page = s.window->pages().page(SheetWindow::Technique);
    for (auto _ : state)
        page->repaint();
}
BENCHMARK(WholeCalendarPageDrawing)->Unit(benchmark::kMillisecond);

} // namespace

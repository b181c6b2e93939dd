// A key typed at rest, as the window system gives it (its shortcut check, the
// window's hand-on to the box with the focus, the type-ahead's look at it),
// and keys typed during a load: held while the step runs, then delivered one
// by one from the event loop once it has ended.
#include "bench/benchapp.h"
#include "common/step.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

struct TypingWindow
{
    TypingWindow()
    {
        window.resize(200, 60);
        edit = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            qFatal("the window never became active");
        edit->setFocus();
    }

    QApplication &application = benchApplication();
    QWidget window;
    QLineEdit *edit = nullptr;
};

void BM_KeyTypedAtRest(benchmark::State &state)
{
    TypingWindow typing;
    int typed = 0;
    for (auto _ : state) {
        QTest::keyClick(typing.window.windowHandle(), Qt::Key_A, Qt::NoModifier);
        if (++typed == 10) {
            state.PauseTiming();
            typing.edit->clear();
            typed = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeyTypedAtRest)->Unit(benchmark::kMicrosecond);

// Ten keys typed during a step: held at its pass, delivered after it.
void BM_KeysTypedDuringALoad(benchmark::State &state)
{
    TypingWindow typing;
    constexpr int Keys = 10;
    for (auto _ : state) {
        {
            const kb::Step loading;
            for (int i = 0; i < Keys; ++i) {
                for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                    QCoreApplication::postEvent(typing.window.windowHandle(),
                                                new QKeyEvent(t, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
            }
            loading.takeEvents();
        }
        while (typing.edit->text().size() < Keys)
            QCoreApplication::processEvents();
        state.PauseTiming();
        typing.edit->clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Keys);
}
BENCHMARK(BM_KeysTypedDuringALoad)->Unit(benchmark::kMicrosecond);

} // namespace

#include "platform/firstpaint.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class CountingWidget : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// The call comes after the window's first painting, not at the show, and only
// once: neither later paintings nor the fallback call it again.
TEST(FirstPaint, CallsOnceAfterTheFirstPainting)
{
    CountingWidget window;
    window.resize(200, 100);
    int calls = 0;
    int paintsAtCall = -1;
    kb::whenFirstPainted(&window, [&] {
        ++calls;
        paintsAtCall = window.paints;
    }, 80);
    window.show();
    EXPECT_EQ(calls, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 2000));
    EXPECT_GE(paintsAtCall, 1);
    window.repaint();
    QTest::qWait(200);
    EXPECT_EQ(calls, 1);
}

// A window that is never painted still gets its call, after the fallback time;
// a window gone before either gets none.
TEST(FirstPaint, FallsBackWithoutAPaintingAndNeverCallsAGoneWindow)
{
    CountingWidget hidden;
    int hiddenCalls = 0;
    kb::whenFirstPainted(&hidden, [&] { ++hiddenCalls; }, 30);
    QTest::qWait(10);
    EXPECT_EQ(hiddenCalls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return hiddenCalls > 0; }, 2000));
    EXPECT_EQ(hidden.paints, 0);

    int goneCalls = 0;
    auto gone = std::make_unique<CountingWidget>();
    kb::whenFirstPainted(gone.get(), [&] { ++goneCalls; }, 30);
    gone->show();
    gone.reset();
    QTest::qWait(100);
    EXPECT_EQ(goneCalls, 0);
    EXPECT_EQ(hiddenCalls, 1);
}

} // namespace

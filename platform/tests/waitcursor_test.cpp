// The wait cursor of a long step shows at once and runs nothing of the
// program's own while the step goes on.
#include "platform/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

bool waitCursorShown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

TEST(WaitCursor, ShowsAtOnceAndRunsNoQueuedCallOrTimer)
{
    QObject receiver;
    int ran = 0;
    QMetaObject::invokeMethod(&receiver, [&] { ++ran; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &receiver, [&] { ++ran; });
    {
        const kb::WaitCursor outer;
        EXPECT_TRUE(waitCursorShown());
        {
            const kb::WaitCursor nested;
            EXPECT_TRUE(waitCursorShown());
        }
        EXPECT_TRUE(waitCursorShown());
        EXPECT_EQ(ran, 0);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 2);
}

// Made ahead, the cursor leaves no window and no cursor behind, and shows as
// before when a step begins.
TEST(WaitCursor, MadeAheadShowsNothing)
{
    const QWindowList before = QGuiApplication::allWindows();
    kb::WaitCursor::makeAhead();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::allWindows(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::allWindows(), before);
    {
        const kb::WaitCursor wait;
        EXPECT_TRUE(waitCursorShown());
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace

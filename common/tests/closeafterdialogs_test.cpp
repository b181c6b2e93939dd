// A close asked while a box or dialog waits for its answer (the launcher's
// quit request) closes the box first and the window once the box's loop has
// returned: a window deleted with the close, whose handler opened the box and
// is the box's parent, is still there when the handler goes on.
#include "common/closeafterdialogs.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kb::test {
namespace {

constexpr int EndLimitMs = 5000;

// A main window whose close closes a window of its own, deleted on close
// (the launcher's menu and its 基本業務 window).
class MainWindow : public QWidget
{
public:
    QPointer<QWidget> sub;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (sub)
            sub->close();
        event->accept();
    }
};

// A dialog that will not be closed while `refuse` holds (a run under way).
class StubbornDialog : public QDialog
{
public:
    using QDialog::QDialog;
    bool refuse = true;

    void reject() override
    {
        if (!refuse)
            QDialog::reject();
    }
};

struct Case
{
    const char *name;
    // Opens the boxes on the stack of a handler of `sub`, their parent.
    std::function<void(QWidget *sub, std::optional<MsgResult> &answer)> open;
    std::optional<MsgResult> answer; // what the box's caller is told
};

class CloseAfterDialogsTest : public ::testing::Test
{
protected:
    // The test program's QApplication, made once, as a program makes its own.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "closeafterdialogs_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }
};

MsgResult askQuestion(QWidget *parent)
{
    return MessageService::show(QStringLiteral("削除しますか？"), QStringLiteral("削除"), MsgIcon::Question,
                                MsgButtons::YesNo, 1, parent);
}

TEST_F(CloseAfterDialogsTest, ClosesTheBoxesFirstAndTheWindowOnceTheyHaveReturned)
{
    const bool scripted = MessageService::isScripted();
    MessageService::setScripted(false); // real boxes, each in its own loop
    const auto restore = qScopeGuard([scripted] { MessageService::setScripted(scripted); });

    const Case cases[] = {
        {"a dialog",
         [](QWidget *sub, std::optional<MsgResult> &) {
             QDialog dialog(sub);
             dialog.exec();
         },
         std::nullopt},
        {"a question", [](QWidget *sub, std::optional<MsgResult> &answer) { answer = askQuestion(sub); },
         MsgResult::No},
        {"a question over a dialog",
         [](QWidget *sub, std::optional<MsgResult> &answer) {
             QDialog dialog(sub);
             QTimer::singleShot(0, &dialog, [&dialog, &answer] { answer = askQuestion(&dialog); });
             dialog.exec();
         },
         MsgResult::No},
        // The dialog's loop is still on the stack while its handler takes
        // events after the question, though both are closed by then.
        {"a question over a dialog that takes events after it",
         [](QWidget *sub, std::optional<MsgResult> &answer) {
             QDialog dialog(sub);
             QTimer::singleShot(0, &dialog, [&answer, &dialog] {
                 answer = askQuestion(&dialog);
                 QTest::qWait(200);
             });
             dialog.exec();
         },
         MsgResult::No},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow main;
        auto *sub = new QWidget;
        sub->setAttribute(Qt::WA_DeleteOnClose);
        main.sub = sub;
        main.show();
        sub->show();

        bool subStayed = false;
        bool handlerEnded = false;
        std::optional<MsgResult> answer;
        QTimer::singleShot(0, sub, [&, sub] {
            // The request comes while the boxes wait for their answers.
            QTimer::singleShot(100, &main, [&main] { closeAfterDialogs(&main); });
            QPointer<QWidget> guard(sub);
            c.open(sub, answer);
            subStayed = !guard.isNull() && guard->isVisible();
            handlerEnded = true;
        });
        QTest::qWait(0);
        QDeadlineTimer limit(EndLimitMs);
        while ((main.isVisible() || main.sub) && !limit.hasExpired())
            QTest::qWait(10);
        EXPECT_TRUE(handlerEnded);
        EXPECT_TRUE(subStayed) << "closed under the handler that opened the box";
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(main.isVisible());
        EXPECT_TRUE(main.sub.isNull());
    }
}

TEST_F(CloseAfterDialogsTest, WaitsForADialogThatWillNotCloseYet)
{
    MainWindow main;
    main.show();
    StubbornDialog dialog(&main);
    QTimer::singleShot(0, &dialog, [&] {
        closeAfterDialogs(&main);
        closeAfterDialogs(&main); // a second request meanwhile is the same one
        QTest::qWait(200);
        EXPECT_TRUE(main.isVisible());
        EXPECT_TRUE(dialog.isVisible());
        dialog.refuse = false;
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    QDeadlineTimer limit(EndLimitMs);
    while (main.isVisible() && !limit.hasExpired())
        QTest::qWait(10);
    EXPECT_FALSE(main.isVisible());
}

// A dialog made modal keeps its modal flag after its exec() (which restores
// it), kept for its next use: it holds nothing once its loop has returned.
TEST_F(CloseAfterDialogsTest, ADialogKeptModalAfterItsLoopHoldsNothing)
{
    MainWindow main;
    main.show();
    QDialog kept(&main);
    kept.setModal(true);
    QTimer::singleShot(0, &kept, [&main] { closeAfterDialogs(&main); });
    EXPECT_EQ(kept.exec(), QDialog::Rejected);
    ASSERT_TRUE(kept.isModal());
    EXPECT_TRUE(QTest::qWaitFor([&main] { return !main.isVisible(); }, EndLimitMs));
}

// The launcher's quit request closes the window through the window's own
// close rules: a window that refuses stays.
TEST_F(CloseAfterDialogsTest, AQuitRequestClosesTheWindowThroughItsCloseRules)
{
    class GuardedWindow : public QWidget
    {
    public:
        bool allowClose = false;
        int closeAttempts = 0;

    protected:
        void closeEvent(QCloseEvent *event) override
        {
            ++closeAttempts;
            event->setAccepted(allowClose);
        }
    };

    QTemporaryDir install;
    ASSERT_TRUE(install.isValid());
    GuardedWindow window;
    window.show();
    WindowRegistry registry;
    ASSERT_TRUE(registry.announce(install.path(), QStringLiteral("受療者票")));
    takeProgramWindow(&window, &registry, TitleBarClose::Closes);
    QSignalSpy spy(&registry, &WindowRegistry::quitRequested);

    { const QuitAndWait asked(install.path(), {QStringLiteral("受療者票")}, 0); }
    ASSERT_TRUE(spy.wait(EndLimitMs));
    EXPECT_EQ(window.closeAttempts, 1);
    EXPECT_TRUE(window.isVisible());

    window.allowClose = true;
    { const QuitAndWait asked(install.path(), {QStringLiteral("受療者票")}, 0); }
    ASSERT_TRUE(spy.wait(EndLimitMs));
    EXPECT_EQ(window.closeAttempts, 2);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(CloseAfterDialogsTest, ClosesAtOnceWithNothingOpen)
{
    MainWindow main;
    main.show();
    closeAfterDialogs(&main);
    EXPECT_FALSE(main.isVisible());
}

} // namespace
} // namespace kb::test

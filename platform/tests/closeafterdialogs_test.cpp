// A close asked while a box or dialog waits for its answer (the launcher's
// quit request) closes the box first and the window once the box's loop has
// returned: a window deleted with the close, whose handler opened the box and
// is the box's parent, is still there when the handler goes on.
#include "platform/closeafterdialogs.h"
#include "platform/messageservice.h"

#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QScopeGuard>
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

MsgResult askQuestion(QWidget *parent)
{
    return MessageService::show(QStringLiteral("削除しますか？"), QStringLiteral("削除"), MsgIcon::Question,
                                MsgButtons::YesNo, 1, parent);
}

TEST(CloseAfterDialogsTest, ClosesTheBoxesFirstAndTheWindowOnceTheyHaveReturned)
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

TEST(CloseAfterDialogsTest, WaitsForADialogThatWillNotCloseYet)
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

TEST(CloseAfterDialogsTest, ClosesAtOnceWithNothingOpen)
{
    MainWindow main;
    main.show();
    closeAfterDialogs(&main);
    EXPECT_FALSE(main.isVisible());
}

} // namespace
} // namespace kb::test

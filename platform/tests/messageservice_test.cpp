/*
 * Tests the message service in its two modes. In scripted mode no box opens: a request is logged
 * and answered by the responder if one is set, else by the next queued answer, else by the default
 * button. In real mode show() waits on a QMessageBox, so a timer started beforehand has to inspect
 * the box and click it. Mode, queue, log and responder are shared by all callers, which is why
 * each test is surrounded by resets.
 */
#include "platform/messageservice.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using kb::MessageService;
using kb::MsgButtons;
using kb::MsgIcon;
using kb::MsgResult;

// The real box the service shows now; any other box found is closed, so that
// a test never hangs on a box it cannot find.
QMessageBox *shownBox()
{
    // While show() waits, its box is the active modal widget, so this is the normal way out.
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        return box;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Closing the box ends its wait, so the show() call under test returns and the test can
        // fail instead of hanging.
        if (auto *other = qobject_cast<QMessageBox *>(w))
            other->done(0);
    }
    return nullptr;
}

// The reset also brings back scripted mode, so a test that switched to real boxes cannot leave a
// later one waiting for a click.
class MessageServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { MessageService::reset(); }
    void TearDown() override { MessageService::reset(); }
};

TEST_F(MessageServiceTest, ScriptedDefaultAnswerIsTheDefaultButton)
{
    struct Case
    {
        MsgButtons buttons;
        // Counted from 1 in the order the set is named: 3 in AbortRetryIgnore is Ignore.
        int defaultButton;
        MsgResult expected;
    };
    const Case cases[] = {
        {MsgButtons::Ok, 1, MsgResult::Ok},
        {MsgButtons::OkCancel, 2, MsgResult::Cancel},
        {MsgButtons::YesNo, 1, MsgResult::Yes},
        {MsgButtons::YesNo, 2, MsgResult::No},
        {MsgButtons::YesNoCancel, 3, MsgResult::Cancel},
        {MsgButtons::RetryCancel, 1, MsgResult::Retry},
        {MsgButtons::AbortRetryIgnore, 3, MsgResult::Ignore},
        {MsgButtons::YesNo, 3, MsgResult::Yes}, // out of range: the first button
        {MsgButtons::OkCancel, 0, MsgResult::Ok},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MessageService::show("t", "T", MsgIcon::Question, c.buttons, c.defaultButton),
                  c.expected);
    }
    EXPECT_EQ(MessageService::shown().size(), qsizetype(std::size(cases)));
}

TEST_F(MessageServiceTest, ScriptedRecordsEveryRequestAndAnswersFromTheQueue)
{
    // Answers are used up in the order they were queued: No goes to the first request, Cancel to
    // the second.
    MessageService::queueAnswer(MsgResult::No);
    MessageService::queueAnswer(MsgResult::Cancel);

    EXPECT_EQ(MessageService::show("保存しますか？", "確認", MsgIcon::Question, MsgButtons::YesNo),
              MsgResult::No);
    EXPECT_EQ(MessageService::show("b", "B", MsgIcon::Question, MsgButtons::OkCancel),
              MsgResult::Cancel);
    // Queue empty: back to the default button.
    EXPECT_EQ(MessageService::show("c", "C", MsgIcon::Critical, MsgButtons::OkCancel, 2),
              MsgResult::Cancel);

    ASSERT_EQ(MessageService::shown().size(), 3);
    const kb::MessageRequest first = MessageService::shown().first();
    EXPECT_EQ(first.text, "保存しますか？");
    EXPECT_EQ(first.title, "確認");
    EXPECT_EQ(first.icon, MsgIcon::Question);
    EXPECT_EQ(first.buttons, MsgButtons::YesNo);
    EXPECT_EQ(MessageService::lastShown().title, "C");
    EXPECT_EQ(MessageService::lastShown().defaultButton, 2);

    MessageService::clearShown();
    EXPECT_TRUE(MessageService::shown().isEmpty());
    // With an empty log, lastShown() gives a request with empty text, so it can be called without
    // checking first.
    EXPECT_TRUE(MessageService::lastShown().text.isEmpty());
}

TEST_F(MessageServiceTest, ResponderComesBeforeTheQueue)
{
    MessageService::queueAnswer(MsgResult::Yes);
    MessageService::setResponder([](const kb::MessageRequest &r) {
        return r.text.contains("削除") ? MsgResult::No : MsgResult::Yes;
    });
    EXPECT_EQ(MessageService::show("削除しますか？", "削除", MsgIcon::Question, MsgButtons::YesNo),
              MsgResult::No);
    MessageService::setResponder(nullptr);
    // The default here is button 2, No, so Yes can only have come from the queue.
    EXPECT_EQ(MessageService::show("x", "x", MsgIcon::Question, MsgButtons::YesNo, 2),
              MsgResult::Yes); // the queued answer was left untouched
}

TEST_F(MessageServiceTest, ResetEmptiesQueueLogAndResponder)
{
    MessageService::setScripted(false);
    MessageService::queueAnswer(MsgResult::No);
    MessageService::setResponder([](const kb::MessageRequest &) { return MsgResult::Abort; });
    MessageService::reset();
    EXPECT_TRUE(MessageService::isScripted());
    // Each leftover would show: the queued No and the responder's Abort both differ from the
    // default Yes, and real mode would open a box that nobody clicks.
    EXPECT_EQ(MessageService::show("x", "x", MsgIcon::None, MsgButtons::YesNo), MsgResult::Yes);
}

// The real box: the default button is the one Enter presses, and the button
// clicked gives the answer.
TEST_F(MessageServiceTest, RealBoxHonoursTheDefaultButton)
{
    MessageService::setScripted(false);
    QString seenTitle;
    QString seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttonCount = 0;
    // Must be set before show(), which does not return until the box is closed; the timer then
    // fires inside the box's own event loop. The captured locals outlive it because show() returns
    // first.
    QTimer::singleShot(0, [&] {
        QMessageBox *box = shownBox();
        if (!box) {
            ADD_FAILURE() << "no modal message box";
            return;
        }
        seenTitle = box->windowTitle();
        seenText = box->text();
        seenIcon = box->icon();
        buttonCount = int(box->buttons().size());
        box->defaultButton()->click();
    });
    const MsgResult result = MessageService::show("[受療者票]は既に開かれています。", "ロードエラー",
                                                  MsgIcon::Exclamation, MsgButtons::YesNoCancel, 2);
    // Button 2 of Yes, No, Cancel is No, so the click on the default button must come back as that
    // answer.
    EXPECT_EQ(result, MsgResult::No);
    EXPECT_EQ(seenTitle, "ロードエラー");
    EXPECT_EQ(seenText, "[受療者票]は既に開かれています。");
    EXPECT_EQ(seenIcon, QMessageBox::Warning);
    EXPECT_EQ(buttonCount, 3);
    // Nothing is recorded outside scripted mode.
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

// A box asked to stand above every window stays on top, and only that one.
TEST_F(MessageServiceTest, RealBoxStaysOnTopWhenAsked)
{
    MessageService::setScripted(false);
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop);
        bool found = false;
        // Starts as the opposite of the expected value, so the check at the end cannot pass unless
        // the box was really read.
        bool staysOnTop = !onTop;
        QTimer::singleShot(0, [&] {
            QMessageBox *box = shownBox();
            if (!box)
                return;
            found = true;
            staysOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            box->defaultButton()->click();
        });
        kb::MessageRequest request;
        request.text = "『集計表』は既に開かれています。";
        request.title = "ロードエラー";
        request.icon = MsgIcon::Exclamation;
        request.onTop = onTop;
        MessageService::show(request);
        EXPECT_TRUE(found);
        EXPECT_EQ(staysOnTop, onTop);
    }
}

} // namespace

// A step that takes events in its middle: the close that comes then (as the
// launcher's quit request hands it on) waits for the step, a box the step
// shows once a close is held is closed at once, and what the user types or
// an input method commits meanwhile is dropped.
#include "common/closeafterdialogs.h"
#include "common/closehold.h"
#include "common/programstart.h"
#include "common/stepevents.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using kb::CloseHold;
using kb::MessageService;
using kb::MsgButtons;
using kb::MsgIcon;
using kb::MsgResult;

constexpr int LimitMs = 5000;

// A window whose close ends the program and ends its connection.
class StepWindow : public QWidget
{
public:
    bool connectionOpen = true;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (kb::holdClose(this, event))
            return;
        connectionOpen = false;
        event->accept();
    }
};

class StepEventsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "stepevents_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }

    void SetUp() override
    {
        wasScripted = MessageService::isScripted();
        MessageService::setScripted(false);
        window.resize(200, 100);
        edit = new QLineEdit(&window);
        window.show();
    }

    void TearDown() override { MessageService::setScripted(wasScripted); }

    // The quit request, handed on as the registry hands it on: from the event loop.
    void quitComes()
    {
        QTimer::singleShot(0, &window, [this] { kb::closeAfterDialogs(&window); });
    }

    bool wasScripted = true;
    StepWindow window;
    QLineEdit *edit = nullptr;
};

// Held by the step's own hold, or only by the pass's where the step holds
// none: the step's reads after the pass still find the connection open.
TEST_F(StepEventsTest, ACloseThatComesWhileAStepDrawsWaitsForTheStep)
{
    for (const bool stepHolds : {true, false}) {
        SCOPED_TRACE(stepHolds ? "the step holds the close" : "the pass alone holds it");
        StepWindow w;
        w.show();
        QTimer::singleShot(0, &w, [&w] { kb::closeAfterDialogs(&w); });
        {
            std::optional<CloseHold> step;
            if (stepHolds)
                step.emplace();
            kb::takeStepEvents({kb::StepTakeAllMs, {}});
            EXPECT_TRUE(w.connectionOpen);
            EXPECT_EQ(CloseHold::closeAsked(), stepHolds);
            // The step draws again before its end.
            kb::takeStepEvents();
            EXPECT_TRUE(w.connectionOpen);
            EXPECT_TRUE(w.isVisible());
        }
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.connectionOpen; }, LimitMs));
        EXPECT_FALSE(w.isVisible());
    }
}

// Once a close is held, a box the step shows (a message of the load, a
// question, a dialog) is closed as it opens and answered as its close box
// answers it; the window closes once the step is done. So is one shown after
// the pass alone held the close.
TEST_F(StepEventsTest, ABoxTheStepShowsAfterTheCloseCameIsClosedAtOnce)
{
    for (const bool stepHolds : {true, false}) {
        SCOPED_TRACE(stepHolds ? "the step holds the close" : "the pass alone holds it");
        StepWindow w;
        w.show();
        // What is still open at the limit the test closes: the step would wait for an answer.
        bool leftOpen = false;
        QTimer rescue;
        rescue.setSingleShot(true);
        QObject::connect(&rescue, &QTimer::timeout, [&leftOpen] {
            if (QWidget *box = QApplication::activeModalWidget()) {
                leftOpen = true;
                box->close();
            }
        });
        QTimer::singleShot(0, &w, [&w] { kb::closeAfterDialogs(&w); });
        {
            std::optional<CloseHold> step;
            if (stepHolds)
                step.emplace();
            kb::takeStepEvents({kb::StepTakeAllMs, {}});
            rescue.start(LimitMs);
            EXPECT_EQ(MessageService::show(QStringLiteral("該当する[患者ＩＤ]は登録されていません。"),
                                           QStringLiteral("患者ＩＤ 不正"), MsgIcon::Critical, MsgButtons::Ok, 1, &w),
                      MsgResult::Ok);
            EXPECT_EQ(MessageService::show(QStringLiteral("続行しますか？"), QStringLiteral("機関ID"), MsgIcon::Question,
                                           MsgButtons::YesNo, 1, &w),
                      MsgResult::No);
            QDialog dialog(&w);
            EXPECT_EQ(dialog.exec(), QDialog::Rejected);
            EXPECT_FALSE(leftOpen);
            EXPECT_TRUE(w.connectionOpen);
        }
        EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.connectionOpen; }, LimitMs));
    }
    // With no close asked, a box waits for its answer.
    bool answered = false;
    QTimer::singleShot(100, [&answered] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            answered = true;
            box->close();
        }
    });
    const CloseHold step;
    QDialog dialog(&window);
    dialog.exec();
    EXPECT_TRUE(answered);
}

// Keys, a shortcut's key and an input method's commit that reach the window
// while a step draws are dropped; the same reach it outside a step. A window
// the step has finished (a preview) takes its own, and so does a box shown
// meanwhile, which waits in its own loop.
TEST_F(StepEventsTest, WhatTheUserTypesDuringAStepIsDropped)
{
    const auto type = [](QWidget *w) {
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));
        auto *commit = new QInputMethodEvent;
        commit->setCommitString(QStringLiteral("受療"));
        QCoreApplication::postEvent(w, commit);
    };
    QLineEdit preview;
    preview.show();
    type(edit);
    type(&preview);
    kb::takeStepEvents({0, [&preview](const QWidget *w) { return w == &preview; }});
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(preview.text(), QStringLiteral("a受療"));

    type(edit);
    kb::takeStepEvents();
    EXPECT_EQ(edit->text(), QString());

    QString inBox;
    QTimer::singleShot(0, &window, [&inBox, &type, this] {
        QDialog box(&window);
        auto *boxEdit = new QLineEdit(&box);
        QTimer::singleShot(0, &box, [&box, boxEdit, &type] {
            type(boxEdit);
            QTimer::singleShot(0, &box, &QDialog::reject);
        });
        box.exec();
        inBox = boxEdit->text();
    });
    kb::takeStepEvents();
    EXPECT_EQ(inBox, QStringLiteral("a受療"));
    EXPECT_EQ(edit->text(), QString());

    type(edit);
    QCoreApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("a受療"));
}

} // namespace

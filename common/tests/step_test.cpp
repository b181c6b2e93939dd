// A step that takes events in its middle: the close that comes then (as the
// launcher's quit request hands it on) waits for the step, a box the step
// shows once a close is held is closed at once, and what the person types or
// clicks meanwhile reaches the program once the step has ended.
#include "common/closeafterdialogs.h"
#include "common/step.h"
#include "common/programstart.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QAction>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace {

using kb::Step;
using kb::MessageService;
using kb::MsgButtons;
using kb::MsgIcon;
using kb::MsgResult;

constexpr int LimitMs = 5000;

// A window whose close ends the program and ends its connection.
class StepWindow : public QWidget
{
public:
    StepWindow() { kb::takeProgramWindow(this, nullptr, kb::TitleBarClose::Closes); }

    bool connectionOpen = true;

protected:
    void closeEvent(QCloseEvent *event) override
    {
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
        static char name[] = "step_test";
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

    void activate()
    {
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
    }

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
            std::optional<Step> step;
            if (stepHolds)
                step.emplace();
            kb::takeStepEvents({kb::StepTakeAllMs, {}});
            EXPECT_TRUE(w.connectionOpen);
            EXPECT_EQ(Step::closeAsked(), stepHolds);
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
            std::optional<Step> step;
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
    const Step step;
    QDialog dialog(&window);
    dialog.exec();
    EXPECT_TRUE(answered);
}

// The person's typing as it arrives from the window system: at the window,
// after what is pending.
void typeAtWindow(QWidget *window, const QString &text)
{
    for (const QChar c : text) {
        const int key = c == u'\n' ? int(Qt::Key_Return) : c == u'\t' ? int(Qt::Key_Tab) : int(c.toUpper().unicode());
        const QString t = c == u'\n' ? QStringLiteral("\r") : QString(c);
        QCoreApplication::postEvent(window->windowHandle(), new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, t));
        QCoreApplication::postEvent(window->windowHandle(), new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, t));
    }
}

void commitText(QWidget *w, const QString &text)
{
    auto *commit = new QInputMethodEvent;
    commit->setCommitString(text);
    QCoreApplication::postEvent(w, commit);
}

// Keys and an input method's text that reach the program while a step takes
// its events wait for the step's end, then reach the window as it stands
// then (the field the step gave the focus to), in the order typed, behind
// nothing typed later. A window the step has finished (a preview) takes its
// own at once, and so does a box shown meanwhile.
TEST_F(StepEventsTest, WhatIsTypedDuringAStepReachesTheWindowAfterIt)
{
    auto *next = new QLineEdit(&window);
    next->move(0, 40);
    next->show();
    QLineEdit preview;
    preview.show();
    QString inStep, inBox;
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
        typeAtWindow(&window, QStringLiteral("12"));
        commitText(edit, QStringLiteral("受療"));
        typeAtWindow(&preview, QStringLiteral("p"));
        kb::takeStepEvents({0, [&preview](const QWidget *w) { return w == &preview; }});
        QTimer::singleShot(0, &window, [&inBox, this] {
            QDialog box(&window);
            auto *boxEdit = new QLineEdit(&box);
            QCoreApplication::postEvent(boxEdit, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier,
                                                               QStringLiteral("b")));
            QTimer::singleShot(0, &box, &QDialog::reject);
            box.exec();
            inBox = boxEdit->text();
        });
        typeAtWindow(&window, QStringLiteral("3"));
        kb::takeStepEvents({kb::StepTakeAllMs, {}});
        inStep = edit->text() + u'|' + next->text();
        next->setFocus();
    });
    activate();
    QTest::keyClick(edit, Qt::Key_Return);
    typeAtWindow(&window, QStringLiteral("4"));
    EXPECT_TRUE(QTest::qWaitFor([next] { return next->text().size() == 6; }, LimitMs)) << next->text().toStdString();
    EXPECT_EQ(inStep, QStringLiteral("|"));
    EXPECT_EQ(next->text(), QStringLiteral("12受療34"));
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(preview.text(), QStringLiteral("p"));
    EXPECT_EQ(inBox, QStringLiteral("b"));
}

// A held key that starts a step of its own when it is delivered: the keys
// typed behind it wait for that step too, and are never taken inside it.
// The key that started a step, pressed again before anything else is typed,
// is not delivered: it would run the same step a second time.
TEST_F(StepEventsTest, AKeyHeldBehindAStepWaitsForTheStepItStarts)
{
    QStringList steps;
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
        steps.append(edit->text());
        if (steps.size() == 1)
            typeAtWindow(&window, QStringLiteral("\n\n0002\n9"));
        else
            typeAtWindow(&window, QStringLiteral("x"));
        kb::takeStepEvents({kb::StepTakeAllMs, {}});
        steps.last() += u'>' + edit->text();
        edit->clear();
    });
    activate();
    edit->setText(QStringLiteral("0001"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([this] { return edit->text() == QStringLiteral("9x"); }, LimitMs))
        << edit->text().toStdString();
    EXPECT_EQ(steps, (QStringList{QStringLiteral("0001>0001"), QStringLiteral("0002>0002")}));
}

// A shortcut's key typed during a step runs its command once the step has
// ended; the command's own key or button, repeated while its step runs,
// does not run it again. A click on another button is delivered after the step.
TEST_F(StepEventsTest, ACommandRepeatedDuringItsOwnStepRunsOnce)
{
    auto *print = new QPushButton(QStringLiteral("印刷"), &window);
    auto *other = new QPushButton(QStringLiteral("戻る"), &window);
    print->setGeometry(0, 30, 80, 24);
    other->setGeometry(100, 30, 80, 24);
    print->show();
    other->show();
    QAction save(&window);
    save.setShortcut(Qt::Key_F12);
    window.addAction(&save);
    int prints = 0, saves = 0, others = 0;
    const auto clickAtWindow = [this](QWidget *button) {
        const QPointF at = button->geometry().center();
        const QPointF global = window.mapToGlobal(at.toPoint());
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(window.windowHandle(),
                                        new QMouseEvent(t, at, global, Qt::LeftButton,
                                                        t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    };
    QObject::connect(print, &QPushButton::clicked, &window, [&] {
        ++prints;
        clickAtWindow(print);
        clickAtWindow(other);
        kb::takeStepEvents({kb::StepTakeAllMs, {}});
    });
    QObject::connect(other, &QPushButton::clicked, &window, [&] { ++others; });
    QObject::connect(&save, &QAction::triggered, &window, [&] {
        ++saves;
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(t, Qt::Key_F12, Qt::NoModifier));
        kb::takeStepEvents({kb::StepTakeAllMs, {}});
    });
    activate();

    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&others] { return others == 1; }, LimitMs));
    EXPECT_EQ(prints, 1);

    QTest::keyClick(edit, Qt::Key_F12);
    QTest::qWait(100);
    EXPECT_EQ(saves, 1);

    // Typed during another step, F12 saves once that step has ended.
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(t, Qt::Key_F12, Qt::NoModifier));
        kb::takeStepEvents({kb::StepTakeAllMs, {}});
        EXPECT_EQ(saves, 1);
    });
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&saves] { return saves == 2; }, LimitMs));
    QTest::qWait(100);
    EXPECT_EQ(saves, 2);
}

// The step goes on after its last pass without taking events: the command's
// button clicked again meanwhile, and its key pressed again, wait in the
// window system's queue until the step has ended, and still run it once; a
// key typed behind them reaches the window.
TEST_F(StepEventsTest, ACommandRepeatedAfterItsStepsLastPassRunsOnce)
{
    auto *print = new QPushButton(QStringLiteral("印刷"), &window);
    print->setGeometry(0, 30, 80, 24);
    print->show();
    QAction save(&window);
    save.setShortcut(Qt::Key_F12);
    window.addAction(&save);
    int prints = 0, saves = 0;
    QObject::connect(print, &QPushButton::clicked, &window, [&] {
        if (++prints > 1)
            return;
        kb::takeStepEvents();
        const QPointF at = print->geometry().center();
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(window.windowHandle(),
                                        new QMouseEvent(t, at, window.mapToGlobal(at.toPoint()), Qt::LeftButton,
                                                        t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    });
    QObject::connect(&save, &QAction::triggered, &window, [&] {
        if (++saves > 1)
            return;
        kb::takeStepEvents();
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(t, Qt::Key_F12, Qt::NoModifier));
        typeAtWindow(&window, QStringLiteral("7"));
    });
    activate();

    QTest::mouseClick(print, Qt::LeftButton);
    QTest::qWait(100);
    EXPECT_EQ(prints, 1);

    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_F12);
    EXPECT_TRUE(QTest::qWaitFor([this] { return edit->text() == QStringLiteral("7"); }, LimitMs))
        << edit->text().toStdString();
    QTest::qWait(100);
    EXPECT_EQ(saves, 1);
}

// Input held for a preview during a pass that does not let the person work
// it (the run reading its data) reaches the preview at the next pass that
// does, not once the whole step has ended.
TEST_F(StepEventsTest, WhatIsHeldForAPreviewReachesItAtThePassThatTakesIt)
{
    QLineEdit preview;
    preview.show();
    QString beforeTakingPass, atTakingPass;
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
        typeAtWindow(&preview, QStringLiteral("p"));
        kb::takeStepEvents({kb::StepTakeAllMs, {}});
        beforeTakingPass = preview.text();
        kb::takeStepEvents({0, [&preview](const QWidget *w) { return w == &preview; }});
        atTakingPass = preview.text();
    });
    activate();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(beforeTakingPass, QString());
    EXPECT_EQ(atTakingPass, QStringLiteral("p"));
}

// Clicks on a button that opens a box, held during a step: the first opens
// the box, and the others, which given right after the step would have come
// while the box was up on the window it blocks, are refused as the window
// system refuses them; the key typed behind them reaches the box, the Esc
// behind it closes the box, and the key behind that reaches the window.
// Both where the clicks reach a preview at the step's pass that takes its
// input, and where they reach the step's own window after the step.
TEST_F(StepEventsTest, ClicksHeldBehindOneThatOpensABoxAreRefusedAsTheBoxWouldRefuseThem)
{
    for (const bool atThePass : {true, false}) {
        SCOPED_TRACE(atThePass ? "a preview, at the pass that takes its input" : "the step's window, after the step");
        QWidget preview;
        preview.resize(200, 100);
        QWidget *target = atThePass ? &preview : static_cast<QWidget *>(&window);
        auto *save = new QPushButton(QStringLiteral("PDF保存"), target);
        save->setGeometry(0, 40, 80, 24);
        save->setFocusPolicy(Qt::NoFocus); // the key typed behind goes where it was typed
        save->show();
        if (atThePass)
            preview.show();
        int boxes = 0;
        QString inBox;
        QObject::connect(save, &QPushButton::clicked, target, [&boxes, &inBox, target] {
            ++boxes;
            QDialog box(target);
            auto *boxEdit = new QLineEdit(&box);
            boxEdit->setFocus();
            QTimer::singleShot(LimitMs, &box, &QDialog::reject); // left open by the keys
            box.exec();
            inBox = boxEdit->text();
        });
        const auto clickAtWindow = [](QWidget *button) {
            QWidget *top = button->window();
            const QPointF at = button->mapTo(top, button->rect().center());
            const QPointF global = top->mapToGlobal(at.toPoint());
            for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                QCoreApplication::postEvent(top->windowHandle(),
                                            new QMouseEvent(t, at, global, Qt::LeftButton,
                                                            t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
        };
        const QMetaObject::Connection run = QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
            for (int i = 0; i < 3; ++i)
                clickAtWindow(save);
            typeAtWindow(&window, QStringLiteral("9"));
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(t, Qt::Key_Escape, Qt::NoModifier));
            typeAtWindow(&window, QStringLiteral("8"));
            kb::takeStepEvents({kb::StepTakeAllMs, {}});
            if (atThePass)
                kb::takeStepEvents({0, [&preview](const QWidget *w) { return w == &preview; }});
        });
        activate();
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([this] { return edit->text() == QStringLiteral("8"); }, LimitMs))
            << edit->text().toStdString();
        QTest::qWait(200);
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(inBox, QStringLiteral("9"));
        QObject::disconnect(run);
        delete save;
    }
}

// A box shown before the step is none of those the step shows, which take
// their own input: what is typed at it while the step runs waits for the
// step's end, and is then delivered to it, each time it is shown again.
TEST_F(StepEventsTest, WhatIsTypedAtABoxShownBeforeTheStepWaitsForTheStep)
{
    QDialog box(&window);
    auto *boxEdit = new QLineEdit(&box);
    box.setModal(true);
    for (const char *round : {"shown", "hidden and shown again"}) {
        SCOPED_TRACE(round);
        boxEdit->clear();
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
        boxEdit->setFocus();
        QString inStep;
        {
            const Step step;
            typeAtWindow(&box, QStringLiteral("7"));
            step.takeEvents({kb::StepTakeAllMs, {}});
            inStep = boxEdit->text();
        }
        EXPECT_EQ(inStep, QString());
        EXPECT_TRUE(QTest::qWaitFor([boxEdit] { return boxEdit->text() == QStringLiteral("7"); }, LimitMs))
            << boxEdit->text().toStdString();
        box.hide();
    }
}

// A step that ends with a box, shown inside the step or once it is over:
// what was typed during the step reaches the box, as typed right after the
// step, up to the Esc that closes it; what follows reaches the window.
TEST_F(StepEventsTest, WhatIsTypedDuringAStepReachesTheBoxAtItsEnd)
{
    for (const bool inTheStep : {true, false}) {
        SCOPED_TRACE(inTheStep ? "the box inside the step" : "the box once the step is over");
        QString inBox;
        const QMetaObject::Connection run = QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
            std::optional<Step> step(std::in_place);
            typeAtWindow(&window, QStringLiteral("56"));
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(t, Qt::Key_Escape, Qt::NoModifier));
            typeAtWindow(&window, QStringLiteral("78"));
            step->takeEvents({kb::StepTakeAllMs, {}});
            if (!inTheStep)
                step.reset();
            QDialog box(&window);
            auto *boxEdit = new QLineEdit(&box);
            boxEdit->setFocus();
            QTimer::singleShot(LimitMs, &box, &QDialog::reject); // left open by the keys
            box.exec();
            inBox = boxEdit->text();
        });
        activate();
        edit->clear();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([this] { return edit->text() == QStringLiteral("78"); }, LimitMs))
            << edit->text().toStdString();
        EXPECT_EQ(inBox, QStringLiteral("56"));
        QObject::disconnect(run);
    }
}

} // namespace

namespace {

// A box that, entered by Tab, selects all of its text as Qt does and then,
// from the event loop, puts the caret at the end, as the sheet's name boxes do.
class CaretAtEndOnEntry : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        QLineEdit::focusInEvent(event);
        QMetaObject::invokeMethod(this, [this] { end(false); }, Qt::QueuedConnection);
    }
};

} // namespace

// What is held acts as the same input given after the step: each key is
// followed by what the program queued in answer to the one before it (the
// caret placed on entering a box by Tab), so 「12」 Tab 「34」 typed during
// a load adds to the next box's text instead of replacing it.
TEST_F(StepEventsTest, EachHeldKeyIsFollowedByWhatTheKeyBeforeItQueued)
{
    auto *kana = new CaretAtEndOnEntry(QStringLiteral("アオキ"), &window);
    kana->move(0, 40);
    kana->show();
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
        const Step loading;
        typeAtWindow(&window, QStringLiteral("12\t34"));
        loading.takeEvents({kb::StepTakeAllMs, {}});
    });
    activate();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([kana] { return kana->text().size() == 5; }, LimitMs)) << kana->text().toStdString();
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_EQ(kana->text(), QStringLiteral("アオキ34"));
}

// Keys held during a step that ran before the event loop (a program's
// start-up) and keys typed once the loop runs arrive in the order typed:
// the later ones wait behind the held ones.
TEST_F(StepEventsTest, KeysTypedDuringTheStartUpStayAheadOfThoseTypedAfterIt)
{
    activate();
    {
        const Step starting;
        typeAtWindow(&window, QStringLiteral("12"));
        starting.takeEvents({kb::StepTakeAllMs, {}});
    }
    // The program's event loop starts, and the person types on.
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [this] { typeAtWindow(&window, QStringLiteral("34")); });
    QTimer::singleShot(0, &loop, [this, &loop] {
        if (!QTest::qWaitFor([this] { return edit->text().size() == 4; }, LimitMs))
            ADD_FAILURE() << edit->text().toStdString();
        loop.quit();
    });
    loop.exec();
    EXPECT_EQ(edit->text(), QStringLiteral("1234"));
}

// A close from the title bar that comes behind keys typed during the same
// step takes its place behind them: F12 then × saves, then closes, as at rest.
// With nothing typed before it, the close stops the step short as before.
TEST_F(StepEventsTest, ACloseBehindKeysTypedDuringAStepComesAfterThem)
{
    StepWindow w;
    w.resize(200, 100);
    auto *box = new QLineEdit(&w);
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    box->setFocus();
    QAction save(&w);
    save.setShortcut(Qt::Key_F12);
    w.addAction(&save);
    QString saved;
    QObject::connect(&save, &QAction::triggered, &w, [&] { saved = box->text() + (w.connectionOpen ? "" : "!"); });
    bool stoppedShort = true;
    QObject::connect(box, &QLineEdit::returnPressed, &w, [&] {
        const Step loading;
        typeAtWindow(&w, QStringLiteral("7"));
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(w.windowHandle(), new QKeyEvent(t, Qt::Key_F12, Qt::NoModifier));
        QCoreApplication::postEvent(w.windowHandle(), new QCloseEvent);
        loading.takeEvents({kb::StepTakeAllMs, {}});
        stoppedShort = Step::closeAsked();
        EXPECT_TRUE(w.connectionOpen);
    });
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.connectionOpen; }, LimitMs));
    EXPECT_FALSE(stoppedShort);
    EXPECT_EQ(saved, QStringLiteral("7"));
}

// A command whose run takes no events at all: its button clicked twice (a
// double click), or pressed twice with Space, runs it once; a key typed
// behind the repeat still reaches the window.
TEST_F(StepEventsTest, ACommandRepeatedDuringARunThatTakesNoEventsRunsOnce)
{
    auto *print = new QPushButton(QStringLiteral("集計表"), &window);
    print->setGeometry(0, 30, 80, 24);
    print->show();
    int runs = 0;
    const QPointF at = print->geometry().center();
    const auto mouse = [this, at](QEvent::Type t) {
        QCoreApplication::postEvent(window.windowHandle(),
                                    new QMouseEvent(t, at, window.mapToGlobal(at.toPoint()), Qt::LeftButton,
                                                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                    Qt::NoModifier));
    };
    bool bySpace = false;
    QObject::connect(print, &QPushButton::clicked, &window, [&] {
        const Step running;
        if (++runs > 1)
            return;
        if (bySpace) {
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window.windowHandle(),
                                            new QKeyEvent(t, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" ")));
        } else {
            for (const QEvent::Type t : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
                mouse(t);
        }
    });
    activate();
    for (const bool space : {false, true}) {
        SCOPED_TRACE(space ? "Space" : "a double click");
        runs = 0;
        bySpace = space;
        if (space) {
            print->setFocus();
            QTest::keyClick(print, Qt::Key_Space);
        } else {
            QTest::mouseClick(print, Qt::LeftButton, {}, at.toPoint() - print->pos());
        }
        QTest::qWait(100);
        EXPECT_EQ(runs, 1);
    }
}

// Under load the step a click started can be over before the double click's
// second click comes: that click runs nothing, whereas a click of its own,
// or a second click behind other input, runs the command again.
TEST_F(StepEventsTest, TheSecondClickOfADoubleClickAfterItsStepRunsNothing)
{
    auto *print = new QPushButton(QStringLiteral("集計表"), &window);
    print->setGeometry(0, 30, 80, 24);
    print->show();
    int runs = 0;
    QObject::connect(print, &QPushButton::clicked, &window, [&] {
        const Step running;
        ++runs;
    });
    activate();
    // At the window, as the window system gives them: the application makes
    // a double click of the second press, come within the interval.
    const QPoint at = print->geometry().center();
    const auto click = [this, at](bool secondOfADoubleClick) {
        if (secondOfADoubleClick)
            QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 10;
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        QTest::qWait(50); // the step over, and the event loop past its end
    };
    click(false);
    click(true);
    EXPECT_EQ(runs, 1) << "a double click";
    click(false);
    EXPECT_EQ(runs, 2) << "a click of its own";
    typeAtWindow(&window, QStringLiteral("7"));
    QTest::qWait(50);
    click(true);
    EXPECT_EQ(runs, 3) << "a double click's second click behind a key";
}

// A list closed by its ⏎ and the lookup the pick starts: the step's command
// is the list's key (F1), not the ⏎ that closed the list: F1 repeated straight
// behind is dropped, and an ⏎ typed behind reaches the window.
TEST_F(StepEventsTest, TheKeyBehindTheEnterThatClosesAListReachesTheWindow)
{
    QAction list(&window);
    list.setShortcut(Qt::Key_F1);
    window.addAction(&list);
    int enters = 0, lists = 0;
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] { ++enters; });
    QObject::connect(&list, &QAction::triggered, &window, [&] {
        ++lists;
        QDialog dialog(&window);
        QTimer::singleShot(0, &dialog, [&] {
            // The ⏎ that picks, and straight behind it F1 again and ⏎.
            dialog.accept();
            for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(t, Qt::Key_F1, Qt::NoModifier));
            typeAtWindow(&window, QStringLiteral("\n"));
        });
        dialog.exec();
        const Step searching;
        searching.takeEvents({kb::StepTakeAllMs, {}});
    });
    activate();
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_TRUE(QTest::qWaitFor([&enters] { return enters == 1; }, LimitMs));
    QTest::qWait(100);
    EXPECT_EQ(lists, 1);
}

// A close held while the window is hidden for another (the sheet behind its
// print window) still comes once the step is over: the program ends.
TEST_F(StepEventsTest, AHeldCloseComesToAWindowHiddenMeanwhile)
{
    StepWindow w;
    w.show();
    QTimer::singleShot(0, &w, [&w] { kb::closeAfterDialogs(&w); });
    {
        const Step printing;
        printing.takeEvents({kb::StepTakeAllMs, {}});
        EXPECT_TRUE(Step::closeAsked());
        w.hide();
    }
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.connectionOpen; }, LimitMs));
}

// Keys typed straight behind the ⏎ that closes a list are still sent by the
// window system to the list, which had the focus as they were typed: taken
// during the step that the pick starts, they reach the window that has the
// focus once the step is over, as they would typed at rest, whether the list
// is kept hidden for its next use or deleted when the pick returns.
TEST_F(StepEventsTest, KeysSentToAListClosedMeanwhileReachTheWindowWithTheFocus)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "the list deleted" : "the list kept hidden");
        activate();
        edit->clear();
        auto *list = new QDialog(&window);
        auto *listBox = new QLineEdit(list);
        QTimer::singleShot(0, list, [list, listBox] {
            listBox->setFocus();
            list->accept();
            typeAtWindow(list, QStringLiteral("12"));
        });
        {
            const Step searching;
            list->exec();
            searching.takeEvents();
            if (deleted)
                delete list;
            activate();
        }
        EXPECT_TRUE(QTest::qWaitFor([this] { return edit->text() == QStringLiteral("12"); }, LimitMs)) << qPrintable(edit->text());
        if (!deleted) {
            EXPECT_EQ(listBox->text(), QString());
            delete list;
        }
    }
}

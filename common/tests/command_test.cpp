// A command connected the one way (common/command.h) runs as a step: given
// twice in a row (a double click, a key repeated) it runs once, whatever way
// it is given, and a key typed while it runs acts once it is over, as typed
// after it. The hand-over's wait for other programs is a step like any
// other: a title bar's × keeps its place among the keys typed meanwhile.
#include "common/closeafterdialogs.h"
#include "common/command.h"
#include "common/programstart.h"
#include "common/step.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "testsupport/programenv.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int LimitMs = 5000;

// A window as the programs make theirs: its close waits for a step, its F12
// is taken by its key handler, and ⏎ in its ID box loads.
class CommandWindow : public QWidget
{
public:
    CommandWindow()
    {
        resize(300, 120);
        id = new QLineEdit(this);
        id->setObjectName(QStringLiteral("ID"));
        id->setGeometry(0, 0, 100, 24);
        id->installEventFilter(this);
        button = new QPushButton(QStringLiteral("プレビュー"), this);
        button->setGeometry(0, 40, 100, 24);
        action = new QAction(this);
        action->setShortcut(Qt::Key_F9);
        addAction(action);
        kb::takeProgramWindow(this, nullptr, kb::TitleBarClose::Closes);
    }

    // The command that each way runs.
    std::function<void()> command;
    QLineEdit *id = nullptr;
    QPushButton *button = nullptr;
    QAction *action = nullptr;
    QString textAtClose;
    bool closed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_F12 || (watched == id && (key == Qt::Key_Return || key == Qt::Key_Enter))) {
                kb::runCommand(command);
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    void closeEvent(QCloseEvent *event) override
    {
        textAtClose = id->text();
        closed = true;
        event->accept();
    }
};

class CommandTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "command_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }

    void SetUp() override
    {
        wasScripted = kb::MessageService::isScripted();
        kb::MessageService::setScripted(false);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.id->setFocus();
    }

    void TearDown() override { kb::MessageService::setScripted(wasScripted); }

    // Input as the window system gives it: to the window, from the event loop.
    void post(QEvent::Type type, int key, const QString &text = {})
    {
        QCoreApplication::postEvent(window.windowHandle(), new QKeyEvent(type, key, Qt::NoModifier, text));
    }
    void keyComes(int key, const QString &text = {})
    {
        post(QEvent::KeyPress, key, text);
        post(QEvent::KeyRelease, key, text);
    }
    void buttonClickComes(QEvent::Type press)
    {
        const QPointF at = window.button->geometry().center();
        for (const QEvent::Type t : {press, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                window.windowHandle(),
                new QMouseEvent(t, at, window.mapToGlobal(at.toPoint()), Qt::LeftButton,
                                t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier));
    }

    bool wasScripted = true;
    CommandWindow window;
};

// Every way a window gives a command, given again while the command runs
// (the second click of a double click, the key again): the command runs
// once, and the digit typed behind the repeat reaches the ID box once the
// command is over, not while it runs.
TEST_F(CommandTest, ACommandGivenTwiceRunsOnceAndAKeyTypedMeanwhileActsAfterIt)
{
    kb::onClick(window.button, &window, [this] { window.command(); });
    kb::onTrigger(window.action, &window, [this] { window.command(); });
    struct Way
    {
        const char *name;
        std::function<void()> first;  // the command given
        std::function<void()> again;  // the same again, while it runs
    };
    const Way ways[] = {
        {"a button's double click", [this] { QTest::mouseClick(window.button, Qt::LeftButton); },
         [this] { buttonClickComes(QEvent::MouseButtonDblClick); }},
        {"a button's Space twice",
         [this] {
             window.button->setFocus();
             QTest::keyClick(window.button, Qt::Key_Space);
         },
         [this] { keyComes(Qt::Key_Space, QStringLiteral(" ")); }},
        {"an action's shortcut twice", [this] { QTest::keyClick(window.id, Qt::Key_F9); },
         [this] { keyComes(Qt::Key_F9); }},
        {"a key of the window's key handler twice", [this] { QTest::keyClick(window.id, Qt::Key_F12); },
         [this] { keyComes(Qt::Key_F12); }},
        {"⏎ in the ID box twice", [this] { QTest::keyClick(window.id, Qt::Key_Return); },
         [this] { keyComes(Qt::Key_Return); }},
    };
    for (const Way &way : ways) {
        SCOPED_TRACE(way.name);
        window.id->clear();
        window.id->setFocus();
        int runs = 0;
        QString seenInTheCommand;
        window.command = [&] {
            if (++runs > 1)
                return;
            way.again();
            keyComes(Qt::Key_7, QStringLiteral("7"));
            // As a load draws its progress: the events come inside the step.
            kb::takeStepEvents({kb::StepTakeAllMs, {}});
            seenInTheCommand = window.id->text();
            window.id->setFocus(); // the load's end puts the caret in the box
        };
        way.first();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.id->text() == QStringLiteral("7"); }, LimitMs))
            << window.id->text().toStdString();
        QTest::qWait(50);
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(seenInTheCommand, QString());
    }
}

// The second click of a double click whose first click ran a command acts
// nowhere, wherever the command has put something under the pointer: a
// window it opened in the button's place (the launcher's 基本業務 opens its
// menu there), a box it shows there and waits on. A click of its own there
// afterwards acts.
TEST_F(CommandTest, TheSecondClickOfADoubleClickActsNowhereTheCommandPutSomethingUnderIt)
{
    const QPoint at = window.button->geometry().center();
    // Given once the step that shows the window is over and its end delivered,
    // as under load 200 ms after the first click.
    const auto secondClick = [at](QWidget *on) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(on));
        QTest::qWait(50);
        QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 10;
        QTest::mouseClick(on->windowHandle(), Qt::LeftButton, {}, at);
    };
    // A window of the same size as the command's, its button in the same place.
    const auto sameLayout = [this](QWidget *w) {
        w->setGeometry(window.geometry());
        auto *b = new QPushButton(QStringLiteral("はい"), w);
        b->setGeometry(window.button->geometry());
        return b;
    };
    int runs = 0;
    kb::onClick(window.button, &window, [&] { window.command(); });

    QWidget menu;
    QPushButton *there = sameLayout(&menu);
    int clicksThere = 0;
    kb::onClick(there, &menu, [&] { ++clicksThere; });
    window.command = [&] {
        ++runs;
        menu.show();
    };
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    secondClick(&menu);
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(clicksThere, 0) << "a window the command opened in the button's place";
    QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return clicksThere == 1; }, LimitMs));
    menu.hide();

    runs = 0;
    int answer = -1;
    window.command = [&] {
        ++runs;
        QDialog box(&window);
        QPushButton *yes = sameLayout(&box);
        QObject::connect(yes, &QPushButton::clicked, &box, &QDialog::accept);
        QTimer::singleShot(0, &box, [&] {
            secondClick(&box);
            QTimer::singleShot(50, &box, &QDialog::reject);
        });
        answer = box.exec();
    };
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != -1; }, LimitMs));
    QTest::qWait(50); // the step's end delivered
    EXPECT_EQ(answer, QDialog::Rejected) << "a box the command shows under the pointer";
    EXPECT_EQ(runs, 1);
}

// A button that changes what the screen shows is no command: a double click
// on it is two changes, as two clicks of its own are.
TEST_F(CommandTest, AChangeOfTheScreenIsNoCommandAndADoubleClickChangesTwice)
{
    auto *tick = new QPushButton(QStringLiteral("施術"), &window);
    tick->setCheckable(true);
    tick->setGeometry(150, 40, 100, 24);
    tick->show();
    int changes = 0;
    kb::onChange(tick, &window, [&](bool) { ++changes; });
    kb::test::doubleClick(tick);
    QTest::qWait(50);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(tick->isChecked());
}

// The hand-over's wait for a program that does not end, given by a button:
// a key typed during it and a title bar's × behind it. The key reaches the
// box once the command is over, then the × closes the window, in its place.
// A × with nothing typed before it stops the command short; either way the
// command knows the window is going (it starts nothing more), and the window
// closes once it is over.
TEST_F(CommandTest, TheHandOversWaitIsAStepAndATitleBarsCloseKeepsItsPlaceAmongTheKeys)
{
    const QString folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
    kb::WindowRegistry stays; // asked to quit, it never ends
    ASSERT_TRUE(stays.announce(folder, QStringLiteral("集計表")));
    for (const bool typedBefore : {false, true}) {
        SCOPED_TRACE(typedBefore ? "behind a key" : "with nothing typed before it");
        CommandWindow w;
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.id->setFocus();
        QStringList left;
        bool stoppedShort = false;
        bool closeComing = false;
        int waits = 0;
        kb::onClick(w.button, &w, [&] {
            ++waits;
            QTimer::singleShot(100, &w, [&] {
                const auto key = [&w](int k, const QString &text) {
                    for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
                        QCoreApplication::postEvent(w.windowHandle(), new QKeyEvent(t, k, Qt::NoModifier, text));
                };
                if (typedBefore)
                    key(Qt::Key_1, QStringLiteral("1"));
                QCoreApplication::postEvent(w.windowHandle(), new QCloseEvent); // the window manager's ×
            });
            w.id->setFocus(); // clicked, the button took it
            kb::QuitAndWait wait(folder, {QStringLiteral("集計表")}, 800);
            left = wait.waitForEnd();
            stoppedShort = kb::Step::closeAsked();
            closeComing = kb::Step::closeComing();
        });
        QTest::mouseClick(w.button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.closed; }, LimitMs));
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(left, QStringList{QStringLiteral("集計表")});
        EXPECT_EQ(stoppedShort, !typedBefore);
        EXPECT_TRUE(closeComing) << "the hand-over would start its program beside a window going away";
        EXPECT_EQ(w.textAtClose, typedBefore ? QStringLiteral("1") : QString());
    }
}

// The launcher's quit request during the wait (an update starting) is taken
// by the window's close as at any other time: it stops the hand-over short,
// and closes the window once the command is over.
TEST_F(CommandTest, AQuitRequestDuringTheHandOversWaitStopsItShort)
{
    const QString folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
    kb::WindowRegistry stays;
    ASSERT_TRUE(stays.announce(folder, QStringLiteral("集計表")));
    kb::WindowRegistry menu;
    ASSERT_TRUE(menu.announce(folder, QStringLiteral("ケルボラ")));
    kb::takeProgramWindow(&window, &menu, kb::TitleBarClose::Closes);
    bool stoppedShort = false;
    bool shownAfterTheWait = false;
    kb::onClick(window.button, &window, [&] {
        QTimer::singleShot(100, &window, [&] {
            const kb::QuitAndWait asked(folder, {QStringLiteral("ケルボラ")}, 0);
        });
        kb::QuitAndWait wait(folder, {QStringLiteral("集計表")}, 1200);
        wait.waitForEnd();
        stoppedShort = kb::Step::closeAsked();
        shownAfterTheWait = window.isVisible();
    });
    QTest::mouseClick(window.button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.closed; }, LimitMs));
    EXPECT_TRUE(stoppedShort);
    EXPECT_TRUE(shownAfterTheWait) << "the request was taken inside the command";
}

// The box a hand-over's command shows once its wait is over (the programs
// left named) takes the keys typed during the wait, in order, as typed right
// after the wait; nothing of them reaches the window under it.
TEST_F(CommandTest, TheBoxShownAfterTheHandOversWaitTakesTheKeysTypedDuringIt)
{
    const QString folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
    kb::WindowRegistry stays;
    ASSERT_TRUE(stays.announce(folder, QStringLiteral("集計表")));
    QStringList left;
    QString inBox;
    bool answered = false;
    kb::onClick(window.button, &window, [&] {
        QTimer::singleShot(100, &window, [&] {
            keyComes(Qt::Key_1, QStringLiteral("1"));
            keyComes(Qt::Key_2, QStringLiteral("2"));
        });
        window.id->setFocus(); // clicked, the button took it
        kb::QuitAndWait wait(folder, {QStringLiteral("集計表")}, 800);
        left = wait.waitForEnd();
        QDialog box(&window);
        auto *boxEdit = new QLineEdit(&box);
        boxEdit->setFocus();
        QTimer::singleShot(500, &box, [&] { box.accept(); });
        box.exec();
        inBox = boxEdit->text();
        answered = true;
    });
    QTest::mouseClick(window.button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, LimitMs));
    QTest::qWait(100);
    EXPECT_EQ(left, QStringList{QStringLiteral("集計表")});
    EXPECT_EQ(inBox, QStringLiteral("12"));
    EXPECT_EQ(window.id->text(), QString());
}

} // namespace

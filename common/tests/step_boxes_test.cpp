// A box a command shows (a question before its work, a box in its middle or
// at its end) reads the keys typed straight on behind the key that opened it,
// as a desktop's input queue would have it read: they reach the box once it
// has the keyboard, in order, and those behind its answer reach the window
// the answer leaves them in. Real boxes (the message service not scripted),
// the keys given at the window as the window system gives them.
#include "common/command.h"
#include "common/programstart.h"
#include "common/step.h"
#include "platform/messageservice.h"
#include "platform/typeahead.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <memory>

#include <qpa/qwindowsysteminterface.h>

namespace {

using kb::MessageService;
using kb::MsgButtons;
using kb::MsgIcon;
using kb::MsgResult;
using kb::Step;

constexpr int LimitMs = 5000;

// A key as the window system gives it: at the window, after what is pending.
void typeAt(QWidget *window, int key, const QString &text = QString())
{
    for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QCoreApplication::postEvent(window->windowHandle(), new QKeyEvent(t, key, Qt::NoModifier, text));
}

// Keys written as the person types them: "⏎", "F12", "End", "Esc", else each
// character ("Space" too, where the keys are handed over).
void typeAt(QWidget *window, const QStringList &keys)
{
    for (const QString &k : keys) {
        if (k == QStringLiteral("⏎"))
            typeAt(window, Qt::Key_Return, QStringLiteral("\r"));
        else if (k == QStringLiteral("F12"))
            typeAt(window, Qt::Key_F12);
        else if (k == QStringLiteral("End"))
            typeAt(window, Qt::Key_End);
        else if (k == QStringLiteral("Esc"))
            typeAt(window, Qt::Key_Escape, QStringLiteral("\x1b"));
        else
            for (const QChar c : k)
                typeAt(window, c.toUpper().unicode(), QString(c));
    }
}

// The same keys handed over by the window system in one batch, as it hands
// over keys typed with no pause between (a barcode reader's): all of them
// wait in Qt's queue before the first is delivered.
void handOver(QWidget *window, const QStringList &keys)
{
    const auto give = [window](int key, const QString &text) {
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window->windowHandle(), t, key, Qt::NoModifier, text);
        }
    };
    for (const QString &k : keys) {
        if (k == QStringLiteral("⏎"))
            give(Qt::Key_Return, QStringLiteral("\r"));
        else if (k == QStringLiteral("F12"))
            give(Qt::Key_F12, QString());
        else if (k == QStringLiteral("Esc"))
            give(Qt::Key_Escape, QStringLiteral("\x1b"));
        else if (k == QStringLiteral("Space"))
            give(Qt::Key_Space, QStringLiteral(" "));
        else
            for (const QChar c : k)
                give(c.toUpper().unicode(), QString(c));
    }
}

QStringList keys(const char *typed)
{
    return QString::fromUtf8(typed).split(u' ', Qt::SkipEmptyParts);
}

// Where the command's question stands against its step.
enum class Asked {
    BeforeTheStep, // asked, then the save runs as a step (the sheet's F12)
    InTheStep,     // in the middle of the step, which takes events before and after
    AfterTheStep,  // once a step that took events has ended, before the save
};

// A sheet in small: ⏎ in 患者ID loads the patient's name as a step that takes
// its events (what is typed meanwhile is held), F12 asks whether to save and
// saves as a step, which empties the screen and goes back to 患者ID.
class SheetInSmall : public QWidget
{
public:
    explicit SheetInSmall(Asked asked) : m_asked(asked)
    {
        resize(300, 120);
        id = new QLineEdit(this);
        name = new QLineEdit(this);
        name->move(0, 40);
        QObject::connect(id, &QLineEdit::returnPressed, this, [this] { load(); });
    }

    QLineEdit *id = nullptr;
    QLineEdit *name = nullptr;
    bool byCommand = false; // F12 runs as a window's command does (its step around the question too)
    QMap<QString, QString> stored{{QStringLiteral("0005"), QStringLiteral("大西 和子")},
                                  {QStringLiteral("0006"), QStringLiteral("岡本 茂")}};
    int questions = 0;

protected:
    // F12 from whichever box has the focus, as the sheet takes it.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_F12 && byCommand)
            kb::runCommand([this] { saveCommand(); });
        else if (event->key() == Qt::Key_F12)
            saveCommand();
        else
            QWidget::keyPressEvent(event);
    }

private:
    void load()
    {
        const Step loading;
        loading.takeEvents({kb::StepTakeAllMs, {}});
        m_loaded = id->text();
        name->setText(stored.value(m_loaded));
        name->setCursorPosition(0);
        name->setFocus();
    }

    bool ask()
    {
        ++questions;
        return MessageService::show(QStringLiteral("この患者データを保存します。よろしいですか？"),
                                    QStringLiteral("保存"), MsgIcon::Question, MsgButtons::YesNo, 1, this)
               == MsgResult::Yes;
    }

    void saveCommand()
    {
        if (m_loaded.isEmpty())
            return;
        if (m_asked == Asked::AfterTheStep) {
            {
                const Step checking;
                checking.takeEvents({kb::StepTakeAllMs, {}});
            }
            if (!ask())
                return;
        }
        if (m_asked == Asked::BeforeTheStep && !ask())
            return;
        const Step saving;
        saving.takeEvents({kb::StepTakeAllMs, {}});
        if (m_asked == Asked::InTheStep) {
            if (!ask())
                return;
            saving.takeEvents({kb::StepTakeAllMs, {}});
        }
        stored[m_loaded] = name->text();
        m_loaded.clear();
        name->clear();
        id->clear();
        id->setFocus();
    }

    Asked m_asked;
    QString m_loaded;
};

class StepBoxesTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "step_boxes_test";
        static char *argv[] = {name, nullptr};
        if (!qApp)
            kb::makeWindowApplication(argc, argv).release();
    }

    void SetUp() override
    {
        wasScripted = MessageService::isScripted();
        MessageService::setScripted(false);
        // A box the keys leave open is closed at the limit, and said; so is
        // one a wrong run opens behind it.
        rescue.setSingleShot(false);
        QObject::connect(&rescue, &QTimer::timeout, [this] {
            for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i) {
                leftOpen = true;
                QWidget *box = QApplication::activeModalWidget();
                if (auto *dialog = qobject_cast<QDialog *>(box))
                    dialog->reject();
                else
                    box->close();
            }
        });
    }

    void TearDown() override { MessageService::setScripted(wasScripted); }

    static void activate(QWidget *window, QWidget *focus)
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        focus->setFocus();
    }

    // Waits until the program has taken every key given and no box is open.
    void settle()
    {
        rescue.start(LimitMs);
        QTest::qWait(50);
        EXPECT_TRUE(QTest::qWaitFor(
            [] { return !QApplication::activeModalWidget() && !kb::TypeAhead::instance()->holding(); }, LimitMs));
        QTest::qWait(50);
        rescue.stop();
    }

    // After 0005⏎ End 12 F12 and the question's answer, with 3 typed behind
    // Esc or 0006 behind ⏎: what typing slowly leaves.
    void expectAnsweredAsTypedSlowly(const SheetInSmall &sheet, bool cancel)
    {
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(sheet.questions, 1);
        if (cancel) {
            EXPECT_EQ(sheet.stored.value(QStringLiteral("0005")), QStringLiteral("大西 和子"));
            EXPECT_EQ(sheet.name->text(), QStringLiteral("大西 和子123"));
        } else {
            EXPECT_EQ(sheet.stored.value(QStringLiteral("0005")), QStringLiteral("大西 和子12"));
            EXPECT_EQ(sheet.id->text(), QStringLiteral("0006"));
            EXPECT_EQ(sheet.name->text(), QString());
        }
        leftOpen = false;
    }

    bool wasScripted = true;
    bool leftOpen = false;
    QTimer rescue;
};

const Asked EveryPlace[] = {Asked::BeforeTheStep, Asked::InTheStep, Asked::AfterTheStep};

const char *placeName(Asked asked)
{
    return asked == Asked::BeforeTheStep ? "the question before the step"
           : asked == Asked::InTheStep   ? "the question in the step"
                                         : "the question after a step";
}

// 0005⏎ End 12 F12 ⏎ typed straight on behind the load: the ⏎ answers the
// question (はい, its default), and the save stores what slow typing stores;
// Esc in its place cancels it, and what follows reaches the sheet left open.
TEST_F(StepBoxesTest, AKeyTypedStraightOnBehindTheKeyThatOpensAQuestionAnswersIt)
{
    for (const Asked asked : EveryPlace) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(placeName(asked)) + (cancel ? ", Esc" : ", ⏎"));
            SheetInSmall sheet(asked);
            activate(&sheet, sheet.id);
            typeAt(&sheet, keys(cancel ? "0005 ⏎ End 12 F12 Esc 3" : "0005 ⏎ End 12 F12 ⏎ 0006"));
            settle();
            expectAnsweredAsTypedSlowly(sheet, cancel);
        }
    }
}

// Two patients typed straight on, each saved behind its question: each keeps
// its own digits, as typed slowly; the next patient's ID never goes into the
// name of the one before.
TEST_F(StepBoxesTest, TwoPatientsTypedStraightOnStoreWhatSlowTypingStores)
{
    const QStringList typed = keys("0005 ⏎ End 12 F12 ⏎ 0006 ⏎ End 56 F12 ⏎");
    for (const Asked asked : EveryPlace) {
        SCOPED_TRACE(placeName(asked));
        QMap<QString, QString> slow;
        for (const bool straightOn : {false, true}) {
            SheetInSmall sheet(asked);
            activate(&sheet, sheet.id);
            if (straightOn) {
                typeAt(&sheet, typed);
            } else {
                // A key every 100 ms, at the window that has the keyboard
                // then (the box, once shown), from the event loop running
                // then (the box's own, while it is up).
                qsizetype next = 0;
                QTimer slowly;
                QObject::connect(&slowly, &QTimer::timeout, &sheet, [&] {
                    if (next == typed.size())
                        return;
                    QWidget *at = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : &sheet;
                    typeAt(at, QStringList{typed.at(next++)});
                });
                slowly.start(100);
                rescue.start(LimitMs * 2);
                EXPECT_TRUE(QTest::qWaitFor([&] { return next == typed.size(); }, LimitMs * 2));
            }
            settle();
            EXPECT_FALSE(leftOpen);
            EXPECT_EQ(sheet.questions, 2);
            if (straightOn) {
                EXPECT_EQ(sheet.stored, slow);
            } else {
                slow = sheet.stored;
            }
            leftOpen = false;
        }
        EXPECT_EQ(slow.value(QStringLiteral("0005")), QStringLiteral("大西 和子12"));
        EXPECT_EQ(slow.value(QStringLiteral("0006")), QStringLiteral("岡本 茂56"));
    }
}

// Keys typed at the box while held keys wait for it come behind them: the
// box reads them in the order typed.
TEST_F(StepBoxesTest, KeysTypedAtABoxComeBehindThoseHeldForIt)
{
    QWidget window;
    window.resize(200, 100);
    auto *edit = new QLineEdit(&window);
    QString inBox;
    QObject::connect(edit, &QLineEdit::returnPressed, &window, [&] {
        const Step running;
        typeAt(&window, keys("12"));
        running.takeEvents({kb::StepTakeAllMs, {}});
        QDialog box(&window);
        auto *boxEdit = new QLineEdit(&box);
        boxEdit->setFocus();
        // Typed at the box as it shows, before the held keys have reached it.
        QTimer::singleShot(0, &box, [&box] { typeAt(&box, keys("34 Esc 5")); });
        box.exec();
        inBox = boxEdit->text();
    });
    activate(&window, edit);
    QTest::keyClick(edit, Qt::Key_Return);
    rescue.start(LimitMs);
    EXPECT_TRUE(QTest::qWaitFor([edit] { return edit->text() == QStringLiteral("5"); }, LimitMs))
        << edit->text().toStdString();
    rescue.stop();
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(inBox, QStringLiteral("1234"));
}

// A click held behind the key that opens a question, on the window the
// question blocks, is refused as the window system refuses it; the keys
// behind it still answer the question, and a click after the answer reaches
// the window.
TEST_F(StepBoxesTest, AClickOnTheWindowABoxBlocksIsRefusedAndTheKeysBehindItStillReachTheBox)
{
    SheetInSmall sheet(Asked::BeforeTheStep);
    auto *other = new QPushButton(QStringLiteral("戻る"), &sheet);
    other->setGeometry(0, 80, 80, 24);
    other->setFocusPolicy(Qt::NoFocus);
    int clicks = 0;
    QObject::connect(other, &QPushButton::clicked, &sheet, [&clicks] { ++clicks; });

    activate(&sheet, sheet.id);
    const auto clickAt = [&sheet, other] {
        const QPointF at = other->geometry().center();
        for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(sheet.windowHandle(),
                                        new QMouseEvent(t, at, sheet.mapToGlobal(at.toPoint()), Qt::LeftButton,
                                                        t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                        Qt::NoModifier));
    };
    typeAt(&sheet, keys("0005 ⏎ F12"));
    clickAt();
    typeAt(&sheet, keys("⏎"));
    clickAt();
    settle();
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(sheet.stored.value(QStringLiteral("0005")), QStringLiteral("大西 和子"));
    EXPECT_EQ(sheet.id->text(), QString());
    EXPECT_EQ(clicks, 1);
}

// F12 and the keys behind it handed over in one batch: Qt has them queued as
// the question comes up, and would drop them as input for the window the
// question blocks. They answer it as typed slowly, wherever the command asks.
TEST_F(StepBoxesTest, KeysHandedOverInOneBatchWithTheKeyThatBringsAQuestionAnswerIt)
{
    for (const Asked asked : EveryPlace) {
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(std::string(placeName(asked)) + (cancel ? ", Esc" : ", ⏎"));
            SheetInSmall sheet(asked);
            sheet.byCommand = true;
            activate(&sheet, sheet.id);
            typeAt(&sheet, keys("0005 ⏎ End 12"));
            settle();
            handOver(&sheet, keys(cancel ? "F12 Esc 3" : "F12 ⏎ 0006"));
            settle();
            expectAnsweredAsTypedSlowly(sheet, cancel);
        }
    }
}

// A button whose command asks before its work (R_一括出力's 患者 全解除):
// Space on it and ⏎ typed straight on, read in one batch with the Space,
// answer the question as typed slowly, however the question before went
// (answered by a key in the same batch, or slowly): the ⏎ is the question's,
// not a second press of the button that is still focused below it.
TEST_F(StepBoxesTest, SpaceOnAButtonAndTheKeysBehindItAnswerTheQuestionItsCommandAsks)
{
    struct Case
    {
        const char *name;
        const char *before; // typed and settled first: Space, and the answer at the question
        const char *batch;  // then handed over in one batch at the window
        int questions;
        int done;
    };
    const Case cases[] = {
        {"Space ⏎", "", "Space ⏎", 1, 1},
        {"Space Esc Space ⏎", "", "Space Esc Space ⏎", 2, 1},
        {"Space Esc slowly, then Space ⏎", "Esc", "Space ⏎", 2, 1},
        {"Space Esc slowly, then Space Esc", "Esc", "Space Esc", 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(200, 100);
        auto *button = new QPushButton(QStringLiteral("患者 全解除"), &window);
        int questions = 0;
        int done = 0;
        kb::onClick(button, &window, [&] {
            ++questions;
            if (questions == 1 && *c.before) {
                // Answered at the question once it has the keyboard.
                QTimer::singleShot(0, &window, [&c] {
                    QWidget *question = nullptr;
                    if (QTest::qWaitFor([&question] {
                            question = QApplication::activeModalWidget();
                            return question && question->isActiveWindow();
                        }, LimitMs))
                        handOver(question, keys(c.before));
                });
            }
            if (MessageService::show(QStringLiteral("『一括出力』ボタンを全解除しますが、よろしいですか？"),
                                     QStringLiteral("確認"), MsgIcon::Question, MsgButtons::YesNo, 1, &window)
                == MsgResult::Yes)
                ++done;
        });
        activate(&window, button);
        if (*c.before) {
            handOver(&window, keys("Space"));
            settle();
            // The window manager gives the window the keyboard back.
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        }
        handOver(&window, keys(c.batch));
        settle();
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(questions, c.questions);
        EXPECT_EQ(done, c.done);
        leftOpen = false;
    }
}

// A box about to close during a step is told of before the window system is
// asked to unmap it (there the X11 program hands the keyboard to the window
// below, so that the window manager never holds it): while it is still
// visible, before its Hide event, once for each close. A box that closes
// outside a step is not.
TEST_F(StepBoxesTest, ABoxClosingInAStepIsToldOfBeforeItHides)
{
    QWidget window;
    window.resize(200, 100);
    activate(&window, &window);
    struct Told
    {
        QWidget *box;
        bool visible;
        bool hidden; // its Hide event had come
    };
    QList<Told> told;
    QDialog *closing = nullptr;
    bool hideCame = false;
    kb::TypeAhead::instance()->setWindowHidingInStep(
        [&](QWidget *box) { told.append({box, box->isVisible(), box == closing && hideCame}); });
    class HideSeen : public QObject
    {
    public:
        explicit HideSeen(bool &came) : m_came(came) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Hide)
                m_came = true;
            return false;
        }

    private:
        bool &m_came;
    };
    for (const bool inStep : {true, false}) {
        SCOPED_TRACE(inStep ? "in a step" : "outside a step");
        told.clear();
        for (int round = 0; round < 2; ++round) {
            QDialog box(&window);
            HideSeen seen(hideCame);
            box.installEventFilter(&seen);
            closing = &box;
            hideCame = false;
            QTimer::singleShot(0, &box, [&box] {
                if (QTest::qWaitForWindowExposed(&box))
                    box.reject();
            });
            if (inStep) {
                const Step step;
                box.exec();
            } else {
                box.exec();
            }
            closing = nullptr;
            EXPECT_TRUE(hideCame);
        }
        if (inStep) {
            ASSERT_EQ(told.size(), 2);
            for (const Told &t : told) {
                EXPECT_TRUE(t.visible);
                EXPECT_FALSE(t.hidden);
            }
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
    }
    kb::TypeAhead::instance()->setWindowHidingInStep({});
}

// A dialog that asks its question while it stays up (a file dialog's 「…は既に
// あります。置き換えますか？」): ⏎ ⏎ handed over in one batch at the dialog
// is its ⏎ and the question's answer, never a second ⏎ for the dialog.
TEST_F(StepBoxesTest, KeysHandedOverBehindADialogsKeyThatAsksGoToItsQuestion)
{
    class AskingDialog : public QDialog
    {
    public:
        using QDialog::QDialog;
        int asked = 0;

    protected:
        void accept() override
        {
            ++asked;
            if (MessageService::show(QStringLiteral("置き換えますか？"), QStringLiteral("保存"), MsgIcon::Question,
                                     MsgButtons::YesNo, 1, this)
                == MsgResult::Yes)
                QDialog::accept();
        }
    };
    QWidget window;
    window.resize(200, 100);
    auto *save = new QPushButton(QStringLiteral("PDF保存"), &window);
    int result = -1;
    int asked = 0;
    kb::onClick(save, &window, [&] {
        AskingDialog dialog(&window);
        auto *ok = new QPushButton(QStringLiteral("保存"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        QTimer::singleShot(0, &dialog, [&dialog] {
            if (QTest::qWaitForWindowActive(&dialog))
                handOver(&dialog, keys("⏎ ⏎"));
        });
        result = dialog.exec();
        asked = dialog.asked;
    });
    activate(&window, save);
    rescue.start(LimitMs); // the dialog runs inside the click's delivery
    QTest::mouseClick(save, Qt::LeftButton);
    settle();
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(result, QDialog::Accepted);
}

// PDF保存 clicked again while the file dialog its first click opens comes up
// (clicked until the dialog shows): the second click, taken as the dialog
// shows, is held for the dialog, which blocks the window it was given at, and
// is refused as the window system refuses it; the Esc typed behind it closes
// the dialog. A dialog that holds a button down to show a state (Qt's file
// dialog shows its list or detail view so) has no answer coming from it: the
// keys behind are read all the same.
TEST_F(StepBoxesTest, AClickHeldForAFileDialogIsRefusedAndTheEscBehindItClosesTheDialog)
{
    for (const bool qtsOwn : {false, true}) {
        SCOPED_TRACE(qtsOwn ? "Qt's file dialog" : "a dialog with a button held down");
        QWidget window;
        window.resize(200, 100);
        auto *save = new QPushButton(QStringLiteral("PDF保存"), &window);
        save->setGeometry(0, 0, 100, 30);
        int opened = 0;
        int result = -1;
        kb::onClick(save, &window, [&] {
            ++opened;
            std::unique_ptr<QDialog> dialog;
            if (qtsOwn) {
                auto *files = new QFileDialog(&window, QStringLiteral("PDF保存"), QDir::tempPath(),
                                              QStringLiteral("PDF (*.pdf)"));
                files->setOption(QFileDialog::DontUseNativeDialog);
                files->setAcceptMode(QFileDialog::AcceptSave);
                dialog.reset(files);
            } else {
                // A name box with the focus, and a view's button beside it.
                dialog = std::make_unique<QDialog>(&window);
                auto *name = new QLineEdit(dialog.get());
                auto *view = new QToolButton(dialog.get());
                view->move(0, 30);
                view->setFocusPolicy(Qt::NoFocus);
                view->setDown(true);
                name->setFocus();
            }
            const QPointF at = QRectF(save->geometry()).center();
            for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
                QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                    window.windowHandle(), at, window.mapToGlobal(at),
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::LeftButton, t);
            }
            QTimer::singleShot(0, dialog.get(), [d = dialog.get()] {
                if (QTest::qWaitForWindowActive(d))
                    typeAt(d, keys("Esc"));
            });
            result = dialog->exec();
        });
        activate(&window, save);
        rescue.start(LimitMs); // the dialog runs inside the click's delivery
        QTest::mouseClick(save, Qt::LeftButton);
        settle();
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(opened, 1);
        EXPECT_EQ(result, int(QDialog::Rejected));
        leftOpen = false;
    }
}

// A dialog a step shows (月度データ削除) whose button asks a question
// (「…削除してもよろしいですか?」) and tells the outcome: the ⏎ that presses the
// button and the keys behind it, handed over in one batch, answer the
// question and then the box after it, as typed slowly; the button's command
// never runs a second time from a key meant for its question (the keys the
// window system gives at the dialog while the question blocks it are held in
// the line for the question). So do the keys the window system hands the
// question itself in one batch once it has the keyboard: those behind its
// answer are not the hidden question's, but the box's after it and then the
// menu's.
TEST_F(StepBoxesTest, KeysInOneBatchAtADialogTheStepShowsAnswerTheQuestionItsButtonAsks)
{
    for (const bool atTheQuestion : {false, true}) {
        SCOPED_TRACE(atTheQuestion ? "at the question" : "at the dialog");
        QWidget menu;
        menu.resize(200, 100);
        auto *field = new QLineEdit(&menu);
        activate(&menu, field);
        int questions = 0;
        int deleted = 0;
        int told = 0;
        int dialogResult = -1;
        QTimer::singleShot(0, &menu, [&] {
            kb::runCommand([&] {
                QDialog dialog(&menu);
                auto *remove = new QPushButton(QStringLiteral("削除"), &dialog);
                QObject::connect(remove, &QPushButton::clicked, &dialog, [&] {
                    kb::runCommand([&] {
                        ++questions;
                        if (atTheQuestion) {
                            QTimer::singleShot(0, &dialog, [] {
                                QWidget *question = nullptr;
                                if (QTest::qWaitFor([&question] {
                                        question = QApplication::activeModalWidget();
                                        return question && question->inherits("QMessageBox")
                                               && question->isActiveWindow();
                                    }, LimitMs))
                                    handOver(question, keys("⏎ ⏎ 7"));
                            });
                        }
                        if (MessageService::show(QStringLiteral("[令和1年 5月] 以前の月度データを削除します。"),
                                                 QStringLiteral("月度データ削除"), MsgIcon::Question,
                                                 MsgButtons::OkCancel, 1, &dialog)
                            != MsgResult::Ok)
                            return;
                        ++deleted;
                        MessageService::show(QStringLiteral("1件の月度データが削除されました。"),
                                             QStringLiteral("月度データ削除 完了"), MsgIcon::Information,
                                             MsgButtons::Ok, 1, &dialog);
                        ++told;
                        dialog.accept();
                    });
                });
                QTimer::singleShot(0, &dialog, [&dialog, remove, atTheQuestion] {
                    if (!QTest::qWaitForWindowActive(&dialog))
                        return;
                    remove->setFocus();
                    handOver(&dialog, keys(atTheQuestion ? "⏎" : "⏎ ⏎ ⏎ 7"));
                });
                dialogResult = dialog.exec();
                // The window manager gives the menu the keyboard back.
                menu.activateWindow();
            });
        });
        rescue.start(LimitMs);
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialogResult >= 0; }, LimitMs));
        settle();
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(deleted, 1);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(dialogResult, int(QDialog::Accepted));
        EXPECT_EQ(field->text(), QStringLiteral("7"));
        leftOpen = false;
    }
}

// A date in small, as the illness page has it: ⏎ in its day, taken by the
// window's key filter (no command), checks the day and, refused, says so in
// a box and moves the focus to the year; a box entered selects its text once
// its entry is done, queued as the sheet queues it.
class DateInSmall : public QWidget
{
public:
    DateInSmall()
    {
        resize(300, 60);
        year = new QLineEdit(QStringLiteral("8"), this);
        day = new QLineEdit(this);
        day->move(100, 0);
        for (QLineEdit *box : {year, day})
            box->installEventFilter(this);
    }

    QLineEdit *year = nullptr;
    QLineEdit *day = nullptr;
    int refusals = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn) {
            QMetaObject::invokeMethod(
                this, [box = QPointer<QLineEdit>(static_cast<QLineEdit *>(watched))] { if (box) box->selectAll(); },
                Qt::QueuedConnection);
        } else if (watched == day && event->type() == QEvent::KeyPress
                   && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return && day->text().toInt() > 31) {
            ++refusals;
            MessageService::show(QStringLiteral("[初療年月日]を確認してください。"), QStringLiteral("確認"),
                                 MsgIcon::Critical, MsgButtons::Ok, 1, this);
            year->setFocus();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
};

// 32 ⏎ ⏎ 7 typed straight on in the day, with no step under way: the second
// ⏎ answers the key filter's box, and the 7 replaces the year the answer
// selected, as typed slowly; typed one by one or handed over in one batch.
TEST_F(StepBoxesTest, TheKeysBehindAKeyFiltersBoxAnswerItAndReachTheBoxTheAnswerSelects)
{
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "in one batch" : "one by one");
        DateInSmall date;
        activate(&date, date.day);
        if (batch)
            handOver(&date, keys("32 ⏎ ⏎ 7"));
        else
            typeAt(&date, keys("32 ⏎ ⏎ 7"));
        settle();
        EXPECT_FALSE(leftOpen);
        EXPECT_EQ(date.refusals, 1);
        EXPECT_EQ(date.year->text(), QStringLiteral("7"));
        EXPECT_EQ(date.day->text(), QStringLiteral("32"));
        leftOpen = false;
    }
}

// A dialog a key brings with no step under way and no box of the program's
// own (a window's ⏎ that opens a small entry dialog as it is): the keys
// handed over behind that ⏎ name the window below, which the dialog blocks
// once shown, and Qt would drop them there. They are the dialog's to read,
// in order, once it has the keyboard: 12 lands in its box, and the ⏎ behind
// accepts it.
TEST_F(StepBoxesTest, KeysGivenAtAWindowABoxBlocksAreTheBoxsWhereverTheBoxCameFrom)
{
    QWidget window;
    window.resize(200, 100);
    auto *field = new QLineEdit(&window);
    QString entered;
    int result = -1;
    QObject::connect(field, &QLineEdit::returnPressed, &window, [&] {
        QDialog dialog(&window);
        auto *box = new QLineEdit(&dialog);
        auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
        ok->move(0, 30);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        box->setFocus();
        result = dialog.exec();
        entered = box->text();
    });
    activate(&window, field);
    rescue.start(LimitMs);
    handOver(&window, keys("⏎ 12 ⏎"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return result >= 0; }, LimitMs));
    settle();
    EXPECT_FALSE(leftOpen);
    EXPECT_EQ(result, int(QDialog::Accepted));
    EXPECT_EQ(entered, QStringLiteral("12"));
    EXPECT_EQ(field->text(), QString());
}

// Keys the window system still gives at a window the program has hidden (a
// page gone back to 受療者票, the keyboard not yet moved off it) reach the
// window shown in its place, which has the keyboard, not the hidden window's
// box: the person typed them at the screen they see.
TEST_F(StepBoxesTest, KeysGivenAtAHiddenWindowReachTheWindowWithTheKeyboard)
{
    QWidget hidden;
    hidden.resize(200, 100);
    auto *name = new QLineEdit(&hidden);
    activate(&hidden, name);
    QWidget shown;
    shown.resize(200, 100);
    auto *field = new QLineEdit(&shown);
    activate(&shown, field);
    hidden.hide();
    handOver(&hidden, keys("12"));
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("12"));
    EXPECT_EQ(name->text(), QString());
}

} // namespace

#include "common/scriptedinput.h"

#include "common/step.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <cstdio>
#include <functional>
#include <memory>

namespace kb {

namespace {

// Whether the last scripted step has been taken, and how often a step has
// taken its events since.
struct ScriptState
{
    bool lastTaken = false;
    int passesSince = 0;
};

ScriptState &scriptState()
{
    static ScriptState s;
    return s;
}

// Set once the script has started: only then does the program say what it does.
bool &scriptedInputRuns()
{
    static bool runs = false;
    return runs;
}

// How often the script looks for the control of its next step.
constexpr int LookMs = 50;

// The longest a step waits for the test's close.
constexpr int StepWaitMs = 60000;

void say(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: %s\n", what, text.toUtf8().constData());
    std::fflush(stderr);
}

// The program's windows in the order they were shown, the last shown last.
QList<QPointer<QWidget>> &shownOrder()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

// Says every window the program shows.
class ShownWindows : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            if (w->isWindow()) {
                say("shown", w->windowTitle());
                shownOrder().removeAll(w);
                shownOrder().append(w);
            }
        }
        return false;
    }
};

// The window a person's × would close: the active one, or the one with the
// focus where the platform makes none active. A platform without a window
// manager activates no window when a dialog over it closes: of the windows
// still shown, the one shown last is the one a desktop would have made active.
QWidget *windowToClose()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (QWidget *focus = QApplication::focusWidget())
        return focus->window();
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    QWidget *shown = nullptr;
    qsizetype shownAt = -1;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        const qsizetype at = shownOrder().indexOf(w);
        if (!shown || at > shownAt) {
            shown = w;
            shownAt = at;
        }
    }
    return shown;
}

// The title bar's × as the window system hands it to the program: a close
// event the window system sent (QWindow::close() sends the program's own,
// which a window may take otherwise).
void closeAsTitleBar(QWindow *window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QCoreApplication::instance()->notify(window, &close);
}

// The shown and enabled control of that name in any of the program's windows.
QWidget *findShown(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        const QList<QWidget *> found = top->objectName() == name ? QList<QWidget *>{top}
                                                                   : top->findChildren<QWidget *>(name);
        for (QWidget *w : found) {
            if (w->isVisible() && w->isEnabled())
                return w;
        }
    }
    return nullptr;
}

void pressEnter(QWidget *w)
{
    w->setFocus(Qt::OtherFocusReason);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

// The enabled action of that name in a shown window (a tool bar's button).
QAction *findShownAction(const QString &name)
{
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        for (QAction *a : top->findChildren<QAction *>(name)) {
            if (a->isVisible() && a->isEnabled())
                return a;
        }
    }
    return nullptr;
}

bool takesText(const QWidget *w)
{
    const auto *edit = qobject_cast<const QLineEdit *>(w);
    return (edit && !edit->isReadOnly()) || qobject_cast<const QPlainTextEdit *>(w);
}

// Types the text into the box key by key, as a person types it.
void typeInto(QWidget *w, const QString &text)
{
    w->setFocus(Qt::OtherFocusReason);
    for (const QChar c : text) {
        // A printable ASCII character's key is its upper-case code.
        const int key = c.unicode() < 128 ? c.toUpper().unicode() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &release);
    }
}

// The windows whose buttons have been told ("at:"), each once.
QList<QPointer<QWidget>> &toldWindows()
{
    static QList<QPointer<QWidget>> windows;
    return windows;
}

// The shown windows of that title whose buttons are still to be told.
QList<QWidget *> untoldWindows(const QString &title)
{
    QList<QWidget *> untold;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == title && !toldWindows().contains(top))
            untold.append(top);
    }
    return untold;
}

// Writes "at: TITLE\tNAME\tX\tY" for each shown button of the window,
// enabled or not (one the window enables later stays where it is), a tool
// bar's button by its action's name, X and Y its centre in the window, so
// that a test can click it as a person does, through the window system.
void sayButtons(QWidget *top)
{
    toldWindows().append(top);
    for (QAbstractButton *b : top->findChildren<QAbstractButton *>()) {
        if (!b->isVisible())
            continue;
        QString name = b->objectName();
        if (const auto *tool = qobject_cast<QToolButton *>(b); tool && tool->defaultAction())
            name = tool->defaultAction()->objectName();
        if (name.isEmpty())
            continue;
        const QPoint at = b->mapTo(top, b->rect().center());
        say("at", QStringLiteral("%1\t%2\t%3\t%4").arg(top->windowTitle(), name).arg(at.x()).arg(at.y()));
    }
}

// What does the step, once its control is there; empty while it is not (yet).
std::function<void()> stepAction(const QString &step)
{
    if (step.startsWith(u'@')) {
        const QList<QWidget *> untold = untoldWindows(step.mid(1));
        if (untold.isEmpty())
            return {};
        return [windows = QList<QPointer<QWidget>>(untold.begin(), untold.end())] {
            for (const QPointer<QWidget> &w : windows) {
                if (w)
                    sayButtons(w);
            }
        };
    }
    if (step == QStringLiteral("×")) {
        QWidget *active = windowToClose();
        if (!active || !active->isVisible() || !active->windowHandle())
            return {};
        return [window = QPointer<QWindow>(active->windowHandle())] {
            if (window)
                closeAsTitleBar(window);
        };
    }
    const qsizetype plus = step.indexOf(u'+');
    if (plus >= 0 && step.indexOf(u'=') < 0) {
        QWidget *w = plus > 0 ? findShown(step.left(plus)) : QApplication::focusWidget();
        if (!w || !w->window()->isActiveWindow())
            return {};
        return [box = QPointer<QWidget>(w), text = step.mid(plus + 1), tabs = plus == 0] {
            QPointer<QWidget> at = box;
            // Tab, as a person presses it, up to the first box that takes text.
            for (int i = 0; tabs && at && i < 100 && !takesText(at); ++i) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(at, &tab);
                at = QApplication::focusWidget();
            }
            if (at)
                typeInto(at, text);
        };
    }
    const qsizetype equals = step.indexOf(u'=');
    const QString name = equals < 0 ? step : step.left(equals);
    QWidget *w = findShown(name);
    if (!w && equals < 0) {
        if (QAction *action = findShownAction(name))
            return [action] { action->trigger(); };
    }
    if (!w)
        return {};
    if (equals < 0) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        if (!button)
            return {};
        return [button] { button->click(); };
    }
    const QString text = step.mid(equals + 1);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        return [edit, text] {
            edit->setText(text);
            pressEnter(edit);
        };
    }
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        for (int i = 0; i < combo->count(); ++i) {
            if (combo->itemText(i).startsWith(text)) {
                return [combo, i] {
                    combo->setCurrentIndex(i);
                    pressEnter(combo);
                };
            }
        }
    }
    return {};
}

} // namespace

void startScriptedInput()
{
    const QStringList steps = qEnvironmentVariable("KERBORA_SCRIPTED_INPUT").split(u'|', Qt::SkipEmptyParts);
    if (steps.isEmpty())
        return;
    scriptedInputRuns() = true;
    qApp->installEventFilter(new ShownWindows(qApp));
    // A timer of its own for each look: a step that opens a dialog runs its
    // loop inside the look, and a timer does not fire again inside its own
    // handler, while the next step may be the dialog's.
    auto next = std::make_shared<qsizetype>(0);
    auto look = std::make_shared<std::function<void()>>();
    *look = [steps, next, weak = std::weak_ptr(look)] {
        if (*next >= steps.size())
            return;
        const std::shared_ptr<std::function<void()>> again = weak.lock();
        QTimer::singleShot(LookMs, qApp, [again] { (*again)(); });
        if (takingStepEvents())
            return;
        const QString step = steps.at(*next);
        const std::function<void()> action = stepAction(step);
        if (!action)
            return;
        // Taken before it is done: the step may run a dialog's loop, in which
        // the next step is looked for.
        ++*next;
        scriptState().lastTaken = *next == steps.size();
        say("input", step);
        action();
    };
    QTimer::singleShot(LookMs, qApp, [look] { (*look)(); });
}

namespace detail {

void scriptedQuitRequested()
{
    if (scriptedInputRuns())
        say("quit", QStringLiteral("requested"));
}

void scriptedStepEvents()
{
    static const int waitAt = qEnvironmentVariableIntValue("KERBORA_SCRIPTED_STEP_WAIT");
    ScriptState &s = scriptState();
    if (waitAt <= 0 || !s.lastTaken || ++s.passesSince != waitAt)
        return;
    say("step", QStringLiteral("waits"));
    // Until the close is held, or the window it would have closed is gone
    // (a window that does not hold its close).
    const QDeadlineTimer limit(StepWaitMs);
    const auto shown = [] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible())
                return true;
        }
        return false;
    };
    QTimer wake; // so that the limit is looked at
    wake.start(50);
    while (!Step::closeAsked() && shown() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace detail

} // namespace kb

#include "platform/typeahead.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace kb {

namespace {

// Posted to the type-ahead once a step's pass is over: what was held is
// delivered when this comes back outside every pass, in the loop the step ran from.
const QEvent::Type DeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A box shown at the end of a step waits in a loop of its own: what was held
// waits for it to be answered, and is looked at again this often.
constexpr int RetryMs = 25;

int loopLevel()
{
    return int(QThread::currentThread()->loopLevel());
}

QWidget *widgetOfWindow(const QObject *window)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window)
            return w;
    }
    return nullptr;
}

// The top-level window of the widget, or of the window system's window, the
// event is for; for a popup (a menu, a list's drop-down), the window it opened from.
const QWidget *windowOf(QObject *watched)
{
    const QWidget *window = nullptr;
    if (watched->isWidgetType())
        window = static_cast<QWidget *>(watched)->window();
    else if (watched->isWindowType())
        window = widgetOfWindow(watched);
    while (window && window->windowType() == Qt::Popup && window->parentWidget())
        window = window->parentWidget()->window();
    return window;
}

bool isKey(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::KeyRelease;
}

bool isClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
           || type == QEvent::MouseButtonDblClick;
}

// What of the person's input a step keeps for later; the rest of it (the
// pointer's mere moves, hovering, a drag, the window system's shortcut
// check, touch) is not worth keeping or cannot wait.
bool isKept(const QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
        return true;
    case QEvent::MouseMove:
        return static_cast<const QMouseEvent *>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

bool isUsersInput(const QEvent *event)
{
    if (event->isInputEvent())
        return true;
    switch (event->type()) {
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// The widget a click on the widget or window system's window goes to, as the
// screen stands now.
QWidget *clickedWidget(QObject *watched, const QEvent *event)
{
    if (watched->isWidgetType())
        return static_cast<QWidget *>(watched);
    QWidget *window = watched->isWindowType() ? widgetOfWindow(watched) : nullptr;
    if (!window)
        return nullptr;
    const QPoint at = static_cast<const QMouseEvent *>(event)->position().toPoint();
    QWidget *child = window->childAt(at);
    return child ? child : window;
}

QAbstractButton *buttonOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            return button;
    }
    return nullptr;
}

} // namespace

TypeAhead::TypeAhead(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

TypeAhead *TypeAhead::instance()
{
    static QPointer<TypeAhead> one;
    if (!one && qobject_cast<QApplication *>(QCoreApplication::instance()))
        one = new TypeAhead(QCoreApplication::instance());
    return one;
}

void TypeAhead::beginPass(std::function<bool(const QWidget *window)> takesInput)
{
    if (m_passes.empty()) {
        // The step starts: the input just delivered is what started it; a
        // repeat of it is only a repeat before anything else was typed.
        m_trigger = m_last;
        // Input held from before the step stands between the step's key and
        // its repeat.
        m_otherKeyHeld = std::any_of(m_held.begin(), m_held.end(), [](const Held &held) {
            return held.event->type() == QEvent::KeyPress || held.event->type() == QEvent::MouseButtonPress;
        });
        m_stepLevel = loopLevel();
    }
    Pass pass{std::move(takesInput), {}};
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->isModal())
            pass.modalBefore.append(w);
    }
    m_passes.push_back(std::move(pass));
    if (m_passes.back().takesInput)
        deliverTaken();
}

void TypeAhead::deliverTaken()
{
    // What was held for a window this pass lets the person work (a preview
    // clicked while the run read its data) is its own again: it goes there
    // now, in its order, and not after the whole step.
    for (;;) {
        if (m_passes.empty() || !m_passes.back().takesInput)
            return;
        const auto taken = std::find_if(m_held.begin(), m_held.end(), [this](const Held &held) {
            return held.target && m_passes.back().takesInput(windowOf(held.target));
        });
        if (taken == m_held.end())
            return;
        Held held = std::move(*taken);
        m_held.erase(taken);
        QCoreApplication::sendEvent(held.target, held.event.get());
    }
}

void TypeAhead::endPass()
{
    if (!m_passes.empty())
        m_passes.pop_back();
    if (!m_passes.empty())
        return;
    // The step may go on after its last pass without taking events: what the
    // person types or clicks meanwhile waits in the window system's queue,
    // and is still the step's once the loop it ran from takes it.
    if (!m_stepEnding && m_held.empty())
        m_baseLevel = m_stepLevel;
    m_stepEnding = true;
    m_turnTaken = false;
    scheduleDelivery();
}

void TypeAhead::scheduleDelivery()
{
    if (!m_held.empty() || m_stepEnding)
        QCoreApplication::postEvent(this, new QEvent(DeliverEvent));
}

bool TypeAhead::event(QEvent *event)
{
    if (event->type() != DeliverEvent)
        return QObject::event(event);
    if (m_delivering || !m_passes.empty() || (m_held.empty() && !m_stepEnding))
        return true; // the pass's end, or the delivery under way, sees to it
    // A step of the start-up runs before the event loop does: it is over
    // once the loop runs, with no box of its own waiting.
    if (loopLevel() > m_baseLevel && (QApplication::activeModalWidget() || QApplication::activePopupWidget())) {
        // A box the step showed at its end waits for its answer.
        QTimer::singleShot(RetryMs, this, [this] { scheduleDelivery(); });
        return true;
    }
    if (m_stepEnding && !m_turnTaken) {
        // Back in the loop the step ran from, which takes the window system's
        // input queued during the step in this turn, before what is posted now.
        m_turnTaken = true;
        scheduleDelivery();
        return true;
    }
    m_stepEnding = false;
    deliver();
    return true;
}

bool TypeAhead::takesNow(QObject *watched) const
{
    // Between the step's end and the delivery, input waits behind what was
    // held; a box shown meanwhile takes its own in its own loop.
    if (m_passes.empty())
        return loopLevel() > m_baseLevel;
    const Pass &pass = m_passes.back();
    const QWidget *window = windowOf(watched);
    if (window && window->isModal() && !pass.modalBefore.contains(window))
        return true;
    return pass.takesInput && pass.takesInput(window);
}

void TypeAhead::noteTrigger(QObject *watched, const QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride: // a shortcut's key is taken before its press comes
    case QEvent::KeyPress: {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if (!key->isAutoRepeat())
            m_last = {key->key(), int(key->modifiers()), {}};
        break;
    }
    case QEvent::MouseButtonPress:
        m_last = {};
        break;
    case QEvent::MouseButtonRelease:
        if (watched->isWidgetType())
            m_last = {0, 0, buttonOf(static_cast<QWidget *>(watched))};
        break;
    default:
        break;
    }
}

bool TypeAhead::isRepeatOfTrigger(QObject *watched, const QEvent *event)
{
    const QEvent::Type type = event->type();
    if (isKey(type)) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        const bool repeat = m_trigger.key != 0 && key->key() == m_trigger.key
                            && int(key->modifiers()) == m_trigger.modifiers && !m_otherKeyHeld;
        if (!repeat && type == QEvent::KeyPress)
            m_otherKeyHeld = true;
        return repeat;
    }
    if (isClick(type) && m_trigger.button) {
        QWidget *clicked = clickedWidget(watched, event);
        return clicked && (clicked == m_trigger.button || m_trigger.button->isAncestorOf(clicked));
    }
    return false;
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    if (!isUsersInput(event))
        return false;
    const bool holdingNow = !m_passes.empty() || ((m_stepEnding || !m_held.empty()) && !m_delivering);
    if (!holdingNow) {
        noteTrigger(watched, event);
        return false;
    }
    if (takesNow(watched))
        return false;
    // The person's input comes in at a window; a widget sees it next, and
    // its parents after it when it leaves it to them. Between the step's end
    // and the delivery, what a widget sees is the rest of the input that
    // started the step, on its way up: it goes on. An input method's text
    // alone comes straight to the widget: it waits only behind input held.
    const bool behindHeld = event->type() == QEvent::InputMethod && !m_held.empty();
    if (m_passes.empty() && watched->isWidgetType() && !behindHeld) {
        noteTrigger(watched, event);
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Taken by the focus widget, so no shortcut runs now: the key
        // press that follows is held, and runs its shortcut when delivered.
        event->accept();
        return true;
    }
    if (!isKept(event)) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove || event->type() == QEvent::Drop)
            event->ignore();
        return true;
    }
    if (isRepeatOfTrigger(watched, event))
        return true;
    const int level = m_passes.empty() ? loopLevel() : m_stepLevel;
    m_baseLevel = m_held.empty() ? level : std::min(level, m_baseLevel);
    m_held.push_back({watched, QGuiApplication::focusWindow(), std::unique_ptr<QEvent>(event->clone())});
    return true;
}

void TypeAhead::deliverHeld()
{
    if (m_passes.empty() && !m_delivering && !m_held.empty() && loopLevel() <= m_baseLevel)
        deliver();
}

void TypeAhead::deliver()
{
    m_delivering = true;
    while (!m_held.empty()) {
        Held held = std::move(m_held.front());
        m_held.pop_front();
        deliverOne(std::move(held));
    }
    m_delivering = false;
}

void TypeAhead::deliverOne(Held held)
{
    if (!held.target)
        return;
    QEvent *event = held.event.get();
    const QEvent::Type type = event->type();
    if (isKey(type) || type == QEvent::InputMethod) {
        // Typed at the window that had the focus then; where the step has
        // given the focus to another window of the program, the keys go there.
        QWidget *window = const_cast<QWidget *>(windowOf(held.target));
        QWindow *focusNow = QGuiApplication::focusWindow();
        if (focusNow && focusNow != held.focusWindow) {
            if (QWidget *w = widgetOfWindow(focusNow))
                window = w;
        }
        if (!window || !window->isVisible())
            return;
        QWidget *receiver = QWidget::keyboardGrabber();
        if (!receiver && QApplication::activePopupWidget()) {
            QWidget *popup = QApplication::activePopupWidget();
            receiver = popup->focusWidget() ? popup->focusWidget() : popup;
        }
        if (!receiver)
            receiver = window->focusWidget() ? window->focusWidget() : window;
        QCoreApplication::sendEvent(receiver, event);
        return;
    }
    // A click goes where it was given, on the window as it stands now.
    if (held.target->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(held.target.data());
        if (!widget->isVisible())
            return;
    } else if (held.target->isWindowType()) {
        if (!static_cast<QWindow *>(held.target.data())->isVisible())
            return;
    }
    QCoreApplication::sendEvent(held.target, event);
}

} // namespace kb

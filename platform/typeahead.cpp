#include "platform/typeahead.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface_p.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace kb {

namespace {

// Posted to the type-ahead once a step is over, and after each held event
// delivered: the next is delivered when this comes back outside every step.
const QEvent::Type DeliverEvent = static_cast<QEvent::Type>(QEvent::registerEventType());
// Posted as the focus enters a box, and posted again when it comes back, so
// that it comes behind whatever the entry queued (the box's selection placed).
const QEvent::Type FocusTurnEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

QWidget *widgetOfWindow(const QObject *window)
{
    // A window that is on the screen names its widget by its id at once: the
    // list of top-level widgets is made anew from every widget of the program
    // at each call, and this is asked for each key held.
    const auto *shown = static_cast<const QWindow *>(window);
    if (shown->handle()) {
        QWidget *widget = QWidget::find(shown->winId());
        if (widget && widget->windowHandle() == shown)
            return widget;
    }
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


// Keys and an input method's text go to the window that has the keyboard;
// the rest of the input to the window it was given at.
bool goesToTheKeyboard(QEvent::Type type)
{
    return isKey(type) || type == QEvent::InputMethod;
}

// The event loops running now: a box's own loop is one more than its caller's.
int loopLevel()
{
    return QThread::currentThread()->loopLevel();
}

bool isPress(QEvent::Type type)
{
    return type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
}

// The keys that press the button that has the focus.
bool pressesFocusedButton(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}

// The one the application's notify() tells of its dispatch; set while it lives.
TypeAhead *&dispatchWatcher()
{
    static TypeAhead *watcher = nullptr;
    return watcher;
}

} // namespace

// The window system's keys, looked at before Qt takes them. Qt drops a key
// given at a window a box blocks, or at a hidden one, before any filter of
// the program sees it: the window system had the keyboard there a moment
// more (the box not yet given it, a window going for another). Such a key
// takes its place in the type-ahead's line instead, with what was typed
// before and after it, and is read by the box or window that has the
// keyboard when its turn comes.
//
// What this rests on in Qt's private API (qwindowsysteminterface_p.h), checked
// by platform/tests/typeahead_test.cpp against the Qt it is built with:
// - QWindowSystemInterfacePrivate keeps one event handler, the first one
//   installed (eventHandler names it), and hands it every event of the
//   window system before Qt processes it (QWindowSystemEventHandler::sendEvent);
// - a key comes as a KeyEvent, its fields those of the QKeyEvent Qt makes;
// - Qt drops a key given at a window it has marked blocked, the mark it
//   tells by the window's WindowBlocked and WindowUnblocked events.
class WindowSystemKeys final : public QWindowSystemEventHandler
{
public:
    explicit WindowSystemKeys(TypeAhead *typeAhead)
        : m_typeAhead(typeAhead)
    {
    }

    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *event) override
    {
        if (event->type == QWindowSystemInterfacePrivate::Key && take(static_cast<KeyEvent *>(event))) {
            event->eventAccepted = true;
            return true;
        }
        return QWindowSystemEventHandler::sendEvent(event);
    }

    // Installs the handler; false where Qt kept another one installed first.
    bool install()
    {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this);
        return QWindowSystemInterfacePrivate::eventHandler == this;
    }

    ~WindowSystemKeys() override { QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this); }

private:
    using KeyEvent = QWindowSystemInterfacePrivate::KeyEvent;

    bool take(const KeyEvent *key) const
    {
        // The window Qt gives the key to.
        QWindow *at = key->nullWindow() ? QGuiApplication::focusWindow() : key->window.data();
        if (!at)
            return false;
        QKeyEvent made(key->keyType, key->key, key->modifiers, key->nativeScanCode, key->nativeVirtualKey,
                       key->nativeModifiers, key->unicode, key->repeat, key->repeatCount, key->device);
        made.setTimestamp(key->timestamp);
        return m_typeAhead->holdKeyQtWouldDrop(at, made);
    }

    TypeAhead *m_typeAhead;
};

TypeAhead::TypeAhead(QObject *parent)
    : QObject(parent)
    , m_windowSystemKeys(std::make_unique<WindowSystemKeys>(this))
{
    QCoreApplication::instance()->installEventFilter(this);
    m_holdsKeysQtWouldDrop = m_windowSystemKeys->install();
    if (!m_holdsKeysQtWouldDrop) {
        qWarning("The type-ahead could not install its handler of the window system's events (Qt keeps "
                 "the one installed first): keys typed at a window a box blocks, or at a hidden one, are "
                 "dropped, not held");
        m_windowSystemKeys.reset();
    }
    dispatchWatcher() = this;
    // A key that waits for a window to have the keyboard goes once one has
    // it, behind what the window's activation queued (its focus box's selection).
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focus) {
        if (m_keyboardComing && focus && focus->isVisible())
            m_keyboardComing.clear();
        scheduleDelivery();
    });
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            m_windowsShown.append(w);
    }
}

TypeAhead::~TypeAhead()
{
    if (dispatchWatcher() == this)
        dispatchWatcher() = nullptr;
}

TypeAhead *TypeAhead::instance()
{
    static QPointer<TypeAhead> one;
    if (!one && qobject_cast<QApplication *>(QCoreApplication::instance()))
        one = new TypeAhead(QCoreApplication::instance());
    return one;
}

void TypeAhead::Dispatch::push(QObject *receiver, QEvent *event)
{
    TypeAhead *watcher = dispatchWatcher();
    if (!watcher || !receiver)
        return;
    watcher->m_dispatchKnown = true;
    watcher->m_dispatch.push_back({receiver, event});
    m_pushed = true;
}

void TypeAhead::Dispatch::pop()
{
    if (dispatchWatcher() && !dispatchWatcher()->m_dispatch.empty())
        dispatchWatcher()->m_dispatch.pop_back();
}

void TypeAhead::beginStep()
{
    openStep(true);
}

void TypeAhead::beginBoxStep()
{
    openStep(false);
}

void TypeAhead::openStep(bool withCommand)
{
    // A step opened inside another, in a box's loop (a dialog's button that
    // asks a question), dispatches its input above the outer step's: what
    // comes in the loops it runs is new input, not input it hands on (keys
    // the window system still sends a question it has answered and hidden are
    // held, not handed to the hidden box).
    m_stepDispatchBases.push_back(std::exchange(m_dispatchBase, m_dispatch.size()));
    if (m_steps++ > 0)
        return;
    m_command = withCommand ? commandInDispatch() : Command{};
    // A step the program opens of itself (a window's pass) leaves the last
    // command as it stands.
    if (m_command.key != 0 || m_command.button) {
        m_clickedCommand = m_command.byClick ? m_command.button : nullptr;
        m_commandClicked = bool(m_clickedCommand);
    }
    // Input held from before the step stands between its command and a repeat.
    m_otherInputHeld = std::any_of(m_held.begin(), m_held.end(),
                                   [](const Held &held) { return held.event && isPress(held.event->type()); });
    m_modalBefore = modalWindowsShown();
    m_readers.push_back({m_modalBefore, loopLevel(), readAfter()});
}

void TypeAhead::beginReader(std::uint64_t after)
{
    m_readers.push_back({modalWindowsShown(), loopLevel(), after});
}

QList<QPointer<const QWidget>> TypeAhead::modalWindowsShown()
{
    // A window becomes visible only by its show, which the filter sees: one
    // found hidden now is out of the list until it is shown again.
    m_windowsShown.removeIf([](const QPointer<const QWidget> &w) { return !w || !w->isVisible(); });
    QList<QPointer<const QWidget>> modal;
    for (const QPointer<const QWidget> &w : std::as_const(m_windowsShown)) {
        if (w->isWindow() && w->windowType() != Qt::Desktop && w->isModal())
            modal.append(w);
    }
    return modal;
}

void TypeAhead::endStep()
{
    if (m_steps == 0)
        return;
    if (!m_stepDispatchBases.empty()) {
        m_dispatchBase = m_stepDispatchBases.back();
        m_stepDispatchBases.pop_back();
    }
    if (--m_steps > 0)
        return;
    if (!m_readers.empty())
        m_readers.pop_back();
    // What the person typed or clicked while the step ran without taking
    // events waits in the window system's queue: it is still the step's
    // once the event loop takes it.
    m_stepEnd = Turn::Waiting;
    scheduleDelivery();
}

TypeAhead::Command TypeAhead::commandInDispatch() const
{
    for (const InDispatch &in : m_dispatch) {
        const QEvent::Type type = in.event->type();
        if (type == QEvent::Shortcut) {
            const QKeyCombination key = static_cast<const QShortcutEvent *>(in.event)->key()[0];
            return {int(key.key()), int(key.keyboardModifiers()), {}};
        }
        if (isKey(type)) {
            const auto *key = static_cast<const QKeyEvent *>(in.event);
            QWidget *focus = in.receiver->isWidgetType() ? static_cast<QWidget *>(in.receiver)
                                                          : QApplication::focusWidget();
            if (auto *button = qobject_cast<QAbstractButton *>(focus); button && pressesFocusedButton(key->key()))
                return {0, 0, button};
            return {key->key(), int(key->modifiers()), {}};
        }
        if (isClick(type)) {
            QWidget *clicked = clickedWidget(in.receiver, in.event);
            return {0, 0, clicked ? buttonOf(clicked) : nullptr, true};
        }
    }
    return {};
}

void TypeAhead::beginPass(std::function<bool(const QWidget *window)> takesInput)
{
    const bool opensStep = m_steps == 0;
    if (opensStep)
        beginStep();
    Pass pass{std::move(takesInput), modalWindowsShown(), opensStep};
    pass.dispatchBaseBefore = std::exchange(m_dispatchBase, m_dispatch.size());
    m_readers.push_back({pass.modalBefore, loopLevel(), readAfter()});
    m_passes.push_back(std::move(pass));
    if (!m_passes.back().takesInput)
        return;
    // What was held for a window this pass lets the person work (a preview
    // clicked while the run read its data) is its own again: it goes there
    // now, in its order, and not after the whole step.
    for (;;) {
        if (m_passes.empty() || !m_passes.back().takesInput)
            return;
        const auto taken = std::find_if(m_held.begin(), m_held.end(), [this](const Held &held) {
            return held.event && held.target && m_passes.back().takesInput(windowOf(held.target));
        });
        if (taken == m_held.end())
            return;
        Held held = std::move(*taken);
        m_held.erase(taken);
        sendHeld(held.target, held);
    }
}

namespace {

std::function<void(const std::function<void()> &loop)> &boxLoop()
{
    static std::function<void(const std::function<void()> &loop)> around;
    return around;
}

} // namespace

void TypeAhead::runBoxLoop(const std::function<void()> &loop)
{
    if (boxLoop())
        boxLoop()(loop);
    else
        loop();
}

void TypeAhead::setBoxLoop(std::function<void(const std::function<void()> &loop)> around)
{
    boxLoop() = std::move(around);
}

void TypeAhead::keyboardGivenTo(QWidget *window)
{
    m_keyboardComing = window;
}

bool TypeAhead::boxBlocks(const QWidget *box, const QWidget *window)
{
    if (!box || !window || window == box)
        return false;
    // The box's own windows (a list it opens) are not blocked.
    for (const QWidget *w = window; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == box)
            return false;
    }
    if (box->windowModality() == Qt::ApplicationModal)
        return true;
    const QWidget *owner = box->parentWidget() ? box->parentWidget()->window() : nullptr;
    for (const QWidget *w = owner; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (w == window)
            return true;
    }
    return false;
}

void TypeAhead::endPass()
{
    if (m_passes.empty())
        return;
    const bool endsStep = m_passes.back().opensStep;
    m_dispatchBase = m_passes.back().dispatchBaseBefore;
    m_passes.pop_back();
    if (!m_readers.empty())
        m_readers.pop_back();
    if (endsStep)
        endStep();
}

bool TypeAhead::holding() const
{
    return m_steps > 0 || (!m_deliveringItem && (m_stepEnd != Turn::None || !m_held.empty()));
}

bool TypeAhead::inputHeld() const
{
    return std::any_of(m_held.begin(), m_held.end(), [](const Held &held) { return bool(held.event); });
}

void TypeAhead::holdAction(std::function<void()> action)
{
    if (!holding()) {
        action();
        return;
    }
    m_held.push_back({++m_lastHeld, {}, {}, {}, {}, std::move(action), {}});
    if (m_steps == 0)
        scheduleDelivery();
}

void TypeAhead::setWindowHiddenInStep(std::function<void(QWidget *window)> action)
{
    m_windowHiddenInStep = std::move(action);
}

void TypeAhead::setWindowHidingInStep(std::function<void(QWidget *window)> action)
{
    m_windowHidingInStep = std::move(action);
}

void TypeAhead::scheduleDelivery()
{
    if (m_scheduled || (m_held.empty() && m_stepEnd == Turn::None))
        return;
    m_scheduled = true;
    QCoreApplication::postEvent(this, new QEvent(DeliverEvent));
}

bool TypeAhead::newBoxShown() const
{
    if (QApplication::activePopupWidget())
        return true;
    QWidget *modal = QApplication::activeModalWidget();
    return modal && !m_modalBefore.contains(modal);
}

bool TypeAhead::event(QEvent *event)
{
    if (event->type() == FocusTurnEvent) {
        if (m_focusEntry == Turn::Waiting) {
            m_focusEntry = Turn::Taken;
            QCoreApplication::postEvent(this, new QEvent(FocusTurnEvent));
            return true;
        }
        m_focusEntry = Turn::None;
        scheduleDelivery();
        return true;
    }
    if (event->type() != DeliverEvent)
        return QObject::event(event);
    m_scheduled = false;
    // The next key once what the focus's move queued (its box's selection
    // placed) is done: the focus's turn brings the delivery back.
    if (m_focusEntry != Turn::None)
        return true;
    QWidget *box = boxThatReads();
    // A step under way delivers at its end, a held event's delivery once it
    // is done; but a box shown since either began, in its own loop, reads
    // what was held behind what they began with.
    if (!m_readers.empty()) {
        if (box)
            deliverNext(box);
        return true;
    }
    // A box shown since the step, or by what was delivered, reads the rest
    // once it has the keyboard: its getting it brings this back, and so does
    // its going away.
    if (newBoxShown() && !box)
        return true;
    if (m_stepEnd == Turn::Waiting) {
        // Back in the event loop, which takes the window system's input
        // queued during the step in this turn, before what is posted now.
        m_stepEnd = Turn::Taken;
        scheduleDelivery();
        return true;
    }
    m_stepEnd = Turn::None;
    deliverNext(box);
    return true;
}

bool TypeAhead::heldForReader() const
{
    const std::uint64_t after = readAfter();
    return std::any_of(m_held.begin(), m_held.end(), [after](const Held &held) { return held.order > after; });
}

QWidget *TypeAhead::boxThatReads() const
{
    if (m_readers.empty()) {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup;
    } else if (QApplication::activePopupWidget()) {
        return nullptr;
    }
    QWidget *box = QApplication::activeModalWidget();
    // Once the window system has given it the keyboard: before, a key would
    // go to no window.
    if (!box || !box->windowHandle() || QGuiApplication::focusWindow() != box->windowHandle())
        return nullptr;
    if (m_readers.empty())
        return m_modalBefore.contains(box) ? nullptr : box;
    // Shown since the step, pass or delivery began, and in its own loop: a
    // window a step shows and goes on past (its progress) takes nothing.
    const Reader &reader = m_readers.back();
    return !reader.modalBefore.contains(box) && loopLevel() > reader.loopLevel ? box : nullptr;
}

namespace {

// The buttons of the box that are down now.
QList<QAbstractButton *> buttonsDown(const QWidget *box)
{
    QList<QAbstractButton *> down;
    for (QAbstractButton *button : box->findChildren<QAbstractButton *>()) {
        if (button->isDown())
            down.append(button);
    }
    return down;
}

bool isRelease(QEvent::Type type)
{
    return type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease;
}

} // namespace

void TypeAhead::awaitAnswer(const QWidget *box, const QList<QAbstractButton *> &downBefore)
{
    for (QAbstractButton *pressed : buttonsDown(box)) {
        if (downBefore.contains(pressed))
            continue;
        // Read again once the button is up, answered or not (released
        // without a click, the box still reads).
        m_answerAwaited = pressed;
        connect(pressed, &QAbstractButton::released, this, [this, pressed] {
            if (m_answerAwaited == pressed)
                m_answerAwaited = nullptr;
            scheduleDelivery();
        }, Qt::SingleShotConnection);
        return;
    }
}

void TypeAhead::deliverNext(const QWidget *box)
{
    const std::uint64_t after = readAfter();
    const bool boxReads = box && box->isModal();
    auto next = m_held.begin();
    for (; next != m_held.end(); ++next) {
        if (next->order <= after)
            continue;
        if (!boxReads || (next->event && goesToTheKeyboard(next->event->type())))
            break;
        // A close waits for the box's answer, in its place: the keys typed
        // behind it are the box's to read meanwhile.
        if (!next->event)
            continue;
        // A click read while the box is up: on a window it blocks, refused as
        // the window system refuses it; on another window, taken by that
        // window, but only once the step is over: the keys behind it go on
        // to the box meanwhile.
        const QWidget *window = next->target ? windowOf(next->target) : nullptr;
        if (!window || boxBlocks(box, window)) {
            m_held.erase(next);
            scheduleDelivery();
            return;
        }
        if (window == box || m_readers.empty())
            break;
    }
    if (next == m_held.end() || waitsForKeyboard(*next))
        return;
    // The key that answers a box has been read, and its answer comes a
    // moment later: the next key is read once the box has answered (its
    // hiding brings the delivery back), as typed then. What lets the button
    // up (the release of the key or click that pressed it) is read meanwhile.
    if (m_answerAwaited) {
        if (!m_answerAwaited->isDown())
            m_answerAwaited = nullptr;
        else if (!next->event || !isRelease(next->event->type()))
            return;
    }
    Held held = std::move(*next);
    m_held.erase(next);
    // A box's mnemonic (Y on はい(Y)) clicks its button a moment after the
    // key: the button the input read goes down, and the box answers as it
    // comes up. A button the box held down before (a file dialog shows its
    // list or detail view so) is no answer coming.
    const QPointer<const QWidget> reader(boxReads ? box : nullptr);
    const QList<QAbstractButton *> downBefore = reader ? buttonsDown(reader) : QList<QAbstractButton *>();
    const bool deliveringBefore = std::exchange(m_deliveringItem, true);
    deliverOne(held);
    m_deliveringItem = deliveringBefore;
    if (reader && !m_answerAwaited)
        awaitAnswer(reader, downBefore);
    // The next one once what this one queued (a selection placed, a focus
    // moved) is done.
    scheduleDelivery();
}

bool TypeAhead::takesNow(QObject *watched) const
{
    const QWidget *window = windowOf(watched);
    // A window closed meanwhile takes nothing: what the window system still
    // sent it (keys typed straight on behind the one that closed a list) is
    // held, and goes where the focus is once the step is over.
    if (window && !window->isVisible())
        return false;
    if (!m_passes.empty()) {
        const Pass &pass = m_passes.back();
        if (window && window->isModal() && !pass.modalBefore.contains(window))
            return true;
        return pass.takesInput && pass.takesInput(window);
    }
    // A box or list shown since the step began takes its own input in its own
    // loop; what it blocks, Qt refuses, as it would with no step.
    return newBoxShown();
}

bool TypeAhead::handedOnByItsWindow(QObject *watched, const QEvent *event) const
{
    if (!m_dispatchKnown) {
        // Without the application's word, what a widget sees outside a step
        // is taken as the rest of the input let through at its window.
        const bool behindHeld = event->type() == QEvent::InputMethod && !m_held.empty();
        return m_steps == 0 && watched->isWidgetType() && !behindHeld;
    }
    // Sent straight to a widget once the step is over (a test's key): the
    // window system's input comes at a window. An input method's text alone
    // comes straight to the widget: it waits behind input held.
    if (m_steps == 0 && watched->isWidgetType() && !(event->type() == QEvent::InputMethod && !m_held.empty()))
        return true;
    // Input that Qt makes while it dispatches input let through (a window's
    // hand-on to its widget, the check of a shortcut before a key press, the
    // key on its way up to the widget's parents) is part of it. What comes in
    // a pass of a step or a delivery is new, whatever is on the stack below.
    std::size_t own = m_dispatch.size();
    if (own > 0 && m_dispatch[own - 1].event == event) {
        if (m_dispatch[own - 1].receiver != watched)
            return true;
        --own;
    }
    return own > m_dispatchBase;
}

bool TypeAhead::isRepeatOfCommand(QObject *watched, const QEvent *event)
{
    const QEvent::Type type = event->type();
    bool repeat = false;
    if (isKey(type)) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        repeat = (m_command.key != 0 && key->key() == m_command.key && int(key->modifiers()) == m_command.modifiers)
                 || (m_command.button && QApplication::focusWidget() == m_command.button
                     && pressesFocusedButton(key->key()));
    } else if (isClick(type) && m_command.button) {
        QWidget *clicked = clickedWidget(watched, event);
        repeat = clicked && (clicked == m_command.button || m_command.button->isAncestorOf(clicked));
    }
    if (repeat && !m_otherInputHeld)
        return true;
    if (isPress(type))
        m_otherInputHeld = true;
    return false;
}

bool TypeAhead::isSecondClickOfCommand(QObject *watched, const QEvent *event)
{
    // The second click of a double click whose first click ran a command is
    // part of that command wherever it lands: on the button again, once the
    // command is over (under load the step the first click started can be
    // over before it comes) or while it runs, on a box the command shows
    // under the pointer, on a window it opened in the button's place (a
    // double click on 基本業務 starts no program of the menu it opens). It
    // acts nowhere.
    if (event->type() == QEvent::MouseButtonDblClick)
        return true;
    // The press that comes with it reaches no widget (the double click does):
    // it is let on to the window, and is no other input.
    if (event->type() == QEvent::MouseButtonPress
        && (static_cast<const QMouseEvent *>(event)->flags() & Qt::MouseEventCreatedDoubleClick))
        return false;
    QWidget *clicked = isClick(event->type()) ? clickedWidget(watched, event) : nullptr;
    const bool onCommand =
        clicked && m_clickedCommand && (clicked == m_clickedCommand || m_clickedCommand->isAncestorOf(clicked));
    if (!onCommand) {
        m_commandClicked = false;
        m_clickedCommand.clear();
    }
    return false;
}

bool TypeAhead::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked)
        && watched->isWindowType()) {
        // Qt's own mark of a window whose input it drops while a box is shown.
        m_windowsBlocked.removeIf([watched](const QPointer<QWindow> &w) { return !w || w == watched; });
        if (event->type() == QEvent::WindowBlocked)
            m_windowsBlocked.append(static_cast<QWindow *>(watched));
        return false;
    }
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
        const QPointer<const QWidget> shown(static_cast<QWidget *>(watched));
        if (!m_windowsShown.contains(shown))
            m_windowsShown.append(shown);
        // A window tells of its hiding before the window system is asked to
        // unmap it (its Hide event comes after): watched once.
        QWindow *handle = shown->windowHandle();
        if (handle && !handle->property("kbHidingWatched").toBool()) {
            handle->setProperty("kbHidingWatched", true);
            connect(handle, &QWindow::visibleChanged, this, [this, shown](bool visible) {
                if (!visible && shown && m_steps > 0 && m_windowHidingInStep)
                    m_windowHidingInStep(const_cast<QWidget *>(shown.data()));
            });
        }
    }
    if (event->type() == QEvent::Hide) {
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow()) {
            if (m_steps > 0 && m_windowHiddenInStep)
                m_windowHiddenInStep(static_cast<QWidget *>(watched));
            // A box or list that held up the delivery has gone.
            scheduleDelivery();
        }
        return false;
    }
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() && m_focusEntry == Turn::None) {
        // A box entered (the focus an answer or a key moved): the keys the
        // window system gives meanwhile wait until what the entry queued is done.
        m_focusEntry = Turn::Waiting;
        QCoreApplication::postEvent(this, new QEvent(FocusTurnEvent));
    }
    if (event->type() == QEvent::WindowActivate && !m_held.empty() && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isModal()) {
        // A box that reads what is held has the keyboard now.
        scheduleDelivery();
        return false;
    }
    if (!isUsersInput(event) || event == m_sending)
        return false;
    if (m_commandClicked && isPress(event->type()) && isSecondClickOfCommand(watched, event))
        return true;
    // A key held only while a box's entry finishes: no step's command to repeat.
    const bool forTheFocusOnly = noStepInLine();
    if (forTheFocusOnly && !(m_focusEntry != Turn::None && goesToTheKeyboard(event->type())))
        return false;
    // What the window system gives a box that still has held input to read
    // waits behind that input.
    const QWidget *reading = watched->isWindowType() && heldForReader() ? boxThatReads() : nullptr;
    const bool behindHeld = reading && windowOf(watched) == reading;
    if (!behindHeld && (takesNow(watched) || handedOnByItsWindow(watched, event))) {
        // A box of the step answered (Esc on its question) stands between
        // the step's command and the same key or click again: that one is
        // the person's next command, given once the box has been seen, as
        // at rest, and is held for the step's end like any other input.
        if (m_steps > 0 && isPress(event->type()) && newBoxShown())
            m_otherInputHeld = true;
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
    if (!forTheFocusOnly && isRepeatOfCommand(watched, event))
        return true;
    hold(watched, event);
    if (m_steps == 0 || behindHeld)
        scheduleDelivery();
    return true;
}

bool TypeAhead::holdKeyQtWouldDrop(QWindow *at, const QKeyEvent &key)
{
    // A hidden window (one a step has hidden for another, the program's own
    // window that parks the keyboard) or one a box blocks takes no key.
    const bool hidden = !at->isVisible();
    if (!hidden && !m_windowsBlocked.contains(at))
        return false;
    // Its shortcut waits with it: the press is read in its turn.
    if (key.type() == QEvent::ShortcutOverride)
        return true;
    if (!isKey(key.type()))
        return false;
    // Typed at a window a box blocks: the box's to read, never the step's
    // command given again (⏎ straight on behind Space on 患者 全解除 answers
    // its question), and it stands between the command and any repeat after
    // it. Typed at a hidden window, it goes to the window shown in its place,
    // where the step's command typed again is dropped as anywhere.
    if (hidden && !noStepInLine() && isRepeatOfCommand(at, &key))
        return true;
    if (!hidden && key.type() == QEvent::KeyPress)
        m_otherInputHeld = true;
    hold(at, &key);
    scheduleDelivery();
    return true;
}

void TypeAhead::forgetInputGivenAt(const QWindow *window)
{
    const auto given = std::remove_if(m_held.begin(), m_held.end(), [window](const Held &held) {
        return held.event && held.target && held.target.data() == window;
    });
    m_held.erase(given, m_held.end());
}

void TypeAhead::hold(QObject *watched, const QEvent *event)
{
    // Typed at a box: once it has gone, the window below it has the keyboard.
    const QWidget *window = windowOf(watched);
    QWidget *below = window && window->isModal() && window->parentWidget() ? window->parentWidget()->window() : nullptr;
    m_held.push_back(
        {++m_lastHeld, watched, QGuiApplication::focusWindow(), below, std::unique_ptr<QEvent>(event->clone()), {}, {}});
    if (const auto *mouse = dynamic_cast<const QMouseEvent *>(event))
        m_held.back().at = {mouse->position(), mouse->scenePosition(), mouse->globalPosition()};
}

QWidget *TypeAhead::keyWindow(const Held &held) const
{
    QWidget *window = held.target ? const_cast<QWidget *>(windowOf(held.target)) : nullptr;
    QWindow *focusNow = QGuiApplication::focusWindow();
    if (focusNow && (focusNow != held.focusWindow || !window || !window->isVisible())) {
        if (QWidget *w = widgetOfWindow(focusNow))
            window = w;
    }
    if ((!window || !window->isVisible()) && held.windowBelow)
        window = held.windowBelow;
    return window && window->isVisible() ? window : nullptr;
}

bool TypeAhead::waitsForKeyboard(const Held &held) const
{
    if (!held.event || !goesToTheKeyboard(held.event->type()))
        return false;
    QWidget *window = keyWindow(held);
    if (window) {
        // A box's answer has handed the keyboard to the window below: the
        // key goes there once the window system has given it (the focus
        // window's change brings the delivery back), with the focus box the
        // answer moved to and its selection in place, as typed a moment
        // later. A window hidden or deleted meanwhile is no longer waited for.
        const QWindow *focus = QGuiApplication::focusWindow();
        return m_keyboardComing && m_keyboardComing == window && m_keyboardComing->windowHandle()
               && focus != m_keyboardComing->windowHandle() && (!focus || !focus->isVisible());
    }
    // A step that hides the window with the keyboard and shows another in
    // its place (a page of the sheet: 印刷 for 受療者票) leaves the keyboard
    // with the hidden window until the window manager has handed it to the
    // shown one. A key typed behind the step's command, delivered meanwhile,
    // would find no window and be lost; typed a moment later, it reaches the
    // shown window. So it waits for the hand-over, which the focus window's
    // change brings back, for as long as a window that can take the keyboard
    // is shown: the hiding of the last one brings the delivery back too, and
    // with none left the key goes nowhere, as at rest.
    return std::any_of(m_windowsShown.cbegin(), m_windowsShown.cend(),
                       [](const QPointer<const QWidget> &w) { return takesKeyboard(w); });
}

bool TypeAhead::takesKeyboard(const QWidget *w)
{
    return w && w->isVisible() && w->isWindow() && w->windowType() != Qt::Desktop && w->windowType() != Qt::ToolTip
           && w->windowType() != Qt::SplashScreen && !w->testAttribute(Qt::WA_ShowWithoutActivating)
           && !(w->windowFlags() & Qt::WindowDoesNotAcceptFocus);
}

void TypeAhead::deliverOne(Held &held)
{
    if (held.action) {
        held.action();
        return;
    }
    QEvent *event = held.event.get();
    const QEvent::Type type = event->type();
    QObject *receiver = held.target;
    if (isKey(type) || type == QEvent::InputMethod) {
        // Typed at the window that had the focus then; where the step has
        // given the focus to another window of the program, or closed (or
        // deleted) the window they were typed at (a list closed by the key
        // before them, whose window the window system still sent them to),
        // the keys go to the window that has the focus now, as they would
        // have at rest.
        QWidget *window = keyWindow(held);
        if (!window)
            return;
        QWidget *to = QWidget::keyboardGrabber();
        if (!to && QApplication::activePopupWidget()) {
            QWidget *popup = QApplication::activePopupWidget();
            to = popup->focusWidget() ? popup->focusWidget() : popup;
        }
        if (!to)
            to = window->focusWidget() ? window->focusWidget() : window;
        receiver = to;
    } else if (!held.target) {
        return;
    } else if (held.target->isWidgetType()) {
        // A click goes where it was given, on the window as it stands now.
        if (!static_cast<QWidget *>(held.target.data())->isVisible())
            return;
    } else if (held.target->isWindowType()) {
        if (!static_cast<QWindow *>(held.target.data())->isVisible())
            return;
    }
    sendHeld(receiver, held);
}

void TypeAhead::sendHeld(QObject *receiver, Held &held)
{
    // A click made anew from where it was given: the copy held shares its
    // point with the pointer's, which each mouse event made since has moved.
    std::optional<QMouseEvent> click;
    QEvent *event = held.event.get();
    if (const auto *mouse = dynamic_cast<const QMouseEvent *>(event)) {
        // The press that comes with a double click's second click reaches no
        // widget (the double click does): the window takes it for nothing else.
        if (mouse->type() == QEvent::MouseButtonPress && (mouse->flags() & Qt::MouseEventCreatedDoubleClick))
            return;
        click.emplace(mouse->type(), held.at[0], held.at[1], held.at[2], mouse->button(), mouse->buttons(),
                      mouse->modifiers(), mouse->pointingDevice());
        click->setTimestamp(mouse->timestamp());
        event = &*click;
    }
    QEvent *const before = std::exchange(m_sending, event);
    const std::size_t baseBefore = std::exchange(m_dispatchBase, m_dispatch.size());
    beginReader(held.order);
    QCoreApplication::sendEvent(receiver, event);
    m_readers.pop_back();
    m_dispatchBase = baseBefore;
    m_sending = before;
}

} // namespace kb

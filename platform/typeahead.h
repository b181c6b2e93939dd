#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWindow>

#include <deque>
#include <functional>
#include <memory>

class QEvent;
class QWidget;

namespace kb {

// What a person types or clicks while a step runs is kept and delivered in
// order once the step has ended, to the window as it then stands, as a busy
// desktop program does: a receptionist who types the next field's digits
// right behind the ⏎ that loads a sheet finds them in that field. Never
// inside the step: there a key or click would start another step on
// connections the step is using or has not opened yet.
//
// A step takes its events through common/stepevents.h, which opens a pass
// for each of them. During a pass the person's input (keys, clicks, wheel,
// an input method's text) is held instead of delivered, except where it
// belongs to a window the step lets the person work (a preview it has
// shown) or to a box or dialog shown meanwhile, which waits in its own loop.
// A drag's drop cannot wait and is refused. Once the last pass of the step
// is over and the event loop the step ran from is back, the held input is
// delivered; what comes in before that is held behind it, so the order is
// the person's.
//
// The key or click that started the step, repeated while it runs (a second
// F12, a double click on 印刷), is not held: it would run the same command a
// second time, on a screen the person has not seen.
class TypeAhead : public QObject
{
public:
    // The one of the application; null without a QApplication.
    static TypeAhead *instance();

    // A pass of a step: takesInput says which windows take their input all
    // the same (none when empty).
    void beginPass(std::function<bool(const QWidget *window)> takesInput);
    void endPass();

    // Delivers what was held now, where the step is over and this is the
    // event loop it ran from; does nothing otherwise. For what is held
    // beside the input and handed on from that loop (a window's ×, a quit
    // request): the person's keys, typed before, come first.
    void deliverHeld();

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    bool event(QEvent *event) override;

private:
    explicit TypeAhead(QObject *parent);

    struct Pass
    {
        std::function<bool(const QWidget *window)> takesInput;
        QList<QPointer<const QWidget>> modalBefore;
    };
    struct Held
    {
        QPointer<QObject> target;
        QPointer<QWindow> focusWindow; // the window that had the focus as it came
        std::unique_ptr<QEvent> event;
    };
    // The input that started the step: its key, or the button it clicked.
    struct Trigger
    {
        int key = 0;
        int modifiers = 0;
        QPointer<QWidget> button;
    };

    bool takesNow(QObject *watched) const;
    bool isRepeatOfTrigger(QObject *watched, const QEvent *event);
    void noteTrigger(QObject *watched, const QEvent *event);
    void scheduleDelivery();
    void deliver();
    void deliverTaken();
    void deliverOne(Held held);

    std::deque<Pass> m_passes;
    std::deque<Held> m_held;
    int m_stepLevel = 0; // the event loop the step runs from
    int m_baseLevel = 0; // the one the held input is delivered from
    bool m_delivering = false;
    bool m_stepEnding = false; // from the step's last pass until the loop it ran from has taken a turn
    bool m_turnTaken = false;
    bool m_otherKeyHeld = false;
    Trigger m_last;
    Trigger m_trigger;
};

} // namespace kb

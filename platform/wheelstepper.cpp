#include "platform/wheelstepper.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

namespace kb {

namespace {

QString positionLabelName()
{
    return QStringLiteral("MouseWHEEL値");
}

QString scrollBarName()
{
    return QStringLiteral("VScroll");
}

} // namespace

// The filter sits on the application rather than on the dialog itself: wheel
// events go to the widget under the cursor (a list cell, the scroll bar), and
// only a filter that sees them before those widgets can turn every one of them
// into a step. Each stepper answers only for events inside its own dialog, so
// any number of dialogs can be hooked at once.
WheelStepper::WheelStepper(QWidget *dialog)
    : QObject(dialog)
    , m_dialog(dialog)
{
    setObjectName(QStringLiteral("WheelStepper"));
    qApp->installEventFilter(this);
}

WheelStepper::~WheelStepper()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QWidget *WheelStepper::dialog() const
{
    return m_dialog;
}

int WheelStepper::steppedPosition(int position, int wheelDelta, int maximum)
{
    const int top = qMax(1, maximum);
    if (wheelDelta < 0) {
        if (position < maximum)
            ++position;
    } else if (position > 1) {
        --position;
    }
    // A label that held nothing usable (or a list that shrank) is brought back
    // into the list.
    return qBound(1, position, top);
}

bool WheelStepper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_dialog && !m_dialog->isAncestorOf(widget))
        return false;

    auto *label = m_dialog->findChild<QLabel *>(positionLabelName());
    auto *scrollBar = m_dialog->findChild<QScrollBar *>(scrollBarName());
    if (!label || !scrollBar)
        return false;

    const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
    if (delta != 0) {
        // Touchpads send events that start and end a gesture with no vertical
        // distance at all; those must not count as a step up.
        const int position = steppedPosition(label->text().trimmed().toInt(), delta,
                                             scrollBar->maximum());
        label->setText(QString::number(position));
        emit positionStepped(position);
    }
    event->accept();
    return true;
}

WheelStepper *HookMouseWheel(QWidget *dialog)
{
    if (!dialog)
        return nullptr;
    if (auto *existing = dialog->findChild<WheelStepper *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new WheelStepper(dialog);
}

void UnhookMouseWheel(QWidget *dialog)
{
    if (!dialog)
        return;
    const QList<WheelStepper *> steppers =
        dialog->findChildren<WheelStepper *>(QString(), Qt::FindDirectChildrenOnly);
    for (WheelStepper *stepper : steppers)
        delete stepper;
}

} // namespace kb

#pragma once

#include <QObject>

class QWidget;

namespace kb {

// Mouse-wheel stepping of a list dialog. Each wheel event inside the dialog is
// one step of the dialog's hidden position label `MouseWHEEL値`, kept within 1
// and the maximum of the dialog's scroll bar `VScroll`: toward the user one
// record down, away from the user one record up. The wheel event is consumed,
// so the scroll bar never moves on its own; the dialog follows the label by
// connecting to positionStepped (or by reading the label).
class WheelStepper : public QObject
{
    Q_OBJECT

public:
    explicit WheelStepper(QWidget *dialog);
    ~WheelStepper() override;

    QWidget *dialog() const;

    // The step rule on its own: position after one wheel step of the given
    // vertical delta (negative: toward the user) with the scroll maximum.
    static int steppedPosition(int position, int wheelDelta, int maximum);

signals:
    // Sent after every wheel step, also when the position stayed the same.
    void positionStepped(int position);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_dialog;
};

// Starts wheel stepping on dialog (once; a second call returns the same
// stepper). The stepper lives as long as the dialog or until unhooked.
WheelStepper *HookMouseWheel(QWidget *dialog);

// Stops wheel stepping on dialog; does nothing when it is not hooked.
void UnhookMouseWheel(QWidget *dialog);

} // namespace kb

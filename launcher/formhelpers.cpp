/*
 * Supplies the menu buttons, labels, grid positions and Enter handling for the launcher's windows.
 * A menu button is checkable, and its checked state drives the action: a click or Enter checks it,
 * onPressed() runs the action on that change, and the action has to call release() before the
 * button can start it again. Enter is caught by an event filter that onEnter() installs on the
 * widget. Both routes run their action through runCommand().
 */
#include "launcher/formhelpers.h"

#include "common/command.h"
#include "common/windowplacement.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace kb::launcher {

namespace {

class EnterFilter : public QObject
{
public:
    EnterFilter(QObject *parent, std::function<void()> action) : QObject(parent), m_action(std::move(action)) {}

protected:
    // Return and the keypad's Enter are both handled. The key press is swallowed even when the
    // widget is disabled, so neither the widget nor its dialog acts on it as well.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                auto *widget = qobject_cast<QWidget *>(watched);
                if (widget && widget->isEnabled())
                    runCommand(m_action);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

// A push button whose caption wraps onto more lines when it does not fit, so
// a long caption stays whole in the form's button size.
class WrappingButton : public QPushButton
{
public:
    WrappingButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
    {
        setProperty("wordWrap", true); // the layout check judges the caption by its lines
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The caption gets the button's area less 6 pixels at each side and 2 at top and bottom: a
        // button 100 pixels wide leaves 88. A caption that fits on one line is painted the normal
        // way.
        const QRect inner = rect().adjusted(6, 2, -6, -2);
        if (fontMetrics().horizontalAdvance(text()) <= inner.width()) {
            QPushButton::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style draws the button without its text, as the wrapped caption is drawn separately
        // below; otherwise both would appear on top of each other.
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
        // The palette picks the colour group for the widget's current state, so a disabled button
        // gets its own caption colour here too.
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, text());
    }
};

} // namespace

namespace {

// The menus' two button columns, in twips.
const int MenuColumnLeft = 345;
// Spans both columns and the gap between them: two buttons of 3660 take 7320, which leaves 360 for
// the gap.
const int MenuColumnsWidth = 7680;
const int MenuButtonWidth = 3660;
const int MenuButtonHeight = 645;
// Measured from the top of one row to the top of the next, so 195 twips stay free below each
// button.
const int MenuRowPitch = 840;

} // namespace

void setUpMenuWindow(QWidget *window)
{
    window->setAutoFillBackground(true);
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, bgrColor(0x804000));
    window->setPalette(pal);
    window->move(0, 0);
}

void setMenuWindowSize(QWidget *window)
{
    setWholeSize(window, QSize(twips(8370), twips(9630)));
}

// The right column is aligned to the right edge of the grid: 345 + 7680 - 3660 puts its left side
// at 4365. Row 1 lies at firstRowTop itself; with a top of 1000, row 2 starts at 1840.
QRect menuCell(int firstRowTop, int row, bool right)
{
    const int left = right ? MenuColumnLeft + MenuColumnsWidth - MenuButtonWidth : MenuColumnLeft;
    return twipsRect(left, firstRowTop + (row - 1) * MenuRowPitch, MenuButtonWidth, MenuButtonHeight);
}

QRect menuWideCell(int firstRowTop, int row)
{
    return twipsRect(MenuColumnLeft, firstRowTop + (row - 1) * MenuRowPitch, MenuColumnsWidth, MenuButtonHeight);
}

QPushButton *makeMenuButton(QWidget *parent, const QString &objectName, const QString &caption, const QRect &rect,
                            const QColor &textColor, int pointSize, bool enterPresses)
{
    auto *button = new WrappingButton(caption, parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setGeometry(rect);
    button->setAutoDefault(false);
    QFont font = button->font();
    font.setBold(true);
    font.setPointSize(pointSize);
    button->setFont(font);
    // A disabled button (the roll-over outside the latest month) must look
    // disabled: its caption goes grey instead of keeping its colour.
    const QColor greyText = bgrColor(0x808080);
    // The colours are set twice because WrappingButton reads the palette when it draws a wrapped
    // caption, while the style sheet colours captions drawn by the style. Change both together.
    QPalette palette = button->palette();
    palette.setColor(QPalette::Active, QPalette::ButtonText, textColor);
    palette.setColor(QPalette::Inactive, QPalette::ButtonText, textColor);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, greyText);
    button->setPalette(palette);
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; } QPushButton:disabled { color: %2; }")
                              .arg(textColor.name(), greyText.name()));
    // Checking a button that is already checked emits no signal, so another Enter before release()
    // does not start the action twice.
    if (enterPresses)
        onEnter(button, [button] { button->setChecked(true); });
    return button;
}

void onPressed(QPushButton *button, std::function<void()> action)
{
    // Unchecking is ignored here, so a click on a button that was never released only lets it up
    // and runs nothing. With the button as context, the connection ends when the button is
    // destroyed.
    QObject::connect(button, &QAbstractButton::toggled, button, [action = std::move(action)](bool pressed) {
        if (pressed)
            runCommand(action);
    });
}

void release(QPushButton *button)
{
    if (!button)
        return;
    // With signals blocked, nothing connected to the button hears of the change. A null button is
    // accepted and ignored.
    const QSignalBlocker blocker(button);
    button->setChecked(false);
}

void onEnter(QWidget *widget, std::function<void()> action)
{
    // The widget owns the filter. Qt asks the filter installed last first, and this one swallows
    // Enter, so a second onEnter() on the same widget replaces the earlier action in effect.
    widget->installEventFilter(new EnterFilter(widget, std::move(action)));
}

QLabel *makeLabel(QWidget *parent, const QString &objectName, const QString &text, const QRect &rect, int pointSize,
                  bool bold, Qt::Alignment alignment, const QColor &color)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setGeometry(rect);
    label->setAlignment(alignment);
    QFont font = label->font();
    font.setPointSize(pointSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(color.name()));
    return label;
}

} // namespace kb::launcher

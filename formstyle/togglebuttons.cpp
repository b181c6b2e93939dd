/*
 * Builds checkable push buttons and ties their caption, weight and colour to the ticked state.
 * Buttons are created unticked; the caller sets the value and then attaches a rule, which paints
 * the current state. Later changes arrive through the toggled signal.
 */
#include "formstyle/togglebuttons.h"

#include "common/formparts.h"

#include <QApplication>
#include <QPushButton>

namespace kb::formstyle {

namespace {

void setLook(QPushButton *button, bool bold, const QColor &colour)
{
    QFont f = button->font();
    f.setBold(bold);
    button->setFont(f);
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, colour);
    button->setPalette(p);
}

QColor systemButtonText()
{
    return QApplication::palette().color(QPalette::ButtonText);
}

} // namespace

QPushButton *makeToggleButton(QWidget *parent, const QString &objectName, const QString &caption, int left, int top,
                              int width, int height)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    // Keeps Enter in a dialog from pressing the button as its default.
    button->setAutoDefault(false);
    button->setGeometry(twipsRect(left, top, width, height));
    QFont f = button->font();
    f.setFamily(ipaFontFamily(QStringLiteral("ＭＳ Ｐゴシック")));
    button->setFont(f);
    return button;
}

void applyToggleRule(QPushButton *button)
{
    const auto rule = [button](bool ticked) {
        button->setText(ticked ? QStringLiteral("データ") : QStringLiteral("標準"));
        setLook(button, ticked, ticked ? bgrColor(0xC00000) : systemButtonText());
    };
    QObject::connect(button, &QPushButton::toggled, button, rule);
    // Connecting paints nothing by itself, so the rule runs once for the present value.
    rule(button->isChecked());
}

void makeExclusivePair(QPushButton *a, QPushButton *b, unsigned colour)
{
    const QColor chosen = bgrColor(colour);
    const auto connectRule = [chosen](QPushButton *self, QPushButton *other) {
        QObject::connect(self, &QPushButton::toggled, self, [self, other, chosen](bool ticked) {
            if (ticked) {
                setLook(self, true, chosen);
                // Painted here because setChecked(false) emits nothing if the other is already
                // unticked. That also ends the mutual calls.
                setLook(other, false, systemButtonText());
                other->setChecked(false);
            } else {
                setLook(self, false, systemButtonText());
                other->setChecked(true); // runs the other's rule when it was not ticked yet
            }
        });
    };
    connectRule(a, b);
    connectRule(b, a);
    // With neither ticked, both stay so until the first change.
    if (a->isChecked())
        setLook(a, true, chosen);
    else if (b->isChecked())
        setLook(b, true, chosen);
}

} // namespace kb::formstyle

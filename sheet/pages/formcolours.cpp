/*
 * Reads and sets field colours through each widget's palette. Text boxes and lists carry their
 * back colour in another palette role than labels and buttons, so setter and getter both ask
 * usesBase() and stay in agreement.
 */
#include "sheet/pages/formcolours.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

namespace kb::sheet {

namespace {

bool usesBase(const QWidget *w)
{
    return !qobject_cast<const QLabel *>(w) && !qobject_cast<const QAbstractButton *>(w);
}

} // namespace

QColor windowColour() { return QApplication::palette().color(QPalette::Active, QPalette::Base); }
QColor windowTextColour() { return QApplication::palette().color(QPalette::Active, QPalette::WindowText); }

void setBackColour(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    if (usesBase(w)) {
        p.setColor(QPalette::Base, colour);
    } else {
        p.setColor(QPalette::Window, colour);
        p.setColor(QPalette::Button, colour);
        // A label does not paint its own background by default, so the colour would not show
        // without this.
        w->setAutoFillBackground(true);
    }
    w->setPalette(p);
}

QColor backColour(const QWidget *w)
{
    return w->palette().color(QPalette::Active, usesBase(w) ? QPalette::Base : QPalette::Window);
}

void setTextColour(QWidget *w, const QColor &colour)
{
    // Works on a copy of the widget's palette, so its other colours are kept; the three roles
    // cover labels, buttons and text boxes.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::ButtonText, colour);
    p.setColor(QPalette::Text, colour);
    w->setPalette(p);
}

QColor textColour(const QWidget *w) { return w->palette().color(QPalette::Active, QPalette::WindowText); }

} // namespace kb::sheet

#pragma once

class QPushButton;
class QString;
class QWidget;

// The check boxes drawn as buttons of the form-style window and their display
// rules. Each rule runs on every change of the value, by a click or from code.
namespace kb::formstyle {

// A checkable button with the window's font.
QPushButton *makeToggleButton(QWidget *parent, const QString &objectName, const QString &caption, int left, int top,
                              int width, int height);

// The toggle rule of the insurance grid: ticked "データ", bold, &HC00000;
// unticked "標準", plain, the system's button-text colour.
void applyToggleRule(QPushButton *button);

// The pair rule: exactly one of a and b is ticked. The ticked one turns bold
// in the colour (&HBBGGRR), the other plain; unticking one ticks the other,
// so a click on the ticked box moves the choice.
void makeExclusivePair(QPushButton *a, QPushButton *b, unsigned colour);

} // namespace kb::formstyle

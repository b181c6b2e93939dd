#pragma once

#include "common/formparts.h"

#include <QColor>
#include <QPushButton>
#include <QRect>

#include <functional>

class QLabel;

namespace kb::launcher {

// The frame the main and master-data menus share: their background and the
// top-left corner of the screen.
void setUpMenuWindow(QWidget *window);
// Gives a menu, once its controls are made, its size as the whole window.
void setMenuWindowSize(QWidget *window);
// A button of the menus' two columns, rows counted from 1 below firstRowTop
// (twips), and a button across both columns.
QRect menuCell(int firstRowTop, int row, bool right);
QRect menuWideCell(int firstRowTop, int row);

// A menu button: a check box drawn as a push button. A click or Enter puts it
// into the pressed state, which runs the action once; the action ends by
// releasing it (see release()). A value set from code runs the action the same
// way. Enter on a disabled button does nothing.
QPushButton *makeMenuButton(QWidget *parent, const QString &objectName, const QString &caption, const QRect &rect,
                            const QColor &textColor, int pointSize = 12, bool enterPresses = true);

// Connects the action of a menu button: run only on the pressed state, as a
// command (common/command.h).
void onPressed(QPushButton *button, std::function<void()> action);

// Puts a menu button back into the released state without acting again.
void release(QPushButton *button);

// Makes Enter on widget run `action` as a command (used for the exit buttons
// and the lists of the dialogs, whose Enter moves on).
void onEnter(QWidget *widget, std::function<void()> action);

// A white label on the menu's background.
QLabel *makeLabel(QWidget *parent, const QString &objectName, const QString &text, const QRect &rect,
                  int pointSize, bool bold, Qt::Alignment alignment, const QColor &color = Qt::white);

} // namespace kb::launcher

#pragma once

#include <QMetaObject>

#include <functional>

class QAbstractButton;
class QAction;
class QObject;
class QWidget;

namespace kb {

// The one way a window connects a command a person starts: a button, a menu
// item or shortcut, a key its key handler takes (F12, F1, ⏎ in an ID box).
// The command runs as a step (common/step.h) whatever it does, a load, a
// save, a print, a preview or the start of another program: the same command
// given again meanwhile (a double click, a key repeated) runs nothing, what
// else is typed or clicked meanwhile acts once the command is over, as typed
// after it, and a close given meanwhile waits in its place. A window never
// connects a button's click or an action's trigger itself: a command
// connected here cannot run outside its step.

// The button's click (by the mouse, or Space on it) runs handler.
QMetaObject::Connection onClick(QAbstractButton *button, QObject *context, std::function<void()> handler);

// The action's trigger (its menu item, its shortcut) runs handler.
QMetaObject::Connection onTrigger(QAction *action, QObject *context, std::function<void()> handler);

// A key a window's key handler takes as a command (F12, F1, ⏎ in an ID box):
// runs handler, as the connections above run theirs.
void runCommand(const std::function<void()> &handler);

// The button that closes window (終了, Esc): its click closes the window as
// its title bar's × does. No step: the close itself waits for any step under
// way, and for what was typed before it.
QMetaObject::Connection onCloseClick(QAbstractButton *button, QWidget *window);

// A button or action that changes what the screen shows, and no more: not a
// command (a tick on a day, a page on in a preview). Each click is a change
// of its own, two clicks two changes. handler gets the button's checked
// state after the click.
QMetaObject::Connection onChange(QAbstractButton *button, QObject *context, std::function<void(bool checked)> handler);
QMetaObject::Connection onChange(QAction *action, QObject *context, std::function<void()> handler);

} // namespace kb

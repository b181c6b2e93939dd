#pragma once

#include "platform/database.h"

#include <QString>

#include <functional>

class QWidget;

namespace kb {

class WindowRegistry;

// The start-up steps the master programs share: the opening of the window
// (openProgramWindow: placed, shown, the install folder and the month folder),
// then the month database, each step announced through status. A failure
// shows its box (a database failure as a critical box titled caption, with
// the engine's text) and ends the program through fatalExit(); the result is
// then false.
bool openStartupMonth(Database &month, QWidget *window, const QString &caption,
                      const std::function<void(const QString &)> &status);

// A start-up failure: the critical box titled `title` with the text, then the
// program's end through fatalExit().
void failProgramStart(const QString &text, const QString &title, QWidget *window);

// Announces the program's caption; when a live program already holds it,
// shows runningText titled "ロードエラー" and returns false.
bool announceSingleInstance(WindowRegistry &registry, const QString &caption, const QString &runningText,
                            QWidget *parent);

} // namespace kb

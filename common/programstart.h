#pragma once

#include "platform/database.h"

#include <QString>

#include <functional>
#include <optional>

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

// The opening of the programs that work on an institution's sheets: the
// window (openProgramWindow), [PERSON] NO, then the month and the work
// database, each step announced through status. nullopt when the program is
// ending: a missing or malformed key has shown its box and called fatalExit();
// a database failure is handed to onDbError with the engine's text (it shows
// its box and ends the program).
struct SheetProgramStart
{
    QString monthFolder;
    qint64 institutionId = 0;
};
std::optional<SheetProgramStart> openSheetProgramDatabases(QWidget *window, Database &month, Database &work,
                                                           const std::function<void(const QString &)> &status,
                                                           const std::function<void(const QString &)> &onDbError);

// A start-up failure: the critical box titled `title` with the text, then the
// program's end through fatalExit().
void failProgramStart(const QString &text, const QString &title, QWidget *window);

// Announces the program's caption; when a live program already holds it,
// shows runningText titled "ロードエラー" and returns false.
bool announceSingleInstance(WindowRegistry &registry, const QString &caption, const QString &runningText,
                            QWidget *parent);

// The database-error box of the master and settings programs: "エラーが発生
// しました。更新処理を中断します。" CR "【エラー内容】" and the engine's text,
// titled "エラー".
void showUpdateErrorBox(const QString &engineText, QWidget *parent);

} // namespace kb

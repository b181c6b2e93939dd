#pragma once

#include "common/apppaths.h"
#include "platform/database.h"
#include "platform/dbfailure.h"
#include "platform/messageservice.h"

#include <QApplication>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// What every test of a program's window needs around it: scripted message
// boxes, the program's end counted instead of done, and windows started as
// the program starts its own.
namespace kb::test {

// Scripts the message boxes and counts the program's ends for its lifetime.
class ScriptedProgram
{
public:
    ScriptedProgram()
    {
        MessageService::reset();
        MessageService::setScripted(true);
        setFatalExitHandler([this] { ++fatalExits; });
    }
    ~ScriptedProgram()
    {
        setFatalExitHandler({});
        MessageService::reset();
    }
    ScriptedProgram(const ScriptedProgram &) = delete;
    ScriptedProgram &operator=(const ScriptedProgram &) = delete;

    // The texts and the titles of the boxes shown so far, in order.
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const MessageRequest &r : MessageService::shown())
            texts.append(r.text);
        return texts;
    }
    QStringList messageTitles() const
    {
        QStringList titles;
        for (const MessageRequest &r : MessageService::shown())
            titles.append(r.title);
        return titles;
    }

    int fatalExits = 0;
};

// Builds a window, runs its start-up and makes it the active window; nullptr
// when its start-up ended the program, whose window then goes as the program
// would (its registration with it). The window is kept in `windows`.
template<typename Window, typename... Args>
Window *startWindow(std::vector<std::unique_ptr<Window>> &windows, Args &&...args)
{
    windows.push_back(std::make_unique<Window>(std::forward<Args>(args)...));
    Window *w = windows.back().get();
    if (!w->start()) {
        windows.pop_back();
        return nullptr;
    }
    QApplication::setActiveWindow(w);
    if (!QTest::qWaitForWindowActive(w))
        ADD_FAILURE() << "the window did not become active";
    return w;
}

// Another program in the middle of a write of the work database (a print
// filling its tables): a write transaction with `write` done, held on a
// connection of its own for the object's life. Meanwhile a statement of this
// program waits 50 ms for a lock, not 5 s, so that a step that would wait on
// the other program fails at once.
class OtherProgramsWorkWrite
{
public:
    explicit OtherProgramsWorkWrite(const QString &write)
    {
        m_db.open(appPaths().WorkDbPath);
        m_held.emplace(m_db);
        m_db.exec(write);
        setBusyWaitLimit(50);
    }
    ~OtherProgramsWorkWrite() { setBusyWaitLimit(5000); }
    OtherProgramsWorkWrite(const OtherProgramsWorkWrite &) = delete;
    OtherProgramsWorkWrite &operator=(const OtherProgramsWorkWrite &) = delete;

private:
    Database m_db;
    std::optional<WriteTransaction> m_held;
};

// A double click on widget as the window system gives it: two clicks at its
// middle through its window, the second within the double-click interval,
// which the application makes a double click of. The command the first click
// starts has run by the second.
inline void doubleClick(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval - 10;
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
}

// The objectName of the control that has the focus ("" for none).
inline QString focusName()
{
    QWidget *w = QApplication::focusWidget();
    return w ? w->objectName() : QString();
}

} // namespace kb::test

/*
 * Connects buttons and actions to their handlers by two routes: commands pass through
 * runCommand(), which holds a Step around the handler, while closes and plain display changes run
 * directly with no Step.
 */
#include "common/command.h"

#include "common/step.h"

#include <QAbstractButton>
#include <QAction>
#include <QPointer>
#include <QWidget>

#include <utility>

namespace kb {

void runCommand(const std::function<void()> &handler)
{
    // Named, so that it lives until handler() has returned or thrown; an unnamed temporary would
    // end before the handler began.
    const Step step;
    handler();
}

QMetaObject::Connection onClick(QAbstractButton *button, QObject *context, std::function<void()> handler)
{
    // With context as the receiver, Qt drops the connection when context is destroyed.
    return QObject::connect(button, &QAbstractButton::clicked, context,
                            [handler = std::move(handler)] { runCommand(handler); });
}

QMetaObject::Connection onTrigger(QAction *action, QObject *context, std::function<void()> handler)
{
    return QObject::connect(action, &QAction::triggered, context,
                            [handler = std::move(handler)] { runCommand(handler); });
}

QMetaObject::Connection onCloseClick(QAbstractButton *button, QWidget *window)
{
    return QObject::connect(button, &QAbstractButton::clicked, window, [window] { window->close(); });
}

QMetaObject::Connection onChange(QAbstractButton *button, QObject *context, std::function<void(bool checked)> handler)
{
    return QObject::connect(button, &QAbstractButton::clicked, context, std::move(handler));
}

QMetaObject::Connection onChange(QAction *action, QObject *context, std::function<void()> handler)
{
    // The wrapper drops the checked argument of triggered, which this handler does not take.
    return QObject::connect(action, &QAction::triggered, context, [handler = std::move(handler)] { handler(); });
}

} // namespace kb

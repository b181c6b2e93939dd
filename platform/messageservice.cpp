#include "platform/messageservice.h"

#include "platform/typeahead.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QTimer>

#include <cstdio>

namespace kb {

namespace {

struct ServiceState
{
    bool scripted = qEnvironmentVariable("KERBORA_SCRIPTED_MESSAGES") == QLatin1String("1");
    // A program run by a test in its own process says what it would have shown.
    bool echo = scripted;
    QQueue<MsgResult> answers;
    std::function<MsgResult(const MessageRequest &)> responder;
    QList<MessageRequest> shown;
};

ServiceState &state()
{
    static ServiceState s;
    return s;
}

QList<MsgResult> buttonResults(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return {MsgResult::Ok};
    case MsgButtons::OkCancel:
        return {MsgResult::Ok, MsgResult::Cancel};
    case MsgButtons::YesNo:
        return {MsgResult::Yes, MsgResult::No};
    case MsgButtons::YesNoCancel:
        return {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
    case MsgButtons::RetryCancel:
        return {MsgResult::Retry, MsgResult::Cancel};
    case MsgButtons::AbortRetryIgnore:
        return {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore};
    }
    return {MsgResult::Ok};
}

// A default button outside the range of the buttons falls back to the first.
MsgResult defaultResult(const MessageRequest &request)
{
    const QList<MsgResult> results = buttonResults(request.buttons);
    const int index = request.defaultButton - 1;
    if (index < 0 || index >= results.size())
        return results.first();
    return results.at(index);
}

QMessageBox::StandardButton toStandard(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    case MsgResult::Retry:
        return QMessageBox::Retry;
    case MsgResult::Abort:
        return QMessageBox::Abort;
    case MsgResult::Ignore:
        return QMessageBox::Ignore;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon toIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

MsgResult showBox(const MessageRequest &request, QWidget *parent)
{
    const QList<MsgResult> results = buttonResults(request.buttons);
    QMessageBox box(toIcon(request.icon), request.title, request.text, QMessageBox::NoButton,
                    parent);
    QList<QAbstractButton *> buttons;
    for (MsgResult result : results)
        buttons.append(box.addButton(toStandard(result)));
    box.setDefaultButton(qobject_cast<QPushButton *>(
        buttons.at(results.indexOf(defaultResult(request)))));
    if (request.onTop) {
        // A window that stays on top is placed above those that were there
        // before it; raised once shown, for a desktop that does not.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    // A box's loop as the program runs it: reading the keys typed behind the
    // key that brought it (platform/typeahead.h).
    TypeAhead::runBoxLoop([&box] { box.exec(); });

    QAbstractButton *clicked = box.clickedButton();
    const qsizetype index = buttons.indexOf(clicked);
    if (index >= 0)
        return results.at(index);
    // Closed without a button (only possible when there is an escape button):
    // Cancel where there is one, else the single button.
    if (results.contains(MsgResult::Cancel))
        return MsgResult::Cancel;
    if (results.contains(MsgResult::No))
        return MsgResult::No;
    return results.last();
}

// The program's own windows when a box comes, so that a test of a process can
// tell what the box stood over: each top-level window the window system has
// been given (shown now, or shown once and hidden), by its title.
QString programWindows()
{
    QStringList windows;
    for (const QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() && !window->testAttribute(Qt::WA_WState_Created))
            continue;
        const QString name = !window->windowTitle().isEmpty() ? window->windowTitle()
                             : !window->objectName().isEmpty() ? window->objectName()
                                                                : QString::fromUtf8(window->metaObject()->className());
        windows.append(name + (window->isVisible() ? QStringLiteral(" (shown)") : QStringLiteral(" (hidden)")));
    }
    return windows.isEmpty() ? QStringLiteral("(none)") : windows.join(QStringLiteral(", "));
}

} // namespace

MsgResult MessageService::show(const QString &text, const QString &title, MsgIcon icon,
                               MsgButtons buttons, int defaultButton, QWidget *parent)
{
    MessageRequest request;
    request.text = text;
    request.title = title;
    request.icon = icon;
    request.buttons = buttons;
    request.defaultButton = defaultButton;
    return show(request, parent);
}

MsgResult MessageService::show(const MessageRequest &request, QWidget *parent)
{
    ServiceState &s = state();
    if (!s.scripted)
        return showBox(request, parent);

    s.shown.append(request);
    if (s.echo) {
        QString line = request.title + QStringLiteral(": ") + request.text;
        line.replace(QLatin1String("\r\n"), QLatin1String(" / "));
        std::fprintf(stderr, "message: %s\n", line.toUtf8().constData());
        std::fprintf(stderr, "windows at the box: %s\n", programWindows().toUtf8().constData());
    }
    if (s.responder)
        return s.responder(request);
    if (!s.answers.isEmpty())
        return s.answers.dequeue();
    return defaultResult(request);
}

void MessageService::setScripted(bool scripted)
{
    state().scripted = scripted;
}

bool MessageService::isScripted()
{
    return state().scripted;
}

void MessageService::queueAnswer(MsgResult answer)
{
    state().answers.enqueue(answer);
}

void MessageService::setResponder(std::function<MsgResult(const MessageRequest &)> responder)
{
    state().responder = std::move(responder);
}

QList<MessageRequest> MessageService::shown()
{
    return state().shown;
}

MessageRequest MessageService::lastShown()
{
    const ServiceState &s = state();
    return s.shown.isEmpty() ? MessageRequest() : s.shown.last();
}

void MessageService::clearShown()
{
    state().shown.clear();
}

void MessageService::reset()
{
    ServiceState &s = state();
    s.scripted = true;
    s.answers.clear();
    s.responder = nullptr;
    s.shown.clear();
}

} // namespace kb

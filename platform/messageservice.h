#pragma once

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace kb {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

struct MessageRequest
{
    QString text;
    QString title;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int defaultButton = 1; // 1-based position among the buttons
    // Shown above every window, those of other programs that stay on top
    // too: the box of a copy refused because the program runs already, which
    // may keep its window above all others.
    bool onTop = false;
};

// Every message box and question of the system goes through here.
// Tests switch to scripted mode: nothing is shown, every request is recorded,
// and answers come from the queue (or from the default button when it is empty).
class MessageService
{
public:
    static MsgResult show(const QString &text, const QString &title, MsgIcon icon = MsgIcon::None,
                          MsgButtons buttons = MsgButtons::Ok, int defaultButton = 1,
                          QWidget *parent = nullptr);
    static MsgResult show(const MessageRequest &request, QWidget *parent = nullptr);

    // --- scripting for tests ---
    static void setScripted(bool scripted);
    static bool isScripted();
    static void queueAnswer(MsgResult answer);
    // Called for each request in scripted mode before the queue is consulted;
    // return std::nullopt-like behaviour by returning MsgResult of choice.
    static void setResponder(std::function<MsgResult(const MessageRequest &)> responder);
    static QList<MessageRequest> shown();
    static MessageRequest lastShown();
    static void clearShown();
    static void reset(); // back to scripted state with empty queue, log and responder
};

} // namespace kb

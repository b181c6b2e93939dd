#include "common/programs.h"

#include "common/step.h"
#include "platform/messageservice.h"
#include "platform/waitcursor.h"
#include "platform/windowregistry.h"

// The launcher's hand-overs and its close, which wait for the other programs
// to end as a step: apart from the rest of the programs' list, which the
// set-up tool reads without a window.
namespace kb {

namespace {

struct SubProgramsQuit
{
    QStringList left;  // the captions of those still running after the wait
    bool interrupted;  // the menu itself was asked to quit, or closed, meanwhile
};

// Asks every running sub-program to quit and waits for them to end.
SubProgramsQuit quitSubPrograms(const QString &installFolder)
{
    // One look at them all: a request goes only where a program runs, and
    // one whose socket file was just deleted is waited for together with the rest.
    // The wait is a step like any other: what is typed meanwhile acts after
    // it, and a close given meanwhile comes in its place among the keys; the
    // menu is going away all the same.
    WaitCursor busy;
    const Step waiting;
    QuitAndWait quit(installFolder, subProgramCaptions(), SubProgramEndWaitMs);
    const QStringList left = quit.waitForEnd();
    return {left, Step::closeComing()};
}

} // namespace

void showStillRunning(const QStringList &captions, const QString &then, const QString &title, QWidget *parent)
{
    MessageRequest box;
    box.text = QStringLiteral("次のプログラムが終了していません。\r\n%1\r\n%2").arg(programLines(captions), then);
    box.title = title;
    box.icon = MsgIcon::Exclamation;
    box.onTop = true;
    MessageService::show(box, parent);
}

bool CloseSubPrograms(const QString &installFolder, QWidget *parent)
{
    const QStringList left = quitSubPrograms(installFolder).left;
    if (left.isEmpty())
        return true;
    showStillRunning(left, QStringLiteral("それぞれのプログラムを閉じてください。"), QStringLiteral("終了エラー"), parent);
    return false;
}

bool handOverToProgram(const QString &installFolder, const ProgramInfo &program, const QString &question,
                       const QString &title, QWidget *parent)
{
    const MsgResult answer =
        MessageService::show(question, title, MsgIcon::Question, MsgButtons::OkCancel, 1, parent);
    if (answer != MsgResult::Ok)
        return false;
    // The running programs are asked to quit (and end without saving) only
    // when there is a program to hand over to.
    if (!isInstalled(installFolder, program, parent))
        return false;
    const SubProgramsQuit quit = quitSubPrograms(installFolder);
    // The menu closes on the request, or the close from its title bar, that
    // came meanwhile, once this handler has returned: nothing is started
    // beside a menu that is going away.
    if (quit.interrupted)
        return false;
    if (!quit.left.isEmpty()) {
        showStillRunning(quit.left, QStringLiteral("それぞれのプログラムを閉じてから、もう一度実行してください。"),
                         title, parent);
        return false;
    }
    return startMenuProgram(installFolder, program, parent);
}

} // namespace kb

#include "common/programstart.h"

#include "common/apppaths.h"
#include "common/busywaitview.h"
#include "common/closeafterdialogs.h"
#include "common/formparts.h"
#include "common/halfdone.h"
#include "common/installationguard.h"
#include "common/monthdb.h"
#include "common/printfolders.h"
#include "common/programs.h"
#include "common/scriptedinput.h"
#include "common/step.h"
#include "common/updatemark.h"
#include "platform/typeahead.h"
#include "platform/messageservice.h"
#include "platform/registryfolders.h"
#include "platform/runtimefolder.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QWidget>

namespace kb {

namespace {

// The refusal of a second copy, shown above the running copy's windows (the
// updater's stays above all others).
void showRunningBox(const QString &runningText)
{
    MessageRequest request;
    request.text = runningText;
    request.title = QStringLiteral("ロードエラー");
    request.icon = MsgIcon::Exclamation;
    request.onTop = true;
    MessageService::show(request);
}

QString placeFaultText(PlaceFault fault)
{
    switch (fault) {
    case PlaceFault::NotOwn:
        return QStringLiteral("作成できないか、他のユーザーのものです");
    case PlaceFault::TooLong:
        return QStringLiteral("パスが長すぎます");
    case PlaceFault::NoFile:
        return QStringLiteral("書き込めません");
    case PlaceFault::NoSocket:
    case PlaceFault::None: // taken by the probe, refused by the registration
        return QStringLiteral("ソケットを作成できません");
    }
    return {};
}

// Says that no registration can be made, naming each place tried and why it took none.
void showNoRegistry(const QList<RegistryPlace> &places)
{
    QStringList lines;
    for (const RegistryPlace &place : places)
        lines.append(QStringLiteral("%1（%2）").arg(QDir::toNativeSeparators(place.folder), placeFaultText(place.fault)));
    MessageService::show(QStringLiteral("起動中のプログラムを記録するフォルダを使用できません。\r\n"
                                        "次のフォルダはどれも使用できません。\r\n%1\r\n"
                                        "プログラムを起動できません。")
                             .arg(lines.join(QStringLiteral("\r\n"))),
                         QStringLiteral("ロードエラー"), MsgIcon::Critical);
}

// Says that another process holds the lock of the program's registration,
// naming it: one that is stopped (frozen while it registered, or held in a
// debugger) or that has not let go within the start's wait.
void showLockHeld(const RegistrationLockHolder &holder)
{
    const QString file = QDir::toNativeSeparators(holder.lockFile);
    // One this process cannot number (another PID namespace's) is found by
    // its file, from where it runs.
    const QString process = lockHolderProcess(holder).value_or(
        QStringLiteral("不明（ここからは番号が分かりません。そのプロセスが動いている側で %1 を実行すると、その番号が分かります）")
            .arg(lockHolderFinder(holder.lockFile)));
    const QString text =
        holder.stopped
            ? QStringLiteral("起動中のプログラムを記録するファイルを、停止しているプロセスが使用しています。\r\n"
                             "プロセス番号：%1\r\nファイル：%2\r\n"
                             "そのプロセスを再開するか終了してから、もう一度起動してください。\r\n"
                             "プログラムを起動できません。")
            : QStringLiteral("起動中のプログラムを記録するファイルを、ほかのプロセスが使用したままです。\r\n"
                             "プロセス番号：%1\r\nファイル：%2\r\n"
                             "そのプロセスを終了してから、もう一度起動してください。\r\n"
                             "プログラムを起動できません。");
    MessageService::show(text.arg(process, file), QStringLiteral("ロードエラー"), MsgIcon::Critical);
}

// Why nothing may start on the installation now, in a box's words: a
// put-back or a replacement of the set-up tool half done (or running), and
// the line that finishes or undoes it; an update that runs, or stopped half
// way, and the line that runs it again (the updater's own start goes on: it
// is the one that finishes it). nullopt where the start may go on.
std::optional<QString> startRefusal(const QString &installFolder, const SingleCopy &copy)
{
    const QString newline = QStringLiteral("\r\n");
    if (const std::optional<HalfDoneCommand> halfDone = halfDoneCommand(installFolder))
        return halfDoneText(installFolder, *halfDone, newline);
    if (copy.caption == QString::fromUtf16(UpdaterCaption))
        return std::nullopt;
    if (const std::optional<UpdateMark> mark = updateMark(installFolder))
        return updateMarkText(installFolder, *mark, newline);
    if (const std::optional<QString> writer = writerAtWork(installFolder, true))
        return writer;
    return std::nullopt;
}

void showStartRefusal(const QString &text)
{
    MessageService::show(text + QStringLiteral("\r\nプログラムを起動できません。"), QStringLiteral("ロードエラー"),
                         MsgIcon::Critical);
}

} // namespace

namespace {

// Tells the type-ahead which of the person's input is being handled: a step
// opened while a key, click or shortcut is handled has it as its command.
class WindowApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        const TypeAhead::Dispatch dispatch(receiver, event);
        return QApplication::notify(receiver, event);
    }
};

// What takeProgramWindow sets up for one window, its child: the close seen
// before the window's own closeEvent, and the registries whose quit request
// closes it.
class ProgramWindow : public QObject
{
public:
    ProgramWindow(QWidget *window, TitleBarClose titleBar) : QObject(window), m_window(window), m_titleBar(titleBar)
    {
        setObjectName(QLatin1String(Name));
        window->installEventFilter(this);
        if (titleBar == TitleBarClose::Closes)
            detail::takeTitleBarCloseUnderHold(window);
    }

    static constexpr const char *Name = "kb_programWindow";

    void closeOnQuitRequest(WindowRegistry *registry)
    {
        m_registries.removeIf([](const QPointer<WindowRegistry> &r) { return r.isNull(); });
        if (!registry || m_registries.contains(registry))
            return;
        m_registries.append(registry);
        // A request kept by the registry is handed over from the event loop
        // once this connects, as any other.
        connect(registry, &WindowRegistry::quitRequested, this, [window = QPointer<QWidget>(m_window)] {
            // The program ends without a question, whatever was typed: a
            // step under way stops short, and what it held is dropped with
            // the window.
            detail::scriptedQuitRequested();
            detail::noteQuitRequested(window);
            closeAfterDialogs(window);
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Close)
            return false;
        auto *close = static_cast<QCloseEvent *>(event);
        // Refused by the window itself: nothing holds it for later.
        if (m_titleBar == TitleBarClose::Refused && close->spontaneous())
            return false;
        return detail::holdClose(m_window, close);
    }

private:
    QWidget *m_window; // the parent: this goes with it
    TitleBarClose m_titleBar;
    QList<QPointer<WindowRegistry>> m_registries;
};

} // namespace

void takeProgramWindow(QWidget *window, WindowRegistry *registry, TitleBarClose titleBar)
{
    if (!window)
        return;
    QObject *taken = window->findChild<QObject *>(QLatin1String(ProgramWindow::Name), Qt::FindDirectChildrenOnly);
    if (!taken)
        taken = new ProgramWindow(window, titleBar);
    static_cast<ProgramWindow *>(taken)->closeOnQuitRequest(registry);
}

std::unique_ptr<QApplication> makeWindowApplication(int &argc, char **argv,
                                                    const std::function<void()> &beforeDesktop)
{
    readQtSystemLocaleAsJapanese();
    // Before the runtime folder is lent: the registry's places are the user's own.
    if (beforeDesktop)
        beforeDesktop();
    // The registry place stands in only where the user has no runtime folder.
    lendRuntimeFolder(userRuntimeFolders().isEmpty() ? usableRegistryPlace() : QString());
    std::unique_ptr<QApplication> app = std::make_unique<WindowApplication>(argc, argv);
    putBackRuntimeFolder();
    prepareJapaneseUi();
    installBusyWaitView();
    // Watches the input from the start: a step started by a key or click
    // knows it, and what comes during the step waits for its end.
    TypeAhead::instance();
    TypeAhead::setBoxLoop(runBoxLoop);
    return app;
}

bool openStartupMonth(Database &month, QWidget *window, const QString &caption,
                      const std::function<void(const QString &)> &status)
{
    const std::optional<QString> monthFolder = openProgramWindow(window, status);
    if (!monthFolder)
        return false;
    status(QStringLiteral("※※　データベース接続中　※※"));
    try {
        openMonthDatabase(month, *monthFolder);
    } catch (const DbError &e) {
        failProgramStart(e.message(), caption, window);
        return false;
    }
    return true;
}

std::optional<SheetProgramStart> openSheetProgramDatabases(QWidget *window, Database &month, Database &work,
                                                           const std::function<void(const QString &)> &status,
                                                           const std::function<void(const QString &)> &onDbError)
{
    const std::optional<QString> monthFolder = openProgramWindow(window, status);
    if (!monthFolder)
        return std::nullopt;
    const std::optional<QString> institution = readInstitutionIdSetting();
    if (!institution)
        return std::nullopt;
    try {
        status(QStringLiteral("※※　データベース接続中　※※"));
        openMonthDatabase(month, *monthFolder);
        status(QStringLiteral("※※　ワークデータベース接続中　※※"));
        openWorkDatabase(work);
    } catch (const DbError &e) {
        onDbError(e.message());
        return std::nullopt;
    }
    return SheetProgramStart{*monthFolder, institution->toLongLong()};
}

void failProgramStart(const QString &text, const QString &title, QWidget *window)
{
    MessageService::show(text, title, MsgIcon::Critical, MsgButtons::Ok, 1, window);
    fatalExit();
}

bool announceSingleInstance(WindowRegistry &registry, const SingleCopy &copy)
{
    if (!requireApplicationPath())
        return false;
    // Nothing starts on an installation a put-back or a replacement has left
    // half done (its month databases or files of Exe/ may be elsewhere), nor
    // on one the updater changes or left half changed.
    const QString installFolder = appPaths().InstallFolder;
    if (const std::optional<QString> refusal = startRefusal(installFolder, copy)) {
        showStartRefusal(*refusal);
        return false;
    }
    if (registry.announce(installFolder, copy.caption)) {
        // Asked again once registered: a command that began meanwhile finds
        // this program registered, or this program finds its mark.
        if (const std::optional<QString> refusal = startRefusal(installFolder, copy)) {
            registry.withdraw();
            showStartRefusal(*refusal);
            return false;
        }
        // What a print killed in any program of the user left behind goes at
        // the next start of any program.
        removeEndedPrintFolders();
        return true;
    }
    // A program that ran unregistered could be neither refused a second copy
    // nor asked to quit: whatever kept the registration, the program ends,
    // saying what it was. No window of its own is shown yet: each box stands alone.
    switch (registry.refusal()) {
    case WindowRegistry::Refusal::Running:
        showRunningBox(copy.runningText);
        break;
    case WindowRegistry::Refusal::LockHeld:
        showLockHeld(registry.lockHolder());
        break;
    case WindowRegistry::Refusal::None:
    case WindowRegistry::Refusal::NoPlace:
        showNoRegistry(registry.placesTried());
        break;
    }
    return false;
}

bool reserveSingleInstance(WindowRegistry &registry, const SingleCopy &copy)
{
    return !GetApplicationPath().isEmpty() && !startRefusal(appPaths().InstallFolder, copy)
           && registry.reserve(appPaths().InstallFolder, copy.caption) && !startRefusal(appPaths().InstallFolder, copy);
}

void showUpdateErrorBox(const QString &engineText, QWidget *parent)
{
    MessageService::show(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】") + engineText,
                         QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
}

} // namespace kb

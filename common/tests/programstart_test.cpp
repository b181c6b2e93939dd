#include "common/apppaths.h"
#include "common/halfdone.h"
#include "common/printfolders.h"
#include "common/programstart.h"
#include "common/step.h"
#include "platform/messageservice.h"
#include "platform/ownerfiles.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using kb::MessageService;
using kb::Step;
using kb::TitleBarClose;

constexpr int LimitMs = 5000;

void makeApplication()
{
    static int argc = 1;
    static char name[] = "programstart_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        kb::makeWindowApplication(argc, argv).release();
}

QString testFolder()
{
    return QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
}

// A second copy is refused in a box above the running copy's windows: the
// updater's window stays above every other, and a box under it would be
// hidden.
TEST(SingleCopyTest, TheRefusalOfASecondCopyStandsAboveTheRunningCopysWindows)
{
    makeApplication();
    MessageService::reset();
    MessageService::setScripted(true);
    const QString folder = testFolder();
    // The installation as a program finds it: the refusal reads it first.
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    qputenv("KERBORA_APPLICATION_PATH", folder.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("KERBORA_APPLICATION_PATH", saved); });
    kb::WindowRegistry running;
    ASSERT_TRUE(running.announce(folder, "ケルボラ更新"));

    kb::WindowRegistry second;
    EXPECT_FALSE(kb::announceSingleInstance(second, {"ケルボラ更新", "ケルボラ 更新プログラムは、既に開かれています。"}));
    ASSERT_EQ(MessageService::shown().size(), 1);
    const kb::MessageRequest box = MessageService::lastShown();
    EXPECT_EQ(box.text, "ケルボラ 更新プログラムは、既に開かれています。");
    EXPECT_EQ(box.title, "ロードエラー");
    EXPECT_EQ(box.icon, kb::MsgIcon::Exclamation);
    EXPECT_TRUE(box.onTop);
    EXPECT_TRUE(running.isAnnounced());
    MessageService::reset();
}

#ifdef Q_OS_UNIX
// A program's start removes what prints of killed programs left, in the
// temporary folder and beside Work.mdb, and keeps the folder of a print that
// still runs (here this process's own, as another program's would be).
TEST(SingleCopyTest, AStartRemovesWhatKilledPrintsLeftAndNoRunningPrintsFolder)
{
    makeApplication();
    MessageService::reset();
    MessageService::setScripted(true);
    QTemporaryDir temp;
    QTemporaryDir install;
    ASSERT_TRUE(temp.isValid() && install.isValid());
    const QString exe = install.filePath("Exe");
    ASSERT_TRUE(QDir().mkpath(exe));
    const QByteArray savedPath = qgetenv("KERBORA_APPLICATION_PATH");
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("KERBORA_APPLICATION_PATH", (install.path() + '/').toUtf8());
    qputenv("TMPDIR", temp.path().toUtf8());
    const auto restore = qScopeGuard([&] {
        qputenv("KERBORA_APPLICATION_PATH", savedPath);
        qputenv("TMPDIR", savedTemp);
    });
    // As a killed print leaves its folder: its lock file there, held by no one.
    const QString prefix = kb::printFolderPrefix();
    QStringList killed;
    for (const QString &parent : {temp.path(), exe}) {
        const QString folder = parent + '/' + prefix + "killed";
        ASSERT_TRUE(QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        for (const char *name : {"lock", "Work.mdb"}) {
            QFile file(folder + '/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        killed.append(folder);
    }
    kb::ScratchFolder running;
    ASSERT_TRUE(running.make(temp.path(), prefix));

    kb::WindowRegistry registry;
    ASSERT_TRUE(kb::announceSingleInstance(registry, {"ケルボラ試験", "ケルボラ試験は、既に開かれています。"}));
    for (const QString &folder : killed)
        EXPECT_FALSE(QFileInfo::exists(folder)) << qPrintable(folder);
    EXPECT_TRUE(QFileInfo::exists(running.filePath("lock")));
    MessageService::reset();
}
#endif

// While the set-up tool's put-back or replacement of the installation is
// half done, every program's start refuses in a box of its own that names
// the command and the line that finishes or undoes it, the tool by its
// absolute path; the reservation made before the desktop refuses quietly.
// Once the journal is gone, the start goes on.
TEST(SingleCopyTest, AStartRefusesWhileAPutBackOrAReplacementIsHalfDone)
{
    makeApplication();
    MessageService::reset();
    MessageService::setScripted(true);
    const QString folder = testFolder();
    const QString root = kb::folderPath(folder);
    ASSERT_TRUE(QDir().mkpath(root + "/Exe"));
    const auto removeAll = qScopeGuard([&] { QDir(root).removeRecursively(); });
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    qputenv("KERBORA_APPLICATION_PATH", folder.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("KERBORA_APPLICATION_PATH", saved); });
    QFile tool(root + "/Exe/kerbora-setup");
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.close();
    ASSERT_TRUE(tool.setPermissions(tool.permissions() | QFileDevice::ExeOwner));

    struct Case
    {
        QString journal;
        QString said;
    };
    for (const Case &c : {Case{kb::putBackJournalPath(root), QStringLiteral("%1 への写しの書き戻し（kerbora-setup --put-back）が途中で止まっています。")},
                          Case{kb::forceJournalPath(root), QStringLiteral("%1 の置き換え（kerbora-setup --force）が途中で止まっています。")}}) {
        SCOPED_TRACE(c.journal.toStdString());
        QFile journal(c.journal);
        ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
        journal.write("{}\n");
        journal.close();
        const auto removeJournal = qScopeGuard([&] { QFile::remove(c.journal); });
        MessageService::reset();
        kb::WindowRegistry reserved;
        EXPECT_FALSE(kb::reserveSingleInstance(reserved, {"ケルボラ", "[ケルボラ]は既に開かれています。"}));
        EXPECT_TRUE(MessageService::shown().isEmpty());
        kb::WindowRegistry registry;
        EXPECT_FALSE(kb::announceSingleInstance(registry, {"ケルボラ", "[ケルボラ]は既に開かれています。"}));
        ASSERT_EQ(MessageService::shown().size(), 1);
        const kb::MessageRequest box = MessageService::lastShown();
        EXPECT_TRUE(box.text.startsWith(c.said.arg(root))) << qPrintable(box.text);
        EXPECT_TRUE(box.text.contains(QStringLiteral("\r\n  '%1/Exe/kerbora-setup' --recover '%1'\r\n").arg(root)))
            << qPrintable(box.text);
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("プログラムを起動できません。")));
        EXPECT_EQ(box.title, "ロードエラー");
        EXPECT_FALSE(registry.isAnnounced());
    }
    MessageService::reset();
    kb::WindowRegistry registry;
    EXPECT_TRUE(kb::announceSingleInstance(registry, {"ケルボラ", "[ケルボラ]は既に開かれています。"}));
    EXPECT_TRUE(MessageService::shown().isEmpty());
    MessageService::reset();
}

// A program's window as takeProgramWindow takes it, with a closeEvent of its
// own that records what reaches it: whether each close was the window
// system's, and whether the launcher's quit request had come for the window.
// Like the sheet's main window, it may refuse the window system's close.
class TakenWindow : public QWidget
{
public:
    TakenWindow(TitleBarClose titleBar, kb::WindowRegistry *registry = nullptr)
    {
        kb::takeProgramWindow(this, registry, titleBar);
        show();
    }

    bool refusesTitleBar = false;
    QList<bool> spontaneous;
    QList<bool> quitting;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        spontaneous.append(event->spontaneous());
        quitting.append(kb::quitRequested(this));
        event->setAccepted(!(refusesTitleBar && event->spontaneous()));
    }
};

// The title bar's ×, as the window system hands it to the window.
void titleBarClose(QWidget &window)
{
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    QApplication::instance()->notify(&window, &close);
}

// Every close of a taken window is held while a step runs, but the title
// bar's × of a window that refuses it (E_受療者票, which has no close
// command): that reaches the window at once, is refused there, and nothing
// of it comes back after the step. The program's own close of that window
// is held as any other.
TEST(ProgramWindowTest, AClosesHeldInAStepButATitleBarCloseTheWindowRefuses)
{
    makeApplication();
    struct Case
    {
        const char *name;
        TitleBarClose titleBar;
        bool byTitleBar;
        QList<bool> duringTheStep; // the closes that reached closeEvent, as spontaneous()
        QList<bool> afterIt;
        bool shownAfter;
    };
    const Case cases[] = {
        {"× of a window that closes on it", TitleBarClose::Closes, true, {}, {false}, false},
        {"× of a window whose run no × stops", TitleBarClose::ClosesOutsideBoxes, true, {}, {false}, false},
        {"the program's own close", TitleBarClose::Closes, false, {}, {false}, false},
        {"× of a window that refuses it", TitleBarClose::Refused, true, {true}, {true}, true},
        {"the own close of a window that refuses its ×", TitleBarClose::Refused, false, {}, {false}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TakenWindow window(c.titleBar);
        window.refusesTitleBar = c.titleBar == TitleBarClose::Refused;
        {
            const Step step;
            if (c.byTitleBar)
                titleBarClose(window);
            else
                window.close();
            EXPECT_EQ(window.spontaneous, c.duringTheStep);
            EXPECT_EQ(Step::closeComing(), c.duringTheStep.isEmpty());
            EXPECT_TRUE(window.isVisible());
        }
        QTest::qWait(100);
        EXPECT_EQ(window.spontaneous, c.afterIt);
        EXPECT_EQ(window.isVisible(), c.shownAfter);
        EXPECT_FALSE(Step::closeComing());
    }
}

// The launcher's quit request closes a taken window, which knows it came
// (E_来院暦 asks nothing then) from before its close runs; a close of its own
// does not count as one.
TEST(ProgramWindowTest, TheQuitRequestIsKnownToTheCloseItHandsOn)
{
    makeApplication();
    const QString folder = testFolder();
    kb::WindowRegistry registry;
    ASSERT_TRUE(registry.announce(folder, QStringLiteral("来院暦")));
    TakenWindow own(TitleBarClose::Closes, &registry);
    own.close();
    EXPECT_EQ(own.quitting, QList<bool>{false});

    TakenWindow window(TitleBarClose::Closes, &registry);
    { const kb::QuitAndWait asked(folder, {QStringLiteral("来院暦")}, 0); }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.quitting.isEmpty(); }, LimitMs));
    EXPECT_EQ(window.quitting, QList<bool>{true});
    EXPECT_FALSE(window.isVisible());
}

// A quit request that comes while the program starts, before its window is
// taken (the launcher listens only once its start-up is applied), is kept
// and closes the window once the call is made, once; a call made twice for
// one window and registry takes each request once.
TEST(ProgramWindowTest, AQuitRequestBeforeTheWindowIsTakenIsKeptAndTakenOnce)
{
    makeApplication();
    const QString folder = testFolder();
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "asked before the call" : "asked after two calls");
        kb::WindowRegistry registry;
        ASSERT_TRUE(registry.announce(folder, QStringLiteral("ケルボラ")));
        std::optional<TakenWindow> window;
        if (early) {
            auto *server = registry.findChild<QLocalServer *>();
            ASSERT_NE(server, nullptr);
            bool accepted = false;
            QObject::connect(server, &QLocalServer::newConnection, [&] { accepted = true; });
            { const kb::QuitAndWait asked(folder, {QStringLiteral("ケルボラ")}, 0); }
            // The request read and its connection gone: nothing listened then.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return accepted && registry.findChildren<QLocalSocket *>().isEmpty(); }, LimitMs));
            QTest::qWait(50);
            window.emplace(TitleBarClose::Closes, &registry);
        } else {
            window.emplace(TitleBarClose::Closes, &registry);
            kb::takeProgramWindow(&*window, &registry, TitleBarClose::Closes);
            { const kb::QuitAndWait asked(folder, {QStringLiteral("ケルボラ")}, 0); }
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->quitting.isEmpty(); }, LimitMs));
        QTest::qWait(100);
        EXPECT_EQ(window->quitting, QList<bool>{true});
        EXPECT_FALSE(window->isVisible());
    }
}

} // namespace

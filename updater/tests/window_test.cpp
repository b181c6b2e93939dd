// The updater's window: its start-up (install folder, single instance, voice
// guide, edition check, the launcher's quit request, focus) and a run from
// 更新開始.

#include "common/apppaths.h"
#include "platform/profileini.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"
#include "updater/mein_frm.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace kb::updater {
namespace {

// Records every call of the voice guide.
class RecordingVoice : public Voice
{
public:
    explicit RecordingVoice(QStringList *calls) : m_calls(calls) {}
    void Cancel() override { *m_calls << QStringLiteral("Cancel"); }
    void Go(const QString &phrases) override { *m_calls << QStringLiteral("Go:") + phrases; }
    void BusyWait() override { *m_calls << QStringLiteral("BusyWait"); }

private:
    QStringList *m_calls;
};

class UpdaterWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(install.isValid()) << qPrintable(install.error()); }
    void TearDown() override { setVoiceFactory({}); }

    void setEdition(const char *word)
    {
        if (word)
            ASSERT_TRUE(kb::ini::writeProfileString(QStringLiteral("SYSTEM"), QStringLiteral("PREFECTURE"),
                                                    QString::fromUtf8(word), install.versionIniPath()));
        else
            ASSERT_TRUE(kb::ini::writeProfileString(QStringLiteral("SYSTEM"), QStringLiteral("PREFECTURE"),
                                                    QStringLiteral("NG"), install.versionIniPath()));
    }

    MEIN_Frm *start()
    {
        MEIN_Frm *w = kb::test::startWindow(windows, update.path());
        if (w)
            w->setLauncherWait(0);
        return w;
    }

    kb::test::TestInstall install{QDate(2024, 10, 1)};
    QTemporaryDir update;
    kb::test::ScriptedProgram program;
    std::vector<std::unique_ptr<MEIN_Frm>> windows;
};

TEST_F(UpdaterWindowTest, EditionWordDecidesTheStart)
{
    struct Case
    {
        const char *word;
        bool starts;
    };
    for (const Case &c : {Case{nullptr, true}, Case{"NG", true}, Case{"MISAKINO", true}, Case{"misakino", false},
                          Case{"OTHER", false}}) {
        SCOPED_TRACE(c.word ? c.word : "missing");
        setEdition(c.word);
        MessageService::clearShown();
        const int exitsBefore = program.fatalExits;
        MEIN_Frm *w = start();
        EXPECT_EQ(w != nullptr, c.starts);
        if (c.starts) {
            EXPECT_TRUE(MessageService::shown().isEmpty());
            EXPECT_EQ(kb::test::focusName(), QStringLiteral("Cmd_開始"));
            EXPECT_EQ(w->installFolder(), install.root());
        } else {
            EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("このシステムは、岬野版ではありません。確認してください。"));
            EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("バージョン不正"));
            EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
            EXPECT_EQ(program.fatalExits, exitsBefore + 1);
        }
        windows.clear();
    }
}

TEST_F(UpdaterWindowTest, WindowIsKeptOnTopWithoutMinimizeOrMaximize)
{
    MEIN_Frm *w = start();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("ケルボラ 更新プログラム"));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(UpdaterWindowTest, SecondInstanceIsRefused)
{
    WindowRegistry other;
    ASSERT_TRUE(other.announce(install.root(), MEIN_Frm::Caption));
    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("ケルボラ 更新プログラムは、既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_EQ(program.fatalExits, 0); // the program's start returns: main ends it
}

TEST_F(UpdaterWindowTest, LauncherReceivesTheQuitRequestAndTheVoiceSpeaks)
{
    QStringList calls;
    setVoiceFactory([&calls] { return std::make_unique<RecordingVoice>(&calls); });
    WindowRegistry launcher;
    ASSERT_TRUE(launcher.announce(install.root(), QStringLiteral("ケルボラ")));
    QSignalSpy quit(&launcher, &WindowRegistry::quitRequested);
    ASSERT_TRUE(start());
    EXPECT_TRUE(quit.count() == 1 || quit.wait(2000));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("Cancel"),
                                  QStringLiteral("Go:ケルボラ更新プログラムを開始しました") + QChar(0x00FE)
                                      + QStringLiteral("Enterキーを押して　更新を開始して下さい"),
                                  QStringLiteral("BusyWait")}));
}

// While the launcher it asked to quit still runs, the window is not kept on
// top: the launcher may name in a box the programs it could not close. Once
// the launcher has ended, it is.
TEST_F(UpdaterWindowTest, TheWindowIsKeptOnTopOnceTheLauncherHasEnded)
{
    WindowRegistry launcher; // one that waits for its programs, and does not end yet
    ASSERT_TRUE(launcher.announce(install.root(), QStringLiteral("ケルボラ")));
    MEIN_Frm *w = start();
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(w->isVisible());
    launcher.withdraw();
    EXPECT_TRUE(QTest::qWaitFor([w] { return bool(w->windowFlags() & Qt::WindowStaysOnTopHint); }, 10000));
    EXPECT_TRUE(w->isVisible());
}

// The launcher is asked once, by the start: a run waits for that request's
// end and asks nothing more.
TEST_F(UpdaterWindowTest, TheLauncherIsAskedOnceForTheStartAndItsRun)
{
    WindowRegistry launcher; // ends on the request, as the launcher does
    ASSERT_TRUE(launcher.announce(install.root(), QStringLiteral("ケルボラ")));
    QSignalSpy quit(&launcher, &WindowRegistry::quitRequested);
    QObject::connect(&launcher, &WindowRegistry::quitRequested, &launcher, &WindowRegistry::withdraw);
    MEIN_Frm *w = start();
    ASSERT_TRUE(w);
    EXPECT_TRUE(quit.count() == 1 || quit.wait(5000));
    MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
    w->findChild<QPushButton *>(QStringLiteral("Cmd_開始"))->click();
    EXPECT_NE(w->lastOutcome(), RunOutcome::Cancelled);
    QTest::qWait(200); // a request sent by the run would have come by now
    EXPECT_EQ(quit.count(), 1);
}

#ifdef Q_OS_UNIX
// A launcher that does not take the request (stopped: it listens but never
// accepts) does not hold the start up: the request is made beside the window,
// whose start goes on at once, and the window is closed without waiting on it.
TEST_F(UpdaterWindowTest, AStoppedLauncherDoesNotHoldTheStart)
{
    const QString path = kb::usableRegistryPlace() + u'/' + WindowRegistry::socketName(install.root(), QStringLiteral("ケルボラ"));
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    const auto closeFd = qScopeGuard([&] {
        ::close(fd);
        ::unlink(name.constData());
    });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    ASSERT_TRUE(WindowRegistry::isRunning(install.root(), QStringLiteral("ケルボラ")));

    QElapsedTimer clock;
    clock.start();
    MEIN_Frm *w = start();
    ASSERT_TRUE(w);
    // A request that waited for the launcher on the window's thread took 10 s here.
    EXPECT_LT(clock.elapsed(), 8000) << "the start waited for the launcher";
    windows.clear();
    EXPECT_LT(clock.elapsed(), 9000) << "the close waited for the launcher";
}
#endif

TEST_F(UpdaterWindowTest, CancelledRunLeavesTheWindowIdle)
{
    MEIN_Frm *w = start();
    ASSERT_TRUE(w);
    MessageService::queueAnswer(MsgResult::Cancel);
    w->findChild<QPushButton *>(QStringLiteral("Cmd_開始"))->click();
    EXPECT_EQ(w->lastOutcome(), RunOutcome::Cancelled);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("ケルボラ 更新プログラムを開始しますが、よろしいですか？"));
}

// A close while the run waits on its question is refused; the window stays.
TEST_F(UpdaterWindowTest, WindowCannotBeClosedDuringARun)
{
    MEIN_Frm *w = start();
    ASSERT_TRUE(w);
    bool closedDuringRun = true;
    MessageService::setResponder([&](const MessageRequest &) {
        closedDuringRun = w->close();
        return MsgResult::Cancel;
    });
    w->findChild<QPushButton *>(QStringLiteral("Cmd_開始"))->click();
    EXPECT_FALSE(closedDuringRun);
    EXPECT_TRUE(w->isVisible());
}

} // namespace
} // namespace kb::updater

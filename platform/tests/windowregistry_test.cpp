#include "platform/windowregistry.h"
#include "platform/tests/registryhelper.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QPointer>
#include <QProcess>
#include <QCloseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace kb::test {

int runRegistryHelper(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString caption = QString::fromLocal8Bit(argv[3]);
    const QByteArray mode = argv[4];

    WindowRegistry registry;
    if (!registry.announce(folder, caption)) {
        std::printf("TAKEN\n");
        std::fflush(stdout);
        return kHelperTakenExitCode;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    if (mode == "crash")
        std::_Exit(kHelperCrashExitCode); // no destructors: the socket stays behind

    QObject::connect(&registry, &WindowRegistry::quitRequested, &app,
                     [] { QCoreApplication::exit(kHelperQuitExitCode); });
    QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
    return app.exec();
}

} // namespace kb::test

namespace {

using kb::WindowRegistry;

class WindowRegistryTest : public ::testing::Test
{
protected:
    // A fresh install folder per test, so that runs never meet each other.
    QString m_folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";

    QProcess *startHelper(const QString &caption, const char *mode)
    {
        auto *process = new QProcess;
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({kb::test::kRegistryHelperArgument, m_folder, caption,
                               QString::fromLatin1(mode)});
        process->start();
        m_processes.emplace_back(process);
        return process;
    }

    static QByteArray waitForLine(QProcess *process)
    {
        for (int i = 0; i < 100 && !process->canReadLine(); ++i)
            process->waitForReadyRead(100);
        return process->readLine().trimmed();
    }

    void TearDown() override
    {
        for (auto &process : m_processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }

    std::vector<std::unique_ptr<QProcess>> m_processes;
};

TEST_F(WindowRegistryTest, SocketNameIsShortAndKeyedByFolderAndCaption)
{
    const QString name = WindowRegistry::socketName(m_folder, "受療者票");
    EXPECT_LE(name.size(), 40);
    EXPECT_EQ(name, WindowRegistry::socketName(m_folder, "受療者票"));
    // The trailing separator of a stored folder does not make another installation.
    QString bare = m_folder;
    bare.chop(1);
    EXPECT_EQ(name, WindowRegistry::socketName(bare, "受療者票"));
    EXPECT_NE(name, WindowRegistry::socketName(m_folder, "来院暦"));
    EXPECT_NE(name, WindowRegistry::socketName(m_folder + "other", "受療者票"));
}

// One installation is one, however its folder is written: through a symbolic
// link, a linked parent folder or "..", by either side.
TEST_F(WindowRegistryTest, AProgramStartedThroughALinkIsOfTheSameInstallation)
{
    QTemporaryDir place;
    const QString real = place.path() + "/ケルボラ";
    ASSERT_TRUE(QDir().mkpath(real + "/Exe"));
    ASSERT_TRUE(QFile::link(real, place.path() + "/link"));
    ASSERT_TRUE(QFile::link(place.path(), place.path() + "/parent"));
    const QStringList forms = {place.path() + "/link/", place.path() + "/parent/ケルボラ",
                               real + "/Exe/..", place.path() + "/link/Exe/../"};
    for (const QString &form : forms) {
        EXPECT_EQ(WindowRegistry::socketName(form, "受療者票").toStdString(),
                  WindowRegistry::socketName(real, "受療者票").toStdString())
            << qPrintable(form);
    }

    QProcess *sheet = new QProcess;
    m_processes.emplace_back(sheet);
    sheet->setProgram(QCoreApplication::applicationFilePath());
    sheet->setArguments({kb::test::kRegistryHelperArgument, place.path() + "/link", "受療者票", "wait"});
    sheet->start();
    ASSERT_EQ(waitForLine(sheet), "READY");
    EXPECT_TRUE(WindowRegistry::isRunning(real, "受療者票"));
    WindowRegistry second;
    EXPECT_FALSE(second.announce(place.path() + "/parent/ケルボラ/", "受療者票"));
    EXPECT_TRUE(WindowRegistry::postQuit(real + "/", "受療者票"));
    ASSERT_TRUE(sheet->waitForFinished(10000));
    EXPECT_EQ(sheet->exitCode(), kb::test::kHelperQuitExitCode);
}

TEST_F(WindowRegistryTest, SecondInstanceIsRefusedWhileTheFirstLives)
{
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "受療者票"));
    EXPECT_FALSE(WindowRegistry::postQuit(m_folder, "受療者票"));

    WindowRegistry first;
    ASSERT_TRUE(first.announce(m_folder, "受療者票"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));

    WindowRegistry second;
    EXPECT_FALSE(second.announce(m_folder, "受療者票"));
    EXPECT_FALSE(second.isAnnounced());
    // The refused announce must not have taken the name from the first.
    EXPECT_TRUE(first.isAnnounced());
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));

    // Another caption of the same installation is free.
    WindowRegistry calendar;
    EXPECT_TRUE(calendar.announce(m_folder, "来院暦"));

    first.withdraw();
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "受療者票"));
    EXPECT_TRUE(second.announce(m_folder, "受療者票"));
}

TEST_F(WindowRegistryTest, PostQuitReachesOnlyTheProgramWithThatCaption)
{
    WindowRegistry sheet;
    WindowRegistry calendar;
    ASSERT_TRUE(sheet.announce(m_folder, "受療者票"));
    ASSERT_TRUE(calendar.announce(m_folder, "来院暦"));
    QSignalSpy sheetSpy(&sheet, &WindowRegistry::quitRequested);
    QSignalSpy calendarSpy(&calendar, &WindowRegistry::quitRequested);

    EXPECT_TRUE(WindowRegistry::postQuit(m_folder, "来院暦"));
    EXPECT_TRUE(calendarSpy.wait(3000));
    EXPECT_EQ(calendarSpy.count(), 1);
    EXPECT_EQ(sheetSpy.count(), 0);

    // A mere look (second-instance check) is no quit request.
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));
    QCoreApplication::processEvents();
    QTest::qWait(100);
    EXPECT_EQ(sheetSpy.count(), 0);
}

TEST_F(WindowRegistryTest, QuitRequestClosesTheWindowThroughItsCloseRules)
{
    class GuardedWindow : public QWidget
    {
    public:
        bool allowClose = false;
        int closeAttempts = 0;

    protected:
        void closeEvent(QCloseEvent *event) override
        {
            ++closeAttempts;
            if (allowClose)
                event->accept();
            else
                event->ignore();
        }
    };

    GuardedWindow window;
    window.setWindowTitle("受療者票");
    window.show();
    WindowRegistry registry;
    ASSERT_TRUE(registry.announce(m_folder, window.windowTitle()));
    kb::closeOnQuitRequest(&registry, &window);
    QSignalSpy spy(&registry, &WindowRegistry::quitRequested);

    ASSERT_TRUE(WindowRegistry::postQuit(m_folder, "受療者票"));
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_EQ(window.closeAttempts, 1);
    EXPECT_TRUE(window.isVisible()); // the window's own rule refused

    window.allowClose = true;
    ASSERT_TRUE(WindowRegistry::postQuit(m_folder, "受療者票"));
    ASSERT_TRUE(spy.wait(3000));
    EXPECT_EQ(window.closeAttempts, 2);
    EXPECT_FALSE(window.isVisible());
}

// A window withdraws (or deletes) its registry while it closes on the quit
// request, that is from inside the registry's own signal.
TEST_F(WindowRegistryTest, RegistryMayBeWithdrawnOrDeletedByItsOwnQuitRequest)
{
    auto *registry = new WindowRegistry;
    QPointer<WindowRegistry> alive(registry);
    ASSERT_TRUE(registry->announce(m_folder, "同意医師"));
    int quits = 0;
    QMetaObject::Connection withdraw = QObject::connect(registry, &WindowRegistry::quitRequested, [&] {
        ++quits;
        registry->withdraw();
    });
    ASSERT_TRUE(WindowRegistry::postQuit(m_folder, "同意医師"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 3000));
    EXPECT_FALSE(registry->isAnnounced());
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "同意医師"));
    EXPECT_FALSE(WindowRegistry::postQuit(m_folder, "同意医師"));

    // Announced again, it answers again; this time the window deletes it.
    ASSERT_TRUE(registry->announce(m_folder, "同意医師"));
    QObject::disconnect(withdraw);
    QObject::connect(registry, &WindowRegistry::quitRequested, [&] {
        ++quits;
        delete registry;
    });
    ASSERT_TRUE(WindowRegistry::postQuit(m_folder, "同意医師"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 3000));
    QTest::qWait(50); // the rest of the request meets nothing
    EXPECT_EQ(quits, 2);
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "同意医師"));
}

TEST_F(WindowRegistryTest, StaleSocketFileDoesNotBlockTheNextStart)
{
    // Whatever a dead program left under the name (here a plain file) is cleared.
    const QString socketPath =
        QDir(QDir::tempPath()).filePath(WindowRegistry::socketName(m_folder, "集計表"));
    {
        QFile stale(socketPath);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "集計表"));
    EXPECT_FALSE(WindowRegistry::postQuit(m_folder, "集計表"));
    WindowRegistry registry;
    EXPECT_TRUE(registry.announce(m_folder, "集計表"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "集計表"));
}

TEST_F(WindowRegistryTest, CrashedProgramLeavesNoLastingClaim)
{
    QProcess *crashed = startHelper("書式切替", "crash");
    EXPECT_EQ(waitForLine(crashed), "READY");
    ASSERT_TRUE(crashed->waitForFinished(5000));
    EXPECT_EQ(crashed->exitCode(), kb::test::kHelperCrashExitCode);

    const QString socketPath =
        QDir(QDir::tempPath()).filePath(WindowRegistry::socketName(m_folder, "書式切替"));
    EXPECT_TRUE(QFile::exists(socketPath)); // left behind, as after a real crash
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "書式切替"));

    WindowRegistry next;
    EXPECT_TRUE(next.announce(m_folder, "書式切替"));
}

TEST_F(WindowRegistryTest, OtherProcessRefusesAndQuitsOnRequest)
{
    QProcess *running = startHelper("印字位置", "wait");
    ASSERT_EQ(waitForLine(running), "READY");
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "印字位置"));

    // A second start of the same program is refused; the first goes on.
    QProcess *second = startHelper("印字位置", "wait");
    EXPECT_EQ(waitForLine(second), "TAKEN");
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitCode(), kb::test::kHelperTakenExitCode);
    EXPECT_EQ(running->state(), QProcess::Running);

    // In this process the name is refused as well.
    WindowRegistry local;
    EXPECT_FALSE(local.announce(m_folder, "印字位置"));

    EXPECT_TRUE(WindowRegistry::postQuit(m_folder, "印字位置"));
    ASSERT_TRUE(running->waitForFinished(5000));
    EXPECT_EQ(running->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running->exitCode(), kb::test::kHelperQuitExitCode);
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "印字位置"));
}

} // namespace

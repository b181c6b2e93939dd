#include "platform/windowregistry.h"
#include "platform/tests/registryhelper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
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
#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace kb::test {

int runRegistryHelper(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    const QByteArray mode = argv[4];
    // "window" stands for a program with windows: Qt connects to the desktop.
    const std::unique_ptr<QCoreApplication> app = mode == "window"
                                                      ? std::make_unique<QApplication>(argc, argv)
                                                      : std::make_unique<QCoreApplication>(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString caption = QString::fromLocal8Bit(argv[3]);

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

    QObject::connect(&registry, &WindowRegistry::quitRequested, app.get(),
                     [] { QCoreApplication::exit(kHelperQuitExitCode); });
    QTimer::singleShot(30000, app.get(), [] { QCoreApplication::exit(1); });
    return app->exec();
}

} // namespace kb::test

namespace {

using kb::WindowRegistry;

class WindowRegistryTest : public ::testing::Test
{
protected:
    // A fresh install folder per test, so that runs never meet each other.
    QString m_folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";

    // Starts this binary as another program announcing caption; tempFolder,
    // when given, is the TMPDIR it starts with.
    QProcess *startHelper(const QString &caption, const char *mode, const std::optional<QString> &tempFolder = {})
    {
        auto *process = new QProcess;
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments({kb::test::kRegistryHelperArgument, m_folder, caption,
                               QString::fromLatin1(mode)});
        if (tempFolder) {
            // Nor does it inherit a runtime folder: it finds its own.
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("TMPDIR"), *tempFolder);
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            process->setProcessEnvironment(env);
        }
        process->start();
        m_processes.emplace_back(process);
        return process;
    }

    // Where a socket for caption lies in the registry folders (empty if none).
    QString socketFile(const QString &caption) const
    {
        for (const QString &folder : WindowRegistry::registryFolders()) {
            const QString path = folder + u'/' + WindowRegistry::socketName(m_folder, caption);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                return path;
        }
        return {};
    }

    // What "/" holds, sockets and hidden entries too, one name a line.
    static std::string rootEntries()
    {
        return QDir("/")
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join('\n')
            .toStdString();
    }

    // The folder a start registers in now (made by a first start if need be).
    static QString firstRegistryFolder()
    {
        WindowRegistry probe;
        probe.announce(QDir::tempPath() + "/kerbora-test-probe-" + QUuid::createUuid().toString(QUuid::Id128),
                       "probe");
        const QStringList folders = WindowRegistry::registryFolders();
        return folders.isEmpty() ? QString() : folders.first();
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

// However long the install folder's path, its programs register (a socket
// path has room for about a hundred bytes), and only in folders that no other
// user can enter.
TEST_F(WindowRegistryTest, ALongInstallFolderRegistersInAFolderOfTheUsersOwn)
{
    m_folder = QDir::tempPath() + "/" + QString(60, u'ケ') + "/" + QString(60, u'ル') + "/";
    WindowRegistry registry;
    ASSERT_TRUE(registry.announce(m_folder, "受療者票"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "受療者票"));
    EXPECT_FALSE(QFileInfo::exists(m_folder)); // nothing is made in the installation

    const QStringList folders = WindowRegistry::registryFolders();
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_FALSE(socketFile("受療者票").isEmpty());
    for (const QString &folder : folders) {
        struct stat info{};
        ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0) << qPrintable(folder);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << qPrintable(folder);
        EXPECT_EQ(info.st_uid, ::geteuid()) << qPrintable(folder);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << qPrintable(folder);
    }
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
    const QString folder = firstRegistryFolder();
    ASSERT_FALSE(folder.isEmpty());
    const QString socketPath = folder + u'/' + WindowRegistry::socketName(m_folder, "集計表");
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

// A killed program leaves its socket, and nothing of it outside its user's
// registry folder, whatever temporary folder it had; its own next start takes
// the name over, and the start of any other program clears what is left.
TEST_F(WindowRegistryTest, AKilledProgramLeavesNothingThatBlocksOrStays)
{
    const std::string rootBefore = rootEntries();
    for (const char *caption : {"書式切替", "期末繰越"}) {
        QProcess *crashed = startHelper(caption, "crash", QStringLiteral("/"));
        EXPECT_EQ(waitForLine(crashed), "READY");
        ASSERT_TRUE(crashed->waitForFinished(5000));
        EXPECT_EQ(crashed->exitCode(), kb::test::kHelperCrashExitCode);
        // Its socket is left behind, as after a real kill (unless a program
        // started meanwhile elsewhere has cleared it already).
        EXPECT_FALSE(WindowRegistry::isRunning(m_folder, caption));
        EXPECT_FALSE(WindowRegistry::postQuit(m_folder, caption));
    }
    EXPECT_EQ(rootEntries(), rootBefore);

    WindowRegistry next;
    EXPECT_TRUE(next.announce(m_folder, "書式切替"));
    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "書式切替"));
    EXPECT_TRUE(socketFile("期末繰越").isEmpty()) << "another program's leftover stays";
    EXPECT_FALSE(QFileInfo::exists(socketFile("書式切替") + ".lock"));

    next.withdraw();
    EXPECT_TRUE(socketFile("書式切替").isEmpty()) << "a program that ends takes its socket along";
}

// A program that runs is seen by every other program of the installation,
// whatever temporary folder each was started with: an unwritable one, one that
// does not exist, "/" or simply another one. Nothing is made in any of them,
// and a program with windows says nothing about its runtime folder.
TEST_F(WindowRegistryTest, ProgramsMeetWhateverTemporaryFolderEachHas)
{
    QTemporaryDir place;
    const QString readOnly = place.path() + "/readonly";
    const QString missing = place.path() + "/missing";
    const QString one = place.path() + "/one";
    const QString other = place.path() + "/other";
    for (const QString &folder : {readOnly, one, other})
        ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(readOnly).constData(), 0555), 0);
    const auto writable = qScopeGuard([&] { ::chmod(QFile::encodeName(readOnly).constData(), 0755); });

    struct Case
    {
        const char *name;
        QString first;
        QString second;
    };
    const Case cases[] = {
        {"read-only", readOnly, readOnly},
        {"missing", missing, missing},
        {"root", "/", "/"},
        {"two folders", one, other},
        {"root beside read-only", "/", readOnly},
    };
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    const std::string rootBefore = rootEntries();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess *running = startHelper("一括出力", "window", c.first);
        ASSERT_EQ(waitForLine(running), "READY") << running->readAllStandardError().constData();
        QProcess *second = startHelper("一括出力", "wait", c.second);
        EXPECT_EQ(waitForLine(second), "TAKEN");
        ASSERT_TRUE(second->waitForFinished(5000));
        EXPECT_EQ(second->exitCode(), kb::test::kHelperTakenExitCode);
        EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "一括出力"));
        WindowRegistry here;
        EXPECT_FALSE(here.announce(m_folder, "一括出力"));

        EXPECT_TRUE(WindowRegistry::postQuit(m_folder, "一括出力"));
        ASSERT_TRUE(running->waitForFinished(5000));
        EXPECT_EQ(running->exitCode(), kb::test::kHelperQuitExitCode);
        EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "一括出力"));
        for (const QString &folder : {readOnly, one, other})
            EXPECT_TRUE(QDir(folder).entryList(filter).isEmpty()) << qPrintable(folder);
        EXPECT_FALSE(QFileInfo::exists(missing));
        EXPECT_EQ(rootEntries(), rootBefore);
        for (const QByteArray &warning : {running->readAllStandardError(), second->readAllStandardError()})
            EXPECT_TRUE(warning.isEmpty()) << warning.constData();
    }
}

// The build before registered in the temporary folder, under a name keyed by
// the home folder too. While one of its programs runs, this build's start is
// refused, and a look (the updater's, the run command's) finds it and can ask
// it to quit.
TEST_F(WindowRegistryTest, AProgramOfTheBuildBeforeIsStillFound)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QDir::homePath().toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(QDir::cleanPath(m_folder).toUtf8());
    hash.addData(QByteArrayView("\n"));
    hash.addData(QStringLiteral("ケルボラ").toUtf8());
    QLocalServer earlier;
    earlier.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(earlier.listen("kerbora-" + QString::fromLatin1(hash.result().toHex().left(24))));

    EXPECT_TRUE(WindowRegistry::isRunning(m_folder, "ケルボラ"));
    WindowRegistry now;
    EXPECT_FALSE(now.announce(m_folder, "ケルボラ"));
    EXPECT_TRUE(WindowRegistry::postQuit(m_folder, "ケルボラ"));
    QByteArray received;
    while (earlier.waitForNewConnection(1000)) {
        while (QLocalSocket *peer = earlier.nextPendingConnection()) {
            peer->waitForReadyRead(200);
            received += peer->readAll();
        }
    }
    EXPECT_EQ(received, "QUIT\n");

    earlier.close();
    EXPECT_FALSE(WindowRegistry::isRunning(m_folder, "ケルボラ"));
    EXPECT_TRUE(now.announce(m_folder, "ケルボラ"));
}

// The runtime folder lent to Qt while the application object was made is not
// left in the environment that the programs started from here get.
TEST_F(WindowRegistryTest, TheEnvironmentKeepsTheMachinesRuntimeFolder)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    for (const QString &folder : WindowRegistry::registryFolders())
        EXPECT_NE(runtime.toStdString(), folder.toStdString());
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

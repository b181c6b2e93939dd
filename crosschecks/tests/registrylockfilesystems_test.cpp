// Who holds a registration's lock is told on every file system a home can be
// on: the home (and so the registry folder in its cache) on a file system of
// the test's own, mounted for it: ext4, a btrfs subvolume (whose files stat
// names by another device than the kernel's list of locks does), XFS, tmpfs
// and an overlay. A stand-in for a program stopped in its start holds the
// lock of 受療者票's registration; with its lock file young and aged, every
// command of the set-up tool that writes the installation refuses, naming it,
// the updater's migration too, and a second start of the program does. Once
// it is gone the aged file left behind is free. Only root mounts: elsewhere,
// and where a file system cannot be made or mounted, the test says why it is
// skipped.
#include "crosschecks/tests/programsonahome.h"
#include "platform/localsockets.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/tests/registryhome.h"
#include "platform/windowregistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <iostream>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kb::WindowRegistry;
using kb::test::EndLimitMs;
using kb::test::Outcome;

enum class FileSystem { Ext4, BtrfsSubvolume, Xfs, Tmpfs, Overlay };

const char *nameOf(FileSystem fs)
{
    switch (fs) {
    case FileSystem::Ext4:
        return "ext4";
    case FileSystem::BtrfsSubvolume:
        return "btrfs_subvolume";
    case FileSystem::Xfs:
        return "xfs";
    case FileSystem::Tmpfs:
        return "tmpfs";
    case FileSystem::Overlay:
        return "overlay";
    }
    return "";
}

// A file system of its own, mounted under a temporary folder for as long as
// this lives, with a folder "home" on it; unmounted at its end, the last
// mounted first. skipped() says why there is none.
class MountedHome
{
public:
    explicit MountedHome(FileSystem fs)
    {
        if (::geteuid() != 0) {
            m_skipped = QStringLiteral("only root mounts a file system");
            return;
        }
        if (!m_base.isValid()) {
            m_skipped = QStringLiteral("no temporary folder");
            return;
        }
        const QString mount = m_base.filePath(QStringLiteral("mount"));
        QDir().mkpath(mount);
        switch (fs) {
        case FileSystem::Ext4:
            made(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F")}, mount);
            break;
        case FileSystem::BtrfsSubvolume:
            if (made(QStringLiteral("mkfs.btrfs"), {QStringLiteral("-q"), QStringLiteral("-f")}, mount)
                && !run(QStringLiteral("btrfs"), {QStringLiteral("-q"), QStringLiteral("subvolume"),
                                                  QStringLiteral("create"), mount + QStringLiteral("/home")}))
                return;
            break;
        case FileSystem::Xfs:
            made(QStringLiteral("mkfs.xfs"), {QStringLiteral("-q"), QStringLiteral("-f")}, mount);
            break;
        case FileSystem::Tmpfs:
            mounted({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=64m"),
                     QStringLiteral("tmpfs"), mount});
            break;
        case FileSystem::Overlay: {
            // Its layers on a tmpfs: an overlay's upper layer cannot be an overlay.
            const QString layers = m_base.filePath(QStringLiteral("layers"));
            QDir().mkpath(layers);
            if (!mounted({QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                          QStringLiteral("size=64m"), QStringLiteral("tmpfs"), layers}))
                return;
            for (const char *layer : {"lower", "upper", "work"})
                QDir().mkpath(layers + u'/' + QLatin1String(layer));
            mounted({QStringLiteral("-t"), QStringLiteral("overlay"), QStringLiteral("-o"),
                     QStringLiteral("lowerdir=%1/lower,upperdir=%1/upper,workdir=%1/work").arg(layers),
                     QStringLiteral("overlay"), mount});
            break;
        }
        }
        if (!m_skipped.isEmpty())
            return;
        m_home = mount + QStringLiteral("/home");
        if (!QDir().mkpath(m_home) || ::chmod(QFile::encodeName(m_home).constData(), 0700) != 0)
            m_skipped = QStringLiteral("no home on the mounted file system");
    }

    ~MountedHome()
    {
        for (auto it = m_mounts.crbegin(); it != m_mounts.crend(); ++it) {
            if (QProcess::execute(QStringLiteral("umount"), {*it}) != 0)
                QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), *it});
        }
    }

    MountedHome(const MountedHome &) = delete;
    MountedHome &operator=(const MountedHome &) = delete;

    QString skipped() const { return m_skipped; }
    QString home() const { return m_home; }

private:
    // Runs program; false, with why in m_skipped, where it fails.
    bool run(const QString &program, const QStringList &arguments)
    {
        if (QStandardPaths::findExecutable(program).isEmpty()
            && QStandardPaths::findExecutable(program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")}).isEmpty()) {
            m_skipped = program + QStringLiteral(" is not installed (scripts/deps.sh installs it)");
            return false;
        }
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            m_skipped = QStringLiteral("%1 %2 failed: %3")
                            .arg(program, arguments.join(u' '), QString::fromLocal8Bit(process.readAll()).trimmed());
            return false;
        }
        return true;
    }

    bool mounted(const QStringList &arguments)
    {
        if (!run(QStringLiteral("mount"), arguments))
            return false;
        m_mounts.append(arguments.last());
        return true;
    }

    // A file system made by mkfs in a sparse image, mounted at mount.
    bool made(const QString &mkfs, QStringList arguments, const QString &mount)
    {
        const QString image = m_base.filePath(QStringLiteral("image"));
        QFile file(image);
        // XFS takes no less than 300 MiB; the image holds only what is written.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(320) << 20)) {
            m_skipped = QStringLiteral("no image file");
            return false;
        }
        file.close();
        arguments.append(image);
        return run(mkfs, arguments) && mounted({QStringLiteral("-o"), QStringLiteral("loop"), image, mount});
    }

    QTemporaryDir m_base;
    QStringList m_mounts;
    QString m_home;
    QString m_skipped;
};

class RegistryLockOnAFileSystem : public kb::test::ProgramsOnAHome, public ::testing::WithParamInterface<FileSystem>
{
protected:
    void SetUp() override
    {
        ProgramsOnAHome::SetUp();
        mountedHome.emplace(GetParam());
        if (!mountedHome->skipped().isEmpty())
            GTEST_SKIP() << nameOf(GetParam()) << ": " << qPrintable(mountedHome->skipped());
        kb::test::RegistryHome::use(mountedHome->home());
        const QString place = kb::usableRegistryPlace();
        if (!place.startsWith(mountedHome->home() + u'/'))
            GTEST_SKIP() << "registrations are made in " << qPrintable(place) << ", not in the mounted home";
    }

    void TearDown() override
    {
        ProgramsOnAHome::TearDown();
        mountedHome.reset();
    }

    Outcome setupTool(const QStringList &arguments)
    {
        return finish(start("kerbora-setup", arguments + QStringList{install.root()}));
    }

    std::optional<MountedHome> mountedHome;
};

quint64 identity(const QString &path)
{
    struct stat info{};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
}

// Sets a file's last change an hour back, as `touch -d '1 hour ago'` does.
bool madeOlder(const QString &path)
{
    const std::time_t past = std::time(nullptr) - 3600;
    const timespec times[2] = {{past, 0}, {past, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

TEST_P(RegistryLockOnAFileSystem, AProgramStoppedInItsStartKeepsEveryCommandOut)
{
    const QString copy = home.filePath(QStringLiteral("copy"));
    const Outcome copied = setupTool({QStringLiteral("--copy-away"), copy});
    ASSERT_EQ(copied.exitCode, 0) << qPrintable(copied.output);

    const QString caption = QStringLiteral("受療者票");
    const QString lock = kb::usableRegistryPlace() + u'/' + WindowRegistry::socketName(install.root(), caption)
                         + QStringLiteral(".lock");
    running.push_back(std::make_unique<QProcess>());
    QProcess *holder = running.back().get();
    holder->start(QStringLiteral(LOCK_HOLDER), {lock});
    ASSERT_TRUE(holder->waitForReadyRead(EndLimitMs));
    ASSERT_EQ(holder->readLine().trimmed(), "held");
    const qint64 holderPid = holder->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(holderPid); }, EndLimitMs));

    const QString exe = install.root() + QStringLiteral("/Exe/");
    const quint64 work = identity(exe + QStringLiteral("Work.mdb"));
    const quint64 workTemplate = identity(exe + QStringLiteral("ZWork.mdb"));
    const QByteArray month = [&] {
        QFile file(install.monthDbPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QString said = QStringLiteral("停止しているプロセス %1（kb_registration_lock_holder）が 受療者票 の記録ファイルを使用しています")
                             .arg(holderPid);
    const QList<std::pair<const char *, QStringList>> commands = {
        {"--check-closed", {QStringLiteral("--check-closed")}},
        {"--refresh-work", {QStringLiteral("--refresh-work")}},
        {"--force", {QStringLiteral("--force"), QStringLiteral("--no-register")}},
        {"--put-back", {QStringLiteral("--put-back"), copy}},
        {"--copy-away", {QStringLiteral("--copy-away"), home.filePath(QStringLiteral("second copy"))}},
    };
    for (const bool aged : {false, true}) {
        SCOPED_TRACE(aged ? "the lock file aged" : "the lock file young");
        if (aged) {
            ASSERT_TRUE(madeOlder(lock));
        }
        for (const auto &[name, arguments] : commands) {
            SCOPED_TRACE(name);
            const Outcome refused = setupTool(arguments);
            EXPECT_EQ(refused.exitCode, 1) << qPrintable(refused.output);
            EXPECT_TRUE(refused.output.contains(said)) << qPrintable(refused.output);
        }
        const Outcome migration =
            finish(start("ケルボラ改版", {QStringLiteral("--databases"), install.root()}));
        EXPECT_EQ(migration.exitCode, 1) << qPrintable(migration.output);
        EXPECT_TRUE(migration.output.contains(said)) << qPrintable(migration.output);
        expectRefusedBesideStoppedHolder("E_受療者票", holderPid);
        EXPECT_EQ(identity(exe + QStringLiteral("Work.mdb")), work);
        EXPECT_EQ(identity(exe + QStringLiteral("ZWork.mdb")), workTemplate);
        QFile now(install.monthDbPath());
        ASSERT_TRUE(now.open(QIODevice::ReadOnly));
        EXPECT_TRUE(now.readAll() == month) << "the month database changed";
        EXPECT_TRUE(QDir(install.root()).entryList({QStringLiteral("戻す前の控え-*")}, QDir::Dirs).isEmpty());
        EXPECT_TRUE(QDir(QFileInfo(install.root()).absolutePath())
                        .entryList({QFileInfo(install.root()).fileName() + QStringLiteral("-置き換え前-*")}, QDir::Dirs)
                        .isEmpty());
    }

    // Gone, it leaves its aged lock file, which holds nothing.
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(EndLimitMs));
    ASSERT_TRUE(QFileInfo::exists(lock));
    const Outcome after = checkClosed();
    EXPECT_EQ(after.exitCode, 0) << qPrintable(after.output);
    const Outcome refreshed = setupTool({QStringLiteral("--refresh-work")});
    EXPECT_EQ(refreshed.exitCode, 0) << qPrintable(refreshed.output);
    const quint64 refreshedTemplate = identity(exe + QStringLiteral("ZWork.mdb"));

    // The program itself, stopped as soon as it holds its lock: in its start
    // where it does not listen yet (else once it runs). Every command refuses
    // all the same, and so does a second start.
    QProcess *program = start("E_受療者票");
    const qint64 programPid = program->processId();
    // Looked at without a pause for events: its start may take a few milliseconds.
    const QDeadlineTimer patience(kb::test::StartLimitMs);
    const auto holdsItsLock = [&] {
        const std::optional<kb::RegistrationLockFile> file = kb::registrationLockFile(lock);
        return file && file->named == programPid;
    };
    while (!holdsItsLock() && !patience.hasExpired())
        QThread::usleep(100);
    ASSERT_TRUE(holdsItsLock());
    ASSERT_EQ(::kill(pid_t(programPid), SIGSTOP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(programPid); }, EndLimitMs));
    const bool inItsStart = !WindowRegistry::isRunning(install.root(), caption);
    std::cout << nameOf(GetParam()) << ": E_受療者票 stopped " << (inItsStart ? "in its start" : "once it listened")
              << std::endl;
    const QString named = inItsStart ? QStringLiteral("停止しているプロセス %1（").arg(programPid)
                                     : QStringLiteral("受療者票（%1）を閉じてから").arg(install.root());
    for (const auto &[name, arguments] : commands) {
        SCOPED_TRACE(name);
        const Outcome refused = setupTool(arguments);
        EXPECT_EQ(refused.exitCode, 1) << qPrintable(refused.output);
        EXPECT_TRUE(refused.output.contains(named)) << qPrintable(refused.output);
    }
    if (inItsStart) {
        expectRefusedBesideStoppedHolder("E_受療者票", programPid);
    } else {
        EXPECT_GT(finish(start("E_受療者票")).exitCode, 0);
    }
    EXPECT_EQ(identity(exe + QStringLiteral("ZWork.mdb")), refreshedTemplate);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, RegistryLockOnAFileSystem,
                         ::testing::Values(FileSystem::Ext4, FileSystem::BtrfsSubvolume, FileSystem::Xfs,
                                           FileSystem::Tmpfs, FileSystem::Overlay),
                         [](const ::testing::TestParamInfo<FileSystem> &info) { return std::string(nameOf(info.param)); });

class RegistryGuardTest : public kb::test::ProgramsOnAHome
{
};

// A look from inside a PID namespace of its own sees no number for a process
// outside it that holds a registration's lock (the kernel's list leaves it
// out, and its lock file names a number of outside): the set-up tool refuses
// all the same and says so plainly, naming the lock file to find it by and
// no process 0, and so does a program's start. Only root makes the namespace.
TEST_F(RegistryGuardTest, AHolderThatCannotBeNumberedIsSaidToBeSo)
{
    if (QProcess::execute(QStringLiteral("unshare"), {"-p", "-f", "--mount-proc", "/bin/true"}) != 0)
        GTEST_SKIP() << "no PID namespace can be made here";
    const QString lock = kb::usableRegistryPlace() + u'/'
                         + WindowRegistry::socketName(install.root(), QStringLiteral("集計表")) + QStringLiteral(".lock");
    running.push_back(std::make_unique<QProcess>());
    QProcess *holder = running.back().get();
    holder->start(QStringLiteral(LOCK_HOLDER), {lock});
    ASSERT_TRUE(holder->waitForReadyRead(EndLimitMs));
    ASSERT_EQ(holder->readLine().trimmed(), "held");
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(holder->processId()); }, EndLimitMs));
    const quint64 work = identity(install.root() + QStringLiteral("/Exe/Work.mdb"));
    for (const bool aged : {false, true}) {
        SCOPED_TRACE(aged ? "the lock file aged" : "the lock file young");
        if (aged) {
            ASSERT_TRUE(madeOlder(lock));
        }
        for (const char *option : {"--check-closed", "--refresh-work"}) {
            SCOPED_TRACE(option);
            auto process = std::make_unique<QProcess>();
            process->setProcessEnvironment(environment());
            process->setProcessChannelMode(QProcess::MergedChannels);
            process->start(QStringLiteral("unshare"), {QStringLiteral("-p"), QStringLiteral("-f"),
                                                       QStringLiteral("--mount-proc"),
                                                       QStringLiteral(KERBORA_PROGRAM_DIR "/kerbora-setup"),
                                                       QString::fromLatin1(option), install.root()});
            running.push_back(std::move(process));
            const Outcome refused = finish(running.back().get());
            EXPECT_EQ(refused.exitCode, 1) << qPrintable(refused.output);
            EXPECT_FALSE(refused.output.contains(QStringLiteral("プロセス 0"))) << qPrintable(refused.output);
            EXPECT_TRUE(refused.output.contains(QStringLiteral("番号の分からないプロセス"))) << qPrintable(refused.output);
            EXPECT_TRUE(refused.output.contains(QStringLiteral("集計表 の記録ファイル %1 を使用しています").arg(lock)))
                << qPrintable(refused.output);
        }
        EXPECT_EQ(identity(install.root() + QStringLiteral("/Exe/Work.mdb")), work);
    }
    // The program itself, started in the namespace, refuses in its box the
    // same way: no number, the file and the line that finds its holder.
    auto program = std::make_unique<QProcess>();
    program->setProcessEnvironment(environment());
    program->setProcessChannelMode(QProcess::MergedChannels);
    program->start(QStringLiteral("unshare"), {QStringLiteral("-p"), QStringLiteral("-f"), QStringLiteral("--mount-proc"),
                                               QStringLiteral(KERBORA_PROGRAM_DIR "/R_月計帳")});
    running.push_back(std::move(program));
    const Outcome refused = finish(running.back().get());
    EXPECT_GT(refused.exitCode, 0) << qPrintable(refused.output);
    EXPECT_FALSE(refused.output.contains(QStringLiteral("プロセス番号：0"))) << qPrintable(refused.output);
    EXPECT_FALSE(refused.output.contains(QStringLiteral("（）"))) << qPrintable(refused.output);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("プロセス番号：不明"))) << qPrintable(refused.output);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("fuser -v '%1'").arg(lock))) << qPrintable(refused.output);
}

// The updater counts among the programs of the installation: while
// ケルボラ改版 runs for it, --force and --check-closed refuse, naming it.
TEST_F(RegistryGuardTest, TheUpdaterKeepsTheSetUpToolOut)
{
    QProcess *updater = start("ケルボラ改版");
    const QString caption = QStringLiteral("ケルボラ 更新プログラム");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WindowRegistry::isRunning(install.root(), caption); },
                                kb::test::StartLimitMs))
        << qPrintable(QString::fromUtf8(updater->readAll()));
    const QString said = QStringLiteral("%1（%2）を閉じてから").arg(caption, install.root());
    const Outcome check = checkClosed();
    EXPECT_EQ(check.exitCode, 1) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(said)) << qPrintable(check.output);
    const quint64 data = identity(install.dataFolder());
    const Outcome force = finish(start("kerbora-setup", {QStringLiteral("--force"), QStringLiteral("--no-register"),
                                                         install.root()}));
    EXPECT_EQ(force.exitCode, 1) << qPrintable(force.output);
    EXPECT_TRUE(force.output.contains(said)) << qPrintable(force.output);
    EXPECT_EQ(identity(install.dataFolder()), data);
}

// The set-up tool refuses an installation that belongs to another user, whose
// programs it cannot see and whose files it would make its own, naming that
// user: Work.mdb stays the user's own file. Only root can give a folder away.
TEST_F(RegistryGuardTest, AnotherUsersInstallationIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root gives a folder to another user";
    const uid_t nobody = 65534;
    const QString work = install.root() + QStringLiteral("/Exe/Work.mdb");
    for (const QString &path : {install.root(), install.exeFolder(), work})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
    const quint64 before = identity(work);
    const QString owner =
        QFileInfo(install.root()).owner().isEmpty() ? QString::number(nobody) : QFileInfo(install.root()).owner();
    for (const char *option : {"--check-closed", "--refresh-work"}) {
        SCOPED_TRACE(option);
        const Outcome refused = finish(start("kerbora-setup", {QString::fromLatin1(option), install.root()}));
        EXPECT_EQ(refused.exitCode, 1) << qPrintable(refused.output);
        EXPECT_TRUE(refused.output.contains(QStringLiteral("はユーザー %1 のインストールです").arg(owner)))
            << qPrintable(refused.output);
    }
    EXPECT_EQ(identity(work), before);
    EXPECT_EQ(QFileInfo(work).ownerId(), nobody);
    for (const QString &path : {install.root(), install.exeFolder(), work})
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
}

} // namespace

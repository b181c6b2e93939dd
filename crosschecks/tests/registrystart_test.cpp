// Which programs run stays known whatever is deleted from the user's cache or
// temporary folders while they run, and where no way to tell is left nothing
// goes on: built programs and the set-up tool, each started as a process of
// its own on a home of the test's own.
#include "crosschecks/tests/installationopens.h"
#include "crosschecks/tests/programsonahome.h"
#include "crosschecks/tests/registeredprograms.h"
#include "platform/processes.h"
#include "platform/registryfolders.h"
#include "platform/runtimefolder.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using kb::WindowRegistry;

using kb::test::EndLimitMs;
using kb::test::InstallationOpens;
using kb::test::Outcome;
using kb::test::StartLimitMs;

// What a program's scripted message service says of its windows when a box
// comes: none of its own has been shown.
const QString NoWindowAtTheBox = QStringLiteral("windows at the box: (none)");

using kb::test::Program;
// Every program of this system that registers, the launcher and the updater too.
constexpr auto &Programs = kb::test::RegisteredPrograms;

class RegistryStartTest : public kb::test::ProgramsOnAHome
{
protected:
    // Starts program in a mount namespace of its own, where each of places is
    // a full file system (no file can be made in it), made if missing; nothing
    // outside sees them. The runtime folder given is the program's.
    QProcess *startWithFullPlaces(const char *program, const QStringList &arguments, const QStringList &places,
                                  const QString &runtime)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::MergedChannels);
        QStringList shell = {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                             QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                             QStringLiteral("n=$1; shift; while [ \"$n\" -gt 0 ]; do "
                                            "mkdir -p \"$1\" && mount -t tmpfs -o nr_inodes=1,mode=0700 tmpfs \"$1\" "
                                            "|| exit 97; shift; n=$((n - 1)); done; exec \"$@\""),
                             QStringLiteral("sh"), QString::number(places.size())};
        shell += places;
        shell.append(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(program));
        shell += arguments;
        process->start(QStringLiteral("unshare"), shell);
        running.push_back(std::move(process));
        return running.back().get();
    }
};

// R_月計帳 runs; the home's cache is emptied under it (or, where the user has
// a runtime folder, its socket file is deleted there). The set-up tool still
// names it and refuses, a second copy is refused, and the launcher's quit
// still reaches it once it has registered again.
TEST_F(RegistryStartTest, ATallyWhoseCacheIsEmptiedIsStillKnown)
{
    const QString caption = QStringLiteral("集計表");
    QProcess *tally = start("R_月計帳");
    const QDeadlineTimer started(StartLimitMs);
    while (socketFile(caption).isEmpty() && tally->state() != QProcess::NotRunning && !started.hasExpired())
        QTest::qWait(100);
    const QString socket = socketFile(caption);
    ASSERT_FALSE(socket.isEmpty()) << tally->readAll().constData();
    EXPECT_TRUE(socket.startsWith(home.path()) || !kb::userRuntimeFolders().isEmpty()) << qPrintable(socket);
    ASSERT_TRUE(QDir(home.path() + "/.cache").removeRecursively());
    QFile::remove(socket);
    ASSERT_FALSE(QFileInfo::exists(socket));

    const Outcome check = checkClosed();
    EXPECT_EQ(check.exitCode, 1) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(caption)) << qPrintable(check.output);

    const Outcome second = finish(start("R_月計帳"));
    EXPECT_EQ(second.exitCode, 1) << qPrintable(second.output);
    EXPECT_TRUE(second.output.contains(QStringLiteral("message: ロードエラー: 『集計表』は既に開かれています。")))
        << qPrintable(second.output);
    EXPECT_EQ(tally->state(), QProcess::Running);

    // Once the program is idle again: under load its start may still be going on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !socketFile(caption).isEmpty(); }, StartLimitMs));
    // Asked as the launcher asks, waiting for the end: a request given once
    // and dropped at once can fall in the moment the program registers again.
    kb::QuitAndWait asked(install.root(), {caption}, EndLimitMs);
    EXPECT_EQ(asked.waitForEnd(), QStringList());
    // The wait takes its events: the program's end may have been taken there already.
    EXPECT_TRUE(tally->state() == QProcess::NotRunning || tally->waitForFinished(EndLimitMs));
    const Outcome closed = checkClosed();
    EXPECT_EQ(closed.exitCode, 0) << qPrintable(closed.output);
}

// With the home unusable, no runtime folder and /tmp/kerbora-running-UID made
// by another user, a program says so in Japanese and does not start, and the
// set-up tool (so the run command) refuses. Only root can make the other
// user's folder; a machine with a runtime folder always has a place.
TEST_F(RegistryStartTest, WithNoWayToTellNothingGoesOn)
{
    const QString tempFolder = QStringLiteral("/tmp/kerbora-running-%1").arg(::geteuid());
    // Made here, by one test at a time: another test program running beside
    // this one skips.
    if (::geteuid() != 0 || !kb::userRuntimeFolders().isEmpty() || !QDir().mkdir(tempFolder))
        GTEST_SKIP() << "needs root, no runtime folder and no " << qPrintable(tempFolder);
    const auto removeFolder = qScopeGuard([&] { QDir().rmdir(tempFolder); });
    const QString notAFolder = home.filePath(QStringLiteral("home"));
    {
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    kb::test::RegistryHome::use(notAFolder);
    ASSERT_EQ(::chown(QFile::encodeName(tempFolder).constData(), 65534, 65534), 0);

    const QString said = QStringLiteral("message: ロードエラー: 起動中のプログラムを記録するフォルダを使用できません。");
    for (const char *program : {"R_印字位置", "ケルボラ"}) {
        const Outcome outcome = finish(start(program));
        EXPECT_EQ(outcome.exitCode, 1) << program << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(said)) << program << qPrintable(outcome.output);
        // Each place named with what keeps it from use.
        EXPECT_TRUE(outcome.output.contains(tempFolder + QStringLiteral("（作成できないか、他のユーザーのものです）")))
            << program << qPrintable(outcome.output);
    }
    const Outcome check = checkClosed();
    EXPECT_NE(check.exitCode, 0) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(QStringLiteral("起動しているかどうかを確かめられません"))) << qPrintable(check.output);
    EXPECT_TRUE(QDir(tempFolder).isEmpty());
}

// With every registry place full (no file can be made in the runtime folder's
// registry folder, the home's cache or /tmp/kerbora-running-UID), a program
// says so in Japanese and does not start, and the set-up tool (so the run
// command) refuses. In a mount namespace of their own: only root can make one.
TEST_F(RegistryStartTest, WithEveryPlaceFullNothingGoesOn)
{
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "needs root and mount namespaces";
    const QString tempFolder = QStringLiteral("/tmp/kerbora-running-%1").arg(::geteuid());
    // Where none is yet it is made (as a start makes it) and removed after:
    // the namespace can only mount over a folder that exists.
    const bool made = QDir().mkdir(tempFolder);
    const auto removeFolder = qScopeGuard([&] {
        if (made)
            QDir().rmdir(tempFolder);
    });
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QStringList places = {runtime.path() + "/kerbora-running", home.path() + "/.cache", tempFolder};

    const QString said = QStringLiteral("message: ロードエラー: 起動中のプログラムを記録するフォルダを使用できません。");
    for (const char *program : {"R_印字位置", "ケルボラ"}) {
        const Outcome outcome = finish(startWithFullPlaces(program, {}, places, runtime.path()));
        EXPECT_EQ(outcome.exitCode, 1) << program << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(said)) << program << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(tempFolder + QStringLiteral("（書き込めません）")))
            << program << qPrintable(outcome.output);
    }
    const Outcome check = finish(startWithFullPlaces("kerbora-setup", {QStringLiteral("--check-closed"), install.root()},
                                                     places, runtime.path()));
    EXPECT_NE(check.exitCode, 0) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(QStringLiteral("起動しているかどうかを確かめられません"))) << qPrintable(check.output);
    // Nothing of the namespace's is left outside it.
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/.cache/kerbora-running"));
}

// Every program started while the lock of its registration is held by a
// stopped process (a copy of it frozen in the middle of its start): each
// refuses at once, before any window of its own is shown and before it opens
// anything of the installation, naming that process and saying it is
// stopped, ends with a non-zero exit code and leaves no copy running; the
// set-up tool (so the run command) cannot tell whether the programs run and
// refuses, opening nothing of the installation either. The programs start
// side by side, as none waits for a stopped holder.
TEST_F(RegistryStartTest, EveryProgramRefusesBesideAStoppedHolderOfItsLock)
{
    const QString place = kb::usableRegistryPlace();
    ASSERT_FALSE(place.isEmpty());
    QStringList locks;
    for (const Program &program : Programs) {
        locks.append(place + u'/' + WindowRegistry::socketName(install.root(), QString::fromUtf8(program.caption))
                     + QStringLiteral(".lock"));
    }
    running.push_back(std::make_unique<QProcess>());
    QProcess *holder = running.back().get();
    holder->start(QStringLiteral(LOCK_HOLDER), locks);
    ASSERT_TRUE(holder->waitForReadyRead(EndLimitMs));
    ASSERT_EQ(holder->readLine().trimmed(), "held");
    const qint64 holderPid = holder->processId();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(holderPid); }, EndLimitMs));

    struct Started
    {
        const Program *program;
        QProcess *process;
        QElapsedTimer clock;
    };
    InstallationOpens opens(install.root());
    ASSERT_TRUE(opens.isValid());
    std::vector<Started> started;
    for (const Program &program : Programs) {
        started.push_back({&program, start(program.file), {}});
        started.back().clock.start();
    }
    const QString said = QStringLiteral("message: ロードエラー: 起動中のプログラムを記録するファイルを、停止しているプロセスが使用しています。");
    const QString named = QStringLiteral("プロセス番号：%1（kb_registration_lock_holder）").arg(holderPid);
    for (Started &s : started) {
        const Outcome outcome = finish(s.process);
        std::cout << s.program->file << " refused in " << s.clock.elapsed() << " ms" << std::endl;
        EXPECT_GT(outcome.exitCode, 0) << s.program->file << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(said)) << s.program->file << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(named)) << s.program->file << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(NoWindowAtTheBox)) << s.program->file << qPrintable(outcome.output);
        EXPECT_EQ(outcome.output.count(QStringLiteral("message: ")), 1) << s.program->file << qPrintable(outcome.output);
        EXPECT_FALSE(WindowRegistry::isRunning(install.root(), QString::fromUtf8(s.program->caption))) << s.program->file;
    }

    const Outcome check = checkClosed();
    EXPECT_NE(check.exitCode, 0) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(QStringLiteral("起動しているかどうかを確かめられません"))) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(
        QStringLiteral("停止しているプロセス %1（kb_registration_lock_holder）が 集計表 の記録ファイルを使用しています")
            .arg(holderPid)))
        << qPrintable(check.output);
    const QStringList opened = opens.opened();
    EXPECT_TRUE(opened.isEmpty()) << "a refused start opened " << qPrintable(opened.join(QStringLiteral(", ")));

    // Once the frozen process is gone, its locks count for nothing.
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(EndLimitMs));
    const Outcome after = checkClosed();
    EXPECT_EQ(after.exitCode, 0) << qPrintable(after.output);
}

// E_受療者票 frozen in the middle of its start in a PID namespace of its own,
// where the number it writes in its lock file is not its number here (its
// lock held by a stand-in that stops itself): the set-up tool's
// --check-closed and --refresh-work refuse, naming the process by its number
// here, Work.mdb and ZWork.mdb stay the files they were, and a second
// E_受療者票 refuses to start. Once it is gone, nothing holds the lock. Only
// root can make the namespace.
TEST_F(RegistryStartTest, AStartInAnotherPidNamespaceIsSeen)
{
    if (QProcess::execute(QStringLiteral("unshare"), {"-p", "-f", "--mount-proc", "/bin/true"}) != 0)
        GTEST_SKIP() << "no PID namespace can be made here";
    const QString caption = QStringLiteral("受療者票");
    const QString lock =
        kb::usableRegistryPlace() + u'/' + WindowRegistry::socketName(install.root(), caption) + QStringLiteral(".lock");
    running.push_back(std::make_unique<QProcess>());
    QProcess *namespaced = running.back().get();
    // Under a shell, the namespace's first process, which could not stop itself.
    namespaced->start(QStringLiteral("unshare"), {"-p", "-f", "--kill-child", "--mount-proc", "/bin/sh", "-c",
                                                  "\"$@\" & wait", "sh", QStringLiteral(LOCK_HOLDER), lock});
    ASSERT_TRUE(namespaced->waitForReadyRead(EndLimitMs));
    ASSERT_EQ(namespaced->readLine().trimmed(), "held");
    // unshare's child is the shell, the shell's the holder.
    const auto childOf = [](qint64 parent) {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
        return children.open(QIODevice::ReadOnly) ? children.readAll().trimmed().toLongLong() : 0;
    };
    const qint64 holder = childOf(childOf(namespaced->processId()));
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return kb::processStopped(holder); }, EndLimitMs));
    QLockFile named(lock);
    qint64 namedPid = 0;
    QString host;
    QString program;
    ASSERT_TRUE(named.getLockInfo(&namedPid, &host, &program));
    EXPECT_NE(namedPid, holder);

    const QString exe = install.root() + QStringLiteral("/Exe/");
    const auto identity = [](const QString &path) {
        struct stat info{};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? quint64(info.st_ino) : 0;
    };
    const quint64 work = identity(exe + QStringLiteral("Work.mdb"));
    const quint64 workTemplate = identity(exe + QStringLiteral("ZWork.mdb"));
    const QString said = QStringLiteral("停止しているプロセス %1").arg(holder);
    const Outcome check = checkClosed();
    EXPECT_NE(check.exitCode, 0) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(said)) << qPrintable(check.output);
    const Outcome refresh = finish(start("kerbora-setup", {QStringLiteral("--refresh-work"), install.root()}));
    EXPECT_NE(refresh.exitCode, 0) << qPrintable(refresh.output);
    EXPECT_TRUE(refresh.output.contains(said)) << qPrintable(refresh.output);
    EXPECT_EQ(identity(exe + QStringLiteral("Work.mdb")), work);
    EXPECT_EQ(identity(exe + QStringLiteral("ZWork.mdb")), workTemplate);
    expectRefusedBesideStoppedHolder("E_受療者票", holder);

    namespaced->kill();
    ASSERT_TRUE(namespaced->waitForFinished(EndLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kb::processLives(holder); }, EndLimitMs));
    const Outcome after = checkClosed();
    EXPECT_EQ(after.exitCode, 0) << qPrintable(after.output);
}

// Every program started while a copy of it runs (this process holds each
// caption, as the running copies would): each says so in its one box before
// any window of its own is shown and before it opens anything of the
// installation (the launcher's month database among them), ends with a
// non-zero exit code, and leaves the running copy registered. Side by side,
// as none waits.
TEST_F(RegistryStartTest, EveryProgramRefusesASecondCopyBeforeAnyWindowOfItsOwn)
{
    std::vector<std::unique_ptr<WindowRegistry>> copies;
    for (const Program &program : Programs) {
        copies.push_back(std::make_unique<WindowRegistry>());
        ASSERT_TRUE(copies.back()->announce(install.root(), QString::fromUtf8(program.caption))) << program.file;
    }
    InstallationOpens opens(install.root());
    ASSERT_TRUE(opens.isValid());
    std::vector<std::pair<const Program *, QProcess *>> started;
    for (const Program &program : Programs)
        started.emplace_back(&program, start(program.file));
    for (const auto &[program, process] : started) {
        const Outcome outcome = finish(process);
        EXPECT_GT(outcome.exitCode, 0) << program->file << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(QRegularExpression(QStringLiteral("message: ロードエラー: .*は、?既に開かれています。\n"))))
            << program->file << qPrintable(outcome.output);
        EXPECT_TRUE(outcome.output.contains(NoWindowAtTheBox)) << program->file << qPrintable(outcome.output);
        EXPECT_EQ(outcome.output.count(QStringLiteral("message: ")), 1) << program->file << qPrintable(outcome.output);
    }
    const QStringList opened = opens.opened();
    EXPECT_TRUE(opened.isEmpty()) << "a refused start opened " << qPrintable(opened.join(QStringLiteral(", ")));
    for (const auto &copy : copies)
        EXPECT_TRUE(copy->isAnnounced());
}

// The lock file of a program's name cannot be taken where it would register
// (a process holds it and, running, does not let go): the program waits a
// few seconds, then says who holds it and does not start, instead of running
// where no look finds it. Once the lock is free, it starts and is known.
TEST_F(RegistryStartTest, AProgramWhoseLockCannotBeTakenSaysSoAndDoesNotStart)
{
    const QString place = kb::usableRegistryPlace();
    ASSERT_FALSE(place.isEmpty());
    const QString caption = QStringLiteral("印字位置");
    QLockFile held(place + u'/' + WindowRegistry::socketName(install.root(), caption) + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));

    QProcess *margins = start("R_印字位置");
    const Outcome refused = finish(margins);
    EXPECT_GT(refused.exitCode, 0) << qPrintable(refused.output);
    EXPECT_TRUE(refused.output.contains(
        QStringLiteral("message: ロードエラー: 起動中のプログラムを記録するファイルを、ほかのプロセスが使用したままです。")))
        << qPrintable(refused.output);
    EXPECT_TRUE(refused.output.contains(QStringLiteral("プロセス番号：%1").arg(QCoreApplication::applicationPid())))
        << qPrintable(refused.output);
    EXPECT_TRUE(refused.output.contains(NoWindowAtTheBox)) << qPrintable(refused.output);
    EXPECT_FALSE(WindowRegistry::isRunning(install.root(), caption));

    held.unlock();
    margins = start("R_印字位置");
    const QDeadlineTimer started(StartLimitMs);
    while (!WindowRegistry::isRunning(install.root(), caption) && margins->state() != QProcess::NotRunning
           && !started.hasExpired())
        QTest::qWait(100);
    const Outcome check = checkClosed();
    EXPECT_EQ(check.exitCode, 1) << qPrintable(check.output);
    EXPECT_TRUE(check.output.contains(caption)) << qPrintable(check.output);
    { const kb::QuitAndWait asked(install.root(), {caption}, 0); }
    EXPECT_TRUE(margins->waitForFinished(EndLimitMs));
}

} // namespace

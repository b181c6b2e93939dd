// The menu started again while programs of the installation still run (it
// ended abnormally before): the programs keep their work database, so that
// what they are about to save is saved. The programs run as processes of
// their own.
#include "common/programs.h"
#include "launcher/mainwindow.h"
#include "launcher/startup.h"
#include "common/programstart.h"
#include "common/workfile.h"
#include "launcher/tests/launchertestenv.h"
#include "platform/windowregistry.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

using namespace kb;
using namespace kb::launcher;

constexpr int StartLimitMs = 60000; // several programs start at once on a busy machine
constexpr int AnswerLimitMs = 20000;
constexpr int EndLimitMs = 10000;

// The identity of the file at a path: a file put in its place has another.
ino_t fileIdentity(const QString &path)
{
    struct stat st{};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QProcessEnvironment programEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

class WorkDbRestartTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (const std::unique_ptr<QProcess> &p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // The menu's first start, which made Work.mdb, then its abnormal end:
    // it leaves without closing anything.
    void startAndLoseTheMenu()
    {
        WindowRegistry menu;
        std::optional<StartupResult> first = kb::test::startLauncher(menu);
        ASSERT_TRUE(first) << qPrintable(MessageService::lastShown().text);
    }

    QProcess &startProcess(const QString &program, const QStringList &arguments = {},
                           const QProcessEnvironment &environment = programEnvironment())
    {
        processes.push_back(std::make_unique<QProcess>());
        QProcess &p = *processes.back();
        p.setProcessEnvironment(environment);
        p.setProgram(program);
        p.setArguments(arguments);
        p.start();
        return p;
    }

    // The next line the process writes.
    static QString answer(QProcess &p)
    {
        QDeadlineTimer limit(AnswerLimitMs);
        while (!p.canReadLine() && p.state() != QProcess::NotRunning && !limit.hasExpired())
            p.waitForReadyRead(100);
        return QString::fromUtf8(p.readLine()).trimmed();
    }

    test::LauncherEnv env{QDate(2024, 10, 1), test::TestInstall::Demo};
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(WorkDbRestartTest, ASaveWaitingInAProgramSucceedsAfterTheMenuStartsAgain)
{
    startAndLoseTheMenu();
    QProcess &sheet = startProcess(QStringLiteral(WORKDB_HOLDER), {QStringLiteral("受療者票")});
    ASSERT_EQ(answer(sheet), QStringLiteral("ready")) << sheet.readAllStandardError().constData();
    const ino_t held = fileIdentity(env.install->workDbPath());

    WindowRegistry menu;
    std::optional<StartupResult> again = kb::test::startLauncher(menu);
    ASSERT_TRUE(again) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(env.fatalExits, 0);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(fileIdentity(env.install->workDbPath()), held);

    sheet.write("save\n");
    EXPECT_EQ(answer(sheet), QStringLiteral("saved"));
    // The menu and the program share the one file.
    EXPECT_EQ(again->workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [W_往療]"))->toInt(), 3);

    // A file replaced under the program anyway (as a start that rebuilt it did)
    // is said so in Japanese.
    ASSERT_TRUE(QFile::remove(env.install->workDbPath()));
    ASSERT_TRUE(QFile::copy(env.install->workTemplatePath(), env.install->workDbPath()));
    sheet.write("save\n");
    const QString refused = answer(sheet);
    EXPECT_TRUE(refused.startsWith(
        QStringLiteral("error ファイル（%1）が、このプログラムの使用中に削除されたか、別のファイルに置き換えられました。")
            .arg(QDir::toNativeSeparators(env.install->workDbPath()))))
        << qPrintable(refused);

    sheet.closeWriteChannel();
    EXPECT_TRUE(sheet.waitForFinished(EndLimitMs));
    EXPECT_EQ(sheet.exitCode(), 0);
}

// A program killed in the middle of a write leaves the old file's journal
// beside it. The menu's next start, with no program running, makes the file
// anew, and that journal goes with the old file: played into the new one it
// would bring back the old rows and break its pages.
TEST_F(WorkDbRestartTest, AJournalLeftByAKilledWriteIsNotPlayedIntoTheNewFile)
{
    startAndLoseTheMenu();
    QProcess &sheet = startProcess(QStringLiteral(WORKDB_HOLDER), {QStringLiteral("受療者票")});
    ASSERT_EQ(answer(sheet), QStringLiteral("ready")) << sheet.readAllStandardError().constData();
    sheet.write("save\n");
    ASSERT_EQ(answer(sheet), QStringLiteral("saved"));
    sheet.write("write\n");
    ASSERT_EQ(answer(sheet), QStringLiteral("writing"));
    const QString workPath = env.install->workDbPath();
    ::kill(pid_t(sheet.processId()), SIGKILL);
    ASSERT_TRUE(sheet.waitForFinished(EndLimitMs));
    ASSERT_GT(QFileInfo(workPath + QStringLiteral("-journal")).size(), 0);
    // What an engine in the other journal mode would have left.
    for (const char *suffix : {"-wal", "-shm"}) {
        QFile stale(workPath + QLatin1String(suffix));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(4096, '\x5a'));
    }

    WindowRegistry menu;
    std::optional<StartupResult> again = kb::test::startLauncher(menu);
    ASSERT_TRUE(again) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(again->workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [W_往療]"))->toInt(), 0);
    EXPECT_EQ(again->workDb.scalar(QStringLiteral("PRAGMA main.integrity_check"))->toString(), QStringLiteral("ok"));
    for (const QString &journal : journalFiles(workPath))
        EXPECT_FALSE(QFileInfo::exists(journal)) << qPrintable(journal);
}

// A program started through a symbolic link to the installation is a program
// of the same installation: the menu started by the real path keeps its file.
TEST_F(WorkDbRestartTest, AProgramStartedThroughALinkToTheInstallationIsSeen)
{
    startAndLoseTheMenu();
    QTemporaryDir links;
    const QString link = links.path() + QStringLiteral("/ケルボラ");
    ASSERT_TRUE(QFile::link(env.install->root(), link));
    QProcessEnvironment throughLink = programEnvironment();
    throughLink.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), link + u'/');
    QProcess &sheet = startProcess(QStringLiteral(WORKDB_HOLDER), {QStringLiteral("受療者票")}, throughLink);
    ASSERT_EQ(answer(sheet), QStringLiteral("ready")) << sheet.readAllStandardError().constData();
    const ino_t held = fileIdentity(env.install->workDbPath());

    EXPECT_EQ(runningWorkDatabasePrograms(env.install->root()), QStringList{QStringLiteral("受療者票")});
    WindowRegistry menu;
    ASSERT_TRUE(kb::test::startLauncher(menu)) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(fileIdentity(env.install->workDbPath()), held);
    sheet.write("save\n");
    EXPECT_EQ(answer(sheet), QStringLiteral("saved"));
}

// Each program that keeps the work database open is seen running by the
// caption it announces, and the menu started beside all of them keeps the file.
TEST_F(WorkDbRestartTest, EveryWorkDatabaseProgramIsSeenRunning)
{
    struct Program
    {
        const char *file;
        const char *caption;
    };
    const Program programs[] = {
        {"E_受療者票", "受療者票"},     {"E_来院暦", "来院暦"},     {"R_一括出力", "出力（一括・単票）"},
        {"R_月計帳", "集計表"},         {"Z_書式切替", "書式切替"}, {"M_施設届出", "施設届出"},
        {"M_主治者", "同意医師"},       {"M_受療者複写", "受療者データ複写"}, {"Z_期末繰越", "期末繰越"},
    };
    startAndLoseTheMenu();
    QStringList expected;
    for (const Program &p : programs) {
        startProcess(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(p.file));
        expected.append(QString::fromUtf8(p.caption));
    }
    // A program that does not hold the work database is not one of them.
    startProcess(QStringLiteral(KERBORA_PROGRAM_DIR "/R_印字位置"));

    const QString root = env.install->root();
    QDeadlineTimer started(StartLimitMs);
    const auto allStarted = [&] {
        return runningWorkDatabasePrograms(root) == expected
               && WindowRegistry::isRunning(root, QStringLiteral("印字位置"));
    };
    while (!allStarted() && !started.hasExpired())
        QTest::qWait(100);
    EXPECT_TRUE(WindowRegistry::isRunning(root, QStringLiteral("印字位置")));
    EXPECT_EQ(runningWorkDatabasePrograms(root), expected);

    const ino_t held = fileIdentity(env.install->workDbPath());
    WindowRegistry menu;
    ASSERT_TRUE(kb::test::startLauncher(menu)) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(fileIdentity(env.install->workDbPath()), held);

    // A program still starting is asked once it has registered.
    EXPECT_TRUE(QuitAndWait(root, subProgramCaptions() + QStringList{QStringLiteral("期末繰越")}, StartLimitMs)
                    .waitForEnd()
                    .isEmpty());
    for (const std::unique_ptr<QProcess> &p : processes)
        EXPECT_TRUE(p->state() == QProcess::NotRunning || p->waitForFinished(EndLimitMs)) << qPrintable(p->program());
}

// The menu asked to quit (by the updater, say) while a hand-over waits for the
// programs to end: the hand-over starts nothing, no window goes from under
// the button's handler, and the menu ends once, through its own close, after
// the wait. The program being waited for sends that request as it ends.
TEST_F(WorkDbRestartTest, AQuitRequestDuringAHandOverStartsNothing)
{
    const struct
    {
        const char *button;
        const char *program;
        bool inMasterMenu;
    } handOvers[] = {{"Cmd_システム復元", "X_システム復元", true}, {"Cmd_期末繰越", "Z_期末繰越", false}};
    for (const auto &handOver : handOvers) {
        SCOPED_TRACE(handOver.program);
        QFile exe(programPath(env.install->root(), QString::fromUtf8(handOver.program)));
        ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
        exe.close();
        QProcess &sheet =
            startProcess(QStringLiteral(WORKDB_HOLDER), {QStringLiteral("受療者票"), QStringLiteral("quit-menu")});
        ASSERT_EQ(answer(sheet), QStringLiteral("ready")) << sheet.readAllStandardError().constData();

        WindowRegistry registry;
        std::optional<StartupResult> started = kb::test::startLauncher(registry);
        ASSERT_TRUE(started) << qPrintable(MessageService::lastShown().text);
        auto *menu = new MainMenuWindow(std::move(*started));
        QPointer<MainMenuWindow> alive(menu);
        const auto deleteMenu = qScopeGuard([&] { delete alive.data(); });
        takeProgramWindow(menu, &registry, TitleBarClose::Closes);
        QSignalSpy ended(menu, &MainMenuWindow::ended);
        menu->show();
        QWidget *in = menu;
        if (handOver.inMasterMenu) {
            menu->showMasterMenu();
            in = menu->masterMenu();
            ASSERT_TRUE(in);
        }
        auto *button = in->findChild<QPushButton *>(QString::fromUtf8(handOver.button));
        ASSERT_TRUE(button);
        ProcessRecorder::clear();
        MessageService::clearShown();
        MessageService::queueAnswer(MsgResult::Ok);
        QTest::mouseClick(button, Qt::LeftButton);

        EXPECT_EQ(answer(sheet), QStringLiteral("asked the menu"));
        sheet.closeWriteChannel(); // its input ended too
        EXPECT_TRUE(sheet.waitForFinished(EndLimitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, EndLimitMs));
        QTest::qWait(200); // a second close would have come by now
        EXPECT_EQ(ended.count(), 1);
        EXPECT_TRUE(ProcessRecorder::requests().isEmpty())
            << qPrintable(ProcessRecorder::requests().value(0).target);
        // Only the hand-over's question was shown: no box of programs left running.
        EXPECT_EQ(MessageService::shown().size(), 1) << qPrintable(MessageService::lastShown().text);
        EXPECT_FALSE(menu->isVisible());
    }
}

} // namespace

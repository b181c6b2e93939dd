// The quit request of the launcher (and of the updater) reaches every program
// of the installation as a separate process: each ends by its own close, with
// exit code 0, and shows no box on the way. Programs that do not end (stopped)
// are waited for while the launcher's window keeps being drawn, and named.
#include "platform/processes.h"
#include "common/programs.h"
#include "crosschecks/tests/registeredprograms.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using kb::WindowRegistry;

using kb::test::Launcher;
using kb::test::Program;
using kb::test::SubPrograms;

constexpr int StartLimitMs = 60000; // many programs start at once on a busy machine
constexpr int EndLimitMs = 10000;

struct Running
{
    Program program;
    std::unique_ptr<QProcess> process;
};

class QuitRequestTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(install.isValid()) << qPrintable(install.error()); }

    void TearDown() override
    {
        for (Running &r : running) {
            if (r.process->state() != QProcess::NotRunning) {
                r.process->kill();
                r.process->waitForFinished(5000);
            }
        }
    }

    // Starts the program from the build with its message boxes scripted (each
    // box is answered with its default button and written to stderr). The
    // programs get temporary folders of every kind in turn ("/", one that does
    // not exist, one of their own) and no runtime folder: they meet whatever
    // each has.
    Running &start(const Program &program)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const QString temps[] = {QStringLiteral("/"), temp.filePath(QStringLiteral("missing")), temp.path()};
        env.insert(QStringLiteral("TMPDIR"), temps[running.size() % std::size(temps)]);
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        process->setProcessEnvironment(env);
        process->setProgram(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(program.file));
        process->start();
        running.push_back({program, std::move(process)});
        return running.back();
    }

    // Waits until every program answers for its caption.
    void waitForStarts(const std::vector<Running *> &programs)
    {
        const QString root = install.root();
        QDeadlineTimer started(StartLimitMs);
        for (Running *r : programs) {
            const QString caption = QString::fromUtf8(r->program.caption);
            while (!WindowRegistry::isRunning(root, caption) && r->process->state() != QProcess::NotRunning
                   && !started.hasExpired())
                QTest::qWait(50);
            ASSERT_TRUE(WindowRegistry::isRunning(root, caption))
                << r->program.file << " did not start: " << r->process->readAllStandardError().constData();
        }
    }

    // Checks that each of programs ended as a quit request ends it, within
    // limitMs of the request (one that ended meanwhile, at once).
    void checkEndedOnRequest(const std::vector<Running *> &programs, int limitMs = EndLimitMs)
    {
        const QString root = install.root();
        for (Running *r : programs) {
            QProcess &p = *r->process;
            EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(limitMs))
                << r->program.file << " did not end on the quit request";
            const QByteArray errors = p.readAllStandardError();
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << r->program.file << ": " << errors.constData();
            EXPECT_EQ(p.exitCode(), 0) << r->program.file << ": " << errors.constData();
            EXPECT_FALSE(errors.contains("message: ")) << r->program.file << " showed a box: " << errors.constData();
            EXPECT_FALSE(errors.contains("QStandardPaths")) << r->program.file << ": " << errors.constData();
            EXPECT_FALSE(WindowRegistry::isRunning(root, QString::fromUtf8(r->program.caption))) << r->program.file;
        }
    }

    // Waits until every program answers for its caption, then asks each to
    // quit and checks how it ended within limitMs.
    void quitAndCheck(const std::vector<Running *> &programs, int limitMs = EndLimitMs)
    {
        waitForStarts(programs);
        if (::testing::Test::HasFatalFailure())
            return;
        QStringList captions;
        for (Running *r : programs)
            captions.append(QString::fromUtf8(r->program.caption));
        { const kb::QuitAndWait asked(install.root(), captions, 0); }
        checkEndedOnRequest(programs, limitMs);
    }

    // Asks each of programs to quit the moment it answers for its caption.
    void askAsEachStarts(std::vector<Running *> waiting)
    {
        const QString root = install.root();
        QDeadlineTimer started(StartLimitMs);
        while (!waiting.empty() && !started.hasExpired()) {
            for (auto it = waiting.begin(); it != waiting.end();) {
                const QString caption = QString::fromUtf8((*it)->program.caption);
                if (WindowRegistry::isRunning(root, caption)) {
                    const kb::QuitAndWait asked(root, {caption}, 0);
                    it = waiting.erase(it);
                    continue;
                }
                ASSERT_NE((*it)->process->state(), QProcess::NotRunning)
                    << (*it)->program.file << " ended unasked: " << (*it)->process->readAllStandardError().constData();
                ++it;
            }
            QTest::qWait(5);
        }
        for (const Running *r : waiting)
            ADD_FAILURE() << r->program.file << " did not start";
    }

    kb::test::TestInstall install{QDate(2024, 10, 1), kb::test::TestInstall::Demo};
    QTemporaryDir temp;
    std::vector<Running> running;
};

TEST_F(QuitRequestTest, EveryProgramEndsCleanlyOnAQuitRequest)
{
    const auto rootEntries = [] {
        return QDir(QStringLiteral("/"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .join(u'\n')
            .toStdString();
    };
    const std::string rootBefore = rootEntries();
    running.reserve(std::size(SubPrograms) + 1);
    std::vector<Running *> programs;
    for (const Program &program : SubPrograms)
        programs.push_back(&start(program));
    quitAndCheck(programs);

    // The launcher, asked by the updater, ends too (asking the others, none
    // of which is running any more). It answers for its caption before its
    // start-up is applied and takes the request only then: on a busy machine
    // that is a start's time away.
    quitAndCheck({&start(Launcher)}, StartLimitMs);
    EXPECT_EQ(rootEntries(), rootBefore);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("missing"))));
}

// Each program asked to quit the moment it answers for its caption, in the
// middle of its start: before its window is shown, or before it takes the
// request (the launcher takes it once its start-up is applied). The request
// is kept for the window and taken once: the program ends by its own close,
// with exit code 0, asking nothing (E_来院暦's close knows the request came).
TEST_F(QuitRequestTest, EveryProgramAskedInItsStartEndsOnceItIsUp)
{
    running.reserve(std::size(SubPrograms) + 1);
    std::vector<Running *> programs;
    for (const Program &program : SubPrograms)
        programs.push_back(&start(program));
    // Each ends once its start is over.
    askAsEachStarts(programs);
    checkEndedOnRequest(programs, StartLimitMs);
    // The launcher alone: its close asks the others, none of which runs now.
    askAsEachStarts({&start(Launcher)});
    checkEndedOnRequest({&running.back()}, StartLimitMs);
}

} // namespace

namespace {

// Ten programs of the launcher's list stopped (frozen) while they run: the
// launcher's quit asks them all, waits its whole wait for them to end while
// its window keeps being drawn (a timer of its process keeps firing, and the
// window is painted again and again), and then names the ten in its box. The
// real launcher, asked by the updater, does the same and ends. Once the ten
// go on, each takes the request it was sent and ends cleanly.
TEST_F(QuitRequestTest, TheLaunchersQuitDrawsWhileItWaitsAndNamesTheProgramsLeft)
{
    const QString root = install.root();
    running.reserve(11);
    std::vector<Running *> programs;
    for (const Program &program : SubPrograms) {
        if (programs.size() < 10)
            programs.push_back(&start(program));
    }
    waitForStarts(programs);
    ASSERT_FALSE(HasFatalFailure());
    QStringList captions;
    for (Running *r : programs) {
        ASSERT_TRUE(kb::stopProcess(r->process->processId()));
        captions.append(QString::fromUtf8(r->program.caption));
    }
    const QString named = QStringLiteral("次のプログラムが終了していません。\r\n・")
                          + captions.join(QStringLiteral("\r\n・"))
                          + QStringLiteral("\r\nそれぞれのプログラムを閉じてください。");

    // In this process, as the launcher's window closing calls it.
    kb::MessageService::setScripted(true);
    kb::MessageService::clearShown();
    QWidget window;
    window.resize(200, 100);
    window.show();
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    window.installEventFilter(&counter);
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticks.push_back(clock.elapsed());
        window.update();
    });
    timer.start();
    clock.start();
    counter.paints = 0;
    const bool allEnded = kb::CloseSubPrograms(root, &window);
    const qint64 took = clock.elapsed();
    timer.stop();
    qint64 longestGap = 0;
    qint64 last = 0;
    for (qint64 tick : ticks) {
        longestGap = std::max(longestGap, tick - last);
        last = tick;
    }
    longestGap = std::max(longestGap, took - last);
    std::cout << "waited " << took << " ms; " << ticks.size() << " timer ticks, " << counter.paints
              << " paints; longest gap " << longestGap << " ms" << std::endl;
    EXPECT_FALSE(allEnded);
    EXPECT_GE(took, kb::SubProgramEndWaitMs);
    EXPECT_LT(took, kb::SubProgramEndWaitMs + EndLimitMs);
    EXPECT_LT(longestGap, 1500) << "the window was not drawn meanwhile";
    EXPECT_GT(counter.paints, int(took / 1000));
    EXPECT_EQ(kb::MessageService::lastShown().title, QStringLiteral("終了エラー"));
    EXPECT_EQ(kb::MessageService::lastShown().text, named);

    // The launcher itself, asked to quit by the updater.
    Running &launcher = start(Launcher);
    waitForStarts({&launcher});
    ASSERT_FALSE(HasFatalFailure());
    { const kb::QuitAndWait asked(root, {QString::fromUtf8(Launcher.caption)}, 0); }
    ASSERT_TRUE(launcher.process->waitForFinished(kb::SubProgramEndWaitMs + StartLimitMs));
    const QString said = QString::fromUtf8(launcher.process->readAllStandardError());
    EXPECT_EQ(launcher.process->exitCode(), 0) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("message: 終了エラー: ") + QString(named).replace(QStringLiteral("\r\n"), QStringLiteral(" / "))))
        << qPrintable(said);

    for (Running *r : programs)
        ASSERT_EQ(::kill(pid_t(r->process->processId()), SIGCONT), 0);
    checkEndedOnRequest(programs);
}

} // namespace

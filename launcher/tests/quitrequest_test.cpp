// The quit request of the launcher (and of the updater) reaches every program
// of the installation as a separate process: each ends by its own close, with
// exit code 0, and shows no box on the way.
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kb::WindowRegistry;

struct Program
{
    const char *file;
    const char *caption;
};

// Every program that answers for a caption, the launcher last (it asks the
// others to quit when it ends, and rebuilds Work.mdb when it starts).
const Program SubPrograms[] = {
    {"E_受療者票", "受療者票"},
    {"E_来院暦", "来院暦"},
    {"R_一括出力", "出力（一括・単票）"},
    {"R_月計帳", "集計表"},
    {"Z_書式切替", "書式切替"},
    {"M_施設届出", "施設届出"},
    {"M_主治者", "同意医師"},
    {"M_単価表（出張）", "単価表（出張）"},
    {"M_単価表（手技）", "単価表（手技）"},
    {"M_単価表（刺針）", "単価表（刺針）"},
    {"R_印字位置", "印字位置"},
    {"M_受療者複写", "受療者データ複写"},
    {"Z_期末繰越", "期末繰越"},
};
const Program Launcher = {"ケルボラ", "ケルボラ"};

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

    // Waits until every program answers for its caption, then asks each to
    // quit and checks how it ended.
    void quitAndCheck(const std::vector<Running *> &programs)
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
        for (Running *r : programs)
            EXPECT_TRUE(WindowRegistry::postQuit(root, QString::fromUtf8(r->program.caption))) << r->program.file;
        for (Running *r : programs) {
            QProcess &p = *r->process;
            EXPECT_TRUE(p.waitForFinished(EndLimitMs)) << r->program.file << " did not end on the quit request";
            const QByteArray errors = p.readAllStandardError();
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << r->program.file << ": " << errors.constData();
            EXPECT_EQ(p.exitCode(), 0) << r->program.file << ": " << errors.constData();
            EXPECT_FALSE(errors.contains("message: ")) << r->program.file << " showed a box: " << errors.constData();
            EXPECT_FALSE(errors.contains("QStandardPaths")) << r->program.file << ": " << errors.constData();
            EXPECT_FALSE(WindowRegistry::isRunning(root, QString::fromUtf8(r->program.caption))) << r->program.file;
        }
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
    // of which is running any more).
    quitAndCheck({&start(Launcher)});
    EXPECT_EQ(rootEntries(), rootBefore);
    EXPECT_FALSE(QFileInfo::exists(temp.filePath(QStringLiteral("missing"))));
}

} // namespace

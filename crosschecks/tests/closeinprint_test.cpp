// Every program that prints at length, started as a process of its own on a
// practice of some hundred sheets and worked as a user works it, is asked to
// quit (as the launcher asks, through the window registry) in the middle of
// its print: it stops the print and ends within a bound, answers for its
// caption for as long as it holds a print folder, leaves no print folder
// behind, and says nothing in English on the way.
#include "common/apppaths.h"
#include "platform/database.h"
#include "platform/registryfolders.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

using kb::WindowRegistry;

constexpr int Sheets = 400;          // a print of every group takes many seconds
constexpr int FirstSheet = 1000;     // four-digit IDs, as the ID boxes take
constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int EndLimitMs = 60000;    // the group or document in hand is finished first

struct Case
{
    const char *name;
    const char *program;
    const char *caption;
    // KERBORA_SCRIPTED_INPUT: the steps that start the print.
    const char *input;
    // The line of the program's error output after which the quit is asked:
    // the print is under way then.
    const char *underWay;
    // How many windows may still be shown after the program has read the
    // request (its "quit: requested"): a run that takes events between its
    // documents stops at most after the one it was showing (-1: a run that
    // takes none, and ends before the close is read).
    int shownAfter;
};

const Case Cases[] = {
    // The first preview window shown: the others are still being built.
    {"BatchPreview", "R_一括出力", "出力（一括・単票）", "Cmd_プレビュー", "shown: ", 1},
    // Right after プレビュー, while the shared data of every sheet are built.
    // How many previews a loaded machine lets open before the request is read
    // is not counted: the batch window's own tests hold the close in the
    // build at a known point.
    {"BatchPreviewAtOnce", "R_一括出力", "出力（一括・単票）", "Cmd_プレビュー", "input: Cmd_プレビュー", -1},
    // The shared data of every sheet are built before the first paper prompt.
    {"BatchDirectPrint", "R_一括出力", "出力（一括・単票）", "Cmd_印刷開始", "input: Cmd_印刷開始", -1},
    {"BatchReceipts", "R_一括出力", "出力（一括・単票）", "Cmd_領収書プレビュー", "input: Cmd_領収書プレビュー", -1},
    {"Tally", "R_月計帳", "集計表", "Cmd_患者別", "input: Cmd_患者別", -1},
    // The print window's 全印刷: the sheet's documents one after the other,
    // taking what came between two (the print window's own tests count them;
    // on a loaded machine the request may be read only after the last).
    {"SheetPrintWindow", "E_受療者票", "受療者票", "処理区分=2|患者ID=1000|Cmd_印刷|Cmd_全印刷", "input: Cmd_全印刷", -1},
};

// Two English words in a row: what a box in Japanese never holds (paths and
// file names have no blanks in the test's folders).
const QRegularExpression English(QStringLiteral("[A-Za-z]{2,} [A-Za-z]{2,}"));

// Whether the program still answers for its caption. A program in the
// middle of a long step takes no connection until the step is done, and the
// queue of its socket fills under the test's probes: only a name no one
// listens on any more is a registration withdrawn.
bool announced(const QString &root, const QString &caption)
{
    const QString name = WindowRegistry::socketName(root, caption);
    QStringList paths;
    for (const QString &folder : kb::lookFolders())
        paths << QDir(folder).filePath(name);
    if (paths.isEmpty())
        paths << name;
    for (const QString &path : std::as_const(paths)) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(1000)) {
            socket.abort();
            return true;
        }
        if (socket.error() != QLocalSocket::ServerNotFoundError
            && socket.error() != QLocalSocket::ConnectionRefusedError)
            return true;
    }
    return false;
}

class CloseInPrintTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(kb::test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder()));
        kb::Database month = install.openMonth();
        kb::test::copyDemoSheets(month, Sheets, FirstSheet);
        // The program's temporary folder is the test's own, and the test
        // reads the program's registration under the same one.
        previousTemp = qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
        qputenv("TMPDIR", temp.path().toUtf8());
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
        if (previousTemp)
            qputenv("TMPDIR", *previousTemp);
        else
            qunsetenv("TMPDIR");
    }

    // The print folders in the temporary folder and beside Work.mdb.
    QStringList printFolders() const
    {
        QStringList found;
        for (const QString &folder : {temp.path(), QFileInfo(install.workDbPath()).absolutePath()}) {
            QDirIterator it(folder, {QStringLiteral("*kerbora-print-*")},
                            QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
            while (it.hasNext())
                found.append(it.next());
        }
        return found;
    }

    // Reads the program's error output up to a line that begins with
    // `prefix`; false when the program ended or the time ran out first.
    bool waitForLine(const QString &prefix, const QDeadlineTimer &limit)
    {
        return kb::test::readLinesUntil(
            process, lines, [&prefix](const QString &line) { return line.startsWith(prefix); }, limit);
    }

    kb::test::TestInstall install{QDate(2024, 9, 1), kb::test::TestInstall::Demo};
    QTemporaryDir temp;
    std::optional<QByteArray> previousTemp;
    QProcess process;
    QStringList lines; // the error output read so far
};

TEST_P(CloseInPrintTest, EndsThePrintAndThenTheProgram)
{
    const Case &c = GetParam();
    const QString caption = QString::fromUtf8(c.caption);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
    env.insert(QStringLiteral("KERBORA_SCRIPTED_INPUT"), QString::fromUtf8(c.input));
    env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), install.root() + u'/');
    env.insert(QStringLiteral("TMPDIR"), temp.path());
    // No printer, whatever the machine has: a direct print never reaches paper.
    env.insert(QStringLiteral("CUPS_SERVER"), temp.filePath(QStringLiteral("no-printer")));
    process.setProcessEnvironment(env);
    process.setReadChannel(QProcess::StandardError);
    process.start(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(c.program));

    const QDeadlineTimer started(StartLimitMs);
    ASSERT_TRUE(waitForLine(QString::fromUtf8(c.underWay), started))
        << c.program << " never began its print:\n" << qPrintable(lines.join(u'\n'));
    ASSERT_TRUE(WindowRegistry::isRunning(install.root(), caption));
    { const kb::QuitAndWait asked(install.root(), {caption}, 0); }

    // Until it has ended, a program that holds a print folder still answers
    // for its caption: the launcher starts no second one beside it, and the
    // set-up tool does not change the installation under it.
    const QDeadlineTimer ending(EndLimitMs);
    QStringList heldUnannounced;
    while (process.state() != QProcess::NotRunning && !ending.hasExpired()) {
        const bool answers = announced(install.root(), caption);
        const QStringList held = printFolders();
        if (!answers && !held.isEmpty() && process.state() != QProcess::NotRunning)
            heldUnannounced = held;
        process.waitForFinished(50);
    }
    ASSERT_EQ(process.state(), QProcess::NotRunning) << c.program << " did not end after the quit request";
    lines.append(QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts));
    const QString output = lines.join(u'\n');
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << qPrintable(output);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(heldUnannounced.isEmpty()) << "withdrew while holding " << qPrintable(heldUnannounced.join(u' '));
    EXPECT_FALSE(WindowRegistry::isRunning(install.root(), caption));
    EXPECT_EQ(printFolders(), QStringList());

    // What the program showed before it read the request is not counted
    // against it: on a loaded machine the request is read late.
    if (c.shownAfter >= 0) {
        const qsizetype read = lines.indexOf(QStringLiteral("quit: requested"));
        ASSERT_GE(read, 0) << "the quit request was never read:\n" << qPrintable(output);
        int shownAfter = 0;
        for (qsizetype i = read; i < lines.size(); ++i)
            shownAfter += lines.at(i).startsWith(QStringLiteral("shown: ")) ? 1 : 0;
        EXPECT_LE(shownAfter, c.shownAfter) << "the print went on:\n" << qPrintable(output);
    }
    // No box in English, and no failure met by the close: nothing the print
    // uses is closed under it.
    for (const QString &line : std::as_const(lines)) {
        if (line.startsWith(QStringLiteral("message: "))) {
            EXPECT_FALSE(line.contains(English)) << qPrintable(line);
            EXPECT_FALSE(line.contains(QStringLiteral("【エラー内容】"))) << qPrintable(line);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseInPrintTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

// The quit request of the launcher (of the updater, for the launcher) reaches
// a program while a box or dialog that the user left open waits for its
// answer, each program started as a process of its own and worked as a user
// works it up to that box: the box is closed and the program ends as a quit
// ends it, with exit code 0, nothing on its error output but what the test
// asked it to say, and every month of the installation still there.
#include "crosschecks/tests/programprocess.h"
#include "platform/windowregistry.h"

#include <QDeadlineTimer>
#include <QDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

using kb::WindowRegistry;

constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int EndLimitMs = 30000;

struct Case
{
    const char *name;
    const char *program;
    const char *caption;
    // KERBORA_SCRIPTED_INPUT: the steps up to the box.
    const char *input;
    // The title of the box or dialog the last step opens.
    const char *box;
};

const Case Cases[] = {
    // 基本業務's dialog and box, children of a window deleted on its close.
    {"LauncherDeleteMonths", "ケルボラ", "ケルボラ", "Cmd_メインメニュー_4|Cmd_月度削除", "月度データ削除"},
    {"LauncherOutsideProgram", "ケルボラ", "ケルボラ", "Cmd_メインメニュー_4|Cmd_マスタ業務_1", "起動エラー"},
    {"LauncherRolloverQuestion", "ケルボラ", "ケルボラ", "Cmd_期末繰越", "期末繰越"},
    // The search dialogs: the patient search is the program's one, kept
    // between searches and deleted with the window's close.
    {"SheetPatientSearch", "E_受療者票", "受療者票", "処理区分=2|Cmd_検索", "患者 検索画面"},
    {"CalendarPatientSearch", "E_来院暦", "来院暦", "Cmd_検索", "患者 検索画面"},
    // The window's own question on closing, which the quit request skips.
    {"CalendarCloseQuestion", "E_来院暦", "来院暦", "患者ID=0001|Cmd_Esc", "終了"},
    {"PatientCopySearch", "M_受療者複写", "受療者データ複写", "Cmd_検索", "患者 検索画面"},
    {"DoctorSearch", "M_主治者", "同意医師", "処理区分=2|Cmd_検索", "医師　検索画面"},
    {"InstitutionSearch", "M_施設届出", "施設届出", "処理区分=2|Cmd_検索", "機関マスタ 検索画面"},
    // PDF保存's file dialog over a preview, which is deleted on its close.
    {"BatchPdfDialog", "R_一括出力", "出力（一括・単票）", "Cmd_発行一覧表|Cmd_PDF保存", "PDF保存"},
    {"TallyPdfDialog", "R_月計帳", "集計表", "Cmd_集計表|Cmd_PDF保存", "PDF保存"},
    // The questions before a change: the sheet's before its print (answered
    // as cancelled: neither saved nor printed, as a quit without it).
    {"SheetSaveQuestion", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_印刷", "保存"},
    // The sheet's question before a delete, whose parent is the window the quit closes.
    {"SheetDeleteQuestion", "E_受療者票", "受療者票", "処理区分=3|患者ID=0001|Cmd_削除", "削除"},
    // A preview's print with no printer: the box's parent is the preview.
    {"TallyNoPrinter", "R_月計帳", "集計表", "Cmd_集計表|Cmd_印刷", "印刷"},
    {"FormStyleQuestion", "Z_書式切替", "書式切替", "Cmd_様式更新", "様式更新"},
    {"HomeVisitFeesQuestion", "M_単価表（出張）", "単価表（出張）", "Cmd_登録", "データ保存"},
    {"MassageFeesQuestion", "M_単価表（手技）", "単価表（手技）", "Cmd_登録", "データ保存"},
    {"AcupunctureFeesQuestion", "M_単価表（刺針）", "単価表（刺針）", "Cmd_登録", "データ保存"},
    {"MarginsQuestion", "R_印字位置", "印字位置", "Cmd_登録", "印字位置"},
    {"RolloverQuestion", "Z_期末繰越", "期末繰越", "Cmd_更新開始", "期末繰越"},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class QuitWithBoxTest : public kb::test::ProgramProcessTest<Case>
{
protected:
    // Reads the program's error output up to the line `line` after the line
    // `after`; false when the program ended or the time ran out first.
    bool waitForLine(const QString &line, const QString &after, const QDeadlineTimer &limit)
    {
        bool afterSeen = false;
        return readUntil(
            [&](const QString &read) {
                if (afterSeen && read == line)
                    return true;
                afterSeen = afterSeen || read == after;
                return false;
            },
            limit);
    }

    // How the program stands, for a failure's message: running, or how it ended
    // and what it said last.
    QString ended()
    {
        if (process.state() != QProcess::NotRunning)
            return QStringLiteral("still running");
        lines.append(QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts));
        return QStringLiteral("ended: status %1, code %2, %3")
            .arg(int(process.exitStatus()))
            .arg(process.exitCode())
            .arg(process.errorString());
    }
};

TEST_P(QuitWithBoxTest, ClosesTheBoxAndEnds)
{
    const Case &c = GetParam();
    const QString caption = QString::fromUtf8(c.caption);
    const QStringList months = QDir(install.dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(months.size(), 3);

    // The boxes are real ones, as the user sees them.
    start(c.program, QString::fromUtf8(c.input), false);

    const QString steps = QString::fromUtf8(c.input);
    const QString lastStep = QStringLiteral("input: ") + steps.section(u'|', -1);
    ASSERT_TRUE(waitForLine(QStringLiteral("shown: ") + QString::fromUtf8(c.box), lastStep, QDeadlineTimer(StartLimitMs)))
        << c.program << " never showed its box (" << qPrintable(ended()) << "):\n" << qPrintable(output());
    { const kb::QuitAndWait asked(install.root(), {caption}, 0); } // asked once, not waited for

    ASSERT_TRUE(waitForEnd(EndLimitMs)) << c.program << " did not end after the quit request";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << qPrintable(output());
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(output());
    // Nothing but the scripted input, the windows it opened and the request
    // read: no warning,
    // no sanitizer's report. The offscreen platform says, for every box, what
    // it cannot do that a desktop does.
    for (const QString &line : std::as_const(lines)) {
        EXPECT_TRUE(line.startsWith(QStringLiteral("input: ")) || line.startsWith(QStringLiteral("shown: "))
                    || line == QStringLiteral("This plugin does not support propagateSizeHints()")
                    || line == QStringLiteral("quit: requested"))
            << line.toStdString();
    }
    EXPECT_FALSE(WindowRegistry::isRunning(install.root(), caption));
    EXPECT_EQ(QDir(install.dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), months);
}

INSTANTIATE_TEST_SUITE_P(Programs, QuitWithBoxTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

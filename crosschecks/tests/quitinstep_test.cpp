// The quit request of the launcher (of the updater, for the launcher) that
// reaches a program while a step of it takes events in its middle (to draw its
// progress, or as a search ends), each program started as a process of its own
// and worked as a user works it up to that step: the step ends on its open
// connections, and then the program ends as a quit ends it, with exit code 0.
// A box the step shows after the request (an ID not registered, a place beyond
// 最大距離) is closed as the boxes open when the request came are: nobody is
// there to answer it, and the program still ends.
#include "crosschecks/tests/programprocess.h"
#include "platform/database.h"
#include "platform/windowregistry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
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
    // KERBORA_SCRIPTED_INPUT: the steps up to the step asked to quit in ("%1":
    // what `prepare` returned).
    const char *input;
    // Which of the times the step takes its events, after the last input,
    // the request comes at.
    int at;
    // Boxes: answered by script (empty), or real ones, and this one the step
    // shows after the request.
    const char *box = "";
    // A line the program writes once the step goes on after the request:
    // the step ran to its end.
    const char *then = "";
    // Changes the installation's month first; what the input's "%1" stands for.
    std::function<QString(kb::Database &)> prepare = {};
};

// A patient with home visits, all of whose places then lie beyond 最大距離.
QString placesBeyondTheLimit(kb::Database &month)
{
    month.exec(QStringLiteral("UPDATE [M_管理] SET [最大距離]=?"), 0.1);
    return month.scalar(QStringLiteral("SELECT MIN(患者ID) FROM [E_受療者票] WHERE 往療種別=1"))
        .value_or(QVariant())
        .toString();
}

const Case Cases[] = {
    // E_受療者票's load, at each of its reads, for each mode that loads.
    {"SheetLoadBegins", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001", 1},
    {"SheetLoadMainRow", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001", 3},
    {"SheetLoadPlaces", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001", 4},
    {"SheetLoadLastPage", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001", 8},
    {"SheetOpensEditing", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001", 9},
    {"SheetDeleteLoad", "E_受療者票", "受療者票", "処理区分=3|患者ID=0001", 2},
    {"SheetCopyLoad", "E_受療者票", "受療者票", "処理区分=4|患者ID=0001", 4},
    {"SheetNewSheet", "E_受療者票", "受療者票", "処理区分=1", 1},
    {"SheetSave", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_登録", 1},
    // The search ends, and the patient picked is looked up.
    {"SheetSearchEnds", "E_受療者票", "受療者票", "処理区分=2|Cmd_検索|Lab_患者ID_0=0001", 1},
    {"SheetSearchThenLoad", "E_受療者票", "受療者票", "処理区分=2|Cmd_検索|Lab_患者ID_0=0001", 2},
    {"CalendarLoad", "E_来院暦", "来院暦", "患者ID=0001", 1},
    {"CalendarSearchEnds", "E_来院暦", "来院暦", "Cmd_検索|Lab_患者ID_0=0001", 1},
    {"CalendarSearchThenLoad", "E_来院暦", "来院暦", "Cmd_検索|Lab_患者ID_0=0001", 2},
    {"InstitutionLoad", "M_施設届出", "施設届出", "処理区分=2|機関ID=1", 1},
    {"InstitutionSearchEnds", "M_施設届出", "施設届出", "処理区分=2|Cmd_検索|Lab_ID_0=1", 1},
    {"InstitutionSearchThenLoad", "M_施設届出", "施設届出", "処理区分=2|Cmd_検索|Lab_ID_0=1", 2},
    {"DoctorSearchEnds", "M_主治者", "同意医師", "処理区分=2|Cmd_検索|Lab_医師ID_0=1", 1},
    {"FormStyleUpdate", "Z_書式切替", "書式切替", "Cmd_様式更新", 1, "", "message: 様式更新: 様式の更新が完了しました。"},
    {"PatientCopySearchEnds", "M_受療者複写", "受療者データ複写", "Cmd_検索|Lab_患者ID_0=0001", 1},
    {"PatientCopyRun", "M_受療者複写", "受療者データ複写", "患者ID=0001|月度=06年 9月分|Cmd_実行", 1},
    {"BatchAllFlagsOn", "R_一括出力", "出力（一括・単票）", "Chk_一括出力ON", 1},
    {"BatchReceiptPrint", "R_一括出力", "出力（一括・単票）", "Cmd_領収書印刷", 1},

    // A box the step shows after the request, a real one.
    {"SheetUnknownIdBox", "E_受療者票", "受療者票", "処理区分=2|患者ID=9999", 2, "患者ＩＤ 不正"},
    {"SheetSearchedUnknownIdBox", "E_受療者票", "受療者票", "処理区分=2|Cmd_検索|Lab_患者ID_0=9999", 1, "患者ＩＤ 不正"},
    {"SheetPlaceBeyondTheLimitBox", "E_受療者票", "受療者票", "処理区分=2|患者ID=%1", 2, "距離 不正", "",
     placesBeyondTheLimit},
    {"InstitutionUnknownIdBox", "M_施設届出", "施設届出", "処理区分=2|機関ID=99", 1, "機関ID 不正"},
    {"PatientCopySearchedUnknownIdBox", "M_受療者複写", "受療者データ複写", "Cmd_検索|Lab_患者ID_0=9999", 1,
     "患者ＩＤ 不正"},
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

using QuitInStepTest = kb::test::ProgramProcessTest<Case>;

TEST_P(QuitInStepTest, TheStepEndsThenTheProgram)
{
    const Case &c = GetParam();
    const QString caption = QString::fromUtf8(c.caption);
    const QStringList months = QDir(install.dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QString input = QString::fromUtf8(c.input);
    if (c.prepare) {
        kb::Database month = install.openMonth();
        const QString value = c.prepare(month);
        ASSERT_FALSE(value.isEmpty());
        input = input.arg(value);
    }
    const bool realBoxes = *c.box != '\0';
    QProcessEnvironment wait;
    wait.insert(QStringLiteral("KERBORA_SCRIPTED_STEP_WAIT"), QString::number(c.at));
    start(c.program, input, !realBoxes, wait);

    ASSERT_TRUE(readUntil([](const QString &line) { return line == QStringLiteral("step: waits"); },
                          QDeadlineTimer(StartLimitMs)))
        << c.program << " never took events in the step:\n" << qPrintable(output());
    const qsizetype asked = lines.size();
    { const kb::QuitAndWait asked(install.root(), {caption}, 0); } // asked once, not waited for

    ASSERT_TRUE(waitForEnd(EndLimitMs)) << c.program << " did not end after the quit request:\n"
                                        << qPrintable(output());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << qPrintable(output());
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(output());
    EXPECT_FALSE(WindowRegistry::isRunning(install.root(), caption));
    EXPECT_EQ(QDir(install.dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), months);

    // Nothing but the script, the windows it opened and the boxes it answered:
    // no failure of a connection closed under the step, no sanitizer's report.
    const QRegularExpression english(QStringLiteral("[A-Za-z]{2,} [A-Za-z]{2,}"));
    for (const QString &line : std::as_const(lines)) {
        // The scripted boxes name the windows standing when each box came.
        if (line == QStringLiteral("This plugin does not support propagateSizeHints()")
            || line.startsWith(QStringLiteral("windows at the box: ")))
            continue;
        EXPECT_TRUE(line.startsWith(QStringLiteral("input: ")) || line.startsWith(QStringLiteral("shown: "))
                    || line.startsWith(QStringLiteral("message: ")) || line == QStringLiteral("step: waits")
                    || line == QStringLiteral("quit: requested"))
            << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("【エラー内容】"))) << line.toStdString();
        EXPECT_FALSE(line.contains(english)) << line.toStdString();
    }
    const QStringList after = lines.mid(asked);
    if (realBoxes) {
        EXPECT_TRUE(after.contains(QStringLiteral("shown: ") + QString::fromUtf8(c.box))) << qPrintable(output());
    }
    if (*c.then != '\0') {
        EXPECT_TRUE(after.contains(QString::fromUtf8(c.then))) << qPrintable(output());
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, QuitInStepTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace

// Every program's window, and every window over it that takes text, closed
// while a box has the focus and text typed into it, by the title bar's × (the
// window system's close) and by the launcher's quit request, each program a
// process of its own: the boxes are destroyed with the focus in one of them,
// whose last events reach the filters of a box being destroyed. The program
// ends with exit code 0 and, in the sanitizer build, without a report.
#include "crosschecks/tests/programprocess.h"
#include "platform/windowregistry.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
constexpr int EndLimitMs = 30000;

struct Case
{
    const char *name;
    const char *program;
    const char *caption;
    // KERBORA_SCRIPTED_INPUT up to the typed text ("+12": typed into the
    // first box Tab reaches from the focus).
    const char *input;
    // The window the text is typed into, by its title; "": the main window.
    const char *window = "";
    // The ×'s given in turn by the title bar, from the window typed into (a
    // page's × goes back to its main window); 0: closed by the quit alone.
    int windows = 1;
    // Whether the last × ends the program. The sheet's main window refuses
    // the window system's close (its own exit ends it): the launcher's quit
    // ends it after the ×'s.
    bool titleBarEnds = true;
};

// Every program's main window, and every window over it that takes text.
const Case Cases[] = {
    {"Sheet", "E_受療者票", "受療者票", "+12", "", 1, false},
    {"SheetLoaded", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|+12", "", 1, false},
    // The 保険証 page's × goes back to the main window, whose × is refused.
    {"SheetPage", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_保険証|+12", "保険証・人体図", 2, false},
    {"SheetIllnessPage", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_傷病等|+12", "同意書・傷病等", 2, false},
    {"SheetTechniquePage", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_施術|+12", "施術", 2, false},
    {"SheetDoctorSearch", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_傷病等|Cmd_同意医師検索|+12",
     "医師　検索画面", 3, false},
    {"SheetPrintWindow", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_印刷|その他名+12", "印刷", 2, false},
    {"SheetPrintRemark", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_印刷|領収書備考+12", "印刷", 2, false},
    {"SheetPatientSearch", "E_受療者票", "受療者票", "処理区分=2|Cmd_検索|+12", "患者 検索画面", 2, false},
    {"SheetHomeVisitList", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|往療ID_1+|Cmd_ID検索|+12",
     "往療患者ＩＤ 検索画面", 2, false},
    {"SheetInsurerLookup", "E_受療者票", "受療者票", "処理区分=2|患者ID=0001|Cmd_保険者番号検索|+12",
     "保険者番号 検索画面", 2, false},
    {"Calendar", "E_来院暦", "来院暦", "+12"},
    {"CalendarPatientSearch", "E_来院暦", "来院暦", "Cmd_検索|+12", "患者 検索画面", 2},
    {"Batch", "R_一括出力", "出力（一括・単票）", "+12"},
    {"BatchIndividual", "R_一括出力", "出力（一括・単票）", "患者ID=0001|患者ID+12"},
    {"BatchPatientSearch", "R_一括出力", "出力（一括・単票）", "Cmd_検索|+12", "患者 検索画面", 2},
    {"Tally", "R_月計帳", "集計表", "+12"},
    {"FormStyle", "Z_書式切替", "書式切替", "+12"},
    {"Institution", "M_施設届出", "施設届出", "+12"},
    {"InstitutionLoaded", "M_施設届出", "施設届出", "処理区分=2|+12"},
    {"InstitutionSearch", "M_施設届出", "施設届出", "処理区分=2|Cmd_検索|+12", "機関マスタ 検索画面", 2},
    {"Doctors", "M_主治者", "同意医師", "+12"},
    {"DoctorSearch", "M_主治者", "同意医師", "処理区分=2|Cmd_検索|+12", "医師　検索画面", 2},
    {"HomeVisitFees", "M_単価表（出張）", "単価表（出張）", "+123"},
    {"MassageFees", "M_単価表（手技）", "単価表（手技）", "+123"},
    {"AcupunctureFees", "M_単価表（刺針）", "単価表（刺針）", "+123"},
    {"Margins", "R_印字位置", "印字位置", "+12"},
    {"PatientCopy", "M_受療者複写", "受療者データ複写", "+12"},
    {"PatientCopySearch", "M_受療者複写", "受療者データ複写", "Cmd_検索|+12", "患者 検索画面", 2},
    // Windows without a box: the keys go to the control with the focus.
    {"Rollover", "Z_期末繰越", "期末繰越", "+12"},
    {"Launcher", "ケルボラ", "ケルボラ", "+12"},
    {"LauncherMasters", "ケルボラ", "ケルボラ", "Cmd_メインメニュー_4|+12", "基本業務", 2},
};

enum class Close { TitleBar, Quit };

struct Closing
{
    Case c;
    Close close;
};

void PrintTo(const Closing &r, std::ostream *os)
{
    *os << r.c.name << (r.close == Close::TitleBar ? "TitleBar" : "Quit");
}

class CloseWithTextTest : public kb::test::ProgramProcessTest<Closing>
{
};

TEST_P(CloseWithTextTest, EndsCleanly)
{
    const Closing &r = GetParam();
    const QString typed = QString::fromUtf8(r.c.input);
    // The boxes a close asks are answered by script.
    const bool titleBar = r.close == Close::TitleBar;
    start(r.c.program, titleBar ? typed + QStringLiteral("|×").repeated(r.c.windows) : typed, true);
    const QString typing = QStringLiteral("input: ") + typed.section(u'|', -1);
    const QString window = QStringLiteral("shown: ") + QString::fromUtf8(r.c.window);
    bool windowShown = window == QStringLiteral("shown: ");
    ASSERT_TRUE(readUntil(
        [&](const QString &line) {
            windowShown = windowShown || line == window;
            return line == typing;
        },
        QDeadlineTimer(StartLimitMs)))
        << r.c.program << " never took the typing:\n" << qPrintable(output());
    EXPECT_TRUE(windowShown) << "typed elsewhere than into " << r.c.window << ":\n" << qPrintable(output());
    if (titleBar && !r.c.titleBarEnds) {
        // Each × is given as it is said.
        int closes = 0;
        const auto lastClose = [&](const QString &line) {
            return line == QStringLiteral("input: ×") && ++closes == r.c.windows;
        };
        ASSERT_TRUE(readUntil(lastClose, QDeadlineTimer(EndLimitMs)))
            << r.c.program << " never took its ×'s:\n" << qPrintable(output());
    }
    if (!titleBar || !r.c.titleBarEnds) {
        const kb::QuitAndWait asked(install.root(), QStringList{QString::fromUtf8(r.c.caption)}, 0);
    }
    ASSERT_TRUE(waitForEnd(EndLimitMs)) << r.c.program << " did not end:\n" << qPrintable(output());
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << qPrintable(output());
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(output());
    for (const QString &line : std::as_const(lines)) {
        EXPECT_FALSE(line.contains(QStringLiteral("runtime error")) || line.contains(QStringLiteral("Sanitizer")))
            << qPrintable(output());
    }
}

std::vector<Closing> runs()
{
    std::vector<Closing> all;
    for (const Case &c : Cases) {
        if (c.windows > 0)
            all.push_back({c, Close::TitleBar});
        all.push_back({c, Close::Quit});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Programs, CloseWithTextTest, ::testing::ValuesIn(runs()),
                         [](const ::testing::TestParamInfo<Closing> &info) {
                             return std::string(info.param.c.name)
                                    + (info.param.close == Close::TitleBar ? "TitleBar" : "Quit");
                         });

} // namespace

// The batch window on a fixture month: start-up and its failures, the month
// rule on the captions, the pager and the look-up, the group ticks and the
// batch flags, with scripted message boxes.
#include "batch/mein_frm.h"
#include "batch/tests/batchfixture.h"
#include "common/apppaths.h"
#include "common/formparts.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "testsupport/programenv.h"
#include "testsupport/layoutcheck.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::batch;
using kb::test::FixtureSheet;
using kb::test::dayRange;

namespace {

// The order matters: enabledButtons() reports names in the order it is given them, and the tests
// compare its answer with exact lists. Moving an entry here means moving it in those lists too.
const QStringList NinePatientButtons = {
    QStringLiteral("Cmd_全印刷"),   QStringLiteral("Cmd_施術録表面"), QStringLiteral("Cmd_施術録裏面"),
    QStringLiteral("Cmd_レセプト"), QStringLiteral("Cmd_まる福"),     QStringLiteral("Cmd_往療内訳表"),
    QStringLiteral("Cmd_状態記入書"), QStringLiteral("Cmd_領収書"),   QStringLiteral("Cmd_施術報告書"),
};

// Each test goes through the same steps: makeInstall() builds the databases, ini values are
// changed if the case needs it, and start() opens the window. Settings written after start() come
// too late for the start-up checks. The window is then driven by clicks and keys, and results are
// read from its labels, from the month database and from the recorded message boxes.
class BatchWindowTest : public ::testing::Test, public test::ScriptedProgram
{
protected:
    // Closes the windows while the fixture databases and the scripted program still exist. Members
    // of a derived fixture that point to a window are never used after this.
    ~BatchWindowTest() override { windows.clear(); }

    // Returns void because ASSERT_TRUE needs it; a failed assertion leaves only this helper. The
    // claim style goes into the database here, ahead of start(), so that the window finds it when
    // it opens.
    void makeInstall(const QDate &month, const QList<FixtureSheet> &sheets, int claimStyle = 1)
    {
        fx = std::make_unique<test::BatchInstall>(month);
        ASSERT_TRUE(fx->isValid());
        fx->addSheets(sheets);
        // There is no WHERE, so whichever row the window reads carries the style. The September
        // test passes 0, the others keep 1.
        fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET ﾚｾﾌﾟﾄ様式=?"), claimStyle);
        GetApplicationPath();
    }

    // Gives null when start-up was refused or ended the program. The window belongs to the windows
    // list, so callers keep only a plain pointer.
    MEIN_Frm *start() { return test::startWindow(windows); }

    // Matches both type and object name, so a widget of another type also counts as missing. A
    // miss is recorded as a failure but the null is still returned. The default QWidget serves
    // checks that mix labels, boxes and buttons, such as font or enabled state.
    template<typename T = QWidget>
    T *get(MEIN_Frm *w, const char *name)
    {
        T *c = w->findChild<T *>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // For labels only; 患者ID is a line edit and has to be read through get<QLineEdit>().
    QString text(MEIN_Frm *w, const char *name) { return get<QLabel>(w, name)->text(); }

    // Keeps the order of the names passed in. Each name must belong to a push button of the
    // window, since the pointer is used without a check. A button inside a disabled parent counts
    // as disabled as well.
    QStringList enabledButtons(MEIN_Frm *w, const QStringList &names)
    {
        QStringList on;
        for (const QString &n : names) {
            if (w->findChild<QPushButton *>(n)->isEnabled())
                on << n;
        }
        return on;
    }

    // Reads the flags from the database instead of the window, and for all institutions, so a
    // change that spilled over to another institution's sheet would show up in the list.
    QStringList flaggedSheets()
    {
        return test::column(fx->month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] WHERE 一括出力FLG=1 ORDER BY 患者ID"));
    }

    // Selecting the old text first makes the typed keys replace it. The keys arrive as real key
    // events, so the field's own filtering and edit handling run. With enter false the ID stays
    // unconfirmed, which lets a test look at the window between edit and look-up.
    void typeId(MEIN_Frm *w, const QString &typed, bool enter = true)
    {
        QLineEdit *id = get<QLineEdit>(w, "患者ID");
        id->selectAll();
        QTest::keyClicks(id, typed);
        if (enter)
            QTest::keyClick(id, Qt::Key_Return);
    }

    // Sets only what the list order and the treatment days depend on; the rest keeps the
    // FixtureSheet defaults, which tests override on the returned copy before makeInstall().
    static FixtureSheet sheet(const char *id, const char *kana, const QList<int> &days)
    {
        FixtureSheet s;
        s.id = QString::fromLatin1(id);
        s.kana = QString::fromUtf8(kana);
        s.days = days;
        return s;
    }

    // Null until makeInstall() runs; the demo test never sets it and uses an install of its own.
    std::unique_ptr<test::BatchInstall> fx;
    // Declared after fx, so it is also destroyed before it. The first window started stays at the
    // front.
    std::vector<std::unique_ptr<MEIN_Frm>> windows;
};

// ---------------------------------------------------------------- start-up

TEST_F(BatchWindowTest, MissingOrBadInstitutionEndsBeforeAnyDatabaseIsOpened)
{
    makeInstall(QDate(2024, 10, 1), {});
    // Were the month opened, its absence would be reported first.
    fx->month.close();
    // The database is closed before its file is removed, as Windows refuses to delete a file that
    // is still open.
    QFile::remove(fx->install.monthDbPath());

    // A word, an empty value, and a number with a trailing letter: "1x" would pass a reader that
    // stops at the first character that is no digit.
    for (const char *value : {"NG", "", "1x"}) {
        ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"), QString::fromLatin1(value),
                                fx->install.envIniPath());
        // Boxes and exits add up over the rounds, so both are reset for the counts of exactly one
        // below to hold for each value.
        MessageService::clearShown();
        fatalExits = 0;
        EXPECT_EQ(start(), nullptr) << value;
        EXPECT_EQ(fatalExits, 1) << value;
        ASSERT_EQ(MessageService::shown().size(), 1) << value;
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("INIファイル初期化に失敗しました。（機関ID不正）"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("初期化失敗"));
    }
}

// With the demo's counts and patient shown, the whole window (title bar
// included) fits a 1366×768 screen and nothing in it is cut or overlapped.
TEST_F(BatchWindowTest, TheDemoPracticeStartsWithoutABoxAndFitsTheScreen)
{
    // makeInstall() is not used here, so the application path has to be set by hand once the demo
    // install exists.
    test::TestInstall demo(QDate(2024, 10, 1), test::TestInstall::Demo);
    ASSERT_TRUE(demo.isValid());
    GetApplicationPath();
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_FALSE(text(w, "施術録_表").isEmpty());
    EXPECT_FALSE(text(w, "白色").isEmpty());
    EXPECT_FALSE(get<QLineEdit>(w, "患者ID")->text().isEmpty());
    EXPECT_FALSE(text(w, "患者名").isEmpty());
    EXPECT_TRUE(test::fitsScreen(w)) << w->width() << "×" << w->height();
    EXPECT_EQ(test::layoutReport(w), "");
    // The demo install is a local and goes at the end of this body, before the fixture's
    // destructor runs. The window has to be closed ahead of it.
    windows.clear();
}

TEST_F(BatchWindowTest, InstitutionWithoutARowEndsTheProgram)
{
    makeInstall(QDate(2024, 10, 1), {});
    // 7 is a well-formed number, so it passes the ini check of the test above and fails only when
    // its row is looked up.
    ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("7"), fx->install.envIniPath());

    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(fatalExits, 1);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("『管理マスタ』に不備があります。\r\nプログラムを起動できません。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("管理マスタ 不正"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
}

TEST_F(BatchWindowTest, InstitutionTwoIsTheOneShown)
{
    // One sheet for each of two institutions. Were the institution ignored, the count would read
    // 2枚 and the pager would end at 2 instead of 1.
    FixtureSheet mine = sheet("0001", "ｱ", dayRange(1, 3));
    mine.institution = 2;
    makeInstall(QDate(2024, 10, 1), {mine, sheet("0002", "ｲ", dayRange(1, 3))});
    ini::writeProfileString(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("2"), fx->install.envIniPath());

    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->values().CurrentInstitutionId, QStringLiteral("2"));
    EXPECT_EQ(w->values().CurrentInstitution().施術者名, QStringLiteral("別 施術者"));
    EXPECT_EQ(text(w, "施術録_表"), QStringLiteral("1枚"));
    EXPECT_EQ(get<QLineEdit>(w, "患者ID")->text(), QStringLiteral("0001"));
    EXPECT_EQ(get<QScrollBar>(w, "HScroll")->maximum(), 1);
}

TEST_F(BatchWindowTest, SecondInstanceIsRefused)
{
    makeInstall(QDate(2024, 10, 1), {});
    // This window stays alive in the windows list, which is what the second start runs into.
    ASSERT_NE(start(), nullptr);
    MessageService::clearShown();

    EXPECT_EQ(start(), nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『出力（一括・単票）』は既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
    // The refusal concerns only the newcomer; the window already open must go on running.
    EXPECT_FALSE(windows.front()->hasEnded());
}

TEST_F(BatchWindowTest, StartupValuesOfTheProgram)
{
    makeInstall(QDate(2024, 10, 1), {});
    // Both values must be in the margin ini before start(), because the window takes them over
    // while opening.
    ini::writeProfileString(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), QStringLiteral("-1"),
                            fx->install.marginIniPath());
    ini::writeProfileString(QStringLiteral("申請者名"), QStringLiteral("PRINT"), QStringLiteral("1"),
                            fx->install.marginIniPath());
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);
    const BatchValues &v = w->values();
    EXPECT_EQ(v.CurrentMonth(), QStringLiteral("2024/10/01"));
    EXPECT_EQ(v.CurrentMonthFolder, QStringLiteral("202410"));
    EXPECT_EQ(v.CurrentInstitutionId, QStringLiteral("1"));
    EXPECT_EQ(v.print.PractitionerNames[1], QStringLiteral("浜田 美咲"));
    EXPECT_EQ(v.print.MonthRoundingMode, 1); // a negative mode reads as 1
    EXPECT_EQ(v.print.ApplicantNamePrint, 1);
    EXPECT_EQ(v.ﾚｾﾌﾟﾄ様式, 1);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("出力（一括・単票）"));
    // isHidden() asks whether the label itself was hidden; isVisible() would also be false merely
    // because a parent is not shown.
    EXPECT_TRUE(get<QLabel>(w, "まる福種別")->isHidden());
    EXPECT_TRUE(get<QLabel>(w, "w_保険種別CD")->isHidden());
    EXPECT_EQ(text(w, "Label_29"), QStringLiteral("出力（一括・単票）"));
}

// ---------------------------------------------------------------- month rule

TEST_F(BatchWindowTest, October2024WithdrawsTheBreakdown)
{
    // The sheet has a visit, so the blank count below comes from the month and not from a lack of
    // visits: the same sheet gives 1枚 in September.
    FixtureSheet visiting = sheet("0001", "ｱ", dayRange(1, 5));
    visiting.visits = 1;
    makeInstall(QDate(2024, 10, 1), {visiting}, 1);
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(text(w, "当月度"), QStringLiteral("[ 10月分 ]"));
    EXPECT_EQ(get<QPushButton>(w, "Cmd_レセプト")->text(), QStringLiteral("レセプト"));
    EXPECT_EQ(get<QPushButton>(w, "Cmd_まる福")->text(), QStringLiteral("まる福・まる障"));
    EXPECT_EQ(get<QGroupBox>(w, "Frame")->title(), QStringLiteral("連続印刷"));
    // Two boxes, a button and two labels, hence the plain QWidget look-up. All five are struck
    // out, but only the three that can be clicked are checked for being disabled.
    for (const char *name : {"Chk_往療内訳表", "Chk_往療内訳表まる福", "Cmd_往療内訳表", "往療内訳表", "往療内訳表まる福"})
        EXPECT_TRUE(get(w, name)->font().strikeOut()) << name;
    for (const char *name : {"Chk_往療内訳表", "Chk_往療内訳表まる福", "Cmd_往療内訳表"})
        EXPECT_FALSE(get(w, name)->isEnabled()) << name;
    EXPECT_EQ(text(w, "往療内訳表"), QString());
}

TEST_F(BatchWindowTest, September2024KeepsTheBreakdownAndMarksTheOldStyle)
{
    FixtureSheet visiting = sheet("0001", "ｱ", dayRange(1, 5));
    visiting.visits = 1;
    // Differs from the October test in two ways, the month before and style 0, so it covers the
    // captions and the breakdown together.
    makeInstall(QDate(2024, 9, 1), {visiting}, 0);
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);

    EXPECT_EQ(text(w, "当月度"), QStringLiteral("[ 9月分 ]"));
    EXPECT_EQ(get<QPushButton>(w, "Cmd_レセプト")->text(), QStringLiteral("レセプト 【旧様式】"));
    EXPECT_EQ(get<QPushButton>(w, "Cmd_まる福")->text(), QStringLiteral("まる福・まる障 【旧様式】"));
    EXPECT_EQ(get<QGroupBox>(w, "Frame")->title(), QStringLiteral("連続印刷    【旧様式】"));
    EXPECT_FALSE(get(w, "Chk_往療内訳表")->font().strikeOut());
    EXPECT_TRUE(get<QCheckBox>(w, "Chk_往療内訳表")->isChecked());
    EXPECT_EQ(text(w, "往療内訳表"), QStringLiteral("1枚"));
    EXPECT_TRUE(get(w, "Cmd_往療内訳表")->isEnabled());
    EXPECT_EQ(test::layoutReport(w), "");
}

// The shown patient's values stand beside their captions and take the rest
// of the frame: three illness names run long on one line and are shown whole,
// and the window keeps its size.
TEST_F(BatchWindowTest, ThePatientValuesStandBesideTheirCaptionsAndShowALongIllnessWhole)
{
    FixtureSheet a = sheet("0001", "ｱｵｷ", dayRange(1, 3));
    // The window joins the three fields with 、 in this order: illness, other illness, note.
    a.illness = QStringLiteral("頸椎捻挫後遺症");
    a.illnessOther = QStringLiteral("変形性膝関節症");
    a.illnessNote = QStringLiteral("両側の歩行時痛");
    makeInstall(QDate(2024, 10, 1), {a});
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);
    const QSize shown = w->size();
    auto *illness = get<QLabel>(w, "傷病名");
    ASSERT_EQ(illness->text(), QStringLiteral("頸椎捻挫後遺症、変形性膝関節症、両側の歩行時痛"));
    EXPECT_TRUE(test::captionFits(illness)) << illness->width();
    EXPECT_EQ(w->size(), shown);
    for (const auto &[caption, value] : {std::pair{"Label_13", "患者名"}, {"Label_15", "保険種別"}, {"Label_14", "傷病名"}}) {
        SCOPED_TRACE(value);
        auto *c = get<QLabel>(w, caption);
        // The gap is measured from the end of the caption's text, not from the label's edge, since
        // a label may be wider than its text and would hide a gap.
        auto *v = get<QLabel>(w, value);
        // Beside the caption: no wider gap than the layout's spacing past its text.
        const int captionEnd = c->x() + c->fontMetrics().horizontalAdvance(c->text());
        EXPECT_LE(v->x() - captionEnd, 2 * twips(300)) << c->geometry().right() << " " << v->x();
        EXPECT_EQ(v->y(), c->y());
        // To the frame's right edge.
        EXPECT_GE(v->geometry().right(), v->parentWidget()->contentsRect().right() - twips(300));
    }
}

// ---------------------------------------------------------------- pager and look-up

class BatchPagerTest : public BatchWindowTest
{
protected:
    // The sheets are added as 0012, 0003, 0007, which is not the pager's order, so a list that
    // came back in insertion order would fail. 0007 has no treatment days: it is paged like the
    // others but adds nothing to the document counts.
    void SetUp() override
    {
        FixtureSheet a = sheet("0012", "ｱｵｷ", dayRange(1, 20));
        a.name = QStringLiteral("青木 一郎");
        a.illnessOther = QStringLiteral("頸部痛");
        a.firstVisit = QDate(2023, 5, 10);
        FixtureSheet b = sheet("0003", "ｲﾄｳ", dayRange(1, 3));
        b.name = QStringLiteral("伊藤 D'Arcy");
        b.insurance = 8;
        b.welfare = 2;
        FixtureSheet c = sheet("0007", "ｱｵｷ", {});
        makeInstall(QDate(2024, 10, 1), {a, b, c});
        w = start();
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use w
        // without checking it.
        ASSERT_NE(w, nullptr);
    }
    MEIN_Frm *w = nullptr;
};

TEST_F(BatchPagerTest, PagesInKanaThenIdOrder)
{
    // 0007 and 0012 share the kana: the ID decides.
    EXPECT_EQ(get<QLineEdit>(w, "患者ID")->text(), QStringLiteral("0007"));
    EXPECT_EQ(get<QScrollBar>(w, "HScroll")->maximum(), 3);

    // Positions start at 1: 0007 is 1, 0012 is 2 and 0003 is 3.
    get<QScrollBar>(w, "HScroll")->setValue(2);
    EXPECT_EQ(get<QLineEdit>(w, "患者ID")->text(), QStringLiteral("0012"));
    EXPECT_EQ(text(w, "患者名"), QStringLiteral("青木 一郎"));
    EXPECT_EQ(text(w, "施術別"), QStringLiteral("（マッサージ）"));
    EXPECT_EQ(text(w, "保険種別"), QStringLiteral("国民健保"));
    EXPECT_EQ(text(w, "傷病名"), QStringLiteral("頸部痛"));
    EXPECT_EQ(text(w, "w_保険種別CD"), QStringLiteral("2"));
    EXPECT_EQ(enabledButtons(w, NinePatientButtons),
              QStringList({QStringLiteral("Cmd_全印刷"), QStringLiteral("Cmd_施術録表面"), QStringLiteral("Cmd_施術録裏面"),
                           QStringLiteral("Cmd_レセプト"), QStringLiteral("Cmd_状態記入書"), QStringLiteral("Cmd_領収書")}));

    // The apostrophe in a stored name is only text.
    get<QScrollBar>(w, "HScroll")->setValue(3);
    EXPECT_EQ(text(w, "患者名"), QStringLiteral("伊藤 D'Arcy"));
    EXPECT_EQ(text(w, "まる福種別"), QStringLiteral("2"));
    // Insurance 8 with welfare 2 turns the choice round: まる福 is offered and レセプト is not, the
    // opposite of 0012.
    EXPECT_EQ(enabledButtons(w, NinePatientButtons),
              QStringList({QStringLiteral("Cmd_全印刷"), QStringLiteral("Cmd_施術録表面"), QStringLiteral("Cmd_施術録裏面"),
                           QStringLiteral("Cmd_まる福"), QStringLiteral("Cmd_領収書")}));
    // Three patients are listed but only two have treatment days, hence two fronts.
    EXPECT_EQ(text(w, "施術録_表"), QStringLiteral("2枚"));
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(BatchPagerTest, EnterPadsTheIdAndAnEditClearsTheDisplay)
{
    typeId(w, QStringLiteral("12"), false);
    EXPECT_EQ(text(w, "患者名"), QString());
    EXPECT_EQ(text(w, "まる福種別"), QStringLiteral("0"));
    EXPECT_TRUE(enabledButtons(w, NinePatientButtons).isEmpty());

    // Enter is sent alone, because typeId() would select and type the ID again. 12 becomes 0012,
    // and the pager follows to position 2.
    QTest::keyClick(get(w, "患者ID"), Qt::Key_Return);
    EXPECT_EQ(get<QLineEdit>(w, "患者ID")->text(), QStringLiteral("0012"));
    EXPECT_EQ(text(w, "患者名"), QStringLiteral("青木 一郎"));
    EXPECT_EQ(get<QScrollBar>(w, "HScroll")->value(), 2);
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST_F(BatchPagerTest, EnterOnBlanksOrAnUnknownIdAsksAgain)
{
    // Each case fails at a different point: blanks before any look-up, 99 as the unknown 0099, and
    // 0'1 as 01, padded to 0001, which no patient here has. The check after the loop reads that
    // last ID.
    const struct { const char *typed, *message; } cases[] = {
        {"  ", "『患者ＩＤ』を入力してください。"},
        {"99", "該当する『患者ＩＤ』は登録されていません。"},
        {"0'1", "該当する『患者ＩＤ』は登録されていません。"}, // the apostrophe never arrives
    };
    for (const auto &c : cases) {
        MessageService::clearShown();
        typeId(w, QString::fromLatin1(c.typed));
        ASSERT_EQ(MessageService::shown().size(), 1) << c.typed;
        EXPECT_EQ(MessageService::lastShown().text, QString::fromUtf8(c.message));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("患者ＩＤ 不正"));
        EXPECT_EQ(text(w, "患者名"), QString());
        EXPECT_TRUE(enabledButtons(w, NinePatientButtons).isEmpty());
    }
    EXPECT_EQ(get<QLineEdit>(w, "患者ID")->text(), QStringLiteral("0001"));
}

TEST_F(BatchPagerTest, SearchPicksAPatient)
{
    int asked = 0;
    QString answer = QStringLiteral("0003");
    // Both locals are captured by reference, so clearing answer further down changes what the next
    // search returns. An empty string stands for a search closed without a choice.
    w->setPatientSearch([&] { ++asked; return answer; });
    QTest::keyClick(get(w, "患者ID"), Qt::Key_F1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(get<QLineEdit>(w, "患者ID")->text(), QStringLiteral("0003"));
    EXPECT_EQ(get<QScrollBar>(w, "HScroll")->value(), 3);
    EXPECT_EQ(text(w, "患者名"), QStringLiteral("伊藤 D'Arcy"));

    // No choice changes nothing.
    answer.clear();
    get<QPushButton>(w, "Cmd_検索")->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(text(w, "患者名"), QStringLiteral("伊藤 D'Arcy"));
}

TEST_F(BatchPagerTest, ADatabaseErrorWhilePagingLeavesTheWindowUsable)
{
    const QString view = QStringLiteral("Q_一括出力_個別（患者）");
    // The view's own SQL is kept before the drop so that the same view can be put back afterwards.
    const QString definition =
        fx->month.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name=?"), view)->toString();
    fx->month.execScript(QStringLiteral("DROP VIEW [%1]").arg(view));
    get<QScrollBar>(w, "HScroll")->setValue(2);
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("【エラー内容】")));
    EXPECT_EQ(text(w, "患者名"), QString());
    EXPECT_FALSE(w->hasEnded());

    fx->month.execScript(definition);
    // Position 3, not 2 again: a scroll bar sends no change signal when its value stays the same,
    // so nothing would be loaded.
    get<QScrollBar>(w, "HScroll")->setValue(3);
    EXPECT_EQ(text(w, "患者名"), QStringLiteral("伊藤 D'Arcy"));
}

TEST_F(BatchWindowTest, EmptyListLeavesFourDocumentButtons)
{
    makeInstall(QDate(2024, 10, 1), {});
    MEIN_Frm *w = start();
    ASSERT_NE(w, nullptr);
    const QStringList documents = NinePatientButtons + QStringList{QStringLiteral("Cmd_一部負担金明細書"),
                                                                   QStringLiteral("Cmd_同意書")};
    // Four buttons survive an empty list at start-up. The failed look-up below clears the patient
    // display and takes 状態記入書 and 領収書 with it, leaving the two that need no patient.
    EXPECT_EQ(enabledButtons(w, documents),
              QStringList({QStringLiteral("Cmd_状態記入書"), QStringLiteral("Cmd_領収書"),
                           QStringLiteral("Cmd_一部負担金明細書"), QStringLiteral("Cmd_同意書")}));
    for (const DocumentGroupInfo &g : documentGroups()) {
        EXPECT_FALSE(w->findChild<QCheckBox *>(g.checkBox)->isEnabled());
        EXPECT_EQ(w->findChild<QLabel *>(g.countLabel)->text(), QString());
    }
    // An empty list leaves the total blank, whereas a list with nothing ticked or flagged shows
    // 0枚.
    EXPECT_EQ(text(w, "白色"), QString());
    EXPECT_FALSE(get(w, "Chk_ON")->isEnabled());

    // A look-up finds nobody and changes nothing.
    typeId(w, QStringLiteral("1"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する『患者ＩＤ』は登録されていません。"));
    EXPECT_EQ(get<QScrollBar>(w, "HScroll")->value(), 1);
    EXPECT_EQ(enabledButtons(w, documents),
              QStringList({QStringLiteral("Cmd_一部負担金明細書"), QStringLiteral("Cmd_同意書")}));
}

// ---------------------------------------------------------------- ticks and flags

class BatchFlagsTest : public BatchWindowTest
{
protected:
    // Sheets 0001 and 0002 start out flagged. 0003 has no treatment days but a report, and counts
    // only once its flag is set. 0004 belongs to institution 2 and must keep its flag at 0
    // throughout.
    void SetUp() override
    {
        FixtureSheet a = sheet("0001", "ｱ", dayRange(1, 20));
        a.firstVisit = QDate(2023, 5, 10);
        FixtureSheet b = sheet("0002", "ｲ", dayRange(1, 4));
        b.insurance = 5;
        FixtureSheet c = sheet("0003", "ｳ", {});
        c.report = 1;
        c.batch = 0;
        FixtureSheet d = sheet("0004", "ｴ", dayRange(1, 4));
        d.institution = 2;
        d.batch = 0;
        makeInstall(QDate(2024, 10, 1), {a, b, c, d});
        w = start();
        ASSERT_NE(w, nullptr);
        // Start-up boxes are dropped so that the tests count only those their own clicks bring up.
        MessageService::clearShown();
    }
    MEIN_Frm *w = nullptr;
};

TEST_F(BatchFlagsTest, TicksAndTheTotal)
{
    // 2 fronts, 2 backs, 1 condition, 1 国民健保, 1 健康保険協, 2 co-payment statements.
    EXPECT_EQ(text(w, "白色"), QStringLiteral("9枚"));
    EXPECT_EQ(text(w, "状態記入書"), QStringLiteral("1枚"));
    EXPECT_TRUE(get<QCheckBox>(w, "Chk_状態記入書")->isChecked());
    EXPECT_FALSE(get(w, "Chk_施術報告書")->isEnabled());

    // Chk_OFF and Chk_ON work on the group ticks and the total; the buttons named 一括出力 change the
    // flags in the database.
    get<QPushButton>(w, "Chk_OFF")->click();
    EXPECT_EQ(text(w, "白色"), QStringLiteral("0枚"));
    for (const DocumentGroupInfo &g : documentGroups())
        EXPECT_FALSE(w->findChild<QCheckBox *>(g.checkBox)->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), get(w, "Chk_施術録_表"));

    get<QCheckBox>(w, "Chk_国民健保")->click();
    EXPECT_EQ(text(w, "白色"), QStringLiteral("1枚"));
    get<QPushButton>(w, "Chk_ON")->click();
    EXPECT_EQ(text(w, "白色"), QStringLiteral("9枚"));
    EXPECT_FALSE(get<QCheckBox>(w, "Chk_施術報告書")->isChecked()); // disabled boxes stay unticked
}

TEST_F(BatchFlagsTest, CancelChangesNothing)
{
    // The answer has to be queued before the click, as the box is answered while click() is still
    // running.
    MessageService::queueAnswer(MsgResult::Cancel);
    QPushButton *off = get<QPushButton>(w, "Chk_一括出力OFF");
    off->click();
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『一括出力』ボタンを全解除しますが、よろしいですか？"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("一括出力ボタン"));
    EXPECT_EQ(MessageService::lastShown().buttons, MsgButtons::OkCancel);
    // The button is checkable and must come back up after use, whether the change was cancelled,
    // made or failed.
    EXPECT_FALSE(off->isChecked());
    EXPECT_EQ(flaggedSheets(), QStringList({QStringLiteral("0001"), QStringLiteral("0002")}));
}

TEST_F(BatchFlagsTest, OkChangesEverySheetOfThisInstitutionAndRecounts)
{
    // No answer is queued here, and the box then counts as confirmed.
    QPushButton *off = get<QPushButton>(w, "Chk_一括出力OFF");
    off->click();
    EXPECT_TRUE(flaggedSheets().isEmpty());
    EXPECT_FALSE(off->isChecked());
    EXPECT_EQ(text(w, "白色"), QStringLiteral("0枚"));
    for (const DocumentGroupInfo &g : documentGroups())
        EXPECT_FALSE(w->findChild<QCheckBox *>(g.checkBox)->isEnabled());
    EXPECT_FALSE(get(w, "Chk_ON")->isEnabled());

    QPushButton *on = get<QPushButton>(w, "Chk_一括出力ON");
    on->click();
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『一括出力』ボタンを全選択しますが、よろしいですか？"));
    // Every sheet of institution 1, treated or not; none of institution 2.
    EXPECT_EQ(flaggedSheets(), QStringList({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")}));
    EXPECT_FALSE(on->isChecked());
    EXPECT_EQ(text(w, "施術報告書"), QStringLiteral("1枚"));
    EXPECT_TRUE(get<QCheckBox>(w, "Chk_施術報告書")->isChecked());
    // The nine documents from before plus the one report of 0003, which has no treatment days and
    // so adds no front or back.
    EXPECT_EQ(text(w, "白色"), QStringLiteral("10枚"));
}

TEST_F(BatchFlagsTest, AnErrorBeforeTheCommitRollsBack)
{
    // The trigger stops the update at 0002 only. The flag of 0001 may already have been changed by
    // then, so finding both still set shows that nothing was kept by halves.
    fx->month.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON [E_受療者票] WHEN NEW.患者ID='0002' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    QPushButton *off = get<QPushButton>(w, "Chk_一括出力OFF");
    off->click();
    // The question comes first and the error second, so lastShown() is the error.
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】refused"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
    EXPECT_EQ(flaggedSheets(), QStringList({QStringLiteral("0001"), QStringLiteral("0002")}));
    EXPECT_FALSE(off->isChecked());
    EXPECT_EQ(text(w, "白色"), QStringLiteral("9枚"));
}

TEST_F(BatchFlagsTest, AnErrorAfterTheCommitSaysTheFlagsChanged)
{
    // Only the recount reads this view. The flag update goes through and is committed, and the
    // failure comes afterwards.
    fx->month.execScript(QStringLiteral("DROP VIEW [Q_一括出力（件数確認）]"));
    QPushButton *off = get<QPushButton>(w, "Chk_一括出力OFF");
    off->click();
    ASSERT_EQ(MessageService::shown().size(), 2);
    const MessageRequest box = MessageService::lastShown();
    // Only the beginning is compared, since the database engine's own wording follows it.
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("『一括出力』ボタンは変更しましたが、枚数を確認できませんでした。\r【エラー内容】")))
        << box.text.toStdString();
    EXPECT_EQ(box.title, QStringLiteral("エラー"));
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    // The counterpart of the rollback test: here the flags stay cleared, and the message has to
    // say so.
    EXPECT_TRUE(flaggedSheets().isEmpty());
    EXPECT_FALSE(off->isChecked());
    EXPECT_FALSE(w->hasEnded());
}

} // namespace

// The tally window: its controls, the start-up with its boxes, the month lists
// and the buttons.
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "platform/windowregistry.h"
#include "report/printworktables.h"
#include "tally/monthlists.h"
#include "tally/tallywindow.h"
#include "tally/tests/tallyfixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::tally;
using namespace kb::tally::test;

namespace {

// The month the fixtures are expected to have open. As the first day of the month it can be
// compared directly with the settings, and both month list functions take it as their current
// month.
const QDate October(2024, 10, 1);

// GoogleTest builds a new fixture object for each test, so the install, its ini file and the exit
// counter start fresh. The message service and the fatal exit handler are set through global
// functions and outlive the object, which is why SetUp and TearDown reset them.
class TallyWindowTest : public ::testing::Test
{
protected:
    // A failed assertion here makes GoogleTest skip the test body, yet TearDown still runs, so the
    // global state is restored in that case too.
    void SetUp() override
    {
        ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
        MessageService::reset();
        MessageService::setScripted(true);
        // Counting replaces ending the process, so a test can go on after a fatal start-up and
        // check how often the exit was asked for. The handler captures this fixture and must be
        // taken out before the fixture is destroyed.
        setFatalExitHandler([this] { ++ended; });
    }
    void TearDown() override
    {
        setFatalExitHandler({});
        MessageService::reset();
    }

    // A failed ASSERT leaves only this helper, not the calling test. The test is then marked as
    // failed but runs on with the old ini value.
    void setIni(const QString &section, const QString &key, const QString &value)
    {
        ASSERT_TRUE(ini::writeProfileString(section, key, value, t.install.envIniPath()));
    }

    // Two earlier months next to the current one, with August left out on purpose: the lists must
    // skip the gap and go from 202409 straight to 202407.
    TallyInstall t{{QDate(2024, 9, 1), QDate(2024, 7, 1)}};
    int ended = 0;
};

// Searches the whole widget tree by object name. GoogleTest allows ASSERT only in functions
// returning void, so a miss is recorded with EXPECT and null is returned; a caller that
// dereferences the result at once relies on the control being there.
template<typename T>
T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromUtf8(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

} // namespace

TEST_F(TallyWindowTest, startsWithItsControlsListsAndCurrentMonth)
{
    TallyWindow w;
    WindowRegistry registry;
    ASSERT_TRUE(w.start(registry));
    EXPECT_EQ(ended, 0);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_EQ(w.objectName(), QStringLiteral("MEIN_Frm"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("集計表"));
    EXPECT_EQ(w.pos(), QPoint(0, 0));

    const std::pair<const char *, const char *> buttons[] = {
        {"Cmd_集計表", "集計表"},         {"Cmd_患者別", "集計表（患者別）"}, {"Cmd_日別", "集計表（日別）"},
        {"Cmd_総括表", "総括表"},         {"Cmb_年間集計", "年間集計表"},     {"Cmd_後高", "後高・申請集計表"},
        {"Cmd_国保", "国保・申請集計表"}, {"Cmd_国保連合", "国保連合・総集計表"}, {"Cmd_総括票1", "総括票（Ⅰ）"},
        {"Cmd_総括票2", "総括票（Ⅱ）"},  {"Cmd_Esc", "終了"},
    };
    for (const auto &[name, caption] : buttons) {
        // The null check lets the loop go on after a button that was not found, so one run reports
        // all wrong names and captions.
        if (QPushButton *b = child<QPushButton>(w, name)) {
            EXPECT_EQ(b->text(), QString::fromUtf8(caption));
        }
    }
    EXPECT_EQ(child<QLabel>(w, "lbl_タイトル")->text(), QStringLiteral("集　計　表"));
    EXPECT_EQ(child<QLabel>(w, "当月度")->text(), QStringLiteral("[ 10月分 ]"));
    for (const char *group : {"年間集計", "国保連合 申請集計表", "その他"}) {
        bool found = false;
        for (QGroupBox *g : w.findChildren<QGroupBox *>())
            found = found || g->title() == QString::fromUtf8(group);
        EXPECT_TRUE(found) << group;
    }
    // The red notes stand above their buttons.
    for (const auto &[note, button] : {std::pair{"【岬野県 提出用】", "Cmd_総括表"}, std::pair{"【岬野県のみ】", "Cmd_国保"}}) {
        // The notes are looked up by their text, not by an object name. The loop keeps the last
        // label that matches, and null means that none did.
        QLabel *label = nullptr;
        for (QLabel *l : w.findChildren<QLabel *>())
            label = l->text() == QString::fromUtf8(note) ? l : label;
        ASSERT_NE(label, nullptr) << note;
        EXPECT_TRUE(label->styleSheet().contains(QStringLiteral("#ff0000")));
        QPushButton *b = child<QPushButton>(w, button);
        // Label and button may sit in different parents, so both origins are mapped to window
        // coordinates before their heights are compared. A smaller y is higher up.
        EXPECT_LT(label->mapTo(&w, QPoint()).y(), b->mapTo(&w, QPoint()).y());
    }
    QLineEdit *name = child<QLineEdit>(w, "患者名");
    EXPECT_FALSE(name->isEnabled());
    // Qt draws a disabled widget from the Disabled colour group, so this is the grey the user sees
    // while the box is closed.
    EXPECT_EQ(name->palette().color(QPalette::Disabled, QPalette::Base), QColor(0xE0, 0xE0, 0xE0));
    EXPECT_FALSE(child<QLabel>(w, "lbl_患者名")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(w, "opt_年間月別")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(w, "opt_年間患者別")->isChecked());

    // 年月: the current month and the earlier folders of the last eight months.
    QComboBox *visits = child<QComboBox>(w, "年月");
    EXPECT_FALSE(visits->isVisible());
    QStringList items;
    for (int i = 0; i < visits->count(); ++i)
        items << visits->itemText(i);
    EXPECT_EQ(items, QStringList({"202410", "202409", "202407"}));
    QComboBox *starts = child<QComboBox>(w, "comb_月度名");
    EXPECT_FALSE(starts->isEditable());
    ASSERT_EQ(starts->count(), 3);
    EXPECT_EQ(starts->itemText(0), QStringLiteral("06年 10月分"));
    EXPECT_EQ(starts->itemText(1), QStringLiteral("06年 \u30009月分"));
    EXPECT_EQ(starts->currentIndex(), 0);
    EXPECT_TRUE(child<QStatusBar>(w, "StatusBar")->currentMessage().isEmpty());

    const TallySettings &s = w.settings();
    EXPECT_EQ(s.CurrentMonthFolder, QStringLiteral("202410"));
    EXPECT_EQ(s.CurrentInstitutionId, QStringLiteral("1"));
    EXPECT_EQ(s.CurrentMonth, October);
    EXPECT_EQ(s.MonthEnd, QDate(2024, 10, 31));
    EXPECT_EQ(s.MonthRoundingMode, 1);
    EXPECT_EQ(s.ClaimTargets.size(), 6);
    EXPECT_EQ(s.SummaryInsurers, QStringList({"06390018", "31390012"}));
    EXPECT_EQ(s.ReimbursementInsurers, QStringList({"31390012"}));
    // The institution was written into the current month's control row.
    EXPECT_EQ(t.install.openMonth().scalar(QStringLiteral("SELECT 機関ID FROM M_管理"))->toInt(), 1);
}

TEST_F(TallyWindowTest, startUpFailuresShowTheirBoxAndEndTheProgram)
{
    // One way to break the start-up: spoil damages a good ini file, and text and title are the box
    // that must follow. The field what only labels a failure in the test output.
    struct Case
    {
        const char *what;
        std::function<void()> spoil;
        const char *text;
        const char *title;
    };
    const Case cases[] = {
        {"no month", [&] { setIni(QStringLiteral("DATASOURCE"), QStringLiteral("NAME"), QStringLiteral("NG")); },
         "INIファイル初期化に失敗しました。", "初期化失敗"},
        {"no institution", [&] { setIni(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("NG")); },
         "INIファイル初期化に失敗しました。（機関ID不正）", "初期化失敗"},
        {"institution without M_機関 row", [&] { setIni(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("12")); },
         "管理マスタに不備があります。\r\nプログラムを起動できません。", "管理マスタ 不正"},
    };
    for (const Case &c : cases) {
        // The ini file outlives a pass, so both keys are set back to good values first. Otherwise
        // the NG month of the first case would still be there in the second and hide the
        // institution error.
        setIni(QStringLiteral("DATASOURCE"), QStringLiteral("NAME"), QStringLiteral("202410"));
        setIni(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("1"));
        c.spoil();
        MessageService::clearShown();
        ended = 0;
        TallyWindow w;
        WindowRegistry registry;
        EXPECT_FALSE(w.start(registry)) << c.what;
        // The counting handler returns, so start itself has to stop and report false after asking
        // for the exit, and it may ask only once.
        EXPECT_EQ(ended, 1) << c.what;
        ASSERT_EQ(MessageService::shown().size(), 1) << c.what;
        EXPECT_EQ(MessageService::lastShown().text, QString::fromUtf8(c.text)) << c.what;
        EXPECT_EQ(MessageService::lastShown().title, QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical) << c.what;
    }
}

TEST_F(TallyWindowTest, aTwoDigitInstitutionIsReadWholeAndASecondInstanceIsRefused)
{
    {
        // The inner block ends this database object before the window starts. Without the added
        // row, institution 12 would fail the start-up with the master data box, as in the failure
        // cases.
        Database cur = t.install.openMonth();
        addInstitution(cur, 12, QStringLiteral("十二 番"));
    }
    setIni(QStringLiteral("PERSON"), QStringLiteral("NO"), QStringLiteral("12"));
    TallyWindow first;
    WindowRegistry registry;
    ASSERT_TRUE(first.start(registry));
    // Reading only the first digit would give institution 1, which has a row too and would start
    // without an error. Number and name together show that 12 was read whole.
    EXPECT_EQ(first.settings().機関ID, 12);
    EXPECT_EQ(first.settings().施術者名, QStringLiteral("十二 番"));

    TallyWindow second;
    // This registry object was not given to the first window, so the refusal shows that an open
    // window is noticed across registry objects. The first window must stay alive until the second
    // start has returned.
    WindowRegistry other;
    EXPECT_FALSE(second.start(other));
    EXPECT_EQ(ended, 0); // refused before the start-up: the program's start returns
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("『集計表』は既に開かれています。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
}

TEST_F(TallyWindowTest, theMonthlyTallyPreviews)
{
    // QFile::copy does not overwrite, so this also fails if the install already holds a template
    // of that name.
    ASSERT_TRUE(QFile::copy(QStringLiteral(KERBORA_SOURCE_DIR "/tally/templates/R_月計帳.rpt"),
                            t.install.reportsFolder() + QStringLiteral("/R_月計帳.rpt")));
    {
        Database cur = t.install.openMonth();
        Sheet s;
        s.id = QStringLiteral("0001");
        s.claimMonth = October;
        // One sheet with two treatment days. The report's 件数 must come out as 1, so days are not
        // counted separately.
        s.days = {{1, Day{}}, {2, Day{}}};
        addSheet(cur, s);
    }
    TallyWindow w;
    WindowRegistry registry;
    ASSERT_TRUE(w.start(registry));

    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    // Copies must be switched on before the click, since printedWork reads the tables of the run
    // after it has ended. They are switched off again below because the setting is global.
    PrintWorkTables::keepCopiesIn(pdfs.filePath(QStringLiteral("work")));
    MessageService::clearShown();
    child<QPushButton>(w, "Cmd_集計表")->click();
    PrintWorkTables::keepCopiesIn(QString());
    ReportRecorder::stop();
    EXPECT_EQ(w.lastRun(), ReportRunResult::Previewed);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    ASSERT_EQ(ReportRecorder::calls().size(), 1);
    EXPECT_EQ(printedWork().scalar(QStringLiteral("SELECT 件数 FROM R_月計帳"))->toInt(), 1);
    // The run tallied in work tables of its own.
    EXPECT_EQ(w.workDatabase().scalar(QStringLiteral("SELECT COUNT(*) FROM R_月計帳"))->toInt(), 0);
    EXPECT_TRUE(child<QStatusBar>(w, "StatusBar")->currentMessage().isEmpty());
}

TEST_F(TallyWindowTest, annualOptionsSwitchThePatientBoxAndEnterMovesToTheButton)
{
    TallyWindow w;
    WindowRegistry registry;
    ASSERT_TRUE(w.start(registry));
    // Qt reports a focus widget only while the application has an active window, so the focus
    // checks below need the window activated first.
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit *name = child<QLineEdit>(w, "患者名");
    QLabel *label = child<QLabel>(w, "lbl_患者名");
    QPushButton *run = child<QPushButton>(w, "Cmb_年間集計");
    // Taken from the application, because the box's own palette has been recoloured grey by now.
    const QColor windowColour = QApplication::palette(name).color(QPalette::Active, QPalette::Base);
    const QColor grey(0xE0, 0xE0, 0xE0);

    // Chosen from code as by a click: the box opens, takes the system colour and the focus.
    child<QRadioButton>(w, "opt_年間患者別")->setChecked(true);
    EXPECT_TRUE(name->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    EXPECT_EQ(name->palette().color(QPalette::Active, QPalette::Base), windowColour);
    EXPECT_EQ(QApplication::focusWidget(), name);

    // Enter moves to the run button and runs nothing.
    // A pasted name keeps no tab or line break.
    QApplication::clipboard()->setText(QStringLiteral("岬野\t\r\n"));
    name->paste();
    EXPECT_EQ(name->text(), QStringLiteral("岬野"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), run);
    EXPECT_FALSE(w.lastRun().has_value());
    EXPECT_TRUE(MessageService::shown().isEmpty());

    // Back in the box the caret stands after the name (a name field selects nothing).
    name->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(name->selectedText().isEmpty());
    EXPECT_EQ(name->cursorPosition(), name->text().size());

    // By month: the box closes grey and keeps its text.
    child<QRadioButton>(w, "opt_年間月別")->setChecked(true);
    EXPECT_FALSE(name->isEnabled());
    EXPECT_FALSE(label->isEnabled());
    EXPECT_EQ(name->palette().color(QPalette::Active, QPalette::Base), grey);
    EXPECT_EQ(name->palette().color(QPalette::Disabled, QPalette::Base), grey);
    EXPECT_EQ(name->text(), QStringLiteral("岬野"));
}

TEST(TallyMonthLists, visitAndStartMonthsOnTheirEdges)
{
    QTemporaryDir data;
    auto folder = [&](const char *name) { ASSERT_TRUE(QDir(data.path()).mkpath(QString::fromUtf8(name))); };
    // Nothing earlier: the current month alone, untested.
    EXPECT_EQ(visitMonthFolders(data.path(), October), QStringList({"202410"}));
    // Eight months are examined, not eight existing ones; a missing month is a gap.
    for (const char *name : {"202409", "202407", "202402", "202401", "202411", "20240"})
        folder(name);
    QFile(data.path() + QStringLiteral("/202408")).open(QIODevice::WriteOnly); // a file of that name counts too
    EXPECT_EQ(visitMonthFolders(data.path(), October),
              QStringList({"202410", "202409", "202408", "202407", "202402"}));

    const std::pair<int, const char *> labels[] = {
        {1, "06年 \u30001月分"}, {9, "06年 \u30009月分"}, {10, "06年 10月分"}, {12, "06年 12月分"}};
    for (const auto &[month, label] : labels)
        EXPECT_EQ(startMonthLabel(QDate(2024, month, 1)), QString::fromUtf8(label));
    // The year in the label is the calendar year less 2018: 2019 gives 01 and 2024 gives 06.
    EXPECT_EQ(startMonthLabel(QDate(2019, 5, 1)), QStringLiteral("01年 \u30005月分"));
}

TEST_F(TallyWindowTest, startMonthsCoverTheLastTwelveMonthsOnly)
{
    // The twelve months ending in October 2024 begin with November 2023, so 202311 is the last one
    // listed. 202310 falls just before the range and 202411 just after it.
    for (const QDate &m : {QDate(2023, 10, 1), QDate(2023, 11, 1), QDate(2024, 11, 1)})
        t.install.addMonth(m);
    // As text, 20241 sorts after 202311 and before 202410, so a plain string range check would let
    // it through although it names no month.
    QDir(t.install.dataFolder()).mkpath(QStringLiteral("20241")); // compares into the range as text
    QDir(t.install.dataFolder()).mkpath(QStringLiteral("202406")); // a folder without a database
    const QList<QDate> months = startMonthTable(t.install.dataFolder(), October);
    EXPECT_EQ(months, QList<QDate>({October, QDate(2024, 9, 1), QDate(2024, 7, 1), QDate(2023, 11, 1)}));
    // Later months are in neither list.
    EXPECT_FALSE(visitMonthFolders(t.install.dataFolder(), October).contains(QStringLiteral("202411")));
}

// Runs without the fixture, on a demo install of its own, so it sets up and resets the message
// service itself.
TEST(TallyDemo, theDemoPracticeTalliesItsMonthsAndPreviews)
{
    MessageService::reset();
    MessageService::setScripted(true);
    kb::test::TestInstall install(October, kb::test::TestInstall::Demo);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    ASSERT_TRUE(copyTallyTemplates(install));
    TallyWindow w;
    WindowRegistry registry;
    ASSERT_TRUE(w.start(registry));
    EXPECT_EQ(w.settings().VisitMonths, QStringList({"202410", "202409", "202408"}));
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    // Stays on until the end of the test, because the work tables are read again after several
    // later clicks.
    PrintWorkTables::keepCopiesIn(pdfs.filePath(QStringLiteral("work")));
    child<QPushButton>(w, "Cmd_集計表")->click();
    ReportRecorder::stop();
    EXPECT_EQ(w.lastRun(), ReportRunResult::Previewed);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    Database work = printedWork();
    const int rows = work.scalar(QStringLiteral("SELECT COUNT(*) FROM W_集計表"))->toInt();
    EXPECT_GT(rows, 0);
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT 件数 FROM R_月計帳"))->toInt(), rows);
    // Every class total of the report is the sum of its rows.
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT SUM(往療金額) FROM W_集計表"))->toDouble(),
              work.scalar(QStringLiteral("SELECT 往療金額 FROM R_月計帳"))->toDouble());

    // The lists preview too; the annual tally by patient narrows to one typed name.
    ReportRecorder::start(pdfs.path());
    for (const auto &[button, table] : {std::pair{"Cmd_患者別", "R_月計帳（患者別）"}, std::pair{"Cmd_日別", "R_月計帳（日別）"},
                                        std::pair{"Cmb_年間集計", "R_月計帳（年間集計）"}}) {
        child<QPushButton>(w, button)->click();
        EXPECT_EQ(w.lastRun(), ReportRunResult::Previewed) << button;
        EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << button;
        // Fetched again after each click, so the count belongs to the report just run.
        work = printedWork();
        EXPECT_GT(work.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoteIdentifier(QString::fromUtf8(table))))
                      ->toInt(),
                  0)
            << button;
    }
    // The last pass of the loop was the annual tally, so work still holds its rows. The name has
    // to be read before the next click, after which work is replaced.
    const QString someone = work.scalar(QStringLiteral("SELECT 患者名 FROM [R_月計帳（年間集計）] LIMIT 1"))->toString();
    // The start months run from newest to oldest, so the last index is the oldest month on offer.
    child<QComboBox>(w, "comb_月度名")->setCurrentIndex(child<QComboBox>(w, "comb_月度名")->count() - 1);
    child<QRadioButton>(w, "opt_年間患者別")->setChecked(true);
    child<QLineEdit>(w, "患者名")->setText(someone);
    child<QPushButton>(w, "Cmb_年間集計")->click();
    ReportRecorder::stop();
    work = printedWork();
    EXPECT_EQ(w.lastRun(), ReportRunResult::Previewed);
    EXPECT_TRUE(ReportRecorder::lastCall().templatePath.endsWith(QStringLiteral("R_月計帳（年間／患者別）.rpt")));
    // Rows must exist first, since the check for other names below would also pass on an empty
    // table.
    EXPECT_GT(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（年間集計）]"))->toInt(), 0);
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（年間集計）] WHERE 患者名 <> ?"), someone)
                  ->toInt(),
              0);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);

    // The claims agent's reports preview or say that there is nothing to list.
    for (const char *name : {"Cmd_後高", "Cmd_国保", "Cmd_国保連合", "Cmd_総括表", "Cmd_総括票1", "Cmd_総括票2"}) {
        // Cleared for each button, so that a box from an earlier report cannot be taken for this
        // one's.
        MessageService::clearShown();
        ReportRecorder::start(pdfs.path());
        child<QPushButton>(w, name)->click();
        ReportRecorder::stop();
        ASSERT_TRUE(w.lastRun().has_value()) << name;
        if (*w.lastRun() == ReportRunResult::NoData) {
            EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当するデータはありません。")) << name;
        } else {
            EXPECT_EQ(w.lastRun(), ReportRunResult::Previewed) << name;
            EXPECT_TRUE(MessageService::shown().isEmpty()) << name << qPrintable(MessageService::lastShown().text);
            EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << name;
        }
    }
    // lastRun now belongs to Cmd_総括票2, the last name in the loop, so the order of that list
    // matters here.
    EXPECT_EQ(w.lastRun(), ReportRunResult::Previewed); // the demo has claims for the summary sheets
    // The copy folder lies inside pdfs, which is deleted when the test ends, so the global setting
    // must not keep pointing there.
    PrintWorkTables::keepCopiesIn(QString());
    MessageService::reset();
}

// Every limited box of every program's windows, opened on the demo practice as
// the window test opens them, takes texts holding characters outside the
// basic plane by every way a person brings text in (the paste keys, the
// menu's paste, the middle button, a drop, an input method, typed keys) and
// never keeps half a character, a "?" for one, or more than its limit. And
// in every writable box shown, the press that gives the box the focus places
// the caret and a drag from it selects as a press into the box that has the
// focus does; a Tab into every group of options lands on its chosen option;
// and every box shown has its limit, says so when a paste is cut to it, and
// a number box takes a full-width paste as the half-width digits typing
// gives. The boxes are found by walking each window, so a box added later
// is checked too.
#include "screens/tests/screensenv.h"

#include "batch/mein_frm.h"
#include "calendar/calendarwindow.h"
#include "common/apppaths.h"
#include "common/mdoctor_frm.h"
#include "common/patient_frm.h"
#include "formstyle/mein_frm.h"
#include "launcher/deletemonthdialog.h"
#include "launcher/mainwindow.h"
#include "launcher/monthdialog.h"
#include "launcher/practitionerdialog.h"
#include "launcher/startup.h"
#include "launcher/tests/launchertestenv.h"
#include "masters/doctors/doctorwindow.h"
#include "masters/feetables/feetableprogram.h"
#include "masters/feetables/feetablewindow.h"
#include "masters/institution/mein_frm.h"
#include "masters/institution/sman_frm.h"
#include "masters/margins/mein_frm.h"
#include "patientcopy/mein_frm.h"
#include "rollover/mainwindow.h"
#include "sheet/lookups/numberlookups.h"
#include "sheet/lookups/ouryoid_frm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/tests/screenfixture.h"
#include "tally/tallywindow.h"
#include "testsupport/entrycheck.h"
#include "updater/mein_frm.h"

#include "platform/windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>

namespace kb::test {
namespace {

const QDate October(2024, 10, 1);

std::unique_ptr<TestInstall> demoInstall()
{
    auto install = std::make_unique<TestInstall>(October, TestInstall::Demo);
    GetApplicationPath();
    return install;
}

class EntryCheckTest : public ::testing::Test, public ScriptedProgram
{
protected:
    // Every limited box of every window shown, each box once per test.
    void check()
    {
        QApplication::processEvents();
        // A box's menu runs its own event loop, in which a window put away
        // before (deleteLater) goes.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows.append(w);
        for (const QPointer<QWidget> &w : windows) {
            if (w && w->isVisible())
                checkWindow(w);
        }
    }
    void checkModal(const std::function<void()> &open)
    {
        EXPECT_TRUE(ScreensTest::withModal(open, [this](QDialog *d) { checkWindow(d); }));
    }
    void checkWindow(QWidget *w)
    {
        faults += splitCharacterFaults(w, &checked);
        faults += cutPasteUndoFaults(w, &undoChecked, &undoTable);
        faults += clickAndDragFaults(w, &clickChecked, &clickTable);
        faults += optionTabFaults(w, &tabChecked, &tabTable);
        for (const QString &fault : boxTableFaults(w, &boxChecked, &boxTable)) {
            if (!takesAnyLength(fault))
                faults << fault;
        }
    }
    // The boxes that take any length: the filters of a list, stored nowhere
    // (a look-up's boxes, the annual tally's patient name), and 発病年号, an
    // editable list of era names whose save takes its names and 「不詳」.
    static bool takesAnyLength(const QString &fault)
    {
        if (!fault.endsWith(QStringLiteral(": takes any length (no limit set)")))
            return false;
        const QString box = fault.section(QStringLiteral(": "), 0, 1);
        return box.section(QStringLiteral(": "), 0, 0).endsWith(QStringLiteral("検索画面"))
               || box == QStringLiteral("集計表: 患者名") || box == QStringLiteral("同意書・傷病等: 発病年号");
    }
    // Whether a box of that name was among those checked.
    bool seen(const QString &box) const
    {
        return std::any_of(checked.cbegin(), checked.cend(),
                           [&box](const QString &name) { return name.endsWith(QStringLiteral(": ") + box); });
    }
    // A program's window started as its program starts it, then checked.
    template<typename Window, typename... Args> void openAndCheck(Args &&...args)
    {
        openChooseAndCheck<Window>(nullptr, std::forward<Args>(args)...);
    }
    // The same, with `choose` run on the window first (a mode chosen opens its boxes).
    template<typename Window, typename... Args>
    void openChooseAndCheck(const std::function<void(QWidget *)> &choose, Args &&...args)
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        std::vector<std::unique_ptr<Window>> windows;
        Window *w = startWindow(windows, std::forward<Args>(args)...);
        ASSERT_NE(w, nullptr);
        if (choose)
            choose(w);
        check();
    }
    void TearDown() override
    {
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
        // Each box with the routes whose cut paste undid to the text before
        // it and then to the step before that.
        std::cout << qPrintable(undoTable.join(u'\n')) << std::endl;
        // Each box with its caret and selection after the first and the
        // second click and drag.
        std::cout << qPrintable(clickTable.join(u'\n')) << std::endl;
        // Each group of options with where a Tab into it landed, each option chosen in turn.
        std::cout << qPrintable(tabTable.join(u'\n')) << std::endl;
        // Each box with its limit, its kind, what a full-width paste left and whether a cut paste was told.
        std::cout << qPrintable(boxTable.join(u'\n')) << std::endl;
    }
    // Whether a box of that name had its clicks and drags.
    bool clicked(const QString &box) const
    {
        return std::any_of(clickChecked.cbegin(), clickChecked.cend(),
                           [&box](const QString &name) { return name.endsWith(QStringLiteral(": ") + box); });
    }

    QStringList faults;
    QStringList checked; // "<window>: <box>"
    QStringList undoChecked;
    QStringList undoTable;
    QStringList clickChecked;
    QStringList clickTable;
    QStringList tabChecked;
    QStringList tabTable;
    QStringList boxChecked;
    QStringList boxTable;
};

TEST_F(EntryCheckTest, TheSheetItsPagesAndItsPrintWindow)
{
    ScreenEnv env(October);
    ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), env.install->reportsFolder(),
                                       {QStringLiteral("printdata")}));
    // Home visits, so that the rows of places are open.
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET [往療種別]=1,[施術所距離]=5 WHERE [患者ID]='0001'"));
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    env.enterId(QStringLiteral("0001"));
    check();
    sheet::PageOwner &pages = env.window().pages();
    MessageService::queueAnswer(MsgResult::No);
    env.click(QStringLiteral("Cmd_印刷"));
    ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Print));
    check();
    pages.returnFromPrint(true);
    env.click(QStringLiteral("Cmd_施術"));
    check();
    clickIn(pages.page(sheet::SheetWindow::Technique), QStringLiteral("Cmd_傷病等"));
    check();
    clickIn(pages.page(sheet::SheetWindow::Sick), QStringLiteral("Cmd_保険証"));
    check();
    for (const char *box : {"要介護度", "往療ID_0", "往療ID_4", "自己負担額", "患者ID", "提出回数", "患者名"})
        EXPECT_TRUE(seen(QString::fromUtf8(box))) << box;
    for (const char *box : {"住所_0", "前患家名_1", "往療ID_0", "距離_1", "距離_施術所", "患者名", "保険者番号", "提出回数"})
        EXPECT_TRUE(clicked(QString::fromUtf8(box))) << box;
    // Number boxes, whatever their entry, take a full-width paste as half-width digits.
    for (const char *box : {"受療者票: 保険者番号", "施術: 提出回数", "施術: 年", "施術: 月",
                            "保険証・人体図: 保険者番号"}) {
        const QString row = QString::fromUtf8(box) + QStringLiteral(" | ");
        EXPECT_TRUE(std::any_of(boxTable.cbegin(), boxTable.cend(), [&row](const QString &line) {
            return line.startsWith(row) && line.contains(QStringLiteral("| digits | full width: Ctrl+V \"12\""));
        })) << box;
    }
    // The sex on the main window and on the card page, among the groups Tab went into.
    EXPECT_EQ(std::count_if(tabChecked.cbegin(), tabChecked.cend(),
                            [](const QString &group) { return group.contains(QStringLiteral("Opt_女性")); }),
              2);
}

TEST_F(EntryCheckTest, TheCalendarAndTheLookUps)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    {
        std::vector<std::unique_ptr<calendar::CalendarWindow>> windows;
        calendar::CalendarWindow *w = startWindow(windows);
        ASSERT_NE(w, nullptr);
        auto *id = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        ASSERT_NE(id, nullptr);
        id->setText(QStringLiteral("0001"));
        id->setFocus();
        QTest::keyClick(id, Qt::Key_Return);
        check();
        EXPECT_TRUE(seen(QStringLiteral("提出回数")));
    }
    Database month = install->openMonth();
    Database work = install->openWork();
    checkModal([&] { Patient_Frm::pick(month, 1); });
    Patient_Frm::unload();
    checkModal([&] { mDoctor_Frm::pick(month); });
    checkModal([&] { sheet::OuryoID_Frm::pick(month, 1); });
    checkModal([&] { sheet::NO_Fukushi_Frm::pick(month); });
    checkModal([&] { sheet::NO_Zip_Frm::pick(work); });
    checkModal([&] { sheet::NO_Hoken_Frm::pick(month, QStringLiteral("国保")); });
    checkModal([&] { institution::sMan_Frm::pick(month); });
}

TEST_F(EntryCheckTest, TheOtherProgramsWindows)
{
    // A new record: the frame of the record's boxes open.
    const auto chooseNew = [](QWidget *w) {
        auto *mode = w->findChild<QComboBox *>(QStringLiteral("処理区分"));
        ASSERT_NE(mode, nullptr);
        mode->setCurrentIndex(0);
        QTest::keyClick(mode, Qt::Key_Return);
    };
    openAndCheck<batch::MEIN_Frm>();
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        WindowRegistry registry;
        tally::TallyWindow w;
        ASSERT_TRUE(w.start(registry));
        check();
        // The annual tally by patient opens the name box.
        auto *byPatient = w.findChild<QRadioButton *>(QStringLiteral("opt_年間患者別"));
        ASSERT_NE(byPatient, nullptr);
        byPatient->setChecked(true);
        check();
    }
    openAndCheck<institution::MEIN_Frm>();
    openChooseAndCheck<institution::MEIN_Frm>(chooseNew);
    openChooseAndCheck<doctors::DoctorWindow>(chooseNew);
    openAndCheck<feetables::FeeTableWindow>(feetables::massageProgram());
    openAndCheck<feetables::FeeTableWindow>(feetables::acupunctureProgram());
    openAndCheck<feetables::FeeTableWindow>(feetables::homeVisitProgram());
    openAndCheck<margins::MEIN_Frm>();
    openAndCheck<formstyle::MEIN_Frm>();
    openAndCheck<patientcopy::MEIN_Frm>();
    QTemporaryDir update;
    openAndCheck<updater::MEIN_Frm>(update.path());
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        WindowRegistry registry;
        rollover::MainWindow w(registry);
        w.show();
        ASSERT_TRUE(w.load());
        check();
    }
    EXPECT_GT(checked.size(), 40) << qPrintable(checked.join(u'\n'));
    EXPECT_GT(clickChecked.size(), 100) << qPrintable(clickChecked.join(u'\n'));
}

TEST_F(EntryCheckTest, TheLauncherAndItsDialogs)
{
    LauncherEnv env(October, TestInstall::Demo);
    WindowRegistry registry;
    std::optional<launcher::StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    launcher::MainMenuWindow window(std::move(*r));
    window.show();
    check();
    window.showMasterMenu();
    check();
    window.masterMenu()->hide();
    launcher::LauncherState state = env.state();
    Database work = env.install->openWork();
    {
        launcher::MonthSwitchDialog d(state, work, &window);
        d.show();
        check();
    }
    {
        launcher::PractitionerDialog d(state, window.practitionerLabel(), &window);
        d.show();
        check();
    }
    {
        launcher::DeleteMonthDialog d(state, work, &window);
        d.show();
        check();
    }
}

} // namespace
} // namespace kb::test

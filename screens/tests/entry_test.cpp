// Every limited box of every program's windows, opened on the demo practice as
// the window test opens them, takes texts holding characters outside the
// basic plane by every way a person brings text in (the paste keys, the
// menu's paste, the middle button, a drop, an input method, typed keys) and
// never keeps half a character, a "?" for one, or more than its limit. The
// boxes are found by walking each window, so a box added later is checked
// too.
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
#include <QTemporaryDir>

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
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        std::vector<std::unique_ptr<Window>> windows;
        ASSERT_NE(startWindow(windows, std::forward<Args>(args)...), nullptr);
        check();
    }
    void TearDown() override
    {
        EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
        // Each box with the routes whose cut paste undid to the text before
        // it and then to the step before that.
        std::cout << qPrintable(undoTable.join(u'\n')) << std::endl;
    }

    QStringList faults;
    QStringList checked; // "<window>: <box>"
    QStringList undoChecked;
    QStringList undoTable;
};

TEST_F(EntryCheckTest, TheSheetItsPagesAndItsPrintWindow)
{
    ScreenEnv env(October);
    ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), env.install->reportsFolder(),
                                       {QStringLiteral("printdata")}));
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
    openAndCheck<batch::MEIN_Frm>();
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        WindowRegistry registry;
        tally::TallyWindow w;
        ASSERT_TRUE(w.start(registry));
        check();
    }
    openAndCheck<institution::MEIN_Frm>();
    {
        // A new doctor: the frame of the doctor's boxes open.
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        std::vector<std::unique_ptr<doctors::DoctorWindow>> windows;
        doctors::DoctorWindow *w = startWindow(windows);
        ASSERT_NE(w, nullptr);
        auto *mode = w->findChild<QComboBox *>(QStringLiteral("処理区分"));
        ASSERT_NE(mode, nullptr);
        mode->setCurrentIndex(0);
        QTest::keyClick(mode, Qt::Key_Return);
        check();
    }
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

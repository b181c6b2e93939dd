// Every window of every program, opened on the demo practice as a person
// opens it, measured by the layout check: whole captions, nothing drawn over
// another control's text, children inside their parents, nothing left
// unshown, every window on a 1366×768 screen with its frame.
//
// With KERBORA_LAYOUT_SHOTS naming a folder, each window seen is also written
// there as a PNG (<test>-<step>-<window>.png) to be looked at.
#include "screens/tests/screensenv.h"

#include "batch/mein_frm.h"
#include "calendar/calendarwindow.h"
#include "common/apppaths.h"
#include "common/formparts.h"
#include "common/mdoctor_frm.h"
#include "common/patient_frm.h"
#include "common/windowplacement.h"
#include "formstyle/mein_frm.h"
#include "launcher/deletemonthdialog.h"
#include "launcher/listpreview.h"
#include "launcher/mainwindow.h"
#include "launcher/masterwindow.h"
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
#include "sheet/print/printfrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/tests/screenfixture.h"
#include "tally/tallywindow.h"
#include "updater/mein_frm.h"

#include "platform/windowregistry.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTemporaryDir>

namespace kb::test {
namespace {

const QDate October(2024, 10, 1);

} // namespace

// Faults left for later, each with the test that finds it.
const QList<KnownFault> &knownFaults()
{
    static const QList<KnownFault> faults = {
    };
    return faults;
}

namespace {

void clickIn(QWidget *window, const QString &button)
{
    auto *b = window ? window->findChild<QPushButton *>(button) : nullptr;
    ASSERT_NE(b, nullptr) << qPrintable(button);
    b->click();
}

// The demo practice of October 2024, the install folder read as the programs read it.
std::unique_ptr<TestInstall> demoInstall()
{
    auto install = std::make_unique<TestInstall>(October, TestInstall::Demo);
    GetApplicationPath();
    return install;
}

// A program window of the demo practice, started as its program starts it.
template<typename Window, typename... Args>
void openProgram(ScreensTest &t, const QString &step, Args &&...args)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    std::vector<std::unique_ptr<Window>> windows;
    ASSERT_NE(startWindow(windows, std::forward<Args>(args)...), nullptr) << qPrintable(step);
    t.look(step);
}

// The captions are measured in the fonts the practice sees: without the IPA
// faces every width here would be another font's. The programs run in a
// Japanese locale, in which the font library names the faces in Japanese.
TEST(ScreensFonts, TheIpaGothicFacesAreInstalled)
{
    const std::pair<QString, QString> faces[] = {{QStringLiteral("IPAPGothic"), QStringLiteral("IPA Pゴシック")},
                                                 {QStringLiteral("IPAGothic"), QStringLiteral("IPAゴシック")}};
    for (const auto &[family, japanese] : faces) {
        const QString found = QFontInfo(QFont(family)).family();
        EXPECT_TRUE(found == family || found == japanese) << qPrintable(family) << " is drawn as " << qPrintable(found);
    }
}

TEST_F(ScreensTest, SheetMainWindowPagesAndPrintWindowWithALoadedSheet)
{
    // A massage sheet and an acupuncture sheet: their pages show other controls.
    for (const QString &id : {QStringLiteral("0001"), QStringLiteral("0002")}) {
        ScreenEnv env(October);
        ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), env.install->reportsFolder(),
                                           {QStringLiteral("printdata")}));
        ASSERT_TRUE(env.start());
        look(QStringLiteral("empty"));
        env.chooseMode(2);
        env.enterId(id);
        look(id + QStringLiteral("-loaded"));

        sheet::PageOwner &pages = env.window().pages();
        MessageService::queueAnswer(MsgResult::No);
        env.click(QStringLiteral("Cmd_印刷"));
        ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Print));
        look(id + QStringLiteral("-print"));
        pages.returnFromPrint(true);

        // Each page as its button opens it, filled from the sheet.
        env.click(QStringLiteral("Cmd_施術"));
        ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Technique));
        look(id + QStringLiteral("-technique"));
        clickIn(pages.page(sheet::SheetWindow::Technique), QStringLiteral("Cmd_傷病等"));
        ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Sick));
        look(id + QStringLiteral("-sick"));
        clickIn(pages.page(sheet::SheetWindow::Sick), QStringLiteral("Cmd_保険証"));
        ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Insurance));
        look(id + QStringLiteral("-insurance"));
    }
}

// A window's outer size once a window manager, if there is one, has framed it.
QSize framedOuterSize(QWidget *window)
{
    if (QTest::qWaitForWindowExposed(window) && QGuiApplication::platformName() != QLatin1String("offscreen")) {
        for (int k = 0; k < 100 && window->frameGeometry().size() == window->size(); ++k)
            QTest::qWait(10);
        QTest::qWait(50); // the refit that follows the frame
    }
    return window->frameGeometry().size();
}

// The sheet's windows replace one another at one place: the main window, its
// three pages, the print window and the visit calendar have one outer size,
// that of the main window's whole size (or more where a frame leaves too
// little inside), so the lower edge never jumps when the user switches.

TEST_F(ScreensTest, SheetWindowsAndTheCalendarShareOneOuterSize)
{
    QSize outer;
    {
        ScreenEnv env(October);
        ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), env.install->reportsFolder(),
                                           {QStringLiteral("printdata")}));
        ASSERT_TRUE(env.start());
        env.chooseMode(2);
        env.enterId(QStringLiteral("0001"));
        outer = framedOuterSize(&env.window());
        EXPECT_GE(outer.width(), sheetWindowWhole().width());
        EXPECT_GE(outer.height(), sheetWindowWhole().height() - DesktopFrame.top() - DesktopFrame.bottom());

        sheet::PageOwner &pages = env.window().pages();
        MessageService::queueAnswer(MsgResult::No);
        env.click(QStringLiteral("Cmd_印刷"));
        ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Print));
        EXPECT_EQ(framedOuterSize(pages.print()), outer) << "print";
        pages.returnFromPrint(true);
        env.click(QStringLiteral("Cmd_施術"));
        const std::pair<sheet::SheetWindow, const char *> shown[] = {{sheet::SheetWindow::Technique, "Cmd_傷病等"},
                                                                     {sheet::SheetWindow::Sick, "Cmd_保険証"},
                                                                     {sheet::SheetWindow::Insurance, nullptr}};
        for (const auto &[which, next] : shown) {
            QWidget *page = pages.page(which);
            ASSERT_TRUE(page->isVisible());
            EXPECT_EQ(framedOuterSize(page), outer) << page->windowTitle().toStdString();
            EXPECT_EQ(page->frameGeometry().topLeft(), env.window().frameGeometry().topLeft());
            if (next)
                clickIn(page, QString::fromUtf8(next));
        }
    }
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    std::vector<std::unique_ptr<calendar::CalendarWindow>> windows;
    calendar::CalendarWindow *calendar = startWindow(windows);
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(framedOuterSize(calendar), outer) << "来院暦";
}

TEST_F(ScreensTest, SearchAndLookUpDialogs)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    Database month = install->openMonth();
    Database work = install->openWork();
    lookAtModal(QStringLiteral("patients"), [&] { Patient_Frm::pick(month, 1); });
    Patient_Frm::unload();
    lookAtModal(QStringLiteral("doctors"), [&] { mDoctor_Frm::pick(month); });
    lookAtModal(QStringLiteral("places"), [&] { sheet::OuryoID_Frm::pick(month, 1); });
    lookAtModal(QStringLiteral("welfare"), [&] { sheet::NO_Fukushi_Frm::pick(month); });
    lookAtModal(QStringLiteral("postal"), [&] { sheet::NO_Zip_Frm::pick(work); });
    lookAtModal(QStringLiteral("insurers"), [&] { sheet::NO_Hoken_Frm::pick(month, QStringLiteral("国保")); });
    lookAtModal(QStringLiteral("institutions"), [&] { institution::sMan_Frm::pick(month); });
}

// A look-up takes its form's size as its whole window, frame included, as the
// other windows do (the home-visit look-up's form gives its inside): its
// controls fit, and the hint beside the count in the status bar leaves the
// count whole.
TEST_F(ScreensTest, LookUpsTakeTheirFormsSize)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    Database month = install->openMonth();
    Database work = install->openWork();
    struct Case
    {
        const char *name;
        QSize twipsSize;
        bool whole;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"患者", {15150, 8430}, true, [&] { Patient_Frm::pick(month, 1); }},
        {"医師", {15180, 8385}, true, [&] { mDoctor_Frm::pick(month); }},
        {"福祉番号", {5550, 8400}, true, [&] { sheet::NO_Fukushi_Frm::pick(month); }},
        {"郵便番号", {7935, 8445}, true, [&] { sheet::NO_Zip_Frm::pick(work); }},
        {"保険者番号", {8040, 8400}, true, [&] { sheet::NO_Hoken_Frm::pick(month, QStringLiteral("国保")); }},
        {"往療患者", {13950, 8430}, false, [&] { sheet::OuryoID_Frm::pick(month, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QSize form(twips(c.twipsSize.width()), twips(c.twipsSize.height()));
        QSize outer, inside;
        int countRight = -1, hintLeft = -1, hintNeeds = 0, hintWidth = 0;
        ASSERT_TRUE(withModal(c.open, [&](QDialog *dialog) {
            outer = framedOuterSize(dialog);
            inside = dialog->size();
            auto *bar = dialog->findChild<QStatusBar *>(QStringLiteral("StatusBar"));
            auto *hint = dialog->findChild<QLabel *>(QStringLiteral("lbl_説明"));
            if (bar && hint) {
                countRight = bar->fontMetrics().horizontalAdvance(bar->currentMessage());
                hintLeft = hint->x();
                hintNeeds = hint->fontMetrics().horizontalAdvance(hint->text());
                hintWidth = hint->width();
            }
        }));
        Patient_Frm::unload();
        if (!c.whole)
            EXPECT_EQ(inside, form);
        else if (outer != inside)
            EXPECT_EQ(outer, form); // as framed by the window manager
        else
            EXPECT_EQ(inside, insideForFrame(form, DesktopFrame));
        ASSERT_GE(countRight, 0) << "no status bar with the hint";
        EXPECT_GT(hintLeft, countRight) << "the hint covers the count";
        EXPECT_LE(hintNeeds, hintWidth) << "the hint is cut";
    }
}

TEST_F(ScreensTest, CalendarWithAPatient)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    std::vector<std::unique_ptr<calendar::CalendarWindow>> windows;
    calendar::CalendarWindow *w = startWindow(windows);
    ASSERT_NE(w, nullptr);
    auto *id = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
    ASSERT_NE(id, nullptr);
    for (const QString &patient : {QStringLiteral("0001"), QStringLiteral("0002")}) {
        id->setText(patient);
        id->setFocus();
        QTest::keyClick(id, Qt::Key_Return);
        look(patient);
    }
}

TEST_F(ScreensTest, BatchWindow)
{
    openProgram<batch::MEIN_Frm>(*this, QStringLiteral("batch"));
}

TEST_F(ScreensTest, TallyWindow)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    WindowRegistry registry;
    tally::TallyWindow w;
    ASSERT_TRUE(w.start(registry));
    look(QStringLiteral("tally"));
}

TEST_F(ScreensTest, MasterWindows)
{
    openProgram<institution::MEIN_Frm>(*this, QStringLiteral("institution"));
    openProgram<doctors::DoctorWindow>(*this, QStringLiteral("doctors"));
    openProgram<feetables::FeeTableWindow>(*this, QStringLiteral("massage"), feetables::massageProgram());
    openProgram<feetables::FeeTableWindow>(*this, QStringLiteral("acupuncture"), feetables::acupunctureProgram());
    openProgram<feetables::FeeTableWindow>(*this, QStringLiteral("homevisit"), feetables::homeVisitProgram());
    openProgram<margins::MEIN_Frm>(*this, QStringLiteral("margins"));
}

TEST_F(ScreensTest, FormStylePatientCopyAndUpdaterWindows)
{
    openProgram<formstyle::MEIN_Frm>(*this, QStringLiteral("formstyle"));
    openProgram<patientcopy::MEIN_Frm>(*this, QStringLiteral("patientcopy"));
    QTemporaryDir update;
    openProgram<updater::MEIN_Frm>(*this, QStringLiteral("updater"), update.path());
}

TEST_F(ScreensTest, RolloverWindow)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    WindowRegistry registry;
    rollover::MainWindow w(registry);
    w.show();
    ASSERT_TRUE(w.load());
    look(QStringLiteral("rollover"));
}

TEST_F(ScreensTest, LauncherItsMenusDialogsAndAListPreview)
{
    LauncherEnv env(October, TestInstall::Demo);
    ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), env.install->reportsFolder(),
                                       {QStringLiteral("launcher")}));
    WindowRegistry registry;
    std::optional<launcher::StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    launcher::MainMenuWindow window(std::move(*r));
    window.show();
    look(QStringLiteral("main"));
    window.showMasterMenu();
    look(QStringLiteral("masters"));
    window.masterMenu()->hide();

    launcher::LauncherState state = env.state();
    Database work = env.install->openWork();
    {
        launcher::MonthSwitchDialog d(state, work, &window);
        d.show();
        look(QStringLiteral("month"));
    }
    {
        launcher::PractitionerDialog d(state, window.practitionerLabel(), &window);
        d.show();
        look(QStringLiteral("practitioner"));
    }
    {
        launcher::DeleteMonthDialog d(state, work, &window);
        d.show();
        look(QStringLiteral("delete"));
    }
    window.hide();
    ReportRequest list = launcher::listRequest(QStringLiteral("R_期末繰越（満年齢）.rpt"),
                                               QStringLiteral("満65歳、満70歳及び満75歳到達者リスト"),
                                               QStringLiteral("令和6年10月1日"), QDate(2024, 10, 1));
    list.workDatabase = &work;
    ASSERT_TRUE(PrintReportTemplate(list));
    look(QStringLiteral("preview"));
    closePreviews();
}

} // namespace
} // namespace kb::test

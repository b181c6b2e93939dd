// A program asked to quit (the launcher's システム終了, or a button that hands
// over to another program) ends with its previews: with one open, its event
// loop still ends with 0 and no preview is left on the screen with patient data.
#include "batch/mein_frm.h"
#include "calendar/calendarwindow.h"
#include "common/apppaths.h"
#include "formstyle/mein_frm.h"
#include "platform/windowregistry.h"
#include "report/printreport.h"
#include "report/reportpreview.h"
#include "screens/tests/screensenv.h"
#include "tally/tallywindow.h"
#include "testsupport/layoutcheck.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kb::test {
namespace {

constexpr int EndLimitMs = 10000;
constexpr int LeftRunning = 99;

QList<ReportPreview *> shownPreviews()
{
    QList<ReportPreview *> out;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *p = qobject_cast<ReportPreview *>(w); p && p->isVisible())
            out.append(p);
    }
    return out;
}

void click(QWidget *window, const char *name)
{
    auto *b = window->findChild<QAbstractButton *>(QString::fromUtf8(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// One program as its main() runs it: the window started, a preview opened
// from it by its own button, and how the program ends its event loop.
struct Program
{
    const char *name;
    const char *caption;
    // Starts the window (announced under its caption) and opens a preview;
    // the window is kept in `keep`.
    std::function<void(std::shared_ptr<QObject> &keep)> startWithPreview;
    bool quitsOnItsEnd; // its main() quits on the window's end, not on the last window closed
};

class QuitWithPreviewTest : public ::testing::Test, public ScriptedProgram
{
protected:
    void TearDown() override
    {
        QApplication::setQuitOnLastWindowClosed(true);
        ScreensTest::closePreviews();
    }
};

TEST_F(QuitWithPreviewTest, EveryProgramWithPreviewsEndsWithThemOnAQuitRequest)
{
    const Program programs[] = {
        {"R_一括出力", "出力（一括・単票）",
         [](std::shared_ptr<QObject> &keep) {
             auto w = std::make_shared<batch::MEIN_Frm>();
             keep = w;
             ASSERT_TRUE(w->start());
             click(w.get(), "Cmd_発行一覧表");
         },
         false},
        {"Z_書式切替", "書式切替",
         [](std::shared_ptr<QObject> &keep) {
             auto w = std::make_shared<formstyle::MEIN_Frm>();
             keep = w;
             ASSERT_TRUE(w->start());
             auto *box = w->findChild<QCheckBox *>(QStringLiteral("Chk_領収書"));
             ASSERT_NE(box, nullptr);
             box->setChecked(true);
             click(w.get(), "Cmd_プレビュー");
         },
         false},
        {"R_月計帳", "集計表",
         [](std::shared_ptr<QObject> &keep) {
             struct Tally : QObject
             {
                 WindowRegistry registry;
                 tally::TallyWindow window;
             };
             auto t = std::make_shared<Tally>();
             keep = t;
             ASSERT_TRUE(t->window.start(t->registry));
             click(&t->window, "Cmd_集計表");
         },
         false},
        {"E_来院暦", "来院暦",
         [](std::shared_ptr<QObject> &keep) {
             auto w = std::make_shared<calendar::CalendarWindow>();
             keep = w;
             QObject::connect(w.get(), &calendar::CalendarWindow::ended, qApp, &QCoreApplication::quit,
                              Qt::QueuedConnection);
             ASSERT_TRUE(w->start());
             auto *id = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
             ASSERT_NE(id, nullptr);
             id->setText(QStringLiteral("0001"));
             id->setFocus();
             QTest::keyClick(id, Qt::Key_Return);
             click(w.get(), "Cmd_金額確認");
         },
         true},
    };
    for (const Program &program : programs) {
        SCOPED_TRACE(program.name);
        TestInstall install(QDate(2024, 10, 1), TestInstall::Demo);
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder()));
        GetApplicationPath();
        MessageService::clearShown();
        QApplication::setQuitOnLastWindowClosed(!program.quitsOnItsEnd);

        std::shared_ptr<QObject> window;
        program.startWithPreview(window);
        if (::testing::Test::HasFatalFailure())
            return;
        ASSERT_EQ(shownPreviews().size(), 1) << qPrintable(messageTexts().join(u'|'));

        // The quit request arrives while the program runs its event loop.
        QTimer::singleShot(0, [&] {
            const QuitAndWait asked(install.root(), {QString::fromUtf8(program.caption)}, 0);
        });
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(LeftRunning); });
        limit.start(EndLimitMs);
        EXPECT_EQ(QApplication::exec(), 0) << "the program kept running";
        limit.stop();
        EXPECT_TRUE(shownPreviews().isEmpty());
        EXPECT_TRUE(visibleWindows().isEmpty());
        EXPECT_TRUE(messageTexts().isEmpty()) << qPrintable(messageTexts().join(u'|'));
        window.reset();
    }
}

} // namespace
} // namespace kb::test

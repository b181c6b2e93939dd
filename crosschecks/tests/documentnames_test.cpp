// One document named alike on every path that prints it: the co-payment
// statement of a patient from the sheet program's print window, from
// R_一括出力's 個別印刷 and from its batch. The old form of the months up to
// 2024/09 says so in the preview's title and the PDF's name on each.
#include "batch/batchrun.h"
#include "batch/batchvalues.h"
#include "batch/individualprint.h"
#include "batch/tests/headlessstart.h"
#include "platform/messageservice.h"
#include "report/printreport.h"
#include "sheet/pages/sheetwindows.h"
#include "sheet/print/printdocuments.h"
#include "sheet/print/sheetonscreen.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/printhost.h"
#include "sheet/screen/tests/screenfixture.h"
#include "testsupport/testsupport.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

namespace kb::test {
namespace {

// Prints one patient's co-payment statement along three paths and compares what ReportRecorder
// noted of each: the template used, the preview's title and the PDF's name. The sheet path needs a
// started sheet window with the patient entered, the other two a batch session started without a
// window. All three share the one recorder, so each path's call is taken out before the next path
// prints. The month of the case decides which form is expected.
struct NamesCase
{
    // Becomes the last part of the test's name, where GoogleTest takes only ASCII letters, digits
    // and underscores.
    const char *name;
    QDate month;
    const char *templateFile; // the statement's template
    const char *title;        // its preview's title, and its PDF's name before the patient
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NamesCase; a failure then shows the case's name instead of the struct's bytes.
void PrintTo(const NamesCase &c, std::ostream *os) { *os << c.name; }

class StatementNames : public ::testing::TestWithParam<NamesCase>
{
};

TEST_P(StatementNames, AreAlikeOnEveryPath)
{
    const NamesCase &c = GetParam();
    ScreenEnv env(c.month);
    ASSERT_TRUE(installReportTemplates(qEnvironmentVariable("KERBORA_TEST_SOURCE_DIR", QStringLiteral(KERBORA_SOURCE_DIR)),
                                       env.install->reportsFolder(), {QStringLiteral("printdata"), QStringLiteral("batch")}));
    const QString id = QStringLiteral("0002");
    // Read from the month's data, so the file names expected below follow whatever name the
    // installation holds.
    const QString name =
        env.month.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=?"), id).value_or(QVariant()).toString();
    // The batch prints the statement of its patients: this one.
    env.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG = (患者ID = ?)"), {id});
    ASSERT_TRUE(env.start());
    sheet::MeinFrm &w = env.window();
    env.chooseMode(2);
    env.enterId(id);
    ASSERT_TRUE(w.editing());
    sheet::PageOwner &p = w.pages();
    const sheet::SheetOnScreen onScreen =
        sheet::readSheetOnScreen(sheet::SheetWindows{&w, p.technique(), p.sick(), p.insurance()}, w.workDb());

    QWidget window;
    Database monthDb;
    Database work;
    batch::BatchValues values;
    ASSERT_TRUE(batch::test::startWithoutWindow(window, monthDb, work, values));
    values.ﾚｾﾌﾟﾄ様式 = 1;
    batch::IndividualPrintInput input;
    input.patientId = id;
    input.patientName = name;

    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    MessageService::clearShown();
    // Expects exactly one report since the recorder was last emptied, then empties it, so the next
    // path counts from zero again. EXPECT rather than ASSERT, which cannot be used in a function
    // that returns a value.
    const auto printed = [](const QString &path) {
        EXPECT_EQ(ReportRecorder::calls().size(), 1) << qPrintable(path);
        const ReportCallRecord call = ReportRecorder::lastCall();
        ReportRecorder::clear();
        return call;
    };
    ReportRecorder::clear();
    PrintDataContext ctx = sheet::sheetPrintContext(w);
    EXPECT_TRUE(sheet::printSheetDocument(sheet::SheetDocument::Copayment, ctx, onScreen, {}, {}, &w));
    const ReportCallRecord onSheet = printed(QStringLiteral("受療者票"));
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);

    EXPECT_TRUE(batch::printPatientDocument(values, PatientDocument::Copayment, input, &window));
    const ReportCallRecord individual = printed(QStringLiteral("個別印刷"));

    // Only the co-payment group is ticked: a second group could add a report and break the count
    // of one.
    batch::BatchRunWindow run;
    run.isTicked = [](batch::DocumentGroup g) { return g == batch::DocumentGroup::Copayment; };
    run.countCaption = [](batch::DocumentGroup) { return QString(); };
    run.parent = &window;
    EXPECT_EQ(batch::runBatchPreview(values, run), batch::BatchRunEnd::Completed);
    const ReportCallRecord inBatch = printed(QStringLiteral("一括"));
    ReportRecorder::stop();
    // The shown messages were cleared before the first path, so this covers all three.
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);

    const QString title = QString::fromUtf8(c.title);
    const QString monthText = c.month.toString(QStringLiteral("yyyy年MM月"));
    const QString fileName = QString(name).remove(u' ').remove(u'　'); // names are run together in a file name
    // A single patient's PDF carries ID and name, the batch's neither: for October 2024,
    // 一部負担金明細書_0002_(name)_2024年10月 against 一部負担金明細書_2024年10月.
    const struct { const char *path; ReportCallRecord call; QString fileName; } paths[] = {
        {"受療者票", onSheet, QStringLiteral("%1_%2_%3_%4").arg(title, id, fileName, monthText)},
        {"個別印刷", individual, QStringLiteral("%1_%2_%3_%4").arg(title, id, fileName, monthText)},
        {"一括", inBatch, QStringLiteral("%1_%2").arg(title, monthText)},
    };
    for (const auto &path : paths) {
        // Only the file name is compared, as the folder belongs to the test's own installation.
        EXPECT_EQ(QFileInfo(path.call.templatePath).fileName(), QString::fromUtf8(c.templateFile)) << path.path;
        EXPECT_EQ(path.call.title.toStdString(), title.toStdString()) << path.path;
        EXPECT_EQ(path.call.fileName.toStdString(), path.fileName.toStdString()) << path.path;
    }
}

// The last month of the old form and the first of the new, so a boundary shifted by a month either
// way fails one case.
INSTANTIATE_TEST_SUITE_P(
    Months, StatementNames,
    ::testing::Values(NamesCase{"202409", QDate(2024, 9, 1), "R_一部負担金明細書（旧様式）.rpt", "一部負担金明細書（旧様式）"},
                      NamesCase{"202410", QDate(2024, 10, 1), "R_一部負担金明細書.rpt", "一部負担金明細書"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace kb::test

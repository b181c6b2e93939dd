#pragma once

// The print window over a demo installation: the sheet program started on a
// month, the patient's templates laid out as the run command does, and the
// report calls recorded with their PDFs.
#include "sheet/print/printfrm.h"

#include "report/printworktables.h"
#include "report/tests/pdftext.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/tests/screenfixture.h"

#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kb::sheet::printtest {

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }

class PrintWindowTest : public ::testing::Test
{
protected:
    explicit PrintWindowTest(const QDate &month = QDate(2024, 10, 1)) : env(month) {}

    void SetUp() override
    {
        // The patient's document templates, as the run command lays them out.
        ASSERT_TRUE(kb::test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), env.install->reportsFolder(),
                                                     {QStringLiteral("printdata")}));
        ASSERT_TRUE(env.start());
        ReportRecorder::start(pdfs.path());
        PrintWorkTables::keepCopiesIn(pdfs.filePath(QStringLiteral("work")));
    }
    void TearDown() override
    {
        ReportRecorder::stop();
        PrintWorkTables::keepCopiesIn(QString());
    }

    // Loads the sheet and opens the print window without saving.
    PrintFrm *open(const QString &id)
    {
        env.chooseMode(2);
        env.enterId(id);
        return reopen();
    }
    PrintFrm *reopen()
    {
        MessageService::queueAnswer(MsgResult::No);
        env.click(QStringLiteral("Cmd_印刷"));
        PageOwner &pages = env.window().pages();
        EXPECT_TRUE(pages.isLoaded(SheetWindow::Print));
        return pages.isLoaded(SheetWindow::Print) ? pages.print() : nullptr;
    }
    QPushButton *button(PrintFrm *w, const QString &name) { return w->control<QPushButton>(name); }
    QString lastTemplate() { return QFileInfo(ReportRecorder::lastCall().templatePath).fileName(); }
    QString pdf(const ReportCallRecord &r) { return kb::test::pdfTextCompact(r.pdfPath); }
    // The work tables the last print filled.
    static Database printedWork()
    {
        Database printed;
        printed.open(PrintWorkTables::lastKeptCopy(), std::nullopt, Database::OpenMode::ReadOnly);
        return printed;
    }
    // The template every print's work tables are copied from.
    static Database workTemplate()
    {
        Database z;
        z.open(PrintWorkTables::templatePath());
        return z;
    }

    kb::test::ScreenEnv env;
    QTemporaryDir pdfs;
};

class PrintWindowSeptember : public PrintWindowTest
{
protected:
    PrintWindowSeptember() : PrintWindowTest(QDate(2024, 9, 1)) {}
};

} // namespace kb::sheet::printtest

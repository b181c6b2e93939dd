/*
 * Builds the setting that the print tests share: fixture patients, an installation with its
 * databases and reports, a window on it and a recorder for the report calls. A test begins with
 * startMonth, which creates the installation and the window that the other helpers rely on; click
 * and typeId then drive the window. lastPrint and rows look at the copy kept of the last print's
 * work tables, while mark and marked use the installation's own work database.
 */
#include "batch/tests/printfixture.h"

#include "common/apppaths.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kb::test {

FixtureSheet printablePatient(const char *id, const char *name, int insurance, int welfare, int visits, int report,
                              QList<int> days)
{
    FixtureSheet s;
    s.id = QString::fromLatin1(id);
    s.name = QString::fromUtf8(name);
    s.kana = QStringLiteral("ｶﾅ") + s.id;
    s.insurance = insurance;
    s.welfare = welfare;
    s.visits = visits;
    s.report = report;
    s.days = days;
    s.printable = true;
    return s;
}

QList<FixtureSheet> batchPatients()
{
    FixtureSheet longTerm = printablePatient("0009", "長期九郎", 2, 0, 0, 0, dayRange(1, 20));
    longTerm.firstVisit = QDate(2022, 1, 10);
    return {
        printablePatient("0001", "国保一郎", 2),
        printablePatient("0002", "国保二郎", 2, 3, 1),
        printablePatient("0003", "後期三子", 1, 1),
        printablePatient("0004", "退職四郎", 3),
        printablePatient("0005", "共済五郎", 4),
        printablePatient("0006", "協会六子", 5, 0, 1),
        printablePatient("0007", "組合七子", 6, 0, 0, 1),
        printablePatient("0008", "共組八郎", 7, 2, 0, 1),
        longTerm,
        printablePatient("0010", "未療十子", 5, 4, 0, 1, {}),
    };
}

PrintingTest::~PrintingTest()
{
    ReportRecorder::stop();
    PrintWorkTables::keepCopiesIn(QString());
    // The windows are destroyed here, before any member is, so the installation still exists when
    // they go.
    windows.clear();
}

batch::MEIN_Frm *PrintingTest::startMonth(const QDate &month, int claimStyle, const QList<FixtureSheet> &sheets)
{
    // One installation at a time: the earlier one gives its path setting back.
    for (const auto &w : windows)
        w->close();
    windows.clear();
    // Reset first, because the assignment alone would build the new installation before destroying
    // the old one.
    fx.reset();
    fx = std::make_unique<BatchInstall>(month);
    EXPECT_TRUE(fx->isValid());
    fx->addSheets(sheets);
    fx->installReports();
    fx->work.exec(QStringLiteral("UPDATE [M_様式設定] SET ﾚｾﾌﾟﾄ様式=?"), claimStyle);
    GetApplicationPath();
    ReportRecorder::start(pdfs.path());
    ReportRecorder::clear();
    PrintWorkTables::keepCopiesIn(pdfs.filePath(QStringLiteral("work")));
    batch::MEIN_Frm *w = startWindow(windows);
    // Messages of the start itself are dropped, so a test counts only its own.
    MessageService::clearShown();
    return w;
}

// A disabled button ignores click() without an error. A missing one ends only this helper, not the
// test.
void PrintingTest::click(batch::MEIN_Frm *w, const char *name)
{
    QPushButton *b = w->findChild<QPushButton *>(QString::fromUtf8(name));
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

void PrintingTest::typeId(batch::MEIN_Frm *w, const QString &id, bool enter)
{
    QLineEdit *box = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
    box->selectAll();
    QTest::keyClicks(box, id);
    if (enter)
        QTest::keyClick(box, Qt::Key_Return);
}

Database PrintingTest::lastPrint()
{
    Database printed;
    printed.open(PrintWorkTables::lastKeptCopy(), std::nullopt, Database::OpenMode::ReadOnly);
    return printed;
}

int PrintingTest::rows(const char *table)
{
    // -1 tells that no print was kept, 0 that its table is empty.
    if (PrintWorkTables::lastKeptCopy().isEmpty())
        return -1;
    return lastPrint().scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(QString::fromUtf8(table)))->toInt();
}

void PrintingTest::mark(const char *table)
{
    fx->work.exec(QStringLiteral("INSERT INTO [%1] (患者ID) VALUES ('MARK')").arg(QString::fromUtf8(table)));
}

bool PrintingTest::marked(const char *table)
{
    return fx->work.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE 患者ID='MARK'").arg(QString::fromUtf8(table)))
               ->toInt()
        > 0;
}

QString PrintingTest::fileOf(const ReportCallRecord &r)
{
    // Cuts the folder off by its length, so a bare name such as R_同意書.rpt remains only when
    // ReportsFolder ends with its separator.
    return r.templatePath.mid(appPaths().ReportsFolder.size());
}

} // namespace kb::test

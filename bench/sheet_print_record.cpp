// Records every document of the sheet's print window for every demo patient
// of the given months, for comparing two builds: each document is written as
// a PDF file (recording mode) under <out>/<yyyymm>/<patient>/, and the report
// calls and message boxes of each patient are listed in <out>/<yyyymm>/<patient>.txt.
// Usage: sheet_print_record <out> <yyyy-mm-dd> [<yyyy-mm-dd> …]
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "report/printreport.h"
#include "sheet/print/printfrm.h"
#include "sheet/screen/meinfrm.h"
#include "sheet/screen/pageowner.h"
#include "testsupport/testsupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "bench/benchapp.h"

#include <cstdio>
#include <memory>

namespace {

// The print window's document buttons, each clicked while it is enabled.
const char *const DocumentButtons[] = {
    "Cmd_施術録表面", "Cmd_施術録裏面", "Cmd_レセプト",     "Cmd_まる福",   "Cmd_施術報告書", "Cmd_往療内訳表",
    "Cmd_状態記入書", "Cmd_領収書発行", "Cmd_領収書金額なし", "Cmd_同意書", "Cmd_一部負担金明細書",
};

// Puts one report call on one line, such as "x.rpt pages=2 title=T formulas=a=1,b=2 failure=". The
// template is given by file name without its folder, so lists made from different install folders
// can still be compared.
QString callText(const kb::ReportCallRecord &c)
{
    QStringList formulas;
    for (const auto &[name, value] : c.formulas)
        formulas << name + QLatin1Char('=') + value.toString();
    return QFileInfo(c.templatePath).fileName() + QStringLiteral(" pages=") + QString::number(c.pageCount)
           + QStringLiteral(" title=") + c.title + QStringLiteral(" formulas=") + formulas.join(QLatin1Char(','))
           + QStringLiteral(" failure=") + c.failure;
}

// Runs one month on its own demo install, with a single main window for all its patients. It
// returns false when the window does not start or a list cannot be opened; what was written for
// earlier patients stays on disk.
bool recordMonth(const QDate &month, const QString &out)
{
    kb::test::TestInstall install{month, kb::test::TestInstall::Demo};
    kb::test::installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder(),
                                     {QStringLiteral("printdata")});
    kb::GetApplicationPath();
    kb::WindowRegistry registry;
    auto window = std::make_unique<kb::sheet::MeinFrm>();
    if (!window->startUp(registry))
        return false;
    const QString monthFolder = out + QLatin1Char('/') + month.toString(QStringLiteral("yyyyMM"));
    for (int n = 1; n <= 32; ++n) {
        // Pads the number to four digits, so 7 becomes "0007".
        const QString id = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
        // Cleared before the sheet is loaded, so the list holds the boxes of this patient's load
        // as well as those of the printing, and none of the previous patient's.
        kb::MessageService::clearShown();
        auto *modes = window->findChild<QComboBox *>(QStringLiteral("処理区分"));
        modes->setCurrentIndex(1); // 2：修正
        QTest::keyClick(modes, Qt::Key_Return);
        auto *idBox = window->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        idBox->setText(id);
        QTest::keyClick(idBox, Qt::Key_Return);
        // Leaving here, before mkpath, means an unused number gets neither a folder nor a list.
        if (!window->editing())
            continue; // no sheet of this number this month
        const QString folder = monthFolder + QLatin1Char('/') + id;
        QDir().mkpath(folder);
        kb::ReportRecorder::start(folder);
        kb::MessageService::queueAnswer(kb::MsgResult::No);
        window->findChild<QPushButton *>(QStringLiteral("Cmd_印刷"))->click();
        // When the print window does not open, the list is still written below, so the boxes shown
        // instead are on record.
        if (window->pages().isLoaded(kb::sheet::SheetWindow::Print)) {
            kb::sheet::PrintFrm *print = window->pages().print();
            for (const char *name : DocumentButtons) {
                // The enabled state is read when each button's turn comes, so it reflects what the
                // earlier clicks did. A button that is absent or disabled is passed over.
                if (auto *b = print->findChild<QPushButton *>(QString::fromUtf8(name)); b && b->isEnabled())
                    b->click();
            }
            // The print pointer must not be used after this, as the page is being given up.
            window->pages().returnFromPrint(true);
            deleteLeftovers();
        }
        QStringList lines;
        for (const kb::ReportCallRecord &c : kb::ReportRecorder::calls())
            lines << QStringLiteral("call ") + callText(c);
        for (const kb::MessageRequest &m : kb::MessageService::shown())
            lines << QStringLiteral("box ") + m.title + QStringLiteral(" | ") + m.text;
        kb::ReportRecorder::stop();
        // The list lies beside the patient's folder, for example 202410/0001.txt next to
        // 202410/0001/. An existing list is overwritten, and one without calls or boxes holds a
        // single line break.
        QFile log(folder + QStringLiteral(".txt"));
        if (!log.open(QIODevice::WriteOnly))
            return false;
        log.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    return true;
}

} // namespace

// Exits with 2 on missing arguments, 1 at the first month that fails and 0 when all are recorded.
// Months before the failing one keep their output.
int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <out> <yyyy-mm-dd>...\n", argv[0]);
        return 2;
    }
    benchApplication();
    kb::setFatalExitHandler([] {
        fprintf(stderr, "start-up failed: %s\n", qPrintable(kb::MessageService::lastShown().text));
        std::abort();
    });
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const QDate month = QDate::fromString(QString::fromLatin1(argv[i]), Qt::ISODate);
        // The validity test comes first, so a date such as 2024-13-01 never reaches recordMonth.
        if (!month.isValid() || !recordMonth(month, out)) {
            fprintf(stderr, "month %s could not be recorded\n", argv[i]);
            return 1;
        }
    }
    return 0;
}

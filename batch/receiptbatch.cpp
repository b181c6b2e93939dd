#include "batch/receiptbatch.h"

#include "batch/printerrors.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/waitcursor.h"
#include "printdata/claimdata.h"
#include "printdata/documentdata.h"
#include "printdata/documentrequest.h"
#include "report/printworktables.h"

namespace kb::batch {

int dropZeroReceipts(Database &workDb)
{
    workDb.exec(QStringLiteral("DELETE FROM [R_レセプト（領収書）] WHERE 患者ID IN "
                               "(SELECT 患者ID FROM [Q_一括出力（領収書）合計額] WHERE 負担額 + その他額 <= 0)"));
    return workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（領収書）]"))->toInt();
}

bool PrintReceiptBatch(BatchValues &values, const QString &mode, bool dropZero, QWidget *parent,
                       const std::function<void(const QString &)> &progress)
{
    const auto show = [&progress](const QString &t) {
        if (progress)
            progress(t);
    };
    const bool print = mode == QStringLiteral("印刷");
    PreparedReport report;
    bool haveData = true;
    const bool built = runCatchingPrintErrors(printFailureLead(), parent, [&] {
        // The receipts' rows are this print's own (PrintWorkTables).
        PrintWorkTables tables(values.print.WorkConnection);
        Database &work = tables.work();
        const WaitCursor wait;
        BuildClaimData(values.print, QString());
        BuildReceiptData(values.print, QString());
        const int left = dropZero ? dropZeroReceipts(work)
                                  : work.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（領収書）]"))->toInt();
        haveData = left > 0;
        if (!haveData)
            return;
        ReportRequest r;
        const int paper = receiptPaperSwitch(work);
        const PatientDocumentLayout &layout = patientDocumentLayout(PatientDocument::Receipt);
        r.templateName = layout.templateBase + QStringLiteral(".rpt");
        r.formulas = {{QStringLiteral("会社名1"), values.CurrentInstitution().会社名1},
                      {QStringLiteral("会社名2"), values.CurrentInstitution().会社名2},
                      {QStringLiteral("印刷用紙"), QVariant::fromValue<qint16>(qint16(paper))},
                      {QStringLiteral("端数処理"), roundingModeText(values.print.MonthRoundingMode)}};
        r.marginSection = layout.marginSection;
        r.marginKeys = layout.marginKeys;
        r.paper = documentPaper(PatientDocument::Receipt, paper);
        r.output = print ? ReportOutput::Print : ReportOutput::Preview;
        if (!print) {
            r.title = QStringLiteral("領収書");
            r.window = QRect(10, 10, 1000, 730);
            r.zoom = 2;
        }
        report = tables.prepare(r);
    });
    if (built && !haveData)
        MessageService::show(QStringLiteral("領収書の印刷データがありません。"), QStringLiteral("領収書印刷"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, parent);
    if (!built || !haveData) {
        show(QString());
        return false;
    }
    show(QStringLiteral("※※　レポート 準備中　※※"));
    if (print)
        show(QStringLiteral("※※　領収書 印刷中　※※"));
    const bool ok = ShowReport(report, parent);
    show(QString());
    return ok;
}

} // namespace kb::batch

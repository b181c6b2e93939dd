/*
 * Prints or previews the receipts of the batch patients as one report. PrintReceiptBatch checks
 * the stored sheets first, then describes the job through callbacks that fill, check and lay out
 * the work database handed to them, and gives the prepared result to showPrint. The callbacks
 * share one local copy of the batch values.
 */
#include "batch/receiptbatch.h"

#include "batch/printerrors.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "printdata/claimdata.h"
#include "printdata/documentdata.h"
#include "printdata/documentrequest.h"
#include "printdata/receiptcheck.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printworktables.h"

namespace kb::batch {

int dropZeroReceipts(Database &workDb)
{
    // A total of exactly 0 goes too: 500 and -500 is deleted, 0 and 300 stays. If either amount is
    // NULL the comparison is NULL, so that receipt stays.
    workDb.exec(QStringLiteral("DELETE FROM [R_レセプト（領収書）] WHERE 患者ID IN "
                               "(SELECT 患者ID FROM [Q_一括出力（領収書）合計額] WHERE 負担額 + その他額 <= 0)"));
    return workDb.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（領収書）]"))->toInt();
}

bool PrintReceiptBatch(BatchValues &values, const QString &mode, bool dropZero, QWidget *parent,
                       const std::function<void(const QString &)> &progress)
{
    // Only the exact text 印刷 prints; every other mode gives the preview.
    const bool direct = mode == QStringLiteral("印刷");
    // A batch patient's sheet charged with a value no receipt can print as
    // stored is named before anything is built, whether or not the receipt
    // would be left out for its total.
    if (!storedSheetsPrintable(*values.print.MonthConnection, PatientSelection{}, parent))
        return false;
    // The receipts' rows are this print's own.
    BatchValues own = values;
    // The callbacks capture locals by reference, so print must not be run after this function
    // returns.
    WorkTablePrint print;
    print.linked = values.print.WorkConnection;
    print.fill = [&](Database &work) {
        // Set on the copy, so the caller's values keep their own work connection.
        own.print.WorkConnection = &work;
        BuildClaimData(own.print, QString());
        BuildReceiptData(own.print, QString());
        if (dropZero)
            dropZeroReceipts(work);
    };
    // A stored receipt value no receipt can print as it stands is named, and nothing printed.
    print.refusal = [&](Database &work) {
        // The last argument is true unless omitReceiptDate is set and returns true. It is tested
        // first because calling an empty std::function throws.
        return receiptRefusal(*own.print.MonthConnection, work, !(own.print.omitReceiptDate && own.print.omitReceiptDate()));
    };
    print.checkedTable = QStringLiteral("R_レセプト（領収書）");
    print.noData = {QStringLiteral("領収書の印刷データがありません。"), QStringLiteral("領収書印刷"), MsgIcon::Critical};
    print.report = [&](Database &work) {
        ReportRequest r;
        // Read from the work database, so the rows must be filled before. The formula 印刷用紙 and the
        // paper choice below use this one value and so agree.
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
        r.output = direct ? ReportOutput::Print : ReportOutput::Preview;
        r.fileName = practiceDocumentFileName(QStringLiteral("領収書"), values.monthDate());
        nameValueOwners(r, own.print);
        if (!direct) {
            r.title = QStringLiteral("領収書");
            r.window = QRect(10, 10, 1000, 730);
            r.zoom = 2;
        }
        return r;
    };
    print.status = progress;
    if (direct)
        print.printing = QStringLiteral("※※　領収書 印刷中　※※");
    PreparedPrint prepared;
    if (!runCatchingPrintErrors(printFailureLead(), parent, [&] { prepared = preparePrint(print); }))
        return false;
    return showPrint(prepared, parent);
}

} // namespace kb::batch

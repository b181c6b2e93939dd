#pragma once

#include "printdata/printdatacontext.h"
#include "report/printreport.h"
#include "sheet/print/receiptbuilders.h"
#include "sheet/print/screenbuilders.h"

#include <functional>

class QWidget;

// The documents of the print window: each fills its work tables from the sheet
// on screen (one work transaction) and opens its template.
namespace kb::sheet {

enum class SheetDocument {
    BackPage,
    FrontPage,
    Claim,
    Welfare,
    TreatmentReport,
    Copayment,
    Receipt,               // 領収書　発行
    ReceiptWithoutAmounts, // 領収書 （金額なし）
    Consent,               // 同意書
    VisitBreakdown,
    ConditionStatement,
};

// The print window's choices the documents read.
struct DocumentChoices
{
    PrintWindowValues window;
    bool frontDataOnly = false;   // Chk_印刷様式_0 (hidden, never ticked)
    bool backDataOnly = false;    // Chk_印刷様式_1 (hidden, never ticked)
    bool claimDataOnly = false;   // Chk_印刷様式_2
    bool welfareDataOnly = false; // Chk_印刷様式_3
    int claimStyle = 0;           // ﾚｾﾌﾟﾄ様式
    bool doctorHidden = false;    // Chk_医師名印字
    int statementMode = 0;        // 0 the month (Opt_一ヶ月分), 1 one day (Opt_一日分)
    int statementDay = 0;         // 明細書日付, for one day
    ReceiptFields receipt;        // the receipt fields as shown
    bool consentPatient = false;  // Chk_同意書患者
    bool consentClinic = false;   // Chk_同意書施術所
    int consentStyle = 0;         // 同意書 of M_様式設定 (0 without a row)
};

// Fills the document's work tables (ctx.WorkConnection: a print's own) and
// returns its report call, whose PDF name names the patient and the month (the
// day, for the statement of one day). The treatment report runs the fee
// calculation of the patient on screen first, so that its kind, licence
// numbers, period and amounts are this patient's. Throws DbError.
ReportRequest buildSheetDocument(SheetDocument document, PrintDataContext &ctx, const SheetOnScreen &sheet,
                                 const DocumentChoices &choices);

// The text of a build's failure box, ending in the engine's own text.
QString printFailureText(const QString &engineText);

// Builds the document and opens its preview: the build fills, and the report
// reads, work tables of this print's own (preparePrint), so the preview
// shows this build whatever another program prints meanwhile. A build failure shows one box
// (no preview); the engine's failures show their own. status writes panel 1.
// True when the preview is open.
bool printSheetDocument(SheetDocument document, PrintDataContext &ctx, const SheetOnScreen &sheet,
                        const DocumentChoices &choices, const std::function<void(const QString &)> &status,
                        QWidget *parent);

} // namespace kb::sheet

/*
 * Turns the sheet on screen into one printed document. buildSheetDocument picks the builders that
 * fill the work tables and the request that opens the matching template, both within one
 * runPrintBuild. printSheetDocument wraps that in a WorkTablePrint: its fill callback stores the
 * request in a local and its report callback hands the same request on, so the report relies on
 * the fill having run. The fill works on a copy of the context that points at the print's own work
 * database, so the caller's context keeps its connection.
 */
#include "sheet/print/printdocuments.h"

#include "fees/copaymentstatement.h"
#include "printdata/documentrequest.h"
#include "printdata/oldformcheck.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printworktables.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "sheet/print/breakdownconditionbuilders.h"
#include "sheet/print/printrequests.h"

namespace kb::sheet {

ReportRequest buildSheetDocument(SheetDocument document, PrintDataContext &ctx, const SheetOnScreen &s,
                                 const DocumentChoices &c)
{
    const InstitutionValues &inst = ctx.CurrentInstitution;
    ReportRequest request;
    // The lambda assigns request by reference, so it holds nothing until the build has run; an
    // exception leaves the function without returning a request.
    runPrintBuild(ctx, [&](PrintBuild &build) {
        switch (document) {
        case SheetDocument::BackPage:
            BuildBackPage(build, s);
            request = backPageRequest(ctx.CurrentMonth, c.backDataOnly);
            break;
        case SheetDocument::FrontPage:
            BuildFrontPage(build, s, c.window.insuranceSystem);
            request = frontPageRequest(ctx.CurrentMonth, c.frontDataOnly, s.shown.施術者名, inst.会社名1, inst.会社名2);
            break;
        case SheetDocument::Claim:
        case SheetDocument::Welfare: {
            BuildClaimTables(build, s, c.window);
            // Both claim forms share BuildClaimTables; what differs is the form named in the
            // request and which of the two data-only ticks is read.
            const bool claim = document == SheetDocument::Claim;
            // The last value never goes out negative: a まる福 of -1 is sent as 0, a 2 stays 2.
            request = claimFormRequest(claim ? ClaimForm::Claim : ClaimForm::Welfare,
                                       {ctx.CurrentMonth, c.claimStyle, claim ? c.claimDataOnly : c.welfareDataOnly,
                                        c.window.insuranceSystem, inst.機関ｺｰﾄﾞ, inst.会社名1, inst.会社名2,
                                        std::max(0, s.main.まる福)});
            break;
        }
        case SheetDocument::Copayment:
            BuildClaimTables(build, s, c.window);
            // Comes after BuildClaimTables because it takes its fees from ctx.FeeState and writes
            // through the same build's work connection.
            BuildCopaymentStatement(ctx.FeeState, build.work(), c.statementMode, c.statementDay);
            request = copaymentStatementRequest(ctx.CurrentMonth, c.statementMode, receiptPaperSwitch(build.work()));
            break;
        case SheetDocument::VisitBreakdown:
            BuildBackPageInputs(build, s);
            BuildVisitBreakdown(build, s);
            request = visitBreakdownRequest(ctx.CurrentMonth, inst.保健所登録区分);
            break;
        case SheetDocument::ConditionStatement:
            // No BuildBackPageInputs here, unlike the visit breakdown: BuildConditionStatement
            // runs it itself.
            BuildConditionStatement(build, s, c.window);
            request = conditionStatementRequest(ctx.CurrentMonth);
            break;
        case SheetDocument::TreatmentReport:
            BuildBackPageInputs(build, s);
            BuildClaimRow(build, s, c.window);
            request = treatmentReportRequest(inst.会社名1, inst.会社名2, c.doctorHidden);
            break;
        case SheetDocument::Receipt:
        case SheetDocument::ReceiptWithoutAmounts:
            if (document == SheetDocument::Receipt)
                BuildReceipt(build, s, c.window, c.receipt);
            else
                BuildReceiptWithoutAmounts(build, s, c.window, c.receipt.年号);
            request = receiptRequest(receiptPaperSwitch(build.work()), ctx.MonthRoundingMode, inst.会社名1,
                                     inst.会社名2);
            break;
        case SheetDocument::Consent:
            BuildConsent(build, s, c.consentPatient, c.consentClinic);
            request = consentRequest(c.consentStyle);
            break;
        }
    });
    // Each document of the window is the patient's on screen; the statement of
    // one day is that day's, so that a second day's file is not offered over the
    // first; a choice that prints another form (the receipt without amounts,
    // which shares the receipt's template and title) has a file of its own.
    const QDate month = dateFromStored(ctx.CurrentMonth);
    // For the month 2024/05/01 and day 7 the one-day statement gets 2024-05-07; the whole-month
    // statement and the other documents get a null date.
    const QDate day = document == SheetDocument::Copayment && c.statementMode == 1 && month.isValid()
                          ? QDate(month.year(), month.month(), c.statementDay)
                          : QDate();
    FormChoice choice;
    choice.dataOnly = request.dataOnly;
    choice.withoutAmounts = document == SheetDocument::ReceiptWithoutAmounts;
    // The consent ticks enter the name of the consent form only; left unset elsewhere, they cannot
    // change the file name of another document.
    if (document == SheetDocument::Consent) {
        choice.consentPatient = c.consentPatient;
        choice.consentClinic = c.consentClinic;
    }
    // Has to follow the build, since title and dataOnly are read from the request that the switch
    // filled.
    request.fileName = patientDocumentFileName(formChoiceName(request.title, choice), s.main.患者ID.trimmed,
                                               s.main.患者名, month, day);
    return request;
}

QString printFailureText(const QString &engineText)
{
    // QChar(13) is a carriage return: the engine's text follows its heading on the second line of
    // the box.
    return QStringLiteral("印刷データを作成できませんでした。") + QChar(13) + QStringLiteral("【エラー内容】")
        + engineText;
}

namespace {

// The main table of a document that is checked for a row before its preview.
QString checkedTable(SheetDocument document)
{
    // The ordinary receipt names no table here, although the receipt without amounts does; each
    // document not listed gets an empty name.
    switch (document) {
    case SheetDocument::Copayment:
        return QStringLiteral("R_一部負担金明細書");
    case SheetDocument::ReceiptWithoutAmounts:
        return QStringLiteral("R_レセプト（領収書）");
    default:
        return QString();
    }
}

} // namespace

// The callbacks below capture locals and parameters by reference, so they may run only while this
// function is active; preparePrint and showPrint are both called before it returns.
bool printSheetDocument(SheetDocument document, PrintDataContext &ctx, const SheetOnScreen &sheet,
                        const DocumentChoices &choices, const std::function<void(const QString &)> &status,
                        QWidget *parent)
{
    ReportRequest request;
    WorkTablePrint print;
    print.linked = ctx.WorkConnection;
    print.fill = [&](Database &work) {
        // Copied so that swapping WorkConnection stays inside the fill; ctx itself is still read
        // by the refusal and the report.
        PrintDataContext own = ctx;
        own.WorkConnection = &work;
        request = buildSheetDocument(document, own, sheet, choices);
    };
    // Only the two claim forms depend on a claim style, so only they can be refused for it; the
    // last argument names the form concerned.
    if (document == SheetDocument::Claim || document == SheetDocument::Welfare) {
        // The sheet on screen is the only claim row the print's tables hold.
        print.refusal = [&](Database &work) {
            return oldFormRefusal(work, choices.claimStyle, ctx.CurrentMonth,
                                  document == SheetDocument::Claim ? QStringLiteral("レセプト") : QStringLiteral("まる福"));
        };
    }
    // A single day without any fee has no statement row.
    print.checkedTable = checkedTable(document);
    print.noData = {QStringLiteral("印刷データはありません。"), QStringLiteral("印刷データ"), MsgIcon::Critical};
    print.report = [&](Database &) {
        if (ctx.MonthConnection)
            nameValueOwners(request, ctx);
        return request;
    };
    print.status = status;
    PreparedPrint prepared;
    try {
        prepared = preparePrint(print);
    } catch (const DbError &e) {
        MessageService::show(printFailureText(e.message()), QStringLiteral("印刷"), MsgIcon::Critical, MsgButtons::Ok,
                             1, parent);
        return false;
    }
    return showPrint(prepared, parent);
}

} // namespace kb::sheet

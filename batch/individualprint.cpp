/*
 * Turns one click on a patient-document button into a preview. printPatientDocument checks the
 * input and hands preparePrint a set of callbacks: one fills work tables through the print-data
 * builders, some documents add one that may refuse the print, and one assembles the ReportRequest
 * from the style switches, the formula fields and the document's layout. The callbacks work on a
 * copy of BatchValues whose work connection the fill step redirects to the print's own tables, so
 * that step has to come before the others read through the copy. The preview opens only after the
 * preparation has ended without an error.
 */
#include "batch/individualprint.h"

#include "batch/printerrors.h"
#include "fees/copaymentstatement.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/documentdata.h"
#include "printdata/oldformcheck.h"
#include "printdata/receiptcheck.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printworktables.h"

namespace kb::batch {

namespace {

using D = PatientDocument;
using Formulas = QList<QPair<QString, QVariant>>;

// individualRequest uses the result twice, in the template's file name and in the title, so the
// mark selects the old form as well as naming it. Claim and welfare depend on the switch and the
// month together, the consent form on its switch alone.
QString suffixOf(const BatchValues &values, PatientDocument document)
{
    const QString &month = values.CurrentMonth();
    switch (document) {
    case D::Claim:
    case D::Welfare:
        return oldStyleSuffix(values.ﾚｾﾌﾟﾄ様式, month);
    case D::Copayment:
        // The statement follows the month alone.
        return isOldStyleMonth(month) ? oldStyleMark() : QString();
    case D::Consent:
        return values.同意書 == 0 ? oldStyleMark() : QString();
    // The remaining documents have a single form, so their template name gets no suffix.
    default:
        return QString();
    }
}

// The title also goes into the PDF name through formChoiceName, so a changed text here renames the
// files too. The return after the switch is reached only by a value outside the enum.
QString titleOf(PatientDocument document, const QString &suffix)
{
    switch (document) {
    case D::RecordFront: return QStringLiteral("施術録（表面）");
    case D::RecordBack: return QStringLiteral("施術録（裏面）");
    case D::Claim: return QStringLiteral("レセプト") + suffix;
    case D::Welfare: return QStringLiteral("まる福") + suffix;
    case D::VisitBreakdown: return QStringLiteral("往療内訳表");
    case D::ConditionStatement: return QStringLiteral("状態記入書");
    case D::TreatmentReport: return QStringLiteral("施術報告書");
    case D::Receipt: return QStringLiteral("請求書兼領収書");
    case D::Copayment: return QStringLiteral("一部負担金明細書") + suffix;
    case D::Consent: return QStringLiteral("同意書") + suffix;
    }
    return QString();
}

// Each pair names a formula field of the report and gives its value, so the names have to agree
// with the templates. The QVariant carries the type along: the month is text in the era fields but
// a double on the back of the record, and the small switches go as qint16.
Formulas formulasOf(const BatchValues &values, PatientDocument document, const IndividualPrintInput &input,
                    const IndividualStyle &style)
{
    const QString &month = values.CurrentMonth();
    const InstitutionValues &inst = values.CurrentInstitution();
    // The month as plain digits without a leading zero: September gives "9", not "09".
    const QString monthText = QString::number(monthNumber(month));
    const Formulas companies = {{QStringLiteral("会社名1"), inst.会社名1}, {QStringLiteral("会社名2"), inst.会社名2}};
    const Formulas era = {{QStringLiteral("月度（年号）"), monthEraText(month, QStringLiteral("ggg"))},
                          {QStringLiteral("月度（年）"), monthEraText(month, QStringLiteral("e"))},
                          {QStringLiteral("月度（月）"), monthText}};
    const QPair<QString, QVariant> code = {QStringLiteral("機関コード"), institutionCodeFormula(inst.機関ｺｰﾄﾞ)};
    switch (document) {
    case D::RecordFront:
        return Formulas{{QStringLiteral("月度"), monthEraText(month, QStringLiteral("ggg e年 m月分"))},
                        {QStringLiteral("施術者名"), inst.施術者名.trimmed()},
                        {QStringLiteral("施術者登録番号"), QString()}}
            + companies;
    case D::RecordBack:
        return {{QStringLiteral("月数"), double(monthNumber(month))}};
    case D::Claim:
        return era + Formulas{{QStringLiteral("月"), monthText}, {QStringLiteral("保険制度"), style.保険制度}, code}
            + companies;
    case D::Welfare: {
        // Empty or non-numeric text becomes 0, the same as the kind "0" for no welfare. Both
        // fields below get this one number, so a kind of "2" goes out as 2 and 2.
        const double kind = input.まる福種別.trimmed().toDouble();
        return era + Formulas{{QStringLiteral("月"), monthText}, code} + companies
            + Formulas{{QStringLiteral("まる福種別S"), kind}, {QStringLiteral("まる福種別E"), kind}};
    }
    case D::VisitBreakdown:
        return {{QStringLiteral("往療月度"), monthEraText(month, QStringLiteral("ggg e年 m月分"))},
                {QStringLiteral("出張専門FLG"), inst.保健所登録区分 == 1 ? QStringLiteral("○") : QString()}};
    case D::ConditionStatement:
        return {{QStringLiteral("状態月度"), monthEraText(month, QStringLiteral("(ggg e年 m月分)"))}};
    case D::TreatmentReport:
        return companies + Formulas{{QStringLiteral("医師名の印字"), QVariant::fromValue<qint16>(0)}};
    // The paper switch read by readStyle goes into this formula and also into documentPaper, which
    // keeps the printed layout and the chosen paper in step.
    case D::Receipt:
        return companies
            + Formulas{{QStringLiteral("印刷用紙"), QVariant::fromValue<qint16>(qint16(style.領収書))},
                       {QStringLiteral("端数処理"), roundingModeText(values.print.MonthRoundingMode)}};
    case D::Copayment:
        return era + Formulas{{QStringLiteral("印刷形式"), QVariant::fromValue<qint16>(0)}};
    case D::Consent:
        return {};
    }
    return {};
}

// The builders of a document, in their order, for the patient ID as typed.
void buildDocumentData(BatchValues &values, PatientDocument document, const IndividualPrintInput &input)
{
    PrintDataContext &ctx = values.print;
    const QString &id = input.patientId;
    // The builders of one case share ctx and one set of work tables, so their order within the
    // case has to be kept.
    switch (document) {
    case D::RecordFront:
        BuildRecordFrontData(ctx, id);
        break;
    case D::RecordBack:
        BuildRecordBackData(ctx, id);
        break;
    case D::Claim:
    case D::Welfare:
        BuildClaimData(ctx, id);
        break;
    case D::VisitBreakdown:
        BuildRecordBackData(ctx, id);
        BuildVisitBreakdownData(ctx, id);
        break;
    case D::ConditionStatement:
        BuildRecordFrontData(ctx, id);
        BuildClaimData(ctx, id);
        BuildConditionReportData(ctx, id);
        break;
    case D::TreatmentReport:
        BuildRecordBackData(ctx, id);
        BuildClaimData(ctx, id);
        break;
    case D::Receipt:
        BuildClaimData(ctx, id);
        BuildReceiptData(ctx, id);
        break;
    case D::Copayment:
        BuildClaimData(ctx, id);
        // The statement is given no patient ID. It works from ctx.FeeState and the work tables, so
        // the claim builder has to have run for this patient just before.
        BuildCopaymentStatement(ctx.FeeState, *ctx.WorkConnection, 0, 0);
        break;
    case D::Consent:
        // The two ticks travel as 1 or 0 in the first and last of the four numbers.
        // printPatientDocument has already turned away the case where both are 0.
        BuildConsentData(ctx, id, input.consentPatient ? 1 : 0, 0, 0, input.consentClinic ? 1 : 0);
        break;
    }
}

// Reads just the switches this document uses; the other members keep their defaults of "" and 0.
// The claim has to find its insurance system first, because its data-only switch is kept per
// system, while the welfare form has one fixed name.
IndividualStyle readStyle(BatchValues &values, PatientDocument document, const IndividualPrintInput &input)
{
    IndividualStyle style;
    Database &work = *values.print.WorkConnection;
    switch (document) {
    case D::Claim: {
        bool numeric = false;
        // A kind that is empty or not a number leaves numeric false, and the month database is
        // then not asked at all.
        const int kind = input.w_保険種別CD.trimmed().toInt(&numeric);
        const QString system = numeric ? insuranceSystemOf(*values.print.MonthConnection, kind).value_or(QString())
                                       : QString();
        // A family that names no switch column (労災, 生活保護) prints the full form
        // without a 保険制度, as a kind without its row does.
        if (formStyleSwitchColumns().contains(system))
            style.保険制度 = system;
        style.dataOnlySwitch = formStyleSwitch(work, style.保険制度);
        break;
    }
    case D::Welfare:
        style.dataOnlySwitch = formStyleSwitch(work, QStringLiteral("まる福"));
        break;
    case D::Receipt:
    case D::Copayment:
        // For the receipt the value serves both the formula and the paper. For the co-payment
        // statement it reaches documentPaper alone, as that document's 印刷形式 is fixed at 0.
        style.領収書 = receiptPaperSwitch(work);
        break;
    default:
        break;
    }
    return style;
}

} // namespace

// The enum value is the index, so the names must stand in the order of PatientDocument and a new
// document needs its name here. MEIN_Frm connects its buttons through this table, and a shifted
// entry would make a button print another document.
QString documentButton(PatientDocument document)
{
    static const char *const names[] = {"Cmd_施術録表面", "Cmd_施術録裏面", "Cmd_レセプト", "Cmd_まる福",
                                        "Cmd_往療内訳表", "Cmd_状態記入書", "Cmd_施術報告書", "Cmd_領収書",
                                        "Cmd_一部負担金明細書", "Cmd_同意書"};
    return QString::fromUtf8(names[std::size_t(document)]);
}

// The treatment report, the receipt, the co-payment statement and the consent form are not part of
// the run. MEIN_Frm::printAll also passes over an entry whose button is disabled at that moment.
const QList<PatientDocument> &allPrintOrder()
{
    static const QList<PatientDocument> order = {D::ConditionStatement, D::VisitBreakdown, D::Welfare,
                                                 D::Claim,              D::RecordBack,     D::RecordFront};
    return order;
}

ReportRequest individualRequest(const BatchValues &values, PatientDocument document, const IndividualPrintInput &input,
                                const IndividualStyle &style)
{
    const PatientDocumentLayout &layout = patientDocumentLayout(document);
    const QString suffix = suffixOf(values, document);
    ReportRequest r;
    r.templateName = layout.templateBase + suffix + QStringLiteral(".rpt");
    // Any nonzero switch selects data-only printing. The test of the document keeps it off for the
    // other forms, whatever the style holds.
    r.dataOnly = (document == D::Claim || document == D::Welfare) && style.dataOnlySwitch != 0;
    r.formulas = formulasOf(values, document, input, style);
    r.marginSection = layout.marginSection;
    r.marginKeys = layout.marginKeys;
    r.paper = documentPaper(document, style.領収書);
    r.output = ReportOutput::Preview;
    r.title = titleOf(document, suffix);
    // The choice goes into the file name alone; the window title stays as titleOf gave it. The
    // consent ticks are copied for the consent form only, since they are set in the input of every
    // document.
    FormChoice choice;
    choice.dataOnly = r.dataOnly;
    if (document == D::Consent) {
        choice.consentPatient = input.consentPatient;
        choice.consentClinic = input.consentClinic;
    }
    r.fileName = patientDocumentFileName(formChoiceName(r.title, choice), input.patientId, input.patientName,
                                         values.monthDate());
    r.window = QRect(10, 10, 1000, 730);
    r.zoom = document == D::Consent ? 2 : 1;
    r.printButtonEvent =
        document == D::Claim || document == D::Welfare || document == D::Receipt || document == D::Copayment;
    return r;
}

bool printPatientDocument(BatchValues &values, PatientDocument document, const IndividualPrintInput &input,
                          QWidget *parent, const std::function<void(const QString &)> &progress)
{
    // Asked before any database work: with neither part ticked there would be nothing to print on
    // the consent form.
    if (document == D::Consent && !input.consentPatient && !input.consentClinic) {
        MessageService::show(QStringLiteral("印刷する項目を選択してください。"), QStringLiteral("同意書"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, parent);
        return false;
    }
    // Every document but the consent form charges the patient's sheet: a
    // stored value none of them can print as it stands is named before
    // anything is built, as the sheet's print window names it.
    if (document != D::Consent && !storedSheetsPrintable(*values.print.MonthConnection, {input.patientId}, parent))
        return false;
    // The document's rows are this print's own, so that it shows this
    // patient's alone.
    BatchValues own = values;
    WorkTablePrint print;
    // The callbacks set from here on capture this function's locals by reference, so they must not
    // be kept beyond this call.
    print.linked = values.print.WorkConnection;
    print.fill = [&](Database &work) {
        // From here the builders, the refusal and readStyle reach the print's own tables through
        // own. Setting the pointer in values instead would redirect the program-wide connection
        // for later prints as well.
        own.print.WorkConnection = &work;
        buildDocumentData(own, document, input);
    };
    if (document == D::Copayment) {
        print.checkedTable = QStringLiteral("R_一部負担金明細書");
        print.noData = {QStringLiteral("印刷データはありません。"), QStringLiteral("印刷データ"), MsgIcon::Critical};
    }
    if (document == D::Claim || document == D::Welfare) {
        // The patient's claim row is the only one the print's tables hold.
        print.refusal = [&](Database &work) {
            return oldFormRefusal(work, own.ﾚｾﾌﾟﾄ様式, own.CurrentMonth(),
                                  document == D::Claim ? QStringLiteral("レセプト") : QStringLiteral("まる福"));
        };
    }
    if (document == D::Receipt) {
        print.refusal = [&](Database &work) {
            // The last argument is true when the receipt date is to be printed. omitReceiptDate is
            // optional, and one that is not set counts as printing the date.
            return receiptRefusal(*own.print.MonthConnection, work,
                                  !(own.print.omitReceiptDate && own.print.omitReceiptDate()));
        };
    }
    print.report = [&](Database &) {
        // The request is made here and not earlier, because readStyle needs the connection that
        // the fill step has put into own.
        ReportRequest r = individualRequest(own, document, input, readStyle(own, document, input));
        nameValueOwners(r, own.print);
        return r;
    };
    print.status = progress;
    PreparedPrint prepared;
    // A false result means that the preparation failed and its message has been shown, so prepared
    // must not be used.
    if (!runCatchingPrintErrors(printFailureLead(), parent, [&] { prepared = preparePrint(print); }))
        return false;
    return showPrint(prepared, parent);
}

} // namespace kb::batch

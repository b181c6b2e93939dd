/*
 * Builds the preview request for each document as a plain value and reads no database. Each
 * builder starts from preview, which fills in the template, margins and title from the shared
 * layout, then adds the formulas, paper or zoom its document needs. The old or new form is chosen
 * through a suffix on the template name, so the suffix must match an existing template. Formula
 * names are the link to the template and have to be spelled as it spells them.
 */
#include "sheet/print/printrequests.h"

#include "printdata/documentrequest.h"

namespace kb::sheet {

namespace {

// The formats hold Japanese characters such as 年 and 月, so the narrow literal is decoded as UTF-8.
QString era(const QString &currentMonth, const char *format)
{
    return monthEraText(currentMonth, QString::fromUtf8(format));
}

// The preview of one of the patient's documents: its template (with the
// suffix of its form), margin section and keys from the shared layout.
ReportRequest preview(PatientDocument document, const QString &suffix, bool dataOnly, const QString &title)
{
    // Formulas and paper are left unset here, and zoom starts at 1; the co-payment statement and
    // the consent form raise it to 2 afterwards. The suffix goes only into the template name, so a
    // caller that wants it in the title must add it there too.
    const PatientDocumentLayout &layout = patientDocumentLayout(document);
    ReportRequest r;
    r.templateName = layout.templateBase + suffix + QStringLiteral(".rpt");
    r.dataOnly = dataOnly;
    r.marginSection = layout.marginSection;
    r.marginKeys = layout.marginKeys;
    r.output = ReportOutput::Preview;
    r.title = title;
    r.zoom = 1;
    return r;
}

} // namespace

ReportRequest backPageRequest(const QString &currentMonth, bool dataOnly)
{
    ReportRequest r = preview(PatientDocument::RecordBack, QString(), dataOnly, QStringLiteral("施術録（裏面）"));
    // The month number is handed over as a double, while flags and modes in the other builders go
    // as 16-bit integers. Keep the type when changing a formula's value.
    r.formulas = {{QStringLiteral("月数"), double(monthNumber(currentMonth))}};
    return r;
}

ReportRequest frontPageRequest(const QString &currentMonth, bool dataOnly, const QString &practitioner,
                               const QString &company1, const QString &company2)
{
    ReportRequest r = preview(PatientDocument::RecordFront, QString(), dataOnly, QStringLiteral("施術録（表面）"));
    // 施術者登録番号 is passed as an empty text, so the formula is still set on each request.
    r.formulas = {{QStringLiteral("月度"), era(currentMonth, "ggg e年 m月分")},
                  {QStringLiteral("施術者名"), practitioner.trimmed()},
                  {QStringLiteral("施術者登録番号"), QString()},
                  {QStringLiteral("会社名1"), company1},
                  {QStringLiteral("会社名2"), company2}};
    return r;
}

ReportRequest claimFormRequest(ClaimForm form, const ClaimFormValues &v)
{
    // Both forms take their suffix from the claim style and the month together, and it goes into
    // the template name and the title alike, so the two agree.
    const QString suffix = oldStyleSuffix(v.claimStyle, v.currentMonth);
    const bool claim = form == ClaimForm::Claim;
    ReportRequest r = preview(claim ? PatientDocument::Claim : PatientDocument::Welfare, suffix, v.dataOnly,
                              (claim ? QStringLiteral("レセプト") : QStringLiteral("まる福")) + suffix);
    // One text serves two formulas, 月度（月） and 月.
    const QString month = era(v.currentMonth, "m");
    r.formulas = {{QStringLiteral("月度（年号）"), era(v.currentMonth, "ggg")},
                  {QStringLiteral("月度（年）"), era(v.currentMonth, "e")},
                  {QStringLiteral("月度（月）"), month},
                  {QStringLiteral("月"), month},
                  {QStringLiteral("保険制度"), v.insuranceSystem.trimmed()},
                  {QStringLiteral("機関コード"), institutionCodeFormula(v.institutionCode)},
                  {QStringLiteral("会社名1"), v.company1},
                  {QStringLiteral("会社名2"), v.company2}};
    // Only the welfare request carries these two formulas, and both get the same list position. A
    // claim request leaves them out altogether.
    if (!claim) {
        r.formulas.append({QStringLiteral("まる福種別S"), double(v.welfareKind)});
        r.formulas.append({QStringLiteral("まる福種別E"), double(v.welfareKind)});
    }
    return r;
}

ReportRequest copaymentStatementRequest(const QString &currentMonth, int mode, int 領収書)
{
    // Months up to 2024/09 have one old form for both; later the single day has its own.
    const bool oldForm = isOldStyleMonth(currentMonth);
    // The month is tested before the mode. In an old-form month, mode 1 still gets the old mark;
    // in a later month mode 1 gets （１日） and mode 0 no suffix. The mode itself reaches the template
    // through 印刷形式 in either case.
    const QString suffix = oldForm ? oldStyleMark() : mode == 1 ? QStringLiteral("（１日）") : QString();
    // The old form says so in its name, as in 個別印刷 and the batch; the
    // single day's file names its day instead.
    ReportRequest r = preview(PatientDocument::Copayment, suffix, false,
                              QStringLiteral("一部負担金明細書") + (oldForm ? oldStyleMark() : QString()));
    r.zoom = 2;
    r.paper = documentPaper(PatientDocument::Copayment, 領収書);
    r.formulas = {{QStringLiteral("月度（年号）"), era(currentMonth, "ggg")},
                  {QStringLiteral("月度（年）"), era(currentMonth, "e")},
                  {QStringLiteral("月度（月）"), era(currentMonth, "m")},
                  {QStringLiteral("印刷形式"), QVariant::fromValue(qint16(mode))}};
    return r;
}

ReportRequest treatmentReportRequest(const QString &company1, const QString &company2, bool doctorHidden)
{
    ReportRequest r = preview(PatientDocument::TreatmentReport, QString(), false, QStringLiteral("施術報告書"));
    // The flag is passed in its hiding sense: 1 suppresses the doctor's name, 0 prints it.
    r.formulas = {{QStringLiteral("会社名1"), company1},
                  {QStringLiteral("会社名2"), company2},
                  {QStringLiteral("医師名の印字"), QVariant::fromValue(qint16(doctorHidden ? 1 : 0))}};
    return r;
}

ReportRequest receiptRequest(int 領収書, int monthRoundingMode, const QString &company1, const QString &company2)
{
    ReportRequest r = preview(PatientDocument::Receipt, QString(), false, QStringLiteral("請求書兼領収書"));
    // 領収書 is used twice, to pick the paper here and as the 印刷用紙 formula below, so paper and
    // template layout follow the same setting.
    r.paper = documentPaper(PatientDocument::Receipt, 領収書);
    r.formulas = {{QStringLiteral("会社名1"), company1},
                  {QStringLiteral("会社名2"), company2},
                  {QStringLiteral("印刷用紙"), QVariant::fromValue(qint16(領収書))},
                  {QStringLiteral("端数処理"), roundingModeText(monthRoundingMode)}};
    return r;
}

ReportRequest consentRequest(int 同意書)
{
    // The form-style switch alone chooses the old form, in every month.
    const QString suffix = 同意書 == 0 ? oldStyleMark() : QString();
    ReportRequest r = preview(PatientDocument::Consent, suffix, false, QStringLiteral("同意書") + suffix);
    r.zoom = 2;
    return r;
}

ReportRequest visitBreakdownRequest(const QString &currentMonth, int 保健所登録区分)
{
    ReportRequest r = preview(PatientDocument::VisitBreakdown, QString(), false, QStringLiteral("往療内訳表"));
    // Only the value 1 gives the circle; any other value passes an empty text.
    r.formulas = {{QStringLiteral("往療月度"), era(currentMonth, "ggg e年 m月分")},
                  {QStringLiteral("出張専門FLG"), 保健所登録区分 == 1 ? QStringLiteral("○") : QString()}};
    return r;
}

ReportRequest conditionStatementRequest(const QString &currentMonth)
{
    ReportRequest r = preview(PatientDocument::ConditionStatement, QString(), false, QStringLiteral("状態記入書"));
    // The opening bracket is added in front, but the closing one is part of the format string.
    // Changing one without the other leaves the brackets unpaired.
    r.formulas = {{QStringLiteral("状態月度"), QStringLiteral("（") + era(currentMonth, "ggg e年 m月分）")}};
    return r;
}

} // namespace kb::sheet

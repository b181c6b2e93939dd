#include "sheet/print/printrequests.h"

#include "common/eradate.h"
#include "printdata/documentrequest.h"

#include <QDate>

namespace kb::sheet {

namespace {

QString era(const QString &currentMonth, const char *format)
{
    return FormatEra(currentMonth, QString::fromUtf8(format)).value_or(QString());
}

ReportRequest preview(const QString &templateName, bool dataOnly, const QString &marginSection,
                      const QString &title)
{
    ReportRequest r;
    r.templateName = templateName;
    r.dataOnly = dataOnly;
    r.marginSection = marginSection;
    r.marginKeys = ReportMarginKeys::All;
    r.output = ReportOutput::Preview;
    r.title = title;
    r.zoom = 1;
    return r;
}

} // namespace

ReportRequest backPageRequest(const QString &currentMonth, bool dataOnly)
{
    ReportRequest r = preview(QStringLiteral("R_施術録（裏面）.rpt"), dataOnly, QStringLiteral("施術録(裏面)"),
                              QStringLiteral("施術録（裏面）"));
    r.formulas = {{QStringLiteral("月数"), era(currentMonth, "m").toDouble()}};
    return r;
}

ReportRequest frontPageRequest(const QString &currentMonth, bool dataOnly, const QString &practitioner,
                               const QString &company1, const QString &company2)
{
    ReportRequest r = preview(QStringLiteral("R_施術録（表面）.rpt"), dataOnly, QStringLiteral("施術録(表面)"),
                              QStringLiteral("施術録（表面）"));
    r.formulas = {{QStringLiteral("月度"), era(currentMonth, "ggg e年 m月分")},
                  {QStringLiteral("施術者名"), practitioner.trimmed()},
                  {QStringLiteral("施術者登録番号"), QString()},
                  {QStringLiteral("会社名1"), company1},
                  {QStringLiteral("会社名2"), company2}};
    return r;
}

ReportRequest claimFormRequest(ClaimForm form, const ClaimFormValues &v)
{
    const bool oldStyle = v.claimStyle == 0 || isOldStyleMonth(v.currentMonth);
    const QString suffix = oldStyle ? QStringLiteral("（旧様式）") : QString();
    const bool claim = form == ClaimForm::Claim;
    const QString base = claim ? QStringLiteral("R_レセプト") : QStringLiteral("R_まる福");
    ReportRequest r = preview(base + suffix + QStringLiteral(".rpt"), v.dataOnly,
                              claim ? QStringLiteral("レセプト") : QStringLiteral("まる福"),
                              (claim ? QStringLiteral("レセプト") : QStringLiteral("まる福")) + suffix);
    const QString code = v.institutionCode.trimmed();
    const QString month = era(v.currentMonth, "m");
    r.formulas = {{QStringLiteral("月度（年号）"), era(v.currentMonth, "ggg")},
                  {QStringLiteral("月度（年）"), era(v.currentMonth, "e")},
                  {QStringLiteral("月度（月）"), month},
                  {QStringLiteral("月"), month},
                  {QStringLiteral("保険制度"), v.insuranceSystem.trimmed()},
                  {QStringLiteral("機関コード"), code.size() > 7 ? code.right(7) : code},
                  {QStringLiteral("会社名1"), v.company1},
                  {QStringLiteral("会社名2"), v.company2}};
    if (!claim) {
        r.formulas.append({QStringLiteral("まる福種別S"), double(v.welfareKind)});
        r.formulas.append({QStringLiteral("まる福種別E"), double(v.welfareKind)});
    }
    return r;
}

ReportRequest copaymentStatementRequest(const QString &currentMonth, int mode, int 領収書)
{
    // Months up to 2024/09 have one old form for both; later the single day has its own.
    const QString suffix = isOldStyleMonth(currentMonth) ? oldStyleMark()
                           : mode == 1                 ? QStringLiteral("（１日）")
                                                       : QString();
    ReportRequest r = preview(QStringLiteral("R_一部負担金明細書") + suffix + QStringLiteral(".rpt"), false,
                              QStringLiteral("一部負担金明細書"), QStringLiteral("一部負担金明細書"));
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
    ReportRequest r = preview(QStringLiteral("R_施術報告書.rpt"), false, QStringLiteral("施術報告書"),
                              QStringLiteral("施術報告書"));
    r.formulas = {{QStringLiteral("会社名1"), company1},
                  {QStringLiteral("会社名2"), company2},
                  {QStringLiteral("医師名の印字"), QVariant::fromValue(qint16(doctorHidden ? 1 : 0))}};
    return r;
}

ReportRequest receiptRequest(int 領収書, int monthRoundingMode, const QString &company1, const QString &company2)
{
    const PatientDocumentLayout &layout = patientDocumentLayout(PatientDocument::Receipt);
    ReportRequest r = preview(layout.templateBase + QStringLiteral(".rpt"), false, layout.marginSection,
                              QStringLiteral("請求書兼領収書"));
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
    const PatientDocumentLayout &layout = patientDocumentLayout(PatientDocument::Consent);
    ReportRequest r = preview(layout.templateBase + suffix + QStringLiteral(".rpt"), false, layout.marginSection,
                              QStringLiteral("同意書") + suffix);
    r.zoom = 2;
    return r;
}

ReportRequest visitBreakdownRequest(const QString &currentMonth, int 保健所登録区分)
{
    const PatientDocumentLayout &layout = patientDocumentLayout(PatientDocument::VisitBreakdown);
    ReportRequest r = preview(layout.templateBase + QStringLiteral(".rpt"), false, layout.marginSection,
                              QStringLiteral("往療内訳表"));
    r.marginKeys = layout.marginKeys;
    r.formulas = {{QStringLiteral("往療月度"), era(currentMonth, "ggg e年 m月分")},
                  {QStringLiteral("出張専門FLG"), 保健所登録区分 == 1 ? QStringLiteral("○") : QString()}};
    return r;
}

ReportRequest conditionStatementRequest(const QString &currentMonth)
{
    const PatientDocumentLayout &layout = patientDocumentLayout(PatientDocument::ConditionStatement);
    ReportRequest r = preview(layout.templateBase + QStringLiteral(".rpt"), false, layout.marginSection,
                              QStringLiteral("状態記入書"));
    r.formulas = {{QStringLiteral("状態月度"), QStringLiteral("（") + era(currentMonth, "ggg e年 m月分）")}};
    return r;
}

} // namespace kb::sheet

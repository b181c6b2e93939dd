#pragma once

#include "report/printreport.h"

#include <QString>

// The report calls of the print window's documents, as plain values.
namespace kb::sheet {

// The treatment record's back page; dataOnly: its style box is ticked.
ReportRequest backPageRequest(const QString &currentMonth, bool dataOnly);

// The front page with the practitioner label and the company lines.
ReportRequest frontPageRequest(const QString &currentMonth, bool dataOnly, const QString &practitioner,
                               const QString &company1, const QString &company2);

enum class ClaimForm { Claim, Welfare };

// What the claim and welfare forms take from the window and the start-up.
struct ClaimFormValues
{
    QString currentMonth;
    int claimStyle = 0;        // ﾚｾﾌﾟﾄ様式 of M_様式設定 (0 without a row)
    bool dataOnly = false;     // the form's style box
    QString insuranceSystem;   // w_保険制度
    QString institutionCode;   // 機関ｺｰﾄﾞ
    QString company1;
    QString company2;
    int welfareKind = 0;       // the まる福 list position
};
ReportRequest claimFormRequest(ClaimForm form, const ClaimFormValues &values);

// The co-payment statement of the month (mode 0) or of one day (mode 1),
// named "一部負担金明細書（旧様式）" on the old form (months up to 2024/09);
// 領収書: M_様式設定.領収書, 1 for A4 landscape.
ReportRequest copaymentStatementRequest(const QString &currentMonth, int mode, int 領収書);

// The treatment report; doctorHidden: 医師名を印字しない is ticked.
ReportRequest treatmentReportRequest(const QString &company1, const QString &company2, bool doctorHidden);

// The receipt, with or without amounts. 領収書: M_様式設定.領収書 (1 for A4
// portrait, passed as 印刷用紙); monthRoundingMode: [保険請求端数処理] MONTH.
ReportRequest receiptRequest(int 領収書, int monthRoundingMode, const QString &company1, const QString &company2);

// The consent form; 同意書: M_様式設定.同意書, 0 for the old form.
ReportRequest consentRequest(int 同意書);

// The home-visit breakdown; 保健所登録区分 1 (the practitioner works from home)
// marks 出張専門FLG.
ReportRequest visitBreakdownRequest(const QString &currentMonth, int 保健所登録区分);

// The condition statement, with the template's own margins.
ReportRequest conditionStatementRequest(const QString &currentMonth);

} // namespace kb::sheet

#pragma once

#include "platform/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace kb::tally {

// One entry of M_保険請求先番号: where the claims of an insurer go.
struct ClaimTarget
{
    QString 保険者番号;
    QString 請求先番号;
    QString 請求先名;
};

inline constexpr int ClaimTargetLimit = 50;
inline constexpr int InsurerListLimit = 99;

// The tally program's values, read once at start-up and kept until it ends. A
// month or institution switch in the launcher shows at the next start.
struct TallySettings
{
    QString CurrentMonthFolder;   // [DATASOURCE] NAME, yyyymm
    QString CurrentInstitutionId; // [PERSON] NO, decimal text
    QDate CurrentMonth;           // 月度 of Q_施術者: the first day of the current month
    QDate MonthEnd;               // its last day

    // The current institution (Q_施術者).
    qint64 機関ID = 0;
    QString 機関ｺｰﾄﾞ;
    QString 登録記号番号;
    QString 施術者名;
    QString 施術所名;
    QString 所在地;
    QString 電話番号;
    QString 支部;
    QString 地区;
    QString 県番号;
    double 特別会費率 = 0;

    QList<ClaimTarget> ClaimTargets;     // M_保険請求先番号 by 保険者番号, at most 50
    QStringList SummaryInsurers;         // M_印刷設定.総括票 = 1, at most 99
    QStringList ReimbursementInsurers;   // M_印刷設定.委任 = 4, at most 99
    int MonthRoundingMode = 1;           // [保険請求端数処理] MONTH

    // 年月: the current month's folder, then up to eight earlier month folders
    // that exist, newest first. The folders a run visits.
    QStringList VisitMonths;
    // The month table behind comb_月度名: the months of the last twelve whose
    // databases have a control row, newest first.
    QList<QDate> StartMonths;
};

} // namespace kb::tally

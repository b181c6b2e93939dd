#pragma once

#include "platform/database.h"
#include "platform/money.h"
#include "tally/reportrun.h"
#include "tally/tallysettings.h"

#include <array>

namespace kb::tally {

// The reports of the group "国保連合 申請集計表": the own prefecture's
// late-elderly and national-health claims of the current month (PrepareTally
// mode 1), for the claims agent and the federation. Each builder deletes from
// W_集計表 the rows its report leaves out, then writes its table with bound
// values in one transaction. Each throws DbError.

// R_月計帳（後高申請集計表）: deletes the rows of other prefectures (請求先県番号
// compared as text; a row without one is another prefecture's), then copies every
// late-elderly row (印刷順 5), reimbursement and returned claims included, one
// for one with its acupuncture and massage sums.
void BuildLateElderlyApplicationTable(Database &workDb, const QString &ownPrefecture);

// R_月計帳（国保申請集計表）: deletes the reimbursement rows and the other
// prefectures' rows, then gives every claim target of the NHI and retiree rows
// (印刷順 4; one target under two names takes the smaller) its eight category
// rows, and fills the counts and fee totals of massage ("マ") and acupuncture
// ("鍼") per category. Categories without a claim keep 0. A claim of 印刷順 4
// that no category counts (a kind other than 2 and 3, a 施術種別, 年齢FLG,
// 負担割合 or 本人・家族 none of the categories asks for) throws TallyError
// naming its month, its patient and the value, and writes nothing: the
// totals would miss it without a word.
void BuildNhiApplicationTable(Database &workDb, const QString &ownPrefecture);

// R_月計帳（国保連合集計表）: deletes the reimbursement rows and the other
// prefectures' rows, then counts and sums the NHI (kind 2), retiree (3) and
// late-elderly (1) claims of 印刷順 4 and 5 into the one row of the own
// prefecture, named through PrefectureName: the first kind inserts it, the
// others update it. Other kinds are left out.
void BuildFederationTotalsTable(Database &workDb, const QString &ownPrefecture);

// The category (区分 1 to 8) of the NHI application for a row's insurance kind,
// 年齢FLG, 負担割合 and 本人・家族; 0 when the row is in none.
int nhiCategory(int insuranceKind, int ageFlag, int burdenTenths, int familyFlag);

// The formula values of the application tallies: 集計月度, 機関番号 (the last
// seven characters of the trimmed 機関ｺｰﾄﾞ), 登録記号番号 as stored, the
// trimmed 施術者名, 施術所名, 所在地 and 電話番号, and 申請日 (the month end).
// The federation totals leave out 施術所名 and 電話番号.
QList<QPair<QString, QVariant>> applicationFormulas(const TallySettings &settings, bool withClinic = true);

// The acupuncture amount of a W_集計表 row (鍼初, 鍼, 灸初, 灸, 鍼灸初, 鍼灸 and
// 電療 金額 added exactly) and its massage amount (ﾏｯｻｰｼﾞ, 温罨, 温電 and
// 変形徒手 金額), read from a statement over W_集計表 whose columns are found
// once by name. A NULL amount adds nothing. Throws DbError when a column is
// missing.
class TallyAmounts
{
public:
    explicit TallyAmounts(const Statement &rows);
    Money acupuncture(const Statement &row) const;
    Money massage(const Statement &row) const;

private:
    std::array<int, 7> m_acupuncture{};
    std::array<int, 4> m_massage{};
};

// The positions of the named columns in a statement's result, found once.
// Throws DbError when a column is missing.
template<std::size_t N>
std::array<int, N> columnPositions(const Statement &rows, const char16_t *const (&names)[N])
{
    std::array<int, N> out{};
    for (std::size_t i = 0; i < N; ++i) {
        out[i] = rows.columnIndex(QString::fromUtf16(names[i]));
        if (out[i] < 0)
            throw DbError(QStringLiteral("no column %1 in the result").arg(QString::fromUtf16(names[i])));
    }
    return out;
}

// A report of the claims of the current month (PrepareTally mode 1) whose
// builder fills `table` from W_集計表 with the own prefecture number; the
// table decides between preview and no-data message. The caller sets the
// request.
TallyReport currentClaimsReport(const TallySettings &settings, const QString &table,
                                void (*builder)(Database &, const QString &));

// Cmd_後高: previewed as "後高 申請集計表" at zoom 2 with the four margins of
// "後高・申請集計表".
TallyReport lateElderlyApplicationReport(const TallySettings &settings);
// Cmd_国保: "国保 申請集計表", zoom 2, the four margins of "国保・申請集計表".
TallyReport nhiApplicationReport(const TallySettings &settings);
// Cmd_国保連合: "国保連合 総集計表", zoom 2, the four margins of "国保連合・総集計表".
TallyReport federationTotalsReport(const TallySettings &settings);

} // namespace kb::tally

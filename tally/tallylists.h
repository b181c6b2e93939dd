#pragma once

#include "platform/database.h"
#include "platform/money.h"
#include "tally/reportrun.h"
#include "tally/tallysettings.h"

#include <QDate>
#include <QList>
#include <QString>

// The tally lists: the month's sheets one by one (per-patient), the month's
// charged days (daily) and a year by month or by patient (annual). Each report
// reads its rows (the data query) and fills its table from them apart, so that
// rows made another way can fill the same table.

namespace kb::tally {

// --- Per-patient tally (Cmd_患者別) ---

// One row of R_月計帳（患者別）, in the table's column order.
struct PerPatientRow
{
    QString 月度;
    QDate 集計月度;
    QString 患者ID, 患者名, ﾌﾘｶﾞﾅ;
    int 施術種別 = 0;
    int 保険種別ｺｰﾄﾞ = 0;
    QString 保険種別名;
    int 初療日 = 0;
    int 施術日数 = 0;
    int 温罨回数 = 0;   // 温罨回数 + 温電回数
    Money 施術金額;     // the eleven class amounts, without the massage first-visit fee
    int 特別地域回数 = 0;
    Money 特別地域金額;
    int 往療回数 = 0;
    Money 往療金額, 施術報告書交付料, 施術総料金;
    Money 患者負担額;   // 施術総料金 on reimbursement, else 自己負担額
    int 返戻FLG = 0;
    int 償還FLG = 0;
};

// Every W_集計表 row as a per-patient row, in stored order. Throws DbError.
QList<PerPatientRow> perPatientRows(Database &workDb);
// Appends the rows to R_月計帳（患者別） in one transaction. Throws DbError.
void fillPerPatientTable(Database &workDb, const QList<PerPatientRow> &rows);

// Every item of 年月 in mode 0 into R_月計帳（患者別）, previewed from
// R_月計帳（患者別）.rpt titled "患者別" at zoom 1.
TallyReport perPatientTallyReport(const TallySettings &settings);

// --- Daily tally (Cmd_日別) ---

// One row of R_月計帳（日別）, in the table's column order.
struct DailyRow
{
    int 日 = 0;
    QString 患者ID, 患者名;
    int 施術種別 = 0;
    int 施術者番号 = 0;
    int 初回種別 = 0;
    Money 施術料金;     // 料金１ to 料金４
    Money 特別地域料金, 往療料金, 施術報告書交付料;
    Money 合計金額;     // the day's amount with the report fee
};

// Every row of Q_集計表（日別） as a daily row, in the view's order. Throws DbError.
QList<DailyRow> dailyRows(Database &workDb);
// Appends the rows to R_月計帳（日別） in one transaction. Throws DbError.
void fillDailyTable(Database &workDb, const QList<DailyRow> &rows);

// Every sheet of the current month's database alone (mode 2) into
// R_月計帳（日別）, previewed from R_月計帳（日別）.rpt titled "日別" at zoom 1,
// its month "ggg e年 m月度".
TallyReport dailyTallyReport(const TallySettings &settings);

// --- Annual tally (Cmb_年間集計) ---

// One row of R_月計帳（年間集計）, in the table's column order.
struct AnnualRow
{
    QString 月度;
    QDate 集計月度;
    QString 患者ID, 患者名, ﾌﾘｶﾞﾅ;
    int 施術種別 = 0;
    int 保険種別ｺｰﾄﾞ = 0;
    QString 保険種別名;
    int 初療日 = 0;
    int 施術日数 = 0;
    Money 施術金額;
    int 特別地域回数 = 0;
    Money 特別地域金額;
    int 往療回数 = 0;
    Money 往療金額, 施術報告書交付料, 施術総料金;
    Money 保険者負担額; // 施術総料金 - 一部負担額
    Money まる福負担額; // （まる福）自己負担額 with a welfare kind, else 0
    Money 患者負担額;
    int 返戻FLG = 0;
    int 償還FLG = 0;
};

// Every W_集計表 row as an annual row, in stored order. Throws DbError.
QList<AnnualRow> annualRows(Database &workDb);
// Appends the rows to R_月計帳（年間集計） in one transaction. Throws DbError.
void fillAnnualTable(Database &workDb, const QList<AnnualRow> &rows);

// What the annual group of the window holds at the click.
struct AnnualChoice
{
    int startIndex = 0;     // the chosen item of comb_月度名
    QString startLabel;     // its text
    bool byPatient = false; // opt_年間患者別
    QString patientName;    // the text of 患者名, as typed
};

// The months from the chosen start month up to the newest, oldest first, in
// mode 2 without the connecting status; by patient with a name that is not
// blank, only the W_集計表 rows whose 患者名 equals the name as typed (bound,
// blanks and apostrophes included) are kept. R_月計帳（年間集計） previewed from
// R_月計帳（年間／月別）.rpt or R_月計帳（年間／患者別）.rpt titled "年間集計"
// at zoom 2, with 開始月度 (the start item + "～") and the practitioner's name
// as read.
TallyReport annualTallyReport(const TallySettings &settings, const AnnualChoice &choice);

} // namespace kb::tally

#pragma once

#include "platform/database.h"

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

// The settings the form-style program keeps: the form-style row M_様式設定 of
// 様式設定.mdb (reached through the work database), the three print flags of
// 印字位置.INI, and the values its start-up reads for the blank forms.
namespace kb::formstyle {

// The row M_様式設定, every column but ID a 0/1 switch. The record pages are
// not chosen here: an update writes 0 for both.
struct FormStyleRow
{
    int まる福 = 0;
    int 老人保健 = 0;
    int 国民健保 = 0;
    int 退職者 = 0;
    int 市町村共済 = 0;
    int 健康保険協 = 0;
    int 健康保険組 = 0;
    int 共済組合 = 0;
    int 同意書 = 1;     // 1 the new consent form
    int ﾚｾﾌﾟﾄ様式 = 1;  // 1 the new claim forms
    int 領収書 = 0;     // 1 receipt on A4 (statement on A4 landscape)

    bool operator==(const FormStyleRow &) const = default;
};

// The eight insurance-system columns in the order of the update statement,
// with the member that holds each.
struct SystemColumn
{
    const char *column;
    int FormStyleRow::*value;
};
const QList<SystemColumn> &systemColumns();

// Reads the row. When the table is empty it inserts the row ID 0 holding
// `shown`, the choices the screen shows, and returns nullopt: the screen then
// keeps them. Throws DbError.
std::optional<FormStyleRow> readOrCreateFormStyle(Database &work, const FormStyleRow &shown);

// Writes the row with one UPDATE of every column and every row (the record
// pages as 0), each value bound. Throws DbError.
void updateFormStyle(Database &work, const FormStyleRow &row);

// The print flags: key PRINT of their sections in 印字位置.INI, "1" or "0".
struct PrintFlags
{
    bool 申請者名 = false;       // the applicant name in the claim's delegation field
    bool まる福施術所名 = false; // the clinic name on the welfare form
    bool 期末繰越 = false;       // the roll-over prints its lists

    bool operator==(const PrintFlags &) const = default;
};
// Each through ReadMarginIni (a missing key shows its box, is created as "0"
// and reads as not set); a flag is set when its value is 1.
PrintFlags readPrintFlags();
// The three keys through WriteMarginIni, in the order 申請者名, まる福施術所名,
// 期末繰越; a failed write shows its box and the next key is written all the same.
void writePrintFlags(const PrintFlags &flags);

// What the start-up keeps for the whole window: the processing month and the
// clinic's values of Q_施術者 (a NULL as ""), and the monthly rounding mode.
struct StartupValues
{
    QDate month; // M_管理.月度, day 1
    QString 会社名1, 会社名2, 機関ｺｰﾄﾞ, 郵便番号, 所在地, 電話番号, FAX番号, 施術所名, 施術者名;
    int roundingMode = 1;
};

// Makes the institution the current one (M_管理.機関ID, bound) and reads
// Q_施術者; nullopt when the view gives no row or no month. Throws DbError.
std::optional<StartupValues> loadStartupValues(Database &month, qint64 institutionId);

} // namespace kb::formstyle

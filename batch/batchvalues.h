#pragma once

#include "platform/database.h"
#include "printdata/printdatacontext.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace kb::batch {

// The program-wide values of the batch-printing program, loaded once at
// start-up and read by every print. The print-data builders take `print`
// itself: it carries the month text, the institution, the practitioner names,
// the print flags, the monthly rounding mode and both connections.
struct BatchValues
{
    QString CurrentMonthFolder;   // [DATASOURCE] NAME, yyyymm
    QString CurrentInstitutionId; // 機関ID of Q_施術者, as decimal text
    int ﾚｾﾌﾟﾄ様式 = 0;             // M_様式設定: 0 = old-style claim and welfare forms
    int 同意書 = 0;                // M_様式設定: 0 = old-style consent form
    PrintDataContext print;       // CurrentMonth "yyyy/mm/dd", CurrentInstitution, PractitionerNames, ...

    const QString &CurrentMonth() const { return print.CurrentMonth; }
    const InstitutionValues &CurrentInstitution() const { return print.CurrentInstitution; }
    // The month's first day; a null date when CurrentMonth is not a date.
    QDate monthDate() const;
    // Whether the month is September 2024 or earlier (the old-style claim,
    // welfare and co-payment forms; the home-visit breakdown still offered).
    bool upToSeptember2024() const { return isUpToSeptember2024(monthDate()); }

    static bool isUpToSeptember2024(const QDate &month);
};

// The window's captions that carry the old-style mark "【旧様式】": the claim
// and consent buttons by their form-style switch, and for months up to 2024/09
// also the claim and welfare buttons and the frame 連続印刷.
struct OldStyleCaptions
{
    QString Cmd_レセプト;
    QString Cmd_まる福;
    QString Cmd_同意書;
    QString Frame;
};
OldStyleCaptions oldStyleCaptions(int ﾚｾﾌﾟﾄ様式, int 同意書, bool upToSeptember2024);

// Selects the institution in M_管理 and reads Q_施術者 into values (the
// connections must be set in values.print). False, with the values unchanged,
// when the view has no row. Throws DbError.
bool loadInstitution(BatchValues &values, qint64 institutionId);

// ﾚｾﾌﾟﾄ様式 and 同意書 of M_様式設定 on the work connection; both 0 without a
// row. Throws DbError.
void loadFormStyleSwitches(BatchValues &values);

// The monthly rounding mode (readMonthRoundingMode) and the two print flags, read through ReadMarginIni (a missing key shows its box and reads 0).
void loadMarginSettings(BatchValues &values);

// Runs the statement once for each value, bound as its one parameter (the
// work tables' writes by 患者ID). Throws DbError.
void execForEach(Database &db, const QString &sql, const QStringList &values);

} // namespace kb::batch

#pragma once

#include "platform/database.h"
#include "storedsheet/sheetvalue.h"

#include <QList>
#include <QString>

#include <optional>

// What the print window decides when it opens (and again when it is shown
// after being hidden): which documents this sheet can have this month, the
// form styles and the receipt default. No widgets here.
namespace kb::sheet {

struct PrintLoadInputs
{
    QString currentMonth;     // "yyyy/mm/dd"
    std::optional<qint64> kindCode; // the main window's 保険種別CD; nullopt without a kind
    QString insurerNumber;    // Insurance_Frm 保険者番号, without surrounding blanks
    bool welfare = false;     // the main window holds a welfare kind (its まる福FLG)
    bool homeVisits = false;  // Opt_往療あり
    bool reportIssued = false; // Chk_交付
    SheetDate firstVisit;     // the first visit on the illness page
    QList<bool> treatedDays;  // per calendar day: 施術A or 施術B ticked
};

struct PrintLoadState
{
    QString insuranceSystem;      // w_保険制度 ("" without a kind)
    bool claimHasForm = true;     // the kind's ﾚｾﾌﾟﾄ表面 is not "×"
    int paymentMode = 0;          // ﾚｾﾌﾟﾄ代理人, replaced by M_印刷設定.委任
    bool welfare = false;         // the welfare form can be printed
    bool breakdown = false;       // the home-visit breakdown can be printed
    bool breakdownStruck = false; // after 2024/09: the breakdown's caption is struck through
    bool claimStyleTicked = false;   // 様式2: the claim from the data-only folder
    bool welfareStyleTicked = false; // 様式3
    int claimStyle = 0;           // ﾚｾﾌﾟﾄ様式 (0 without a row)
    int consentStyle = 0;         // 同意書 (0 without a row)
    bool report = false;          // the treatment report can be printed
    bool conditionStatement = false;

    bool reimbursement() const { return paymentMode == 4; }
};

// The seven insurance systems that name a form-style column.
bool isFormStyleColumn(const QString &insuranceSystem);

// The kind, print-setting and form-style reads (month and work database) and
// the month rules. Throws DbError.
PrintLoadState readPrintLoadState(Database &month, Database &work, const PrintLoadInputs &in);

// The condition statement's one-year and 16-day rule: the first visit plus
// one year; from the first day of the month when that lies in an earlier
// month, from its day when in the processing month; 16 treated days or more
// from there. False for a first visit that is no valid era date.
bool conditionStatementDue(const PrintLoadInputs &in);

// The receipt date's default day: the last treated day, nullopt when none.
std::optional<int> lastTreatedDay(const QList<bool> &treatedDays);

// Per calendar day up to the month's last: 施術A or 施術B ticked.
QList<bool> treatedDays(const SheetTechnique &technique);

// The inputs from the sheet and whether the main window holds a welfare kind;
// the month is left to the caller.
PrintLoadInputs printLoadInputs(const SheetValue &sheet, bool welfare);

} // namespace kb::sheet

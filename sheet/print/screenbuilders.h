#pragma once

#include "fees/feecalc.h"
#include "fees/feeinputs.h"
#include "printdata/claimrow.h"
#include "sheet/print/sheetonscreen.h"

#include <QString>
#include <QVariantList>

namespace kb {
class PrintBuild;
}

// The print work rows of the sheet on screen, built from what the windows show
// (saved or not): the screen twins of the stored-sheet builders of printdata/.
// Each builder works inside the caller's PrintBuild (one work transaction per
// document) and throws DbError or FeeCalcError on failure.
namespace kb::sheet {

// The print window's own values that reach the rows.
struct PrintWindowValues
{
    QString insuranceSystem;     // w_保険制度
    bool applicantName = false;  // Chk_委任欄氏名
    bool welfareClinicName = false; // Chk_施術欄施術所名
};

// ------------------------------------------------------------- fee inputs

// The sheet on screen as the fees read it (fillFeeInputs makes the inputs of
// it): feeFlag is the kind's 料金FLG. Only the days of the month count, place
// numbers are the W_往療 row numbers (rows outside 1-30 are skipped), a day
// keeps its place whether treated or not, and a first visit that is no valid
// era date gives no first-visit day.
FeeSheet feeSheetOnScreen(const SheetOnScreen &sheet, int feeFlag, const QString &currentMonth);

// BuildBackPageInputs: empties R_施術録（裏面）M and O, fills the context's fee
// state from the screens and runs the month calculation for the patient.
void BuildBackPageInputs(PrintBuild &build, const SheetOnScreen &sheet);

// ------------------------------------------------------------- back page

// The 18 values of the R_施術録（裏面）H row after the calculation.
QVariantList backPageHeader(const SheetOnScreen &sheet, const FeeCalcState &fees, const QString &currentMonth);
// The 行 numbers of the blank lines after `count` day lines: 101, 102, …
// up to 20 lines, or 41 beyond 20.
QList<int> screenBlankLines(int count);
// The back page: H emptied, the fee inputs and calculation, the blank lines, the H row.
void BuildBackPage(PrintBuild &build, const SheetOnScreen &sheet);

// ------------------------------------------------------------- front page

// The 71 values of R_施術録（表面）; oldAgeKind: the kind's 老人保健FLG is 1.
QVariantList frontPageRow(const SheetOnScreen &sheet, bool oldAgeKind, const QString &insuranceSystem,
                          const QString &currentMonth);
// The 29 values of R_施術録（人体図） (printedBodyChart); the second chart reads
// 0 while the main window has no second region count.
QVariantList bodyChartRow(const SheetOnScreen &sheet);
void BuildFrontPage(PrintBuild &build, const SheetOnScreen &sheet, const QString &insuranceSystem);

// ------------------------------------------------------------- claim row

// The sheet values of the claim row as the windows show them; the treatment
// kind is the fee state's.
ClaimSheetValues claimSheetFromScreen(const SheetOnScreen &sheet, const FeeCalcState &fees,
                                      const PrintWindowValues &window);
// The screen's options: as the composer's screen set, with the tally columns
// 集計用保険者番号 and 負担区分 computed as the batch does.
ClaimRowOptions screenClaimOptions();
// BuildClaimRow: empties R_レセプト and its five sub-tables and writes the
// patient's row from the screens and the fee state; sets the state's
// reimbursement flag.
void BuildClaimRow(PrintBuild &build, const SheetOnScreen &sheet, const PrintWindowValues &window);
// BuildBackPageInputs, BuildClaimRow and the patient's claim sub-tables: what
// the claim, the welfare form, the co-payment statement and the receipt read.
void BuildClaimTables(PrintBuild &build, const SheetOnScreen &sheet, const PrintWindowValues &window);

// The kind row of M_保険種別 for a kind code; nullopt without a row.
struct KindRow
{
    QString 保険制度;
    QString ﾚｾﾌﾟﾄ表面;
    int ﾚｾﾌﾟﾄ代理人 = 0;
    int 料金FLG = 0;
    int 老人保健FLG = 0;
    int 制度FLG = 0;
    int ﾚｾﾌﾟﾄ支払機関 = 0;
    QString 保険種別名;
};
std::optional<KindRow> readKind(Database &month, qint64 kindCode);

} // namespace kb::sheet

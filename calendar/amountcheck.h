#pragma once

#include "calendar/sheetloader.h"
#include "fees/feecalc.h"
#include "fees/feeinputs.h"
#include "platform/database.h"
#include "storedsheet/save/dayrows.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kb::calendar {

// What the amount check reads from the window.
struct AmountCheckInput
{
    QString patientId;
    LoadedSheet sheet;                // as the load read it
    QList<sheet::DayCell> cells;      // days 0..the last day of the month
    bool 初検料なし = false;
    VisitPlaceTable places{};
    QDate currentMonth;
    Money reportFeeUnit;
    int 往療基準距離 = 0;
    int monthRoundingMode = 1;
};

// The window's sheet as the fees read it; 料金FLG is the fee set already read
// for the insurance kind. The loaded sheet carries no report issue day.
sheet::FeeSheet feeSheet(const AmountCheckInput &in, int 料金FLG);
// Sets the program's fee settings of the state and fills the patient inputs
// from the window's values (sheet::fillFeeInputs).
void prepareFeeState(FeeCalcState &state, const AmountCheckInput &in, int 料金FLG);

// 料金FLG of the insurance kind in M_保険種別; 0 when none or not found. Throws DbError.
int feeSetOf(Database &month, std::optional<int> insuranceCode);

// Prices the month in a private work database made from the work template,
// writes its claim row and previews the amount-check template. The month
// database is only read and Work.mdb is not touched. Returns the text of a
// failure (empty on success, or when the report engine showed its own).
QString runAmountCheck(Database &month, const AmountCheckInput &in,
                       const std::function<void(const QString &)> &status, QWidget *parent);

inline constexpr char16_t AmountCheckTemplate[] = u"R_来院暦入力（金額確認）.rpt";

} // namespace kb::calendar

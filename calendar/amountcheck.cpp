/*
 * Prices the month as it stands in the calendar window and previews the result, so the user can
 * see the totals before anything is saved. runAmountCheck gives the print frame two callbacks: one
 * calculates the fees and fills the private work tables, the other describes the report that reads
 * them. On the way, feeSetOf looks up the fee set, feeSheet turns the window's values into the
 * fees' own form, and prepareFeeState puts both into the FeeCalcState that the calculation steps
 * share.
 */
#include "calendar/amountcheck.h"

#include "fees/claimsubtables.h"
#include "fees/feeinputs.h"
#include "report/printreport.h"
#include "report/printworktables.h"

namespace kb::calendar {

int feeSetOf(Database &month, std::optional<int> insuranceCode)
{
    if (!insuranceCode)
        return 0;
    const std::optional<QVariant> v =
        month.scalar(QStringLiteral("SELECT 料金FLG FROM M_保険種別 WHERE 保険種別ｺｰﾄﾞ=?"), *insuranceCode);
    // A row whose 料金FLG is NULL ends as 0 as well, the same as a missing row.
    return v ? v->toInt() : 0;
}

sheet::FeeSheet feeSheet(const AmountCheckInput &in, int 料金FLG)
{
    const LoadedSheet &sheet = in.sheet;
    sheet::FeeSheet f;
    f.kind = sheet.massage() ? TreatmentKind::Massage : TreatmentKind::Acupuncture;
    f.burden = sheet.burden;
    f.feeFlag = 料金FLG;
    f.homeVisits = sheet.homeVisits();
    if (sheet.massage()) {
        // With no region count, both counts keep FeeSheet's defaults; the second is not taken
        // without the first.
        if (sheet.massageRegions >= 1) {
            f.regions = sheet.massageRegions;
            f.regions2 = sheet.massageRegions2;
        }
        f.regionSet1 = massageRegionsOf(sheet.chart);
        f.regionSet2 = massageRegionsOf(sheet.chart2);
        f.limbs = sheet.deformityLimbs;
        f.hot = sheet.hot;
    } else {
        f.acupunctureContent = sheet.acupunctureContent;
        f.electro = sheet.electro;
    }
    f.reportIssued = sheet.reportIssued;
    f.reportIssueDay = sheet.reportIssueDay;
    // A first visit outside the current month leaves firstVisitDay at its default.
    if (const std::optional<int> day = firstVisitDayInMonth(sheet.firstVisit, in.currentMonth))
        f.firstVisitDay = *day;
    f.noFirstVisitFee = in.初検料なし;
    for (int k = 0; k < kVisitPlaceCount; ++k) {
        const VisitPlace &p = in.places[size_t(k)];
        f.places[size_t(k)] = {p.name, p.address, p.distance, p.specialArea};
    }
    // A 30-day month gives 30 cells and a dayCount of 30. The cap keeps the loop's index within
    // the day table if the list is ever longer.
    f.dayCount = std::min(int(in.cells.size()), kDayCount);
    for (int i = 0; i < f.dayCount; ++i)
        f.days[size_t(i)] = sheet::feeDayOfCell(in.cells[i]);
    return f;
}

void prepareFeeState(FeeCalcState &state, const AmountCheckInput &in, int 料金FLG)
{
    // runAmountCheck passes this same text on to CalcMonthFees as the month to price, so it has to
    // be set before the calculation.
    state.CurrentMonth = in.currentMonth.toString(QStringLiteral("yyyy/MM/dd"));
    state.往療基準距離 = in.往療基準距離;
    state.MonthRoundingMode = in.monthRoundingMode;
    state.ReportFeeUnit = in.reportFeeUnit;
    sheet::fillFeeInputs(state, feeSheet(in, 料金FLG), in.reportFeeUnit);
}

QString runAmountCheck(Database &month, const AmountCheckInput &in,
                       const std::function<void(const QString &)> &status, QWidget *parent)
{
    // The callback may be empty, and calling an empty std::function throws.
    auto show = [&status](const QString &text) {
        if (status)
            status(text);
    };
    // Work tables of the check's own, which start empty: the shared Work.mdb
    // belongs to the printing programs, and the check links none of its files.
    WorkTablePrint print;
    // The order is fixed: CalcMonthFees leaves its totals in state, and the claim row inserted
    // last takes them from there.
    print.fill = [&](Database &work) {
        FeeCalcState state;
        prepareFeeState(state, in, feeSetOf(month, in.sheet.insuranceCode));
        show(QStringLiteral("※※　ワークテーブル クリア中　※※"));
        CalcMonthFees(state, month, work, in.patientId, state.CurrentMonth);
        BuildClaimSubTables(state, work, in.patientId);
        work.exec(QStringLiteral("INSERT INTO \"R_レセプト\"(患者ID, 施術種別, 負担割合, 施術報告書交付料, 施術総料金, "
                                 "一部負担額) VALUES(?, ?, ?, ?, ?, ?)"),
                  in.patientId, state.施術種別, state.BurdenTenths, state.ReportFee, state.施術総料金,
                  state.一部負担額);
    };
    // The keeper below holds its own copy of the patient text, so it does not depend on how long
    // the input lives.
    print.report = [&in](Database &) {
        ReportRequest r;
        r.templateName = QString::fromUtf16(AmountCheckTemplate);
        r.formulas = {{QStringLiteral("患者名"), in.sheet.patientName.trimmed()}};
        r.title = QStringLiteral("金額確認");
        r.fileName = patientDocumentFileName(r.title, in.patientId, in.sheet.patientName, in.currentMonth);
        r.window = QRect(0, 0, 800, 700);
        // The page's width across the window: at 120 % an A4 page is wider
        // than the 800-pixel window and hides the totals at its right.
        r.zoom = 2;
        r.reducedButtons = true;
        r.preparing = QStringLiteral("※※　金額確認 準備中　※※");
        // Every value it prints is the one patient's: a value it cannot
        // print is named with the patient, as the sheet's print names it.
        r.keeper = [patient = QStringLiteral("患者：") + printedPatient(in.patientId, in.sheet.patientName)](
                       const QString &, const QString &, char32_t) { return patient; };
        return r;
    };
    print.status = status;
    try {
        showPrint(preparePrint(print), parent); // a failure shows its own message
    } catch (const DbError &e) {
        // The bare text goes back to the caller, which puts its own heading in front and shows it.
        return e.message();
    } catch (const FeeCalcError &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace kb::calendar

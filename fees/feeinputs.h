#pragma once

#include "fees/feecalc.h"
#include "storedsheet/daycell.h"
#include "storedsheet/sheetvalue.h"
#include "storedsheet/storedsheet.h"

#include <QString>

#include <array>
#include <optional>

// The one way from a patient sheet to the month fee calculation's inputs. The
// sheet program's print window (the sheet on screen), E_来院暦's amount check
// (its loaded sheet and day cells) and the print data (the stored sheet, read
// through the stored-code decoders) each state their sheet as a FeeSheet, and
// fillFeeInputs makes the calculation's inputs of it, so that one sheet is
// priced alike by all three.
namespace kb::sheet {

// One day of the sheet as the fees read it.
struct FeeDay
{
    int first = 0;          // 施術: 0 none, 1 the first set of regions or the needle, 2 the second set
    bool second = false;    // 施術B: deformity correction, moxibustion
    bool third = false;     // 施術C / 温罨: hot compress, electrotherapy
    QString place;          // the day's place; empty without one
    int visitGroup = 0;     // 訪１-訪４ as 1-4; 0 none
    int practitioner = 0;   // 往療順

    bool treated() const { return first > 0 || second; }
    friend bool operator==(const FeeDay &, const FeeDay &) = default;
};

// The day of a calendar cell (the sheet's calendar page and E_来院暦 have the
// same cells): the first treatment while 施術A is ticked, the visit group of a
// ticked visit box.
FeeDay feeDayOfCell(const days::DayCell &cell);

// The values of a sheet that the month fees read.
struct FeeSheet
{
    TreatmentKind kind = TreatmentKind::None;
    Burden burden = Burden::None;
    int feeFlag = 0;                       // 料金FLG of the insurance kind; 0 without one
    bool homeVisits = false;
    int welfareKind = 0;                   // まる福: 0 none, 1-5 the list's kinds
    WelfareSelfPay selfPay = WelfareSelfPay::None;
    Money selfPayAmount;                   // with WelfareSelfPay::Amount

    // Massage.
    std::optional<int> regions;            // the first set's region count; nullopt without one
    std::optional<int> regions2;           // the second set's
    std::array<bool, MassageRegionCount> regionSet1{};
    std::array<bool, MassageRegionCount> regionSet2{};
    std::array<bool, 4> limbs{};           // deformity correction: right arm, left arm, right leg, left leg
    HotCompress hot = HotCompress::None;

    // Acupuncture.
    int acupunctureContent = 0;            // 鍼灸施術内容ｺｰﾄﾞ: 1 鍼, 2 灸, 3 both; 0 none
    ElectroTreatments electro;

    bool reportIssued = false;             // 施術報告書 交付
    int reportIssueDay = 0;                // its day of the month; 0 when the sheet does not say
    int firstVisitDay = 0;                 // the first visit's day when it lies in the month, else 0
    bool noFirstVisitFee = false;          // 初検料なし

    std::array<VisitPlace, kVisitPlaceCount> places{}; // entry 0 the clinic
    int dayCount = 0;                      // the days of the month
    std::array<FeeDay, kDayCount> days{};  // index 0 is day 1
};

// Clears the patient inputs of the state and fills them from the sheet;
// reportFee is the practice's report fee. Only the days of the month are
// filled, and only a treated day carries its treatments and practitioner. A
// day keeps the place it has, treated or not (the back page lists it under
// its place), and its visit group only at a place of the sheet with a distance
// above 0 (elsewhere the day is 通所). The
// deformity limbs are counted from the four limbs, the needle-only,
// moxibustion-only and electrotherapy days over the treated days of an
// acupuncture sheet.
void fillFeeInputs(FeeCalcState &state, const FeeSheet &sheet, const Money &reportFee);

} // namespace kb::sheet

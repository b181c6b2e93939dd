#pragma once

#include "storedsheet/sheetvalue.h"
#include "storedsheet/storedsheet.h"

#include <QDate>
#include <QString>

#include <array>
#include <optional>

namespace kb::calendar {

// The sheet's own kinds: 施術種別 0 is massage, any other value acupuncture;
// the stored codes are read by the sheet's decoders (storedsheet/storedsheet.h).
using sheet::Burden;
using sheet::HomeVisit;
using sheet::HotCompress;
using sheet::TreatmentKind;

// The boxes of a body chart, in the order of sheet::bodyRegionNames().
using BodyChart = std::array<bool, sheet::BodyRegionCount>;

// The regions the fees count in a set of massage regions: trunk, right arm,
// left arm, right leg, left leg.
using sheet::MassageRegionCount;
using RegionFlags = std::array<bool, MassageRegionCount>;

// The limbs of deformity correction: right arm, left arm, right leg, left leg.
inline constexpr int DeformityLimbCount = 4;

// The patient's sheet as a load reads it: what the calendar shows beside its
// days and what the day rules, the save checks and the amount check need.
// Filled by the loader (sheetloader.h), read by the window and the logic;
// nothing keeps it in the controls.
struct LoadedSheet
{
    // The main row (Q_受療者票).
    QString patientName;                             // 患者名
    TreatmentKind kind = TreatmentKind::None;        // 施術種別; None before a load
    int massageRegions = 0;                          // ﾏｯｻｰｼﾞ部位数 (massage)
    std::optional<int> massageRegions2;              // ﾏｯｻｰｼﾞ部位数2 unless 0: a second set
    std::array<bool, DeformityLimbCount> deformityLimbs{}; // 変形徒手（右上肢）… ticked (massage)
    HotCompress hot = HotCompress::None;             // 温罨法等; None before a load
    int acupunctureContent = 0;                      // 鍼灸施術内容ｺｰﾄﾞ: 1 鍼, 2 灸, 3 both (acupuncture)
    sheet::ElectroTreatments electro;                // 鍼灸電療 (acupuncture)
    std::optional<int> insuranceCode;                // 保険種別ｺｰﾄﾞ; nullopt when blank
    QString insuranceName;                           // 保険種別名
    Burden burden = Burden::None;                    // 負担割合; None when blank
    HomeVisit homeVisit = HomeVisit::None;           // 往療種別; None before a load

    // The illness row (Q_来院暦（傷病等）).
    QString illnessNames;                            // 傷病名, その他 and 付記 joined by "、"
    bool reportIssued = false;                       // 施術報告書FLG = 1
    int reportIssueDay = 0;                          // 交付日（日）: the report's day, as stored (0 none)
    QDate firstVisit;                                // 初療年月日; null when not a date
    QDate consentFrom;                               // 同意自
    QDate consentTo;                                 // 同意至

    // The body chart (E_受療者票（人体図）): the boxes of each set.
    BodyChart chart{};
    BodyChart chart2{};                              // only with a second set

    bool massage() const { return kind == TreatmentKind::Massage; }
    bool secondSet() const { return massageRegions2.has_value(); }
    bool homeVisits() const { return homeVisit == HomeVisit::Yes; }
    bool hotCompress() const { return hot == HotCompress::HotPack || hot == HotCompress::HotPackWithLight; }
};

} // namespace kb::calendar

#pragma once

#include "platform/money.h"
#include "storedsheet/distance.h"

#include <QString>

#include <array>
#include <stdexcept>
#include <vector>

namespace kb {

class Database;
class FeeRowWriter;
class UnitPriceReader;

// An amount beyond the range of the money type (only reachable with absurd
// fee-table or caller values); the calculation stops with this instead of wrapping.
class FeeCalcError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One day of the month as the calculation sees it.
struct DayRecord
{
    int 日 = 0;          // 1..31; 0 ends the list
    int 施術 = 0;        // massage: 1 first set, 2 second set; acupuncture: 1 needle
    int 施術B = 0;       // massage deformity correction, acupuncture moxibustion
    int 温罨 = 0;        // massage hot compress, acupuncture electrotherapy
    QString 前患家名;    // where the practitioner came from on a home visit
    int 往療番号 = 0;    // index into VisitPlaces (0 = the clinic)
    Distance 距離;
    QString 住所;
    int 特別地域FLG = 0;
    int 往療順 = 0;      // 0 main practitioner, 1..8 further practitioners, 9 not printed
    int 同一算定 = 0;    // visit group 0 none, 1..4 訪１..訪４
};

// One origin of home visits; entry 0 is the clinic itself.
struct VisitPlace
{
    QString 前患家名;
    QString 住所;
    Distance 距離;
    int 特別地域FLG = 0;
};

// Prices of one treatment by visit kind: 通所 and 訪問1..訪問4.
struct VisitKindPrices
{
    Money 通所;
    std::array<Money, 4> 訪問{};

    // The price of a visit group (0 通所, 1..4 訪問n); 0 for any other group.
    Money forGroup(int group) const;
};

struct UnitPrices
{
    Money massageFirstVisit;
    VisitKindPrices massageSet1;
    VisitKindPrices massageSet2;
    Money hotCompress;        // 温罨料金 or 温電料金 by 温罨法等
    Money deformityPerLimb;
    Money acuFirstVisit;
    VisitKindPrices acuSetA;  // one art
    VisitKindPrices acuSetB;  // two arts
    Money electro;
};

// A band holds the distances whose tenths lie between its ends' tenths.
struct DistanceBand
{
    Distance 開始距離;
    Distance 終了距離;
    Money 往療料金;
};

struct FrequentMonth
{
    QString eraName;  // 令和
    QString eraYear;  // 6
    QString month;    // 10
};

constexpr int kDayCount = 31;
constexpr int kVisitPlaceCount = 31;
constexpr int kBandCount = 11;

// The fee calculation's state: the host program's settings, one patient's
// inputs, the loaded prices and the results. Plain data; the caller clears and
// fills the patient inputs before every CalcMonthFees.
struct FeeCalcState
{
    // Program settings (host start-up).
    int MonthRoundingMode = 2;
    int DayRoundingMode = 2;
    int 往療基準距離 = 0;
    Money ReportFeeUnit;
    QString CurrentMonth; // "yyyy/mm/dd", the first day of the processing month

    // Patient inputs.
    int 施術種別 = 0;
    int 料金FLG = 0;
    int ﾏｯｻｰｼﾞ部位数 = 0;
    int ﾏｯｻｰｼﾞ部位数2 = 0;
    int 変形徒手肢数 = 0;
    int 鍼灸施術内容ｺｰﾄﾞ = 0;
    int 術数 = 0;
    int 温罨法等 = 0;
    int 往療種別 = 0;
    int BurdenTenths = 0;
    int まる福種別 = 0;
    int まる福自己負担 = 0;     // （まる福）自己負担: 0 none, 1 ten per cent, 2 fixed amount
    Money まる福自己負担額;     // （まる福）自己負担額
    Money ReportFee;
    int ReportIssueDay = 0;
    int FirstVisitDay = 0;
    int 初検料FLG = 0;
    std::array<int, 5> RegionSet1{}; // 躰幹, 右上肢, 左上肢, 右下肢, 左下肢
    std::array<int, 5> RegionSet2{};
    std::array<int, 4> DeformityLimbs{}; // 右上肢, 左上肢, 右下肢, 左下肢
    int DeformityPresent = 0;
    int 電気針FLG = 0;
    int 電気温灸器FLG = 0;
    int 電気光線器具FLG = 0;
    int ElectroDayCount = 0;
    int NeedleOnlyDays = 0; // acupuncture days with the needle alone
    int MoxaOnlyDays = 0;   // acupuncture days with moxibustion alone
    int DelegationFlag = 0;

    std::array<DayRecord, kDayCount> Days{};
    std::array<VisitPlace, kVisitPlaceCount> VisitPlaces{};

    // Loaded by LoadUnitPrices.
    UnitPrices Prices;
    std::array<DistanceBand, kBandCount> DistanceBands{};
    int DistanceBandCount = 0;
    Money 特別地域加算;

    // Results of CalcMonthFees.
    int FirstTreatmentDay = 0;
    int LastTreatmentDay = 0;
    int 施術日数 = 0;
    Money 施術総料金;
    Money 一部負担額;
    Money まる福負担額;         // （まる福）負担額
    Money 自己負担額;
    std::array<QString, 10> PractitionerDayLists{};

    // Result of FindFrequentVisitMonths.
    std::array<FrequentMonth, 5> FrequentMonths{};

    // Clears the patient inputs, Days and VisitPlaces (the settings stay).
    void clearPatientInputs();
};

// One row of R_施術録（裏面）M, in table order.
struct BackPageDayRow
{
    QString 患者ID;
    int 行 = 0;
    QString 日;
    QString 日付;
    int 初回種別 = 0;
    Money 初検料, 料金1, 料金2, 料金3, 料金4;
    int 往療番号 = 0;
    QString 往療名;
    QString 往療住所;
    Distance 往療距離; // the day's distance
    Money 往療料金;
    Money 特別地域料金;
    int 訪問FLG = 0;
    int 施術者番号 = 0;
    Money 施術報告書交付料;
    Money 合計金額;
};

// One row of R_施術録（裏面）O.
struct BackPageOriginRow
{
    QString 患者ID;
    int 往療番号 = 0;
    QString 往療名;
    QString 往療住所;
    Distance 往療距離;
    std::array<int, kDayCount> days{}; // packed from the first column, 0 after
};

struct MonthFeeRows
{
    std::vector<BackPageDayRow> dayRows;
    std::vector<BackPageOriginRow> originRows;
};

// The co-payment rounding: 0 truncate, 1 切上 (+0.4 above zero, -0.4 otherwise,
// then halves away from zero), any other mode halves away from zero.
Money RoundYen(Money amount, int mode);

// Reads the unit prices and distance bands of the patient's fee set from the
// month database, by 料金FLG and the row keys (部位数, 術数, 料金ID); a missing
// row leaves its prices 0. Database errors throw DbError, a price beyond the
// money range FeeCalcError. A run over many patients keeps a UnitPriceReader
// instead, which prepares its statements once.
void LoadUnitPrices(FeeCalcState &state, Database &monthDb);

// The month calculation on the prices already in the state: fills the results
// and returns the work rows without writing them. Throws FeeCalcError when an
// amount leaves the money range.
MonthFeeRows computeMonthFees(FeeCalcState &state, const QString &patientId,
                              const QString &processingMonth);

// Loads the prices, calculates the month of one patient and writes its work
// rows (inside one transaction unless the caller holds one). processingMonth is
// the month's first day, "yyyy/mm/dd". Throws DbError or FeeCalcError.
void CalcMonthFees(FeeCalcState &state, Database &monthDb, Database &workDb,
                   const QString &patientId, const QString &processingMonth);

// The same on statements prepared once for many patients: a tally or a batch
// keeps one FeeRowWriter for its run and one UnitPriceReader per month database.
void CalcMonthFees(FeeCalcState &state, UnitPriceReader &prices, FeeRowWriter &rows,
                   const QString &patientId, const QString &processingMonth);

} // namespace kb

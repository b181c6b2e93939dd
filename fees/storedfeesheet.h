#pragma once

#include "fees/feeinputs.h"
#include "storedsheet/storedday.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <array>

// A stored sheet as the fee calculation's inputs: the one reading of the
// stored main row, places and days for every program that prices a sheet from
// the month database (the print data and the tally), through the decoders of
// storedsheet.h and decodeStoredDay. Each program reads the columns from its
// own query into StoredSheetCodes; what the sheet is charged, and every flag a
// printed document shows of it, then come from the FeeSheet made here.
namespace kb::sheet {

// The main row's stored values, as the columns hold them (a Null number read
// as 0, a Null text as empty; 負担割合 as it is, Null included).
struct StoredSheetCodes
{
    qint64 施術種別 = 0;
    qint64 ﾏｯｻｰｼﾞ部位数 = 0;
    qint64 ﾏｯｻｰｼﾞ部位数2 = 0;
    // The five regions of each set of the body chart, where the reader has
    // them (the print data); they only mark the printed rows.
    std::array<bool, MassageRegionCount> regionSet1{};
    std::array<bool, MassageRegionCount> regionSet2{};
    std::array<qint64, 4> 変形徒手{}; // 右上肢, 左上肢, 右下肢, 左下肢
    qint64 温罨法等 = 0;
    qint64 鍼灸施術内容ｺｰﾄﾞ = 0;
    QString 鍼灸電療;
    qint64 往療種別 = 0;
    qint64 まる福種別 = 0;
    qint64 自己負担 = 0; // （まる福）自己負担
    Money 自己負担額;     // （まる福）自己負担額
    QVariant 負担割合;
    qint64 料金FLG = 0;   // of the insurance kind
    qint64 施術報告書FLG = 0;
    qint64 交付日 = 0;    // 交付日（日）
    qint64 初検料FLG = 0;
    QString 初療年号名;   // 初療年月日 with its era's name
    qint64 初療年 = 0;
    qint64 初療月 = 0;
    qint64 初療日 = 0;
    Distance 施術所距離;
    qint64 施術所特別地域FLG = 0;
};

// The sheet of the stored codes for `month` (its days; an invalid month takes
// 31). kindBurden is the burden of the sheet's insurance kind (kindBurden()
// of its flags), taken when the stored 負担割合 stands for none. The clinic is
// place 0, named 施術所, with clinicAddress; no day is set.
FeeSheet storedFeeSheet(const StoredSheetCodes &codes, Burden kindBurden, const QDate &month,
                        const QString &clinicAddress = QString());

// Adds the sheet's stored places in their stored order: a place without a
// name is none of the sheet's places, and those past the 30th are left out.
void addStoredPlaces(FeeSheet &sheet, const QList<VisitPlace> &places);

// Sets the sheet's days from its stored calendar row (decodeStoredDay); only
// the days of the sheet's month are read. A day names a place only on a sheet
// with home visits, and only a place among the sheet's. secondSet is the
// stored codes' (a massage sheet whose second region count is not 0).
void addStoredDays(FeeSheet &sheet, const days::StoredMonth &days, bool secondSet);
bool storedSecondSet(const StoredSheetCodes &codes);

} // namespace kb::sheet

namespace kb {

// The day of the first-visit date when it lies in the month, else 0. The date
// is the era name and the stored year, month and day; one that does not read
// as a valid era date gives 0, and so does an unset date (all three 0).
int firstVisitDayInMonth(const QString &eraName, int year, int month, int day, const QDate &monthDate);
int firstVisitDayInMonth(const QString &eraName, int year, int month, int day, const QString &currentMonth);

} // namespace kb

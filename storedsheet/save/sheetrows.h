#pragma once

#include "storedsheet/save/dayrows.h"
#include "storedsheet/save/sheetsnapshot.h"
#include "storedsheet/sheetvalue.h"

#include <QStringList>
#include <QVariantList>

// The stored rows of a patient sheet, built from its typed value.
// Values come as the statements bind them: texts as QString, whole numbers as
// qint64, amounts as kb::Money, distances as double, dates as QDate.
namespace kb::sheet {

// The 65 values of E_受療者票 in column order. Positions 34 and 52 hold 0.
QVariantList buildMainRow(const SheetValue &sheet);

// The E_往療 rows of the sheet: the named work rows in 行 order, numbered
// 1, 2, 3 … without gaps, the other values unchanged. Each is stored under the
// sheet's 患者ID.
QList<VisitWorkRow> buildVisitPlaceRows(const SheetValue &sheet);

// The 53 columns the illness row names (経過等2 is left to its default) and
// their values in the same order.
const QStringList &illnessColumns();
QVariantList buildIllnessRow(const SheetValue &sheet);

// The 31 values of E_受療者票（保険証）.
QVariantList buildCardRow(const SheetValue &sheet);

// The 29 values of E_受療者票（人体図）; the second set is all 0 while the main
// window has no second region count.
QVariantList buildBodyChartRow(const SheetValue &sheet);

// The calendar rows of the sheet (see buildDayRows).
DayRows buildSheetDayRows(const SheetValue &sheet);

// The patient's age in whole years on the first day of the working month, from
// the birth date's era code, year, month and day; 0 when year, month and day
// are all blank or the birth date is not a date.
qint64 ageOn(const QDate &monthStart, const SheetDate &birth);

} // namespace kb::sheet

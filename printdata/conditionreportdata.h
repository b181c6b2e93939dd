#pragma once

#include <QString>

#include <array>

namespace kb {

struct PrintDataContext;

// The condition statement: one R_レセプト（状態記入書） row (48 values) per row
// of Q_一括出力（状態記入書） (the patients of W_一括出力・状態記入書) when
// patientId is empty, else of Q_一括出力（状態記入書／個別） for that patient.
// Both views read R_レセプト, R_施術録（表面） and R_施術録（人体図）, so the
// claim and front-page builders run first for the same patients.
//
// Each row looks back over up to 24 earlier month databases of ctx's data
// folder (FindFrequentVisitMonths; each month is opened once per build); the fifteen month texts are written only
// when five months with 16 or more treatment days were found. A patient
// without a western birth or first-treatment date is not looked up. A month
// database that exists but cannot be opened ends the build: nothing is kept
// and DbError is thrown.
void BuildConditionReportData(PrintDataContext &ctx, const QString &patientId);

// The five region marks 体幹, 右上肢, 左上肢, 右下肢, 左下肢 of the first
// body chart's 14 areas in the order 前右腕, 前右足, 前体幹, 前左腕, 前左足,
// 後右肩, 後右腕, 後右足, 後首, 後体幹, 後腰, 後左肩, 後左腕, 後左足; only 1
// marks an area.
std::array<int, 5> regionMarks(const std::array<int, 14> &areas);

} // namespace kb

#pragma once

#include "fees/feecalc.h"
#include "sheet/print/screenbuilders.h"

#include <QString>
#include <QVariantList>

#include <array>

// The home-visit breakdown and the condition statement of the sheet on screen:
// the screen twins of BuildVisitBreakdownData and BuildConditionReportData.
// Each works inside the caller's PrintBuild and throws DbError or FeeCalcError.
namespace kb::sheet {

// ------------------------------------------------------------- home-visit breakdown

// The 10 values of the R_往療内訳表H row: the welfare kind is always 0, the
// free-text reason only with Chk_往療理由3, the address the patient's own
// (trimmed) unless blank, else the insured person's.
QVariantList visitBreakdownHeader(const SheetOnScreen &sheet);

// BuildVisitBreakdown: empties R_往療内訳表H and M, writes the header row, the
// visit rows of the day rows the last fee calculation left in R_施術録（裏面）M
// and the blank rows 行 51… that fill the page to 15 lines (15 without a visit).
// BuildBackPageInputs runs first.
void BuildVisitBreakdown(PrintBuild &build, const SheetOnScreen &sheet);

// ------------------------------------------------------------- condition statement

// The birth date as printed: "45年 3月 9日生", a part that is 0 written as one
// blank; empty when all three are 0.
QString conditionBirthText(int year, int month, int day);
// The first treatment as printed: the era name, one blank, then year, month and
// day each after one blank when below 10 ("令和  5年 4月 1日").
QString conditionFirstTreatmentText(const QString &eraName, int year, int month, int day);
// The marks 神経痛, リウマチ, 頚腕/頸腕症候群, 五十肩, 腰痛症, 頚椎/頸椎捻挫後遺症
// of a disease text.
std::array<int, 6> standardDiseaseMarks(const QString &disease);
// はりFLG, きゅうFLG, ﾏｯｻｰｼﾞFLG: massage when Opt_マッサージ is chosen, else by
// the code of 鍼灸施術内容CD (1 needle, 2 moxibustion, any other both).
std::array<int, 3> treatmentKindFlags(const SheetOnScreen &sheet);
// The application date as "yyyy/mm/dd": the month's last day while the outcome
// is none or 継続 (list position -1 or 0), else the last treated day of the
// month; empty for an outcome without a treated day.
QString applicationDate(int outcomeIndex, int lastTreatedDay, const QString &currentMonth);
// A date of the era fields as "yyyy/mm/dd" for the look-back; empty when the
// era name is empty or the fields make no date inside that era.
QString lookBackDate(const SheetDate &fields);

// The 48 values of the R_レセプト（状態記入書） row from the screens and the fee
// state BuildBackPageInputs left (kind, deformity, treated days, last treated
// day) with the look-back's FrequentMonths: the fifteen texts only when five
// months were found.
QVariantList conditionStatementRow(const SheetOnScreen &sheet, const FeeCalcState &fees, const QString &currentMonth);

// BuildConditionStatement: BuildBackPageInputs and BuildClaimRow for the sheet,
// then the look-back over the earlier month databases (skipped, with empty
// slots, without a valid birth or first-treatment date) and the one row.
void BuildConditionStatement(PrintBuild &build, const SheetOnScreen &sheet, const PrintWindowValues &window);

} // namespace kb::sheet

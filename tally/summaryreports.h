#pragma once

#include "platform/database.h"
#include "tally/reportrun.h"
#include "tally/tallysettings.h"

#include <QDate>

namespace kb::tally {

// The summary list (総括表) and the two summary sheets (総括票（Ⅰ）,（Ⅱ）) of the
// current month. The builders read W_集計表 and write their tables with bound
// values in one transaction; each throws DbError. The filler rows that pad a
// table to whole pages are written apart from the claims, so that a blank form
// can have them alone.

// 負担区分 of a summary-list line: 1 to 3 for the elderly burdens of one to three
// tenths (年齢FLG 1), 4 for 年齢FLG 0, 5 for 年齢FLG 2, else 9.
int summaryBurdenClass(int ageFlag, int burdenTenths);

// The number of filler lines that bring a summary list of n lines to ten lines
// on the first page and twenty on each further one.
int summaryListFillerCount(int lines);

// R_月計帳（総括表）: one line per claim of an insurance system (印刷順 not 9)
// whose insurer does not reimburse the patient, a separator line ("A" + 印刷順)
// after every group but the highest, then the filler lines.
void BuildSummaryListTable(Database &workDb, const QDate &currentMonth);
// The separator lines of the groups in R_月計帳（総括表）.
void AddSummaryListSeparators(Database &workDb, const QDate &currentMonth);
// The filler lines "B1", "B2", … (印刷順 99) that bring the lines of
// R_月計帳（総括表） to whole pages.
void AddSummaryListFillers(Database &workDb, const QDate &currentMonth);

// The four deletions both summary sheets start with: reimbursement claims, the
// own prefecture's late-elderly (印刷順 5) and NHI (4) claims, and the claims
// of insurers not marked for summary sheets.
void DeleteRowsOutsideSummarySheets(Database &workDb, const QString &ownPrefecture);

// R_月計帳（総括票1）: per destination and kind of treatment the claims and
// fees of insured persons and of family members side by side (late-elderly
// rows written as 印刷順 4), then the filler rows.
void BuildSummarySheet1Table(Database &workDb, const QString &ownPrefecture);
// The filler rows ("99999") that bring every page group of R_月計帳（総括票1）
// (印刷順, 請求先県番号, 請求先保険者番号) to a multiple of ten rows.
void AddSummarySheet1Fillers(Database &workDb);

// R_月計帳（総括票2）: one row per destination, insurer, kind of treatment and
// person with its claims, fees, co-payments and the co-payments of claims
// without a welfare subsidy.
void BuildSummarySheet2Table(Database &workDb, const QString &ownPrefecture);

// Cmd_総括表: mode 0, always previewed as "総括表" at zoom 1 with the four
// margins of "総括表".
TallyReport summaryListReport(const TallySettings &settings);
// Cmd_総括票1: mode 1, "総括票（Ⅰ）" at zoom 2 with the top, left and right
// margins of "総括票（Ⅰ）" (the bottom margin stays the template's).
TallyReport summarySheet1Report(const TallySettings &settings);
// Cmd_総括票2: mode 1, "総括票（Ⅱ）" at zoom 2 with the four margins of "総括票（Ⅱ）".
TallyReport summarySheet2Report(const TallySettings &settings);

} // namespace kb::tally

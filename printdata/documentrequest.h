#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kb {

class Database;

// What the printing windows (the sheet's print window and the batch program)
// hand to every document's template alike: the old-style rule, the month and
// institution texts of the formula fields, and the form-style switches.

// "（旧様式）" when the form-style switch ﾚｾﾌﾟﾄ様式 is 0, or when the
// processing month ("yyyy/mm/dd") is 2024/09/01 or earlier, compared as text;
// otherwise "". The claim, welfare and co-payment forms follow it.
QString oldStyleSuffix(int ﾚｾﾌﾟﾄ様式, const QString &processingMonth);
// Whether the processing month text is not greater than "2024/09/01".
bool isOldStyleMonth(const QString &processingMonth);

// FormatEra of the processing month with the first-year option off ("ggg e年
// m月分", "ggg", "e", ...); "" when the text is no date.
QString monthEraText(const QString &processingMonth, const QString &format);
// The month number of "yyyy/mm/dd" (10 for 2024/10/01); 0 when it is no date.
int monthNumber(const QString &processingMonth);

// The formula 機関コード: the last seven characters of the trimmed code, all
// of it when shorter.
QString institutionCodeFormula(const QString &機関ｺｰﾄﾞ);

// The switch columns of M_様式設定 that choose the data-only form of a
// document: まる福 and the seven claim families (保険制度 texts).
const QStringList &formStyleSwitchColumns();
// The value of one of those columns; any other name (an empty one, 労災, a
// name read from data) reads 0, the full form, and builds no query. No row
// reads 0. Throws DbError.
int formStyleSwitch(Database &workDb, const QString &column);
// M_様式設定.領収書 (1: receipt on A4 portrait, statement on A4 landscape);
// 0 without a row. Throws DbError.
int receiptPaperSwitch(Database &workDb);

// 保険制度 of the insurance kind in M_保険種別 (a Null as ""); nullopt when the
// kind has no row. The kind is bound. Throws DbError.
std::optional<QString> insuranceSystemOf(Database &monthDb, int insuranceKind);

} // namespace kb

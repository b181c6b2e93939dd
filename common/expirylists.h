#pragma once

#include "platform/database.h"

#include <QDate>
#include <QString>

#include <optional>

namespace kb {

// The consent-expiry and age-milestone lists of the two months after the
// current one, shared by the launcher and the monthly roll-over.

// The lists' titles: each program names a list's preview, PDF and print job
// by its title and the current month the list follows.
inline constexpr char16_t ConsentExpiryListTitle[] = u"同意期間期限切れリスト";
inline constexpr char16_t AgeMilestoneListTitle[] = u"満65歳、満70歳及び満75歳到達者リスト";

// Adds one row to W_期末繰越（同意要加療日） on workDb for every row that `rows`
// yields: rows is a prepared, not yet stepped query of
// Q_要加療期間期限切れリスト（同意） narrowed to the rows wanted. listMonth is
// any day of the list month. The query is consumed (closed) here; the table is
// not emptied. Throws DbError when a statement fails.
void AddConsentExpiryRows(Statement &&rows, const QDate &listMonth, Database &workDb);

// The illness text of a consent row: 傷病名, then 傷病名（その他） and
// 傷病名（付記） when they are not blank, joined with "、".
QString joinIllnessNames(const QString &name, const QString &other, const QString &note);

// Empties W_期末繰越（同意要加療日） and fills it with the consents that end in
// the two months after currentMonth: those of institution `institutionId`, or
// of every institution when it is nullopt (the roll-over). Returns the number
// of rows written. Throws DbError when a statement fails, and when a sheet's
// 同意要加療期間年月日_至 has an era code that names no era (the view would
// leave its patient out): its text names the patient, the box and the code.
int fillConsentExpiryList(Database &monthDb, Database &workDb, const QDate &currentMonth,
                          std::optional<qint64> institutionId);

// Empties W_期末繰越（満年齢） and fills it with the patients who reach 65, 70
// or 75 in one of the two months after currentMonth: those of the institution,
// or of every institution when it is nullopt. Rows without 機関ID are left
// out. Returns the number of rows written. Throws DbError when a statement
// fails, and, as fillConsentExpiryList, when a listed sheet's 生年月日 has an
// era code that names no era.
int fillAgeMilestoneList(Database &monthDb, Database &workDb, const QDate &currentMonth,
                         std::optional<qint64> institutionId);

} // namespace kb

#pragma once

#include "platform/database.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

namespace kb::institution {

// One row of M_機関 by column name; a Null column is an invalid QVariant.
using InstitutionRow = QHash<QString, QVariant>;

// The 56 columns of M_機関 in the table's order (the INSERT has no column list).
const QStringList &institutionColumns();
// Whether a column holds a number (the ID, the kinds, 予備4, 保健所登録区分).
bool isNumberColumn(const QString &column);

// IDs are 16-bit: the highest one an institution can have.
inline constexpr qint64 MaxInstitutionId = 32767;

// The ID a new institution gets: the highest ID plus 1, 1 for an empty table;
// nullopt when the highest ID is already MaxInstitutionId. Throws DbError.
std::optional<qint64> nextInstitutionId(Database &db);

// The row of an ID; nullopt when there is none. Throws DbError.
std::optional<InstitutionRow> loadInstitution(Database &db, qint64 id);

using Progress = std::function<void(const QString &)>;

// Replaces the row of the ID by the given values (missing columns: empty text
// or 0) in one transaction: the DELETE, then the INSERT. Returns the engine's
// text of a failure, after the rollback; nullopt when committed.
std::optional<QString> saveInstitution(Database &db, qint64 id, const InstitutionRow &row, const Progress &progress);

// Removes the row of the ID alone, in one transaction; the sheets that carry
// the ID keep it. Returns the engine's text of a failure, after the rollback.
std::optional<QString> deleteInstitution(Database &db, qint64 id, const Progress &progress);

// The numeric value of an ID text: leading blanks skipped, then the longest
// leading number; 0 when there is none.
qint64 idValue(const QString &text);

// The text without leading and trailing half-width blanks.
QString trimBlanks(const QString &text);

// The account-holder kana check of the save: the text as it goes back into
// the box (trimmed, half-width characters in full width) and the fault found.
enum class KanaFault { None, NotKatakana, TooLong };
struct KanaCheck
{
    QString text;
    KanaFault fault = KanaFault::None;
};
KanaCheck checkHolderKana(const QString &boxText);

// The postal lookup: the address of the first row of M_郵便番号 whose code is
// exactly the given text (a Null address as empty text); nullopt when no row
// matches. Throws DbError.
std::optional<QString> lookupPostalAddress(Database &workDb, const QString &code);

// Whether a postal code box and its address ask for a lookup: the code has 8
// characters after trimming and the address is blank.
bool wantsPostalLookup(const QString &code, const QString &address);

} // namespace kb::institution

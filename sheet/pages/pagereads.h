#pragma once

#include "platform/database.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

// The reads of the illness page and the card page: their lists, the look-ups
// after a search and the stored rows the sheet loader puts on them. Every value
// is bound; failures throw DbError.
namespace kb::sheet {

using EraItem = std::pair<QString, QString>; // 年号名, 年号ｺｰﾄﾞ as text

// M_年号 rows whose flag column (使用FLG or 集計FLG) is not 0, ordered by 使用FLG.
QList<EraItem> erasByFlag(Database &month, const QString &flagColumn);
// Every M_年号 row by 年号ｺｰﾄﾞ.
QList<EraItem> allEras(Database &month);
// 傷病名 of M_傷病 by 傷病ID.
QStringList illnessNames(Database &month);
// 被保険者証記号名 of M_被保険者証記号 by its code.
QStringList cardSymbols(Database &month);

// One row as column name -> value (a Null as an invalid QVariant); nullopt when
// there is none.
using StoredRow = QHash<QString, QVariant>;
std::optional<StoredRow> readRow(Database &db, const QString &table, const QString &keyColumn,
                                 const QString &key);

} // namespace kb::sheet

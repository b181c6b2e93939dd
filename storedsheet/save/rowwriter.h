#pragma once

#include "platform/database.h"

#include <QStringList>
#include <QVariantList>

namespace kb::sheet {

// "INSERT INTO [table] VALUES(?, …)" with one bound value per column, in the
// table's column order. The table name comes from the code's own lists.
// Throws DbError.
void insertPositional(Database &db, const QString &table, const QVariantList &values);

// The same with a column list.
void insertColumns(Database &db, const QString &table, const QStringList &columns, const QVariantList &values);

} // namespace kb::sheet

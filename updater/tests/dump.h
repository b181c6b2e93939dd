#pragma once

#include "platform/database.h"

#include <QString>

namespace kb::updater::test {

// A logical dump of a database: sqlite_master sorted, then each table's
// PRAGMA table_info and its rows in rowid order. Two databases with the same
// dump hold the same tables, views and data.
QString logicalDump(kb::Database &db);
QString logicalDump(const QString &path, bool encrypted = true);

} // namespace kb::updater::test

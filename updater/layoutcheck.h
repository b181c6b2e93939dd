#pragma once

#include "platform/database.h"
#include "schema/schema.h"

#include <QList>
#include <QStringList>

namespace kb::updater {

// What the layout check changed in one database.
struct LayoutReport
{
    QStringList createdTables;
    QStringList addedColumns;  // "table.column"
    QStringList rebuiltTables; // tables whose column order was put right
    QStringList createdViews;  // missing views created
    QStringList replacedViews; // views whose text differed
};

// Brings the tables of `db` to the declarations: a missing table is created, a
// missing column added with today's declaration and default, a table whose
// column order differs rebuilt (created under a new name, copied by column
// name, the old one dropped, the new one renamed), all on the open
// transaction. A column that the declarations lack is never dropped: it throws
// MigrationFailure naming the table and the column. Then today's missing views
// are created and those whose text differs recreated; other views stay.
// Engine failures throw kb::DbError.
LayoutReport checkLayout(kb::Database &db, const QList<kb::schema::TableDeclaration> &tables,
                         const QList<kb::schema::ViewDefinition> &views);

// Rebuilds one table to its declaration on the open transaction: created
// under a new name, the columns it shares with the old one copied by name in
// rowid order, the old one dropped, the new one renamed. Columns the
// declaration lacks are left behind, with the old table's keys and indexes.
void rebuildTable(kb::Database &db, const kb::schema::TableDeclaration &table);

// Prepares "SELECT * FROM [view] LIMIT 0" for every view: a view that names a
// missing table or column fails here (kb::DbError), not later in a reader.
void validateViews(kb::Database &db, const QList<kb::schema::ViewDefinition> &views);

} // namespace kb::updater

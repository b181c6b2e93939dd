/*
 * Brings the tables and views of a database to their declared layout and reports each change.
 * checkLayout() settles the tables first and the views after them, and takes the smallest step
 * that will do: create, add columns, and call rebuildTable() only when the order still differs.
 * validateViews() is a separate step that changes nothing. No transaction is opened here, so a
 * caller that wants all or nothing has to hold one.
 */
#include "updater/layoutcheck.h"

#include "updater/migration.h"

#include <QHash>

namespace kb::updater {

namespace {

QStringList columnNames(const kb::schema::TableDeclaration &t)
{
    QStringList names;
    for (const kb::schema::ColumnDeclaration &c : t.columns)
        names << c.name;
    return names;
}

// The CREATE TABLE text of a declaration under another name.
QString createUnderName(const kb::schema::TableDeclaration &t, const QString &name)
{
    // Everything from the first ASCII "(" on is kept, so the name before it must not contain one;
    // the full-width （ in a table name doesn't match.
    const qsizetype open = t.createSql.indexOf(u'(');
    return QStringLiteral("CREATE TABLE %1 %2").arg(kb::quoteIdentifier(name), t.createSql.mid(open));
}

} // namespace

LayoutReport checkLayout(kb::Database &db, const QList<kb::schema::TableDeclaration> &tables,
                         const QList<kb::schema::ViewDefinition> &views)
{
    LayoutReport report;
    for (const kb::schema::TableDeclaration &t : tables) {
        if (!db.tableExists(t.table)) {
            db.execScript(t.createSql);
            report.createdTables << t.table;
            continue;
        }
        const QStringList wanted = columnNames(t);
        QStringList present = db.columnNames(t.table);
        // An undeclared column ends the check before this table is touched, though tables earlier
        // in the list may already have changed.
        for (const QString &c : present) {
            if (!wanted.contains(c))
                throw MigrationFailure(
                    QStringLiteral("テーブル [%1] に現在の様式にない列 [%2] があります。").arg(t.table, c),
                    ErrorMode::RunHandler);
        }
        for (const kb::schema::ColumnDeclaration &c : t.columns) {
            if (present.contains(c.name))
                continue;
            db.execScript(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(kb::quoteIdentifier(t.table), c.declaration()));
            report.addedColumns << t.table + u'.' + c.name;
            // SQLite adds a column at the end, so the list is kept in step without asking again.
            present << c.name;
        }
        // Both lists now hold the same names, so only the order can differ. Wanted A, B, C and
        // found A, C gives A, C, B after the addition, and the table is rebuilt.
        if (present != wanted) {
            rebuildTable(db, t);
            report.rebuiltTables << t.table;
        }
    }

    QHash<QString, QString> stored;
    kb::Statement st = db.prepare(QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type='view'"));
    while (st.step())
        stored.insert(st.text(0), st.text(1));
    for (const kb::schema::ViewDefinition &v : views) {
        const auto found = stored.constFind(v.name);
        if (found == stored.constEnd()) {
            db.execScript(v.createSql);
            report.createdViews << v.name;
        } else if (found.value() != v.createSql) {
            // The texts are compared exactly, so even a change of spacing replaces the view. Views
            // that aren't declared are left alone.
            db.execScript(QStringLiteral("DROP VIEW %1").arg(kb::quoteIdentifier(v.name)));
            db.execScript(v.createSql);
            report.replacedViews << v.name;
        }
    }
    return report;
}

void rebuildTable(kb::Database &db, const kb::schema::TableDeclaration &t)
{
    const QString temporary = QStringLiteral("kb_rebuild_") + t.table;
    const QStringList present = db.columnNames(t.table);
    QStringList quoted;
    // Only columns found on both sides are copied; a declared one that the old table lacks gets
    // its default.
    for (const QString &c : columnNames(t)) {
        if (present.contains(c))
            quoted << kb::quoteIdentifier(c);
    }
    const QString list = quoted.join(QStringLiteral(", "));
    db.execScript(createUnderName(t, temporary));
    // Reading by rowid inserts the rows in their old order.
    db.execScript(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY rowid")
                      .arg(kb::quoteIdentifier(temporary), list, kb::quoteIdentifier(t.table)));
    // The old table has to go first, to free its name for the rename.
    db.execScript(QStringLiteral("DROP TABLE %1").arg(kb::quoteIdentifier(t.table)));
    db.execScript(QStringLiteral("ALTER TABLE %1 RENAME TO %2")
                      .arg(kb::quoteIdentifier(temporary), kb::quoteIdentifier(t.table)));
}

// SQLite accepts a view whose tables or columns don't exist and finds out when it is used.
// Preparing a SELECT resolves those names without reading a row.
void validateViews(kb::Database &db, const QList<kb::schema::ViewDefinition> &views)
{
    for (const kb::schema::ViewDefinition &v : views)
        db.prepare(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(kb::quoteIdentifier(v.name)));
}

} // namespace kb::updater

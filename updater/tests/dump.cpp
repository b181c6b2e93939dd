/*
 * Turns a database into plain text, so that two databases can be compared as strings. The path
 * overload opens the file read-only and passes it to the other one, which lists sqlite_master and
 * then walks the tables it collected there.
 */
#include "updater/tests/dump.h"

#include "common/monthdb.h"

#include <QStringList>

namespace kb::updater::test {

QString logicalDump(kb::Database &db)
{
    QStringList out;
    QStringList tables;
    kb::Statement master = db.prepare(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"));
    while (master.step()) {
        out << QStringLiteral("%1|%2|%3|%4").arg(master.text(0), master.text(1), master.text(2), master.text(3));
        // SQLite's internal tables appear in the master listing above, but their columns and rows
        // are not dumped.
        if (master.text(0) == QLatin1String("table") && !master.text(1).startsWith(QLatin1String("sqlite_")))
            tables << master.text(1);
    }
    master = kb::Statement();
    for (const QString &table : tables) {
        out << QStringLiteral("== ") + table;
        kb::Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(kb::quoteIdentifier(table)));
        while (info.step()) {
            QStringList cells;
            for (int c = 0; c < info.columnCount(); ++c)
                cells << (info.isNull(c) ? QStringLiteral("<null>") : info.text(c));
            out << cells.join(u'|');
        }
        info = kb::Statement();
        // Needs tables that have a rowid; a WITHOUT ROWID table would fail here.
        kb::Statement rows = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(kb::quoteIdentifier(table)));
        while (rows.step()) {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c) {
                const QVariant v = rows.value(c);
                // The type name goes before the value, so two values with the same text but
                // different variant types differ in the dump. NULL gets its own mark and is not
                // confused with an empty string.
                cells << (rows.isNull(c) ? QStringLiteral("<null>")
                                         : QStringLiteral("%1:%2").arg(QString::fromLatin1(v.typeName()), v.toString()));
            }
            out << cells.join(u'|');
        }
    }
    return out.join(u'\n');
}

QString logicalDump(const QString &path, bool encrypted)
{
    kb::Database db;
    db.open(path, encrypted ? std::optional<QString>(kb::databasePassword()) : std::nullopt,
            kb::Database::OpenMode::ReadOnly);
    return logicalDump(db);
}

} // namespace kb::updater::test

// Prints what the month database of an installation holds of some patients,
// for the trial scripts that compare what typed keys stored: every row of
// every table with a 患者ID column, one "table.column=value" line a value,
// sorted. A KEY given as [TABLE:]COLUMN=VALUE (M_主治者:医師ID=001) takes
// the rows of that table, or of every table with that column, whose column
// holds the value instead: a master's. It stays out of bin/,
// so no installation receives it.
// Usage: kb_month_rows MONTH_DB_FILE KEY... Exit codes: 64 wrong use, 2 the
// file does not open.
#include "common/monthdb.h"
#include "platform/database.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    kb::Database month;
    if (!month.tryOpen(args.at(1), kb::databasePassword(), kb::Database::OpenMode::ReadOnly)) {
        std::fprintf(stderr, "%s\n", qPrintable(month.lastError()));
        return 2;
    }
    QStringList lines;
    const QStringList tables =
        month.firstColumnTexts(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    for (const QString &table : tables) {
        const QStringList columns = month.columnNames(table);
        for (const QString &key : args.mid(2)) {
            const qsizetype eq = key.indexOf(u'=');
            const qsizetype colon = eq < 0 ? -1 : key.left(eq).indexOf(u':');
            const QString column = eq < 0 ? QStringLiteral("患者ID") : key.mid(colon + 1, eq - colon - 1);
            const QString id = eq < 0 ? key : key.mid(eq + 1);
            if (!columns.contains(column) || (colon >= 0 && key.left(colon) != table))
                continue;
            kb::Statement st = month.prepare(QStringLiteral("SELECT * FROM [%1] WHERE [%2]=?").arg(table, column));
            st.bind(1, id);
            int row = 0;
            while (st.step()) {
                for (int c = 0; c < st.columnCount(); ++c)
                    lines.append(QStringLiteral("%1[%2#%3].%4=%5").arg(table, id).arg(row).arg(st.columnName(c),
                                                                                        st.value(c).toString()));
                ++row;
            }
        }
    }
    lines.sort();
    for (const QString &line : lines)
        std::printf("%s\n", line.toUtf8().constData());
    return 0;
}

// Prints what the month database of an installation holds of some patients,
// for the trial scripts that compare what typed keys stored: every row of
// every table with a 患者ID column, one "table.column=value" line a value,
// sorted. It stays out of bin/, so no installation receives it.
// Usage: kb_month_rows MONTH_DB_FILE ID... Exit codes: 64 wrong use, 2 the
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
        if (!month.columnNames(table).contains(QStringLiteral("患者ID")))
            continue;
        for (const QString &id : args.mid(2)) {
            kb::Statement st = month.prepare(QStringLiteral("SELECT * FROM [%1] WHERE 患者ID=?").arg(table));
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

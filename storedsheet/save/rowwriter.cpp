/*
 * Builds INSERT statements whose values are bound, not written into the text; both writers prepare
 * their SQL and share one step that binds and runs it.
 */
#include "storedsheet/save/rowwriter.h"

namespace kb::sheet {

namespace {

// A count of 3 gives "?,?,?" and 0 gives an empty text.
QString placeholders(qsizetype count)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return marks.join(QLatin1Char(','));
}

void bindAndRun(Statement &st, const QVariantList &values)
{
    // Parameters are numbered from 1, list entries from 0: the value at 0 is bound as 1.
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    st.exec();
}

} // namespace

void insertPositional(Database &db, const QString &table, const QVariantList &values)
{
    Statement st = db.prepare(QStringLiteral("INSERT INTO [%1] VALUES(%2)").arg(table, placeholders(values.size())));
    bindAndRun(st, values);
}

void insertColumns(Database &db, const QString &table, const QStringList &columns, const QVariantList &values)
{
    QStringList names;
    for (const QString &column : columns)
        names << QLatin1Char('[') + column + QLatin1Char(']');
    Statement st = db.prepare(QStringLiteral("INSERT INTO [%1](%2) VALUES(%3)")
                                  .arg(table, names.join(QLatin1Char(',')), placeholders(values.size())));
    bindAndRun(st, values);
}

} // namespace kb::sheet

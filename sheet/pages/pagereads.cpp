/*
 * Builds the SQL for the lookup lists and for single stored rows, runs it on the database the
 * caller passes and returns plain Qt values. Both era lists go through one row reader, so their
 * queries must select 年号名 and 年号ｺｰﾄﾞ under exactly these names. The only outside value, the key of
 * readRow, is bound.
 */
#include "sheet/pages/pagereads.h"

namespace kb::sheet {

namespace {

QList<EraItem> eraRows(Database &month, const QString &sql)
{
    QList<EraItem> out;
    Statement st = month.prepare(sql);
    // The code is read as a number and turned back into text, so 3 becomes "3", the form in which
    // the era lists are searched later.
    while (st.step())
        out.append({st.text(QStringLiteral("年号名")), QString::number(st.integer(QStringLiteral("年号ｺｰﾄﾞ")))});
    return out;
}

// Table and column names come from this program only, never from input.
QString bracketed(const QString &name) { return QLatin1Char('[') + name + QLatin1Char(']'); }

} // namespace

QList<EraItem> erasByFlag(Database &month, const QString &flagColumn)
{
    return eraRows(month, QStringLiteral("SELECT [年号名],[年号ｺｰﾄﾞ] FROM [M_年号] WHERE %1<>0 ORDER BY [使用FLG]")
                              .arg(bracketed(flagColumn)));
}

QList<EraItem> allEras(Database &month)
{
    return eraRows(month, QStringLiteral("SELECT [年号名],[年号ｺｰﾄﾞ] FROM [M_年号] ORDER BY [年号ｺｰﾄﾞ]"));
}

QStringList illnessNames(Database &month)
{
    return month.firstColumnTexts(QStringLiteral("SELECT [傷病名] FROM [M_傷病] ORDER BY [傷病ID]"));
}

QStringList cardSymbols(Database &month)
{
    return month.firstColumnTexts(QStringLiteral(
                                  "SELECT [被保険者証記号名] FROM [M_被保険者証記号] ORDER BY [被保険者証記号ｺｰﾄﾞ]"));
}

std::optional<StoredRow> readRow(Database &db, const QString &table, const QString &keyColumn, const QString &key)
{
    Statement st = db.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2=?").arg(bracketed(table), bracketed(keyColumn)));
    st.bind(1, key);
    // Only the first match is read; a second row with the same key would go unnoticed.
    if (!st.step())
        return std::nullopt;
    StoredRow row;
    for (int c = 0; c < st.columnCount(); ++c)
        row.insert(st.columnName(c), st.value(c));
    return row;
}

} // namespace kb::sheet

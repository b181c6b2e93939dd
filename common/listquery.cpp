/*
 * Builds the count and page statements of a list from one plan, and runs them. Both take their
 * conditions from the same helper, so the count and the pages cover the same rows. Values are
 * collected in the order of the question marks and bound by position, so any new parameter must
 * append its value at the matching point.
 */
#include "common/listquery.h"

namespace kb {

namespace {

// FROM and WHERE, shared by both statements.
QString fromWhere(const ListQueryPlan &info, QVariantList &values)
{
    QString sql = QStringLiteral(" FROM ") + quoteIdentifier(info.table);
    QStringList conditions;
    // The filter leads the text, so its values go in first: a filter value 7 and a term "12" give
    // the list 7, "12".
    if (!info.filter.isEmpty()) {
        conditions.append(info.filter);
        values.append(info.filterValues);
    }
    for (const SearchTerm &term : info.terms) {
        if (term.exact)
            conditions.append(quoteIdentifier(term.column) + QStringLiteral("=?"));
        else
            conditions.append(quoteIdentifier(term.column) + QStringLiteral(" LIKE '%' || ? || '%'"));
        values.append(term.value);
    }
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql;
}

Statement prepared(Database &db, const BoundQuery &query)
{
    Statement st = db.prepare(query.sql);
    for (int i = 0; i < query.values.size(); ++i)
        st.bind(i + 1, query.values.at(i));
    return st;
}

} // namespace

QList<SearchTerm> likeTerms(const QList<std::pair<QString, QString>> &columnTexts)
{
    QList<SearchTerm> terms;
    for (const auto &[column, text] : columnTexts) {
        const QString t = text.trimmed();
        if (!t.isEmpty())
            terms.append({column, t});
    }
    return terms;
}

BoundQuery countQuery(const ListQueryPlan &info)
{
    BoundQuery q;
    q.sql = QStringLiteral("SELECT COUNT(*)") + fromWhere(info, q.values);
    return q;
}

BoundQuery pageQuery(const ListQueryPlan &info, int position, int rows)
{
    BoundQuery q;
    const QString order = info.order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + info.order;
    const QString limit = QStringLiteral(" LIMIT ? OFFSET ?");
    if (info.uniqueKey.isEmpty()) {
        q.sql = QStringLiteral("SELECT ") + info.columns + fromWhere(info, q.values) + order + limit;
    } else {
        // The outer SELECT tests the key alone, without filter or terms, so a key repeated in the
        // table would add rows to the page. The order stands twice: inside it decides which keys
        // make the page, outside it sorts the rows, as IN keeps no order.
        const QString key = quoteIdentifier(info.uniqueKey);
        q.sql = QStringLiteral("SELECT ") + info.columns + QStringLiteral(" FROM ") + quoteIdentifier(info.table)
                + QStringLiteral(" WHERE ") + key + QStringLiteral(" IN (SELECT ") + key + fromWhere(info, q.values)
                + order + limit + QStringLiteral(")") + order;
    }
    // Position 16 with 15 rows binds LIMIT 15 OFFSET 15. SQLite takes a negative LIMIT as no
    // limit, hence the floor of 0; position 0 reads like 1.
    q.values.append(qMax(0, rows));
    q.values.append(qMax(0, position - 1));
    return q;
}

QList<QStringList> fetchRows(Database &db, const BoundQuery &query)
{
    Statement st = prepared(db, query);
    QList<QStringList> rows;
    const int columns = st.columnCount();
    while (st.step()) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(st.text(c));
        rows.append(row);
    }
    return rows;
}

int fetchCount(Database &db, const BoundQuery &query)
{
    Statement st = prepared(db, query);
    return st.step() ? int(st.integer(0)) : 0;
}

} // namespace kb

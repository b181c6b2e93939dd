#pragma once

#include "platform/database.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <utility>

namespace kb {

// One term of a search condition. The column comes from the dialog's own fixed
// names, never from the user. A text term matches the text anywhere in the
// column ("LIKE '%' || ? || '%'", one bound value, so a typed "%" or "_" still
// acts as a wildcard but no text changes the statement); an exact term
// compares the column with the bound value.
struct SearchTerm
{
    QString column;
    QVariant value;
    bool exact = false;

    bool operator==(const SearchTerm &other) const = default;
};

// Text terms from (column, box text) pairs in the given order: a blank text
// adds nothing, blanks around a text are dropped.
QList<SearchTerm> likeTerms(const QList<std::pair<QString, QString>> &columnTexts);

// What a list dialog reads: every text here is one of the dialog's fixed texts;
// only the values are the user's, and they are bound.
struct ListQueryPlan
{
    QString table;            // table or view name, quoted when the statement is built
    QString columns;          // the select list, in the order of the list's cells
    QString filter;           // a fixed condition with ? parameters, or empty
    QVariantList filterValues;
    QList<SearchTerm> terms;  // joined by AND after the filter
    QString order;            // the order, without "ORDER BY"
    // A column whose values are unique in the table, or empty. With it a page
    // first picks the keys of its rows and then reads only those rows, so the
    // sort carries keys rather than whole rows of a joining view.
    QString uniqueKey;
};

// A statement and the values of its parameters, in order.
struct BoundQuery
{
    QString sql;
    QVariantList values;
};

// The number of rows the list holds: SELECT COUNT(*).
BoundQuery countQuery(const ListQueryPlan &info);
// The rows from the 1-based position on, at most `rows` of them, in the list's order.
BoundQuery pageQuery(const ListQueryPlan &info, int position, int rows = 15);

// Runs a statement; rows as texts (NULL gives ""). Throws DbError.
QList<QStringList> fetchRows(Database &db, const BoundQuery &query);
int fetchCount(Database &db, const BoundQuery &query);

} // namespace kb

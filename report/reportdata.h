#pragma once

#include "report/reporttemplate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace kb {

class Database;

// The rows of one work table as the report saw them when it opened. Values are
// QString, qint64, double, kb::Money (columns declared CURRENCY), QDate
// (columns declared DATE) or an invalid QVariant for NULL.
struct ReportTable
{
    QString name;
    QStringList columns;
    QList<QVector<QVariant>> rows;

    int column(const QString &name) const { return columns.indexOf(name); }
};

// Every table a template reads, sorted as the template asks, with the rows of
// each lookup indexed by their link values.
class ReportData
{
public:
    ReportTable main;
    QHash<QString, ReportTable> lookups;

    // Sorts the tables and indexes the lookups; call once all rows are in.
    // Returns an error text when a column that the template names is missing.
    QString prepare(const ReportTemplate &tpl);

    // The rows of lookup `name` that belong to main row `mainRow`, in order.
    const QList<int> &linkedRows(const QString &name, int mainRow) const;

    // The value a name shows for main row `mainRow`: a column of the main row,
    // or of the first linked row of a lookup. NULL when there is none.
    QVariant value(const ReportName &name, int mainRow) const;

    // Keeps the main rows that meet every selection of the template, the
    // comparands taken from the formula values.
    void select(const ReportTemplate &tpl, const QHash<QString, QVariant> &formulas);

private:
    struct LookupIndex
    {
        QVector<int> mainColumns;
        QHash<QString, QList<int>> rowsByKey;
    };
    QHash<QString, LookupIndex> m_index;
    QList<int> m_none;
};

// Compares two cell values for sorting and grouping: NULL first, numbers by
// value, dates by date, texts by their characters.
int compareReportValues(const QVariant &a, const QVariant &b);

// Compares a cell with a comparand for selections and conditions: texts
// trimmed, numbers and texts that read as numbers by value. nullopt when
// either is NULL (a NULL never matches).
std::optional<int> compareConditionValues(const QVariant &cell, const QVariant &comparand);

// Reads every table of the template from the database and prepares them.
// Returns nullopt with a message in `error` when a table or column is missing
// or the database fails.
std::optional<ReportData> loadReportData(Database &db, const ReportTemplate &tpl, QString *error);

} // namespace kb

#pragma once

#include "report/reporttemplate.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>
#include <span>

namespace kb {

class Database;

// The rows of a table, kept compact for as long as a preview is open: each
// column's distinct values once, each cell a 4-byte index into them (a
// QVariant per cell cost 32 bytes, and a large month's batch keeps hundreds of
// thousands of rows in its 17 previews). A cell reads as the value it was
// given, of the same type.
class ReportRows
{
public:
    // One row, valid while its rows are not changed.
    class Row
    {
    public:
        const QVariant &operator[](int column) const { return m_rows->cell(m_row, column); }
        const QVariant &at(int column) const { return m_rows->cell(m_row, column); }
        int size() const { return m_rows->m_width; }

    private:
        friend class ReportRows;
        Row(const ReportRows *rows, int row) : m_rows(rows), m_row(row) {}
        const ReportRows *m_rows;
        int m_row;
    };
    class const_iterator
    {
    public:
        Row operator*() const { return (*m_rows)[m_row]; }
        const_iterator &operator++()
        {
            ++m_row;
            return *this;
        }
        bool operator!=(const const_iterator &o) const { return m_row != o.m_row; }

    private:
        friend class ReportRows;
        const_iterator(const ReportRows *rows, int row) : m_rows(rows), m_row(row) {}
        const ReportRows *m_rows;
        int m_row;
    };

    ReportRows() = default;
    ReportRows(std::initializer_list<QVector<QVariant>> rows);
    ReportRows(const QList<QVector<QVariant>> &rows);

    int size() const { return m_width > 0 ? int(m_cells.size() / m_width) : m_emptyRows; }
    bool isEmpty() const { return size() == 0; }
    Row operator[](int row) const { return Row(this, row); }
    Row at(int row) const { return Row(this, row); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // Adds a row; a row shorter than the others reads NULL in the columns it lacks.
    void append(const QVector<QVariant> &row);
    void set(int row, int column, const QVariant &value);
    // Keeps the rows `order` names, in that order.
    void reorder(const QVector<int> &order);
    // The distinct values of a column (NULL among them), each once; a value
    // no row holds any more may be among them until the rows are squeezed.
    const QList<QVariant> &values(int column) const;
    // Lets go of what only adding rows needs (the look-up of the distinct
    // values) and of the values no row holds any more.
    void squeeze();

private:
    const QVariant &cell(int row, int column) const;
    quint32 code(int column, const QVariant &value);
    void widen(int width);

    // A place of a column's look-up: the key of a distinct value and its code
    // (0: free). Texts are looked up by a hash of their own characters, other
    // values by their bits: a large month's batch looks up millions of cells,
    // and Qt's string hash and a QHash node for each cost it a tenth of its
    // time.
    struct Place
    {
        quint64 key = 0; // a text's hash, another value's bits
        quint32 code = 0;
        int type = 0;
    };
    struct Column
    {
        QList<QVariant> values{QVariant()}; // 0: NULL
        // While rows are added: the distinct values' codes, open addressed,
        // the size a power of two; empty when no value has been looked up.
        // A column of no more than kScannedValues values (NULL's included)
        // makes none: its values are compared one by one.
        QVector<Place> places;
        quint32 used = 0; // places taken
    };
    static constexpr quint32 kScannedValues = 8;
    static Place keyOf(const QVariant &value);
    static bool sameValue(const QVariant &a, const QVariant &b);
    static qsizetype firstPlace(const Place &key, qsizetype size);
    static void place(Column &col, const Place &code);

    int m_width = 0;
    int m_emptyRows = 0; // rows added without a column
    // Whether a value may be held by no row (a row dropped or a cell set
    // since the last squeeze): rows only added hold every value they brought.
    bool m_mayHoldUnused = false;
    QVector<quint32> m_cells; // row after row
    QList<Column> m_columns;
};

// The rows of one work table as the report saw them when it opened. Values are
// QString, qint64, double, kb::Money (columns declared CURRENCY), QDate
// (columns declared DATE) or an invalid QVariant for NULL.
struct ReportTable
{
    QString name;
    QStringList columns;
    ReportRows rows;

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

    // The rows of lookup `name` that belong to main row `mainRow`, in order;
    // valid until the data change.
    std::span<const int> linkedRows(const QString &name, int mainRow) const;

    // The value a name shows for main row `mainRow`: a column of the main row,
    // or of the first linked row of a lookup. NULL when there is none.
    QVariant value(const ReportName &name, int mainRow) const;

    // Keeps the main rows that meet every selection of the template, the
    // comparands taken from the formula values.
    void select(const ReportTemplate &tpl, const QHash<QString, QVariant> &formulas);

private:
    // The rows of each link value one after the other in `rows`, and where
    // each value's rows lie: no list of its own for every value.
    struct LookupIndex
    {
        QVector<int> mainColumns;
        QHash<QString, QPair<int, int>> rangeByKey; // first, count
        QVector<int> rows;

        void setRows(const QHash<QString, QVector<int>> &byKey);
    };
    QHash<QString, LookupIndex> m_index;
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

// The tables of the last template a run of reports read, kept for its next
// report of the same template: a run that shows one template for several
// documents (the batch's claim groups, each keeping the rows of its own
// family) reads and sorts its tables once. What was kept is given only while
// the connection has written nothing since it was read, so that a build
// between two reports has them read afresh. One run's, on one connection.
class ReportReads
{
public:
    // loadReportData of `tpl`, the template read from `templatePath`, or a
    // copy of what the last call read for the same path.
    std::optional<ReportData> load(Database &db, const QString &templatePath, const ReportTemplate &tpl,
                                   QString *error);

private:
    QString m_path;
    const Database *m_db = nullptr;
    qint64 m_changes = -1;
    std::optional<ReportData> m_data;
};

} // namespace kb

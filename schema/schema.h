#pragma once

#include "platform/database.h"
#include "platform/money.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The one definition of every database of an installation: the month database
// (ケルボラ.dat), the work-database template (ZWork.mdb), the form-style
// database (様式設定.mdb) and the postal-code database (郵便番号.mdb).
// The SQL lives in schema/sql/ and is compiled in as resources, so programs,
// tests and the updater all create tables from the same text.
//
// Every function here works on an open, empty database and throws kb::DbError
// with the engine's text when a statement fails; the caller owns the
// transaction choice (the create functions use one transaction each).
namespace kb::schema {

// Creates the tables of a month database at today's layout, its master rows,
// the control row and fee rows of `month` (any day of it), and the views.
// The database is expected to have been opened with kb::databasePassword().
void createMonthDatabase(kb::Database &db, const QDate &month);

// Creates the work-database template: every work_*.sql file, in name order.
void createWorkTemplate(kb::Database &db);

// Creates 様式設定.mdb's table with its one row (ID 0, ﾚｾﾌﾟﾄ様式 1).
void createFormStyleDatabase(kb::Database &db);

// Creates the empty postal-code table (M_郵便番号).
void createPostalDatabase(kb::Database &db);
// Adds the small sample of addresses used when no national file is given.
void installPostalSample(kb::Database &db);

// Imports Japan Post's national postal-code file (KEN_ALL.CSV: Shift_JIS,
// fifteen columns, kana in half-width) into M_郵便番号, replacing its rows.
// Town names split over several lines are joined again. Returns the number of
// rows written. A file that cannot be read or decoded, holds no rows, or has a
// line that is not of the national layout (15 columns, a postal code of seven
// ASCII digits, no open quotation) is refused: -1 with the reason (naming the
// line) in *error, and the table stays as it was.
int importPostalCsv(kb::Database &db, const QString &path, QString *error = nullptr);

// The price periods of the fee tables, each named by its first month. Months
// before 2020/12 hold the prices of 2019/10, the earliest on record.
enum class PricePeriod {
    Before202012, // 2019/10 prices, one price per row in 通所 and every visit column
    From202012,   // ordinary insurance revised
    From202102,   // workers' compensation revised
    From202206,   // ordinary insurance revised
    From202210,   // workers' compensation revised
    From202406,   // both revised; visit prices still equal the clinic price
    From202410,   // visit-count prices
};
PricePeriod pricePeriodOf(const QDate &month);

// Replaces every row of M_マッサージ料金, M_鍼灸料金, M_往療料金 and the older
// M_変形徒手料金 with the prices of the period of `month`.
void writeFeeRows(kb::Database &db, const QDate &month);
// Replaces the rows of one fee set (料金FLG feeFlag: 0 ordinary, 1 workers'
// compensation) in M_マッサージ料金, M_鍼灸料金 and M_往療料金, table after
// table, with the prices in force for `month`. The other fee set and
// M_変形徒手料金 stay as they are.
void writeFeeSetRows(kb::Database &db, const QDate &month, int feeFlag);

// Values of the control row M_管理 as the updates leave them for a month.
struct ControlValues
{
    int institutionId = 1;
    QDate month;                // the first day of the month
    int maxDistance = 16;       // 最大距離, km
    QString prefectureNumber;   // 県番号
    QString companyName1;       // 会社名1
    QString companyName2;       // 会社名2
    int eraCode = 5;            // 年号ｺｰﾄﾞ
    int visitBaseDistance = 16; // 往療基準距離, km
    int visitFeePrintFlag = 0;  // 往療料印刷FLG
    kb::Money reportFee;        // 施術報告書交付料
    double specialFeeRate = 2.5; // 特別会費率, percent
};
ControlValues controlValuesFor(const QDate &month);

// The edition's own prefecture number (two digits, as in insurer numbers).
QString editionPrefectureNumber();
// The default claims agent's text, two lines joined by CR LF, from the
// installation's default-agent setting (common/agentdefaults.h).
QString defaultAgentText();

// Expected columns of every table, in stored order, as the table-driven test
// and the updater compare them with a database.
struct TableColumns
{
    QString table;
    QStringList columns;
};
const QList<TableColumns> &monthTableColumns();
// The columns of one month-database table in stored order; empty for a name
// that is no table of the month database.
const QStringList &monthTableColumnsOf(const QString &table);
const QList<TableColumns> &workTableColumns(); // the tables of work_tables.sql only
const QList<TableColumns> &formStyleTableColumns();
const QList<TableColumns> &postalTableColumns();

// The declaration of every table as its SQL file creates it: the columns in
// stored order with their declared type and default, and the CREATE TABLE text.
// The updater's layout check compares a database with these and rebuilds or
// completes a table from them.
struct ColumnDeclaration
{
    QString name;
    QString type;         // "INTEGER", "CURRENCY", ...; empty when none is declared
    QString defaultValue; // the DEFAULT as written in SQL ("0", "''"); empty when none
    // The column as ALTER TABLE … ADD COLUMN takes it: name, type and default.
    QString declaration() const;
};
struct TableDeclaration
{
    QString table;
    QList<ColumnDeclaration> columns;
    QString createSql; // "CREATE TABLE [name] (...)" exactly as the SQL file has it
};
const QList<TableDeclaration> &monthTableDeclarations();
const QList<TableDeclaration> &formStyleTableDeclarations();
// One table's declaration; nullptr for a name that is no table of the month database.
const TableDeclaration *monthTableDeclaration(const QString &table);

// The views of the month database in file order, each with its whole
// "CREATE VIEW ... AS SELECT ..." text: the one place every view is written,
// whether by createMonthDatabase or by an update.
struct ViewDefinition
{
    QString name;
    QString createSql;
};
const QList<ViewDefinition> &monthViewDefinitions();
// One view's CREATE text; throws kb::DbError for a name that is no view of
// today's set (a migration naming a view that does not exist is a fault).
QString monthViewSql(const QString &name);

// The text of one SQL file of schema/sql/ ("month_tables.sql"); empty when
// the file is not part of this build.
QString sqlText(const QString &fileName);
// The names of the SQL files of this build, sorted.
QStringList sqlFileNames();

// File and folder names of an installation.
inline constexpr char16_t MonthDatabaseFileName[] = u"ケルボラ.dat";
inline constexpr char16_t WorkDatabaseFileName[] = u"Work.mdb";
inline constexpr char16_t WorkTemplateFileName[] = u"ZWork.mdb";
inline constexpr char16_t FormStyleDatabaseFileName[] = u"様式設定.mdb";
inline constexpr char16_t PostalDatabaseFileName[] = u"郵便番号.mdb";

} // namespace kb::schema

/*
 * Builds databases in temporary folders with the schema's own create functions, then reads them
 * back through SQL and compares them with literal expectations. MonthDb and PlainDb do the set-up,
 * and a test that uses one gets a new file, so no rows pass from one test to another. The layout
 * tests compare stored columns with the schema's lists, and the fee tests run the same checks over
 * tables of months and expected prices. The remaining tests cover the control row, the seeded
 * masters, the password, the postal import, the form-style row and the demo practice.
 */
#include "common/monthdb.h"
#include "schema/demo.h"
#include "schema/schema.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <array>
#include <string>

namespace {

using kb::Money;

// A month database opened with the program's password and filled for the month given, which
// decides the fee prices and the control row that the tests look at.
struct MonthDb
{
    // Members are destroyed in reverse order, so the database object goes before the folder that
    // holds its file. Keep dir declared ahead of db.
    QTemporaryDir dir;
    kb::Database db;
    QString path;

    explicit MonthDb(const QDate &month)
    {
        path = dir.path() + QStringLiteral("/ケルボラ.dat");
        // The database must be open before the tables are created, and ReadWriteCreate is needed
        // because the new folder holds no file yet.
        db.open(path, kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createMonthDatabase(db, month);
    }
};

// A database without a password, filled by a create function that takes the database alone. The
// month database does not fit here, since its create function also needs a date.
struct PlainDb
{
    QTemporaryDir dir;
    kb::Database db;

    explicit PlainDb(void (*create)(kb::Database &))
    {
        db.open(dir.path() + QStringLiteral("/x.mdb"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        create(db);
    }
};

// PRAGMA table_info rows: cid, name, type, notnull, dflt_value, pk.
kb::Statement tableInfo(kb::Database &db, const QString &table)
{
    QString quoted = table;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return db.prepare(QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted));
}

// Returns the column names in the order of their definition, taken from field 1 of each row.
// SQLite gives no rows for an unknown table, so a missing table yields an empty list and shows up
// as a mismatch, not as an error.
QStringList storedColumns(kb::Database &db, const QString &table)
{
    QStringList names;
    kb::Statement st = tableInfo(db, table);
    while (st.step())
        names.append(st.text(1));
    return names;
}

// Returns the type as written in the table's definition, not the storage class of a value. The
// result is empty when the table or the column does not exist, so a comparison with a real type
// name fails.
QString declaredType(kb::Database &db, const QString &table, const QString &column)
{
    kb::Statement st = tableInfo(db, table);
    while (st.step())
        if (st.text(1) == column)
            return st.text(2);
    return QString();
}

// Lists what sqlite_master calls tables. SQLite's own sqlite_sequence would be among them if a
// table used AUTOINCREMENT, and expectLayout would then report it as lacking a layout.
QStringList tablesOf(kb::Database &db)
{
    QStringList names;
    kb::Statement st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    while (st.step())
        names.append(st.text(0));
    return names;
}

// Compares names and order together, so two swapped columns fail just as a missing one does. With
// onlyThese the check also runs the other way, and a stored table that the list does not name is a
// failure.
void expectLayout(kb::Database &db, const QList<kb::schema::TableColumns> &expected, bool onlyThese)
{
    // Collected while the layouts are compared, so that the second pass can tell which stored
    // tables were expected.
    QSet<QString> named;
    for (const auto &t : expected) {
        SCOPED_TRACE(t.table.toStdString());
        named.insert(t.table);
        EXPECT_EQ(storedColumns(db, t.table), t.columns);
    }
    if (onlyThese) {
        for (const QString &table : tablesOf(db))
            EXPECT_TRUE(named.contains(table)) << "table without a layout: " << table.toStdString();
    }
}

TEST(SchemaLayout, everyTableHasTheColumnsOfItsDefinitionInOrder)
{
    MonthDb month(QDate(2024, 10, 1));
    expectLayout(month.db, kb::schema::monthTableColumns(), true);

    PlainDb work(kb::schema::createWorkTemplate);
    // False here: the work template may hold tables that its list does not name, while the other
    // three databases may not.
    expectLayout(work.db, kb::schema::workTableColumns(), false);

    PlainDb style(kb::schema::createFormStyleDatabase);
    expectLayout(style.db, kb::schema::formStyleTableColumns(), true);

    PlainDb postal(kb::schema::createPostalDatabase);
    expectLayout(postal.db, kb::schema::postalTableColumns(), true);
}

// Checks the schema's column lists against fixed numbers without creating a database. The layout
// test ties those lists to the stored tables, so the two together catch a column added to or
// dropped from both the list and the definition.
TEST(SchemaLayout, positionalTablesHaveTheirFixedWidths)
{
    const QHash<QString, int> widths = {
        {"E_受療者票", 65},          {"E_受療者票（保険証）", 31}, {"E_受療者票（人体図）", 29},
        {"E_受療者票（施術）", 125}, {"E_受療者票（往療順）", 63}, {"M_機関", 56},
        {"M_主治者", 6},             {"R_レセプト", 153},          {"R_施術録（表面）", 71},
        {"R_レセプト（状態記入書）", 48}, {"R_同意書", 36},        {"W_期末繰越（同意要加療日）", 12},
        {"W_期末繰越（満年齢）", 11}, {"W_月度切替", 3},
        {"R_M主治者", 6},
    };
    // A table in neither list is read back as 0 and fails. If a name stood in both lists, the
    // width from the work list would replace the one from the month list.
    QHash<QString, int> found;
    for (const auto *list : {&kb::schema::monthTableColumns(), &kb::schema::workTableColumns()})
        for (const auto &t : *list)
            found.insert(t.table, int(t.columns.size()));
    for (auto it = widths.begin(); it != widths.end(); ++it)
        EXPECT_EQ(found.value(it.key()), it.value()) << it.key().toStdString();
}

// Compares the declared type as exact text. SQLite derives a column's affinity from this text, so
// a changed type name can alter how values are stored.
TEST(SchemaLayout, moneyDatesAndDistancesHaveTheirDeclaredTypes)
{
    MonthDb month(QDate(2024, 10, 1));
    struct Case { const char *table, *column, *type; };
    const Case cases[] = {
        {"M_管理", "月度", "DATE"},
        {"M_管理", "施術報告書交付料", "CURRENCY"},
        {"M_管理", "特別会費率", "SINGLE"},
        {"M_マッサージ料金", "訪問3", "CURRENCY"},
        {"M_鍼灸料金", "術数", "CURRENCY"},
        {"M_往療料金", "開始距離", "DOUBLE"},
        {"M_往療料金", "特別地域加算", "INTEGER"},
        {"E_受療者票", "集計月度", "DATE"},
        {"E_受療者票", "施術所距離", "DOUBLE"},
        {"E_受療者票", "（まる福）自己負担額", "CURRENCY"},
        {"E_往療", "距離", "DOUBLE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(declaredType(month.db, c.table, c.column), QString::fromUtf8(c.type)) << c.table << "." << c.column;
}

TEST(SchemaStoredForms, datesAndMoneyRoundTripExactly)
{
    MonthDb month(QDate(2024, 10, 1));
    // The control row's month is stored as the text yyyy-MM-dd.
    EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT 月度 FROM [M_管理]"))->toString(), QStringLiteral("2024-10-01"));
    // A DATE column has numeric affinity in SQLite, but text such as 2024-10-01 is no well-formed
    // number and so stays text. This guards against dates being stored as numbers.
    EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT typeof(月度) FROM [M_管理]"))->toString(), QStringLiteral("text"));

    // Whole and raw amounts are mixed, with zero and the raw step just below it. The dates include
    // a leap day. Amounts and dates are paired by index, so a new entry needs one in both arrays
    // and a higher loop bound.
    const Money amounts[] = {Money::fromYen(480), Money::fromRaw(12345678), Money::fromRaw(-1), Money::fromYen(0)};
    const QDate dates[] = {QDate(2024, 2, 29), QDate(1926, 12, 25), QDate(2099, 12, 31), QDate(2019, 5, 1)};
    for (int i = 0; i < 4; ++i) {
        // Has no WHERE, as the table holds a single control row. Each round overwrites the values
        // of the one before.
        month.db.exec(QStringLiteral("UPDATE [M_管理] SET 施術報告書交付料 = ?, 月度 = ?"), amounts[i], dates[i]);
        kb::Statement st = month.db.prepare(QStringLiteral("SELECT 施術報告書交付料, 月度, typeof(施術報告書交付料) FROM [M_管理]"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.money(0), amounts[i]) << amounts[i].toString().toStdString();
        EXPECT_EQ(st.date(1), dates[i]);
        // Whole amounts are stored as integers.
        EXPECT_EQ(st.text(2) == QLatin1String("integer"), !amounts[i].hasFraction());
    }
}

// One price check: the month to build, a query that yields a single value, and the number expected
// from it.
struct FeeCase
{
    QDate month;
    const char *sql; // one value
    // Some cases put a plain number here and not a price: BaseDistance expects 4 or 16. The
    // comparison treats both alike.
    int yen;
};

class FeeTablePeriods : public ::testing::TestWithParam<FeeCase>
{
};

// Builds a whole month database for each case, reads the one value and then counts the rows of the
// three fee tables, so that a period with missing or doubled rows fails even where the price asked
// for is right.
TEST_P(FeeTablePeriods, holdThePricesOfTheMonthsPeriod)
{
    const FeeCase &c = GetParam();
    MonthDb month(c.month);
    const auto value = month.db.scalar(QString::fromUtf8(c.sql));
    // Stops the case when the query finds no row, because the next line dereferences the value.
    ASSERT_TRUE(value.has_value()) << c.sql;
    // Both sides are turned into Money, so it makes no difference whether the file holds the
    // number as an integer or as a real.
    EXPECT_EQ(Money::fromDouble(value->toDouble()), Money::fromYen(c.yen)) << c.sql;
    // Ten rows are five area counts for each of the two 料金FLG values. The four rows in each of the
    // next two tables are two rows for each value in the same way.
    EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_マッサージ料金]"))->toInt(), 10);
    EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_鍼灸料金]"))->toInt(), 4);
    EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_往療料金]"))->toInt(), 4);
}

// 料金FLG 0 selects the ordinary prices and 1 those for workers' compensation. Asking for three
// areas shows how the row is made up: in 2024/10 the clinic price is 3 x 450 = 1350 and the first
// visit price 1350 + 2300 = 3650.
const char MassageVisit1[] = "SELECT 訪問1 FROM [M_マッサージ料金] WHERE 料金FLG=0 AND 部位数=3";
const char MassageClinic[] = "SELECT 通所 FROM [M_マッサージ料金] WHERE 料金FLG=0 AND 部位数=3";
const char MassageHot[] = "SELECT 温罨料金 FROM [M_マッサージ料金] WHERE 料金FLG=0 AND 部位数=5";
// The workers' compensation price does not grow with the areas: for two areas in 2025/03 it is
// still 3000 + 180 = 3180.
const char WcMassageVisit4[] = "SELECT 訪問4 FROM [M_マッサージ料金] WHERE 料金FLG=1 AND 部位数=2";
const char AcuFirst[] = "SELECT 初回料金 FROM [M_鍼灸料金] WHERE 料金FLG=0 AND 術数=1";
const char WcAcuVisit1[] = "SELECT 訪問1 FROM [M_鍼灸料金] WHERE 料金FLG=1 AND 術数=2";
const char VisitFar[] = "SELECT 往療料金 FROM [M_往療料金] WHERE 料金FLG=0 AND 料金ID=2";
const char WcVisitFar[] = "SELECT 往療料金 FROM [M_往療料金] WHERE 料金FLG=1 AND 料金ID=2";
// Reads a 料金FLG 1 row although the name lacks the Wc of the others. The flag matters from 2024/10
// on, when the addition is 300 here but 250 in the 料金FLG 0 rows.
const char SpecialArea[] = "SELECT 特別地域加算 FROM [M_往療料金] WHERE 料金FLG=1 AND 料金ID=1";
const char BaseDistance[] = "SELECT 往療基準距離 FROM [M_管理]";
const char ReportFee[] = "SELECT 施術報告書交付料 FROM [M_管理]";

// The months lie mostly next to a price change, so a revision applied a month early or late fails.
// VisitFar, for example, is 2550 in 2024/05 and 2024/06 and 2300 in 2024/10.
INSTANTIATE_TEST_SUITE_P(
    Periods, FeeTablePeriods,
    ::testing::Values(
        // Before 2024/06: one price per row in 通所 and every visit column.
        FeeCase{QDate(2024, 5, 1), MassageClinic, 1050}, FeeCase{QDate(2024, 5, 1), MassageVisit1, 1050},
        FeeCase{QDate(2023, 1, 1), MassageHot, 125}, FeeCase{QDate(2024, 5, 1), AcuFirst, 1780},
        FeeCase{QDate(2024, 5, 1), WcAcuVisit1, 4070}, FeeCase{QDate(2024, 5, 1), VisitFar, 2550},
        FeeCase{QDate(2024, 5, 1), WcVisitFar, 3060}, FeeCase{QDate(2024, 5, 1), BaseDistance, 4},
        FeeCase{QDate(2024, 5, 1), ReportFee, 480}, FeeCase{QDate(2021, 1, 1), ReportFee, 460},
        // 2024/06 to 2024/09: visit prices equal the clinic price.
        FeeCase{QDate(2024, 6, 1), MassageVisit1, 1350}, FeeCase{QDate(2024, 9, 1), MassageHot, 180},
        FeeCase{QDate(2024, 9, 1), WcMassageVisit4, 2940}, FeeCase{QDate(2024, 6, 1), AcuFirst, 1950},
        FeeCase{QDate(2024, 6, 1), VisitFar, 2550}, FeeCase{QDate(2024, 9, 1), WcVisitFar, 2760},
        FeeCase{QDate(2024, 9, 1), SpecialArea, 0}, FeeCase{QDate(2024, 9, 1), BaseDistance, 4},
        // From 2024/10: visit-count prices.
        FeeCase{QDate(2024, 10, 1), MassageClinic, 1350}, FeeCase{QDate(2024, 10, 1), MassageVisit1, 3650},
        FeeCase{QDate(2025, 3, 1), WcMassageVisit4, 3180}, FeeCase{QDate(2024, 10, 1), WcAcuVisit1, 6990},
        FeeCase{QDate(2024, 10, 1), VisitFar, 2300}, FeeCase{QDate(2024, 10, 1), SpecialArea, 300},
        FeeCase{QDate(2024, 10, 1), BaseDistance, 16}, FeeCase{QDate(2026, 1, 1), ReportFee, 480}));

// Every fee row of one 料金FLG in a month database of one period, whole yen.
struct PeriodRows
{
    int yyyymm;
    int flag;
    // Index 0 is 初回料金, 1 is 通所, 2 to 5 are the visits and 6 to 8 the add-ons. The query puts 部位数
    // in front, so index i is read from result column i + 1.
    std::array<int, 9> massage1;    // 部位数 1: 初回料金, 通所, 訪問1..4, 変形徒手料金, 温罨料金, 温電料金
    // Clinic prices are given for one and five areas. For two to four areas the test checks the
    // distance of the visit prices from the clinic price, and the other columns.
    int massage5;                   // 部位数 5: 通所
    std::array<int, 7> acu1;        // 術数 1: 初回料金, 通所, 訪問1..4, 電療料金
    std::array<int, 7> acu2;        // 術数 2
    // The third number is shared by both distance bands.
    std::array<int, 3> bands;       // 往療料金 of 料金ID 1 and 2, 特別地域加算
    // The second number is multiplied by the number of limbs: 790 becomes 3160 for four limbs. The
    // first is the same for each of the four rows.
    std::array<int, 2> oldDeformity; // M_変形徒手料金: 初回料金, 料金 per limb
};

class FeeRowsByPeriod : public ::testing::TestWithParam<PeriodRows>
{
};

// Reads the four fee tables for one flag, each ordered by its key so that rows can be matched with
// expectations by position. After each table the row count is checked, so neither a missing nor an
// extra row passes.
TEST_P(FeeRowsByPeriod, holdThatPeriodsPricesForTheFeeSet)
{
    const PeriodRows &c = GetParam();
    // 202410 splits into the year 2024 and the month 10. The day is always the first.
    MonthDb month(QDate(c.yyyymm / 100, c.yyyymm % 100, 1));
    auto yen = [](int amount) { return Money::fromYen(amount); };

    kb::Statement massage = month.db.prepare(QStringLiteral(
        "SELECT 部位数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 変形徒手料金, 温罨料金, 温電料金"
        " FROM [M_マッサージ料金] WHERE 料金FLG=? ORDER BY 部位数"));
    massage.bind(1, c.flag);
    // Counts the rows and also serves as the 部位数 expected next, so a gap or a duplicate in the
    // sequence 1 to 5 fails at the row where it occurs.
    int areas = 0;
    while (massage.step()) {
        ++areas;
        SCOPED_TRACE(areas);
        EXPECT_EQ(massage.integer(0), areas);
        // Base for the visit prices of this row. With 202410 and flag 0, visit 1 must lie 2750 -
        // 450 = 2300 above it, so the five-area row with 2250 needs 4550.
        const Money clinic = massage.money(2);
        if (areas == 1) {
            EXPECT_EQ(clinic, yen(c.massage1[1]));
        } else if (areas == 5) {
            EXPECT_EQ(clinic, yen(c.massage5));
        }
        // A visit price is the clinic price plus an amount that depends on the group alone.
        for (int g = 1; g <= 4; ++g)
            EXPECT_EQ(massage.money(2 + g) - clinic, yen(c.massage1[std::size_t(1 + g)] - c.massage1[1])) << "訪問" << g;
        // The first-time price and the add-ons do not depend on the number of areas, so each row
        // is held against the values given for one area.
        EXPECT_EQ(massage.money(1), yen(c.massage1[0])) << "初回料金";
        for (int i = 6; i <= 8; ++i)
            EXPECT_EQ(massage.money(1 + i), yen(c.massage1[std::size_t(i)])) << "add-on " << i;
    }
    // Catches a loop that ended early, or never ran because the flag matched no rows.
    EXPECT_EQ(areas, 5);

    kb::Statement acu = month.db.prepare(QStringLiteral(
        "SELECT 術数, 初回料金, 通所, 訪問1, 訪問2, 訪問3, 訪問4, 電療料金 FROM [M_鍼灸料金] WHERE 料金FLG=? ORDER BY 術数"));
    acu.bind(1, c.flag);
    // The order by 術数 pairs the first row with acu1 and the second with acu2. ASSERT leaves the
    // test when a row is missing, before its columns are read.
    for (const auto &expected : {c.acu1, c.acu2}) {
        ASSERT_TRUE(acu.step());
        SCOPED_TRACE(acu.integer(0));
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(acu.money(1 + i), yen(expected[std::size_t(i)])) << "column " << i;
    }
    EXPECT_FALSE(acu.step()) << "two acupuncture rows";

    kb::Statement bands = month.db.prepare(QStringLiteral(
        "SELECT 料金ID, 往療料金, 特別地域加算 FROM [M_往療料金] WHERE 料金FLG=? ORDER BY 料金ID"));
    bands.bind(1, c.flag);
    // The id runs from 1 and the array from 0, hence the id - 1 for the price. Both rows are
    // compared with the same bands[2].
    for (int id = 1; id <= 2; ++id) {
        ASSERT_TRUE(bands.step());
        EXPECT_EQ(bands.integer(0), id);
        EXPECT_EQ(bands.money(1), yen(c.bands[std::size_t(id - 1)])) << "料金ID " << id;
        EXPECT_EQ(bands.integer(2), c.bands[2]) << "料金ID " << id;
    }
    EXPECT_FALSE(bands.step()) << "two distance bands";

    kb::Statement deformity = month.db.prepare(QStringLiteral(
        "SELECT 肢数, 初回料金, 料金 FROM [M_変形徒手料金] WHERE 料金FLG=? ORDER BY 肢数"));
    deformity.bind(1, c.flag);
    // Requires the limb numbers 1 to 4 without a gap. With a price of 450 per limb, the third row
    // must hold 1350.
    for (int limbs = 1; limbs <= 4; ++limbs) {
        ASSERT_TRUE(deformity.step());
        EXPECT_EQ(deformity.integer(0), limbs);
        EXPECT_EQ(deformity.money(1), yen(c.oldDeformity[0])) << "肢数 " << limbs;
        EXPECT_EQ(deformity.money(2), yen(c.oldDeformity[1] * limbs)) << "肢数 " << limbs;
    }
    EXPECT_FALSE(deformity.step()) << "four limb rows";
}

// Each period appears once for each flag. From 2019/10 to 2024/09 the two entries of a period take
// its first and its last month, so the pair also pins both ends of the period.
INSTANTIATE_TEST_SUITE_P(
    Periods, FeeRowsByPeriod,
    ::testing::Values(
        // Before 2019/10 nothing is on record: the 2019/10 prices stand.
        PeriodRows{201904, 0, {0, 350, 350, 350, 350, 350, 790, 110, 150}, 1750,
                   {1710, 1550, 1550, 1550, 1550, 1550, 34}, {1760, 1590, 1590, 1590, 1590, 1590, 34},
                   {2300, 2550, 0}, {0, 790}},
        PeriodRows{201904, 1, {2910, 2940, 2940, 2940, 2940, 2940, 790, 130, 550}, 2940,
                   {2910, 2940, 2940, 2940, 2940, 2940, 550}, {2910, 4050, 4050, 4050, 4050, 4050, 550},
                   {2760, 3060, 0}, {2910, 790}},
        // 2019/10 to 2020/11.
        PeriodRows{201910, 0, {0, 350, 350, 350, 350, 350, 790, 110, 150}, 1750,
                   {1710, 1550, 1550, 1550, 1550, 1550, 34}, {1760, 1590, 1590, 1590, 1590, 1590, 34},
                   {2300, 2550, 0}, {0, 790}},
        PeriodRows{202011, 1, {2910, 2940, 2940, 2940, 2940, 2940, 790, 130, 550}, 2940,
                   {2910, 2940, 2940, 2940, 2940, 2940, 550}, {2910, 4050, 4050, 4050, 4050, 4050, 550},
                   {2760, 3060, 0}, {2910, 790}},
        // 2020/12 to 2021/01: ordinary revised, workers' compensation as before.
        PeriodRows{202012, 0, {0, 350, 350, 350, 350, 350, 450, 110, 150}, 1750,
                   {1770, 1550, 1550, 1550, 1550, 1550, 34}, {1850, 1610, 1610, 1610, 1610, 1610, 34},
                   {2300, 2550, 0}, {0, 450}},
        PeriodRows{202101, 1, {2910, 2940, 2940, 2940, 2940, 2940, 790, 130, 550}, 2940,
                   {2910, 2940, 2940, 2940, 2940, 2940, 550}, {2910, 4050, 4050, 4050, 4050, 4050, 550},
                   {2760, 3060, 0}, {2910, 790}},
        // 2021/02 to 2022/05: workers' compensation revised.
        PeriodRows{202205, 0, {0, 350, 350, 350, 350, 350, 450, 110, 150}, 1750,
                   {1770, 1550, 1550, 1550, 1550, 1550, 34}, {1850, 1610, 1610, 1610, 1610, 1610, 34},
                   {2300, 2550, 0}, {0, 450}},
        PeriodRows{202102, 1, {2970, 2940, 2940, 2940, 2940, 2940, 450, 130, 550}, 2940,
                   {2970, 2940, 2940, 2940, 2940, 2940, 550}, {2970, 4070, 4070, 4070, 4070, 4070, 550},
                   {2760, 3060, 0}, {0, 450}},
        // 2022/06 to 2022/09: ordinary revised.
        PeriodRows{202206, 0, {0, 350, 350, 350, 350, 350, 450, 125, 160}, 1750,
                   {1780, 1550, 1550, 1550, 1550, 1550, 34}, {1860, 1610, 1610, 1610, 1610, 1610, 34},
                   {2300, 2550, 0}, {0, 450}},
        PeriodRows{202209, 1, {2970, 2940, 2940, 2940, 2940, 2940, 450, 130, 550}, 2940,
                   {2970, 2940, 2940, 2940, 2940, 2940, 550}, {2970, 4070, 4070, 4070, 4070, 4070, 550},
                   {2760, 3060, 0}, {0, 450}},
        // 2022/10 to 2024/05: workers' compensation revised.
        PeriodRows{202405, 0, {0, 350, 350, 350, 350, 350, 450, 125, 160}, 1750,
                   {1780, 1550, 1550, 1550, 1550, 1550, 34}, {1860, 1610, 1610, 1610, 1610, 1610, 34},
                   {2300, 2550, 0}, {0, 450}},
        PeriodRows{202210, 1, {2980, 2940, 2940, 2940, 2940, 2940, 450, 150, 550}, 2940,
                   {2980, 2940, 2940, 2940, 2940, 2940, 550}, {2980, 4070, 4070, 4070, 4070, 4070, 550},
                   {2760, 3060, 0}, {0, 450}},
        // 2024/06 to 2024/09: visit prices equal the clinic price; the older
        // deformity table keeps its 2022/10 rows.
        PeriodRows{202406, 0, {0, 450, 450, 450, 450, 450, 470, 180, 300}, 2250,
                   {1950, 1610, 1610, 1610, 1610, 1610, 100}, {2230, 1770, 1770, 1770, 1770, 1770, 100},
                   {2300, 2550, 0}, {0, 450}},
        PeriodRows{202409, 1, {2980, 2940, 2940, 2940, 2940, 2940, 470, 550, 550}, 2940,
                   {2980, 2940, 2940, 2940, 2940, 2940, 550}, {2980, 4070, 4070, 4070, 4070, 4070, 550},
                   {2760, 2760, 0}, {0, 450}},
        // From 2024/10: visit-count prices.
        PeriodRows{202410, 0, {0, 450, 2750, 1600, 910, 600, 470, 180, 300}, 2250,
                   {1950, 1610, 3910, 2760, 2070, 1760, 100}, {2230, 1770, 4070, 2920, 2230, 1920, 100},
                   {2300, 2300, 250}, {0, 450}},
        PeriodRows{202503, 1, {0, 3000, 5760, 4380, 3550, 3180, 470, 205, 553}, 3000,
                   {3150, 3000, 5760, 4380, 3550, 3180, 553}, {3350, 4230, 6990, 5610, 4780, 4410, 553},
                   {2760, 2760, 300}, {0, 450}}),
    [](const ::testing::TestParamInfo<PeriodRows> &info) {
        // Gives names such as 202410_flag0. GoogleTest needs these to be unique and made of
        // letters, digits and underscores, so a month and flag may appear together only once in
        // the table.
        return std::to_string(info.param.yyyymm) + "_flag" + std::to_string(info.param.flag);
    });

// Checks the choice of period alone, without a database, using the first and last day of the
// periods. The day in 2030 shows that the latest period has no end.
TEST(FeePeriodBoundaries, aRevisionTakesEffectInItsOwnMonth)
{
    using kb::schema::PricePeriod;
    using kb::schema::pricePeriodOf;
    struct Case { QDate month; PricePeriod period; };
    const Case cases[] = {
        {QDate(2019, 4, 1), PricePeriod::Before202012},  {QDate(2020, 11, 30), PricePeriod::Before202012},
        {QDate(2020, 12, 1), PricePeriod::From202012},   {QDate(2021, 1, 31), PricePeriod::From202012},
        {QDate(2021, 2, 1), PricePeriod::From202102},    {QDate(2022, 5, 31), PricePeriod::From202102},
        {QDate(2022, 6, 1), PricePeriod::From202206},    {QDate(2022, 9, 30), PricePeriod::From202206},
        {QDate(2022, 10, 1), PricePeriod::From202210},   {QDate(2024, 5, 31), PricePeriod::From202210},
        {QDate(2024, 6, 1), PricePeriod::From202406},    {QDate(2024, 9, 30), PricePeriod::From202406},
        {QDate(2024, 10, 1), PricePeriod::From202410},   {QDate(2030, 1, 1), PricePeriod::From202410},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pricePeriodOf(c.month), c.period) << c.month.toString(Qt::ISODate).toStdString();

}

// Covers the change of era between 2019/04 and 2019/05 and the change of 特別会費率 from 2.0 to 2.5 by
// 2019/07, comparing the control row with the 使用FLG values of the era table.
TEST(SchemaControlRow, takesTheValuesTheUpdatesLeaveForTheMonth)
{
    // reiwaUse and heiseiUse are the 使用FLG of era codes 5 and 4. The era in force has 1 and the
    // other 2, so the two swap between 2019/04 and 2019/05.
    struct Case { QDate month; int era; double rate; int reiwaUse; int heiseiUse; };
    const Case cases[] = {
        {QDate(2019, 4, 1), 4, 2.0, 2, 1},
        {QDate(2019, 5, 1), 5, 2.0, 1, 2},
        {QDate(2019, 7, 1), 5, 2.5, 1, 2},
        {QDate(2024, 10, 15), 5, 2.5, 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.month.toString(Qt::ISODate).toStdString());
        MonthDb month(c.month);
        kb::Statement st = month.db.prepare(QStringLiteral("SELECT 年号ｺｰﾄﾞ, 特別会費率, 月度, 最大距離, 県番号 FROM [M_管理]"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), c.era);
        EXPECT_DOUBLE_EQ(st.real(1), c.rate);
        // The stored month is always a first day: the case of 2024/10/15 must give 2024-10-01.
        EXPECT_EQ(st.date(2), QDate(c.month.year(), c.month.month(), 1));
        EXPECT_GT(st.integer(3), 0);
        // Only the length is checked, so a number below 10 has to keep its leading zero.
        EXPECT_EQ(st.text(4).size(), 2);
        EXPECT_FALSE(st.step()) << "one control row";
        EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT 使用FLG FROM [M_年号] WHERE 年号ｺｰﾄﾞ=5"))->toInt(), c.reiwaUse);
        EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT 使用FLG FROM [M_年号] WHERE 年号ｺｰﾄﾞ=4"))->toInt(), c.heiseiUse);
        // Era 3 keeps its 3 in each of the months tried, on either side of the change of era.
        EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT 使用FLG FROM [M_年号] WHERE 年号ｺｰﾄﾞ=3"))->toInt(), 3);
        // This is the year before the era's first, so that adding the era's year gives the Western
        // one: 2018 + 6 = 2024.
        EXPECT_EQ(month.db.scalar(QStringLiteral("SELECT 開始西暦 FROM [M_年号] WHERE 年号ｺｰﾄﾞ=5"))->toInt(), 2018);
    }
}

TEST(SchemaSeedRows, giveTheMastersAPracticeNeeds)
{
    MonthDb month(QDate(2024, 10, 1));
    // A query without a row gives an empty QVariant, read as 0 or an empty string. The expectation
    // then fails, where dereferencing an empty optional would be undefined.
    auto scalar = [&](const char *sql) { return month.db.scalar(QString::fromUtf8(sql)).value_or(QVariant()); };
    EXPECT_EQ(scalar("SELECT 続柄名 FROM [M_続柄] WHERE 続柄ｺｰﾄﾞ=7").toString(), QStringLiteral("家族"));
    EXPECT_EQ(scalar("SELECT 続柄名 FROM [M_続柄] WHERE 続柄ｺｰﾄﾞ=1").toString(), QStringLiteral("本人"));
    // The inner query sorts by code before the names are joined, so one string checks the names,
    // their number and their order.
    EXPECT_EQ(scalar("SELECT group_concat(鍼灸施術名, '|') FROM (SELECT 鍼灸施術名 FROM [M_鍼灸施術] ORDER BY 鍼灸施術ｺｰﾄﾞ)").toString(),
              QStringLiteral("鍼|灸|鍼・灸"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM [M_年号]").toInt(), 5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM [M_往療理由]").toInt() > 0, true);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM [M_傷病]").toInt() > 5, true);

    // Codes 1 to 7 are the claim families; their 保険制度 names a form-style column.
    const QStringList styleColumns = kb::schema::formStyleTableColumns().first().columns;
    kb::Statement st = month.db.prepare(QStringLiteral(
        "SELECT 保険種別ｺｰﾄﾞ, 保険種別名, 保険制度, 老人保健FLG, ﾚｾﾌﾟﾄ表面 FROM [M_保険種別] WHERE 保険種別ｺｰﾄﾞ BETWEEN 1 AND 7 ORDER BY 1"));
    // Doubles as the code expected next, so the codes have to run from 1 to 7 without a gap.
    int n = 0;
    while (st.step()) {
        ++n;
        EXPECT_EQ(st.integer(0), n);
        // The text in 保険制度 is used as a column name of the form-style table, so renaming a column
        // there without changing these rows fails here.
        EXPECT_TRUE(styleColumns.contains(st.text(2))) << st.text(2).toStdString();
        EXPECT_NE(st.text(4), QStringLiteral("×"));
        // The flag has to be 1 for 後期高齢者 and 0 for the other six, so a flag set on a wrong row is
        // caught too.
        EXPECT_EQ(st.integer(3), st.text(1) == QStringLiteral("後期高齢者") ? 1 : 0);
    }
    EXPECT_EQ(n, 7);
    // Ties 料金FLG 1, which selects the second set of fee rows, to the insurance type 労災.
    EXPECT_EQ(scalar("SELECT 料金FLG FROM [M_保険種別] WHERE 保険種別名='労災'").toInt(), 1);
}

// Writes a month database, then tries it as raw bytes, with a wrong password, with none and with
// the right one.
TEST(SchemaPassword, theMonthDatabaseCannotBeReadWithoutIt)
{
    QString path;
    QTemporaryDir dir;
    {
        // Lives in a block of its own so that the object is destroyed before the file is read and
        // opened again below. The path and the folder are declared outside, as they must outlast
        // it.
        kb::Database db;
        path = dir.path() + QStringLiteral("/ケルボラ.dat");
        db.open(path, kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createMonthDatabase(db, QDate(2024, 10, 1));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // An unencrypted SQLite file starts with this text in its 16-byte header, so its absence shows
    // that even the first page is not stored plainly.
    EXPECT_FALSE(file.read(16).startsWith("SQLite format 3")) << "the file is stored encrypted";
    file.close();

    kb::Database wrong;
    EXPECT_FALSE(wrong.tryOpen(path, QStringLiteral("talvin")));
    EXPECT_FALSE(wrong.lastError().isEmpty());

    kb::Database none;
    // Without a password the failure may come when opening or only at the first read, where it may
    // be thrown as DbError. Each of these counts as unreadable, and so does a table that is not
    // found.
    bool readable = false;
    try {
        if (none.tryOpen(path, std::nullopt))
            readable = none.tableExists(QStringLiteral("M_管理"));
    } catch (const kb::DbError &) {
        readable = false;
    }
    EXPECT_FALSE(readable);

    // The counter-check: the same file still opens with the right password, so the refusals above
    // come from the password and not from a damaged file.
    kb::Database right;
    ASSERT_TRUE(right.tryOpen(path, kb::databasePassword())) << right.lastError().toStdString();
    EXPECT_TRUE(right.tableExists(QStringLiteral("M_管理")));
}

// Gives text the encoding the import expects. What encode returns still refers to the encoder, and
// it is turned into a QByteArray by the return, while the encoder exists.
QByteArray shiftJis(const QString &text)
{
    QStringEncoder encoder("Shift_JIS");
    return encoder.encode(text);
}

// Feeds five lines in the national layout and expects three rows, since the last three lines carry
// one town name that was cut inside its brackets.
TEST(SchemaPostal, importsTheNationalFileJoiningSplitTownNames)
{
    QTemporaryDir dir;
    const QString csv = dir.path() + QStringLiteral("/KEN_ALL.CSV");
    const QString lines = QStringLiteral(
        "01101,\"060  \",\"0600000\",\"ﾎｯｶｲﾄﾞｳ\",\"ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ\",\"ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ\",\"北海道\",\"札幌市中央区\",\"以下に掲載がない場合\",0,0,0,0,0,0\r\n"
        "01101,\"064  \",\"0640941\",\"ﾎｯｶｲﾄﾞｳ\",\"ｻｯﾎﾟﾛｼﾁｭｳｵｳｸ\",\"ｱｻﾋｶﾞｵｶ\",\"北海道\",\"札幌市中央区\",\"旭ケ丘\",0,0,1,0,0,0\r\n"
        "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"ｷｮｳﾜ(88-2､271-10､343-2､404-1､427-\",\"北海道\",\"千歳市\",\"協和（８８－２、２７１－１０、３４３－２、４０４－１、４２７－\",1,0,0,0,0,0\r\n"
        "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"3､431-12､443-6､608-2､641-8､814､842-\",\"北海道\",\"千歳市\",\"３、４３１－１２、４４３－６、６０８－２、６４１－８、８１４、８４２－\",1,0,0,0,0,0\r\n"
        "01224,\"066  \",\"0660005\",\"ﾎｯｶｲﾄﾞｳ\",\"ﾁﾄｾｼ\",\"5､1137-3､1392､1657､1752ﾊﾞﾝﾁ)\",\"北海道\",\"千歳市\",\"５、１１３７－３、１３９２、１６５７、１７５２番地）\",1,0,0,0,0,0\r\n");
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(shiftJis(lines));
    f.close();

    PlainDb postal(kb::schema::createPostalDatabase);
    // The sample goes in first so that the count after the import shows whether the old rows were
    // replaced or merely added to.
    kb::schema::installPostalSample(postal.db);
    QString error;
    // The result counts the rows stored, not the lines read: 3 for these five lines.
    EXPECT_EQ(kb::schema::importPostalCsv(postal.db, csv, &error), 3) << error.toStdString();
    EXPECT_EQ(postal.db.scalar(QStringLiteral("SELECT COUNT(*) FROM [M_郵便番号]"))->toInt(), 3) << "the sample is replaced";
    kb::Statement st = postal.db.prepare(QStringLiteral("SELECT 住所, 住所ﾌﾘｶﾞﾅ FROM [M_郵便番号] WHERE 郵便番号 = ?"));
    // The file writes the code as 0640941, while the table holds it with a hyphen after the third
    // digit.
    st.bind(1, QStringLiteral("064-0941"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("北海道札幌市中央区旭ケ丘"));
    EXPECT_EQ(st.text(1), QStringLiteral("ﾎｯｶｲﾄﾞｳｻｯﾎﾟﾛｼﾁｭｳｵｳｸｱｻﾋｶﾞｵｶ")) << "half-width kana kept";
    // SQLite does not accept a new binding while a statement is part-way through its rows, so each
    // lookup resets it first.
    st.reset();
    st.bind(1, QStringLiteral("060-0000"));
    ASSERT_TRUE(st.step());
    // The town text of this line only says that no town is listed. It must not become part of the
    // address, which ends with the city.
    EXPECT_EQ(st.text(0), QStringLiteral("北海道札幌市中央区"));
    st.reset();
    st.bind(1, QStringLiteral("066-0005"));
    ASSERT_TRUE(st.step());
    // Looks at the end and then at the start of the address, so a joined name that lost its first
    // or last part fails.
    EXPECT_TRUE(st.text(0).endsWith(QStringLiteral("１７５２番地）")));
    EXPECT_TRUE(st.text(0).startsWith(QStringLiteral("北海道千歳市協和（８８－２")));
    EXPECT_FALSE(st.step()) << "the split lines make one row";
}

// Runs damaged files against a filled table. Each must give -1 and a message that names the
// reason, and must leave the rows as they were.
TEST(SchemaPostal, refusesAFileThatIsNotTheNationalLayoutAndKeepsTheTable)
{
    QTemporaryDir dir;
    PlainDb postal(kb::schema::createPostalDatabase);
    kb::schema::installPostalSample(postal.db);
    // Joins codes and addresses into one string, so that a changed, added or lost row shows in a
    // single comparison.
    const QString rowsBefore = QStringLiteral("SELECT group_concat(郵便番号 || 住所, '|') FROM [M_郵便番号]");
    const QString before = postal.db.scalar(rowsBefore)->toString();
    // With an empty table the later comparisons would hold whatever the import did.
    ASSERT_FALSE(before.isEmpty());

    // Put in front of most damaged lines, so that the fault is met only after a good line was
    // read. An import that changed the table line by line would be caught by this.
    const QString good = QStringLiteral(
        "13101,\"100  \",\"1000001\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\r\n");
    const QByteArray goodBytes = shiftJis(good);
    // A valid line has 15 fields. Among the damaged ones are a line cut inside a quoted field, a
    // code in full-width digits, lines of 12 and 16 fields and a quote that is never closed.
    const struct
    {
        QByteArray bytes;
        const char *reason; // what the message names
    } cases[] = {
        {"a,b,c\r\n", "line 1"},
        {"", "no postal codes"},
        {"\r\n  \r\n\r\n", "no postal codes"},
        {goodBytes + shiftJis(QStringLiteral("13101,\"100  \",\"1000002\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代")),
         "line 2"},
        {goodBytes + shiftJis(QStringLiteral("13101,\"100  \",\"１０００００２\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0\r\n")),
         "line 2"},
        {goodBytes + shiftJis(QStringLiteral("13101,\"100  \",\"1000002\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0\r\n")),
         "line 2 of"},
        {goodBytes + shiftJis(QStringLiteral("13101,\"100  \",\"1000002\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田\",0,0,0,0,0,0,0\r\n")),
         "line 2 of"},
        {goodBytes + shiftJis(QStringLiteral("13101,\"100  \",\"1000002\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千代田,0,0,0,0,0,0\r\n")),
         "line 2 of"},
        // Cut inside a two-byte character.
        {goodBytes + shiftJis(QStringLiteral("13101,\"100  \",\"1000002\",\"ﾄｳｷｮｳﾄ\",\"ﾁﾖﾀﾞｸ\",\"ﾁﾖﾀﾞ\",\"東京都\",\"千代田区\",\"千")).chopped(1),
         "Shift_JIS"},
    };
    const QString path = dir.path() + QStringLiteral("/KEN_ALL.CSV");
    for (const auto &c : cases) {
        QFile f(path);
        // One path is used for all the cases, and Truncate keeps the end of a longer earlier file
        // from staying behind a shorter one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        // Closing writes out what is still buffered, so the import reads the complete file.
        f.close();
        QString error;
        EXPECT_EQ(kb::schema::importPostalCsv(postal.db, path, &error), -1) << c.reason;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.reason))) << error.toStdString();
        EXPECT_EQ(postal.db.scalar(rowsBefore)->toString(), before) << c.reason;
    }
    QString error;
    // A file that does not exist is refused with the same -1. The text of the message is left open
    // here.
    EXPECT_EQ(kb::schema::importPostalCsv(postal.db, dir.path() + QStringLiteral("/missing.csv"), &error), -1);
    EXPECT_EQ(postal.db.scalar(rowsBefore)->toString(), before);
}

// Selects without a condition, so that a second row would be seen. The single row has to carry the
// ID 0.
TEST(SchemaFormStyle, holdsOneRowWithTheNewClaimForm)
{
    PlainDb style(kb::schema::createFormStyleDatabase);
    kb::Statement st = style.db.prepare(QStringLiteral("SELECT ID, ﾚｾﾌﾟﾄ様式, 国民健保 FROM [M_様式設定]"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 0);
    EXPECT_EQ(st.integer(1), 1);
    EXPECT_EQ(st.integer(2), 0);
    EXPECT_FALSE(st.step());
}

TEST(SchemaDemo, coversTheCasesAPracticeMeets)
{
    // The consent and birthday checks below are worked out from this month. Changing it means
    // recalculating their era years and months.
    const QDate current(2024, 11, 1);
    MonthDb month(current);
    kb::schema::addDemoPractice(month.db, current, current);
    // A missing value counts as 0, so the checks that need a minimum fail on it.
    auto count = [&](const char *sql) { return month.db.scalar(QString::fromUtf8(sql)).value_or(QVariant()).toInt(); };

    EXPECT_GE(count("SELECT COUNT(*) FROM [E_受療者票]"), 30);
    for (const char *table : {"E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（往療順）", "E_受療者票（保険証）", "E_受療者票（人体図）"}) {
        const int rows = month.db.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1] t JOIN [E_受療者票] e USING (患者ID)")
                                             .arg(QString::fromUtf8(table)))->toInt();
        // The join counts the rows that belong to a patient. A patient without a row lowers the
        // number and a second row raises it, so equality means that neither happened, or that the
        // two cancelled out.
        EXPECT_EQ(rows, kb::schema::DemoPatientCount) << table;
    }
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE 施術種別=0"), 5);
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE 施術種別=1"), 5);
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE 保険種別ｺｰﾄﾞ=1"), 3);
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE 保険種別ｺｰﾄﾞ=8"), 0);
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE まる福種別>0"), 2);
    EXPECT_GE(count("SELECT COUNT(DISTINCT 前患家名) FROM [E_往療]"), 3);
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE 往療種別=1"), 5);
    EXPECT_EQ(count("SELECT COUNT(*) FROM [M_機関]"), 1);
    EXPECT_GE(count("SELECT COUNT(*) FROM [M_主治者]"), 3);
    // The control row has to point at the demo institution, the only row in M_機関.
    EXPECT_EQ(count("SELECT 機関ID FROM [M_管理]"), kb::schema::DemoInstitutionId);
    // Consent periods ending in each of the next two months.
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票（傷病等）] WHERE [同意要加療期間年月日_至（年号）]=5 AND [同意要加療期間年月日_至（年）]=6 AND [同意要加療期間年月日_至（月）]=12"), 0);
    // Era 5 counts from 2018, so year 7 is 2025 and year 6, in the check before, is 2024. With the
    // current month 2024/11 these are the two months that follow.
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票（傷病等）] WHERE [同意要加療期間年月日_至（年号）]=5 AND [同意要加療期間年月日_至（年）]=7 AND [同意要加療期間年月日_至（月）]=1"), 0);
    // Birthdays: 65 in 2024/12 is a 1959 birth (昭和34), 75 in 2025/01 a 1950 birth (昭和25).
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE [生年月日（年号）]=3 AND [生年月日（年）]=34 AND [生年月日（月）]=12"), 0);
    // Era 3 counts from 1925: 1925 + 25 = 1950, and 1925 + 34 = 1959 in the check before.
    EXPECT_GT(count("SELECT COUNT(*) FROM [E_受療者票] WHERE [生年月日（年号）]=3 AND [生年月日（年）]=25 AND [生年月日（月）]=1"), 0);
    // No Null left where the programs expect a value.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [E_受療者票（施術）] WHERE 前患家名31 IS NULL OR 施術31 IS NULL"), 0);
    // An empty string or a 0 passes here, as only NULL is counted.
    EXPECT_EQ(count("SELECT COUNT(*) FROM [E_受療者票] WHERE 要介護度 IS NULL OR 福祉施術所名FLG IS NULL"), 0);
}

} // namespace

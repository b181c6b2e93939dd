/*
 * Evaluates SQL expressions through a kb::Database in memory and compares each result with the
 * expected value and its type. The tables of cases feed one parameterised test, which puts the
 * expression behind SELECT and reads the single column. The two tests at the end use databases of
 * their own, because they need rows and a view to run the functions over.
 */
#include "platform/database.h"

#include <gtest/gtest.h>

#include <QVariant>

#include <variant>

namespace {

struct Null {};
using Expected = std::variant<Null, qint64, double, const char *>;

struct Case
{
    const char *expr;
    Expected expected;
};

// GoogleTest prints a failing parameter with this operator; without it the report would show the
// bytes of the struct instead of the expression.
std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.expr;
}

class JetFunctionTest : public ::testing::TestWithParam<Case>
{
protected:
    // Runs once for each instantiation below, since GoogleTest counts Iif/JetFunctionTest and
    // Concat/JetFunctionTest as separate suites. The cases of one instantiation share the
    // connection, so an expression must not change its state.
    static void SetUpTestSuite()
    {
        s_db = new kb::Database;
        s_db->open(QStringLiteral(":memory:"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    }
    static void TearDownTestSuite()
    {
        delete s_db;
        s_db = nullptr;
    }
    static kb::Database *s_db;
};

kb::Database *JetFunctionTest::s_db = nullptr;

TEST_P(JetFunctionTest, Evaluates)
{
    const Case &c = GetParam();
    kb::Statement st = s_db->prepare(QStringLiteral("SELECT ") + QString::fromUtf8(c.expr));
    ASSERT_TRUE(st.step());
    const QVariant v = st.value(0);
    if (std::holds_alternative<Null>(c.expected)) {
        EXPECT_TRUE(st.isNull(0)) << "got " << v.toString().toStdString();
    } else if (auto i = std::get_if<qint64>(&c.expected)) {
        // The type is checked before the value because QVariant converts freely: the text "3"
        // would also pass toLongLong() == 3.
        ASSERT_EQ(v.typeId(), QMetaType::LongLong) << "got " << v.toString().toStdString();
        EXPECT_EQ(v.toLongLong(), *i);
    } else if (auto d = std::get_if<double>(&c.expected)) {
        ASSERT_EQ(v.typeId(), QMetaType::Double) << "got " << v.toString().toStdString();
        EXPECT_DOUBLE_EQ(v.toDouble(), *d);
    } else {
        ASSERT_EQ(v.typeId(), QMetaType::QString) << "got " << v.toString().toStdString();
        EXPECT_EQ(v.toString(), QString::fromUtf8(std::get<const char *>(c.expected)));
    }
}

INSTANTIATE_TEST_SUITE_P(Iif, JetFunctionTest, ::testing::Values(
    Case{"IIF(1, 'a', 'b')", "a"},
    Case{"IIF(-1, 'a', 'b')", "a"},
    Case{"IIF(0, 'a', 'b')", "b"},
    Case{"IIF(NULL, 'a', 'b')", "b"},
    Case{"IIF(0.5, 'a', 'b')", "a"},
    Case{"IIF('0', 'a', 'b')", "b"},
    Case{"IIF('True', 'a', 'b')", "a"},
    Case{"IIF(NULL IS NULL, 0, 5)", qint64(0)},
    Case{"IIF(1, NULL, 'b')", Null{}}));

// Null parts are skipped, but Null parts alone give Null rather than empty text. Reals print in
// short form: 2018 + 3.0 gives "2021", and 0.1 + 0.2 gives "0.3" without the binary remainder.
INSTANTIATE_TEST_SUITE_P(Concat, JetFunctionTest, ::testing::Values(
    Case{"JCAT('a', NULL, 'b')", "ab"},
    Case{"JCAT(NULL, NULL)", Null{}},
    Case{"JCAT(2021, '/', '02')", "2021/02"},
    Case{"JCAT(2018 + 3.0, '/')", "2021/"},
    Case{"JCAT(1.5, 'x')", "1.5x"},
    Case{"JCAT(0.1 + 0.2)", "0.3"},
    Case{"JCAT(-7, NULL)", "-7"},
    Case{"CSTR(12.0)", "12"},
    Case{"CSTR(NULL)", Null{}}));

// Reads the number at the start of the text, passing over spaces, and gives 0 if there is none. A
// whole result is an integer even from exponent form; &H1F is 16 + 15 = 31.
INSTANTIATE_TEST_SUITE_P(Val, JetFunctionTest, ::testing::Values(
    Case{"VAL('3')", qint64(3)},
    Case{"VAL(' 1 2 3 ')", qint64(123)},
    Case{"VAL('12.50abc')", 12.5},
    Case{"VAL('abc')", qint64(0)},
    Case{"VAL('')", qint64(0)},
    Case{"VAL('-4')", qint64(-4)},
    Case{"VAL('1e3x')", qint64(1000)},
    Case{"VAL('&H1F')", qint64(31)},
    Case{"VAL(NULL)", Null{}},
    Case{"VAL(7)", qint64(7)},
    Case{"2018 + VAL('3')", qint64(2021)}));

// Zeros in the pattern pad but never cut digits, and halves round away from zero. Rounding comes
// before grouping, so 999.6 becomes 1,000. Literal text does not interrupt the digit places:
// '0.0"/"0' has two decimals, so 1.25 prints as 1.2/5 unrounded. A quoted semicolon does not end a
// section, and a pattern without digit places prints only its text. For '0%', 1e307 times 100
// exceeds the range of a double.
INSTANTIATE_TEST_SUITE_P(FormatNumbers, JetFunctionTest, ::testing::Values(
    Case{"FORMAT(5, '00')", "05"},
    Case{"FORMAT('5', '00')", "05"},
    Case{"FORMAT(123, '00')", "123"},
    Case{"FORMAT(7, '000')", "007"},
    Case{"FORMAT(42, '0000')", "0042"},
    Case{"FORMAT(0, '0')", "0"},
    Case{"FORMAT(2.5, '0')", "3"},
    Case{"FORMAT(0.25, '0.0')", "0.3"},
    Case{"FORMAT(1.05, '0.0')", "1.1"},
    Case{"FORMAT(3, '0.0')", "3.0"},
    Case{"FORMAT(-5, '00')", "-05"},
    Case{"FORMAT(0, '###0')", "0"},
    Case{"FORMAT(1234567, '#,##0')", "1,234,567"},
    Case{"FORMAT(999.6, '#,##0')", "1,000"},
    Case{"FORMAT(12, '#,##0')", "12"},
    Case{"FORMAT('abc', '00')", "abc"},
    Case{"FORMAT('', '00')", ""},
    Case{"FORMAT(NULL, '00')", Null{}},
    Case{"FORMAT(5, NULL)", "5"},
    // Not finite, or overflowing on the way (the % scaling): Null, never a crash.
    Case{"FORMAT(1e999, '0.00')", Null{}},
    Case{"FORMAT(-1e999, '#,##0')", Null{}},
    Case{"FORMAT(1e999, 'yyyy')", Null{}},
    Case{"FORMAT(1e999)", Null{}},
    Case{"FORMAT('1e307', '0%')", Null{}},
    Case{"FORMAT(0.125, '0.0%')", "12.5%"},
    Case{"LENGTH(FORMAT(1e300, '0'))", qint64(301)},
    Case{"FORMAT(1e20, '#,##0')", "100,000,000,000,000,000,000"},
    // Text in quotes and after a backslash prints as it stands, letters included.
    Case{"FORMAT(1234.5, '#,##0 \"m\"')", "1,235 m"},
    Case{"FORMAT(1234.5, '\"No.\"0')", "No.1235"},
    Case{"FORMAT(5, '0\\d')", "5d"},
    Case{"FORMAT(5, '\"%\"0')", "%5"},
    Case{"FORMAT(5, '\"a;b\"0;x')", "a;b5"},
    Case{"FORMAT(5, '\"0\"0')", "05"},
    Case{"FORMAT(1234, '00\"-\"00')", "12-34"},
    Case{"FORMAT(1.25, '0.0\"/\"0')", "1.2/5"},
    Case{"FORMAT(5, '\"yen\"')", "yen"},
    Case{"FORMAT('2024-03-05', '\"day \"d')", "day 5"}));

// Dates are read with or without padding, and a plain number is taken as a count of days, 43586
// being 2019/05/01. Text that is no date passes through unchanged.
INSTANTIATE_TEST_SUITE_P(FormatDates, JetFunctionTest, ::testing::Values(
    Case{"FORMAT('2024-03-05', 'yyyy/mm/dd')", "2024/03/05"},
    Case{"FORMAT('2024/3/5', 'yyyymm')", "202403"},
    Case{"FORMAT('2024-03-05', 'mm')", "03"},
    Case{"FORMAT('2024-03-05', 'dd')", "05"},
    Case{"FORMAT('2024-03-05', 'yyyy')", "2024"},
    Case{"FORMAT('2024-03-05 10:20:00', 'yyyy/mm/dd')", "2024/03/05"},
    Case{"FORMAT(43586, 'yyyy/mm/dd')", "2019/05/01"},
    Case{"FORMAT('not a date', 'yyyy')", "not a date"}));

// The answer is -1 or 0, never Null, even for a Null argument. The day must exist in the calendar
// and the year may not be a single digit. A bare number is refused here although FORMAT takes it
// as a date. CDATE gives Null for a day that does not exist.
INSTANTIATE_TEST_SUITE_P(IsDate, JetFunctionTest, ::testing::Values(
    Case{"ISDATE('2021/02/28')", qint64(-1)},
    Case{"ISDATE('2021/2/8')", qint64(-1)},
    Case{"ISDATE('2024-02-29')", qint64(-1)},
    Case{"ISDATE('2023/02/29')", qint64(0)},
    Case{"ISDATE('2023/02/30')", qint64(0)},
    Case{"ISDATE('2021/13/01')", qint64(0)},
    Case{"ISDATE('3/02/28')", qint64(0)},
    Case{"ISDATE('/02/28')", qint64(0)},
    Case{"ISDATE('2021年2月28日')", qint64(-1)},
    Case{"ISDATE('')", qint64(0)},
    Case{"ISDATE(NULL)", qint64(0)},
    Case{"ISDATE(43586)", qint64(0)},
    Case{"ISDATE(JCAT(2018 + VAL('3'), '/', FORMAT(2, '00'), '/', FORMAT(30, '00'))) = -1", qint64(0)},
    Case{"CDATE('2021/2/8')", "2021-02-08"},
    Case{"CDATE('2021/2/30')", Null{}}));

// Months and days outside their range carry over: month 13 is January of the next year, day 0 the
// last day of the month before, and day -1 the day before that. Two-digit years are completed, 19
// to 2019 and 89 to 1989.
INSTANTIATE_TEST_SUITE_P(DateSerial, JetFunctionTest, ::testing::Values(
    Case{"DATESERIAL(2024, 3, 5)", "2024-03-05"},
    Case{"DATESERIAL(2024, 13, 1)", "2025-01-01"},
    Case{"DATESERIAL(2024, 0, 1)", "2023-12-01"},
    Case{"DATESERIAL(2024, 3, 0)", "2024-02-29"},
    Case{"DATESERIAL(2023, 3, 0)", "2023-02-28"},
    Case{"DATESERIAL(2024, 1, 32)", "2024-02-01"},
    Case{"DATESERIAL(2024, 1, -1)", "2023-12-30"},
    Case{"DATESERIAL(19, 5, 1)", "2019-05-01"},
    Case{"DATESERIAL(89, 1, 8)", "1989-01-08"},
    Case{"DATESERIAL('2024', '2', '1')", "2024-02-01"},
    Case{"DATESERIAL(NULL, 1, 1)", Null{}},
    Case{"DATESERIAL(2024, 'x', 1)", Null{}},
    Case{"DATESERIAL(10000, 1, 1)", Null{}}));

// Lengths and positions count characters, not UTF-8 bytes, and positions start at 1. A start past
// the end gives empty text, but a start of 0 or a negative length gives Null. LEFT and RIGHT are
// quoted because they are also join keywords in SQL.
INSTANTIATE_TEST_SUITE_P(Strings, JetFunctionTest, ::testing::Values(
    Case{"LEN('自宅：1日')", qint64(5)},
    Case{"LEN(123)", qint64(3)},
    Case{"LEN('')", qint64(0)},
    Case{"LEN(NULL)", Null{}},
    Case{"MID('平成31年', 3)", "31年"},
    Case{"MID('abcdef', 2, 3)", "bcd"},
    Case{"MID('abc', 5, 1)", ""},
    Case{"MID('abc', 0, 1)", Null{}},
    Case{"MID(NULL, 1, 1)", Null{}},
    Case{"MID('abc', NULL)", Null{}},
    Case{"\"LEFT\"('abcdef', 2)", "ab"},
    Case{"\"RIGHT\"('abcdef', 2)", "ef"},
    Case{"\"LEFT\"(NULL, 2)", Null{}},
    Case{"\"RIGHT\"('abc', -1)", Null{}}));

// Halves go to the even neighbour: 2.5 to 2, 3.5 to 4. CINT gives Null for 40000, a size that CLNG
// accepts. ERA_TO_YEAR adds the year within the era to a base chosen by the code: 5 with year 2 is
// 2018 + 2 = 2020.
INSTANTIATE_TEST_SUITE_P(Conversions, JetFunctionTest, ::testing::Values(
    Case{"CINT(2.5)", qint64(2)},
    Case{"CINT(3.5)", qint64(4)},
    Case{"CINT(-2.5)", qint64(-2)},
    Case{"CINT('12')", qint64(12)},
    Case{"CINT(40000)", Null{}},
    Case{"CINT(NULL)", Null{}},
    Case{"CINT('abc')", Null{}},
    Case{"CLNG(40000.5)", qint64(40000)},
    Case{"CLNG(40001.5)", qint64(40002)},
    Case{"NZ(NULL, 0)", qint64(0)},
    Case{"NZ(5, 0)", qint64(5)},
    Case{"NZ(NULL)", ""},
    Case{"ERA_TO_YEAR(5, 2)", qint64(2020)},
    Case{"ERA_TO_YEAR(4, '31')", qint64(2019)},
    Case{"ERA_TO_YEAR(1, 1)", qint64(1868)},
    Case{"ERA_TO_YEAR(9, 1)", Null{}},
    Case{"ERA_TO_YEAR(NULL, 1)", Null{}},
    Case{"ERA_TO_YEAR(3, NULL)", Null{}}));

// The expressions of the consent-expiry view, written with these functions,
// over a row whose era is unknown and over one that is not a calendar date.
TEST(JetFunctionViews, ConsentEndExpression)
{
    kb::Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral(
        "CREATE TABLE t(開始西暦 INTEGER, y TEXT, m INTEGER, d INTEGER);"
        "INSERT INTO t VALUES(2018, '3', 2, 28);"
        "INSERT INTO t VALUES(2018, '3', 2, 30);"
        "INSERT INTO t VALUES(NULL, '3', 2, 28);"));
    // The IIF keeps the sum from becoming Null. Without it the third row's year would be dropped
    // by JCAT, leaving "/02/28"; with it the year is 0 + 3, which gives "3/02/28".
    kb::Statement st = db.prepare(QStringLiteral(
        "SELECT JCAT(IIF(開始西暦 IS NULL, 0, 開始西暦) + VAL(y), '/', FORMAT(m, '00'), '/', FORMAT(d, '00')) AS 要加療日,"
        " ISDATE(JCAT(IIF(開始西暦 IS NULL, 0, 開始西暦) + VAL(y), '/', FORMAT(m, '00'), '/', FORMAT(d, '00'))) AS ok"
        " FROM t ORDER BY rowid"));
    const QStringList texts{QStringLiteral("2021/02/28"), QStringLiteral("2021/02/30"), QStringLiteral("3/02/28")};
    const QList<qint64> flags{-1, 0, 0};
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), texts[i]);
        EXPECT_EQ(st.integer(1), flags[i]);
    }
}

// A stored view formats its integer columns; one row that holds an infinity
// (typing "1e999" into a number field stores one) gives Null there instead of
// ending the program that reads the view.
TEST(JetFunctionViews, NonFiniteRowGivesNull)
{
    kb::Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    // The column's integer affinity turns the text '1e999' into a number, and as no integer fits,
    // it is stored as a real infinity.
    db.execScript(QStringLiteral(
        "CREATE TABLE t(n INTEGER);"
        "INSERT INTO t VALUES(7);"
        "INSERT INTO t VALUES('1e999');"
        "CREATE VIEW v AS SELECT FORMAT(n, '00') AS f FROM t;"));
    kb::Statement st = db.prepare(QStringLiteral("SELECT f FROM v ORDER BY rowid"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("07"));
    ASSERT_TRUE(st.step());
    EXPECT_TRUE(st.isNull(0));
    EXPECT_FALSE(st.step());
}

} // namespace

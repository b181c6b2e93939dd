/*
 * Pins down how report values become text and when a value counts as set. The number cases form a
 * table run through formatReportNumber, the mixed types go through formatReportValue, which picks
 * the date, text or number path, and the last test covers reportValueIsSet. The functions are
 * called directly, so no database, template or application setup is needed.
 */
#include "report/valueformat.h"
#include "platform/money.h"

#include <QDate>

#include <limits>

#include <gtest/gtest.h>

namespace kb {
namespace {

// One row of the number table. The pattern and the expected text are UTF-8 literals, because signs
// such as 円 and △ occur in both.
struct NumberCase
{
    QVariant value;
    const char *pattern;
    const char *expected;
};

TEST(ValueFormat, NumberPatterns)
{
    // Money raw values count ten-thousandths of a yen: raw 123456 is 12.3456 and prints as 12.3
    // with one place. Raw -5000 is -0.5 and rounds away from zero to -1, while raw -4999 is
    // -0.4999, rounds to 0 and therefore takes the third section, here an empty text. The smallest
    // raw value has no positive counterpart in 64 bits, which tests that the sign is removed from
    // the digits and not by negating the number.
    const NumberCase cases[] = {
        {QVariant::fromValue(Money::fromYen(1234567)), "#,##0", "1,234,567"},
        {QVariant::fromValue(Money::fromYen(0)), "#,##0", "0"},
        {QVariant::fromValue(Money::fromYen(0)), "#", ""},
        {QVariant(qint64(-1234)), "#,##0", "-1,234"},
        {QVariant(qint64(999)), "#,##0", "999"},
        {QVariant(qint64(1000)), "#,##0", "1,000"},
        {QVariant(2.5), "0", "3"},
        {QVariant(-2.5), "0", "-3"},
        {QVariant(1.005), "0.00", "1.01"},          // decimal value as written, not its binary neighbour
        {QVariant::fromValue(Money::fromRaw(123456)), "#,##0.0", "12.3"},
        {QVariant::fromValue(Money::fromRaw(5)), "#,##0", "0"},  // 0.0005 yen prints as 0, not -0 or 1
        {QVariant(qint64(5)), "00", "05"},
        {QVariant(qint64(1234)), "#,##0円", "1,234円"},
        {QVariant(qint64(1234)), "¥#,##0", "¥1,234"},
        {QVariant(qint64(0)), "#,##0;-#,##0;\"\"", ""},
        {QVariant(qint64(-5)), "#,##0;△#,##0", "△5"},
        {QVariant(-0.4), "#,##0", "0"},
        {QVariant(QStringLiteral("1500")), "#,##0", "1,500"},
        {QVariant(QStringLiteral("abc")), "#,##0", "abc"},
        {QVariant(999.5), "#,##0", "1,000"},
        {QVariant(0.25), "0.#", "0.3"},
        {QVariant(4.0), "", "4"},
        {QVariant::fromValue(Money::fromRaw(12345)), "", "1.2345"},
        // Money rounds on its exact value, halves away from zero on both sides.
        {QVariant::fromValue(Money::fromRaw(12345000)), "#,##0", "1,235"},
        {QVariant::fromValue(Money::fromRaw(-12345000)), "#,##0", "-1,235"},
        {QVariant::fromValue(Money::fromRaw(-12344999)), "#,##0", "-1,234"},
        {QVariant::fromValue(Money::fromRaw(-12345000)), "#,##0;△#,##0", "△1,235"},
        {QVariant::fromValue(Money::fromRaw(-5000)), "#,##0", "-1"},
        {QVariant::fromValue(Money::fromRaw(-4999)), "#,##0;△#,##0;\"\"", ""},
        {QVariant::fromValue(Money::fromYen(-1234567)), "#,##0円", "-1,234,567円"},
        {QVariant::fromValue(Money::fromRaw(std::numeric_limits<qint64>::min())), "#,##0", "-922,337,203,685,478"},
    };
    // EXPECT lets the loop go on after a mismatch, and the streamed value and pattern tell which
    // row failed.
    for (const NumberCase &c : cases) {
        EXPECT_EQ(formatReportNumber(c.value, QString::fromUtf8(c.pattern)), QString::fromUtf8(c.expected))
            << c.value.toString().toStdString() << " with " << c.pattern;
    }
}

// Follows the order of choices in formatReportValue: a missing value, a date format, a QDate
// without a format, a text without a number format, then numbers.
TEST(ValueFormat, ValuesByType)
{
    EXPECT_EQ(formatReportValue(QVariant(), QString(), QString()), QString());
    EXPECT_EQ(formatReportValue(QDate(2025, 4, 1), QString(), QString()), QStringLiteral("2025/04/01"));
    EXPECT_EQ(formatReportValue(QDate(2025, 4, 1), QString(), QStringLiteral("yyyy年m月d日")),
              QStringLiteral("2025年4月1日"));
    // A stored date text under a date format is read as a date.
    EXPECT_EQ(formatReportValue(QStringLiteral("2025-04-09"), QString(), QStringLiteral("mm/dd")), QStringLiteral("04/09"));
    EXPECT_EQ(formatReportValue(QVariant::fromValue(Money::fromYen(1200)), QString(), QString()), QStringLiteral("1200"));
    // A text without a number pattern is not read as a number, so codes keep their leading zeros.
    EXPECT_EQ(formatReportValue(QStringLiteral("0012"), QString(), QString()), QStringLiteral("0012"));

    // Era formats go through the common era formatter.
    EXPECT_EQ(formatReportValue(QDate(2019, 5, 1), QString(), QStringLiteral("ggg e年m月d日")),
              QStringLiteral("令和 1年5月1日"));
    // 1950 is year 25 of an era whose year 1 is 1926. The stored text has to be read as a date
    // before the era can be worked out.
    EXPECT_EQ(formatReportValue(QStringLiteral("1950-04-30"), QString(), QStringLiteral("ggg e年m月d日")),
              QStringLiteral("昭和 25年4月30日"));
    // A text that is no date survives a date format unchanged instead of turning blank.
    EXPECT_EQ(formatReportValue(QStringLiteral("未定"), QString(), QStringLiteral("ggg e年")), QStringLiteral("未定"));
}

// Zero counts as not set in whatever form it comes, be it text, double or Money. A mark such as ○
// is no number and counts as set.
TEST(ValueFormat, ConditionValues)
{
    EXPECT_FALSE(reportValueIsSet(QVariant()));
    EXPECT_FALSE(reportValueIsSet(QString()));
    EXPECT_FALSE(reportValueIsSet(QStringLiteral("0")));
    EXPECT_FALSE(reportValueIsSet(0.0));
    EXPECT_FALSE(reportValueIsSet(QVariant::fromValue(Money())));
    EXPECT_TRUE(reportValueIsSet(QStringLiteral("○")));
    EXPECT_TRUE(reportValueIsSet(QVariant(qint16(1))));
    EXPECT_TRUE(reportValueIsSet(QVariant::fromValue(Money::fromYen(3))));
}

} // namespace
} // namespace kb

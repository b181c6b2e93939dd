/*
 * Tests Money, a decimal amount with four places held in a 64-bit integer: reading and printing
 * text, conversion from double, checked arithmetic and rounding to whole yen. Amounts are mostly
 * written as text and compared as text, so that no binary fraction enters the expected values.
 * Results outside the range must throw MoneyOverflow instead of wrapping.
 */
#include "platform/money.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

using kb::Money;

namespace {

// Text that does not parse marks the test as failed and yields zero, so the remaining checks still
// run.
Money m(const char *text)
{
    auto v = Money::parse(QString::fromLatin1(text));
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Money());
}

struct RoundCase
{
    const char *amount;
    int mode;
    const char *expected;
};

class RoundYenTest : public ::testing::TestWithParam<RoundCase>
{
};

TEST_P(RoundYenTest, RoundsByMode)
{
    const auto &c = GetParam();
    EXPECT_EQ(m(c.amount).roundYen(c.mode).toString(), QString::fromLatin1(c.expected))
        << c.amount << " mode " << c.mode;
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundYenTest, ::testing::Values(
    // 0 truncates toward zero
    RoundCase{"1234.9", 0, "1234"}, RoundCase{"-1234.9", 0, "-1234"}, RoundCase{"0.9999", 0, "0"},
    // 1: +0.4 above zero, -0.4 at or below zero, then halves away from zero
    RoundCase{"1234.1", 1, "1235"}, RoundCase{"1234.0999", 1, "1234"}, RoundCase{"1234", 1, "1234"},
    RoundCase{"0", 1, "0"}, RoundCase{"-1234.1", 1, "-1235"}, RoundCase{"-1234.0999", 1, "-1234"},
    RoundCase{"0.1", 1, "1"}, RoundCase{"0.05", 1, "0"},
    // 2 and any other code: halves away from zero
    RoundCase{"1234.5", 2, "1235"}, RoundCase{"1234.4999", 2, "1234"}, RoundCase{"-1234.5", 2, "-1235"},
    RoundCase{"2.5", 7, "3"}, RoundCase{"2.5", -1, "3"}),
    [](const ::testing::TestParamInfo<RoundCase> &info) { return "case" + std::to_string(info.index); });

TEST(Money, ParseAndPrintRoundTrip)
{
    // These are already in the form toString() prints, without trailing zeros or a plus sign. The
    // longest is the largest 64-bit integer, 9223372036854775807, divided by 10000.
    const char *texts[] = {"0", "1", "-1", "1234.5678", "-0.0001", "922337203685477.5807", "12.5"};
    for (const char *t : texts)
        EXPECT_EQ(m(t).toString(), QString::fromLatin1(t));
    const std::pair<const char *, const char *> readAs[] = {
        {"1,234", "1234"}, {"-1,234,567.5", "-1234567.5"}, {"123,456", "123456"}, {" +12.50 ", "12.5"},
        {".5", "0.5"}, {"5.", "5"}, {"-922337203685477.5807", "-922337203685477.5807"}};
    for (const auto &[text, expected] : readAs)
        EXPECT_EQ(m(text).toString(), QString::fromLatin1(expected)) << text;
    // Commas only between groups of three whole digits; never more than four decimals.
    for (const char *bad : {"", "abc", "1.23456", "12-3", "1.2.3", "-", ".", "922337203685477.5808",
                            "-922337203685477.5808", "1.2,5", "-,5", ",5", "1,", "1,23", "1234,567", "1,2345",
                            "1,,234", "1.00000", "12.50000", "1 234", "0x10", "1e3", "１２"})
        EXPECT_FALSE(Money::parse(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(Money, FromDoubleLandsOnTheDecimalValue)
{
    // In binary 0.1 * 3 is slightly more than 0.3; rounding to four decimals removes the excess.
    EXPECT_EQ(Money::fromDouble(0.1 * 3).toString(), QStringLiteral("0.3"));
    EXPECT_EQ(Money::fromDouble(4410 * 0.3).toString(), QStringLiteral("1323"));
    EXPECT_EQ(Money::fromDouble(1.00005).toString(), QStringLiteral("1.0001"));
    EXPECT_EQ(Money::fromDouble(-1.00005).toString(), QStringLiteral("-1.0001"));
    EXPECT_EQ(Money::fromDouble(1234.56789).toString(), QStringLiteral("1234.5679"));
    // Rounded once, at the fifth decimal: 1.2344499 stays below the half.
    EXPECT_EQ(Money::fromDouble(1.2344499).toString(), QStringLiteral("1.2344"));
    // An amount that rounds to zero prints without a minus sign.
    EXPECT_EQ(Money::fromDouble(-0.00004).toString(), QStringLiteral("0"));
    EXPECT_EQ(Money::fromDouble(123456789012.3456).toString(), QStringLiteral("123456789012.3456"));
    EXPECT_THROW(Money::fromDouble(1e300), kb::MoneyOverflow);
}

TEST(Money, ArithmeticIsExactAndChecked)
{
    EXPECT_EQ((m("0.1") + m("0.2")).toString(), QStringLiteral("0.3"));
    EXPECT_EQ((m("4410") * 3).toString(), QStringLiteral("13230"));
    EXPECT_EQ(m("4410").mulRatio(3, 10).toString(), QStringLiteral("1323"));
    EXPECT_EQ(m("1").mulRatio(1, 3).toString(), QStringLiteral("0.3333"));
    // The quotient is rounded to the nearest fourth decimal, not cut: 0.66666... becomes 0.6667,
    // while one third stays 0.3333.
    EXPECT_EQ(m("2").mulRatio(1, 3).toString(), QStringLiteral("0.6667"));
    const Money max = Money::fromRaw(std::numeric_limits<std::int64_t>::max());
    EXPECT_THROW(max + Money::fromRaw(1), kb::MoneyOverflow);
    EXPECT_THROW(max * 2, kb::MoneyOverflow);
    // A zero divisor is reported with the same exception as an overflow, so callers have one type
    // to catch.
    EXPECT_THROW(m("1").mulRatio(1, 0), kb::MoneyOverflow);
}

// The range is symmetric: no operation may land on the smallest 64-bit value,
// whose negation does not exist.
TEST(Money, NoOperationReachesTheUnnegatableValue)
{
    // As a raw count this is one above the 64-bit minimum, so taking away a single tick of 0.0001
    // would land exactly on the forbidden value.
    const Money lowest = m("-922337203685477.5807");
    const Money tick = Money::fromRaw(1);
    // fromRaw() lets this value through, so the operations themselves have to refuse it, even
    // mulRatio(1, 1), which would leave it unchanged.
    const Money min64 = Money::fromRaw(std::numeric_limits<std::int64_t>::min());
    EXPECT_THROW(lowest - tick, kb::MoneyOverflow);
    EXPECT_THROW(lowest + -tick, kb::MoneyOverflow);
    EXPECT_THROW(lowest * 2, kb::MoneyOverflow);
    EXPECT_THROW(Money() - min64, kb::MoneyOverflow);
    EXPECT_THROW(-min64, kb::MoneyOverflow);
    EXPECT_THROW(min64.mulRatio(1, -1), kb::MoneyOverflow);
    EXPECT_THROW(min64.mulRatio(1, 1), kb::MoneyOverflow);
    EXPECT_THROW(Money::fromRaw(std::numeric_limits<std::int64_t>::max()).mulRatio(-1, 1) - tick, kb::MoneyOverflow);
    // The division cuts to -922337203685477, and one less is -922337203685478 yen, which no longer
    // fits in 64 bits once multiplied by the scale.
    EXPECT_THROW(Money::fromYen(std::numeric_limits<std::int64_t>::min() / Money::Scale - 1), kb::MoneyOverflow);
    // The edges themselves are fine.
    EXPECT_EQ((-lowest).toString(), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ((Money() - lowest).toString(), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ(lowest.mulRatio(1, -1).toString(), QStringLiteral("922337203685477.5807"));
    EXPECT_EQ((lowest + tick - tick), lowest);
    EXPECT_LT(m("-1"), m("0"));
}

// An exact half goes to the even yen, unlike roundYen() with mode 2, where 2.5 gives 3. Anything
// past the half, such as 2.5001, goes to the nearer yen.
TEST(Money, WholeYenHalfEven)
{
    EXPECT_EQ(m("2.5").toYenHalfEven(), 2);
    EXPECT_EQ(m("3.5").toYenHalfEven(), 4);
    EXPECT_EQ(m("-2.5").toYenHalfEven(), -2);
    EXPECT_EQ(m("2.5001").toYenHalfEven(), 3);
}

} // namespace

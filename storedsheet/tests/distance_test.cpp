#include "storedsheet/distance.h"

#include <gtest/gtest.h>

#include <limits>

namespace kb {
namespace {

// A stored distance is its tenth, rounded half up on the decimal digits the
// column was given, not on the double that holds them.
TEST(DistanceTest, StoredKmIsItsTenthHalfUpOnItsDecimalDigits)
{
    const struct { double km; std::int64_t tenths; const char *text; } cases[] = {
        {4.05, 41, "4.1"},   // 4.0499… as a double
        {4.049, 40, "4.0"},
        {4.0, 40, "4.0"},
        {4.1, 41, "4.1"},
        {4.12, 41, "4.1"},
        {4.15, 42, "4.2"},   // 4.1499… as a double
        {0.05, 1, "0.1"},
        {0.04, 0, "0.0"},
        {16.04, 160, "16.0"},
        {16.05, 161, "16.1"},
        {3.96, 40, "4.0"},
        {3.99, 40, "4.0"},
        {9.95, 100, "10.0"}, // the carry runs into the whole km
        {1.0000000000000002, 10, "1.0"},
        {0.30000000000000004, 3, "0.3"},
        {0, 0, "0.0"},
        {-4.05, -41, "-4.1"},
        {-0.04, 0, "0.0"},
    };
    for (const auto &c : cases) {
        const Distance d = Distance::ofKm(c.km);
        EXPECT_EQ(d.tenths(), c.tenths) << c.km;
        EXPECT_EQ(d.text(), QString::fromLatin1(c.text)) << c.km;
    }
}

TEST(DistanceTest, NoKmOutsideTheCountBreaksIt)
{
    EXPECT_EQ(Distance::ofKm(std::numeric_limits<double>::quiet_NaN()), Distance());
    EXPECT_EQ(Distance::ofKm(std::numeric_limits<double>::infinity()), Distance());
    EXPECT_EQ(Distance::ofKm(1e300).tenths(), std::int64_t(1e15));
    EXPECT_EQ(Distance::ofKm(-1e300).tenths(), -std::int64_t(1e15));
    EXPECT_EQ(Distance::ofKm(1e-300), Distance());
    EXPECT_EQ(Distance::ofKm(123456.78).tenths(), 1234568);
}

// A typed text is read as the save reads every number box, and rounded on the
// digits as typed.
TEST(DistanceTest, TypedTextIsTheTenthOfItsLeadingNumber)
{
    const struct { const char *text; std::int64_t tenths; } cases[] = {
        {"4.1", 41}, {"4.12", 41}, {"4.05", 41}, {"4.049", 40}, {"4.", 40}, {".05", 1}, {"16", 160},
        {"", 0}, {"km", 0}, {"4.1km", 41}, {" 4 .1", 41}, {"4.1.2", 41}, {"9.99", 100}, {"-0.05", -1},
        {"4.04999999999999999999", 40},
        // Full width, as a figure pasted from a Japanese document comes.
        {"４．１", 41}, {"１６", 160}, {"４．０５", 41}, {"　４．１　", 41}, {"4．1", 41}, {"－０．５", -5},
        {"４，１", 40}, {"四", 0}, {"①", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Distance::ofText(QString::fromUtf8(c.text)).tenths(), c.tenths) << c.text;
}

// A pasted, dropped or input-method text is one number or none: its whole
// text counts, not its first four characters nor its leading number.
TEST(DistanceTest, ABroughtTextIsOneNumberOrNone)
{
    const struct { const char *text; std::optional<std::int64_t> tenths; } cases[] = {
        {"10.05", 101}, {"16.05", 161}, {"  4.1", 41}, {"12345", 123450}, {"4.1\n", 41}, {"\t4.1\r\n", 41},
        {"４．１", 41}, {"　１０．０５　", 101}, {"4．1", 41}, {"4.", 40}, {".05", 1}, {"0", 0}, {"000012.34", 123},
        {"99999999999999", 999999999999990},
        {"", std::nullopt}, {"   ", std::nullopt}, {".", std::nullopt}, {"4⏎1", std::nullopt}, {"4\n1", std::nullopt},
        {"4 1", std::nullopt}, {"4.1km", std::nullopt}, {"km4.1", std::nullopt}, {"4.1.2", std::nullopt},
        {"-1", std::nullopt}, {"－１", std::nullopt}, {"+1", std::nullopt}, {"1,5", std::nullopt}, {"四", std::nullopt},
        {"①", std::nullopt}, {"1e3", std::nullopt}, {"123456789012345", std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<Distance> d = Distance::ofWholeText(QString::fromUtf8(c.text));
        EXPECT_EQ(d.has_value(), c.tenths.has_value()) << c.text;
        if (d && c.tenths) {
            EXPECT_EQ(d->tenths(), *c.tenths) << c.text;
        }
    }
}

TEST(DistanceTest, ComparesByTenths)
{
    EXPECT_EQ(Distance::ofKm(4.05), Distance::ofText(QStringLiteral("4.1")));
    EXPECT_EQ(Distance::ofKm(4.08), Distance::ofKm(4.05));
    EXPECT_LE(Distance::ofKm(16.04), Distance::ofWholeKm(16));
    EXPECT_GT(Distance::ofKm(16.05), Distance::ofWholeKm(16));
    EXPECT_TRUE(Distance::ofKm(0.05).isPositive());
    EXPECT_FALSE(Distance::ofKm(0.049).isPositive());
    EXPECT_DOUBLE_EQ(Distance::ofKm(4.05).km(), 4.1);
}

} // namespace
} // namespace kb

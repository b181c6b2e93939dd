#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

namespace kb {

// Rounding modes of the co-payment amounts, as stored in the margin INI.
// Any value other than 0 and 1 means half away from zero.
enum class YenRounding : int { Truncate = 0, RoundUp = 1, HalfAwayFromZero = 2 };
YenRounding yenRoundingFromCode(int code);

// Fixed-point currency: 64-bit, four decimals, exact. Arithmetic that would
// leave the range throws MoneyOverflow rather than wrapping; the range is
// symmetric (the smallest 64-bit value, which has no negation, is outside it).
class Money
{
public:
    static constexpr std::int64_t Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(std::int64_t raw) { Money m; m.m_raw = raw; return m; }
    static Money fromYen(std::int64_t yen);
    // Nearest currency value (four decimals, halves away from zero); the double
    // is treated as a decimal value, so 0.1 becomes exactly 0.1000.
    static Money fromDouble(double value);
    // Parses "-1234.5678", "1,234,567", "  12.5 "; nullopt for malformed text
    // (a comma anywhere but between groups of three whole digits) or more than four decimals.
    static std::optional<Money> parse(const QString &text);

    constexpr std::int64_t raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    // Whole-yen part (toward zero) and whether the value carries a fraction.
    std::int64_t wholeYen() const { return m_raw / Scale; }
    bool hasFraction() const { return m_raw % Scale != 0; }
    bool isZero() const { return m_raw == 0; }

    // "1234", "1234.5", "-0.0001": the shortest exact decimal text.
    QString toString() const;

    // The co-payment rounding to whole yen by mode (see YenRounding).
    Money roundYen(YenRounding mode) const;
    Money roundYen(int modeCode) const { return roundYen(yenRoundingFromCode(modeCode)); }
    // Whole yen with halves to even (how a currency becomes a small integer).
    std::int64_t toYenHalfEven() const;
    Money roundYenHalfEven() const { return fromYen(toYenHalfEven()); }

    Money operator-() const;
    Money operator+(Money o) const;
    Money operator-(Money o) const;
    Money operator*(std::int64_t factor) const;
    Money &operator+=(Money o) { *this = *this + o; return *this; }
    Money &operator-=(Money o) { *this = *this - o; return *this; }
    // Multiplies by num/den exactly, rounding the result to four decimals, halves away from zero.
    Money mulRatio(std::int64_t num, std::int64_t den) const;

    constexpr auto operator<=>(const Money &) const = default;

private:
    std::int64_t m_raw = 0;
};

struct MoneyOverflow
{
    const char *what;
};

} // namespace kb

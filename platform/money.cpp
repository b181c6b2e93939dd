/*
 * Converts yen amounts to and from a signed 64-bit count of ten-thousandths of a yen, and does the
 * arithmetic and rounding on that count. The checked helpers do sums, differences and products and
 * throw MoneyOverflow; divHalfAway is the shared division for ratios and for two of the three
 * rounding modes. Conversions from double and from text build the magnitude first and apply the
 * sign last. parse turns an overflow into nullopt, while the other operations let the exception
 * through to the caller.
 */
#include "platform/money.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kb {

namespace {

constexpr std::int64_t RawMin = std::numeric_limits<std::int64_t>::min();

// The smallest 64-bit value has no positive counterpart: an amount that lands
// on it could not be negated, so the range is kept symmetric and it counts as
// an overflow like any value beyond the range.
std::int64_t inRange(std::int64_t r, const char *what)
{
    if (r == RawMin)
        throw MoneyOverflow{what};
    return r;
}

std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    // The builtin reports a sum that does not fit 64 bits, but RawMin itself fits, so inRange has
    // to look at the result as well.
    if (__builtin_add_overflow(a, b, &r))
        throw MoneyOverflow{"money addition overflow"};
    return inRange(r, "money addition overflow");
}

std::int64_t checkedSub(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw MoneyOverflow{"money subtraction overflow"};
    return inRange(r, "money subtraction overflow");
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw MoneyOverflow{"money multiplication overflow"};
    return inRange(r, "money multiplication overflow");
}

// Integer division rounding halves away from zero.
std::int64_t divHalfAway(__int128 num, __int128 den)
{
    // The sign moves to the numerator, so that the remainder test below compares against a
    // positive den. den must not be zero; mulRatio checks that before calling.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Division truncates toward zero and the remainder takes num's sign: -15 / 10 gives q = -1 and
    // r = -5, twice 5 reaches 10, and q becomes -2. The step follows num's sign because q may be
    // 0.
    __int128 q = num / den;
    __int128 r = num % den;
    if (2 * (r < 0 ? -r : r) >= den)
        q += (num < 0) ? -1 : 1;
    // Tested while still 128 bits wide, since the cast below would lose the high bits.
    if (q > std::numeric_limits<std::int64_t>::max() || q <= RawMin)
        throw MoneyOverflow{"money ratio overflow"};
    return static_cast<std::int64_t>(q);
}

} // namespace

YenRounding yenRoundingFromCode(int code)
{
    switch (code) {
    case 0: return YenRounding::Truncate;
    case 1: return YenRounding::RoundUp;
    default: return YenRounding::HalfAwayFromZero;
    }
}

Money Money::fromYen(std::int64_t yen)
{
    return fromRaw(checkedMul(yen, Scale));
}

Money Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw MoneyOverflow{"money from a non-finite number"};
    // 9.2e14 times Scale is 9.2e18, just under the 64-bit limit of about 9.22e18, so the scaling
    // below stays in range.
    if (std::fabs(value) >= 9.2e14)
        throw MoneyOverflow{"money from a too large number"};
    // Round the shortest decimal text that reads back as this double, so that
    // 0.1 * 3 (0.30000000000000004) lands on 0.3 and 1.00005 on 1.0001, and a
    // value is rounded once, at its fifth decimal, never twice.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The sign is taken off so that rounding up the magnitude moves away from zero, and so that
    // -0.3, whose whole part is 0, keeps its sign.
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    // The fifth decimal alone decides a half away from zero. For 1.00005, frac is "00005": the
    // first four digits give raw 10000 and the 5 adds 1, making 10001.
    const bool roundAway = frac.size() > 4 && frac.at(4) >= QLatin1Char('5');
    frac = frac.left(4).leftJustified(4, QLatin1Char('0'));
    std::int64_t raw = checkedAdd(checkedMul(whole.toLongLong(), Scale), frac.toLongLong());
    if (roundAway)
        raw = checkedAdd(raw, 1);
    return fromRaw(negative ? -raw : raw);
}

std::optional<Money> Money::parse(const QString &input)
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    // The whole-number part: digits, with commas only between groups of three.
    std::int64_t whole = 0;
    int wholeDigits = 0;
    int group = 0;         // digits since the last comma
    bool grouped = false;  // a comma was seen
    for (; i < text.size() && (isDigit(text[i]) || text[i] == u','); ++i) {
        if (text[i] == u',') {
            // The first group needs one to three digits and each later one exactly three:
            // "1,234,567" passes, ",123" and "1234,567" do not.
            if (wholeDigits == 0 || (grouped ? group != 3 : group > 3))
                return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        ++wholeDigits;
        ++group;
        if (__builtin_mul_overflow(whole, 10, &whole) || __builtin_add_overflow(whole, text[i].unicode() - u'0', &whole))
            return std::nullopt;
    }
    // No comma follows the last group, so its length is checked here; "1,23" fails.
    if (grouped && group != 3)
        return std::nullopt;
    // The fraction: at most four digits.
    std::int64_t frac = 0;
    int fracDigits = 0;
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            if (++fracDigits > 4)
                return std::nullopt;
            frac = frac * 10 + (text[i].unicode() - u'0');
        }
    }
    // Refuses leftover characters and text without a digit, such as "-" or "."; "5." and ".5" are
    // both accepted.
    if (i != text.size() || wholeDigits + fracDigits == 0)
        return std::nullopt;
    // Scales the fraction to ten-thousandths: the 5 of "12.5" becomes 5000, for a raw value of
    // 125000.
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    try {
        const std::int64_t raw = checkedAdd(checkedMul(whole, Scale), frac);
        return fromRaw(negative ? -raw : raw);
    } catch (const MoneyOverflow &) {
        return std::nullopt;
    }
}

QString Money::toString() const
{
    const bool negative = m_raw < 0;
    // Negated as unsigned, which is defined even for the smallest 64-bit value; fromRaw takes a
    // value unchecked, so it can occur here.
    const unsigned long long absRaw = negative ? 0ULL - static_cast<unsigned long long>(m_raw)
                                               : static_cast<unsigned long long>(m_raw);
    QString text = QString::number(absRaw / Scale);
    unsigned long long frac = absRaw % Scale;
    if (frac) {
        // The leading zeros must come back before the trailing ones go: raw 10500 leaves 500,
        // padded to "0500", trimmed to "05", giving "1.05".
        QString f = QString::number(frac).rightJustified(4, QLatin1Char('0'));
        while (f.endsWith(QLatin1Char('0')))
            f.chop(1);
        text += QLatin1Char('.') + f;
    }
    return negative ? QLatin1Char('-') + text : text;
}

Money Money::roundYen(YenRounding mode) const
{
    switch (mode) {
    case YenRounding::Truncate:
        return fromRaw(m_raw / Scale * Scale);
    // Together with the half-yen threshold the shift rounds away from zero from a tenth of a yen
    // on: 11000 becomes 15000 and gives 2 yen, 10999 becomes 14999 and gives 1.
    case YenRounding::RoundUp: {
        // +0.4 yen above zero, -0.4 otherwise (zero included), then halves away from zero.
        const std::int64_t shifted = checkedAdd(m_raw, m_raw > 0 ? 4000 : -4000);
        return fromRaw(checkedMul(divHalfAway(shifted, Scale), Scale));
    }
    case YenRounding::HalfAwayFromZero:
        break;
    }
    return fromRaw(checkedMul(divHalfAway(m_raw, Scale), Scale));
}

std::int64_t Money::toYenHalfEven() const
{
    // An exact half moves only an odd q: 25000 stays at 2, 35000 goes from 3 to 4. The direction
    // comes from m_raw, as q is 0 for -6000, which must give -1.
    std::int64_t q = m_raw / Scale;
    std::int64_t r = m_raw % Scale;
    const std::int64_t absR = r < 0 ? -r : r;
    if (absR * 2 > Scale || (absR * 2 == Scale && (q % 2 != 0)))
        q += (m_raw < 0) ? -1 : 1;
    return q;
}

Money Money::operator-() const
{
    return fromRaw(-inRange(m_raw, "money negation overflow"));
}

Money Money::operator+(Money o) const { return fromRaw(checkedAdd(m_raw, o.m_raw)); }
Money Money::operator-(Money o) const { return fromRaw(checkedSub(m_raw, o.m_raw)); }
Money Money::operator*(std::int64_t factor) const { return fromRaw(checkedMul(m_raw, factor)); }

Money Money::mulRatio(std::int64_t num, std::int64_t den) const
{
    // Checked first because divHalfAway divides by den. The product of two 64-bit values fits 128
    // bits, so only the final quotient can be out of range: a raw 10000 times 2/3 gives 6667.
    if (den == 0)
        throw MoneyOverflow{"money ratio with a zero denominator"};
    return fromRaw(divHalfAway(static_cast<__int128>(m_raw) * num, den));
}

} // namespace kb

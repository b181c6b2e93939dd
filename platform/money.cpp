#include "platform/money.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace kb {

namespace {

std::int64_t checkedAdd(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw MoneyOverflow{"money addition overflow"};
    return r;
}

std::int64_t checkedMul(std::int64_t a, std::int64_t b)
{
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw MoneyOverflow{"money multiplication overflow"};
    return r;
}

// Integer division rounding halves away from zero.
std::int64_t divHalfAway(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    __int128 q = num / den;
    __int128 r = num % den;
    if (2 * (r < 0 ? -r : r) >= den)
        q += (num < 0) ? -1 : 1;
    if (q > std::numeric_limits<std::int64_t>::max() || q < std::numeric_limits<std::int64_t>::min())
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
    if (std::fabs(value) >= 9.2e14)
        throw MoneyOverflow{"money from a too large number"};
    // Round the shortest decimal text that reads back as this double, so that
    // 0.1 * 3 (0.30000000000000004) lands on 0.3 and 1.00005 on 1.0001, and a
    // value is rounded once, at its fifth decimal, never twice.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? text : text.left(dot);
    QString frac = dot < 0 ? QString() : text.mid(dot + 1);
    const bool roundAway = frac.size() > 4 && frac.at(4) >= QLatin1Char('5');
    frac = frac.left(4).leftJustified(4, QLatin1Char('0'));
    std::int64_t raw = checkedAdd(checkedMul(whole.toLongLong(), Scale), frac.toLongLong());
    if (roundAway)
        raw = checkedAdd(raw, 1);
    return fromRaw(negative ? -raw : raw);
}

std::optional<Money> Money::parse(const QString &input)
{
    QString text = input.trimmed();
    text.remove(QLatin1Char(','));
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    int i = 0;
    if (text[0] == QLatin1Char('-') || text[0] == QLatin1Char('+')) {
        negative = text[0] == QLatin1Char('-');
        i = 1;
    }
    std::int64_t whole = 0;
    std::int64_t frac = 0;
    int fracDigits = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('.') && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        anyDigit = true;
        const int d = c.unicode() - '0';
        if (inFraction) {
            if (++fracDigits > 4) {
                if (d != 0)
                    return std::nullopt;
                continue;
            }
            frac = frac * 10 + d;
        } else {
            try {
                whole = checkedAdd(checkedMul(whole, 10), d);
            } catch (const MoneyOverflow &) {
                return std::nullopt;
            }
        }
    }
    if (!anyDigit)
        return std::nullopt;
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    try {
        std::int64_t raw = checkedAdd(checkedMul(whole, Scale), frac);
        return fromRaw(negative ? -raw : raw);
    } catch (const MoneyOverflow &) {
        return std::nullopt;
    }
}

QString Money::toString() const
{
    const bool negative = m_raw < 0;
    const unsigned long long absRaw = negative ? 0ULL - static_cast<unsigned long long>(m_raw)
                                               : static_cast<unsigned long long>(m_raw);
    QString text = QString::number(absRaw / Scale);
    unsigned long long frac = absRaw % Scale;
    if (frac) {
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
    std::int64_t q = m_raw / Scale;
    std::int64_t r = m_raw % Scale;
    const std::int64_t absR = r < 0 ? -r : r;
    if (absR * 2 > Scale || (absR * 2 == Scale && (q % 2 != 0)))
        q += (m_raw < 0) ? -1 : 1;
    return q;
}

Money Money::operator-() const
{
    if (m_raw == std::numeric_limits<std::int64_t>::min())
        throw MoneyOverflow{"money negation overflow"};
    return fromRaw(-m_raw);
}

Money Money::operator+(Money o) const { return fromRaw(checkedAdd(m_raw, o.m_raw)); }
Money Money::operator-(Money o) const { return fromRaw(checkedAdd(m_raw, -o.m_raw)); }
Money Money::operator*(std::int64_t factor) const { return fromRaw(checkedMul(m_raw, factor)); }

Money Money::mulRatio(std::int64_t num, std::int64_t den) const
{
    if (den == 0)
        throw MoneyOverflow{"money ratio with a zero denominator"};
    return fromRaw(divHalfAway(static_cast<__int128>(m_raw) * num, den));
}

} // namespace kb

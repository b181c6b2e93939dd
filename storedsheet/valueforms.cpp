/*
 * Reads the text of a number box into exact decimal values and strips blanks from other texts.
 * leadingDigitsOf splits a text into sign, whole digits and fraction without passing through a
 * floating-point number; numberOf rounds those digits into a Money, and wholeNumberOf rounds that
 * Money again. No state is kept between calls.
 */
#include "storedsheet/valueforms.h"

#include "platform/textforms.h"

namespace kb::sheet {

namespace {

constexpr int MaxWholeDigits = 14;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

DecimalDigits leadingDigitsOf(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    DecimalDigits d;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        d.negative = text.at(i) == u'-';
        ++i;
    }
    bool point = false;
    for (;; ++i) {
        skipBlanks();
        if (i >= n)
            break;
        const QChar c = text.at(i);
        if (c == u'.' && !point) {
            point = true;
        } else if (isDigit(c)) {
            // Leading zeros use up places of the 14 too. Digits past them are dropped while the
            // scan goes on, so a later point and fraction still count.
            if (point)
                d.fraction += c;
            else if (d.whole.size() < MaxWholeDigits)
                d.whole += c;
        } else {
            break;
        }
    }
    if (d.whole.isEmpty())
        d.whole = QStringLiteral("0");
    return d;
}

Money numberOf(const QString &text)
{
    DecimalDigits d = leadingDigitsOf(text);
    roundDecimalDigits(d.whole, d.fraction, 4);
    const qint64 raw = d.whole.toLongLong() * Money::Scale + d.fraction.toLongLong();
    return Money::fromRaw(d.negative ? -raw : raw);
}

qint64 wholeNumberOf(const QString &text)
{
    // Rounds twice: "2.50004" becomes 2.5000 first, then 2 as a tie to even.
    return numberOf(text).toYenHalfEven();
}

QString trimmedText(const QString &text)
{
    return text.trimmed();
}

QString rightTrimmedText(const QString &text)
{
    int end = int(text.size());
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

} // namespace kb::sheet

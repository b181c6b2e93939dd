#include "storedsheet/valueforms.h"

#include "platform/textforms.h"

#include <QLocale>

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

Money numberOf(const QString &text)
{
    int i = 0;
    const int n = int(text.size());
    auto skipBlanks = [&] {
        while (i < n && isBlank(text.at(i)))
            ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    QString whole, fraction;
    bool point = false;
    for (;; ++i) {
        skipBlanks();
        if (i >= n)
            break;
        const QChar c = text.at(i);
        if (c == u'.' && !point) {
            point = true;
        } else if (isDigit(c)) {
            if (point)
                fraction += c;
            else if (whole.size() < MaxWholeDigits)
                whole += c;
        } else {
            break;
        }
    }
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    roundDecimalDigits(whole, fraction, 4);
    const qint64 raw = whole.toLongLong() * Money::Scale + fraction.toLongLong();
    return Money::fromRaw(negative ? -raw : raw);
}

qint64 wholeNumberOf(const QString &text)
{
    return numberOf(text).toYenHalfEven();
}

double decimalNumberOf(const QString &text)
{
    return numberOf(text).toDouble();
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

QString distanceText(const QString &boxText, const ShownDistance &shown)
{
    if (shown.text.isEmpty() || boxText != shown.text)
        return boxText;
    return QString::number(shown.km, 'g', QLocale::FloatingPointShortest);
}

} // namespace kb::sheet

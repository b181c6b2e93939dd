/*
 * Converts between the text of a fee cell and the number behind it. Amounts are shown through
 * formatReportNumber in a given pattern and read back by their leading ASCII digits. Distances go
 * by a regular expression instead, so that their sign and decimals survive.
 */
#include "masters/feetables/celltext.h"

#include "report/valueformat.h"

#include <QRegularExpression>

namespace kb::feetables {

namespace {

// Stops at a separator too: "2,750" gives "2", which is why cellAmount first brings the text into
// SaveFormat, a pattern without separators.
QString leadingDigits(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size() && text[n] >= u'0' && text[n] <= u'9')
        ++n;
    return text.left(n);
}

} // namespace

QString formatCellText(const QString &text, const QString &pattern)
{
    return formatReportNumber(QVariant(text), pattern);
}

QString formatAmount(Money value, const QString &pattern)
{
    return formatReportNumber(QVariant::fromValue(value), pattern);
}

QString storedAmountText(Money value)
{
    return formatAmount(value, value.hasFraction() ? QStringLiteral("#,##0.####") : QString::fromUtf16(LoadFormat));
}

bool isTypedAmount(const QString &text, int places)
{
    // Separators do not count towards the places: "1,234,567" has 7.
    const QString digits = QString(text).remove(u',');
    return digits.size() <= places && digitsOnly(digits) == digits;
}

Money cellAmount(const QString &text)
{
    // A cell takes at most ten digits typed, so the amount always fits.
    const QString digits = leadingDigits(formatCellText(text.trimmed(), QString::fromUtf16(SaveFormat)));
    return Money::fromYen(digits.isEmpty() ? 0 : digits.toLongLong());
}

bool isZeroCell(const QString &text)
{
    // Without a leading digit the loop has nothing to test, so an empty cell is zero.
    const QString digits = leadingDigits(text.trimmed());
    for (QChar c : digits) {
        if (c != u'0')
            return false;
    }
    return true;
}

double cellDistance(const QString &text)
{
    // A locked distance cell shows what was stored, a negative one included.
    static const QRegularExpression number(QStringLiteral("^\\s*(-?(?:\\d+\\.?\\d*|\\.\\d+))"));
    const auto m = number.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

QString digitsOnly(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c >= u'0' && c <= u'9')
            out += c;
    }
    return out;
}

} // namespace kb::feetables

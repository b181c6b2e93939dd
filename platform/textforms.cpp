#include "platform/textforms.h"

#include <cmath>

namespace kb {

std::optional<double> numericText(const QString &text)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    if (t.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || std::isnan(d) || std::isinf(d))
        return std::nullopt;
    return d;
}

bool isNumberVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool inDateRange(const QDate &date)
{
    return date.isValid() && date.year() >= 100 && date.year() <= 9999;
}

int sameLetterRun(const QString &format, int i)
{
    const QChar c = format.at(i).toLower();
    int n = 1;
    while (i + n < format.size() && format.at(i + n).toLower() == c)
        ++n;
    return n;
}

namespace {

QString pad2(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

} // namespace

int appendWesternDatePart(QString &out, const QDate &date, QChar code, int run)
{
    switch (code.toLower().unicode()) {
    case 'y':
        if (run >= 4) {
            out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            return 4;
        }
        if (run >= 2) {
            out += pad2(date.year() % 100);
            return 2;
        }
        out += QString::number(date.dayOfYear());
        return 1;
    case 'm':
        out += run >= 2 ? pad2(date.month()) : QString::number(date.month());
        return run >= 2 ? 2 : 1;
    case 'd':
        out += run >= 2 ? pad2(date.day()) : QString::number(date.day());
        return run >= 2 ? 2 : 1;
    default:
        return 0;
    }
}

void roundDecimalDigits(QString &intDigits, QString &fracDigits, int decimals)
{
    const bool roundUp = fracDigits.size() > decimals && fracDigits.at(decimals) >= QLatin1Char('5');
    fracDigits = fracDigits.leftJustified(decimals, QLatin1Char('0'), true);
    if (roundUp) {
        QString all = intDigits + fracDigits;
        qsizetype i = all.size() - 1;
        while (i >= 0 && all.at(i) == QLatin1Char('9')) {
            all[i] = QLatin1Char('0');
            --i;
        }
        if (i >= 0)
            all[i] = QChar(all.at(i).unicode() + 1);
        else
            all.prepend(QLatin1Char('1'));
        intDigits = all.left(all.size() - decimals);
        fracDigits = all.right(decimals);
    }
    qsizetype zeros = 0;
    while (zeros < intDigits.size() - 1 && intDigits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    intDigits.remove(0, zeros);
    if (intDigits.isEmpty())
        intDigits = QStringLiteral("0");
}

void insertThousandsSeparators(QString &intDigits)
{
    for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
        intDigits.insert(i, QLatin1Char(','));
}

} // namespace kb

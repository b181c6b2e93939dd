#include "storedsheet/distance.h"

#include "platform/database.h"
#include "platform/textforms.h"
#include "storedsheet/valueforms.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <ostream>

namespace kb {

namespace {

// A hundred trillion km: more whole digits than any box or column holds, and
// its tenths still fit the 64-bit count.
constexpr double LargestKm = 1e14;

Distance ofDigits(const sheet::DecimalDigits &digits)
{
    QString whole = digits.whole;
    QString fraction = digits.fraction;
    roundDecimalDigits(whole, fraction, 1);
    const std::int64_t tenths = whole.toLongLong() * 10 + fraction.toLongLong();
    return Distance::ofTenths(digits.negative ? -tenths : tenths);
}

} // namespace

Distance Distance::ofKm(double km)
{
    if (!std::isfinite(km))
        return {};
    if (std::fabs(km) >= LargestKm)
        return ofTenths(std::int64_t(std::copysign(LargestKm * 10, km)));
    // Nearly every stored distance already is a tenth: one lying this close
    // to a tenth is far from any half, so it is that tenth however its
    // digits run (km times ten errs by far less than this below a million km).
    if (std::fabs(km) < 1e6) {
        const double tenths = std::round(km * 10);
        if (std::fabs(km * 10 - tenths) < 1e-6)
            return ofTenths(std::int64_t(tenths));
    }
    // The shortest decimal text that reads back as the double is the number
    // as it was written: 4.05 is "4.05" though the double lies below it.
    const QString text = QString::number(km, 'f', QLocale::FloatingPointShortest);
    return ofDigits(sheet::leadingDigitsOf(text));
}

Distance Distance::ofText(const QString &text)
{
    // A figure pasted from a Japanese document comes in full width.
    return ofDigits(sheet::leadingDigitsOf(toHalfWidth(text)));
}

std::optional<Distance> Distance::ofWholeText(const QString &text)
{
    // A box holds no more whole digits than ofText reads.
    constexpr qsizetype MaxWholeDigits = 14;
    static const QRegularExpression number(QStringLiteral("^\\s*([0-9]*)(?:\\.([0-9]*))?\\s*$"));
    const QRegularExpressionMatch m = number.match(toHalfWidth(text));
    if (!m.hasMatch() || m.capturedLength(1) + m.capturedLength(2) == 0 || m.capturedLength(1) > MaxWholeDigits)
        return std::nullopt;
    return ofDigits({false, m.captured(1).isEmpty() ? QStringLiteral("0") : m.captured(1), m.captured(2)});
}

QString Distance::text() const
{
    const std::int64_t whole = m_tenths / 10;
    const std::int64_t tenth = m_tenths % 10;
    const QString sign = m_tenths < 0 ? QStringLiteral("-") : QString();
    return sign + QString::number(std::abs(whole)) + QLatin1Char('.') + QString::number(std::abs(tenth));
}

void PrintTo(Distance d, std::ostream *out)
{
    *out << d.text().toStdString() << " km";
}

Distance storedDistance(const Statement &st, int column)
{
    return Distance::ofKm(st.real(column));
}

Distance storedDistance(const Statement &st, const QString &column)
{
    return Distance::ofKm(st.real(column));
}

Distance storedDistance(const QVariant &value)
{
    return value.isNull() ? Distance() : Distance::ofKm(value.toDouble());
}

bool isBoxDistance(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    if (t.size() > DistanceBoxPlaces)
        return false;
    const qsizetype point = t.indexOf(u'.');
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (i != point && (t.at(i) < u'0' || t.at(i) > u'9'))
            return false;
    }
    return point < 0 || t.size() - point - 1 <= 1;
}

QString storedDistanceText(double km)
{
    const QString tenth = Distance::ofKm(km).text();
    if (std::isfinite(km) && km >= 0 && std::abs(km * 10 - std::round(km * 10)) < 1e-6 && isBoxDistance(tenth))
        return tenth;
    return QString::number(km, 'g', 15);
}

QString storedDistancePastBox(const QVariant &value)
{
    if (value.isNull())
        return QString();
    // A text that is no number (a database written elsewhere) reads as 0 km:
    // shown as stored, for the save to name, not as "0.0".
    if (value.typeId() == QMetaType::QString) {
        bool number = false;
        value.toString().toDouble(&number);
        if (!number && !value.toString().trimmed().isEmpty())
            return value.toString();
    }
    const QString shown = storedDistanceText(value.toDouble());
    return isBoxDistance(shown) ? QString() : shown;
}

QVariant boxDistanceValue(const QString &text)
{
    if (!isBoxDistance(text)) {
        bool ok = false;
        const double km = text.trimmed().toDouble(&ok);
        if (ok && std::isfinite(km))
            return km;
        // Read as a number it would be 0 km: kept as it stands, for the save to name.
        if (!text.trimmed().isEmpty())
            return text;
    }
    return Distance::ofText(text).km();
}

} // namespace kb

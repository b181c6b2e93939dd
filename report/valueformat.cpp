/*
 * Turns cell and formula values into the text a report prints, and decides whether a value counts
 * as set. formatReportValue chooses the path: dates go through formatReportDate to FormatEra,
 * texts without a number pattern stay as they are, and the rest goes to formatReportNumber. There
 * a value becomes a Decimal, a sign with two digit strings, so rounding works on written digits.
 * The rounded value selects a section of the pattern, and applySection fills that section with
 * digits. No state is kept between calls.
 */
#include "report/valueformat.h"

#include "platform/database.h"
#include "platform/money.h"
#include "platform/textforms.h"
#include "common/eradate.h"

#include <QDate>
#include <QStringList>

namespace kb {

namespace {

// A decimal value as sign, integer digits and fraction digits, exact.
struct Decimal
{
    // Kept apart from the digits: applySection writes no sign, so formatReportNumber has to add it
    // or choose a section that contains one.
    bool negative = false;
    QString intPart = QStringLiteral("0");
    // Empty for a whole number; the point itself is not stored.
    QString fracPart;
};

// Returns nullopt for whatever cannot be written as plain decimal digits, such as a blank text, a
// word or a type not listed. formatReportNumber then prints the value's own text.
std::optional<Decimal> toDecimal(const QVariant &value)
{
    QString text;
    // Tested by meta type, as Money is no built-in type the switch could name. Its own text is
    // exact, so no double comes between.
    if (value.metaType() == QMetaType::fromType<Money>()) {
        text = value.value<Money>().toString();
    } else {
        switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULongLong:
            text = value.toString();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            // Fifteen significant digits are what a double holds for sure;
            // then the decimal rounding below works on the value as written.
            text = QString::number(value.toDouble(), 'f', 15);
            {
                // The short form gives 1.005 as "1.005", where the stored double lies slightly
                // below; with two places it rounds to 1.01 and not 1.00. Very large or small
                // values would come out with an exponent, which the digit split cannot take, so
                // those keep the fixed form from above.
                const QString g = QString::number(value.toDouble(), 'g', 15);
                if (!g.contains(u'e'))
                    text = g;
            }
            break;
        case QMetaType::QString: {
            const QString t = value.toString().trimmed();
            if (t.isEmpty())
                return std::nullopt;
            // Money is tried first to keep amounts exact; the double is for texts that Money does
            // not accept.
            const std::optional<Money> m = Money::parse(t);
            if (m) {
                text = m->toString();
            } else {
                bool ok = false;
                const double d = t.toDouble(&ok);
                if (!ok)
                    return std::nullopt;
                text = QString::number(d, 'g', 15);
                // A number that needs an exponent here is treated as no number, so its text prints
                // unchanged.
                if (text.contains(u'e'))
                    return std::nullopt;
            }
            break;
        }
        default:
            return std::nullopt;
        }
    }
    Decimal d;
    if (text.startsWith(u'-')) {
        d.negative = true;
        text.remove(0, 1);
    }
    const int dot = text.indexOf(u'.');
    d.intPart = dot < 0 ? text : text.left(dot);
    d.fracPart = dot < 0 ? QString() : text.mid(dot + 1);
    // A text such as ".5" has nothing before the point, and the code below expects at least one
    // integer digit.
    if (d.intPart.isEmpty())
        d.intPart = QStringLiteral("0");
    return d;
}

// Rounds to `decimals` fraction digits, halves away from zero.
void roundDecimal(Decimal &d, int decimals)
{
    // Both strings are changed in place, since a carry can cross the point and lengthen the
    // integer part: 999.5 with no places becomes 1000.
    roundDecimalDigits(d.intPart, d.fracPart, decimals);
}

// Looks at the digits and ignores the sign, so a negative value rounded down to nothing counts as
// zero.
bool isZero(const Decimal &d)
{
    for (QChar c : d.intPart + d.fracPart) {
        if (c != u'0')
            return false;
    }
    return true;
}

// Splits at semicolons outside quotes and leaves the quotes in, for literal() to drop later. The
// last piece is appended even when empty, so the result has at least one section and sections[0]
// is valid for any pattern.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    for (QChar c : pattern) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u';' && !quoted) {
            out.append(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.append(cur);
    return out;
}

// Drops the quote marks and keeps what they enclose, so a section of just two quotes prints
// nothing.
QString literal(const QString &s)
{
    QString out = s;
    out.remove(u'"');
    return out;
}

// Takes the Decimal by value because rounding changes it, and callers pass on a value they still
// hold unrounded.
QString applySection(Decimal d, const QString &section)
{
    // The number part is the run of # 0 , . from the first # or 0.
    int start = -1;
    for (int i = 0; i < section.size(); ++i) {
        if (section[i] == u'#' || section[i] == u'0') {
            start = i;
            break;
        }
    }
    // A section without a digit place is pure text and the value does not appear at all.
    if (start < 0)
        return literal(section);
    // The run ends at the first other character. What follows prints as text, so "#,##0円" keeps
    // its 円 after the digits.
    int end = start;
    while (end < section.size() && QStringView(u"#0,.").contains(section[end]))
        ++end;
    const QString num = section.mid(start, end - start);
    const int dot = num.indexOf(u'.');
    const QString intPat = dot < 0 ? num : num.left(dot);
    const QString fracPat = dot < 0 ? QString() : num.mid(dot + 1);
    // Both 0 and # after the point are places to round to, but a 0 must also print. With "0.#",
    // 0.25 becomes 0.3, while 4 loses its trailing zero and prints as "4".
    const int decimals = fracPat.count(u'0') + fracPat.count(u'#');
    const int minFrac = fracPat.count(u'0');
    const int minInt = intPat.count(u'0');
    const bool grouping = intPat.contains(u',');

    roundDecimal(d, decimals);
    QString frac = d.fracPart;
    while (frac.size() > minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    QString intDigits = d.intPart;
    // A lone zero is dropped and comes back only through a 0 in the pattern: zero prints as
    // nothing under "#" and as "0" under "#,##0".
    if (intDigits == u"0")
        intDigits.clear();
    // Padding comes before grouping so that the added zeros are grouped too: 5 under "0,000"
    // becomes 0005 and then 0,005.
    if (intDigits.size() < minInt)
        intDigits = intDigits.rightJustified(minInt, u'0');
    if (grouping)
        insertThousandsSeparators(intDigits);
    QString body = intDigits;
    // The point is written only when fraction digits are left, so "4." cannot appear.
    if (!frac.isEmpty())
        body += u'.' + frac;
    return literal(section.left(start)) + body + literal(section.mid(end));
}

} // namespace

// Sections are for positive, negative and zero values, in that order. With one section a negative
// value gets a minus in front; with two or more the second one is used and brings its own sign.
// Zero has its own section only from three on, otherwise the first one prints it.
QString formatReportNumber(const QVariant &value, const QString &pattern)
{
    std::optional<Decimal> d = toDecimal(value);
    if (!d)
        return value.isValid() ? value.toString() : QString();
    if (pattern.isEmpty()) {
        QString text = d->intPart;
        QString frac = d->fracPart;
        while (frac.endsWith(u'0'))
            frac.chop(1);
        if (!frac.isEmpty())
            text += u'.' + frac;
        // The comparison with "0" keeps a negative zero from printing as "-0".
        return (d->negative && text != u"0" ? QStringLiteral("-") : QString()) + text;
    }
    const QStringList sections = splitSections(pattern);
    // Decide the section on the value as it will print, so that -0.4 under
    // "#,##0" is a zero, not a negative.
    Decimal rounded = *d;
    {
        // The first section's places decide whether the value counts as zero, even if another
        // section prints it in the end.
        const QString &first = sections[0];
        const int dot = first.indexOf(u'.');
        int decimals = 0;
        if (dot >= 0) {
            for (int i = dot + 1; i < first.size() && (first[i] == u'0' || first[i] == u'#'); ++i)
                ++decimals;
        }
        roundDecimal(rounded, decimals);
    }
    // The unrounded value is passed on, because applySection rounds to its own section's places.
    // Rounding twice could move a half: 0.45 to one place is 0.5, and that to none is 1 instead of
    // 0.
    if (isZero(rounded) && sections.size() >= 3)
        return applySection(*d, sections[2]);
    if (d->negative && !isZero(rounded)) {
        if (sections.size() >= 2) {
            Decimal a = *d;
            a.negative = false;
            return applySection(a, sections[1]);
        }
        // The minus goes before the whole section, so -1234 under "¥#,##0" gives -¥1,234.
        return u'-' + applySection(*d, sections[0]);
    }
    return applySection(*d, sections[0]);
}

QString formatReportDate(const QVariant &value, const QString &format)
{
    if (!value.isValid())
        return {};
    QVariant v = value;
    // Stored dates ("yyyy-MM-dd") are read as dates; other texts go to FormatEra as they are.
    if (v.typeId() == QMetaType::QString) {
        const QDate d = dateFromStored(v.toString());
        if (d.isValid())
            v = d;
    }
    const std::optional<QString> text = FormatEra(v, format);
    if (text)
        return *text;
    // FormatEra gave no text. A text value is shown as it stands so that an entry such as 未定 stays
    // visible; other types print nothing.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// The order of the tests is the rule. A date format wins over a number format whatever the type,
// and texts leave before the number path, which would turn "0012" into 12.
QString formatReportValue(const QVariant &value, const QString &numberFormat, const QString &dateFormat)
{
    if (!value.isValid())
        return {};
    if (!dateFormat.isEmpty())
        return formatReportDate(value, dateFormat);
    if (value.typeId() == QMetaType::QDate)
        return formatReportDate(value, QStringLiteral("yyyy/mm/dd"));
    if (value.typeId() == QMetaType::QString && numberFormat.isEmpty())
        return value.toString();
    return formatReportNumber(value, numberFormat);
}

// Text is judged by its number where it has one, so "0" and "0.00" are not set, while blanks alone
// count as empty.
bool reportValueIsSet(const QVariant &value)
{
    if (!value.isValid())
        return false;
    if (value.metaType() == QMetaType::fromType<Money>())
        return !value.value<Money>().isZero();
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed();
        if (t.isEmpty())
            return false;
        bool ok = false;
        const double d = t.toDouble(&ok);
        return !ok || d != 0;
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    bool ok = false;
    const double d = value.toDouble(&ok);
    // A type that does not convert to a number, such as a date, counts as set.
    return !ok || d != 0;
}

} // namespace kb

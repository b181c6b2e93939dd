/*
 * Reads the stored IDs, keeps the greatest all-digit one as a string of digits and adds one by
 * hand, so no integer type limits its length.
 */
#include "common/doctorid.h"

#include "common/storedentry.h"

namespace kb {

namespace {

// Digits without their leading zeros; "" for zero.
QString significantDigits(const QString &digits)
{
    int i = 0;
    while (i < digits.size() && digits.at(i) == u'0')
        ++i;
    return digits.mid(i);
}

// Compared as numbers, on the digits alone, so an ID of any length counts.
bool numericallyLess(const QString &a, const QString &b)
{
    // Holds only without leading zeros: the longer is then the greater ("99" before "100"), and
    // equal lengths compare digit by digit.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

QString plusOne(const QString &digits)
{
    QString out = digits;
    int i = int(out.size()) - 1;
    for (; i >= 0; --i) {
        if (out.at(i) != u'9') {
            out[i] = QChar(out.at(i).unicode() + 1);
            return out;
        }
        out[i] = u'0';
    }
    // Reached when every digit was 9 or there was none: "999" gives "1000", and "" (zero) gives
    // "1".
    return QLatin1Char('1') + out;
}

} // namespace

QString NextDoctorId(Database &db)
{
    Statement st = db.prepare(QStringLiteral("SELECT [医師ID] FROM [M_主治者]"));
    QString greatest;
    while (st.step()) {
        if (st.isNull(0))
            continue;
        const QString id = st.text(0);
        if (!isAsciiDigits(id))
            continue;
        const QString digits = significantDigits(id);
        if (numericallyLess(greatest, digits))
            greatest = digits;
    }
    QString next = plusOne(greatest);
    // The leading zeros went before the comparison: "041" became "41", then "42", and is padded
    // here to "042".
    if (next.size() < 3)
        next = QString(3 - next.size(), QLatin1Char('0')) + next;
    return next;
}

} // namespace kb

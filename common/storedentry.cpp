#include "common/storedentry.h"

namespace kb {

QString outOfRangeNote(const QString &value)
{
    return QStringLiteral("（「%1」はこの欄に入力できる範囲外の値です）").arg(value);
}

bool pastPlaces(const QString &text, int places)
{
    return text.size() > places;
}

QString pastPlacesNote(const QString &text, int places)
{
    return pastPlaces(text, places) ? outOfRangeNote(text) : QString();
}

bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace kb

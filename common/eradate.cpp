#include "common/eradate.h"

#include "platform/textforms.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace kb {

namespace {

// Stand-ins for the full era names while a text is read, so that every era
// form starts with a single era character. A text that holds one of them is
// refused before it is read.
constexpr char16_t NamePlaceholderBase = 0xE001;

QChar namePlaceholder(int eraNumber)
{
    return QChar(char16_t(NamePlaceholderBase + eraNumber - 1));
}

// The era character of a text: the name placeholder, the kanji or the ASCII
// letter in either case (only ASCII: "ſ" upper-cases to "S" but names no era).
bool namesEra(QChar c, const Era &era)
{
    return c == namePlaceholder(era.number) || c == era.kanji || c == era.letter
           || c == era.letter.toLower();
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Pattern matching for the era-date forms, with the only wildcards they use:
// # one digit, * any characters (or none). Matches the whole text. A star only
// ever needs to absorb more text up to the last star seen, so one pass with a
// single resume point does: time linear in the text for these short patterns.
bool like(QStringView text, QStringView pattern)
{
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    auto matchesOne = [](QChar c, QChar pc) { return pc == u'#' ? isAsciiDigit(c) : c == pc; };
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && matchesOne(text[t], pattern[p])) {
            ++t;
            ++p;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// The four shapes of a date after a year of `digits` digits.
bool likeDateShape(QStringView text, int digits)
{
    const QString year(digits, QLatin1Char('#'));
    static const char *const tails[] = {"年#*月#*日*", "/#*/#*", ".#*.#*", "-#*-#*"};
    for (const char *tail : tails)
        if (like(text, QString(year + QString::fromUtf8(tail))))
            return true;
    return false;
}

constexpr double FirstSerial = -657434.0;
constexpr double LastSerial = 2958465.0;

bool serialInRange(double v)
{
    return v >= FirstSerial && v <= LastSerial;
}

// Year, month and day in this order, separated by "/" or "-", or written
// y年m月d日; a time of day may follow. Only real calendar dates in 100..9999.
std::optional<QDate> readDateText(const QString &text)
{
    static const QRegularExpression slashes(QStringLiteral("^(\\d{1,4})[/-](\\d{1,2})[/-](\\d{1,2})(?=\\s|$)"));
    static const QRegularExpression kanji(QStringLiteral("^(\\d{1,4})年(\\d{1,2})月(\\d{1,2})日"));
    static const QRegularExpression time(QStringLiteral("^\\s*(?:(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    auto m = slashes.match(text);
    if (!m.hasMatch())
        m = kanji.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const auto t = time.match(QStringView(text).mid(m.capturedEnd(0)));
    if (!t.hasMatch())
        return std::nullopt;
    if (t.capturedLength(1) > 0
        && (t.captured(1).toInt() > 23 || t.captured(2).toInt() > 59 || t.captured(3).toInt() > 59))
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!inDateRange(date))
        return std::nullopt;
    return date;
}

// The formatter of the era codes. Every date of the era table formats as the
// platform's own era formatting would; nothing is left to the platform.
QString formatDate(const QDate &d, const QString &format)
{
    const Era *era = eraOf(d);
    const int eraYear = era ? d.year() - era->offset : d.year();
    QString out;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        const int n = sameLetterRun(format, i);
        if (const int used = appendWesternDatePart(out, d, c, n)) {
            i += used;
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'g': {
            const int take = qMin(n, 3);
            if (era)
                out += take == 3 ? era->name : QString(take == 2 ? era->kanji : era->letter);
            i += take;
            break;
        }
        case 'e':
            out += n >= 2 ? QStringLiteral("%1").arg(eraYear, 2, 10, QLatin1Char('0')) : QString::number(eraYear);
            i += n >= 2 ? 2 : 1;
            break;
        default:
            out += c;
            i += 1;
            break;
        }
    }
    return out;
}

bool inFirstYear(const QDate &d)
{
    for (const Era &era : eraTable())
        if (d >= era.first && d <= QDate(era.first.year(), 12, 31))
            return true;
    return false;
}

// The value as a date, by the reading rules of IsEraDate; nullopt when it is none.
std::optional<QDate> valueAsDate(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    // A date value outside 0100-01-01..9999-12-31 has no era text and no day
    // serial in the system; it is no date, as a text naming it would be.
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
        const QDate d = value.typeId() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        return inDateRange(d) ? std::optional<QDate>(d) : std::nullopt;
    }
    if (isNumberVariant(value))
        return dateFromDaySerial(value.toDouble());
    if (!value.canConvert<QString>())
        return std::nullopt;
    const QString text = value.toString();
    if (text.isEmpty())
        return std::nullopt;
    if (const auto n = numericText(text))
        return dateFromDaySerial(*n);
    return ParseEraDate(text, false);
}

} // namespace

const std::array<Era, 5> &eraTable()
{
    static const std::array<Era, 5> table{{
        {1, QStringLiteral("明治"), QChar(u'明'), QLatin1Char('M'), QDate(1868, 10, 23), QDate(1912, 7, 29), 1867},
        {2, QStringLiteral("大正"), QChar(u'大'), QLatin1Char('T'), QDate(1912, 7, 30), QDate(1926, 12, 24), 1911},
        {3, QStringLiteral("昭和"), QChar(u'昭'), QLatin1Char('S'), QDate(1926, 12, 25), QDate(1989, 1, 7), 1925},
        {4, QStringLiteral("平成"), QChar(u'平'), QLatin1Char('H'), QDate(1989, 1, 8), QDate(2019, 4, 30), 1988},
        {5, QStringLiteral("令和"), QChar(u'令'), QLatin1Char('R'), QDate(2019, 5, 1), QDate(9999, 12, 31), 2018},
    }};
    return table;
}

const Era *eraOf(const QDate &date)
{
    if (!date.isValid())
        return nullptr;
    for (const Era &era : eraTable())
        if (date >= era.first && date <= era.last)
            return &era;
    return nullptr;
}

const Era *eraByNumber(int number)
{
    if (number < 1 || number > 5)
        return nullptr;
    return &eraTable()[number - 1];
}

std::optional<QDate> dateFromDaySerial(double serial)
{
    if (std::isnan(serial))
        return std::nullopt;
    const double day = std::trunc(serial);
    if (!serialInRange(day))
        return std::nullopt;
    return QDate(1899, 12, 30).addDays(static_cast<qint64>(day));
}

qint64 daySerial(const QDate &date)
{
    return QDate(1899, 12, 30).daysTo(date);
}

QString NumberToFirstYear(const QString &text)
{
    QString out = text;
    out.replace(QStringLiteral("01年"), QStringLiteral("元年"));
    out.replace(QStringLiteral("1年"), QStringLiteral("元年"));
    return out;
}

QString FirstYearToNumber(const QString &text, const QString &format)
{
    QString out = text;
    const bool twoDigits = format.toLower().contains(QStringLiteral("ee年"));
    out.replace(QStringLiteral("元年"), twoDigits ? QStringLiteral("01年") : QStringLiteral("1年"));
    return out;
}

QString FixFirstYear(bool useFirstYear, const QDate &date, const QString &text, const QString &format)
{
    if (!format.toLower().contains(QStringLiteral("e年")))
        return text;
    if (useFirstYear)
        return inFirstYear(date) ? NumberToFirstYear(text) : text;
    switch (date.year()) {
    case 1868: case 1912: case 1926: case 1989: case 2019:
        return FirstYearToNumber(text, format);
    default:
        return text;
    }
}

QString NormalizeFirstYear(const QString &text, const QString &eraName, const QString &eraKanji,
                           const QString &eraLetter)
{
    const QString first = QStringLiteral("元年");
    const QString one = QStringLiteral("1年");
    QString out = text;
    out.replace(eraName + first, eraName + one);
    out.replace(eraKanji + first, eraKanji + one);
    out.replace(eraLetter.toUpper() + first, eraLetter.toUpper() + one);
    out.replace(eraLetter.toLower() + first, eraLetter.toUpper() + one);
    return out;
}

std::optional<QString> EraYearToWestern(QChar eraChar, int eraYear, const QString &rest, int &eraNumber)
{
    for (const Era &era : eraTable()) {
        if (namesEra(eraChar, era)) {
            eraNumber = era.number;
            QString tail = rest;
            tail.replace(QLatin1Char('.'), QLatin1Char('/'));
            return QString::number(eraYear + era.offset) + tail;
        }
    }
    return std::nullopt;
}

namespace {

std::optional<QDate> readEraDate(const QString &text, bool strict)
{
    // The name placeholders belong to the reading below; a text that already
    // holds one is no date.
    for (const Era &era : eraTable())
        if (text.contains(namePlaceholder(era.number)))
            return std::nullopt;
    QString work = text;
    for (const Era &era : eraTable())
        work = NormalizeFirstYear(work, era.name, QString(era.kanji), QString(era.letter));
    for (const Era &era : eraTable())
        work.replace(era.name, QString(namePlaceholder(era.number)));

    auto isEraChar = [](QChar c) {
        for (const Era &era : eraTable())
            if (namesEra(c, era))
                return true;
        return false;
    };

    std::optional<QString> dateText;
    int eraNumber = 0;
    if (!work.isEmpty() && isEraChar(work.front())) {
        const QStringView afterEra = QStringView(work).mid(1);
        int yearDigits = 0;
        if (likeDateShape(afterEra, 1))
            yearDigits = 1;
        else if (likeDateShape(afterEra, 2))
            yearDigits = 2;
        if (yearDigits > 0) {
            const int eraYear = afterEra.left(yearDigits).toInt();
            if (eraYear == 0)
                return std::nullopt;
            dateText = EraYearToWestern(work.front(), eraYear, afterEra.mid(yearDigits).toString(), eraNumber);
            if (!dateText)
                return std::nullopt;
        }
    }
    if (!dateText) {
        // No era form: the western forms, read on the text as the caller gave it.
        if (likeDateShape(text, 4) || likeDateShape(text, 3)) {
            dateText = QString(text).replace(QLatin1Char('.'), QLatin1Char('/'));
        } else if (likeDateShape(text, 2)) {
            dateText = QStringLiteral("20") + QString(text).replace(QLatin1Char('.'), QLatin1Char('/'));
        } else if (const auto n = numericText(text)) {
            return dateFromDaySerial(*n);
        } else {
            return std::nullopt;
        }
    }

    const auto date = readDateText(*dateText);
    if (!date)
        return std::nullopt;
    if (strict && eraNumber > 0) {
        const Era *era = eraByNumber(eraNumber);
        if (*date < era->first || *date > era->last)
            return std::nullopt;
    }
    return date;
}

} // namespace

namespace {

// A print of a large month reads the same few texts (the month's days, a date
// on every sheet) thousands of times, and a reading costs some thousand times
// a look-up: each text's reading is kept, up to a bound.
using Readings = std::array<QHash<QString, std::optional<QDate>>, 2>;

Readings &keptReadings()
{
    thread_local Readings known;
    return known;
}

} // namespace

void ForgetEraDateReadings()
{
    for (auto &readings : keptReadings())
        readings.clear();
}

std::optional<QDate> ParseEraDate(const QString &text, bool strict)
{
    QHash<QString, std::optional<QDate>> &readings = keptReadings()[strict ? 1 : 0];
    if (const auto found = readings.constFind(text); found != readings.cend())
        return *found;
    const std::optional<QDate> date = readEraDate(text, strict);
    if (readings.size() >= 4096)
        readings.clear();
    readings.insert(text, date);
    return date;
}

bool IsEraDate(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
        return valueAsDate(value).has_value();
    if (isNumberVariant(value))
        return serialInRange(value.toDouble());
    if (!value.canConvert<QString>())
        return false;
    const QString text = value.toString();
    if (text.isEmpty())
        return false;
    if (const auto n = numericText(text))
        return serialInRange(*n);
    return ParseEraDate(text, false).has_value();
}

std::optional<QString> FormatEra(const QVariant &value, const QString &format, bool useFirstYear)
{
    if (!IsEraDate(value))
        return std::nullopt;
    const auto date = valueAsDate(value);
    if (!date)
        return std::nullopt;
    QString codes = format;
    static const QRegularExpression rr(QStringLiteral("[rR][rR]"));
    codes.replace(rr, QStringLiteral("gggee"));
    codes.replace(QLatin1Char('r'), QStringLiteral("ee"));
    codes.replace(QLatin1Char('R'), QStringLiteral("ee"));
    return FixFirstYear(useFirstYear, *date, formatDate(*date, codes), format);
}

} // namespace kb

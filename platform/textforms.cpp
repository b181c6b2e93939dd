/*
 * Turns values and text into the forms a formatter needs: parsed numbers, date parts, rounded and
 * grouped digits, CP932 byte counts, full-width or half-width characters, and text cut to a given
 * room. The functions keep no state between calls apart from constant tables and one cached check
 * for the CP932 converter. Digit strings go through rounding before grouping, because the rounding
 * carry works on bare digits and would treat a comma as one. Byte counting prefers the platform's
 * converter and falls back to character ranges when there is none.
 */
#include "platform/textforms.h"

#include <QStringEncoder>
#include <QTextBoundaryFinder>

#include <cmath>

namespace kb {

std::optional<double> numericText(const QString &text)
{
    // Commas are dropped wherever they stand, so "1,234.5" gives 1234.5 and "1,2" gives 12; a lone
    // "," becomes empty and yields no number.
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

// Goes by the stored type only: a string holding "12", a bool and an invalid variant are all not
// numbers.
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

// Counts equal letters from i on, ignoring case, so "yyYY/m" at 0 gives 4. The index i must lie
// inside the format; the result is then at least 1.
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

// Appends the date part for a run of one letter and returns how many letters of the run it used,
// which can be fewer than run: "yyy" writes a two-digit year and returns 2. A letter that is no
// date code returns 0 and leaves out untouched.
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
        // A single y is the day of the year, not a short year: 1 February writes 32.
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

// Rounds half up on the decimal text itself, so no binary floating-point error enters. "9" and
// "996" at 2 decimals: the 6 rounds up, "999" turns to "000" with a carry, "1000" is split again
// into "10" and "00".
void roundDecimalDigits(QString &intDigits, QString &fracDigits, int decimals)
{
    // The deciding digit has to be read before the next line cuts it off; that line also pads a
    // short fraction with zeros.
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
        // Split from the right, since a carry may have made the integer part one digit longer.
        intDigits = all.left(all.size() - decimals);
        fracDigits = all.right(decimals);
    }
    // Strips leading zeros but spares the last digit, so "007" becomes "7" and "000" becomes "0".
    qsizetype zeros = 0;
    while (zeros < intDigits.size() - 1 && intDigits.at(zeros) == QLatin1Char('0'))
        ++zeros;
    intDigits.remove(0, zeros);
    if (intDigits.isEmpty())
        intDigits = QStringLiteral("0");
}

void insertThousandsSeparators(QString &intDigits)
{
    // Working from the right keeps the remaining positions valid: "1234567" gets a comma at 4,
    // then at 1. The string must hold digits only, as a sign would be counted as one.
    for (qsizetype i = intDigits.size() - 3; i > 0; i -= 3)
        intDigits.insert(i, QLatin1Char(','));
}

namespace {

// Whether the platform's converter knows CP932; otherwise the byte count falls
// back to the character classes of Shift-JIS.
bool hasCp932()
{
    static const bool known = QStringEncoder("windows-31j").isValid();
    return known;
}

// Bytes of one piece, or nullopt when CP932 cannot hold it. A fresh encoder
// each time: an encoder keeps its error flag once set.
std::optional<int> cp932Bytes(QStringView text)
{
    QStringEncoder encoder("windows-31j");
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    return int(bytes.size());
}

// Estimates by range: ASCII and half-width katakana take one byte, everything else two, whether or
// not CP932 really has the character.
int fallbackBytes(QStringView text)
{
    int bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            bytes += 1; // not in CP932: becomes "?"
        } else if (c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F)) {
            bytes += 1;
        } else {
            bytes += 2;
        }
    }
    return bytes;
}

// Characters that the JIS tables of Unix input methods and converters give
// where Windows has a code of CP932 of its own (the wave dash and its kin).
// Each is a full-width character of the code page and counts as the CP932
// character it is written with there.
QString withCp932Forms(const QString &text)
{
    static const struct
    {
        char16_t from;
        char16_t to;
    } variants[] = {
        {0x301C, 0xFF5E}, // 〜 wave dash
        {0x2016, 0x2225}, // ‖ double vertical line
        {0x2212, 0xFF0D}, // − minus sign
        {0x2014, 0x2015}, // — em dash
        {0x00A2, 0xFFE0}, // ¢
        {0x00A3, 0xFFE1}, // £
        {0x00AC, 0xFFE2}, // ¬
        {0x00A6, 0xFFE4}, // ¦
    };
    // Each replacement is one code unit for one, so positions and length stay the same.
    QString out = text;
    for (QChar &c : out) {
        for (const auto &v : variants) {
            if (c.unicode() == v.from) {
                c = QChar(v.to);
                break;
            }
        }
    }
    return out;
}

} // namespace

int AnsiByteLength(const QString &input)
{
    if (!hasCp932())
        return fallbackBytes(input);
    const QString text = withCp932Forms(input);
    if (const auto whole = cp932Bytes(text))
        return *whole;
    // Some character has no CP932 form: count character by character.
    int bytes = 0;
    // A character without a CP932 form counts as one byte, like the "?" in fallbackBytes.
    // Surrogate pairs are encoded together, so an emoji between "A" and "あ" gives 1 + 1 + 2 = 4.
    for (qsizetype i = 0; i < text.size(); ++i) {
        qsizetype len = 1;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            len = 2;
        bytes += cp932Bytes(QStringView(text).mid(i, len)).value_or(1);
        i += len - 1;
    }
    return bytes;
}

QString toFullWidth(const QString &text)
{
    // U+FF61..U+FF9F in order.
    static const QString kana = QStringLiteral(
        "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
        "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
    static const QString voiced = QStringLiteral("カキクケコサシスセソタチツテトハヒフヘホ");
    static const QString halfVoiced = QStringLiteral("ハヒフヘホ");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u' ') {
            out += QChar(0x3000);
        } else if (u > 0x20 && u < 0x7F) {
            out += QChar(char16_t(u - 0x20 + 0xFF00));
        } else if (u >= 0xFF61 && u <= 0xFF9F) {
            const QChar full = kana.at(u - 0xFF61);
            // A sound mark merges with the last character already written, which may also have
            // been full-width in the input. The empty check is needed because back() requires a
            // non-empty string.
            const QChar last = out.isEmpty() ? QChar() : out.back();
            // In Unicode the voiced kana directly follows its plain one and the half-voiced comes
            // second: ハ, バ, パ. ヴ lies apart from ウ and needs its own case; a mark with no fitting
            // base stays a separate ゛ or ゜.
            if (u == 0xFF9E && voiced.contains(last))
                out.back() = QChar(char16_t(last.unicode() + 1));
            else if (u == 0xFF9E && last == QChar(u'ウ'))
                out.back() = QChar(u'ヴ');
            else if (u == 0xFF9F && halfVoiced.contains(last))
                out.back() = QChar(char16_t(last.unicode() + 2));
            else
                out += full;
        } else {
            out += c;
        }
    }
    return out;
}

QString toHalfWidth(const QString &text)
{
    // The position in this string is the offset from U+FF61, so its order must not change: カ
    // stands at 21 and gives U+FF76.
    static const QString kana = QStringLiteral(
        "。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
        "ハヒフヘホマミムメモヤユヨラリルレロワン゛゜");
    static const QString voiced = QStringLiteral("ガギグゲゴザジズゼゾダヂヅデドバビブベボ");
    static const QString halfVoiced = QStringLiteral("パピプペポ");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x3000) {
            out += QLatin1Char(' ');
        } else if (u > 0xFF00 && u < 0xFF5F) {
            out += QChar(char16_t(u - 0xFF00 + 0x20));
        } else if (const qsizetype k = kana.indexOf(c); k >= 0) {
            out += QChar(char16_t(0xFF61 + k));
        } else if (voiced.contains(c)) {
            // A voiced kana becomes two characters, the plain kana and its mark, so the result can
            // be longer than the input.
            out += QChar(char16_t(0xFF61 + kana.indexOf(QChar(char16_t(u - 1)))));
            out += QChar(char16_t(0xFF9E));
        } else if (halfVoiced.contains(c)) {
            out += QChar(char16_t(0xFF61 + kana.indexOf(QChar(char16_t(u - 2)))));
            out += QChar(char16_t(0xFF9F));
        } else if (c == u'ヴ') {
            out += QChar(char16_t(0xFF73));
            out += QChar(char16_t(0xFF9E));
        } else {
            out += c;
        }
    }
    return out;
}

// Returns the longest start made of whole graphemes whose summed weights stay within room, so no
// surrogate pair or combining sequence is split. With two bytes a character and room 5, "あいう" adds
// up to 2, 4, 6 and is cut to "あい".
QString fittingStart(const QString &text, qsizetype room, const std::function<qsizetype(QStringView)> &weight)
{
    if (weight(text) <= room)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype used = 0;
    // toNextBoundary returns -1 at the end of the text, which also fails the test against kept and
    // ends the loop.
    for (qsizetype end = characters.toNextBoundary(); end > kept; end = characters.toNextBoundary()) {
        used += weight(QStringView(text).mid(kept, end - kept));
        if (used > room)
            break;
        kept = end;
    }
    return text.left(kept);
}

} // namespace kb

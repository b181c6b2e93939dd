#include "platform/jetfunctions.h"

#include "platform/database.h"
#include "platform/textforms.h"

#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

// The stored views and the programs' queries were written for the Jet engine.
// These functions give SQLite the Jet behaviour those texts rely on: Null
// handling, Jet's text form of numbers, Val's lenient reading, Format's
// patterns and DateSerial's overflow. Every function takes Null arguments
// without failing; where Jet would raise a run-time error on a bad argument the
// result is Null instead, so that one odd row does not abort a whole query.

namespace kb {
namespace {

constexpr int JetTrue = -1;

bool isNull(sqlite3_value *v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

QString rawText(sqlite3_value *v)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

// Jet prints a double with at most 15 significant digits, an integral value
// without a decimal point, and an exponent as "E+20".
QString jetNumberText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number(static_cast<qint64>(d));
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

QString jetText(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return QString::number(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return jetNumberText(sqlite3_value_double(v));
    case SQLITE_NULL:
        return QString();
    default:
        return rawText(v);
    }
}

// A number, or a text that reads wholly as one (blanks around and thousands
// separators allowed, as Jet's implicit conversion does); nullopt otherwise.
std::optional<double> jetNumber(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        return static_cast<double>(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
        return sqlite3_value_double(v);
    case SQLITE_TEXT:
        return numericText(rawText(v));
    default:
        return std::nullopt;
    }
}

void resultText(sqlite3_context *ctx, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_result_text(ctx, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
}

// A whole double as an integer result, so that sums and comparisons with
// integer columns stay integral; anything else as a double.
void resultNumber(sqlite3_context *ctx, double d)
{
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0)
        sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(d));
    else
        sqlite3_result_double(ctx, d);
}

// Truth of a Jet condition: nullopt for Null.
std::optional<bool> jetTruth(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        return std::nullopt;
    case SQLITE_INTEGER:
        return sqlite3_value_int64(v) != 0;
    case SQLITE_FLOAT:
        return sqlite3_value_double(v) != 0.0;
    case SQLITE_TEXT: {
        const QString t = rawText(v).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        if (auto d = jetNumber(v))
            return *d != 0.0;
        return false;
    }
    default:
        return false;
    }
}

// ---- dates ----

// A date text: y/m/d or y-m-d (3 or 4 digit year) or y年m月d日, optionally
// followed by a time of day. Only real calendar dates count.
std::optional<QDate> parseDateText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{3,4})(?:[/-](\\d{1,2})[/-](\\d{1,2})|年(\\d{1,2})月(\\d{1,2})日)"
        "(?:\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*$"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int y = m.captured(1).toInt();
    const bool kanji = m.captured(2).isEmpty();
    const int mo = m.captured(kanji ? 4 : 2).toInt();
    const int d = m.captured(kanji ? 5 : 3).toInt();
    if (m.capturedLength(6) > 0) {
        const int h = m.captured(6).toInt();
        const int mi = m.captured(7).toInt();
        const int s = m.capturedLength(8) > 0 ? m.captured(8).toInt() : 0;
        if (h > 23 || mi > 59 || s > 59)
            return std::nullopt;
    }
    const QDate date(y, mo, d);
    if (!inDateRange(date))
        return std::nullopt;
    return date;
}

// Day serial as Jet counts it (day 0 = 1899-12-30); the fraction is the time.
std::optional<QDate> dateFromSerial(double serial)
{
    if (serial < -657434.0 || serial >= 2958466.0)
        return std::nullopt;
    const qint64 days = static_cast<qint64>(std::trunc(serial));
    return QDate(1899, 12, 30).addDays(days);
}

std::optional<QDate> jetDate(sqlite3_value *v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return dateFromSerial(sqlite3_value_double(v));
    case SQLITE_TEXT:
        return parseDateText(rawText(v));
    default:
        return std::nullopt;
    }
}

// ---- Format ----

// |x| rounded to `decimals` places, halves away from zero, working on the
// 15 significant digits Jet keeps, so that 0.25 gives 0.3 and 1.005 gives 1.01.
// Returns the integer digits (none for a zero integer part) and the fraction digits.
std::pair<QString, QString> roundDecimal(double absx, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", absx);
    // buf: d.dddddddddddddde±XX
    std::string mant;
    for (const char *p = buf; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            mant.push_back(*p);
    const int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    int pointPos = exponent + 1; // digits of mant before the decimal point
    if (absx == 0.0)
        pointPos = 1;
    // Lay out as intDigits.fracDigits with enough zeros on either side.
    std::string intDigits, fracDigits;
    if (pointPos <= 0) {
        intDigits = "0";
        fracDigits = std::string(-pointPos, '0') + mant;
    } else if (pointPos >= static_cast<int>(mant.size())) {
        intDigits = mant + std::string(pointPos - mant.size(), '0');
    } else {
        intDigits = mant.substr(0, pointPos);
        fracDigits = mant.substr(pointPos);
    }
    QString intText = QString::fromStdString(intDigits);
    QString fracText = QString::fromStdString(fracDigits);
    roundDecimalDigits(intText, fracText, decimals);
    if (intText == QLatin1String("0"))
        intText.clear();
    return {intText, fracText};
}

bool isDigitPlaceholder(QChar c)
{
    return c == u'0' || c == u'#';
}

// One piece of a format pattern: a code character, or literal text that
// prints as it stands (text in double quotes, a character after a backslash).
struct PatternPart
{
    QChar code;      // null for literal text
    QString literal;
};

// The first section of a "pos;neg;zero" pattern (a ";" inside quotes does not
// end it), cut into code characters and literal texts.
QList<PatternPart> patternParts(const QString &pattern)
{
    QList<PatternPart> parts;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u';')
            break;
        if (c == u'\\') {
            if (i + 1 < pattern.size())
                parts.append({QChar(), QString(pattern.at(++i))});
        } else if (c == u'"') {
            const qsizetype close = pattern.indexOf(u'"', i + 1);
            const qsizetype end = close < 0 ? pattern.size() : close;
            parts.append({QChar(), pattern.mid(i + 1, end - i - 1)});
            i = end;
        } else {
            parts.append({c, QString()});
        }
    }
    return parts;
}

bool isNumberPlaceholder(const PatternPart &part)
{
    return isDigitPlaceholder(part.code) || part.code == u'.' || part.code == u',';
}

QString partText(const PatternPart &part)
{
    return part.code.isNull() ? part.literal : QString(part.code);
}

// The number by the pattern's digit placeholders; literal text before, after
// and between them stays where it is. nullopt for a value that is not finite
// or stops being finite on the way (the "%" scaling).
std::optional<QString> formatNumber(double value, const QString &pattern)
{
    const QList<PatternPart> parts = patternParts(pattern);
    qsizetype first = -1, last = -1;
    bool percent = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (isNumberPlaceholder(parts[i])) {
            if (first < 0)
                first = i;
            last = i;
        }
        percent = percent || parts[i].code == u'%';
    }
    QString prefix, suffix;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i < first || first < 0)
            prefix += partText(parts[i]);
        else if (i > last)
            suffix += partText(parts[i]);
    }
    if (first < 0)
        return prefix; // no placeholder: the pattern is all literal text
    if (percent)
        value *= 100.0;
    if (!std::isfinite(value))
        return std::nullopt;

    // The body: placeholders, with the literal texts among them placed by the
    // number of digit places to their right (integer part) or left (fraction).
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool grouping = false, point = false;
    QList<std::pair<int, QString>> intLiterals, fracLiterals;
    for (qsizetype i = first; i <= last; ++i) {
        const PatternPart &part = parts[i];
        if (part.code == u'.' && !point) {
            point = true;
        } else if (!isNumberPlaceholder(part)) {
            if (point)
                fracLiterals.append({maxFrac, partText(part)});
            else
                intLiterals.append({int(i), partText(part)});
        } else if (isDigitPlaceholder(part.code)) {
            if (point) {
                minFrac += part.code == u'0';
                ++maxFrac;
            } else {
                minInt += part.code == u'0';
            }
        } else if (part.code == u',' && !point) {
            grouping = true;
        }
    }
    // Digit places to the right of each integer literal.
    for (auto &[placesRight, text] : intLiterals) {
        int places = 0;
        for (qsizetype j = placesRight + 1; j <= last && parts[j].code != u'.'; ++j)
            places += isDigitPlaceholder(parts[j].code);
        placesRight = places;
    }

    auto [intDigits, fracDigits] = roundDecimal(std::fabs(value), maxFrac);
    while (fracDigits.size() > minFrac && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    const bool nonZero = !intDigits.isEmpty() || fracDigits.count(u'0') != fracDigits.size();
    QString intText = intDigits;
    if (intText.size() < minInt)
        intText = QString(minInt - intText.size(), u'0') + intText;
    if (grouping)
        insertThousandsSeparators(intText);

    QString out;
    const int intCount = int(intText.size() - intText.count(u','));
    auto literalsAt = [&](int digitIndex) {
        for (const auto &[placesRight, text] : intLiterals)
            if (qMax(0, intCount - placesRight) == digitIndex)
                out += text;
    };
    int digitIndex = 0;
    for (const QChar c : intText) {
        if (c != u',')
            literalsAt(digitIndex++);
        out += c;
    }
    literalsAt(intCount);
    if (point) {
        out += u'.';
        for (int k = 0; k <= fracDigits.size(); ++k) {
            for (const auto &[placesLeft, text] : fracLiterals)
                if (qMin<int>(placesLeft, fracDigits.size()) == k)
                    out += text;
            if (k < fracDigits.size())
                out += fracDigits.at(k);
        }
    }
    if (value < 0 && nonZero)
        out.prepend(u'-');
    return prefix + out + suffix;
}

// A pattern with a date code outside its literal text formats dates.
bool isDatePattern(const QString &pattern)
{
    for (const PatternPart &part : patternParts(pattern)) {
        switch (part.code.toLower().unicode()) {
        case 'y': case 'm': case 'd': case 'h': case 'n': case 's':
            return true;
        default:
            break;
        }
    }
    return false;
}

QString formatDate(const QDate &d, const QString &pattern)
{
    QString out;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        const int n = sameLetterRun(pattern, i);
        if (const int used = appendWesternDatePart(out, d, c, n)) {
            i += used;
            continue;
        }
        switch (c.toLower().unicode()) {
        case 'h': case 'n': case 's':
            // Stored dates carry no time: every time field is zero.
            out += n >= 2 ? QStringLiteral("00") : QStringLiteral("0");
            i += n >= 2 ? 2 : 1;
            break;
        case '\\':
            if (i + 1 < pattern.size())
                out += pattern.at(i + 1);
            i += 2;
            break;
        case '"': {
            const int end = pattern.indexOf(QLatin1Char('"'), i + 1);
            out += end < 0 ? pattern.mid(i + 1) : pattern.mid(i + 1, end - i - 1);
            i = end < 0 ? pattern.size() : end + 1;
            break;
        }
        default:
            out += c;
            i += 1;
            break;
        }
    }
    return out;
}

// ---- the SQL functions ----

void fnIif(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto t = jetTruth(argv[0]);
    sqlite3_result_value(ctx, (t && *t) ? argv[1] : argv[2]);
}

// Jet's "&": Null counts as the empty text, but Null & Null stays Null.
void fnJcat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    QString out;
    bool any = false;
    for (int i = 0; i < argc; ++i) {
        if (isNull(argv[i]))
            continue;
        any = true;
        out += jetText(argv[i]);
    }
    if (!any) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, out);
}

void fnCstr(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, jetText(argv[0]));
}

// Val: blanks, tabs and line feeds anywhere are ignored; the leading number is
// read (sign, digits, one point, an E or D exponent, or &H / &O integers) and
// the rest dropped; a text without a number gives 0.
double jetVal(const QString &input)
{
    std::string s;
    for (const QChar c : input) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            continue;
        if (c.unicode() >= 128)
            break;
        s.push_back(static_cast<char>(c.unicode()));
    }
    if (s.size() >= 2 && s[0] == '&') {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(s[1])));
        const int base = kind == 'H' ? 16 : kind == 'O' ? 8 : 0;
        if (base) {
            double v = 0;
            for (size_t i = 2; i < s.size(); ++i) {
                const int digit = std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0'
                                  : (base == 16 && std::isxdigit(static_cast<unsigned char>(s[i])))
                                      ? std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 10
                                      : -1;
                if (digit < 0 || digit >= base)
                    break;
                v = v * base + digit;
            }
            return v;
        }
        return 0;
    }
    size_t i = 0;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        num.push_back(s[i++]);
    bool digits = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        num.push_back(s[i++]);
        digits = true;
    }
    if (i < s.size() && s[i] == '.') {
        num.push_back(s[i++]);
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            num.push_back(s[i++]);
            digits = true;
        }
    }
    if (!digits)
        return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
        size_t j = i + 1;
        std::string exp = "e";
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            exp.push_back(s[j++]);
        bool expDigits = false;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) {
            exp.push_back(s[j++]);
            expDigits = true;
        }
        if (expDigits)
            num += exp;
    }
    const double v = std::strtod(num.c_str(), nullptr);
    return std::isinf(v) ? 0 : v;
}

void fnVal(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        resultNumber(ctx, sqlite3_value_double(argv[0]));
        return;
    default:
        resultNumber(ctx, jetVal(rawText(argv[0])));
        return;
    }
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Jet refuses a number that is not finite: Null, as for other refused values.
    if (sqlite3_value_type(argv[0]) == SQLITE_FLOAT && !std::isfinite(sqlite3_value_double(argv[0]))) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString pattern = argc > 1 && !isNull(argv[1]) ? rawText(argv[1]) : QString();
    if (pattern.isEmpty()) {
        resultText(ctx, jetText(argv[0]));
        return;
    }
    if (isDatePattern(pattern)) {
        if (const auto d = jetDate(argv[0]))
            resultText(ctx, formatDate(*d, pattern));
        else
            resultText(ctx, jetText(argv[0]));
        return;
    }
    if (const auto n = jetNumber(argv[0])) {
        if (const auto text = formatNumber(*n, pattern))
            resultText(ctx, *text);
        else
            sqlite3_result_null(ctx);
    } else {
        resultText(ctx, jetText(argv[0]));
    }
}

void fnIsDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const bool ok = sqlite3_value_type(argv[0]) == SQLITE_TEXT && parseDateText(rawText(argv[0])).has_value();
    sqlite3_result_int(ctx, ok ? JetTrue : 0);
}

void fnCDate(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_TEXT) {
        if (const auto d = parseDateText(rawText(argv[0]))) {
            resultText(ctx, dateToStored(*d));
            return;
        }
    }
    sqlite3_result_null(ctx);
}

std::optional<qint64> roundHalfEven(sqlite3_value *v, double lo, double hi)
{
    const auto d = jetNumber(v);
    if (!d)
        return std::nullopt;
    const double r = std::nearbyint(*d); // the default rounding mode: halves to even
    if (r < lo || r > hi)
        return std::nullopt;
    return static_cast<qint64>(r);
}

void fnDateSerial(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto y = roundHalfEven(argv[0], -1e6, 1e6);
    const auto m = roundHalfEven(argv[1], -1e7, 1e7);
    const auto d = roundHalfEven(argv[2], -1e8, 1e8);
    if (!y || !m || !d) {
        sqlite3_result_null(ctx);
        return;
    }
    qint64 year = *y;
    if (year >= 0 && year <= 29)
        year += 2000;
    else if (year >= 30 && year <= 99)
        year += 1900;
    const QDate date = QDate(static_cast<int>(year), 1, 1).addMonths(static_cast<int>(*m - 1)).addDays(*d - 1);
    if (!inDateRange(date)) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, dateToStored(date));
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (isNull(argv[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, jetText(argv[0]).size());
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i) {
        if (isNull(argv[i])) {
            sqlite3_result_null(ctx);
            return;
        }
    }
    const auto start = roundHalfEven(argv[1], 1, 2147483647);
    const auto length = argc > 2 ? roundHalfEven(argv[2], 0, 2147483647) : std::optional<qint64>(-1);
    if (!start || !length) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, jetText(argv[0]).mid(static_cast<int>(*start - 1), static_cast<int>(*length)));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto n = isNull(argv[1]) ? std::nullopt : roundHalfEven(argv[1], 0, 2147483647);
    if (isNull(argv[0]) || !n) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, jetText(argv[0]).left(static_cast<int>(*n)));
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    const auto n = isNull(argv[1]) ? std::nullopt : roundHalfEven(argv[1], 0, 2147483647);
    if (isNull(argv[0]) || !n) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, jetText(argv[0]).right(static_cast<int>(*n)));
}

void fnCInt(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (const auto v = roundHalfEven(argv[0], -32768, 32767))
        sqlite3_result_int64(ctx, *v);
    else
        sqlite3_result_null(ctx);
}

void fnCLng(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    if (const auto v = roundHalfEven(argv[0], -2147483648.0, 2147483647.0))
        sqlite3_result_int64(ctx, *v);
    else
        sqlite3_result_null(ctx);
}

// In a query Nz without a second argument gives the empty text for Null.
void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (!isNull(argv[0]))
        sqlite3_result_value(ctx, argv[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, argv[1]);
    else
        sqlite3_result_text(ctx, "", 0, SQLITE_STATIC);
}

// Western year of an era year; the starts agree with M_年号.開始西暦.
void fnEraToYear(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    static constexpr int offsets[] = {0, 1867, 1911, 1925, 1988, 2018};
    const auto code = roundHalfEven(argv[0], 1, 5);
    if (!code || isNull(argv[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    const double year = sqlite3_value_type(argv[1]) == SQLITE_TEXT ? jetVal(rawText(argv[1]))
                                                                    : sqlite3_value_double(argv[1]);
    resultNumber(ctx, offsets[*code] + year);
}

struct FunctionDef
{
    const char *name;
    int argc;
    void (*fn)(sqlite3_context *, int, sqlite3_value **);
};

} // namespace

void registerJetFunctions(sqlite3 *db)
{
    if (!db)
        return;
    static const FunctionDef defs[] = {
        {"IIF", 3, fnIif},
        {"JCAT", -1, fnJcat},
        {"CSTR", 1, fnCstr},
        {"VAL", 1, fnVal},
        {"FORMAT", 1, fnFormat},
        {"FORMAT", 2, fnFormat},
        {"ISDATE", 1, fnIsDate},
        {"CDATE", 1, fnCDate},
        {"DATESERIAL", 3, fnDateSerial},
        {"LEN", 1, fnLen},
        {"MID", 2, fnMid},
        {"MID", 3, fnMid},
        // LEFT and RIGHT are join keywords in SQLite: call them quoted, "LEFT"(x, n).
        {"LEFT", 2, fnLeft},
        {"RIGHT", 2, fnRight},
        {"CINT", 1, fnCInt},
        {"CLNG", 1, fnCLng},
        {"NZ", 1, fnNz},
        {"NZ", 2, fnNz},
        {"ERA_TO_YEAR", 2, fnEraToYear},
    };
    for (const auto &d : defs)
        sqlite3_create_function(db, d.name, d.argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, d.fn,
                                nullptr, nullptr);
}

} // namespace kb

#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

// Text forms of numbers and dates that the Jet-style SQL functions, the era
// dates and the report formats read and write alike, kept in one place so that
// a number or a date reads and prints the same wherever it appears; and the
// widths and byte count of a text in the forms' code page, which the screens
// and the stored sheet's checks and figures read alike.
namespace kb {

// A text that reads wholly as a number, the way a typed figure is read
// everywhere: blanks around and thousands separators allowed.
// nullopt for anything else, including NaN and infinities.
std::optional<double> numericText(const QString &text);

// Whether a QVariant holds one of the plain C++ number types (not a text, not
// a bool, not kb::Money).
bool isNumberVariant(const QVariant &value);

// Whether a date is valid and within 0100-01-01..9999-12-31, the range a
// stored date may hold.
bool inDateRange(const QDate &date);

// The length of the run of the same letter (either case) that starts at i.
int sameLetterRun(const QString &format, int i);

// Appends the western part of a date that a run of `run` letters `code` of a
// date format names: yyyy the year, yy its last two digits, y the day of the
// year, mm/m the month and dd/d the day, with or without a leading zero.
// Returns the number of letters used (the rest of a longer run starts the
// next part), or 0 when the letter is none of y, m and d.
int appendWesternDatePart(QString &out, const QDate &date, QChar code, int run);

// Rounds the decimal number intDigits.fracDigits to `decimals` fraction digits,
// halves away from zero, on the digits alone (no double is involved). On return
// fracDigits has exactly `decimals` digits and intDigits no leading zero ("0"
// when the integer part is zero).
void roundDecimalDigits(QString &intDigits, QString &fracDigits, int decimals);

// Puts "," between every three integer digits, from the right.
void insertThousandsSeparators(QString &intDigits);

// Bytes of the text in the ANSI code page of the forms (CP932): ASCII and
// half-width katakana 1, full-width characters 2 (the JIS forms of the wave
// dash, minus sign and their kin as their CP932 twins); a character CP932
// cannot hold counts 1, as the "?" it would become.
int AnsiByteLength(const QString &text);

// The text with its half-width characters in full width, as the forms print
// them: ASCII letters, digits and signs, the blank (as the ideographic blank)
// and half-width katakana, a following sound mark joined to its kana where
// a combined kana exists (ｶﾞ becomes ガ). Other characters stay as they are.
QString toFullWidth(const QString &text);

// The full-width text in half width where a half-width form exists: ASCII
// letters, digits and signs, the ideographic blank, and katakana (a voiced kana
// as its kana and the sound mark: ガ becomes ｶﾞ). Other characters stay.
QString toHalfWidth(const QString &text);

// The longest start of the text, in whole characters (a letter with its
// combining marks, a surrogate pair), whose characters weigh at most `room`
// together by `weight` (bytes of a field's code page, of a file name …): a
// text cut inside a character would end in a broken one.
QString fittingStart(const QString &text, qsizetype room, const std::function<qsizetype(QStringView)> &weight);

} // namespace kb

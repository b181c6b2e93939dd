#pragma once

#include <QChar>
#include <QDate>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>

namespace kb {

// Japanese era dates: formatting with era codes, testing and reading texts
// typed in era or western form.
//
// A text that is not a date gives std::nullopt: FormatEra and ParseEraDate return an optional, and a
// caller that gets nullopt refuses its field with its own message. Nothing here
// shows a message or throws.
inline constexpr int EraDateErrorCode = 450;

struct Era
{
    int number;     // 年号ｺｰﾄﾞ of M_年号
    QString name;   // 明治 ...
    QChar kanji;    // 明 ...
    QChar letter;   // M ...
    QDate first;    // first day of the era
    QDate last;     // last day of the era
    int offset;     // western year = era year + offset (M_年号.開始西暦)
};

const std::array<Era, 5> &eraTable();
// The era whose range holds the date; nullptr before 1868-10-23 or for an invalid date.
const Era *eraOf(const QDate &date);
// The era of a number 1-5; nullptr otherwise.
const Era *eraByNumber(int number);

// Day serials as stored date numbers count them (day 0 = 1899-12-30; the
// fraction is the time of day and is dropped). nullopt outside -657434..2958465.
std::optional<QDate> dateFromDaySerial(double serial);
qint64 daySerial(const QDate &date);

// Formats a date (QDate, QDateTime, a day serial, or a text ParseEraDate reads)
// with the era codes g gg ggg e ee r rr and yyyy yy mm m dd d; every other
// character prints as itself. With useFirstYear the first year of an era prints
// as 元年 where the format has "e年". nullopt (the error value) when the value
// is not a date. Dates before 1868-10-23 have no era: the era codes print
// nothing and e/ee print the western year.
std::optional<QString> FormatEra(const QVariant &value, const QString &format, bool useFirstYear = false);

// Whether the value can be read as a date: a date, a day serial in range (also
// as a numeric text), or a text that ParseEraDate(text, false) reads. An empty
// or null value gives false.
bool IsEraDate(const QVariant &value);

// Reads an era date (平成31/04/30, 令和元年5月1日, R1/5/1, r1.5.1, 令1-5-1), a
// western date (2019/5/1, 2019-5-1, 2019.5.1, 2019年5月1日, 19/5/1 = 2019) or
// a day serial. With strict, an era date must lie inside its era. nullopt (the
// error value) for anything else, including dates that do not exist.
std::optional<QDate> ParseEraDate(const QString &text, bool strict);
// ParseEraDate keeps each text's reading for the thread; this forgets them,
// so that a benchmark's iteration reads as a program's start does.
void ForgetEraDateReadings();

// The internal steps, public for the tests.
QString FixFirstYear(bool useFirstYear, const QDate &date, const QString &text, const QString &format);
QString FirstYearToNumber(const QString &text, const QString &format);
QString NumberToFirstYear(const QString &text);
QString NormalizeFirstYear(const QString &text, const QString &eraName, const QString &eraKanji,
                           const QString &eraLetter);
// Western year + rest (with "." read as "/"); sets eraNumber (1-5). nullopt when
// the character names no era.
std::optional<QString> EraYearToWestern(QChar eraChar, int eraYear, const QString &rest, int &eraNumber);

} // namespace kb

#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace kb {

// Formats a number by a pattern of the kind the forms use: "#,##0", "0.0",
// "00", "#,##0円", "¥#,##0", with optional sections for negative and zero
// values ("#,##0;△#,##0;\"\""). Rounding is half away from zero on the exact
// decimal value; money never passes through a double. A value that is not a
// number comes back as its text.
QString formatReportNumber(const QVariant &value, const QString &pattern);

// Formats a date (QDate, a stored "yyyy-MM-dd" text, or a text FormatEra reads)
// with the era and western codes of FormatEra. A text that is no date comes
// back as it is; any other value that is no date gives "".
QString formatReportDate(const QVariant &value, const QString &format);

// The text of a cell or formula value with the element's formats applied:
// NULL gives "", money and numbers without a pattern their plain decimal text,
// dates "yyyy/mm/dd" unless a date format is given.
QString formatReportValue(const QVariant &value, const QString &numberFormat, const QString &dateFormat);

// Whether a value counts as set for an element's condition: not NULL, not an
// empty text, not zero.
bool reportValueIsSet(const QVariant &value);

} // namespace kb

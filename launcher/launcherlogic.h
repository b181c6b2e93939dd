#pragma once

#include "common/programs.h"

#include <QDate>
#include <QString>

namespace kb::launcher {

// The leading decimal number of a text ("12" → 12, "202503old" → 202503);
// a text without leading digits gives 0. Leading blanks are skipped.
qint64 leadingNumber(const QString &text);

// The `Ver番号` label for the raw `[SYSTEM] VERSION` value as read (at most
// nine characters): "Error" when the value is exactly "NG", otherwise
// "岬野版 Ver." and the last six digits of the value rounded to a whole number.
QString versionLabelText(const QString &rawVersion);

// `見出`: "ケルボラ [" + the era month + "]".
QString headingText(const QDate &month);

// The caption of `Cmd_期末繰越`, "期末繰越（12月⇒1月）"; the month switch writes
// it with a blank before the parenthesis.
QString rolloverCaption(const QDate &month, bool blankBeforeParenthesis);

// "（施術者） " + name, the label of the practitioner in use.
QString practitionerLabelText(const QString &name);
// The label when the institution in use is not in M_機関.
QString practitionerMissingText();

// The name under dataFolder of the latest month folder: among the folders
// (hidden ones included) the one with the greatest leading number, the first
// listed on a tie; never one whose number is 0. Empty when there is none.
QString findLatestMonthFolder(const QString &dataFolder);

// The month's first day as "yyyy/MM/dd" (the launcher's `CurrentMonth`).
QString monthText(const QDate &month);
// Reads `CurrentMonth` back; an invalid date when the text is not one.
QDate monthFromText(const QString &text);

// Month labels of the month switch ("ee年 m月分", one-digit months padded with a
// half-width and a full-width blank) and of the delete dialog ("ggge年 m月").
QString monthSwitchLabel(const QDate &month);
QString deleteMonthLabel(const QDate &month);

} // namespace kb::launcher

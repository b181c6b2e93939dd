#pragma once

#include "platform/money.h"

#include <QString>

namespace kb::feetables {

// The display forms of an amount cell: as loaded, while it has the focus, after
// it lost the focus, and as it is saved. A distance cell shows one decimal.
inline constexpr char16_t LoadFormat[] = u"#,##0";   // 0 shows "0"
inline constexpr char16_t EditFormat[] = u"####";    // 0 shows ""
inline constexpr char16_t DisplayFormat[] = u"#,###"; // 0 shows ""
inline constexpr char16_t SaveFormat[] = u"###0";    // 0 gives "0"
inline constexpr char16_t DistanceFormat[] = u"0.0";

// A cell's text read as a number and shown in pattern; text that is no number
// (empty included) stays as it is.
QString formatCellText(const QString &text, const QString &pattern);
QString formatAmount(Money value, const QString &pattern);

// A stored amount as a cell shows it on a load: in LoadFormat, and with its
// fraction when it has one ("2,750.5"), so that the cell hides nothing of it.
QString storedAmountText(Money value);

// Whether a cell's text is an amount a person can give the cell: digits, with
// the separators the cell shows, at most `places` of them; an empty cell is
// one (it saves 0). A stored amount that is none (a negative one, one with a
// fraction, one longer than the cell) is shown as it is and refused by the save.
bool isTypedAmount(const QString &text, int places);

// The amount a cell saves: its text in the save form, read by its leading
// digits; an empty cell gives 0.
Money cellAmount(const QString &text);

// Whether a cell counts as zero for the save checks: the number of its leading
// digits is 0. "" and "0" are zero; a shown "2,750" is not.
bool isZeroCell(const QString &text);

// A distance cell's number: its leading decimal number ("4.0" 4, "0.1" 0.1, "-1.0" -1), 0 when empty.
double cellDistance(const QString &text);

// The digits of pasted text, everything else dropped.
QString digitsOnly(const QString &text);

} // namespace kb::feetables

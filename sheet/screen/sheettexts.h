#pragma once

#include <QString>

#include <optional>

// Texts and checks of the patient-sheet main window that need no widget.
namespace kb::sheet {

// The leading number of a typed text ("1.2.3" reads 1.2, "12a" 12); a text that
// is empty or does not start with a number reads 0.
double leadingNumber(const QString &text);

// The part of an address after its first "県" (the whole text when it has
// none), cut to maxChars characters.
QString addressAfterPrefecture(const QString &address, int maxChars);

// Digits written full-width ("16" -> "１６"); other characters stay.
QString fullWidthDigits(const QString &text);

// The age label of a birth date given as the era name and the year, month and
// day texts: "(" + whole years from the birth to the month's first day + ")",
// the years being floor((month - birth) / 10000) on yyyymmdd numbers, so a
// birth after the month shows a negative age. "" when a part is blank or the
// date is no date of its era.
QString ageText(const QString &eraName, const QString &year, const QString &month, const QString &day,
                int monthNumber);

// A patient ID as typed, formatted "0000" when it reads as a whole number
// ("7" -> "0007"); any other text comes back trimmed as it stands.
QString patientIdText(const QString &typed);

// The question after a save found a new sheet's ID taken by another sheet
// meanwhile: whether to store the sheet under the next free ID instead.
QString nextFreeIdQuestionText(const QString &nextId);
QString nextFreeIdQuestionTitle();

// The treatment settings of the main page that the page switches and the
// print check.
struct SheetCheckInput
{
    bool acupuncture = true;  // Opt_鍼灸
    int contentIndex = -1;    // 鍼灸施術内容: -1 none, 0 the empty item
    QString regions;          // マッサージ部位数 as shown
    QString regions2;         // マッサージ部位数2 as shown
    int limbs = 0;            // ticked deformity-correction limbs, 0-4
    int monthNumber = 0;      // yyyymmdd of the month's first day
};

enum class CheckField { 鍼灸施術内容, マッサージ部位数 };

struct SheetCheckFailure
{
    QString text;
    QString title;
    CheckField field;
};

// The sheet check: nullopt when the sheet passes, else the first failure.
std::optional<SheetCheckFailure> checkSheet(const SheetCheckInput &input);

} // namespace kb::sheet

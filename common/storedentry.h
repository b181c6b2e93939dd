#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QWidget;

// A box's character limit holds what a person types, not what was stored: a
// database written elsewhere (an older installation's) may hold a value longer
// than the box or outside what it takes. The windows show such a value whole
// (setTextPastLimit), and a save that cannot keep it refuses it, naming the
// value under the field's own check, so that it is never stored as something
// else without a word.
namespace kb {

// The line that names such a value under a field's check:
// "（「1234」はこの欄に入力できる範囲外の値です）".
QString outOfRangeNote(const QString &value);

// Whether a box text takes more places than a box of `places` places takes
// from a person (places as a line edit counts them).
bool pastPlaces(const QString &text, int places);

// The note for a text past `places` places; "" for a text within them.
QString pastPlacesNote(const QString &text, int places);

// Whether a text is ASCII digits only, as a digit box takes them ("" is not).
bool isAsciiDigits(const QString &text);

// The note for a stored text a digit box of `places` places does not give:
// past its places, or other than half-width digits (a full-width 「１」);
// "" for an empty text and for one a person could type.
QString digitsNote(const QString &text, int places);

// What a box takes from a person, as its set-up gave it (setCharacterLimit,
// setAnsiByteLimit): the one place that says it, read back from the box by
// the save. 0 is no limit.
struct BoxLimit
{
    int places = 0; // characters, as a line edit counts them
    int bytes = 0;  // CP932 bytes, a line break counting two
};
BoxLimit boxLimit(const QWidget *box);
// Whether a box text, as the save keeps it (the blanks around it left out),
// is more than the box takes from a person.
bool pastLimit(const QString &text, BoxLimit limit);

// Whether a text holds a full-width letter, digit or sign (「１２３」), which a
// number or code box (takesDigits) never takes from a person: typing there
// gives half-width forms, and so does a paste.
bool holdsFullWidthForm(const QString &text);

// A box holding a value set from code (a stored one) that it does not take
// from a person: what the messages call it ([口座番号], [代理人・口座番号])
// and its text without the blanks around it.
struct BoxPastLimit
{
    QWidget *box = nullptr;
    QString caption;
    QString value;
};
// The first limited box below `root`, in the order the boxes were made, that
// a person can change (enabled and shown with its window) and that holds
// more than it takes, or a number or code box holding a full-width form (a
// stored 「１２３」: one rule for every such box, which a person retypes);
// nullopt when every box holds what it takes. The save refuses it: a stored
// value is never saved as something else, nor past what the box takes,
// without a word.
std::optional<BoxPastLimit> firstBoxPastLimit(const QWidget *root);
// What the messages call a box: its name, "_" read as "・" ([代理人・口座番号]).
QString boxCaption(const QWidget *box);
// The refusal of such a box: "[口座番号]を確認してください。" and the line
// that names its value; its title "口座番号　不正".
QString pastLimitText(const BoxPastLimit &box);
QString pastLimitTitle(const BoxPastLimit &box);

// How a refusal names the patient whose stored value it refuses, on a list,
// a document or a save: "0015 大西 和子" (the ID alone without a name).
QString printedPatient(const QString &id, const QString &name);
// A refusal of a patient's stored value where it is printed or tallied: the
// patient (printedPatient) on the line "患者：0015 大西 和子", a blank line, then
// the value's own check ("[施術B]を確認してください。（3日）" and its note).
QString patientValueText(const QString &patient, const QString &check);

// A stored code that no choice of its box (an option group, a check box, a
// list) stands for: the box shows what the load makes of it or no choice,
// and a save would store that choice's code in its place. Kept as stored
// until a choice is made in the box; the save refuses it meanwhile, naming
// the box and the code.
struct UnlistedCode
{
    QString box;   // as the refusal names it
    QString value; // the code as stored

    friend bool operator==(const UnlistedCode &, const UnlistedCode &) = default;
};
using UnlistedCodes = QList<UnlistedCode>;

// The stored code as it stands when no choice of its box stands for it: a
// value that is no whole number (1.5, 「１」, 'a') or one `listed` does not
// take; nullopt for a code a choice stands for and for Null or a blank text,
// which every box reads as its own none.
std::optional<QString> unlistedCode(const QVariant &stored, const std::function<bool(qint64)> &listed);
// The codes left once a choice is made in `box`.
void dropChosen(UnlistedCodes &codes, const QString &box);

} // namespace kb

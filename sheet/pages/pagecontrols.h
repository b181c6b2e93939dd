#pragma once

#include <QString>
#include <QVariant>

#include "storedsheet/storedcodes.h"

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The controls the illness and card pages build alike. Geometry in twips; each
// control gets the page as its event filter, so that the page's keys come
// before the Enter chain's.
namespace kb::sheet {

inline constexpr int ImeOff = 2;
inline constexpr int ImeHiragana = 4;
inline constexpr int ImeKatakana = 5;

// Calls `chosen` with the coded column's box (CodedColumn::box) whenever a
// choice is made in one of the boxes of `window`, the sheet's window `page`,
// that show a coded column (storedcodes.h): a click on an option or check
// box, the one already set too, or an item taken in a list. What a window's
// rule sets from code (a list's item, an option) is no choice of a person's.
void watchCodedBoxes(QWidget *window, CodedPage page, const std::function<void(const QString &box)> &chosen);

// An era list whose items carry their era code as data (see listCode).
QComboBox *addEraList(QWidget *page, const QString &name, int left, int top);

// The code the chosen item of a list carries as its data; "" with no selection.
QString listCode(const QComboBox *list);
// The text a list shows: "" without a selection unless it can be typed into.
QString shownText(const QComboBox *list);
// A single-line box with a CP932 limit (bytes) or a character limit (chars).
QLineEdit *addLineBox(QWidget *page, const QString &name, int left, int top, int width, int bytes, int chars,
                      int ime);
// A multi-line box with a vertical scroll bar and a CP932 limit.
QPlainTextEdit *addTextBox(QWidget *page, const QString &name, int left, int top, int width, int height, int bytes,
                           int ime);

// An era date's selector and its year, month and day boxes.
struct EraDateBoxes
{
    QComboBox *年号 = nullptr;
    QLineEdit *年 = nullptr;
    QLineEdit *月 = nullptr;
    QLineEdit *日 = nullptr;
};

// The patient header a page copies from the main window: ID, name, insurance
// kind and the treatment kind's caption.
struct PageHeader
{
    QLineEdit *id = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *kind = nullptr;
    QLabel *caption = nullptr; // 施術別
    void show(const QString &patientId, const QString &patientName, const QString &insuranceKind,
              bool acupuncture) const;
};
// The caption of the treatment kind: "（鍼灸）" or "（ﾏｯｻｰｼﾞ）".
QString treatmentKindCaption(bool acupuncture);

// Puts a text the program has (a stored value, or one copied from another
// box) into a box whole. A box's character limit holds what is typed, not what
// was stored: a text longer than the limit (an era year of 101 in a
// two-character box) is shown whole, so that the box, the save and the print
// all have the stored value and none of them a shortened one. What is typed
// or pasted in is still held to the limit (setTextPastLimit).
void showWhole(QLineEdit *box, const QString &text);
// A stored number shown as stored (`shown`: a fraction, a full-width digit
// whole); without a shown text the number, and 0 leaves the box as it is.
void showStoredNumber(QLineEdit *box, qint64 number, const QString &shown = QString());

// A stored value as the pages show it: a Null is an empty text.
inline QString storedText(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }

} // namespace kb::sheet

#pragma once

#include <QString>
#include <QVariant>

class QComboBox;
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

// An era selector with its hidden code twin (name + "CD"), which follows every
// change of the selection.
QComboBox *addEraSelector(QWidget *page, const QString &name, int left, int top);
// A single-line box with a CP932 limit (bytes) or a character limit (chars).
QLineEdit *addLineBox(QWidget *page, const QString &name, int left, int top, int width, int bytes, int chars,
                      int ime);
// A multi-line box with a vertical scroll bar and a CP932 limit.
QPlainTextEdit *addTextBox(QWidget *page, const QString &name, int left, int top, int width, int height, int bytes,
                           int ime);

// A stored value as the pages show it: a Null is an empty text or 0.
inline QString storedText(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }
inline qint64 storedNumber(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toLongLong() : 0; }

} // namespace kb::sheet

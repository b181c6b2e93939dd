#pragma once

#include <QColor>

class QWidget;

// Colours and painting of the sheet windows' fields.
namespace kb::sheet {

inline constexpr unsigned DisabledBack = 0xE0E0E0; // a disabled field
inline constexpr unsigned CurrentBack = 0xC0FFFF;  // the field or row being edited
inline constexpr unsigned GreyText = 0x808080;
inline constexpr unsigned RedText = 0xC0;

// The system window colour (&H80000005).
QColor windowColour();
// The system window-text colour.
QColor windowTextColour();

// Back colour of a field (text boxes and lists: the base; labels and boxes:
// the window, filled).
void setBackColour(QWidget *w, const QColor &colour);
QColor backColour(const QWidget *w);
void setTextColour(QWidget *w, const QColor &colour);
QColor textColour(const QWidget *w);

} // namespace kb::sheet

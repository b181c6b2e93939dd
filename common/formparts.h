#pragma once

#include <QColor>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class QDate;
class QLabel;
class QStatusBar;
class QWidget;

namespace kb {

// Qt's file dialog writes the dates and sizes of its list in Qt's system
// locale, which Qt reads from the environment once, the first time any locale
// is asked for: this reads it as Japanese. Called before the application
// object is made (which asks for a locale), and before anything else does.
void readQtSystemLocaleAsJapanese();

// Qt's own texts in Japanese, Japanese dates and numbers (the default locale)
// and one Japanese UI font for every window of the program, once the
// application object is made. The C library's locale and the environment are
// left as the machine sets them. Calling it again does nothing.
void prepareJapaneseUi();

// Form geometry is given in twips; 15 twips make one pixel.
inline constexpr int twips(int value) { return value / 15; }
QRect twipsRect(int left, int top, int width, int height);

// Colours are given as the forms store them (&HBBGGRR); this turns one into a QColor.
QColor bgrColor(unsigned value);

// The face used for a font name of a form or a template: the Windows faces the
// forms name ("ＭＳ Ｐ明朝", "ＭＳ ゴシック", "mincho", "gothic") map to the IPA
// fonts; an empty name is the proportional Mincho; any other name stays.
QString ipaFontFamily(const QString &name);

// The parts the dialogs share: the title in a shadowed box (geometry in twips),
// the plain labels and the status bar with its progress text.
QLabel *addTitleBox(QWidget *dialog, const QString &text, int left, int top, int width, int height,
                    bool redText = false);
QLabel *addDialogLabel(QWidget *dialog, const QString &objectName, const QString &text, int left, int top, int width,
                       int height, bool redText = false);
QStatusBar *addStatusBar(QWidget *dialog, int dialogWidth, int dialogHeight);
// The text of a program's month label 当月度: "[ 10月分 ]".
QString monthLabelText(const QDate &month);
// Shows text in the status bar at once (painted before returning); an empty
// text clears it.
void setProgress(QStatusBar *bar, const QString &text);

// The opening of a program's start-up: the main window placed at the top left,
// shown and painted; the install folder; then, with its progress text, the
// month folder of 環境設定.INI. nullopt when the program is ending (the failure
// has shown its box and called fatalExit()).
std::optional<QString> openProgramWindow(QWidget *window, const std::function<void(const QString &)> &progress);

} // namespace kb

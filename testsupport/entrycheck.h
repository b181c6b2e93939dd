#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The entry check of the window tests: every way a person brings text into a
// box, and what a limited box keeps of texts holding characters outside the
// basic plane. A box is limited when it has a maximum length (a character
// limit) or a CP932 byte limit; it must keep whole characters only (never the
// half of a surrogate pair), nothing the text did not hold (a "?" or a
// replacement mark for a character it lost), and no more than its limit.
namespace kb::test {

enum class EntryRoute {
    CtrlV,       // the paste key
    ShiftInsert, // the other paste key
    MenuPaste,   // 「貼り付け」 of the box's own menu
    MiddleClick, // the selection pasted by the middle button, where the desktop has one
    Drop,        // text dropped from another program
    InputMethod, // one commit of an input method
    TypedKeys,   // a key for each character, as a keyboard or xdotool types them
};
QString routeName(EntryRoute route);

// The routes that reach the box as it stands: keys and the mouse only an
// enabled box; the menu only a box that has one; a drop only a box that
// takes drops; the middle button only where the clipboard has a selection.
QList<EntryRoute> routesInto(const QLineEdit *box);

// Brings `text` into the box at its caret, over its selection, by `route`.
void bring(QLineEdit *box, const QString &text, EntryRoute route);
// A multi-line box takes the paste key, its menu's paste, a drop and an
// input method's commit.
void bring(QPlainTextEdit *box, const QString &text, EntryRoute route);

// The texts the check brings: characters outside the basic plane alone, among
// others, at a cut, after a combining mark, and a lone half.
const QStringList &textsOutsideTheBasicPlane();

// Whether `kept` holds a half character, a mark of a lost character ("?" or
// U+FFFD) that `brought` lacks, or a character that `brought` lacks.
bool keepsBrokenCharacter(const QString &kept, const QString &brought);

// The limited boxes of a window (writable one-line boxes with a maximum length
// or a byte limit, multi-line boxes with a byte limit), visible or not.
QList<QWidget *> limitedBoxes(QWidget *window);

// Brings every text of textsOutsideTheBasicPlane() into every limited box of
// the window by every route that reaches it, each into the box emptied, and
// returns a fault line ("<window>: <box>: …") for each text the box keeps
// broken or past its limit. The boxes' signals are blocked meanwhile (no
// lookup or check of the window runs) and each box gets its text back, here
// and in cutPasteUndoFaults.
// `checked` names the boxes seen before, which are passed over.
QStringList splitCharacterFaults(QWidget *window, QStringList *checked = nullptr);

// Brings a text past the limit into every limited box of the window by each
// route a paste takes (the paste keys, the menu's paste, the middle button,
// a drop), after a step typed before it, a box the window keeps disabled
// enabled meanwhile, and returns a fault line for each
// box whose undo does not give the text before the paste and then the step
// before it, or that keeps the paste whole. A box whose window reads the
// paste itself and shows what it made of it keeps no cut paste and is passed
// over. `table`, when given, gets a line for each box: its name, its limit,
// the routes whose paste undid as it should and those the window read.
QStringList cutPasteUndoFaults(QWidget *window, QStringList *checked = nullptr, QStringList *table = nullptr);

} // namespace kb::test

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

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

// Presses the left button on the box at the boundary before character `from`
// of its text, moves to the boundary before `to` when it differs and releases
// there, the events queued meanwhile running after each, as they do between
// a person's. Gives the boundaries the press and the release fell on as the
// box read them when they reached it (in the text its entry left it, a
// window that shows another form of the text while a box has the focus),
// which are where the press and the drag put the caret and the selection;
// nullopt (and nothing pressed) when the text does not fit the box or there
// is no such boundary. The box keeps its caret till the press.
std::optional<std::pair<int, int>> pressAndDragAcross(QLineEdit *box, int from, int to);

// The click check: a press of the mouse places the caret where it falls and a
// drag from it selects what it covers, on the press that gives a box the
// focus as on a press into the box that has it, whatever the window does on
// the box's entry: where the box shows its text in another form once it has
// the focus (an amount without its separators), the caret and the selection
// stand beside the characters pressed on as they were shown before the
// press. For every writable one-line box of the window that is
// shown and enabled, with a short text that fits it, clicks at a character
// and drags across characters (QTest's press, move and release at the points
// of the character boundaries, the events the window queues let run after
// each, as between a person's), first into the box without the focus and
// then again into the box with it, and returns a fault line
// ("<window>: <box>: …") for each press or drag that leaves the caret or the
// selection elsewhere, or where the first and the second differ. The boxes'
// signals are blocked meanwhile and each box gets its text back. `table`,
// when given, gets a line for each box: its name, the text, and the caret
// and the selection after the first and the second click and drag.
QStringList clickAndDragFaults(QWidget *window, QStringList *checked = nullptr, QStringList *table = nullptr);

// The Tab check: Tab into a group of options lands on the chosen option,
// whichever it is. For every group of two or more option buttons of the
// window that are shown and enabled, each option is chosen in turn (the
// buttons' signals blocked) and the focus given to the control before the
// group in the tab order, and a Tab pressed there; returns a fault line
// ("<window>: <option>: …") for each Tab that lands elsewhere in the group.
// The choice the group had is given back. `table`, when given, gets a line
// for each group: its options and where each Tab landed.
QStringList optionTabFaults(QWidget *window, QStringList *checked = nullptr, QStringList *table = nullptr);

// The check of what each box takes, box by box: every writable one-line box
// shown has its limit set where the boxes' limits are set (a character or a
// byte limit: the one table the saves read back), a cut paste past a box's
// limit says so, and a number or code box (input-method mode 3) takes the
// full-width digits a paste brings as the half-width ones typing gives. For
// every such box of the window, shown and enabled, its signals blocked and
// its text given back; returns a fault line ("<window>: <box>: …") for a box
// without a limit, a cut paste without its notice, a full-width digit kept,
// or the paste key Ctrl+V dropped where the box's menu pastes. `table`, when given, gets a line for each box: its name, its limit,
// "digits" or "text", what a full-width paste left and whether the cut was
// told.
QStringList boxTableFaults(QWidget *window, QStringList *checked = nullptr, QStringList *table = nullptr);

} // namespace kb::test

#pragma once

// The byte count and the width forms of a text, which the fields here limit
// and convert by, are the platform's (no widgets needed to read them).
#include "platform/textforms.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QValidator>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace kb {

// The input-method mode of a field is the dynamic property "imeMode" (an int);
// 3 means the input method is disabled: the code and number fields.
inline constexpr char ImeModeProperty[] = "imeMode";
inline constexpr int ImeModeDisabled = 3;

// Sets a field's input-method mode; mode 3 also switches the input method off
// for the field, so codes and numbers are typed directly, and a one-line
// field of mode 3 takes what is pasted or dropped into it as the keys type
// it there: full-width letters, digits, signs and blanks in their half-width
// forms (a pasted 「０１２３」 is 「0123」).
void setImeMode(QWidget *widget, int mode);
// Marks a one-line box that takes a number though its input-method mode is
// not 3 (its entry puts the caret after its text): what is pasted or dropped
// into it comes as in a box of mode 3, full-width digits as half-width ones.
void setTakesDigits(QLineEdit *box);
// Whether a box takes what is brought into it in half-width forms: mode 3,
// or marked by setTakesDigits.
bool takesDigits(const QWidget *box);

// The focused field on entry: a field whose input-method mode is 3 gets its
// whole text selected, every other field the caret after its last character.
// A control without text (check box, button) is left as it is. SelectActiveText
// acts on the application's focus widget, selectActiveText on the given one.
void SelectActiveText();
void selectActiveText(QWidget *widget);

// Whether the event is the focus entering a box by a press of the mouse that
// places the caret: the press places it where it falls and a drag from it
// selects what it covers, on the press that gives the box the focus as on any
// later one, so a window's entry step leaves the caret and the selection
// alone then. The right button's press places no caret (it opens the box's
// menu): the entry selects then as on Tab, Enter or the program's move.
bool isFocusInByCaretPress(const QEvent *event);

// Breaks a day list ("自宅：1,5,9,12日") into lines of at most 30 bytes, joined
// by a CR (no LF), breaking only after "," or "日"; four lines, the fourth
// without limit. Characters after the last "," or "日" are dropped.
QString WrapDayList(const QString &text);

// Whether the text holds hiragana (turning hiragana into katakana would change it).
bool containsHiragana(const QString &text);

// The kana fields accept katakana, letters, digits, blanks and signs: no
// hiragana and no character without a half-width form (a kanji, say).
bool isKatakanaEntry(const QString &text);

// Tells the focus entering or leaving a box from the focus only stepping
// aside: to a popup (the box's own menu, a list's drop-down) or to another
// window (a message box, a dialog the box opened, another program), and back
// to the box once the popup closes or its window is active again. To the
// person the box never lost the focus then, and what they selected in it
// stays as they left it, as the box itself keeps it. A window's event filter
// hands every focus event of its boxes here and runs its entry and leaving
// steps (placing the selection, reformatting, lighting a row) only for moves.
class FocusMoves
{
public:
    // `watcher` is the event filter that asks. When the focus stepped aside
    // from a box and, instead of coming back, goes on to another box (the
    // program moved it while a message box was up), the watcher is handed a
    // FocusOut of the first box then, before the other's FocusIn, so that its
    // leaving step runs after all.
    explicit FocusMoves(QObject *watcher) : m_watcher(watcher) {}

    // False for a FocusOut to a popup or another window and for the FocusIn
    // that brings the focus back to the same box; true for every other focus
    // event (Tab, a click, the program moving the focus, the window's first
    // activation) and for any other event.
    bool isMove(QObject *watched, const QEvent *event);

private:
    QObject *m_watcher;
    // The boxes that stepped aside and have not had the focus back yet.
    QList<QPointer<QObject>> m_aside;
};

// Runs selectActiveText on a control each time the focus enters it, after the
// control's own focus handling (which would otherwise select all on Tab); not
// when the focus comes back from the box's menu or another window, nor when a
// press of the mouse that places the caret brings it in (isFocusInByCaretPress).
class SelectOnFocusFilter : public QObject
{
    Q_OBJECT
public:
    explicit SelectOnFocusFilter(QObject *parent = nullptr) : QObject(parent) {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusMoves m_moves{this};
};
// Installs one shared filter (owned by the widget's window) on each widget.
void installSelectOnFocus(const QList<QWidget *> &widgets);

// The CP932 byte limit of a one-line field (set by setAnsiByteLimit). What a
// person pastes or drops keeps the part of the insertion that fits, cut
// between whole characters, as one step of the undo history (the box's
// BroughtTextFilter cuts it before the box takes it), and the person is told
// once that the rest was left out. Text set from code (a stored value, a lookup) comes with an empty
// undo history and stays whole, even past the limit (a value stored before
// the limit was set): leaving the field keeps it, deleting from it is free
// and says nothing, and so are an undo or a redo back to a text the field
// held. Anything pasted or dropped into it is held to the limit, a paste
// over the whole of it that is shorter than it included.
// Typed keys and input-method commits past the limit are
// refused before they reach the field (setAnsiByteLimit watches for them).
class AnsiByteLimitValidator : public QValidator
{
    Q_OBJECT
public:
    explicit AnsiByteLimitValidator(int maxBytes, QObject *parent = nullptr);
    State validate(QString &input, int &pos) const override;
    int maxBytes() const { return m_maxBytes; }

private:
    int m_maxBytes;
    // The field's text as it last stood, to tell what an edit inserted.
    mutable QString m_kept;
    // The texts past the limit the field has held since its text was last set
    // from code, which an undo or a redo may bring back.
    mutable QStringList m_held;
};
// Sets the limit on a one-line field; for the line edit of an editable list
// the list's keys are watched too.
void setAnsiByteLimit(QLineEdit *edit, int maxBytes);
// The same limit for a multi-line box, which takes Enter as a move to the next
// field (an EnterFocusChain moves the focus): typed text and input-method
// commits that would pass maxBytes are refused, Ctrl+Enter inserts a line
// feed while it fits, and any other edit (a paste, a drop) keeps only the
// part of its insertion that fits and tells the person so. Text set as a
// whole from code (setPlainText, a stored value) stays as it is, even past
// the limit; deleting from it, an undo and a redo are taken as they are, as
// in a one-line field. A cut paste is one step of the undo history, so an
// undo or a redo never cuts (nor tells) it again. A line break counts as CR
// LF (two bytes), as the text is stored.
void setAnsiByteLimit(QPlainTextEdit *edit, int maxBytes);
// The byte limit set on a box; 0 when it has none.
int ansiByteLimit(const QWidget *edit);
// The text of a multi-line box as stored (line breaks as CR LF), and the
// stored text into the box.
QString storedPlainText(const QPlainTextEdit *edit);
void setStoredPlainText(QPlainTextEdit *edit, const QString &text);
// The longest start of the text that fits in maxBytes, cut between whole
// characters (a surrogate pair or a letter with its combining marks stays whole).
QString truncateToAnsiBytes(const QString &text, int maxBytes);

// The character limit of a one-line field: the box's own maximum length, as
// the code and number fields have it. It counts the places the text takes in
// the box: a character outside the basic plane (an emoji, a rare kanji) takes
// two and is kept whole or not at all. What a person types, pastes, drops or
// commits through an input method past the limit is cut where the limit cuts
// it, never inside a character: the half such a cut would leave goes too, so
// the box never shows a broken character, nor does the save store one as
// "?". A cut paste or drop tells the person, once, what the box takes
// ("この欄に入るのは6文字までです。"); a key typed past the limit is refused
// without a word. A cut paste is one step of the box's undo history like any
// other. A validator the caller sets afterwards takes the
// place of the one set here and must refuse a half character itself (a
// digits-only one does).
void setCharacterLimit(QLineEdit *edit, int maxChars);
// The limit set with setCharacterLimit (the box's maximum length when it has
// none), whatever the box shows.
int characterLimit(const QLineEdit *edit);
// Shows a text set from code whole in a box with a character limit, even past
// the limit (a stored value, a proposal, the box's own formatted value): the
// box's length widens for it while the limit stays, so that what a person
// types or pastes in is still held to the limit, and deleting from the text
// keeps the box's undo history.
void setTextPastLimit(QLineEdit *edit, const QString &text);

// Keeps the whole of the box's text in view: when the text is wider than
// the box (a ten-digit amount with its separators in a narrow cell), the
// box's font is made smaller until the text fits; a text that fits again
// gets the box's own font back.
void keepWholeTextInView(QLineEdit *edit);

// What a box makes of a text a person brings into it other than by typing
// (see filterBroughtText): the text it takes in its place, or nullopt when
// the rule has dealt with the text itself and the box takes nothing.
using BroughtTextRule = std::function<std::optional<QString>(const QString &brought)>;
// A drag of part of the box's text to another place in it.
enum class OwnDrops { Moved, Refused };
// Hands every text a person brings into a one-line box other than by typing
// it (the paste keys, the paste of the box's own menu, the middle button's
// selection where the desktop has one, a drop, an input method's commit) to
// `rule` before the box's limit can cut it, whether or not the box takes
// drops or shows its menu. What the rule gives back goes in instead, cut to
// the box's limit (characters or bytes) between whole characters, a paste's
// as one step of the undo history; a text the rule leaves as it is and the
// limit does not cut goes the box's own way.
void filterBroughtText(QLineEdit *box, BroughtTextRule rule, OwnDrops ownDrops = OwnDrops::Moved);
// The longest start of the text without its broken halves that takes at
// most `places` places, cut between whole characters.
QString wholeCharactersIn(const QString &text, int places);
// The text without the halves of characters it holds (a surrogate without its
// partner), which no box keeps; `pos`, when given, stays after the same
// character.
QString withoutBrokenHalves(const QString &text, int *pos = nullptr);


// The text without apostrophes, control characters (tab, CR, LF, bell …) and
// line or paragraph separators, as a one-line field keeps what is pasted into
// it.
QString cleanedOneLineEntry(const QString &text);

// Swallows the apostrophe typed into any field of a window, so that no name or
// address typed on the screens carries one (the report work rows and the files
// other programs exchange rely on that). Watches every widget below root, also
// those added later, and strips it from input-method commits too. One-line
// fields (line edits, the text of an editable list) also refuse control
// characters: a name, a number or an address is one line, and a tab or a line
// break in it would be stored and printed as it is. What a paste, a drop or an
// undo puts into a one-line field loses both; a multi-line box keeps its line
// breaks. With it, Tab and Shift+Tab into a group of options below root land
// on the group's chosen option, never on one a Space would choose instead.
// Owned by root.
class ApostropheFilter : public QObject
{
    Q_OBJECT
public:
    explicit ApostropheFilter(QWidget *root);
    ~ApostropheFilter() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool stripApostrophes(QObject *watched, QEvent *event);

    QPointer<QWidget> m_root;
    // Tab into a group of options lands on its chosen option (a child of this filter).
    QObject *m_chosenOptionTab;
};
ApostropheFilter *installApostropheFilter(QWidget *root);

// Enter (or the keypad Enter) in a field of the chain moves the focus to the
// next field of the chain that can take it (enabled and visible); Enter in the
// last field stays there unless wrap is on. Owned by the first widget.
class EnterFocusChain : public QObject
{
    Q_OBJECT
public:
    enum Stops {
        EveryField,       // every option button of the chain is a stop of its own
        ChosenOptionOnly, // of a group of options with one chosen, only that one is a stop, as with Tab
    };
    EnterFocusChain(const QList<QWidget *> &chain, bool wrap, QObject *parent, Stops stops = EveryField);
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The field after `from` that would get the focus; nullptr when none.
    QWidget *nextAfter(QWidget *from) const;

private:
    QList<QPointer<QWidget>> m_chain;
    bool m_wrap;
    Stops m_stops;
};
EnterFocusChain *installEnterFocusChain(const QList<QWidget *> &chain, bool wrap = false,
                                        EnterFocusChain::Stops stops = EnterFocusChain::EveryField);

} // namespace kb

#include "common/textentry.h"

#include "common/command.h"
#include "platform/messageservice.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

namespace kb {

namespace {

constexpr int DayListLineBytes = 30;

int imeModeOf(QWidget *widget)
{
    const QVariant mode = widget->property(ImeModeProperty);
    return mode.isValid() ? mode.toInt() : 0;
}

void applyToLineEdit(QLineEdit *edit, bool selectAll)
{
    if (selectAll) {
        edit->selectAll();
    } else {
        edit->deselect();
        edit->setCursorPosition(edit->text().size());
    }
}

} // namespace

void SelectActiveText()
{
    selectActiveText(QApplication::focusWidget());
}

void selectActiveText(QWidget *widget)
{
    if (!widget)
        return;
    const bool selectAll = imeModeOf(widget) == ImeModeDisabled;
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        // The line edit of an editable combo box takes the mode of its combo.
        auto *combo = qobject_cast<QComboBox *>(edit->parentWidget());
        const bool comboMode = combo && combo->lineEdit() == edit && !edit->property(ImeModeProperty).isValid();
        applyToLineEdit(edit, comboMode ? imeModeOf(combo) == ImeModeDisabled : selectAll);
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        if (combo->isEditable() && combo->lineEdit())
            applyToLineEdit(combo->lineEdit(), selectAll);
    } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget)) {
        if (selectAll) {
            spin->selectAll();
        } else if (auto *edit = spin->findChild<QLineEdit *>()) {
            applyToLineEdit(edit, false);
        }
    } else if (auto *text = qobject_cast<QTextEdit *>(widget)) {
        if (selectAll)
            text->selectAll();
        else
            text->moveCursor(QTextCursor::End);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        if (selectAll)
            plain->selectAll();
        else
            plain->moveCursor(QTextCursor::End);
    }
}

bool isFocusInByCaretPress(const QEvent *event)
{
    // The press that gives the focus is down while the focus comes.
    return event->type() == QEvent::FocusIn
           && static_cast<const QFocusEvent *>(event)->reason() == Qt::MouseFocusReason
           && !(QGuiApplication::mouseButtons() & Qt::RightButton);
}

QString WrapDayList(const QString &text)
{
    QString lines[4];
    int open = 0; // the line that takes the next token
    QString token;
    for (const QChar c : text) {
        token += c;
        if (c != QChar(u'日') && c != QLatin1Char(','))
            continue;
        if (open < 3 && AnsiByteLength(lines[open] + token) > DayListLineBytes) {
            ++open;
            lines[open] = token;
        } else {
            lines[open] += token;
        }
        token.clear();
    }
    QString result = lines[0];
    for (int i = 1; i < 4; ++i)
        if (!lines[i].isEmpty())
            result += QChar(u'\r') + lines[i];
    return result;
}

bool containsHiragana(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 0x3041 && u <= 0x3096) || u == 0x309D || u == 0x309E)
            return true;
    }
    return false;
}

bool isKatakanaEntry(const QString &text)
{
    if (containsHiragana(text))
        return false;
    const QString half = toHalfWidth(text);
    return AnsiByteLength(half) == half.size();
}

bool FocusMoves::isMove(QObject *watched, const QEvent *event)
{
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return true;
    const Qt::FocusReason reason = static_cast<const QFocusEvent *>(event)->reason();
    const bool aside = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
    m_aside.removeAll(nullptr);
    const bool wasAside = m_aside.removeAll(watched) > 0;
    if (event->type() == QEvent::FocusOut) {
        if (aside)
            m_aside.append(watched);
        return !aside;
    }
    // The focus is in this box now: any other box that stepped aside has
    // been left.
    const QList<QPointer<QObject>> left = std::exchange(m_aside, {});
    for (const QPointer<QObject> &box : left) {
        if (!box)
            continue;
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        m_watcher->eventFilter(box, &out);
    }
    // A window shown for the first time gives its focus widget the focus with
    // the same reason as one that comes back: only a box that stepped aside
    // gets it back.
    return !(aside && wasAside);
}

bool SelectOnFocusFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_moves.isMove(watched, event) || event->type() != QEvent::FocusIn || !watched->isWidgetType()
        || isFocusInByCaretPress(event))
        return false;
    // Let the control take the focus its own way first (a line edit selects
    // all on Tab), then place the selection as the system wants it.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    watched->installEventFilter(this);
    selectActiveText(static_cast<QWidget *>(watched));
    return true;
}

void installSelectOnFocus(const QList<QWidget *> &widgets)
{
    for (QWidget *w : widgets) {
        if (!w)
            continue;
        QWidget *owner = w->window();
        auto *filter = owner->findChild<SelectOnFocusFilter *>(QString(), Qt::FindDirectChildrenOnly);
        if (!filter)
            filter = new SelectOnFocusFilter(owner);
        w->installEventFilter(filter);
    }
}

namespace {

constexpr char EntryCleanedProperty[] = "kbEntryCleaned";
constexpr char CutNoticeProperty[] = "kbPasteCutNoticeQueued";

// The longest start of `text` that fits in `room` bytes, cut between whole
// characters; a line feed counts `lineBreakBytes` (two in a multi-line box,
// where it is stored as CR LF).
QString fittingBytes(const QString &text, int room, int lineBreakBytes)
{
    return fittingStart(text, room, [lineBreakBytes](QStringView piece) {
        return qsizetype(AnsiByteLength(piece.toString()) + piece.count(u'\n') * (lineBreakBytes - 1));
    });
}

// Whether `text` is `before` with characters only taken away or moved: one
// stretch of it removed (a deletion, a cut) or moved elsewhere in it (a drag
// within the field). Nothing in such a text is new.
bool onlyRemovesOrMoves(const QString &before, const QString &text)
{
    const qsizetype most = std::min(before.size(), text.size());
    qsizetype head = 0;
    while (head < most && before.at(head) == text.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < most - head && before.at(before.size() - 1 - tail) == text.at(text.size() - 1 - tail))
        ++tail;
    if (head + tail == text.size())
        return true;
    if (text.size() != before.size())
        return false;
    // A stretch moved from one side of a run to the other turns the run.
    const QString run = before.mid(head, before.size() - head - tail);
    return (run + run).contains(QStringView(text).mid(head, text.size() - head - tail));
}

// Whether an edit that leaves `text` (of `bytes`) in a field limited to
// maxBytes, where `before` stood, is taken as it is: within the limit; a text
// the field held before (an undo or a redo); or the text before with
// characters only taken away or moved (deleting from a stored text past the
// limit). A text past the limit taken so joins `held`. Anything else (a
// paste, even one that replaces the whole stored text with a shorter one) is
// held to the limit by the caller.
bool takenWhole(const QString &text, int bytes, const QString &before, int maxBytes, QStringList &held)
{
    if (bytes <= maxBytes)
        return true;
    if (held.contains(text))
        return true;
    if (!onlyRemovesOrMoves(before, text))
        return false;
    held.append(text);
    return true;
}

// What a field takes, as the message of a cut paste says it.
QString byteLimitLine(int maxBytes)
{
    return QStringLiteral("この欄に入るのは全角%1文字（半角%2文字）までです。").arg(maxBytes / 2).arg(maxBytes);
}
QString placeLimitLine(int places)
{
    return QStringLiteral("この欄に入るのは%1文字までです。").arg(places);
}

// A paste's message comes after the edit is done, once however many pieces
// of one paste were cut or refused, and not at all when the field is gone by
// then.
void noticePaste(QWidget *field, const QString &text)
{
    if (field->property(CutNoticeProperty).toBool())
        return;
    field->setProperty(CutNoticeProperty, true);
    QMetaObject::invokeMethod(
        field,
        [field, text] {
            field->setProperty(CutNoticeProperty, false);
            MessageService::show(text, QStringLiteral("貼り付け"), MsgIcon::Exclamation, MsgButtons::Ok, 1, field->window());
        },
        Qt::QueuedConnection);
}

void noticePasteCut(QWidget *field, const QString &limitLine)
{
    noticePaste(field, QStringLiteral("貼り付けた文字が長すぎるため、入る分だけ貼り付けました。\r\n") + limitLine);
}
void noticePasteCut(QWidget *field, int maxBytes)
{
    noticePasteCut(field, byteLimitLine(maxBytes));
}

// The message of a paste or drop some of whose characters the box takes from
// no key (a letter in a digit box): they are named, and what the keys would
// have typed of the rest is in the box.
void noticePasteRefused(QWidget *field, const QString &refused)
{
    noticePaste(field, QStringLiteral("貼り付けた文字のうち「%1」はこの欄に入力できないため、貼り付けていません。").arg(refused));
}

// The text a key types into a field; empty for a command key (Enter,
// Backspace, Ctrl+V …).
QString typedText(const QKeyEvent *key)
{
    const bool command = (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
                         && !(key->modifiers() & Qt::AltModifier);
    const QString text = key->text();
    if (command || text.isEmpty() || text.at(0).unicode() < 32 || text.at(0).unicode() == 127)
        return QString();
    return text;
}

// Refuses typed text and input-method commits that would take a one-line
// field past its byte limit. Watches the field and, for the line edit of an
// editable list, the list, which hands its keys to the line edit directly.
class LineByteLimitFilter : public QObject
{
public:
    explicit LineByteLimitFilter(QLineEdit *edit) : QObject(edit), m_edit(edit) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const QString text = typedText(static_cast<QKeyEvent *>(event));
            return !text.isEmpty() && !fits(text);
        }
        if (event->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            if (im->commitString().isEmpty() || fits(im->commitString()))
                return false;
            QInputMethodEvent empty; // ends the composition without text
            QCoreApplication::sendEvent(watched, &empty);
            return true;
        }
        return false;
    }

private:
    bool fits(const QString &typed) const
    {
        return AnsiByteLength(m_edit->text()) - AnsiByteLength(m_edit->selectedText()) + AnsiByteLength(typed)
               <= ansiByteLimit(m_edit);
    }

    QLineEdit *m_edit;
};

} // namespace

QString truncateToAnsiBytes(const QString &text, int maxBytes)
{
    return fittingBytes(text, maxBytes, 1);
}

namespace {

// Half of a character outside the basic plane without its other half.
bool isBrokenHalf(QStringView text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

} // namespace

QString withoutBrokenHalves(const QString &text, int *pos)
{
    QString out;
    out.reserve(text.size());
    int caret = pos ? *pos : 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isBrokenHalf(text, i))
            out.append(text.at(i));
        else if (pos && i < *pos)
            --caret;
    }
    if (pos)
        *pos = caret;
    return out;
}

QString wholeCharactersIn(const QString &text, int places)
{
    QString whole = withoutBrokenHalves(text);
    if (whole.size() <= places)
        return whole;
    qsizetype kept = std::max(places, 0);
    if (kept > 0 && whole.at(kept - 1).isHighSurrogate())
        --kept;
    return whole.left(kept);
}

namespace {

// The text set from code (a stored value, a lookup) may hold half a
// character; the box drops it before it shows the text. What a person brings
// never comes here cut: the box's BroughtTextFilter cuts it between whole
// characters first, as a fix-up here would cost the box its undo history
// (so does a validator that changes what it is given, and a change of the
// box's maximum length).
class WholeCharacterValidator : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override
    {
        if (std::any_of(input.cbegin(), input.cend(), [](QChar c) { return c.isSurrogate(); }))
            input = withoutBrokenHalves(input, &pos);
        return Acceptable;
    }
};

// QLineEdit has no call to end a step of its undo history; moving the caret
// ends one, as its own paste does around what it inserts, and so does
// clearing a box that is empty. The caret and the selection stay as they were.
void endUndoStep(QLineEdit *box)
{
    if (box->text().isEmpty()) {
        box->clear();
        return;
    }
    const int caret = box->cursorPosition();
    const int start = box->selectionStart();
    const int length = box->selectionLength();
    const QSignalBlocker quiet(box);
    box->setCursorPosition(caret == 0 ? 1 : 0);
    if (length > 0)
        box->setSelection(caret == start ? start + length : start, caret == start ? -length : length);
    else
        box->setCursorPosition(caret);
}

// The text with its full-width letters, digits, signs and blanks in the
// half-width forms the keys type without the input method.
QString halfWidthAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        else if (c.unicode() == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

// Inserts the text over the box's selection as one step of its undo history,
// as the box's own paste does.
void insertAsOneStep(QLineEdit *box, const QString &text)
{
    if (text.isEmpty() && !box->hasSelectedText())
        return;
    endUndoStep(box);
    box->insert(text);
    endUndoStep(box);
}

// See filterBroughtText. One for each box, with the box's rule; a box with
// a character or a byte limit has one that holds what comes in to the limit,
// whole characters only.
class BroughtTextFilter : public QObject
{
public:
    explicit BroughtTextFilter(QLineEdit *box) : QObject(box), m_box(box)
    {
        box->installEventFilter(this);
        // An editable list hands its keys and input-method events to its
        // line edit directly, past the line edit's filters.
        auto *combo = qobject_cast<QComboBox *>(box->parentWidget());
        if (combo && combo->lineEdit() == box)
            combo->installEventFilter(this);
    }

    static BroughtTextFilter *of(QLineEdit *box)
    {
        for (QObject *child : box->children()) {
            if (auto *filter = dynamic_cast<BroughtTextFilter *>(child))
                return filter;
        }
        return new BroughtTextFilter(box);
    }

    BroughtTextRule rule;
    OwnDrops ownDrops = OwnDrops::Moved;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::InputMethod && type != QEvent::MouseButtonRelease
            && type != QEvent::ContextMenu && type != QEvent::Drop)
            return false;
        // A box being destroyed is a line edit no more (its ~QWidget still
        // sends events, a FocusOut the last): it is not touched then.
        if (m_resending || !qobject_cast<QLineEdit *>(parent()) || m_box->isReadOnly() || !m_box->isEnabled())
            return false;
        if (type == QEvent::KeyPress)
            return key(watched, static_cast<QKeyEvent *>(event));
        if (type == QEvent::InputMethod) {
            inputMethod(static_cast<QInputMethodEvent *>(event));
            return false;
        }
        if (watched != m_box)
            return false;
        switch (type) {
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection where the desktop has one.
            if (static_cast<QMouseEvent *>(event)->button() != Qt::MiddleButton
                || !QGuiApplication::clipboard()->supportsSelection())
                return false;
            m_box->deselect();
            return paste(QClipboard::Selection);
        case QEvent::ContextMenu:
            if (m_box->contextMenuPolicy() != Qt::DefaultContextMenu)
                return false;
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        case QEvent::Drop: return drop(static_cast<QDropEvent *>(event));
        default: return false;
        }
    }

private:
    // What becomes of a text brought in with `room` places and, in a box
    // limited by bytes, `byteRoom` bytes left for it.
    struct Taking
    {
        enum { BoxsOwn, Nothing, Insert } how;
        QString text;
        bool cutByBytes = false;
        bool cutByPlaces = false;
        QString refused; // the characters the box's validator takes from no key
    };
    // The text around the place a text is brought to: the box's text before
    // and after its selection (`beside`: before and after the caret).
    struct Around
    {
        QString before;
        QString after;
    };
    Around aroundSelection() const
    {
        const QString text = m_box->text();
        if (!m_box->hasSelectedText())
            return aroundCaret();
        const int start = m_box->selectionStart();
        return {text.left(start), text.mid(start + m_box->selectedText().size())};
    }
    Around aroundCaret() const
    {
        const QString text = m_box->text();
        return {text.left(m_box->cursorPosition()), text.mid(m_box->cursorPosition())};
    }
    Taking taking(const QString &brought, int room, int byteRoom, const Around &around) const
    {
        // A box without the input method (a code, a number) takes what the
        // keys type there: the half-width forms.
        const QString typable = takesDigits(m_box) ? halfWidthAscii(brought) : brought;
        const std::optional<QString> wanted = rule ? rule(typable) : std::optional<QString>(typable);
        if (!wanted)
            return {Taking::Nothing, {}};
        // What the box drops after an edit (an apostrophe, a tab) goes before
        // the text is measured: dropped afterwards, it would cost the box
        // its undo history.
        const QString cleaned =
            m_box->property(EntryCleanedProperty).toBool() ? cleanedOneLineEntry(*wanted) : *wanted;
        // A box that takes some characters only (digits) takes what its keys
        // would have typed of the text, one character after the other: left
        // to the box, a text its validator refuses would go without a word.
        QString refused;
        const QString clean = typedThroughValidator(cleaned, around, &refused);
        const QString whole = wholeCharactersIn(clean, room);
        const QString kept = byteLimit() > 0 ? fittingBytes(whole, byteRoom, 1) : whole;
        if (kept == brought)
            return {Taking::BoxsOwn, {}};
        if (kept.isEmpty() && !refused.isEmpty() && clean.isEmpty())
            return {Taking::Nothing, {}, false, false, refused};
        return {Taking::Insert, kept, kept != whole, whole.size() < withoutBrokenHalves(clean).size(), refused};
    }

    // The box's own validator, when it takes some characters only: one of
    // the windows' (digits, a point), not the limits' own, which take any
    // whole character.
    const QValidator *charactersValidator() const
    {
        const QValidator *v = m_box->validator();
        if (!v || dynamic_cast<const WholeCharacterValidator *>(v) || dynamic_cast<const AnsiByteLimitValidator *>(v))
            return nullptr;
        return v;
    }

    // The characters of `text` the box's validator lets a key type at the
    // place, one after the other, as typed; `refused` gets those it lets no
    // key type there even into an empty box (a letter in a digit box). One
    // it refuses only for the box's length (a second digit in a box of one)
    // is kept, for the limit to cut and say so.
    QString typedThroughValidator(const QString &text, const Around &around, QString *refused) const
    {
        const QValidator *v = charactersValidator();
        if (!v)
            return text;
        QString typed;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
            const QString c = text.mid(i, n);
            i += n;
            QString candidate = around.before + typed + c + around.after;
            int pos = int(around.before.size() + typed.size() + c.size());
            if (v->validate(candidate, pos) != QValidator::Invalid) {
                typed += c;
                continue;
            }
            QString alone = c;
            int alonePos = int(c.size());
            if (v->validate(alone, alonePos) != QValidator::Invalid)
                typed += c; // refused for the room only
            else if (!refused->contains(c))
                *refused += c;
        }
        return typed;
    }

    // The box's limit in places: the one it was given, even while it shows
    // a longer text set from code.
    int placeLimit() const { return characterLimit(m_box); }
    int byteLimit() const { return ansiByteLimit(m_box); }

    // The places and bytes the box has left, over its selection or not.
    int roomOverSelection() const
    {
        return placeLimit() - int(m_box->text().size() - m_box->selectedText().size());
    }
    int roomBeside() const { return placeLimit() - int(m_box->text().size()); }
    int byteRoomOverSelection() const
    {
        return byteLimit() - AnsiByteLength(m_box->text()) + AnsiByteLength(m_box->selectedText());
    }
    int byteRoomBeside() const { return byteLimit() - AnsiByteLength(m_box->text()); }

    // Inserts what was taken as one step of the undo history, and tells the
    // person when the box's limit cut it.
    void insertTaken(const Taking &t)
    {
        insertAsOneStep(m_box, t.text);
        noticeCut(t);
    }
    void noticeCut(const Taking &t)
    {
        if (!t.refused.isEmpty())
            noticePasteRefused(m_box, t.refused);
        else if (t.cutByBytes)
            noticePasteCut(m_box, byteLimit());
        else if (t.cutByPlaces)
            noticePasteCut(m_box, placeLimitLine(placeLimit()));
    }

    bool key(QObject *watched, QKeyEvent *event)
    {
        if (event->matches(QKeySequence::Paste)) {
            // Ctrl+Shift+Insert pastes the selection where the desktop has one.
            const bool selection = event->key() == Qt::Key_Insert
                                   && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier)
                                   && QGuiApplication::clipboard()->supportsSelection();
            return paste(selection ? QClipboard::Selection : QClipboard::Clipboard);
        }
        // Typing past a byte limit is the byte limit's own filter's to refuse.
        const QString typed = typedText(event);
        if (typed.isEmpty())
            return false;
        const QString whole = wholeCharactersIn(typed, roomOverSelection());
        if (whole == typed)
            return false;
        // A key that brings a character the box has no room for brings what
        // fits of it, the rest of the key's text as it would be.
        if (whole.isEmpty()) {
            insertAsOneStep(m_box, whole);
            return true;
        }
        QKeyEvent cut(QEvent::KeyPress, event->key(), event->modifiers(), whole, event->isAutoRepeat(),
                      ushort(event->count()));
        m_resending = true;
        QCoreApplication::sendEvent(watched, &cut);
        m_resending = false;
        return true;
    }

    bool paste(QClipboard::Mode mode)
    {
        const QString text = QGuiApplication::clipboard()->text(mode);
        // The selection of the desktop goes in beside the box's own selection.
        const bool beside = mode == QClipboard::Selection;
        const Taking t = taking(text, beside ? roomBeside() : roomOverSelection(),
                                beside ? byteRoomBeside() : byteRoomOverSelection(),
                                beside ? aroundCaret() : aroundSelection());
        if (t.how == Taking::BoxsOwn)
            return false;
        if (t.how == Taking::Insert)
            insertTaken(t);
        else
            noticeCut(t);
        return true;
    }

    void inputMethod(QInputMethodEvent *event)
    {
        const QString committed = event->commitString();
        if (committed.isEmpty())
            return;
        // A commit past a byte limit is refused whole, as typing is, by the
        // byte limit's own filter; here it only loses what no box keeps.
        const Taking t = taking(committed, roomOverSelection() + event->replacementLength(),
                                std::numeric_limits<int>::max(), aroundSelection());
        if (t.how != Taking::BoxsOwn)
            event->setCommitString(t.text, event->replacementStart(), event->replacementLength());
    }

    bool drop(QDropEvent *event)
    {
        if (!event->mimeData()->hasText())
            return false;
        if (event->source() == m_box) {
            // Moving part of the box's own text inside it.
            if (ownDrops == OwnDrops::Moved)
                return false;
            event->ignore();
            return true;
        }
        // The drop goes in at the place dropped on, the selection kept.
        const int at = m_box->cursorPositionAt(event->position().toPoint());
        const QString text = m_box->text();
        const Taking t = taking(event->mimeData()->text(), roomBeside(), byteRoomBeside(),
                                {text.left(at), text.mid(at)});
        if (t.how == Taking::BoxsOwn)
            return false;
        event->acceptProposedAction();
        if (t.how == Taking::Nothing) {
            noticeCut(t);
            return true;
        }
        QMimeData cut;
        cut.setText(t.text);
        QDropEvent taken(event->position(), event->possibleActions(), &cut, event->buttons(), event->modifiers());
        taken.setDropAction(event->dropAction());
        m_resending = true;
        QCoreApplication::sendEvent(m_box, &taken);
        m_resending = false;
        noticeCut(t);
        return true;
    }

    // The box's own menu, its paste bringing the clipboard's text here.
    void showMenu(const QPoint &at)
    {
        const std::unique_ptr<QMenu> menu(m_box->createStandardContextMenu());
        for (QAction *action : menu->actions()) {
            // Qt ties the menu's paste to the slot by name.
            const bool pastes = disconnect(action, SIGNAL(triggered()), m_box, SLOT(paste()))
                               || disconnect(action, &QAction::triggered, m_box, &QLineEdit::paste);
            if (pastes)
                onChange(action, this, [this] {
                    if (!paste(QClipboard::Clipboard))
                        m_box->paste();
                });
        }
        menu->exec(at);
    }

    QLineEdit *m_box;
    bool m_resending = false;
};

} // namespace

void filterBroughtText(QLineEdit *box, BroughtTextRule rule, OwnDrops ownDrops)
{
    if (!box)
        return;
    BroughtTextFilter *filter = BroughtTextFilter::of(box);
    filter->rule = std::move(rule);
    filter->ownDrops = ownDrops;
}

constexpr char CharacterLimitProperty[] = "kbCharacterLimit";

void setCharacterLimit(QLineEdit *edit, int maxChars)
{
    if (!edit)
        return;
    edit->setMaxLength(maxChars);
    if (!edit->validator())
        edit->setValidator(new WholeCharacterValidator(edit));
    BroughtTextFilter::of(edit);
    const bool first = !edit->property(CharacterLimitProperty).isValid();
    edit->setProperty(CharacterLimitProperty, maxChars);
    if (!first)
        return;
    // The box's length is its limit again once a text within the limit is set
    // from code. Never after an edit: a change of the length empties the undo
    // history, and the box holds its limit without it (BroughtTextFilter).
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit](const QString &text) {
        const int limit = characterLimit(edit);
        if (edit->maxLength() > limit && text.size() <= limit && !edit->isUndoAvailable()
            && !edit->isRedoAvailable())
            edit->setMaxLength(limit);
    });
}

int characterLimit(const QLineEdit *edit)
{
    const QVariant limit = edit->property(CharacterLimitProperty);
    return limit.isValid() ? limit.toInt() : edit->maxLength();
}

void setTextPastLimit(QLineEdit *edit, const QString &text)
{
    if (!edit->property(CharacterLimitProperty).isValid())
        setCharacterLimit(edit, edit->maxLength());
    // The length goes down only once the new text stands: shortened first,
    // it would cut the text shown, and the cut text would reach whoever
    // follows the box (a mirror of it) as a change of its own.
    const int length = std::max(characterLimit(edit), int(text.size()));
    edit->setMaxLength(std::max(length, edit->maxLength()));
    edit->setText(text);
    edit->setMaxLength(length);
}

void keepWholeTextInView(QLineEdit *edit)
{
    const QFont own = edit->font();
    const auto fit = [edit, own] {
        // The room a line edit leaves its text: its frame, and two pixels
        // of its own on either side (and the caret's).
        const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
        const QMargins margins = edit->textMargins();
        const int room = edit->width() - 2 * frame - 5 - margins.left() - margins.right();
        QFont font = own;
        while (font.pointSizeF() > 5 && QFontMetricsF(font).horizontalAdvance(edit->text()) > room)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        if (font != edit->font())
            edit->setFont(font);
    };
    QObject::connect(edit, &QLineEdit::textChanged, edit, fit);
    fit();
}

AnsiByteLimitValidator::AnsiByteLimitValidator(int maxBytes, QObject *parent)
    : QValidator(parent), m_maxBytes(maxBytes)
{
    if (const auto *edit = qobject_cast<const QLineEdit *>(parent)) {
        m_kept = edit->text();
        m_held = {m_kept};
    }
}

QValidator::State AnsiByteLimitValidator::validate(QString &input, int &pos) const
{
    auto *edit = qobject_cast<QLineEdit *>(parent());
    // Half a character (a lone surrogate) is no text to keep or to measure.
    if (std::any_of(input.cbegin(), input.cend(), [](QChar c) { return c.isSurrogate(); }))
        input = withoutBrokenHalves(input, &pos);
    // Text set from code (a stored value, a lookup) clears the undo history
    // before it is validated; it stays whole, however long, and what the
    // field holds from then on is measured against it.
    if (!edit || !edit->isUndoAvailable()) {
        m_kept = input;
        m_held = {input};
        return Acceptable;
    }
    if (takenWhole(input, AnsiByteLength(input), m_kept, m_maxBytes, m_held)) {
        m_kept = input;
        return Acceptable;
    }
    // A paste or a drop: the caret stands after what it inserted and the
    // text after the caret is the end of the text before; the start both
    // share up to the insertion is the rest.
    qsizetype tail = qBound(qsizetype(0), input.size() - pos, input.size());
    if (!m_kept.endsWith(QStringView(input).right(tail)))
        tail = 0;
    if (tail > 0 && input.at(input.size() - tail).isLowSurrogate())
        --tail;
    const qsizetype most = std::min(qsizetype(pos), m_kept.size() - tail);
    qsizetype head = 0;
    while (head < most && input.at(head) == m_kept.at(head))
        ++head;
    if (head > 0 && input.at(head - 1).isHighSurrogate())
        --head;
    QString inserted = input.mid(head, input.size() - head - tail);
    // A field that drops control characters drops them before it is measured.
    if (edit->property(EntryCleanedProperty).toBool())
        inserted = cleanedOneLineEntry(inserted);
    const QString before = input.left(head);
    const QString after = input.right(tail);
    const QString kept = fittingBytes(inserted, m_maxBytes - AnsiByteLength(before + after), 1);
    input = before + kept + after;
    pos = int(before.size() + kept.size());
    m_kept = input;
    noticePasteCut(edit, m_maxBytes);
    return Acceptable;
}

void setAnsiByteLimit(QLineEdit *edit, int maxBytes)
{
    if (!edit)
        return;
    auto *previous = qobject_cast<AnsiByteLimitValidator *>(const_cast<QValidator *>(edit->validator()));
    edit->setValidator(new AnsiByteLimitValidator(maxBytes, edit));
    if (previous) {
        delete previous;
        return;
    }
    auto *typing = new LineByteLimitFilter(edit);
    edit->installEventFilter(typing);
    auto *combo = qobject_cast<QComboBox *>(edit->parentWidget());
    if (combo && combo->lineEdit() == edit)
        combo->installEventFilter(typing);
    // A paste or a drop is cut before the field takes it: cut by the
    // validator, it would cost the field its undo history.
    BroughtTextFilter::of(edit);
}

namespace {

constexpr char ByteLimitProperty[] = "ansiByteLimit";

int storedBytes(const QString &plain)
{
    return AnsiByteLength(plain) + int(plain.count(QLatin1Char('\n')));
}

} // namespace

QString storedPlainText(const QPlainTextEdit *edit)
{
    QString text = edit->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void setStoredPlainText(QPlainTextEdit *edit, const QString &text)
{
    QString plain = text;
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    edit->setPlainText(plain);
}

int ansiByteLimit(const QWidget *edit)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(edit)) {
        if (const auto *v = qobject_cast<const AnsiByteLimitValidator *>(line->validator()))
            return v->maxBytes();
        return 0;
    }
    return edit ? edit->property(ByteLimitProperty).toInt() : 0;
}

namespace {

// A character that a one-line field never holds: a control character (tab,
// CR, LF, bell …) or a line or paragraph separator.
bool isControlCharacter(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
           || category == QChar::Separator_Paragraph;
}

// A one-line field's own edits (a paste, a drop, a middle-click paste, an
// undo) lose what typing cannot bring: the kept characters stay where they
// were and the caret after the same character.
void cleanAfterEdit(QLineEdit *edit, const QString &text)
{
    const QString cleaned = cleanedOneLineEntry(text);
    if (cleaned == text)
        return;
    const int cursor = int(cleanedOneLineEntry(text.left(edit->cursorPosition())).size());
    edit->setText(cleaned);
    edit->setCursorPosition(cursor);
}

void watchEdits(QLineEdit *edit, QObject *context)
{
    if (edit->property(EntryCleanedProperty).toBool())
        return;
    edit->setProperty(EntryCleanedProperty, true);
    QObject::connect(edit, &QLineEdit::textEdited, context,
                     [edit](const QString &text) { cleanAfterEdit(edit, text); });
}

} // namespace

QString cleanedOneLineEntry(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'\'' && !isControlCharacter(c))
            out.append(c);
    }
    return out;
}

namespace {
QObject *makeChosenOptionTab(QWidget *root, QObject *parent);
} // namespace

ApostropheFilter::ApostropheFilter(QWidget *root)
    : QObject(root), m_root(root), m_chosenOptionTab(makeChosenOptionTab(root, this))
{
    qApp->installEventFilter(this);
    // Fields added later are taken up by their first event (their polish at the latest).
    for (QLineEdit *edit : root->findChildren<QLineEdit *>())
        watchEdits(edit, this);
}

ApostropheFilter::~ApostropheFilter()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ApostropheFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The events that come before a paste, a drop or typing into a field:
    // every other event of the program passes at once.
    const bool beforeEdit = type == QEvent::KeyPress || type == QEvent::InputMethod || type == QEvent::Polish
                            || type == QEvent::FocusIn || type == QEvent::MouseButtonPress
                            || type == QEvent::ContextMenu || type == QEvent::DragEnter;
    if (!beforeEdit)
        return false;
    if (stripApostrophes(watched, event))
        return true;
    // Looked at here rather than by a filter of its own on the application,
    // which every event of the program would pass through once more.
    return (type == QEvent::KeyPress || type == QEvent::FocusIn) && m_chosenOptionTab->eventFilter(watched, event);
}

bool ApostropheFilter::stripApostrophes(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool entry = type == QEvent::KeyPress || type == QEvent::InputMethod;
    if (!m_root || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (widget != m_root && !m_root->isAncestorOf(widget))
        return false;
    auto *oneLine = qobject_cast<QLineEdit *>(widget);
    if (oneLine)
        watchEdits(oneLine, this);
    if (!entry)
        return false;
    // What a field refuses: the apostrophe anywhere; in a one-line field also
    // the control characters (tab, line breaks, bell and their kin), which a
    // multi-line box keeps as its line breaks.
    const auto kept = [oneLine](const QString &text) {
        return oneLine ? cleanedOneLineEntry(text) : QString(text).remove(QChar(u'\''));
    };
    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        // A key whose text starts with a control character is a command
        // (Enter, Tab, Backspace, Ctrl+C …) that no field inserts.
        if (text.isEmpty() || isControlCharacter(text.at(0)))
            return false;
        const QString rest = kept(text);
        if (rest == text)
            return false;
        if (rest.isEmpty())
            return true;
        QKeyEvent stripped(QEvent::KeyPress, key->key(), key->modifiers(), rest, key->isAutoRepeat(),
                           static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(watched, &stripped);
        return true;
    }
    auto *im = static_cast<QInputMethodEvent *>(event);
    const QString commit = kept(im->commitString());
    if (commit == im->commitString())
        return false;
    QInputMethodEvent stripped(im->preeditString(), im->attributes());
    stripped.setCommitString(commit, im->replacementStart(), im->replacementLength());
    QCoreApplication::sendEvent(watched, &stripped);
    return true;
}

ApostropheFilter *installApostropheFilter(QWidget *root)
{
    return root ? new ApostropheFilter(root) : nullptr;
}

namespace {

// The chosen option of the exclusive group an option button is in, other
// than itself; nullptr when it is no option or none other is chosen.
QRadioButton *chosenOtherOption(const QWidget *w)
{
    const auto *option = qobject_cast<const QRadioButton *>(w);
    if (!option)
        return nullptr;
    QList<QAbstractButton *> group;
    if (const QButtonGroup *g = option->group())
        group = g->exclusive() ? g->buttons() : QList<QAbstractButton *>{};
    else if (option->autoExclusive() && option->parentWidget())
        group = option->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    for (QAbstractButton *b : std::as_const(group)) {
        auto *other = qobject_cast<QRadioButton *>(b);
        if (other && other != option && other->isChecked() && (option->group() || other->autoExclusive()))
            return other;
    }
    return nullptr;
}

// An option button that is not chosen while another of its exclusive group is.
bool passedOverOption(const QWidget *w)
{
    const auto *option = qobject_cast<const QRadioButton *>(w);
    return option && !option->isChecked() && chosenOtherOption(option);
}

// Tab (and Shift+Tab) into a group of options lands on its chosen option,
// as Enter does in a chain of chosen options only: a Space typed next keeps
// the choice. Qt's own Tab stops at the option of the group that had the
// focus last, or at every one; landing on another than the chosen one, the
// focus goes to the chosen one, or, when the Tab comes from it, on past the
// group.
class ChosenOptionTab : public QObject
{
public:
    // Given the keys and focus changes of the program by the apostrophe filter of the same root.
    ChosenOptionTab(QWidget *root, QObject *parent) : QObject(parent), m_root(root) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::KeyPress) {
            // Every key, also those of other windows, says whether the next
            // move of the focus is a Tab's.
            const int key = static_cast<QKeyEvent *>(event)->key();
            m_tabbing = key == Qt::Key_Tab || key == Qt::Key_Backtab;
            m_tabFrom = m_tabbing ? QApplication::focusWidget() : nullptr;
            return false;
        }
        if (type != QEvent::FocusIn || !m_tabbing || !m_root || !watched->isWidgetType())
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        auto *option = static_cast<QWidget *>(watched);
        if ((reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) || !m_root->isAncestorOf(option)
            || !passedOverOption(option))
            return false;
        const bool forward = reason == Qt::TabFocusReason;
        QRadioButton *chosen = chosenOtherOption(option);
        const auto inGroup = [chosen](QWidget *w) { return w == chosen || chosenOtherOption(w) == chosen; };
        QWidget *target = chosen;
        // A Tab from the group's chosen option goes on past the group.
        if (m_tabFrom && inGroup(m_tabFrom)) {
            target = nullptr;
            for (QWidget *w = option; (w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) && w != option;) {
                if (inGroup(w))
                    continue;
                if (w->window() == option->window() && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus
                    && w->isVisible() && w->isEnabled() && !w->focusProxy() && !passedOverOption(w)) {
                    target = w;
                    break;
                }
            }
        }
        if (!target || !target->isEnabled() || !target->isVisible())
            return false;
        // The passed-over option's own entry never happens.
        target->setFocus(reason);
        return true;
    }

private:
    QPointer<QWidget> m_root;
    bool m_tabbing = false;
    QPointer<QWidget> m_tabFrom; // the focus when the Tab was pressed
};

QObject *makeChosenOptionTab(QWidget *root, QObject *parent)
{
    return new ChosenOptionTab(root, parent);
}

} // namespace

EnterFocusChain::EnterFocusChain(const QList<QWidget *> &chain, bool wrap, QObject *parent, Stops stops)
    : QObject(parent), m_wrap(wrap), m_stops(stops)
{
    for (QWidget *w : chain) {
        m_chain.append(w);
        if (w)
            w->installEventFilter(this);
    }
}

QWidget *EnterFocusChain::nextAfter(QWidget *from) const
{
    qsizetype at = -1;
    for (qsizetype i = 0; i < m_chain.size(); ++i)
        if (m_chain[i] == from)
            at = i;
    if (at < 0)
        return nullptr;
    const qsizetype n = m_chain.size();
    for (qsizetype step = 1; step < n; ++step) {
        const qsizetype i = at + step;
        if (i >= n && !m_wrap)
            return nullptr;
        QWidget *w = m_chain[i % n];
        if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus
            && !(m_stops == ChosenOptionOnly && passedOverOption(w)))
            return w;
    }
    return nullptr;
}

bool EnterFocusChain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // Ctrl+Enter is the line feed of a multi-line box, not a move.
    if ((key->modifiers() & Qt::ControlModifier) && qobject_cast<QPlainTextEdit *>(watched))
        return false;
    if (QWidget *next = nextAfter(static_cast<QWidget *>(watched)))
        next->setFocus(Qt::TabFocusReason);
    return true;
}

EnterFocusChain *installEnterFocusChain(const QList<QWidget *> &chain, bool wrap, EnterFocusChain::Stops stops)
{
    if (chain.isEmpty() || !chain.first())
        return nullptr;
    return new EnterFocusChain(chain, wrap, chain.first(), stops);
}

namespace {

constexpr char PlainByteLimitProperty[] = "ansiByteLimit";

// Bytes the box would hold after replacing its selection by `text`.
int bytesAfterInsert(const QPlainTextEdit *edit, const QString &text)
{
    QString selected = edit->textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return storedBytes(edit->toPlainText()) - storedBytes(selected) + AnsiByteLength(text);
}

class PlainByteLimitFilter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *edit = qobject_cast<QPlainTextEdit *>(watched);
        if (!edit)
            return false;
        const int limit = ansiByteLimit(edit);
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                // Plain Enter belongs to the window's Enter chain, which moves
                // the focus on; it is never a line break of its own here.
                if (!(key->modifiers() & Qt::ControlModifier))
                    return false;
                if (bytesAfterInsert(edit, QStringLiteral("\r\n")) <= limit)
                    edit->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            const QString text = typedText(key);
            if (!text.isEmpty() && bytesAfterInsert(edit, text) > limit)
                return true;
        } else if (event->type() == QEvent::InputMethod) {
            auto *im = static_cast<QInputMethodEvent *>(event);
            if (!im->commitString().isEmpty() && bytesAfterInsert(edit, im->commitString()) > limit) {
                QInputMethodEvent empty;
                QCoreApplication::sendEvent(edit, &empty);
                return true;
            }
        }
        return false;
    }
};

} // namespace

void setAnsiByteLimit(QPlainTextEdit *edit, int maxBytes)
{
    if (!edit)
        return;
    const bool first = !edit->property(PlainByteLimitProperty).isValid();
    edit->setProperty(PlainByteLimitProperty, maxBytes);
    if (!first)
        return;
    // Keys first: Enter moves on, Ctrl+Enter is a line feed while it fits,
    // typed text past the limit is refused.
    edit->installEventFilter(new PlainByteLimitFilter(edit));
    // Then any other edit (a paste, a drop): only the part of the insertion
    // that fits is kept, and the person is told. Setting the whole text from
    // code (a stored value) switches the undo history off while it fills the
    // box; that text stays whole, as in a one-line field, and deleting from it
    // or undoing is taken as it is (takenWhole).
    struct Watch
    {
        bool busy = false;
        QString kept; // the box's text as it last stood
        QStringList held;
    };
    auto *watch = new Watch;
    watch->kept = edit->toPlainText();
    watch->held = {watch->kept};
    QObject::connect(edit, &QObject::destroyed, [watch] { delete watch; });
    QObject::connect(edit->document(), &QTextDocument::contentsChange, edit,
                     [edit, watch](int position, int, int added) {
                         if (watch->busy)
                             return;
                         QString all = edit->toPlainText();
                         if (!edit->document()->isUndoRedoEnabled()) {
                             watch->kept = all;
                             watch->held = {all};
                             return;
                         }
                         // An insertion at the start of the document counts the
                         // document's closing paragraph too.
                         added = std::min(added, int(all.size()) - position);
                         // Half a character (a lone surrogate) the insertion
                         // brought goes first, in the insertion's own step of
                         // the undo history.
                         const QString brought = all.mid(position, added);
                         if (withoutBrokenHalves(brought) != brought) {
                             watch->busy = true;
                             QTextCursor cursor(edit->document());
                             cursor.joinPreviousEditBlock();
                             for (int i = added - 1; i >= 0; --i) {
                                 if (!isBrokenHalf(brought, i))
                                     continue;
                                 cursor.setPosition(position + i);
                                 cursor.setPosition(position + i + 1, QTextCursor::KeepAnchor);
                                 cursor.removeSelectedText();
                                 --added;
                             }
                             cursor.endEditBlock();
                             watch->busy = false;
                             all = edit->toPlainText();
                         }
                         const int maxBytes = ansiByteLimit(edit);
                         if (takenWhole(all, storedBytes(all), watch->kept, maxBytes, watch->held)) {
                             watch->kept = all;
                             return;
                         }
                         // Keep the start of the insertion that fits beside the rest.
                         const QString inserted = all.mid(position, added);
                         const QString rest = all.left(position) + all.mid(position + added);
                         const QString kept = fittingBytes(inserted, maxBytes - storedBytes(rest), 2);
                         watch->busy = true;
                         // The cut joins the paste's own step of the undo
                         // history: an undo takes both back at once, and a
                         // redo brings the paste as it was kept, so neither
                         // meets an uncut paste to cut (and tell) again.
                         QTextCursor cursor(edit->document());
                         cursor.joinPreviousEditBlock();
                         cursor.setPosition(position + int(kept.size()));
                         cursor.setPosition(position + added, QTextCursor::KeepAnchor);
                         cursor.removeSelectedText();
                         cursor.endEditBlock();
                         watch->busy = false;
                         watch->kept = edit->toPlainText();
                         QTextCursor caret = edit->textCursor();
                         caret.setPosition(position + int(kept.size()));
                         edit->setTextCursor(caret);
                         noticePasteCut(edit, maxBytes);
                     });
}

namespace {
// The dynamic property of a box marked by setTakesDigits.
constexpr char TakesDigitsProperty[] = "takesDigits";
} // namespace

void setTakesDigits(QLineEdit *box)
{
    box->setProperty(TakesDigitsProperty, true);
    BroughtTextFilter::of(box);
}

bool takesDigits(const QWidget *box)
{
    return box->property(ImeModeProperty).toInt() == ImeModeDisabled || box->property(TakesDigitsProperty).toBool();
}

void setImeMode(QWidget *widget, int mode)
{
    if (!widget)
        return;
    widget->setProperty(ImeModeProperty, mode);
    widget->setAttribute(Qt::WA_InputMethodEnabled, mode != ImeModeDisabled);
    // What is pasted or dropped into it comes as the keys type it there.
    if (auto *line = qobject_cast<QLineEdit *>(widget); line && mode == ImeModeDisabled)
        BroughtTextFilter::of(line);
}

} // namespace kb

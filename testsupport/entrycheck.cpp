#include "testsupport/entrycheck.h"

#include "common/textentry.h"
#include "platform/messageservice.h"
#include "testsupport/layoutcheck.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStyle>
#include <QTest>
#include <QTextCursor>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace kb::test {

namespace {

constexpr int NoLimit = 32767; // a line edit's maximum length when none is set

// The text's characters, a surrogate pair as one.
QStringList codePoints(const QString &text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(text.mid(i, 2));
            ++i;
        } else {
            out.append(QString(text.at(i)));
        }
    }
    return out;
}

bool hasBrokenHalf(const QString &text)
{
    return withoutBrokenHalves(text) != text;
}

// The paste keys as the window system brings them: Ctrl+V with its control
// character (SYN) as text, Shift+Insert with none, so that a field's filter
// of typed characters lets them pass as it does on the desktop.
void pasteKeys(QWidget *box, EntryRoute route)
{
    const bool ctrlV = route == EntryRoute::CtrlV;
    const Qt::Key key = ctrlV ? Qt::Key_V : Qt::Key_Insert;
    const Qt::KeyboardModifiers modifiers = ctrlV ? Qt::ControlModifier : Qt::ShiftModifier;
    const QString text = ctrlV ? QString(QChar(0x16)) : QString();
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(box, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(box, &release);
}

void drop(QWidget *box, const QString &text, QPoint at)
{
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &dropped);
}

void commit(QWidget *box, const QString &text)
{
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(box, &event);
}

void typeKeys(QWidget *box, const QString &text)
{
    for (const QString &c : codePoints(text)) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, c);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, c);
        QApplication::sendEvent(box, &release);
    }
}

// Where the caret stands, for a click or a drop that is to put text there.
QPoint caretPoint(const QWidget *box)
{
    return box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
}

// Chooses 「貼り付け」 in the menu open now, if one is, and closes it.
void choosePasteInOpenMenu()
{
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu)
        return;
    const QString key = QKeySequence(QKeySequence::Paste).toString(QKeySequence::NativeText);
    for (QAction *action : menu->actions()) {
        if (action->isEnabled() && action->text().endsWith(key))
            action->trigger();
    }
    menu->close();
}

// The box's own menu opened at its caret, its paste chosen: the menu a box
// shows may run its own loop (exec) or not (popup).
void pasteFromMenu(QLineEdit *box)
{
    QTimer choose;
    choose.setSingleShot(true);
    QObject::connect(&choose, &QTimer::timeout, &choosePasteInOpenMenu);
    choose.start(0);
    const QPoint at = caretPoint(box);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, box->mapToGlobal(at));
    QApplication::sendEvent(box, &event);
    if (choose.isActive()) {
        choose.stop();
        choosePasteInOpenMenu();
    }
}

QString boxName(QWidget *box)
{
    QString name = widgetName(box);
    // The line edit of an editable list is named by its list.
    if (auto *combo = qobject_cast<QComboBox *>(box->parentWidget()); combo && combo->lineEdit() == box)
        name = widgetName(combo);
    return name;
}

} // namespace

QString routeName(EntryRoute route)
{
    switch (route) {
    case EntryRoute::CtrlV: return QStringLiteral("Ctrl+V");
    case EntryRoute::ShiftInsert: return QStringLiteral("Shift+Insert");
    case EntryRoute::MenuPaste: return QStringLiteral("menu paste");
    case EntryRoute::MiddleClick: return QStringLiteral("middle click");
    case EntryRoute::Drop: return QStringLiteral("drop");
    case EntryRoute::InputMethod: return QStringLiteral("input method");
    case EntryRoute::TypedKeys: return QStringLiteral("typed keys");
    }
    return QString();
}

QList<EntryRoute> routesInto(const QLineEdit *box)
{
    QList<EntryRoute> routes;
    if (box->isEnabled())
        routes << EntryRoute::CtrlV << EntryRoute::ShiftInsert << EntryRoute::TypedKeys;
    if (box->contextMenuPolicy() == Qt::DefaultContextMenu)
        routes << EntryRoute::MenuPaste;
    if (box->isEnabled() && QGuiApplication::clipboard()->supportsSelection())
        routes << EntryRoute::MiddleClick;
    if (box->acceptDrops())
        routes << EntryRoute::Drop;
    if (box->testAttribute(Qt::WA_InputMethodEnabled))
        routes << EntryRoute::InputMethod;
    return routes;
}

void bring(QLineEdit *box, const QString &text, EntryRoute route)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    switch (route) {
    case EntryRoute::CtrlV:
    case EntryRoute::ShiftInsert:
        clipboard->setText(text);
        pasteKeys(box, route);
        break;
    case EntryRoute::MenuPaste:
        clipboard->setText(text);
        pasteFromMenu(box);
        break;
    case EntryRoute::MiddleClick:
        clipboard->setText(text, QClipboard::Selection);
        QTest::mouseClick(box, Qt::MiddleButton, Qt::NoModifier, caretPoint(box));
        break;
    case EntryRoute::Drop: drop(box, text, caretPoint(box)); break;
    case EntryRoute::InputMethod: commit(box, text); break;
    case EntryRoute::TypedKeys: typeKeys(box, text); break;
    }
}

void bring(QPlainTextEdit *box, const QString &text, EntryRoute route)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    switch (route) {
    case EntryRoute::CtrlV:
    case EntryRoute::ShiftInsert:
        clipboard->setText(text);
        pasteKeys(box, route);
        break;
    case EntryRoute::MenuPaste:
    case EntryRoute::MiddleClick:
        clipboard->setText(text);
        box->paste();
        break;
    case EntryRoute::Drop: drop(box->viewport(), text, box->cursorRect().center()); break;
    case EntryRoute::InputMethod: commit(box, text); break;
    case EntryRoute::TypedKeys: typeKeys(box, text); break;
    }
}

const QStringList &textsOutsideTheBasicPlane()
{
    static const QStringList texts = {
        QStringLiteral("🙂"),
        QStringLiteral("髙橋①🙂太郎"),
        QStringLiteral("1🙂"),
        QStringLiteral("12🙂3"),
        QStringLiteral("𠮷野🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂"),
        QStringLiteral("か\u3099🙂"),
        QStringView(u"ab\xD83D" "c").toString(), // a lone high half
        QStringView(u"\xDE42" "1").toString(),   // a lone low half
    };
    return texts;
}

bool keepsBrokenCharacter(const QString &kept, const QString &brought)
{
    if (hasBrokenHalf(kept))
        return true;
    const QStringList from = codePoints(brought);
    for (const QString &c : codePoints(kept)) {
        if (!from.contains(c))
            return true;
    }
    return false;
}

QList<QWidget *> limitedBoxes(QWidget *window)
{
    QList<QWidget *> boxes;
    for (QLineEdit *line : window->findChildren<QLineEdit *>()) {
        if (!line->isReadOnly() && (characterLimit(line) < NoLimit || ansiByteLimit(line) > 0))
            boxes.append(line);
    }
    for (QPlainTextEdit *multi : window->findChildren<QPlainTextEdit *>()) {
        if (!multi->isReadOnly() && ansiByteLimit(multi) > 0)
            boxes.append(multi);
    }
    return boxes;
}

namespace {

// Runs `check` on each limited box of the window not named in `checked`
// (which gets its name), the box's signals blocked meanwhile (no lookup or
// check of the window runs), and gives each box its text back.
void forEachLimitedBox(QWidget *window, QStringList *checked,
                       const std::function<void(QWidget *box, const QString &name)> &check)
{
    const QString windowTitle = window->windowTitle().isEmpty() ? widgetName(window) : window->windowTitle();
    for (QWidget *box : limitedBoxes(window)) {
        const QString name = windowTitle + QStringLiteral(": ") + boxName(box);
        if (checked) {
            if (checked->contains(name))
                continue;
            checked->append(name);
        }
        const QSignalBlocker quiet(box);
        auto *line = qobject_cast<QLineEdit *>(box);
        auto *multi = qobject_cast<QPlainTextEdit *>(box);
        const QString stored = line ? line->text() : multi->toPlainText();
        const int maxLength = line ? line->maxLength() : NoLimit;
        check(box, name);
        if (line) {
            line->setMaxLength(maxLength);
            line->setText(stored);
        } else {
            multi->setPlainText(stored);
        }
    }
    // The notices of cut pastes come after the edit: let them come now.
    QApplication::processEvents();
}

} // namespace

QStringList splitCharacterFaults(QWidget *window, QStringList *checked)
{
    QStringList faults;
    forEachLimitedBox(window, checked, [&faults](QWidget *box, const QString &name) {
        auto *line = qobject_cast<QLineEdit *>(box);
        auto *multi = qobject_cast<QPlainTextEdit *>(box);
        const int length = line ? characterLimit(line) : NoLimit;
        const int bytes = ansiByteLimit(box);
        const QList<EntryRoute> routes =
            line ? routesInto(line)
                 : QList<EntryRoute>{EntryRoute::CtrlV, EntryRoute::MenuPaste, EntryRoute::InputMethod};
        for (const QString &text : textsOutsideTheBasicPlane()) {
            for (EntryRoute route : routes) {
                QString kept;
                if (line) {
                    line->setText(QString());
                    bring(line, text, route);
                    kept = line->text();
                } else {
                    multi->setPlainText(QString());
                    bring(multi, text, route);
                    kept = multi->toPlainText();
                }
                QString what;
                if (keepsBrokenCharacter(kept, text))
                    what = QStringLiteral("keeps a broken character");
                else if (kept.size() > length)
                    what = QStringLiteral("keeps %1 places of %2").arg(kept.size()).arg(length);
                else if (bytes > 0 && AnsiByteLength(kept) > bytes)
                    what = QStringLiteral("keeps %1 bytes of %2").arg(AnsiByteLength(kept)).arg(bytes);
                if (!what.isEmpty()) {
                    faults.append(QStringLiteral("%1: %2 of \"%3\" %4: \"%5\"")
                                      .arg(name, routeName(route), text, what, kept));
                }
            }
        }
    });
    return faults;
}

namespace {

// The routes by which a paste is a step of its own in a box's undo history
// (typed keys and input-method commits join the typing before them).
QList<EntryRoute> pasteRoutesInto(const QWidget *box)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(box)) {
        QList<EntryRoute> routes = routesInto(line);
        routes.removeAll(EntryRoute::TypedKeys);
        routes.removeAll(EntryRoute::InputMethod);
        return routes;
    }
    return {EntryRoute::CtrlV, EntryRoute::ShiftInsert, EntryRoute::MenuPaste, EntryRoute::Drop};
}

// Digits (which every limited box takes) three past the box's limit, in
// characters or in bytes.
QString textPastTheLimit(const QWidget *box)
{
    const int bytes = ansiByteLimit(box);
    const int places = bytes > 0 ? bytes : characterLimit(qobject_cast<const QLineEdit *>(box));
    QString text;
    for (int i = 0; i < places + 3; ++i)
        text.append(QChar(u'1' + (i + 1) % 9));
    return text;
}

QString limitName(const QWidget *box)
{
    if (const int bytes = ansiByteLimit(box); bytes > 0)
        return QStringLiteral("%1 bytes").arg(bytes);
    return QStringLiteral("%1 places").arg(characterLimit(qobject_cast<const QLineEdit *>(box)));
}

} // namespace

QStringList cutPasteUndoFaults(QWidget *window, QStringList *checked, QStringList *table)
{
    QStringList faults;
    forEachLimitedBox(window, checked, [&](QWidget *box, const QString &name) {
        auto *line = qobject_cast<QLineEdit *>(box);
        auto *multi = qobject_cast<QPlainTextEdit *>(box);
        const auto text = [&] { return line ? line->text() : multi->toPlainText(); };
        const auto undo = [&] { line ? line->undo() : multi->undo(); };
        // A box the window has closed for now (a frame of another mode)
        // is opened for the check, and closed again after it.
        QList<QWidget *> opened;
        for (QWidget *w = box; w && w != window; w = w->parentWidget()) {
            if (!w->testAttribute(Qt::WA_ForceDisabled))
                continue;
            w->setEnabled(true);
            opened.prepend(w);
        }
        const auto closeAgain = qScopeGuard([&opened] {
            for (QWidget *w : opened)
                w->setEnabled(false);
        });
        const QString brought = textPastTheLimit(box);
        const QList<EntryRoute> routes = pasteRoutesInto(box);
        QStringList undone;
        QStringList readByTheWindow;
        for (EntryRoute route : routes) {
            // The step before the paste: a character put in as typing puts
            // it, the caret moved after it (none in a box of one place,
            // which it would fill).
            const QString typed = brought.size() > 4 ? QStringLiteral("1") : QString();
            if (line) {
                line->setText(QString());
                line->insert(typed);
                line->setCursorPosition(0);
                line->end(false);
            } else {
                multi->setPlainText(QString());
                multi->insertPlainText(typed);
                multi->moveCursor(QTextCursor::Start);
                multi->moveCursor(QTextCursor::End);
            }
            const QString before = text();
            line ? bring(line, brought, route) : bring(multi, brought, route);
            const QString kept = text();
            // A route the box takes nothing by (a drop it refuses) leaves no step.
            if (kept == before)
                continue;
            const QString added = kept.startsWith(before) ? kept.mid(before.size()) : QString();
            if (kept == before + brought) {
                faults.append(QStringLiteral("%1: a paste by %2 is not cut: \"%3\"").arg(name, routeName(route), kept));
                continue;
            }
            // A box whose window reads the paste itself and shows what it
            // made of it (a distance read as one number) keeps no cut paste.
            if (added.isEmpty() || !brought.startsWith(added)) {
                readByTheWindow.append(routeName(route));
                continue;
            }
            undo();
            const QString first = text();
            undo();
            const QString second = text();
            if (first == before && second == QString())
                undone.append(routeName(route));
            else
                faults.append(QStringLiteral("%1: a cut paste by %2 (\"%3\" after \"%4\") undoes to \"%5\", then \"%6\"")
                                  .arg(name, routeName(route), kept, before, first, second));
        }
        if (table) {
            QString row = QStringLiteral("%1 | %2 | %3").arg(name, limitName(box), undone.join(QStringLiteral(", ")));
            if (!readByTheWindow.isEmpty())
                row += QStringLiteral(" | read by the window: ") + readByTheWindow.join(QStringLiteral(", "));
            table->append(row);
        }
    });
    return faults;
}

namespace {

// The box as it stands after a click or a drag: where the focus is, its caret
// and its selection.
struct BoxState
{
    QString focus; // the name of the control with the focus
    int caret = 0;
    int selectionStart = -1;
    int selectionLength = 0;

    bool operator==(const BoxState &) const = default;
    QString shown() const
    {
        const QString at = selectionLength > 0 ? QStringLiteral("selects %1..%2").arg(selectionStart).arg(selectionStart + selectionLength)
                                               : QStringLiteral("caret %1").arg(caret);
        return focus.isEmpty() ? at : at + QStringLiteral(" (focus in ") + focus + u')';
    }
};

// Whether the box (or the editable list it is the line edit of) has the focus.
bool hasFocus(const QLineEdit *box)
{
    auto *combo = qobject_cast<QComboBox *>(box->parentWidget());
    return box->hasFocus() || (combo && combo->lineEdit() == box && combo->hasFocus());
}

BoxState stateOf(QLineEdit *box)
{
    BoxState state;
    if (!hasFocus(box)) {
        QWidget *focus = QApplication::focusWidget();
        state.focus = focus ? boxName(focus) : QStringLiteral("none");
    }
    state.caret = box->cursorPosition();
    state.selectionStart = box->selectionStart();
    state.selectionLength = int(box->selectedText().size());
    return state;
}

// The points of the character boundaries 0..n of the box's text, halfway
// down the box; empty when the box scrolls its text (it does not fit).
QList<QPoint> boundaryPoints(QLineEdit *box)
{
    // A line edit scrolls its text as it paints.
    box->repaint();
    const int n = int(box->text().size());
    // The caret and the selection as they stood, back at the end.
    const int caret = box->cursorPosition();
    const int start = box->selectionStart();
    const int end = box->selectionEnd();
    const auto giveBack = qScopeGuard([&] {
        if (start < 0)
            box->setCursorPosition(caret);
        else
            box->setSelection(caret == start ? end : start, caret == start ? start - end : end - start);
    });
    QList<QPoint> points;
    for (int i = 0; i <= n; ++i) {
        box->setCursorPosition(i);
        points.append(QPoint(caretPoint(box).x(), box->height() / 2));
    }
    // The same points with the caret at either end: a text that fits does not scroll.
    for (const int at : {0, n}) {
        box->setCursorPosition(at);
        for (int i = 0; i <= n; ++i) {
            if (box->cursorPositionAt(points.at(i)) != i || !box->rect().contains(points.at(i)))
                return {};
        }
    }
    return points;
}

// Whether the box shows its text whole, with room to spare for the caret:
// the room a line edit leaves its text is its frame and two pixels of its
// own on either side, and the caret's.
bool fitsWhole(const QLineEdit *box)
{
    const int frame = box->hasFrame() ? box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
    const QMargins margins = box->textMargins();
    const int room = box->width() - 2 * frame - 5 - margins.left() - margins.right();
    return box->fontMetrics().horizontalAdvance(box->text()) + 4 <= room;
}

// A short text the box takes (its validator does not refuse it) and shows
// whole: its own text when it holds three characters or more, else digits,
// katakana or letters, as long as the box's length allows and it fits.
bool giveFittingText(QLineEdit *box)
{
    QStringList candidates;
    if (box->text().size() >= 3)
        candidates.append(box->text());
    candidates << QStringLiteral("1234567890") << QStringLiteral("アイウエオカキクケコ") << QStringLiteral("abcdefghij");
    for (const QString &candidate : std::as_const(candidates)) {
        for (qsizetype n = std::min<qsizetype>(candidate.size(), box->maxLength()); n >= 1; --n) {
            QString text = candidate.left(n);
            int pos = int(n);
            if (box->validator() && box->validator()->validate(text, pos) == QValidator::Invalid)
                break;
            box->setText(candidate.left(n));
            if (box->text() == candidate.left(n) && fitsWhole(box) && !boundaryPoints(box).isEmpty())
                return true;
        }
    }
    return false;
}

// The boundary of `after` that stands where boundary `at` of `before` stood,
// when `after` is `before` with characters left out (an amount's separators):
// after as many of its characters as `after` keeps before it. nullopt when
// `after` is no such text.
std::optional<int> boundaryKept(const QString &before, const QString &after, int at)
{
    int kept = 0;
    int boundary = -1;
    for (qsizetype i = 0; i <= before.size(); ++i) {
        if (i == at)
            boundary = kept;
        if (i < before.size() && kept < after.size() && before.at(i) == after.at(kept))
            ++kept;
    }
    if (kept != after.size() || boundary < 0)
        return std::nullopt;
    return boundary;
}

// What the box shows after a press at boundary `a` and a release at `b`,
// beside the caret and the selection they mean.
std::pair<BoxState, BoxState> afterPress(QLineEdit *box, int a, int b)
{
    const BoxState seen = stateOf(box);
    BoxState meant;
    meant.caret = b;
    meant.selectionStart = a == b ? -1 : std::min(a, b);
    meant.selectionLength = std::abs(b - a);
    meant.focus = seen.focus; // the window may send the focus on; that is its own rule
    return {seen, meant};
}

// Reads where the presses of the mouse fall as the box takes them.
class PressReader : public QObject
{
public:
    explicit PressReader(QLineEdit *box) : m_box(box) { box->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease) {
            const int at = m_box->cursorPositionAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (type == QEvent::MouseButtonPress)
                press = at;
            release = at;
        }
        return false;
    }
    int press = -1;
    int release = -1;

private:
    QLineEdit *m_box;
};

// The box without the focus, and no other box of the window with it.
void leaveBox(QLineEdit *box)
{
    if (QWidget *focus = QApplication::focusWidget())
        focus->clearFocus();
    QApplication::processEvents();
    box->setCursorPosition(0);
}

} // namespace

std::optional<std::pair<int, int>> pressAndDragAcross(QLineEdit *box, int from, int to)
{
    const QList<QPoint> points = boundaryPoints(box);
    if (points.isEmpty() || from < 0 || to < 0 || from >= points.size() || to >= points.size())
        return std::nullopt;
    // Installed last, the reader sees each event before the box's other
    // filters, once the focus has come.
    PressReader reader(box);
    QTest::mousePress(box, Qt::LeftButton, Qt::NoModifier, points.at(from));
    QApplication::processEvents();
    if (to != from) {
        QTest::mouseMove(box, points.at(to));
        QApplication::processEvents();
    }
    QTest::mouseRelease(box, Qt::LeftButton, Qt::NoModifier, points.at(to));
    QApplication::processEvents();
    return std::pair{reader.press, reader.release};
}

namespace {

// Makes the window the active one, as a person's click on it does, and gives
// its title (its name when it has none); false when it does not become active.
// Blocks the box's signals for the check (no lookup or check of the window
// runs) and, at the end of the scope, gives it back its text, its length
// and its signals.
auto quietWhileChecked(const QPointer<QLineEdit> &box)
{
    const bool wasQuiet = box->blockSignals(true);
    return qScopeGuard([box, wasQuiet, stored = box->text(), maxLength = box->maxLength()] {
        if (!box)
            return;
        box->setMaxLength(maxLength);
        box->setText(stored);
        box->blockSignals(wasQuiet);
    });
}

bool activeWithTitle(QWidget *window, QString *title)
{
    QApplication::setActiveWindow(window);
    if (!QTest::qWaitForWindowActive(window))
        return false;
    *title = window->windowTitle().isEmpty() ? widgetName(window) : window->windowTitle();
    return true;
}

// A writable one-line box with its name ("<window>: <box>").
struct NamedBox
{
    QPointer<QLineEdit> box;
    QString name;
};

// The writable one-line boxes of the window that are shown and enabled (and
// take a click, when `clickable`), those named in `checked` passed over and
// the others' names added to it; nullopt when the window does not become active.
std::optional<QList<NamedBox>> shownBoxes(QWidget *window, QStringList *checked, bool clickable)
{
    QString windowTitle;
    if (!activeWithTitle(window, &windowTitle))
        return std::nullopt;
    QList<NamedBox> named;
    for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
        if (box->window() != window || box->isReadOnly() || !box->isVisible() || !box->isEnabled()
            || (clickable && !(box->focusPolicy() & Qt::ClickFocus)))
            continue;
        const QString name = windowTitle + QStringLiteral(": ") + boxName(box);
        if (checked) {
            if (checked->contains(name))
                continue;
            checked->append(name);
        }
        named.append({box, name});
    }
    return named;
}

} // namespace

QStringList clickAndDragFaults(QWidget *window, QStringList *checked, QStringList *table)
{
    QStringList faults;
    const std::optional<QList<NamedBox>> boxes = shownBoxes(window, checked, true);
    if (!boxes)
        return {widgetName(window) + QStringLiteral(": the window does not become active")};
    for (const auto &[box, name] : *boxes) {
        if (!box)
            continue;
        const auto giveBack = quietWhileChecked(box);
        leaveBox(box);
        if (!giveFittingText(box)) {
            if (table)
                table->append(name + QStringLiteral(" | no text fits"));
            continue;
        }
        const int n = int(box->text().size());
        const int click = n / 2;
        const int from = n == 1 ? 0 : 1;
        const int to = std::max(from + 1, n - 1);
        // The first click, the second, the first drag and the second.
        QList<std::pair<BoxState, BoxState>> seen;
        const auto press = [&](int a, int b) {
            if (!box || box->window() != window)
                return;
            box->setCursorPosition(0);
            // The press is meant between the characters the person sees
            // before it: where the box shows them in another form once it
            // has the focus (the separators of an amount left out), the
            // caret belongs beside the same characters.
            const QString shown = box->text();
            const std::optional<std::pair<int, int>> fell = pressAndDragAcross(box, a, b);
            if (!fell || !box)
                return;
            const std::optional<int> meantA = boundaryKept(shown, box->text(), a);
            const std::optional<int> meantB = boundaryKept(shown, box->text(), b);
            if (shown != box->text() && meantA && meantB)
                seen.append(afterPress(box, *meantA, *meantB));
            else
                seen.append(afterPress(box, fell->first, fell->second));
        };
        leaveBox(box);
        press(click, click);
        press(click, click);
        if (box)
            leaveBox(box);
        press(from, to);
        press(from, to);
        if (seen.size() < 4) {
            faults.append(name + QStringLiteral(": the box is gone or its text no longer fits after a click"));
            continue;
        }
        static const char *const what[] = {"the first click", "the second click", "the first drag", "the second drag"};
        for (const int first : {0, 2}) {
            if (seen.at(first).first.focus != seen.at(first + 1).first.focus)
                faults.append(QStringLiteral("%1: %2 leaves the focus in %3, %4 in %5")
                                  .arg(name, QLatin1String(what[first]), seen.at(first).first.focus,
                                       QLatin1String(what[first + 1]), seen.at(first + 1).first.focus));
        }
        for (int i = 0; i < seen.size(); ++i) {
            if (seen.at(i).first != seen.at(i).second)
                faults.append(QStringLiteral("%1: %2 in \"%3\" %4, not %5")
                                  .arg(name, QLatin1String(what[i]), box->text(), seen.at(i).first.shown(),
                                       seen.at(i).second.shown()));
        }
        if (table)
            table->append(QStringLiteral("%1 | \"%2\" | click at %3: %4, %5 | drag %6→%7: %8, %9")
                              .arg(name, box->text())
                              .arg(click)
                              .arg(seen.at(0).first.shown(), seen.at(1).first.shown())
                              .arg(from)
                              .arg(to)
                              .arg(seen.at(2).first.shown(), seen.at(3).first.shown()));
    }
    return faults;
}

QStringList optionTabFaults(QWidget *window, QStringList *checked, QStringList *table)
{
    QStringList faults;
    QString windowTitle;
    if (!activeWithTitle(window, &windowTitle))
        return {widgetName(window) + QStringLiteral(": the window does not become active")};
    // The groups: an exclusive button group, or the auto-exclusive options of one parent.
    QList<QList<QRadioButton *>> groups;
    QList<QRadioButton *> seen;
    for (QRadioButton *option : window->findChildren<QRadioButton *>()) {
        if (seen.contains(option) || option->window() != window)
            continue;
        QList<QRadioButton *> group;
        const QList<QAbstractButton *> members =
            option->group() ? option->group()->buttons()
                            : option->parentWidget()->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
        for (QAbstractButton *b : members) {
            auto *r = qobject_cast<QRadioButton *>(b);
            if (r && (option->group() || r->autoExclusive()) && r->isVisible() && r->isEnabled()) {
                group.append(r);
                seen.append(r);
            }
        }
        if (group.size() >= 2 && (option->group() ? option->group()->exclusive() : option->autoExclusive()))
            groups.append(group);
    }
    for (const QList<QRadioButton *> &group : std::as_const(groups)) {
        QStringList names;
        for (QRadioButton *r : group)
            names << widgetName(r);
        const QString name = windowTitle + QStringLiteral(": ") + names.join(u'/');
        if (checked) {
            if (checked->contains(name))
                continue;
            checked->append(name);
        }
        // The control before the group in the tab order.
        QWidget *before = group.first();
        do {
            before = before->previousInFocusChain();
        } while (before && before != group.first()
                 && (group.contains(qobject_cast<QRadioButton *>(before)) || before->window() != window
                     || !(before->focusPolicy() & Qt::TabFocus) || !before->isVisible() || !before->isEnabled()));
        if (!before || before == group.first())
            continue;
        QList<bool> wasChosen;
        for (QRadioButton *r : group)
            wasChosen.append(r->isChecked());
        QStringList landed;
        for (QRadioButton *chosen : group) {
            {
                std::vector<std::unique_ptr<QSignalBlocker>> quiet;
                for (QRadioButton *r : group)
                    quiet.push_back(std::make_unique<QSignalBlocker>(r));
                chosen->setChecked(true);
            }
            before->setFocus(Qt::OtherFocusReason);
            QApplication::processEvents();
            QTest::keyClick(before, Qt::Key_Tab);
            QApplication::processEvents();
            QWidget *at = QApplication::focusWidget();
            landed << (at ? widgetName(at) : QStringLiteral("(none)"));
            if (at != chosen && group.contains(qobject_cast<QRadioButton *>(at)))
                faults.append(QStringLiteral("%1: Tab from %2 lands on %3 with %4 chosen")
                                  .arg(name, widgetName(before), widgetName(at), widgetName(chosen)));
        }
        {
            std::vector<std::unique_ptr<QSignalBlocker>> quiet;
            for (QRadioButton *r : group)
                quiet.push_back(std::make_unique<QSignalBlocker>(r));
            for (qsizetype i = 0; i < group.size(); ++i) {
                if (wasChosen.at(i))
                    group.at(i)->setChecked(true);
            }
        }
        if (table)
            table->append(name + QStringLiteral(" | Tab from ") + widgetName(before) + QStringLiteral(": ")
                          + landed.join(QStringLiteral(", ")));
    }
    return faults;
}

namespace {

bool holdsFullWidth(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E; });
}

// The notices of cut pastes shown since `from` (MessageService's log).
qsizetype cutNotices(qsizetype from)
{
    const QList<MessageRequest> shown = MessageService::shown();
    return std::count_if(shown.cbegin() + std::min(from, shown.size()), shown.cend(),
                         [](const MessageRequest &r) { return r.title == QStringLiteral("貼り付け"); });
}

} // namespace

QStringList boxTableFaults(QWidget *window, QStringList *checked, QStringList *table)
{
    QStringList faults;
    const std::optional<QList<NamedBox>> boxes = shownBoxes(window, checked, false);
    if (!boxes)
        return {widgetName(window) + QStringLiteral(": the window does not become active")};
    for (const auto &[box, name] : *boxes) {
        if (!box)
            continue;
        const int places = characterLimit(box);
        const int bytes = ansiByteLimit(box);
        if (places >= NoLimit && bytes <= 0) {
            faults.append(name + QStringLiteral(": takes any length (no limit set)"));
            if (table)
                table->append(name + QStringLiteral(" | no limit"));
            continue;
        }
        const bool digits = takesDigits(box);
        const auto giveBack = quietWhileChecked(box);
        box->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // Each route a paste takes into the box: a route it takes nothing by
        // (a drop a box refuses) is passed over.
        const QString fullWidth = QStringLiteral("１２").left(std::min(places, 2));
        const QString past = textPastTheLimit(box);
        QStringList widths;
        QStringList pastes;
        QList<EntryRoute> took; // the routes whose paste reached the box
        for (EntryRoute route : pasteRoutesInto(box)) {
            // A full-width paste into a number or code box: the digits typing gives.
            if (digits) {
                box->setText(QString());
                bring(box, fullWidth, route);
                QApplication::processEvents();
                const QString kept = box ? box->text() : QString();
                if (holdsFullWidth(kept))
                    faults.append(QStringLiteral("%1: a paste of \"%2\" by %3 keeps \"%4\"")
                                      .arg(name, fullWidth, routeName(route), kept));
                if (!kept.isEmpty())
                    widths << routeName(route) + QStringLiteral(" \"") + kept + u'"';
            }
            // A paste past the limit, cut, and told.
            const qsizetype from = MessageService::shown().size();
            box->setText(QString());
            bring(box, past, route);
            QApplication::processEvents();
            const QString kept = box ? box->text() : QString();
            const bool told = cutNotices(from) > 0;
            if (kept.isEmpty() && !told)
                continue;
            took.append(route);
            const bool cut = !kept.isEmpty() && past.startsWith(kept) && kept != past;
            if (cut && !told)
                faults.append(QStringLiteral("%1: a paste past its limit by %2 is cut to \"%3\" without a word")
                                  .arg(name, routeName(route), kept));
            pastes << routeName(route) + u' '
                          + (cut ? (told ? QStringLiteral("cut, told") : QStringLiteral("cut, silent"))
                                 : QStringLiteral("read by the window \"%1\"").arg(kept));
        }
        // A box that takes some characters only (digits): a paste of one its
        // keys do not type there is named, never dropped without a word.
        const auto *characters = box ? qobject_cast<const QRegularExpressionValidator *>(box->validator()) : nullptr;
        if (characters && box->isEnabled() && pasteRoutesInto(box).contains(EntryRoute::CtrlV)) {
            QString letter = QStringLiteral("x");
            int at = 1;
            if (characters->validate(letter, at) == QValidator::Invalid) {
                const qsizetype from = MessageService::shown().size();
                box->setText(QString());
                bring(box, QStringLiteral("x"), EntryRoute::CtrlV);
                QApplication::processEvents();
                if (box && box->text().isEmpty() && cutNotices(from) == 0)
                    faults.append(name + QStringLiteral(": a paste of \"x\", which its keys do not type, goes without a word"));
            }
        }
        // The paste key pastes wherever the box's menu or the other paste key does.
        if (box && box->isEnabled() && !took.contains(EntryRoute::CtrlV)
            && (took.contains(EntryRoute::MenuPaste) || took.contains(EntryRoute::ShiftInsert)))
            faults.append(name + QStringLiteral(": Ctrl+V drops a paste its menu's 貼り付け or Shift+Insert takes"));
        if (table) {
            table->append(QStringLiteral("%1 | %2 | %3 | full width: %4 | over-long: %5")
                              .arg(name, limitName(box), digits ? QStringLiteral("digits") : QStringLiteral("text"),
                                   digits ? widths.join(QStringLiteral(", ")) : QStringLiteral("-"),
                                   pastes.join(QStringLiteral(", "))));
        }
    }
    return faults;
}

} // namespace kb::test

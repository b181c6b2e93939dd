// A box's own menu (貼り付け, 切り取り, 削除, すべて選択) acts on the selection and
// the caret the person left, exactly as the keys do, in every window whose
// boxes place the selection when the focus enters them: the menu is opened by
// a right click and its command chosen with the mouse, as a person does it,
// and the focus it takes away and gives back is no entry into the box. The
// focus that does enter a box (the program, Tab, a right click from another
// box) still places the selection by the box's input-method mode.
#include "screens/tests/screensenv.h"

#include "batch/mein_frm.h"
#include "calendar/calendarwindow.h"
#include "common/apppaths.h"
#include "common/mdoctor_frm.h"
#include "common/patient_frm.h"
#include "common/textentry.h"
#include "formstyle/mein_frm.h"
#include "masters/doctors/doctorwindow.h"
#include "masters/institution/mein_frm.h"
#include "masters/margins/mein_frm.h"
#include "patientcopy/mein_frm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/tests/screenfixture.h"
#include "tally/tallywindow.h"

#include "platform/typeahead.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>

#include <iostream>
#include <optional>

namespace kb::test {
namespace {

const QDate October(2024, 10, 1);

enum class Command { Paste, Cut, Delete, SelectAll };

QString commandName(Command c)
{
    switch (c) {
    case Command::Paste: return QStringLiteral("貼り付け");
    case Command::Cut: return QStringLiteral("切り取り");
    case Command::Delete: return QStringLiteral("削除");
    case Command::SelectAll: return QStringLiteral("すべて選択");
    }
    return QString();
}

// What a box shows: its text, its selection and its caret.
struct Shown
{
    QString text;
    int start = 0; // of the selection; the caret's place when there is none
    int length = 0;
    int caret = 0;
    bool operator==(const Shown &) const = default;
};

QString describe(const Shown &s)
{
    return QStringLiteral("「%1」 selection %2+%3 caret %4").arg(s.text).arg(s.start).arg(s.length).arg(s.caret);
}

Shown shownIn(QWidget *box)
{
    if (auto *line = qobject_cast<QLineEdit *>(box)) {
        const int caret = line->cursorPosition();
        return {line->text(), line->hasSelectedText() ? line->selectionStart() : caret,
                int(line->selectedText().size()), caret};
    }
    const QTextCursor c = static_cast<QPlainTextEdit *>(box)->textCursor();
    return {static_cast<QPlainTextEdit *>(box)->toPlainText(), c.selectionStart(),
            c.selectionEnd() - c.selectionStart(), c.position()};
}

// The text set as the window would set it (no rule of the window runs on
// it), then the selection or the caret placed as the person places them.
void place(QWidget *box, const QString &text, int start, int length)
{
    const QSignalBlocker quiet(box);
    if (auto *line = qobject_cast<QLineEdit *>(box)) {
        line->setText(text);
        if (length > 0)
            line->setSelection(start, length);
        else
            line->setCursorPosition(start);
        return;
    }
    auto *plain = static_cast<QPlainTextEdit *>(box);
    plain->setPlainText(text);
    QTextCursor c(plain->document());
    c.setPosition(start);
    c.setPosition(start + length, QTextCursor::KeepAnchor);
    plain->setTextCursor(c);
}

// The widget a person's mouse is over: a multi-line box's viewport.
QWidget *underMouse(QWidget *box)
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->viewport();
    return box;
}

// Where the person right-clicks: a one-line box anywhere (its right button
// leaves the caret), a multi-line box at its caret.
QPoint clickPoint(QWidget *box)
{
    if (qobject_cast<QLineEdit *>(box))
        return box->rect().center();
    const QRect r = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return underMouse(box)->mapFrom(box, r.center());
}

// The keys of the commands, as the window system brings them (with their
// control character as text), to the widget that has the focus.
void pressKeys(Command c)
{
    struct Keys
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    const Keys keys = c == Command::Paste       ? Keys{Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16))}
                      : c == Command::Cut       ? Keys{Qt::Key_X, Qt::ControlModifier, QString(QChar(0x18))}
                      : c == Command::SelectAll ? Keys{Qt::Key_A, Qt::ControlModifier, QString(QChar(0x01))}
                                                : Keys{Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f))};
    QWidget *focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QKeyEvent press(QEvent::KeyPress, keys.key, keys.modifiers, keys.text);
    QApplication::sendEvent(focus, &press);
    QKeyEvent release(QEvent::KeyRelease, keys.key, keys.modifiers, keys.text);
    QApplication::sendEvent(focus, &release);
    QApplication::processEvents();
}

// The command's entry of a box's standard menu: the paste, the cut and the
// select-all by their keys, the delete after the paste.
QAction *entryOf(QMenu *menu, Command c)
{
    const QList<QAction *> actions = menu->actions();
    const auto byKey = [&actions](QKeySequence::StandardKey key) -> QAction * {
        const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
        for (QAction *a : actions) {
            if (a->text().endsWith(QLatin1Char('\t') + keys))
                return a;
        }
        return nullptr;
    };
    switch (c) {
    case Command::Paste: return byKey(QKeySequence::Paste);
    case Command::Cut: return byKey(QKeySequence::Cut);
    case Command::SelectAll: return byKey(QKeySequence::SelectAll);
    case Command::Delete: {
        const qsizetype paste = actions.indexOf(byKey(QKeySequence::Paste));
        return paste >= 0 && paste + 1 < actions.size() ? actions.at(paste + 1) : nullptr;
    }
    }
    return nullptr;
}

// A right click on the box at its caret, and the command chosen in the menu
// it opens with the mouse. What the menu offered: "chosen", "disabled" (the
// menu is closed then), or what went wrong.
QString chooseInMenu(QWidget *box, Command c)
{
    QString outcome = QStringLiteral("no menu came");
    const auto choose = [&outcome, c] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        // The menu is up (and, on this platform, the window system's
        // activation of it handled) before the person's mouse gets to it.
        QApplication::processEvents();
        QAction *entry = entryOf(menu, c);
        if (!entry || !entry->isEnabled()) {
            outcome = entry ? QStringLiteral("disabled") : QStringLiteral("no such entry");
            menu->close();
            return;
        }
        bool triggered = false;
        QObject::connect(entry, &QAction::triggered, [&triggered] { triggered = true; });
        const QPoint at = menu->actionGeometry(entry).center();
        QTest::mouseMove(menu->windowHandle(), at);
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        outcome = triggered ? QStringLiteral("chosen") : QStringLiteral("the click missed the entry");
    };
    // The person's click comes once the program is at rest: what the
    // window's start or the last command queued is done (a click given
    // meanwhile waits behind it, and its menu would come after this look).
    if (!QTest::qWaitFor([] { return !TypeAhead::instance() || !TypeAhead::instance()->holding(); }))
        return QStringLiteral("the program never came to rest");
    // A menu that runs its own loop is chosen in from within it.
    QTimer inLoop;
    inLoop.setSingleShot(true);
    QObject::connect(&inLoop, &QTimer::timeout, choose);
    inLoop.start(0);
    // Through the window system, which turns the right button into the
    // context-menu event and hands the menu's clicks to the menu.
    QWidget *target = underMouse(box);
    QWidget *window = target->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      target->mapTo(window, clickPoint(box)));
    if (inLoop.isActive()) {
        inLoop.stop();
        choose();
    }
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }))
        return QStringLiteral("the menu stayed open");
    // Whatever the window queued on the focus's return has run.
    QApplication::processEvents();
    return outcome;
}

bool selectsAll(QWidget *box)
{
    auto *line = qobject_cast<QLineEdit *>(box);
    QWidget *owner = box;
    // The line edit of an editable list takes the mode of its list.
    if (auto *combo = line ? qobject_cast<QComboBox *>(line->parentWidget()) : nullptr;
        combo && combo->lineEdit() == line && !line->property(ImeModeProperty).isValid())
        owner = combo;
    return owner->property(ImeModeProperty).toInt() == ImeModeDisabled;
}

// The selection the rule places on entry into the box that shows `text`.
Shown placedOnEntry(QWidget *box, const QString &text)
{
    const int end = int(text.size());
    return selectsAll(box) ? Shown{text, 0, end, end} : Shown{text, end, 0, end};
}

QString nameOf(QWidget *box)
{
    QWidget *named = box;
    if (auto *combo = qobject_cast<QComboBox *>(box->parentWidget()); combo && combo->lineEdit() == box)
        named = combo;
    return named->objectName();
}

// A case of the kind: a text, the person's selection (or caret) in
// it, what the menu's paste brings, and the text it must leave.
struct Named
{
    const char *box;
    const char *text;
    int start;
    int length;
    const char *pasted;
    const char *expected;
};

// Keeps a box and the frames around it enabled while it is checked: a box
// the window keeps disabled in the state the test opened it in behaves alike
// once the window enables it.
class EnabledMeanwhile
{
public:
    explicit EnabledMeanwhile(QWidget *box)
    {
        for (QWidget *w = box; w && !w->isWindow(); w = w->parentWidget()) {
            if (w->testAttribute(Qt::WA_ForceDisabled))
                m_disabled.append(w);
        }
        for (const QPointer<QWidget> &w : std::as_const(m_disabled))
            w->setEnabled(true);
    }
    ~EnabledMeanwhile()
    {
        for (auto it = m_disabled.rbegin(); it != m_disabled.rend(); ++it) {
            if (*it)
                (*it)->setEnabled(false);
        }
    }

private:
    QList<QPointer<QWidget>> m_disabled;
};

class BoxMenuTest : public ::testing::Test, public ScriptedProgram
{
protected:
    // Every box of every visible window that places the selection on entry.
    void checkShown(const QList<Named> &named = {})
    {
        QApplication::processEvents();
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            windows.append(w);
        for (const QPointer<QWidget> &w : windows) {
            if (w && w->isVisible() && !qobject_cast<QMenu *>(w))
                checkWindow(w, named);
        }
    }

    void checkWindow(QWidget *window, const QList<Named> &named = {})
    {
        QList<QWidget *> boxes;
        for (QLineEdit *line : window->findChildren<QLineEdit *>())
            boxes.append(line);
        for (QPlainTextEdit *plain : window->findChildren<QPlainTextEdit *>())
            boxes.append(plain);
        for (QWidget *box : boxes) {
            const QString key = window->windowTitle() + QStringLiteral(": ") + nameOf(box);
            if (m_checked.contains(key) || !box->isVisibleTo(window) || box->contextMenuPolicy() != Qt::DefaultContextMenu)
                continue;
            if (auto *line = qobject_cast<QLineEdit *>(box); line && line->isReadOnly())
                continue;
            if (auto *plain = qobject_cast<QPlainTextEdit *>(box); plain && plain->isReadOnly())
                continue;
            const EnabledMeanwhile enabled(box);
            if (!box->isEnabled())
                continue;
            QWidget *focusBefore = QApplication::focusWidget();
            const std::optional<Shown> entered = placedOnEntryInto(box);
            if (!entered)
                continue;
            m_checked.append(key);
            checkMenu(key, box);
            checkEntryByRightClick(key, box, *entered);
            for (const Named &n : named) {
                if (nameOf(box) == QString::fromUtf8(n.box))
                    checkNamed(key, box, n);
            }
            if (focusBefore && focusBefore->isVisible() && focusBefore->isEnabled())
                focusBefore->setFocus(Qt::OtherFocusReason);
        }
    }

    // Where the box places the selection or the caret when the program, and
    // then Tab, moves the focus into it: a one-line box by its input-method
    // mode, a multi-line box where its window puts the caret; nullopt for a
    // box that leaves them where they were. The box is entered so for the
    // checks after.
    std::optional<Shown> placedOnEntryInto(QWidget *box)
    {
        const QString text = sampleText(box);
        // The caret inside the text, where no entry leaves it.
        const int inside = text.size() > 1 ? 1 : 0;
        const Shown left{text, inside, 0, inside};
        std::optional<Shown> placed;
        for (Qt::FocusReason reason : {Qt::OtherFocusReason, Qt::TabFocusReason}) {
            box->clearFocus();
            place(box, text, inside, 0);
            box->setFocus(reason);
            QApplication::processEvents();
            const Shown entered = shownIn(box);
            if (!box->hasFocus() || entered == left || (placed && entered != *placed))
                return std::nullopt;
            placed = entered;
        }
        if (qobject_cast<QLineEdit *>(box)) {
            EXPECT_EQ(describe(*placed).toStdString(), describe(placedOnEntry(box, text)).toStdString())
                << qPrintable(nameOf(box)) << ": the entry's selection by the input-method mode";
        }
        return placed;
    }

    static QString sampleText(QWidget *box)
    {
        // Room for a paste at the caret where the box takes more than two.
        auto *line = qobject_cast<QLineEdit *>(box);
        const int limit = line ? characterLimit(line) : 4;
        return QStringLiteral("123").left(std::clamp(limit - 1, std::min(limit, 2), 3));
    }

    // What the command does to the box as the person left it, and what it
    // leaves on the clipboard: the menu offers no cut and no delete at a
    // caret.
    static std::pair<Shown, QString> modelOf(QWidget *box, Command c, const Shown &before, const QString &clipboard)
    {
        const QString selected = before.text.mid(before.start, before.length);
        const auto replaced = [&before, box](QString with) {
            // What does not fit in the box's limit stays out (the samples are
            // one byte a character).
            if (auto *line = qobject_cast<QLineEdit *>(box)) {
                int limit = characterLimit(line);
                if (ansiByteLimit(line) > 0)
                    limit = std::min(limit, ansiByteLimit(line));
                with = with.left(std::max(0, limit - int(before.text.size()) + before.length));
            }
            const int caret = before.start + int(with.size());
            return Shown{before.text.left(before.start) + with + before.text.mid(before.start + before.length),
                         caret, 0, caret};
        };
        switch (c) {
        case Command::Paste: return {replaced(clipboard), clipboard};
        case Command::Cut: return {before.length > 0 ? replaced(QString()) : before, before.length > 0 ? selected : clipboard};
        case Command::Delete: return {before.length > 0 ? replaced(QString()) : before, clipboard};
        case Command::SelectAll: {
            const int end = int(before.text.size());
            return {Shown{before.text, 0, end, end}, clipboard};
        }
        }
        return {before, clipboard};
    }

    struct Expected
    {
        Shown shown;
        QString clipboard;
        QString by; // where the expectation comes from
    };
    // What the box must show after the command over the text as placed: what
    // its keys make of it, or where the window takes no such key, what the
    // box itself does (modelOf). A window that reads a paste itself (a
    // distance box shows the figure it made of it) reads the menu's alike.
    Expected expectedAfter(QWidget *box, Command c, const QString &text, int start, int length, const QString &pasted)
    {
        QGuiApplication::clipboard()->setText(pasted);
        place(box, text, start, length);
        const Shown before = shownIn(box);
        const auto [model, modelClip] = modelOf(box, c, before, pasted);
        const bool offered = length > 0 || c == Command::Paste || c == Command::SelectAll;
        if (!offered)
            return {before, pasted, QStringLiteral("not offered")};
        pressKeys(c);
        const Shown byKeys = shownIn(box);
        if (byKeys == before && model != before && c == Command::Delete) {
            // A window that takes the Delete key for itself (a visit row
            // clears its row) still reads the removal as it reads a cut.
            Expected asCut = expectedAfter(box, Command::Cut, text, start, length, pasted);
            asCut.clipboard = pasted;
            asCut.by += QStringLiteral(" (the cut keys)");
            return asCut;
        }
        if (byKeys == before && model != before)
            return {model, modelClip, QStringLiteral("keys refused")};
        return {byKeys, QGuiApplication::clipboard()->text(),
                byKeys == model ? QStringLiteral("keys alike") : QStringLiteral("the window's reading")};
    }

    // The menu's commands over a selection and at the caret: what each does,
    // and the same as its keys do where the window takes them (印字位置 takes
    // no key but digits, the point and Backspace, as its boxes always did).
    void checkMenu(const QString &key, QWidget *box)
    {
        const QString text = sampleText(box);
        struct Case
        {
            Command command;
            int start;
            int length;
        };
        // The second character selected, the caret before it; in a box of
        // one place the first.
        const int at = text.size() > 1 ? 1 : 0;
        const Case cases[] = {
            {Command::Paste, at, 1},  {Command::Paste, at, 0},     {Command::Cut, at, 1},
            {Command::Cut, at, 0},    {Command::Delete, at, 1},    {Command::Delete, at, 0},
            {Command::SelectAll, at, 0},
        };
        const QString pasted = QStringLiteral("9");
        QStringList row;
        for (const Case &c : cases) {
            const QString what = QStringLiteral("%1: %2 at %3+%4 in 「%5」")
                                     .arg(key, commandName(c.command))
                                     .arg(c.start)
                                     .arg(c.length)
                                     .arg(text);
            const bool offered = c.length > 0 || c.command == Command::Paste || c.command == Command::SelectAll;
            const Expected expected = expectedAfter(box, c.command, text, c.start, c.length, pasted);

            QGuiApplication::clipboard()->setText(pasted);
            place(box, text, c.start, c.length);
            const QString outcome = chooseInMenu(box, c.command);
            EXPECT_EQ(outcome.toStdString(), offered ? "chosen" : "disabled") << qPrintable(what);
            EXPECT_EQ(describe(shownIn(box)).toStdString(), describe(expected.shown).toStdString())
                << qPrintable(what) << " (" << qPrintable(expected.by) << ")";
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected.clipboard.toStdString())
                << qPrintable(what);
            EXPECT_TRUE(box->hasFocus()) << qPrintable(what);
            row.append(QStringLiteral("%1 %2+%3 → 「%4」 (%5)")
                           .arg(commandName(c.command))
                           .arg(c.start)
                           .arg(c.length)
                           .arg(shownIn(box).text, expected.by));
        }
        m_table.append(key + QStringLiteral(": ") + row.join(QStringLiteral(", ")));
    }

    // A right click from another box enters the box: its menu then acts on
    // the selection the entry placed.
    void checkEntryByRightClick(const QString &key, QWidget *box, const Shown &entered)
    {
        const QString text = sampleText(box);
        const QString pasted = QStringLiteral("9");
        const Shown model =
            expectedAfter(box, Command::Paste, entered.text, entered.start, entered.length, pasted).shown;
        box->clearFocus();
        QGuiApplication::clipboard()->setText(pasted);
        place(box, text, 1, 0);
        EXPECT_EQ(chooseInMenu(box, Command::Paste).toStdString(), "chosen") << qPrintable(key);
        EXPECT_EQ(describe(shownIn(box)).toStdString(), describe(model).toStdString())
            << qPrintable(key) << ": 貼り付け after a right click into it";
    }

    void checkNamed(const QString &key, QWidget *box, const Named &n)
    {
        m_named.append(QString::fromUtf8(n.box));
        QGuiApplication::clipboard()->setText(QString::fromUtf8(n.pasted));
        place(box, QString::fromUtf8(n.text), n.start, n.length);
        EXPECT_EQ(chooseInMenu(box, Command::Paste).toStdString(), "chosen") << qPrintable(key);
        EXPECT_EQ(shownIn(box).text.toStdString(), n.expected)
            << qPrintable(key) << ": 「" << n.pasted << "」 pasted over " << n.start << "+" << n.length << " of 「"
            << n.text << "」";
    }

    // Boxes of these names were among those checked.
    void expectChecked(const QStringList &names)
    {
        for (const QString &name : names) {
            const bool seen = std::any_of(m_checked.cbegin(), m_checked.cend(), [&name](const QString &k) {
                return k.endsWith(QStringLiteral(": ") + name);
            });
            EXPECT_TRUE(seen) << qPrintable(name) << " was not checked; checked:\n"
                              << qPrintable(m_checked.join(u'\n'));
        }
    }

    template<typename Window, typename... Args> void openAndCheck(const QList<Named> &named, Args &&...args)
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        std::vector<std::unique_ptr<Window>> windows;
        ASSERT_NE(startWindow(windows, std::forward<Args>(args)...), nullptr);
        checkShown(named);
    }

    static std::unique_ptr<TestInstall> demoInstall()
    {
        auto install = std::make_unique<TestInstall>(October, TestInstall::Demo);
        GetApplicationPath();
        return install;
    }

    void TearDown() override
    {
        for (const QString &n : std::as_const(m_named))
            m_table.append(QStringLiteral("named case checked: ") + n);
        std::cout << qPrintable(m_table.join(u'\n')) << std::endl;
    }

    QStringList m_checked; // "<window>: <box>"
    QStringList m_named;
    QStringList m_table;
};

TEST_F(BoxMenuTest, TheSheetItsPagesAndItsPrintWindow)
{
    ScreenEnv env(October);
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    env.enterId(QStringLiteral("0001"));
    checkShown({{"患者名", "あい", 1, 1, "う", "あう"}, {"患者ID", "0012", 2, 2, "34", "0034"}});
    sheet::PageOwner &pages = env.window().pages();
    MessageService::queueAnswer(MsgResult::No);
    env.click(QStringLiteral("Cmd_印刷"));
    ASSERT_TRUE(pages.isLoaded(sheet::SheetWindow::Print));
    checkShown();
    pages.returnFromPrint(true);
    env.click(QStringLiteral("Cmd_施術"));
    checkShown({{"提出回数", "12", 1, 1, "5", "15"}});
    clickIn(pages.page(sheet::SheetWindow::Technique), QStringLiteral("Cmd_傷病等"));
    checkShown();
    clickIn(pages.page(sheet::SheetWindow::Sick), QStringLiteral("Cmd_保険証"));
    checkShown({{"被保険者名", "あい", 1, 1, "う", "あう"}});
    expectChecked({QStringLiteral("患者名"), QStringLiteral("患者ID"), QStringLiteral("距離_0"),
                   QStringLiteral("提出回数"), QStringLiteral("被保険者名")});
}

TEST_F(BoxMenuTest, TheCalendarAndTheLookUps)
{
    const std::unique_ptr<TestInstall> install = demoInstall();
    ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
    {
        std::vector<std::unique_ptr<calendar::CalendarWindow>> windows;
        calendar::CalendarWindow *w = startWindow(windows);
        ASSERT_NE(w, nullptr);
        auto *id = w->findChild<QLineEdit *>(QStringLiteral("患者ID"));
        ASSERT_NE(id, nullptr);
        id->setText(QStringLiteral("0001"));
        id->setFocus();
        QTest::keyClick(id, Qt::Key_Return);
        checkShown({{"提出回数", "12", 1, 1, "5", "15"}});
        expectChecked({QStringLiteral("提出回数"), QStringLiteral("患者ID")});
    }
    Database month = install->openMonth();
    const auto checkModal = [this](const std::function<void()> &open) {
        EXPECT_TRUE(ScreensTest::withModal(open, [this](QDialog *d) { checkWindow(d); }));
    };
    checkModal([&] { Patient_Frm::pick(month, 1); });
    Patient_Frm::unload();
    checkModal([&] { mDoctor_Frm::pick(month); });
    EXPECT_GT(m_checked.size(), 5) << qPrintable(m_checked.join(u'\n'));
}

TEST_F(BoxMenuTest, TheOtherProgramsWindows)
{
    openAndCheck<batch::MEIN_Frm>({{"患者ID", "0012", 2, 2, "34", "0034"}});
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        WindowRegistry registry;
        tally::TallyWindow w;
        ASSERT_TRUE(w.start(registry));
        checkShown();
    }
    openAndCheck<institution::MEIN_Frm>(
        {{"郵便番号", "780-001", 6, 1, "9", "780-009"}, {"電話番号", "088-1234", 3, 0, "9", "0889-1234"}});
    {
        const std::unique_ptr<TestInstall> install = demoInstall();
        ASSERT_TRUE(install->isValid()) << qPrintable(install->error());
        std::vector<std::unique_ptr<doctors::DoctorWindow>> windows;
        doctors::DoctorWindow *w = startWindow(windows);
        ASSERT_NE(w, nullptr);
        auto *mode = w->findChild<QComboBox *>(QStringLiteral("処理区分"));
        ASSERT_NE(mode, nullptr);
        mode->setCurrentIndex(0);
        QTest::keyClick(mode, Qt::Key_Return);
        checkShown({{"電話番号", "088-1234", 3, 0, "9", "0889-1234"}});
    }
    // The fee programs' cells have no menu (their text comes in by typed
    // digits only).
    openAndCheck<margins::MEIN_Frm>({});
    openAndCheck<formstyle::MEIN_Frm>({});
    openAndCheck<patientcopy::MEIN_Frm>({});
    expectChecked({QStringLiteral("郵便番号"), QStringLiteral("電話番号"), QStringLiteral("患者ID")});
    EXPECT_GT(m_checked.size(), 20) << qPrintable(m_checked.join(u'\n'));
}

} // namespace
} // namespace kb::test

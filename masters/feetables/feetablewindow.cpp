#include "masters/feetables/feetablewindow.h"

#include "common/apppaths.h"
#include "common/command.h"
#include "common/formparts.h"
#include "common/monthdb.h"
#include "common/programstart.h"
#include "common/scriptedinput.h"
#include "common/storedentry.h"
#include "common/textentry.h"
#include "masters/feetables/celltext.h"
#include "platform/messageservice.h"
#include "report/valueformat.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>

namespace kb::feetables {

namespace {

constexpr unsigned CellWhite = 0x00FFFFFF;
constexpr unsigned CellYellow = 0x00C0FFFF;
constexpr unsigned TitleBlue = 0x00800000;

const QString RoundingSection = QStringLiteral("保険請求端数処理");

void setCellColour(QLineEdit *cell, unsigned colour)
{
    QPalette p = cell->palette();
    p.setColor(QPalette::Base, bgrColor(colour));
    p.setColor(QPalette::Text, Qt::black);
    cell->setPalette(p);
}

std::optional<NavKey> navKey(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return NavKey::Enter;
    case Qt::Key_Down:
        return NavKey::Down;
    case Qt::Key_Up:
        return NavKey::Up;
    case Qt::Key_Escape:
        return NavKey::Escape;
    default:
        return std::nullopt;
    }
}

// Typed text passes only when it is digits or control characters (DEL included).
bool typedTextAllowed(const QString &text)
{
    for (QChar c : text) {
        const bool control = c.unicode() < 32 || c.unicode() == 127;
        if (!control && !(c >= u'0' && c <= u'9'))
            return false;
    }
    return true;
}

} // namespace

FeeTableWindow::FeeTableWindow(const FeeTableProgram &program, QWidget *parent)
    : QWidget(parent), m_program(program)
{
    setObjectName(QStringLiteral("MEIN_Frm"));
    setWindowTitle(program.caption);
    buildScreen();
    installApostropheFilter(this);
}

FeeTableWindow::~FeeTableWindow() = default;

void FeeTableWindow::buildScreen()
{
    setFixedSize(twips(m_program.client.width()), twips(m_program.client.height()));

    QLabel *title = addTitleBox(this, m_program.caption, m_program.titleRect.x(), m_program.titleRect.y(),
                                m_program.titleRect.width(), m_program.titleRect.height());
    title->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(bgrColor(TitleBlue).name()));

    auto *save = new QPushButton(QStringLiteral("保存 （F12）"), this);
    save->setObjectName(QStringLiteral("Cmd_登録"));
    save->setGeometry(twipsRect(m_program.saveButtonRect.x(), m_program.saveButtonRect.y(),
                                m_program.saveButtonRect.width(), m_program.saveButtonRect.height()));
    onClick(save, this, [this] { データ登録(); });
    auto *end = new QPushButton(QStringLiteral("終了"), this);
    end->setObjectName(QStringLiteral("Cmd_Esc"));
    end->setGeometry(twipsRect(m_program.escButtonRect.x(), m_program.escButtonRect.y(),
                               m_program.escButtonRect.width(), m_program.escButtonRect.height()));
    onCloseClick(end, this);

    QHash<QString, QWidget *> frames;
    const auto addFrame = [&](const QString &name, const QRect &r) {
        auto *frame = new QFrame(this);
        frame->setObjectName(name);
        frame->setFrameShape(QFrame::Box);
        frame->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
        frames.insert(name, frame);
    };
    addFrame(QStringLiteral("Frame"), m_program.frameRect);
    if (!m_program.frame1Rect.isEmpty())
        addFrame(QStringLiteral("Frame1"), m_program.frame1Rect);
    const auto parentOf = [&](const QString &name) -> QWidget * { return frames.value(name, this); };

    for (const LabelInfo &l : m_program.labels) {
        auto *label = new QLabel(l.text, parentOf(l.parent));
        label->setObjectName(l.objectName);
        label->setGeometry(twipsRect(l.rect.x(), l.rect.y(), l.rect.width(), l.rect.height()));
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, bgrColor(l.foreground));
        if (l.background != 0xFFFFFFFF) {
            label->setAutoFillBackground(true);
            p.setColor(QPalette::Window, bgrColor(l.background));
        }
        label->setPalette(p);
        label->setWordWrap(true); // the narrow row headings stand in two lines
        if (l.boxed) {
            label->setFrameShape(QFrame::Box);
            label->setAlignment(Qt::AlignCenter);
        }
    }

    for (const CellInfo &c : m_program.cells) {
        auto *edit = new QLineEdit(parentOf(c.parent));
        edit->setObjectName(c.name);
        edit->setGeometry(twipsRect(c.rect.x(), c.rect.y(), c.rect.width(), c.rect.height()));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setCharacterLimit(edit, c.maxLength);
        edit->setReadOnly(c.distance);
        // Nothing reaches a cell but typed digits and the digits of what is
        // brought in by any other way (a paste, the middle button, a drop,
        // an input method).
        filterBroughtText(edit, [](const QString &brought) -> std::optional<QString> { return digitsOnly(brought); });
        edit->setContextMenuPolicy(Qt::NoContextMenu);
        edit->setAcceptDrops(false);
        setImeMode(edit, ImeModeDisabled);
        keepWholeTextInView(edit);
        setCellColour(edit, CellWhite);
        edit->installEventFilter(this);
        m_cells.insert(c.name, edit);
    }
    for (const ListInfo &l : m_program.lists) {
        auto *combo = new QComboBox(parentOf(l.parent));
        combo->setObjectName(l.name);
        combo->setEditable(false);
        combo->addItems({QStringLiteral("切捨"), QStringLiteral("切上"), QStringLiteral("四捨五入")});
        combo->setGeometry(twipsRect(l.rect.x(), l.rect.y(), l.rect.width(), l.rect.height()));
        combo->installEventFilter(this);
        m_lists.append(combo);
    }
    save->installEventFilter(this);
    end->installEventFilter(this);

    // Tab order: the cells as listed, then the lists.
    QWidget *previous = nullptr;
    for (const CellInfo &c : m_program.cells) {
        if (previous)
            setTabOrder(previous, m_cells.value(c.name));
        previous = m_cells.value(c.name);
    }
    for (QComboBox *combo : m_lists) {
        setTabOrder(previous, combo);
        previous = combo;
    }

    m_status = addStatusBar(this, m_program.client.width(), m_program.client.height());
}

QComboBox *FeeTableWindow::list(const QString &name) const
{
    for (QComboBox *combo : m_lists) {
        if (combo->objectName() == name)
            return combo;
    }
    return nullptr;
}

QWidget *FeeTableWindow::field(const QString &name) const
{
    if (QLineEdit *edit = m_cells.value(name))
        return edit;
    return list(name);
}

void FeeTableWindow::focusField(const QString &name)
{
    if (QWidget *w = field(name))
        w->setFocus(Qt::OtherFocusReason);
}

CellTexts FeeTableWindow::cellTexts() const
{
    CellTexts texts;
    for (auto it = m_cells.cbegin(); it != m_cells.cend(); ++it)
        texts.insert(it.key(), it.value()->text());
    return texts;
}

void FeeTableWindow::showProgress(const QString &text)
{
    setProgress(m_status, text);
}

void FeeTableWindow::failStartup(const QString &text)
{
    failProgramStart(text, m_program.caption, this);
}

bool FeeTableWindow::start()
{
    // Before anything of the window is shown: a start that may not go on says so alone.
    if (!announceSingleInstance(m_registry, {m_program.caption, m_program.alreadyRunningText}))
        return false;
    takeProgramWindow(this, &m_registry, TitleBarClose::Closes);
    if (!openStartupMonth(m_db, this, m_program.caption, [this](const QString &t) { showProgress(t); }))
        return false;
    showProgress(QStringLiteral("※※ レコードセット オープン中 ※※"));

    CellTexts loaded;
    try {
        if (m_program.kind == ProgramKind::HomeVisit) {
            loaded = loadHomeVisit(m_db, [this](const QString &t) { showProgress(t); });
        } else {
            showProgress(m_program.loadStatus);
            loaded = loadKeyedTable(m_db, m_program);
        }
    } catch (const DbError &e) {
        failStartup(e.message());
        return false;
    }
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it) {
        if (QLineEdit *edit = m_cells.value(it.key()))
            setTextPastLimit(edit, it.value());
    }
    if (m_lists.size() == 2) {
        // A negative stored mode leaves 切上, the lists' starting choice.
        m_lists[0]->setCurrentIndex(roundingListPosition(ReadMarginIni(RoundingSection, QStringLiteral("DAY"), 0)));
        m_lists[1]->setCurrentIndex(roundingListPosition(ReadMarginIni(RoundingSection, QStringLiteral("MONTH"), 0)));
    }

    showProgress(QString());
    activateWindow();
    QLineEdit *first = m_cells.value(m_program.firstCell);
    first->setFocus(Qt::OtherFocusReason);
    // Without an active window (started behind another) the focus entry has
    // not run; the first cell still shows its editing form and highlight.
    if (QApplication::focusWidget() != first) {
        enterCell(first);
        selectActiveText(first);
    }
    startScriptedInput();
    return true;
}

void FeeTableWindow::setRowColour(Grid grid, int row, unsigned colour)
{
    for (const QString &name : rowCells(m_program, grid, row))
        setCellColour(m_cells.value(name), colour);
}

void FeeTableWindow::カーソル有(int row) { setRowColour(Grid::Ordinary, row, CellYellow); }
void FeeTableWindow::カーソル無(int row) { setRowColour(Grid::Ordinary, row, CellWhite); }
void FeeTableWindow::カーソル有_労災(int row) { setRowColour(Grid::Compensation, row, CellYellow); }
void FeeTableWindow::カーソル無_労災(int row) { setRowColour(Grid::Compensation, row, CellWhite); }

void FeeTableWindow::enterCell(QLineEdit *cell, bool byPress)
{
    const CellInfo *info = findCell(m_program, cell->objectName());
    m_pressedCell = byPress ? cell : nullptr;
    // A stored amount no person could type (a negative one, one with a
    // fraction) keeps its form: the editing form would round it.
    if (!byPress && !info->distance && isTypedAmount(cell->text(), info->maxLength))
        setTextPastLimit(cell, formatCellText(cell->text(), QString::fromUtf16(EditFormat)));
    highlight(*info, cell, true);
}

void FeeTableWindow::editFormAfterPress(QLineEdit *cell)
{
    m_pressedCell = nullptr;
    const CellInfo *info = findCell(m_program, cell->objectName());
    const QString shown = cell->text();
    if (info->distance || !isTypedAmount(shown, info->maxLength))
        return;
    const QString edited = formatCellText(shown, QString::fromUtf16(EditFormat));
    if (edited == shown)
        return;
    // The caret and the selection stay beside the same digits: a place in
    // what was shown counts the characters before it that the edit form keeps.
    const auto kept = [&](int at) { return std::min(int(shown.left(at).remove(u',').size()), int(edited.size())); };
    const int caret = kept(cell->cursorPosition());
    const int start = cell->hasSelectedText() ? kept(cell->selectionStart()) : caret;
    const int end = cell->hasSelectedText() ? kept(cell->selectionEnd()) : caret;
    setTextPastLimit(cell, edited);
    if (start == end)
        cell->setCursorPosition(caret);
    else if (caret == start)
        cell->setSelection(end, start - end);
    else
        cell->setSelection(start, end - start);
}

void FeeTableWindow::leaveCell(QLineEdit *cell)
{
    const CellInfo *info = findCell(m_program, cell->objectName());
    if (info->distance) {
        const double distance = cellDistance(cell->text());
        if (distance != 0.0)
            setTextPastLimit(cell, formatReportNumber(distance, QString::fromUtf16(DistanceFormat)));
    } else if (isTypedAmount(cell->text(), info->maxLength)) {
        // The separators take places of their own: the cell's limit counts
        // the digits typed, and what it shows is the whole amount.
        setTextPastLimit(cell, formatCellText(cell->text(), QString::fromUtf16(DisplayFormat)));
    }
    highlight(*info, cell, false);
}

void FeeTableWindow::highlight(const CellInfo &info, QLineEdit *cell, bool on)
{
    // A grid cell lights its whole row; a single cell only itself.
    if (info.grid == Grid::Ordinary)
        on ? カーソル有(info.row) : カーソル無(info.row);
    else if (info.grid == Grid::Compensation)
        on ? カーソル有_労災(info.row) : カーソル無_労災(info.row);
    else
        setCellColour(cell, on ? CellYellow : CellWhite);
}

void FeeTableWindow::askEnd()
{
    if (MessageService::show(QStringLiteral("終了しますが、よろしいですか？"), QStringLiteral("終了"), MsgIcon::Question,
                             MsgButtons::OkCancel, 1, this)
        == MsgResult::Ok)
        close();
}

bool FeeTableWindow::handleKey(QWidget *watched, QKeyEvent *event)
{
    if (event->key() == Qt::Key_F12) {
        runCommand([this] { データ登録(); });
        return true;
    }
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // A paste is the cell's filter's (filterBroughtText).
    if (event->matches(QKeySequence::Paste))
        return false;
    const bool isList = qobject_cast<QComboBox *>(watched) != nullptr;
    if (const std::optional<NavKey> key = navKey(event->key()); key && (edit || isList)) {
        // In the lists Up and Down choose the item.
        if (isList && (*key == NavKey::Up || *key == NavKey::Down))
            return false;
        const QString target = navigationTarget(m_program, watched->objectName(), *key);
        // Ending is a command: the keys typed behind its Esc answer its question.
        if (target == QString::fromUtf16(EndQuestionTarget))
            runCommand([this] { askEnd(); });
        else if (!target.isEmpty())
            focusField(target);
        return true;
    }
    return !typedTextAllowed(event->text());
}

void FeeTableWindow::takeOwnWay(QLineEdit *cell, QEvent *event)
{
    cell->removeEventFilter(this);
    QCoreApplication::sendEvent(cell, event);
    cell->installEventFilter(this);
}

bool FeeTableWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    auto *edit = qobject_cast<QLineEdit *>(widget);
    // A message box or another window taking the focus for a while is no
    // leaving of the cell: it keeps its edit form and the person's selection.
    if (!m_focusMoves.isMove(watched, event))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (edit && edit == m_pressedCell)
            editFormAfterPress(edit);
        return handleKey(widget, static_cast<QKeyEvent *>(event));
    case QEvent::FocusIn:
        if (!edit)
            return false;
        // A click places the caret in what the cell shows, the edit form
        // taken after it (at the release).
        enterCell(edit, isFocusInByCaretPress(event));
        if (isFocusInByCaretPress(event))
            return false;
        // Let the cell take the focus its own way, then select its text.
        takeOwnWay(edit, event);
        selectActiveText(edit);
        return true;
    case QEvent::MouseButtonRelease:
        if (!edit || edit != m_pressedCell)
            return false;
        // The cell ends its press (and a drag's selection) first.
        takeOwnWay(edit, event);
        editFormAfterPress(edit);
        return true;
    case QEvent::FocusOut:
        if (edit) {
            m_pressedCell = nullptr;
            leaveCell(edit);
        }
        return false;
    default:
        return false;
    }
}

void FeeTableWindow::データ登録()
{
    if (MessageService::show(QStringLiteral("データ保存しますが、よろしいですか？"), QStringLiteral("データ保存"),
                             MsgIcon::Question, MsgButtons::OkCancel, 1, this)
        == MsgResult::Cancel)
        return;
    const CellTexts texts = cellTexts();
    if (const std::optional<QString> cell = firstOutOfRangeCell(m_program, texts)) {
        MessageService::show(cellCaption(m_program, *cell) + QStringLiteral("を確認してください。\r\n")
                                 + outOfRangeNote(texts.value(*cell).trimmed()),
                             QStringLiteral("入力エラー"), MsgIcon::Critical, MsgButtons::Ok, 1, this);
        focusField(*cell);
        return;
    }
    if (const std::optional<QString> focus = firstZeroFailure(m_program, texts)) {
        MessageService::show(QStringLiteral("料金が設定されていません。確認してください。"), QStringLiteral("入力エラー"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, this);
        focusField(*focus);
        return;
    }
    const std::optional<QString> error =
        saveFeeTable(m_db, m_program, texts, [this](const QString &t) { showProgress(t); });
    if (error) {
        showProgress(QString());
        showUpdateErrorBox(*error, this);
        return;
    }
    // The rounding modes go to the margin INI once the table is committed; a
    // failed write shows its own box and the save goes on.
    if (m_lists.size() == 2) {
        WriteMarginIni(RoundingSection, QStringLiteral("DAY"), QString::number(m_lists[0]->currentIndex()));
        WriteMarginIni(RoundingSection, QStringLiteral("MONTH"), QString::number(m_lists[1]->currentIndex()));
    }
    showProgress(QString());
    MessageService::show(m_program.successText, QStringLiteral("登録"), MsgIcon::Information, MsgButtons::Ok, 1, this);
    close();
}

void FeeTableWindow::closeEvent(QCloseEvent *event)
{
    m_ended = true;
    m_registry.withdraw();
    m_db.close();
    event->accept();
}

} // namespace kb::feetables

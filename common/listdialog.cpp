/*
 * Shows database records as a fixed grid of row cells that a scroll bar pages through, and hands
 * the key of the picked row to the caller. build() creates the widgets from the ListLayout and has
 * to run before the other methods, which read the scroll bar, cells and boxes it makes. A search,
 * an opening or a refresh counts the hits, sets the scroll bar's maximum to that count and shows
 * one page. After that, keys, wheel and bar meet in onScroll(), which fetches the page at the new
 * position. Position, hit count and row keys are read back from the widgets, so the order of
 * clearing, moving and filling decides whether a query runs.
 */
#include "common/listdialog.h"

#include "common/command.h"
#include "common/formparts.h"
#include "common/pickedkey.h"
#include "common/textentry.h"
#include "platform/messageservice.h"
#include "platform/wheelstepper.h"
#include "common/windowplacement.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>

#include <algorithm>

namespace kb {

namespace {

// These colours are passed through bgrColor, so they are not plain QRgb values.
const unsigned FocusColour = 0xC0FFFF;
const unsigned White = 0xFFFFFF;
// Row r starts at rowTop + 375 * r and is 360 high, which leaves 15 units between rows. Ten rows
// thus take 375 * 9 + 360 = 3735, the height the scroll bar is given as well.
const int RowPitch = 375;
const int RowHeight = 360;
const int BoxHeight = 450;
const double CellPoints = 15.75;
const double HeadingPoints = 14.25;
const double SmallPoints = 11.25;

QString searchingText()
{
    return QStringLiteral("※※　データ検索中　※※");
}

QString countText(int count)
{
    return QStringLiteral("ﾃﾞｰﾀ件数 %1 件").arg(count);
}

void paint(QWidget *widget, unsigned bgr)
{
    // A QLineEdit fills itself with Base and a QLabel with Window, so both roles are set and one
    // call serves key cells, text cells and search boxes. A label paints no background of its own
    // unless auto-fill is on.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, bgrColor(bgr));
    palette.setColor(QPalette::Window, bgrColor(bgr));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QFont formFont(const QString &name, double points, bool bold)
{
    QFont font(ipaFontFamily(name));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// A heading caption without its sort mark.
QString plainCaption(const QString &caption)
{
    QString text = caption;
    // One mark at most is taken off: "氏名▲" gives "氏名". The layout's headings may carry a mark
    // themselves, and adding a new one without this would show two.
    if (text.endsWith(u'▲') || text.endsWith(u'▼'))
        text.chop(1);
    return text.trimmed();
}

} // namespace

ListDialog::ListDialog(Database &db, ListLayout layout, QWidget *parent)
    : QDialog(parent)
    , m_db(db)
    , m_layout(std::move(layout))
{
    // Read from m_layout because the parameter has been moved from by now.
    m_sortIndex = m_layout.defaultSort;
}

ListDialog::~ListDialog()
{
    // Covers dialogs closed without discardOnClose, whose hook done() leaves in place.
    UnhookMouseWheel(this);
}

// Meant to run once: it appends to m_headings, m_cells and m_boxes, and a second run would shift
// the indexes that tie them to the columns and rows.
void ListDialog::build()
{
    const ListLayout &l = m_layout;
    setWindowTitle(l.caption);
    if (!l.wholeWindow)
        setFixedSize(twips(l.width), twips(l.height));
    move(0, 0);

    constexpr int TitleTop = 150;
    constexpr int TitleHeight = 555;
    QLabel *title = addTitleBox(this, l.title, 240, TitleTop, l.titleWidth, TitleHeight);
    title->setFont(formFont(QStringLiteral("ＭＳ Ｐゴシック"), 20.25, true));
    title->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; }")
                             .arg(bgrColor(FocusColour).name(), bgrColor(0x800000).name()));

    // Buttons are laid from the right edge leftwards, 1335 wide with 120 between them. For a width
    // of 12000 the first spans 10305 to 11640 and the next ends at 10185. Without a close button
    // the reset button takes the rightmost place.
    int right = l.width - 360;
    auto addButton = [&](const QString &name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(name);
        // Keeps QDialog from making the button its default, which Enter in another widget would
        // press.
        button->setAutoDefault(false);
        button->setFont(formFont(QStringLiteral("ＭＳ Ｐゴシック"), SmallPoints, false));
        button->setGeometry(twipsRect(right - 1335, 180, 1335, 495));
        right -= 1455;
        return button;
    };
    if (l.closeButton)
        onClick(addButton(QStringLiteral("Cmd_閉じる"), QStringLiteral("閉じる")), this, [this] { cancel(); });
    if (l.resetButton)
        addButton(QStringLiteral("Cmd_リセット"), QStringLiteral("画面クリア"));

    if (l.wheelHint) {
        // Between the title box and the headings, touching neither.
        const int top = std::max(l.headingTop - 330, TitleTop + TitleHeight + 15);
        QLabel *hint = addDialogLabel(this, QStringLiteral("lbl_ホイール"),
                                      QStringLiteral("※マウスのホイールボタンで、スクロール出来ます"), 270, top,
                                      6000, std::min(300, l.headingTop - top));
        hint->setFont(formFont(QStringLiteral("ＭＳ Ｐゴシック"), SmallPoints, false));
    }

    // Headings.
    for (int i = 0; i < l.columns.size(); ++i) {
        const ListColumn &c = l.columns.at(i);
        const QRect rect = twipsRect(c.x, l.headingTop, c.width, l.sortHeadings ? 480 : l.headingHeight);
        const QFont font = formFont(QStringLiteral("ＭＳ Ｐゴシック"), HeadingPoints, false);
        if (l.sortHeadings) {
            auto *button = new QPushButton(c.heading, this);
            button->setObjectName(QStringLiteral("Chk_ソート見出_%1").arg(i));
            button->setCheckable(true);
            button->setAutoDefault(false);
            // A click on a heading must not pull the focus out of the list or the boxes;
            // onHeading() places it itself.
            button->setFocusPolicy(Qt::NoFocus);
            button->setGeometry(rect);
            button->setFont(font);
            button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; }")
                                      .arg(bgrColor(0x804000).name()));
            // The index is the column's place in the layout, and m_headings is filled in the same
            // order, so one number serves for the sort, the button and the caption.
            connect(button, &QPushButton::toggled, this, [this, i](bool checked) { onHeading(i, checked); });
            m_headings.append(button);
        } else {
            auto *label = new QLabel(c.heading, this);
            label->setObjectName(QStringLiteral("lbl_見出_%1").arg(i));
            label->setGeometry(rect);
            label->setFont(font);
            label->setAlignment(Qt::AlignCenter);
            label->setFrameShape(QFrame::Box);
            label->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; }")
                                     .arg(bgrColor(0xC00000).name()));
            m_headings.append(label);
        }
    }

    // Rows.
    for (int r = 0; r < l.rows; ++r) {
        QList<QWidget *> row;
        for (int i = 0; i < l.columns.size(); ++i) {
            const ListColumn &c = l.columns.at(i);
            const QRect rect = twipsRect(c.x, l.rowTop + RowPitch * r, c.width, RowHeight);
            const Qt::Alignment align = (c.centred || c.key ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
            QWidget *cell;
            if (c.key) {
                auto *edit = new QLineEdit(this);
                edit->setReadOnly(true);
                edit->setFrame(false);
                edit->setAlignment(align);
                setImeMode(edit, ImeModeDisabled);
                // Tab reaches the list through its first row. The other key cells take the focus
                // from a click or from focusRow(), which the arrow keys use.
                edit->setFocusPolicy(r == 0 ? Qt::StrongFocus : Qt::ClickFocus);
                cell = edit;
                // The key column holds the QLineEdit cells and the others hold labels. rowKey()
                // and keyCell() cast without a check on the strength of this, so a layout needs a
                // key column.
                m_keyColumn = i;
            } else {
                auto *label = new QLabel(this);
                label->setAlignment(align);
                cell = label;
            }
            cell->setObjectName(QStringLiteral("%1_%2").arg(c.cellName).arg(r));
            cell->setGeometry(rect);
            cell->setFont(formFont(c.fontName, CellPoints, c.bold));
            paint(cell, White);
            // Label cells are watched too, so that a click anywhere in a row counts for that row.
            cell->installEventFilter(this);
            row.append(cell);
        }
        m_cells.append(row);
    }

    // The bar is made even for a list that does not scroll, where it is just hidden, because
    // position() and hitCount() read their numbers from it. Positions count from 1 and name the
    // record shown in the top row.
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("VScroll"));
    m_scroll->setGeometry(twipsRect(l.scrollLeft, l.rowTop, 270, RowPitch * (l.rows - 1) + RowHeight));
    m_scroll->setVisible(l.scrolling);
    m_scroll->setRange(1, 1);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(l.rows);
    m_scroll->setValue(1);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    // Connected after the range and value are set, so that building the bar does not call
    // onScroll().
    connect(m_scroll, &QScrollBar::valueChanged, this, &ListDialog::onScroll);

    m_wheelLabel = new QLabel(QStringLiteral("1"), this);
    m_wheelLabel->setObjectName(QStringLiteral("MouseWHEEL値"));
    m_wheelLabel->hide();
    // This label and the sort flag below exist for some layouts only. Code that uses them must
    // test the pointer or already know the layout has them.
    if (l.pagingFocus == PagingFocus::SelectedRow) {
        m_selectedLabel = new QLabel(QStringLiteral("-1"), this);
        m_selectedLabel->setObjectName(QStringLiteral("選択位置"));
        m_selectedLabel->hide();
    }
    if (l.sortHeadings) {
        m_sortFlag = new QLabel(QStringLiteral("0"), this);
        m_sortFlag->setObjectName(QStringLiteral("ソートFLG"));
        m_sortFlag->hide();
    }

    // Search boxes, in tab order.
    QList<QWidget *> boxWidgets;
    // A box takes its place, width and font from the column it searches, so moving a column moves
    // its box.
    for (const SearchBox &b : l.boxes) {
        const ListColumn &c = l.columns.at(b.column);
        auto *edit = new QLineEdit(this);
        edit->setObjectName(b.name);
        edit->setGeometry(twipsRect(c.x, l.boxTop, c.width, BoxHeight));
        edit->setFont(formFont(c.fontName, CellPoints, false));
        if (c.key || c.centred)
            edit->setAlignment(Qt::AlignCenter);
        if (b.maxLength > 0)
            setCharacterLimit(edit, b.maxLength);
        setImeMode(edit, b.imeMode);
        paint(edit, FocusColour);
        edit->installEventFilter(this);
        m_boxes.append(edit);
        boxWidgets.append(edit);
    }
    installSelectOnFocus(boxWidgets);
    // Runs after the buttons are created, since it finds them among the children. With the filter
    // on them, Enter on a focused button starts the search and Esc cancels, as in a search box.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->installEventFilter(this);

    m_status = addStatusBar(this, l.width, l.height);
    if (!l.boxes.isEmpty()) {
        // The hint under the search boxes stands at the right of the status bar,
        // beside the count: a line of its own would not leave the window its size.
        auto *footnote = new QLabel(QStringLiteral("※[Tab]キーで項目移動　[Enter]キーで検索開始します。"));
        footnote->setObjectName(QStringLiteral("lbl_説明"));
        footnote->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(bgrColor(0x800000).name()));
        // In a narrow window the hint takes a smaller size rather than cut the count.
        const int room = twips(l.width) - DesktopFrame.left() - DesktopFrame.right()
                         - QFontMetrics(m_status->font()).horizontalAdvance(countText(99999)) - 24;
        QFont font = footnote->font();
        while (font.pointSizeF() > 6.5 && QFontMetrics(font).horizontalAdvance(footnote->text()) > room)
            font.setPointSizeF(font.pointSizeF() - 0.25);
        footnote->setFont(font);
        // The status bar becomes the label's parent here, which is why it was created without one.
        m_status->addPermanentWidget(footnote);
    }
    if (l.wholeWindow)
        setWholeSize(this, QSize(twips(l.width), twips(l.height)));
    installApostropheFilter(this);

    if (l.wheel) {
        WheelStepper *stepper = HookMouseWheel(this);
        // The wheel moves the bar and does not fetch by itself. The bar clamps the position to its
        // range and signals only a real change, so turning on at either end runs no query.
        connect(stepper, &WheelStepper::positionStepped, this, [this](int p) { m_scroll->setValue(p); });
    }
}

void ListDialog::フォーカス有()
{
    // The boxes change colour as a group, so the colour tells that the search area is active, not
    // which box has the focus.
    for (QLineEdit *edit : std::as_const(m_boxes))
        paint(edit, FocusColour);
}

void ListDialog::フォーカス無()
{
    for (QLineEdit *edit : std::as_const(m_boxes))
        paint(edit, White);
}

void ListDialog::画面クリア()
{
    // Clears the text on screen and leaves m_page, the position and the selected row alone. Blank
    // cells also switch paging off: onScroll() returns at once while row 0 has no key.
    for (const QList<QWidget *> &row : std::as_const(m_cells)) {
        for (QWidget *cell : row) {
            if (auto *edit = qobject_cast<QLineEdit *>(cell))
                edit->clear();
            else if (auto *label = qobject_cast<QLabel *>(cell))
                label->clear();
        }
    }
}

void ListDialog::データ表示()
{
    // Writes just the rows and values the page holds and blanks nothing. With three records in a
    // ten-row list, rows 3 to 9 would keep their old text, so callers run 画面クリア() first.
    for (int r = 0; r < m_layout.rows && r < m_page.size(); ++r) {
        const QStringList &values = m_page.at(r);
        for (int i = 0; i < m_cells.at(r).size() && i < values.size(); ++i) {
            QWidget *cell = m_cells.at(r).at(i);
            if (auto *edit = qobject_cast<QLineEdit *>(cell))
                edit->setText(values.at(i));
            else if (auto *label = qobject_cast<QLabel *>(cell))
                label->setText(values.at(i));
        }
    }
}

void ListDialog::検索開始()
{
    // Cleared before the terms are checked, so a refused search leaves an empty list and not the
    // hits of an earlier one.
    画面クリア();
    const QList<SearchTerm> terms = termsFromBoxes();
    if (!allowSearch(terms))
        return;
    // Stored only once the search is allowed, so refused terms do not replace the last accepted
    // ones.
    m_terms = terms;
    setStatus(searchingText());
    int count = 0;
    QList<QStringList> rows;
    try {
        count = fetchCount(m_db, countQuery(queryPlan()));
        setStatus(countText(count));
        // A refused count ends the search with the number still in the status bar and the list
        // blank.
        if (!acceptHitCount(count))
            return;
        if (count > 0)
            rows = fetchRows(m_db, pageQuery(queryPlan(), 1, m_layout.rows));
    } catch (const DbError &e) {
        setStatus(QString());
        showDatabaseError(e);
        return;
    }
    if (count == 0 || rows.isEmpty()) {
        if (QWidget *target = noHitsFocus())
            target->setFocus();
        // focusWidget() looks at the whole application, so the ancestor test keeps the selection
        // to this dialog's own widgets. With the text selected, the next typing replaces it.
        QWidget *focused = QApplication::focusWidget();
        if (focused && isAncestorOf(focused))
            selectActiveText(focused);
        return;
    }
    // The maximum is the hit count itself, not the last full page: with 25 hits the bar can go to
    // 25, where the last record stands in the top row.
    m_scroll->setMaximum(count);
    m_scroll->setValue(1); // row 0 is blank: no paging
    m_page = rows;
    m_shownPosition = 1;
    データ表示();
    m_wheelLabel->setText(QStringLiteral("1"));
    // A search run before the dialog is shown fills the list without moving the focus.
    if (isVisible())
        focusRow(0);
}

void ListDialog::openList()
{
    // Lists the current query plan without reading the boxes, and so without the allowSearch() and
    // acceptHitCount() checks of 検索開始(). It leaves the focus where it is.
    画面クリア();
    try {
        const int count = fetchCount(m_db, countQuery(queryPlan()));
        setStatus(countText(count));
        if (count == 0)
            return;
        const QList<QStringList> rows = fetchRows(m_db, pageQuery(queryPlan(), 1, m_layout.rows));
        m_scroll->setMaximum(count);
        m_scroll->setValue(1);
        m_page = rows;
        m_shownPosition = 1;
        データ表示();
    } catch (const DbError &e) {
        showDatabaseError(e);
    }
}

void ListDialog::refreshAtPosition()
{
    // Clearing first matters beyond the look: setMaximum() may move the bar, and the blank top row
    // keeps onScroll() from fetching. With the bar at 40 and 38 records left it drops to 38, and
    // one page is read from there.
    画面クリア();
    try {
        const int count = fetchCount(m_db, countQuery(queryPlan()));
        if (count == 0)
            return;
        m_scroll->setMaximum(count); // a position beyond the new count falls back to it
        const int at = m_scroll->value();
        const QList<QStringList> rows = fetchRows(m_db, pageQuery(queryPlan(), at, m_layout.rows));
        if (rows.isEmpty())
            return;
        m_page = rows;
        m_shownPosition = at;
        データ表示();
        m_wheelLabel->setText(QString::number(at));
        // A negative row means none was selected yet, and the focus then goes to the top row.
        focusRow(qMax(0, m_selectedRow));
    } catch (const DbError &e) {
        showDatabaseError(e);
    }
}

int ListDialog::position() const
{
    return m_scroll->value();
}

int ListDialog::hitCount() const
{
    // Gives the count of the last listing that found records, and 1 before there was one, as
    // build() starts the range at 1 to 1.
    return m_scroll->maximum();
}

QString ListDialog::rowKey(int row) const
{
    if (row < 0 || row >= m_layout.rows)
        return QString();
    // The key is what the cell shows, trimmed, not what m_page holds. It is empty for a blank row
    // and for a row outside the list.
    return static_cast<QLineEdit *>(m_cells.at(row).at(m_keyColumn))->text().trimmed();
}

void ListDialog::setPosition(int position)
{
    m_scroll->setValue(position);
}

void ListDialog::setWheelPosition(int position)
{
    // Written directly because the bar raises no signal when it already stands at this position,
    // and onScroll() would then not update the label.
    m_wheelLabel->setText(QString::number(position));
    m_scroll->setValue(position);
}

void ListDialog::onScroll(int value)
{
    // A blank top row means that nothing is listed or that a caller is resetting the bar before
    // filling the cells. Those callers fetch their page themselves.
    if (rowKey(0).isEmpty())
        return;
    QList<QStringList> rows;
    try {
        // The page is read before the cells are cleared, so a failed query leaves the old rows on
        // screen.
        rows = fetchRows(m_db, pageQuery(queryPlan(), value, m_layout.rows));
    } catch (const DbError &e) {
        showDatabaseError(e);
        // Puts the bar back to the rows still shown. With its signal on, this would call
        // onScroll() again and query the database that has just failed.
        const QSignalBlocker blocker(m_scroll);
        m_scroll->setValue(m_shownPosition);
        return;
    }
    if (rows.isEmpty())
        return;
    画面クリア();
    m_page = rows;
    m_shownPosition = value;
    データ表示();
    m_wheelLabel->setText(QString::number(value));
    switch (m_layout.pagingFocus) {
    case PagingFocus::SelectedRow:
        focusRow(qMax(0, m_selectedRow));
        break;
    case PagingFocus::FirstRow:
        focusRow(0);
        break;
    case PagingFocus::Unchanged:
        break;
    }
}

void ListDialog::focusRow(int row)
{
    QLineEdit *cell = keyCell(row);
    if (!cell)
        return;
    cell->setFocus();
    // FocusIn records the row as well, but it does not come when the cell already has the focus or
    // the window is inactive.
    setSelectedRow(row);
}

void ListDialog::setSelectedRow(int row)
{
    m_selectedRow = row;
    if (m_selectedLabel)
        m_selectedLabel->setText(QString::number(row));
}

void ListDialog::setSort(int index, bool descending)
{
    // Only records the order. The caller fetches the page again and redraws the captions.
    m_sortIndex = index;
    m_sortDescending = descending;
}

void ListDialog::resetSort()
{
    setSort(m_layout.defaultSort, false);
    for (int i = 0; i < m_headings.size(); ++i) {
        // Headings that do not sort are labels, so the cast gives null and they are skipped.
        auto *button = qobject_cast<QPushButton *>(m_headings.at(i));
        if (!button)
            continue;
        const QString plain = plainCaption(m_layout.columns.at(i).heading);
        button->setText(i == m_layout.defaultSort ? plain + u'▲' : plain);
    }
}

void ListDialog::onHeading(int index, bool checked)
{
    // Lets through just the press that checks the button. The toggle sent when it is released
    // again has checked false, and the flag holds off a second sort while one is running.
    if (!checked || (m_sortFlag && m_sortFlag->text() == u'1'))
        return;
    auto *button = qobject_cast<QPushButton *>(m_headings.value(index));
    if (!button)
        return;
    // Used without a null test: build() makes the flag for the same layouts whose headings are
    // buttons, and this one has just proved to be a button.
    m_sortFlag->setText(QStringLiteral("1"));
    button->setChecked(false); // the button rises again; the toggle this raises is ignored
    const int oldIndex = m_sortIndex;
    const bool oldDescending = m_sortDescending;
    // The caption holds the present direction. A click on "氏名▲" sorts descending and leaves "氏名▼";
    // the next click finds no ▲ and sorts ascending. A column without a mark starts ascending.
    const bool descending = button->text().endsWith(u'▲');
    setSort(index, descending);
    QList<QStringList> rows;
    try {
        rows = fetchRows(m_db, pageQuery(queryPlan(), 1, m_layout.rows));
    } catch (const DbError &e) {
        // The sort goes back to the old order, so that later paging matches the rows and marks
        // still on screen.
        setSort(oldIndex, oldDescending);
        m_sortFlag->setText(QStringLiteral("0"));
        showDatabaseError(e);
        return;
    }
    画面クリア();
    if (!rows.isEmpty()) {
        m_page = rows;
        m_shownPosition = 1;
        データ表示();
    }
    for (int i = 0; i < m_headings.size(); ++i) {
        auto *heading = qobject_cast<QPushButton *>(m_headings.at(i));
        const QString plain = plainCaption(m_layout.columns.at(i).heading);
        heading->setText(i == index ? plain + (descending ? u'▼' : u'▲') : plain);
    }
    m_sortFlag->setText(QStringLiteral("0"));
    // If the list was scrolled, this moves the bar and onScroll() reads the first page in the new
    // order. If the bar already stands at 1, the rows filled in above stay.
    setWheelPosition(1);
    setSelectedRow(0);
    focusRow(0);
}

void ListDialog::clearBoxes()
{
    for (QLineEdit *edit : std::as_const(m_boxes))
        edit->clear();
}

void ListDialog::setStatus(const QString &text)
{
    setProgress(m_status, text);
}

void ListDialog::pick(int row)
{
    // The key is stored before accept() ends the dialog, so it is there when the caller goes on.
    // It can be empty, since Enter on a blank row comes here too.
    setPickedKey(rowKey(row));
    accept();
}

void ListDialog::cancel()
{
    reject();
}

void ListDialog::done(int result)
{
    // accept() and reject() both end here. A dialog that is not discarded on closing keeps its
    // wheel hook until the destructor.
    if (m_layout.discardOnClose)
        UnhookMouseWheel(this);
    QDialog::done(result);
}

void ListDialog::showDatabaseError(const DbError &error)
{
    // Callers put back their status, sort or scroll position before calling this where they have
    // one to restore, because the message box waits for the user.
    MessageService::show(QStringLiteral("データを読み込めません。検索を中断します。\r\n【エラー内容】\r\n") + error.message(),
                         QStringLiteral("エラー"), MsgIcon::Exclamation, MsgButtons::Ok, 1, this);
}

QLineEdit *ListDialog::box(const QString &name) const
{
    for (QLineEdit *edit : m_boxes) {
        if (edit->objectName() == name)
            return edit;
    }
    return nullptr;
}

QLineEdit *ListDialog::keyCell(int row) const
{
    if (row < 0 || row >= m_cells.size())
        return nullptr;
    return static_cast<QLineEdit *>(m_cells.at(row).at(m_keyColumn));
}

QPushButton *ListDialog::heading(int index) const
{
    // value() gives null for an index out of range, and the cast gives null for a label heading,
    // so callers have one case to test.
    return qobject_cast<QPushButton *>(m_headings.value(index));
}

int ListDialog::rowOf(QObject *watched) const
{
    // Gives -1 for search boxes and buttons; eventFilter() tells list events from the others by
    // that.
    for (int r = 0; r < m_cells.size(); ++r) {
        for (QWidget *cell : m_cells.at(r)) {
            if (cell == watched)
                return r;
        }
    }
    return -1;
}

bool ListDialog::isBox(QObject *watched) const
{
    for (QLineEdit *edit : m_boxes) {
        if (edit == watched)
            return true;
    }
    return false;
}

void ListDialog::paintRow(int row, bool focused)
{
    // The whole row is painted although the focus is in its key cell alone.
    for (QWidget *cell : m_cells.at(row))
        paint(cell, focused ? FocusColour : White);
}

bool ListDialog::rowKeyPressed(int row, int key)
{
    const int Rows = m_layout.rows;
    // A list that does not scroll gets position 1 of 1, which turns off the paging branches below
    // and leaves the moves between rows.
    const int at = m_layout.scrolling ? position() : 1;
    const int last = m_layout.scrolling ? m_scroll->maximum() : 1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        pick(row);
        return true;
    case Qt::Key_Escape:
        cancel();
        return true;
    case Qt::Key_Up:
        if (row > 0) {
            focusRow(row - 1);
        } else if (at > 1) {
            setPosition(at - 1);
            focusRow(0);
        }
        return true;
    case Qt::Key_Down:
        if (row < Rows - 1) {
            focusRow(row + 1);
        } else if (at < last) {
            // setPosition() runs onScroll() before it returns, and that may focus another row by
            // the layout's rule. focusRow() therefore comes second, and the cursor stays on the
            // bottom row while the records move up by one.
            setPosition(at + 1);
            focusRow(Rows - 1);
        }
        return true;
    case Qt::Key_PageUp:
        if (at > 1)
            setPosition(at - Rows <= 0 ? 1 : at - Rows);
        return true;
    case Qt::Key_PageDown:
        // With ten rows and 25 hits, position 15 goes on to 25, while 16 stays because 26 is past
        // the end.
        if (at + Rows <= last)
            setPosition(at + Rows);
        return true;
    default:
        return false;
    }
}

void ListDialog::rowClicked(int row)
{
    // A click on a blank row still selects it, even when it picks nothing.
    setSelectedRow(row);
    if (rowKey(row).isEmpty() && !m_layout.blankClickPicks)
        return;
    pick(row);
}

bool ListDialog::eventFilter(QObject *watched, QEvent *event)
{
    const int row = rowOf(watched);
    // The row is tested first because boxes and buttons give -1, which m_cells.at() does not
    // accept.
    const bool keyCellWatched = row >= 0 && watched == m_cells.at(row).at(m_keyColumn);
    // A box's menu or a message box taking the focus for a while leaves the
    // boxes and the row painted as they were.
    if (!m_focusMoves.isMove(watched, event))
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Keys that rowKeyPressed() does not use return false and go on to the cell.
        if (keyCellWatched)
            return rowKeyPressed(row, key);
        // Comes from a search box or a button. Returning true keeps Enter and Esc from QDialog's
        // own handling, so that they act once.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            検索開始();
            return true;
        }
        if (key == Qt::Key_Escape) {
            cancel();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (keyCellWatched) {
            paintRow(row, true);
            setSelectedRow(row);
        } else if (isBox(watched)) {
            // Going from one box to another paints the group white on FocusOut and coloured again
            // here.
            フォーカス有();
        }
        break;
    case QEvent::FocusOut:
        if (keyCellWatched)
            paintRow(row, false);
        else if (isBox(watched))
            フォーカス無();
        break;
    case QEvent::MouseButtonPress:
        if (row >= 0 && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Worked out before rowClicked(), which may already close the dialog. A click that
            // picks is consumed; one on a blank row goes on to the cell, so a key cell can still
            // take the focus.
            const bool picks = !rowKey(row).isEmpty() || m_layout.blankClickPicks;
            rowClicked(row);
            return picks;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace kb

#pragma once

#include "common/listquery.h"
#include "common/textentry.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QStatusBar;

namespace kb {

// One column of a list dialog. Geometry in twips.
struct ListColumn
{
    QString cellName;     // "Lab_患者名": the cells are Lab_患者名_0 … Lab_患者名_14
    QString heading;      // caption at opening
    int x = 0;
    int width = 0;
    QString fontName = QStringLiteral("ＭＳ Ｐゴシック");
    bool bold = false;
    bool centred = false;
    bool key = false;     // the read-only box that takes the focus and holds the row's key
};

// One search box, under a column; in tab order.
struct SearchBox
{
    QString name;
    int column = 0;
    int maxLength = 0;   // 0: any length
    int imeMode = 0;     // 3: input method disabled (numbers and codes)
};

// Where the focus goes after a paging step.
enum class PagingFocus {
    SelectedRow, // the row that last had the focus (row 0 when none)
    FirstRow,
    Unchanged,
};

// What tells one list dialog from another, besides its query.
struct ListLayout
{
    QString caption;
    QString title;
    int width = 0;   // twips
    int height = 0;
    bool wholeWindow = false;     // width and height are the whole window's, frame included
    int titleWidth = 4000;
    int headingTop = 1035;
    int headingHeight = 405;
    bool sortHeadings = false;    // headings are buttons Chk_ソート見出_i that sort the list
    int rowTop = 1455;            // row r at rowTop + 375·r, 360 high
    int boxTop = 7260;
    int scrollLeft = 0;
    bool resetButton = false;     // Cmd_リセット, "画面クリア"
    bool closeButton = false;     // Cmd_閉じる, "閉じる"
    bool wheel = false;           // the mouse wheel steps MouseWHEEL値
    bool wheelHint = false;
    PagingFocus pagingFocus = PagingFocus::FirstRow;
    bool blankClickPicks = true;  // false: a click on a blank row only remembers the row
    bool discardOnClose = true;   // false: the dialog only hides and is shown again later
    int defaultSort = 1;          // the heading that sorts at opening and after a reset
    int rows = 15;                // rows of the list
    bool scrolling = true;        // false: a fixed list of the first rows, no scroll bar and no paging
    QList<ListColumn> columns;
    QList<SearchBox> boxes;
};

// The list dialog every search of the system stands on: 15 rows (or as the
// layout says) over a scroll
// position, each page a fresh query, the row keys, the count in the status
// bar, the focus colours and the apostrophe filter. A pick writes the row's
// trimmed key to PickedKey and ends the showing; Esc or 閉じる ends it
// without a pick. Each dialog keeps its own condition (a list of terms, bound
// into its statements); no dialog reads another's.
//
// A database error while loading, searching, paging or sorting shows a box
// titled "エラー" with the engine's text; the dialog stays open and makes no
// pick: a failed search leaves an empty list, a failed page or sort the list
// as it was.
class ListDialog : public QDialog
{
    Q_OBJECT

public:
    ~ListDialog() override;

    // The public operations, in order.
    void フォーカス有(); // all search boxes focus-coloured
    void フォーカス無(); // all search boxes white
    void 検索開始();     // a search from the boxes
    void データ表示();   // fills the rows from the last page read
    void 画面クリア();   // blanks the 15 rows

    int position() const;   // 1-based position of the hit in row 0
    int hitCount() const;   // count of the last search with hits (the scroll maximum)
    const QList<SearchTerm> &condition() const { return m_terms; }
    QString rowKey(int row) const;

protected:
    ListDialog(Database &db, ListLayout layout, QWidget *parent);

    // Builds the controls; derived constructors call it first.
    void build();

    // What the list reads for the current condition and order.
    virtual ListQueryPlan queryPlan() const = 0;
    // The condition from the search boxes, in the dialog's order.
    virtual QList<SearchTerm> termsFromBoxes() const = 0;
    // A search may be refused before it runs (the postal lookup without terms).
    virtual bool allowSearch(const QList<SearchTerm> &terms) { return true; }
    // A count may be refused after the count query (the postal lookup's limit).
    virtual bool acceptHitCount(int count) { return true; }
    // Where the focus goes after a search without hits; nullptr: it stays.
    virtual QWidget *noHitsFocus() const { return nullptr; }

    // The opening list: the whole table (or the kept condition) from position 1,
    // with its count in the status bar.
    void openList();
    // Re-runs the full query at the kept position (re-showing).
    void refreshAtPosition();
    // Sets the position: pages the list when it changes.
    void setPosition(int position);
    void setWheelPosition(int position); // MouseWHEEL値, which sets the position
    void focusRow(int row);
    // Ascending by the default heading, whose caption carries "▲".
    void resetSort();
    void clearBoxes();
    void setStatus(const QString &text);
    void pick(int row);
    void cancel();
    void showDatabaseError(const DbError &error);

    QLineEdit *box(const QString &name) const;
    QLineEdit *keyCell(int row) const;
    QLabel *wheelLabel() const { return m_wheelLabel; }
    QScrollBar *scrollBar() const { return m_scroll; }
    QStatusBar *statusBar() const { return m_status; }
    QPushButton *heading(int index) const;
    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row);

    Database &db() { return m_db; }
    const ListLayout &layout() const { return m_layout; }

    // Sort state of the sortable dialogs: heading index and direction.
    int sortIndex() const { return m_sortIndex; }
    bool sortDescending() const { return m_sortDescending; }
    void setSort(int index, bool descending);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void onScroll(int value);
    void onHeading(int index, bool checked);
    bool rowKeyPressed(int row, int key);
    void rowClicked(int row);
    int rowOf(QObject *watched) const;
    bool isBox(QObject *watched) const;
    void paintRow(int row, bool focused);
    QFont cellFont(const ListColumn &column, double points) const;

    Database &m_db;
    ListLayout m_layout;
    FocusMoves m_focusMoves{this};
    QList<SearchTerm> m_terms;
    QList<QStringList> m_page;     // the rows of the last page read
    QList<QList<QWidget *>> m_cells; // [row][column]
    QList<QLineEdit *> m_boxes;
    QList<QWidget *> m_headings;
    QScrollBar *m_scroll = nullptr;
    QLabel *m_wheelLabel = nullptr;
    QLabel *m_selectedLabel = nullptr;
    QLabel *m_sortFlag = nullptr;
    QStatusBar *m_status = nullptr;
    int m_keyColumn = 0;
    int m_shownPosition = 1;
    int m_selectedRow = -1;
    int m_sortIndex = -1;
    bool m_sortDescending = false;
    bool m_scrolling = false;
};

} // namespace kb

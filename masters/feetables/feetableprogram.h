#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace kb::feetables {

// The three programs share one screen frame; each is described here as data:
// its cells and labels with their places, its navigation table, its save checks
// and the table it keeps.

enum class ProgramKind { Massage, Acupuncture, HomeVisit };

// The two grids of a screen: ordinary insurance (料金FLG 0) and workers'
// compensation (料金FLG 1, cells prefixed 労災_).
enum class Grid { Ordinary, Compensation, None };

inline constexpr char16_t CompensationPrefix[] = u"労災_";

// The name of a cell of an array: 通所_0, 労災_訪問4_4.
QString arrayCell(const QString &column, int index);

struct CellInfo
{
    QString name;   // objectName
    QString parent; // "Frame" or "Frame1"
    QRect rect;     // twips, relative to the parent
    Grid grid = Grid::None;
    int row = -1;   // grid row index; -1 for a single cell, which colours itself
    int maxLength = 10;
    bool distance = false; // locked, shown with one decimal
};

struct LabelInfo
{
    QString objectName;
    QString text;
    QString parent;      // "Frame", "Frame1" or "" for the window
    QRect rect;          // twips
    unsigned background; // &H00BBGGRR; 0xFFFFFFFF: none (the parent's colour)
    unsigned foreground; // &H00BBGGRR
    bool boxed;          // single border, centred
};

struct ListInfo
{
    QString name;
    QString parent;
    QRect rect;
};

// One save check: it fails when any of its cells is zero; the focus then goes
// to `focus`, or, when that is empty, to the first zero cell of the list.
struct ZeroCheck
{
    QStringList cells;
    QString focus;
};

enum class NavKey { Enter, Down, Up, Escape };
// A target that is no field: the end question of the home-visit screen.
inline constexpr char16_t EndQuestionTarget[] = u"#終了";
// (field, key) to the field that gets the focus; a pair that is absent means no move.
using NavigationTable = QHash<QPair<QString, int>, QString>;

// One amount column of a keyed fee table (massage and acupuncture rows) and the
// cells it comes from in each grid; an empty cell name means no cell: the
// column is saved as 0. Add-on columns come from single cells that stand for
// every row of their grid.
struct AmountColumn
{
    QString column;
    QString ordinaryCell;
    QString compensationCell;
    bool addOn = false;
};

// A fee table with one row per fee set and key value 1..rows.
struct KeyedTable
{
    QString name;
    QString keyColumn;
    bool keyIsMoney = false; // 術数 is stored as currency
    QList<AmountColumn> columns; // in the order of the INSERT, after 料金FLG and the key
};

struct FeeTableProgram
{
    ProgramKind kind = ProgramKind::Massage;
    QString caption;
    QString tableName;
    QString loadStatus;          // the status text of the table read (keyed tables)
    QString alreadyRunningText;
    QString successText;
    QSize client;                // twips
    QRect titleRect;
    QRect saveButtonRect;
    QRect escButtonRect;
    QRect frameRect;
    QRect frame1Rect;            // empty when the screen has no second frame
    QList<LabelInfo> labels;
    QList<CellInfo> cells;       // in tab order
    QList<ListInfo> lists;       // after the cells in tab order
    QString firstCell;
    int rows = 0;
    NavigationTable navigation;
    QList<ZeroCheck> zeroChecks;
    KeyedTable table;            // massage and acupuncture
};

const FeeTableProgram &massageProgram();
const FeeTableProgram &acupunctureProgram();
const FeeTableProgram &homeVisitProgram();

// The field that key moves the focus to from field; "" when the focus stays.
QString navigationTarget(const FeeTableProgram &program, const QString &field, NavKey key);

// The cells of one row of a grid, left to right.
QStringList rowCells(const FeeTableProgram &program, Grid grid, int row);

// A cell as a message names it: its block, its column and its row as the
// screen heads them ("労災の訪問１（3部位）", "通常の温罨法", "施術報告書 交付料").
QString cellCaption(const FeeTableProgram &program, const QString &name);

// The description of a cell by name; nullptr for a name the program does not have.
const CellInfo *findCell(const FeeTableProgram &program, const QString &name);

} // namespace kb::feetables

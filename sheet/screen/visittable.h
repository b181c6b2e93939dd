#pragma once

#include "platform/database.h"
#include "storedsheet/save/sheetsnapshot.h"

#include <QList>
#include <QString>

#include <array>

// The home-visit work table W_往療 of the work database: thirty rows, 行 1-30,
// while a sheet is on screen. Each write below is one transaction, so the
// thirty-row shape holds even when a statement fails (DbError is thrown and
// the table is left as it was).
namespace kb::sheet {

inline constexpr int VisitRowCount = 30;
inline constexpr int VisibleVisitRows = 5;

// One row of W_往療, or of E_往療 as the loader copies it.
using VisitRow = VisitWorkRow;

// Thirty empty rows.
void rebuildVisitTable(Database &work);

// Thirty empty rows, then each place whose 行 is 1-30 copied onto its row.
void loadVisitTable(Database &work, const QList<VisitRow> &places);

// Whether a place name stands at position 30 (an insert would push it out).
bool visitListFull(Database &work);

// Opens an empty row at position p, moving p-29 down by one. Returns false and
// changes nothing when position 30 holds a place name.
bool insertVisitRow(Database &work, int p);

// Removes position p, moving the rows below it up and adding an empty 30.
void deleteVisitRow(Database &work, int p);

// The five rows from position `first` (1-based, in 行 order).
QList<VisitRow> readVisitWindow(Database &work, int first);

// One visible row of the main window as its controls hold it.
struct VisibleVisitRow
{
    QString 行; // caption of 行(i): the row it shows, "" for none
    QString 往療ID;
    QString 前患家名;
    QString 住所;
    QString 距離;
    bool 特地 = false;
    // The row's stored 特別地域FLG its box does not stand for, until the box
    // is clicked: written back as it stands (VisitWorkRow::特別地域Unlisted).
    QString 特地Unlisted;
};

// Writes the five visible rows back under the rows their 行 captions name:
// IDs, names and addresses trimmed, the distance as the tenth of its leading
// number (what the box shows once left) or, a stored figure the box does not
// take, as it stands (boxDistanceValue), the box as 0/1 or a stored flag it
// does not stand for as it stands. A blank caption names no row.
void SaveVisitRows(Database &work, const std::array<VisibleVisitRow, VisibleVisitRows> &rows);

// The row commands of the main window, each in one transaction of the work
// database: the five visible rows written back, the list shifted or not, and
// the five rows from position `first` read for the screen. Any failure throws
// DbError with the table as it was, so the rows on screen, which still hold
// what was typed, stay the only copy and a later save writes them.
enum class VisitShift { None, Insert, Delete };
struct ShiftedVisitWindow
{
    bool shifted = true; // false: an insert refused because position 30 holds a place
    QList<VisitRow> rows; // the window to show after the command
};
// An insert or a delete at position p, or (None) a move of the window alone.
ShiftedVisitWindow shiftVisitRows(Database &work, const std::array<VisibleVisitRow, VisibleVisitRows> &shown,
                                  VisitShift shift, int p, int first);

} // namespace kb::sheet

/*
 * Keeps the work table W_往療 at its thirty numbered rows while places are loaded, shifted, shown
 * five at a time and written back. Rebuilding and loading both start from the same empty rows. A
 * command of the screen goes through shiftVisitRows(), which saves, shifts and reads the window as
 * one unit. The functions it calls open transactions of their own inside that one, so
 * WriteTransaction has to allow nesting.
 */
#include "sheet/screen/visittable.h"

#include "sheet/screen/sheettexts.h"

namespace kb::sheet {

namespace {

// Opens no transaction itself; the caller must hold one, or a failure could leave fewer than
// thirty rows. Columns not named in the INSERT take the table's defaults.
void insertEmptyRows(Database &work)
{
    work.exec(QStringLiteral("DELETE FROM [W_往療]"));
    Statement insert = work.prepare(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(?,'')"));
    for (int n = 1; n <= VisitRowCount; ++n) {
        insert.reset();
        insert.bind(1, n);
        insert.exec();
    }
}

// Whether the table is already the thirty rows insertEmptyRows() leaves: 行
// 1-30 once each and every other column at its empty value.
bool holdsOnlyEmptyRows(Database &work)
{
    // Thirty rows, thirty distinct numbers, lowest 1 and highest 30, all integers, leave no room
    // for a gap: with 7 twice and no 8 the distinct count is 29. IS NOT also counts a NULL as a
    // difference. On an empty table the SUM is NULL, but the row count has already failed.
    Statement st = work.prepare(QStringLiteral(
        "SELECT COUNT(*),COUNT(DISTINCT [行]),MIN([行]),MAX([行]),"
        "SUM(TYPEOF([行])<>'integer' OR [往療ID] IS NOT '' OR [前患家名] IS NOT '' OR [住所] IS NOT ''"
        " OR [距離] IS NOT 0 OR [特別地域FLG] IS NOT 0) FROM [W_往療]"));
    if (!st.step())
        return false;
    return st.integer(0) == VisitRowCount && st.integer(1) == VisitRowCount && st.integer(2) == 1
           && st.integer(3) == VisitRowCount && st.integer(4) == 0;
}

} // namespace

void rebuildVisitTable(Database &work)
{
    // Nothing to write (and no commit to wait for) when the last sheet left it empty.
    if (holdsOnlyEmptyRows(work))
        return;
    WriteTransaction t(work);
    insertEmptyRows(work);
    t.commit();
}

void loadVisitTable(Database &work, const QList<VisitRow> &places)
{
    WriteTransaction t(work);
    insertEmptyRows(work);
    Statement update = work.prepare(QStringLiteral(
        "UPDATE [W_往療] SET [往療ID]=?,[前患家名]=?,[住所]=?,[距離]=?,[特別地域FLG]=? WHERE [行]=?"));
    for (const VisitRow &p : places) {
        if (p.行 < 1 || p.行 > VisitRowCount)
            continue;
        update.reset();
        update.bindAll(p.往療ID, p.前患家名, p.住所, p.距離Shown.isEmpty() ? QVariant(p.距離.km()) : boxDistanceValue(p.距離Shown),
                       storedPlaceFlag(p), p.行);
        update.exec();
    }
    t.commit();
}

bool visitListFull(Database &work)
{
    // Only the name decides: a row 30 with an address but a blank or NULL name counts as free.
    const std::optional<QVariant> name =
        work.scalar(QStringLiteral("SELECT TRIM(COALESCE([前患家名],'')) FROM [W_往療] WHERE [行]=?"), VisitRowCount);
    return name && !name->toString().isEmpty();
}

bool insertVisitRow(Database &work, int p)
{
    WriteTransaction t(work);
    if (visitListFull(work))
        return false;
    // Row 30 goes first to make room for row 29. With p = 3, rows 3-29 become 4-30 and a new empty
    // row 3 is added. The caller must pass p within 1-30.
    work.exec(QStringLiteral("DELETE FROM [W_往療] WHERE [行]=?"), VisitRowCount);
    work.exec(QStringLiteral("UPDATE [W_往療] SET [行]=[行]+1 WHERE [行]>=?"), p);
    work.exec(QStringLiteral("INSERT INTO [W_往療]([行],[前患家名]) VALUES(?,'')"), p);
    t.commit();
    return true;
}

void deleteVisitRow(Database &work, int p)
{
    WriteTransaction t(work);
    work.exec(QStringLiteral("DELETE FROM [W_往療] WHERE [行]=?"), p);
    // Row p is already gone, so >= moves only the rows below it: with p = 3, rows 4-30 become
    // 3-29.
    work.exec(QStringLiteral("UPDATE [W_往療] SET [行]=[行]-1 WHERE [行]>=?"), p);
    work.exec(QStringLiteral("INSERT INTO [W_往療]([行]) VALUES(?)"), VisitRowCount);
    t.commit();
}

QList<VisitRow> readVisitWindow(Database &work, int first)
{
    Statement st = work.prepare(QStringLiteral(
        "SELECT [行],[往療ID],[前患家名],[住所],[距離],[特別地域FLG] FROM [W_往療] ORDER BY [行] LIMIT ? OFFSET ?"));
    // A first below 1 reads from the top; near the end fewer rows come back, three for first = 28.
    st.bindAll(VisibleVisitRows, std::max(0, first - 1));
    QList<VisitRow> rows;
    while (st.step())
        rows.append(storedVisitRow(st));
    return rows;
}

void SaveVisitRows(Database &work, const std::array<VisibleVisitRow, VisibleVisitRows> &rows)
{
    WriteTransaction t(work);
    Statement update = work.prepare(QStringLiteral(
        "UPDATE [W_往療] SET [往療ID]=?,[前患家名]=?,[住所]=?,[距離]=?,[特別地域FLG]=? WHERE [行]=?"));
    for (const VisibleVisitRow &r : rows) {
        update.reset();
        update.bindAll(r.往療ID.trimmed(), r.前患家名.trimmed(), r.住所.trimmed(), boxDistanceValue(r.距離),
                       r.特地Unlisted.isEmpty() ? QVariant(r.特地 ? 1 : 0) : QVariant(r.特地Unlisted),
                       int(leadingNumber(r.行)));
        update.exec();
    }
    t.commit();
}

ShiftedVisitWindow shiftVisitRows(Database &work, const std::array<VisibleVisitRow, VisibleVisitRows> &shown,
                                  VisitShift shift, int p, int first)
{
    ShiftedVisitWindow result;
    WriteTransaction t(work);
    // Must come before the shift, since the 行 captions still name the rows by their old numbers.
    // It also lets the check for a full list see a name just typed in row 30. A refused insert
    // still keeps these saved rows.
    SaveVisitRows(work, shown);
    if (shift == VisitShift::Insert)
        result.shifted = insertVisitRow(work, p);
    else if (shift == VisitShift::Delete)
        deleteVisitRow(work, p);
    result.rows = readVisitWindow(work, first);
    t.commit();
    return result;
}

} // namespace kb::sheet

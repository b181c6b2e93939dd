#pragma once

#include "common/storedentry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kb {
class Database;
class Statement;
} // namespace kb

// The stored codes of a sheet that no choice of their box stands for, and the
// one table of the coded columns the sheet's boxes show with the codes their
// choices stand for. A database written elsewhere may hold such a code (性別
// 3, 負担割合 1.5, 温罨法等 'a', an era code 9): the box shows what the load
// makes of it (男性, the kind's burden, 温罨なし) or no choice, and a save or a
// print would take that choice's code for it. The load keeps each such code
// as stored (UnlistedCode, common/storedentry.h) until a choice is made in its
// box; until then the save and every print refuse it, naming the box and the
// code.
namespace kb::sheet {

// The regions of the body chart in their column order (bodyRegionNames()).
inline constexpr int BodyRegionCount = 14;
// The regions of the body chart in their column order; the boxes are named
// "Chk_" + the name for the first set and "Chk_" + the name + "2" for the second.
const std::array<QString, BodyRegionCount> &bodyRegionNames();

// The window of the sheet a coded column's boxes are on.
enum class CodedPage { Main, Calendar, Illness, Card, Print };

// A coded column and the boxes that show it: a choice made in any of them
// replaces the stored code; the first is the one a refusal focuses.
struct CodedColumn
{
    QString table;
    QString column;
    QString box; // as refusals name it: the column, the card's birth era 被保険者生年月日（年号）
    CodedPage page = CodedPage::Main;
    QStringList controls;
    QList<qint64> codes; // the codes its choices stand for; empty: 0 and the codes of `master`
    QString master;      // the master whose codes its list shows (M_保険種別, M_鍼灸施術)
    // A code an acupuncture sheet alone takes: a massage sheet's is none,
    // which its save clears and no document prints.
    bool acupunctureOnly = false;
    // A box of the second body chart, which holds nothing without a second
    // region count: the save clears the set then, and no document prints it.
    bool secondChart = false;
};
// Every coded column with fixed choices, in the order the save names them on
// each window.
const QList<CodedColumn> &codedColumns();
// The coded column a refusal names by `box`; nullptr for another.
const CodedColumn *codedColumn(const QString &box);

// The coded columns of a stored row of `table` whose code no choice stands
// for, in codedColumns() order. `stored` gives a column's value of the row as
// stored (an invalid QVariant for Null); `masterListed` tells whether a
// column's master holds a code (0, none, is a choice of its own).
using MasterListed = std::function<bool(const CodedColumn &column, qint64 code)>;
UnlistedCodes unlistedCodes(const QString &table, const std::function<QVariant(const QString &column)> &stored,
                            const MasterListed &masterListed = {});
// Whether a choice of the column's box stands for a whole-number code, as unlistedCodes judges it.
bool listedCode(const CodedColumn &column, qint64 code, const MasterListed &masterListed = {});

// The coded columns of some tables as the rows of one result hold them, each
// looked up once, for a reader that judges row after row (the tally over
// Q_集計表): a column the result lacks is not judged.
class ResultCodedColumns
{
public:
    // `result` names the columns as the tables do; `tables` in the order judged.
    ResultCodedColumns(const Statement &result, const QStringList &tables);
    // unlistedCodes of each table over the result's current row; a row whose
    // every column holds Null or a whole number its box lists is passed
    // without a value read.
    UnlistedCodes unlisted(const Statement &row, const MasterListed &masterListed = {}) const;

private:
    QStringList m_tables;
    std::vector<std::pair<const CodedColumn *, int>> m_at; // a column and where the result holds it
};

// A stored sheet prints its insurance kind by its code, with or without its
// row of M_保険種別: only the sheet's list cannot show one it lacks.
bool printsEveryCode(const CodedColumn &column);
// Whether a code of a column with a master is one a stored sheet charges, as
// every check of what it charges judges it (the print check, the tally): any
// insurance kind (printsEveryCode), an acupuncture content only when
// M_鍼灸施術 holds it (`heldByMaster`: one it lacks charges no fee of its own),
// the code of another master none.
bool chargedMasterCode(const CodedColumn &column, bool heldByMaster);
// The acupuncture contents M_鍼灸施術 of the month lists, by their codes. Throws DbError.
QSet<qint64> acupunctureContentCodes(Database &month);

} // namespace kb::sheet

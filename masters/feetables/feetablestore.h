#pragma once

#include "masters/feetables/feetableprogram.h"
#include "platform/database.h"

#include <QHash>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

namespace kb::feetables {

// The texts of a screen's cells by cell name, as shown.
using CellTexts = QHash<QString, QString>;
// Receives the progress texts of a load or a save; "" clears.
using Progress = std::function<void(const QString &)>;

// The cells of a keyed fee table (massage, acupuncture) in the load form: each
// row by its key (1..rows) into its grid by 料金FLG (0 ordinary, any other
// value 労災), the add-on cells from the key-1 row. The tables have no key of
// their own, so a key can occur twice: the row read last is shown, and the save
// replaces every row anyway. Rows whose key has no grid row are passed over.
// Throws DbError, also for a Null amount that a cell would show.
CellTexts loadKeyedTable(Database &db, const FeeTableProgram &program);

// The cells of the home-visit screen: each fee set's first two bands in order
// of 開始距離 and 料金ID (distances "0.0", fees "#,##0", 0 or Null left empty),
// the special-area addition of the set's first band, and 交付料 from M_管理.
// Throws DbError, also for a Null 特別地域加算 or 施術報告書交付料.
CellTexts loadHomeVisit(Database &db, const Progress &progress);

// The list position (0 切捨, 1 切上, 2 四捨五入) that shows a stored rounding
// mode: the value rounded; a negative one shows 切上, one above 2 shows
// 四捨五入, as the calculation treats it.
int roundingListPosition(double stored);

// The first amount cell, in tab order, that holds no amount a person can give
// it (a stored negative amount, one with a fraction, one longer than the
// cell): the save would store something else for it, so it refuses it first.
// nullopt when every amount cell holds one. The locked distance cells keep
// what they show and are not looked at.
std::optional<QString> firstOutOfRangeCell(const FeeTableProgram &program, const CellTexts &cells);

// The field that takes the focus after the first failing save check, or
// nullopt when no checked cell is zero.
std::optional<QString> firstZeroFailure(const FeeTableProgram &program, const CellTexts &cells);

// The INSERT of the program's table, with one parameter per column.
QString insertStatement(const FeeTableProgram &program);
// The rows the save writes, in order: the ordinary rows, then the 労災 rows,
// each the bound values of insertStatement.
QList<QVariantList> tableRows(const FeeTableProgram &program, const CellTexts &cells);

// Replaces the whole table (and, for the home-visit program, the report fee
// of M_管理) in one transaction. nullopt on success; otherwise the engine's
// text, with everything rolled back.
std::optional<QString> saveFeeTable(Database &db, const FeeTableProgram &program, const CellTexts &cells,
                                    const Progress &progress);

} // namespace kb::feetables

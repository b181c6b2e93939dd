#pragma once

#include "platform/database.h"

#include <QDate>
#include <QString>
#include <QStringList>

// Month databases at the layouts of earlier releases, built from today's
// definitions for the migration tests and benchmarks.
namespace kb::updater::test {

// Recreates `table` with today's declaration less the columns `without`,
// followed by the `appended` column declarations (SQL, "[name] TYPE ..."),
// keeping its rows by column name. The key keeps the columns that remain.
void reshapeTable(kb::Database &db, const QString &table, const QStringList &without,
                  const QStringList &appended = {});

// A month database of `month` at the layout before 2024/10 (the one the
// 2022/10 update left): today's tables without the columns that the 2024/10
// migrations add, the one-price fee tables (M_マッサージ料金 with 料金,
// M_鍼灸料金 by 鍼灸施術ｺｰﾄﾞ 1–6 with its key), the six acupuncture codes, no
// relationship 7, and the four views that the 2024/10 migration drops for
// good as placeholders. The prices are those of 2022/10.
void createMonthBefore20241001(kb::Database &db, const QDate &month);

// A month database of `month` at the oldest supported layout (before
// 2019/05): besides the above, without every column that the migrations of
// 2019/05 to 2021/07 add (the era 令和 too, and the special fee rate), without
// the views that the migrations create, 平成 the era of new dates.
void createMonthOldest(kb::Database &db, const QDate &month);

// The layout just before `migration` (a name of the migration table): the
// oldest layout with the real migrations before it applied, in order.
void createMonthBefore(kb::Database &db, const QDate &month, const QString &migration);

// One sheet in all six sheet tables with the given values of E_受療者票
// (column name to value); every other column as the save leaves it.
void addSheet(kb::Database &db, const QString &id, const QVariantMap &sheet = {});

} // namespace kb::updater::test

#pragma once

#include "platform/database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace kb::schema {

// The demo practice: institution 1 with its registration and bank data, four
// consenting doctors and the sheets of DemoPatientCount patients (massage and
// acupuncture, home visits at several places, welfare cases, late-elderly,
// workers'-compensation and public-assistance kinds, consent periods ending in
// the next two months and patients turning 65, 70 or 75 in them).
//
// addDemoPractice writes into a month database made by createMonthDatabase:
// `month` is that database's month and `currentMonth` the installation's
// current month, from which the coming consent ends and birthdays are placed,
// so the three demo months tell one story. It also points M_管理 at
// institution 1. Throws kb::DbError on a failed statement (nothing is kept).
void addDemoPractice(kb::Database &monthDb, const QDate &month, const QDate &currentMonth);

// A row given by column name.
using CompleteRow = QList<std::pair<QString, QVariant>>;

// Inserts a row into a table of the month database, giving every column the
// row does not name the empty text or 0 by its declared type, as the programs
// save rows (never Null); a named column with an invalid QVariant stays Null.
// Throws kb::DbError, also for a column the table lacks.
void insertCompleteRow(kb::Database &db, const QString &table, const CompleteRow &row);

inline constexpr int DemoPatientCount = 32;
inline constexpr int DemoInstitutionId = 1;

} // namespace kb::schema

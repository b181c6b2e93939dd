#pragma once

#include <QString>

namespace kb {

struct FeeCalcState;

// Fills state.FrequentMonths with the five most recent earlier months (at most
// 24 back from state.CurrentMonth, never before the month of startDate) in
// which a patient of this name and birth date ("yyyy/mm/dd") was treated on 16
// days or more; the most recent takes slot 4. Months without a database file are
// skipped; each existing one is opened read-only with the password. A month
// database that cannot be opened or read throws DbError, keeping the slots
// found so far.
void FindFrequentVisitMonths(FeeCalcState &state, const QString &dataFolder,
                             const QString &password, const QString &patientName,
                             const QString &birthDate, const QString &startDate);

// The same over the installation's month databases: the data folder of
// appPaths() and the database password setting.
void FindFrequentVisitMonths(FeeCalcState &state, const QString &patientName,
                             const QString &birthDate, const QString &startDate);

} // namespace kb

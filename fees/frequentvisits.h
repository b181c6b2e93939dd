#pragma once

#include <QString>

#include <map>
#include <memory>

namespace kb {

struct FeeCalcState;

// The look-back of FindFrequentVisitMonths for patient after patient: each
// month database it opens stays open, with its prepared query, until the
// finder is destroyed, so a batch reads the schema of every month once. It
// holds no lock between look-ups.
class FrequentVisitFinder
{
public:
    FrequentVisitFinder(const QString &dataFolder, const QString &password);
    ~FrequentVisitFinder();
    FrequentVisitFinder(const FrequentVisitFinder &) = delete;
    FrequentVisitFinder &operator=(const FrequentVisitFinder &) = delete;

    // As FindFrequentVisitMonths below.
    void find(FeeCalcState &state, const QString &patientName, const QString &birthDate,
              const QString &startDate);

private:
    struct Month;
    QString m_dataFolder;
    QString m_password;
    std::map<QString, std::unique_ptr<Month>> m_months; // by file path
};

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

/*
 * Searches backwards through the monthly databases for months in which a patient was treated on 16
 * days or more, and writes their era dates into the state. The finder caches an open database and
 * its prepared query by file path, so later patients reuse them. The free functions wrap a finder
 * that lives for one call, which suits a single patient but would reopen the files for each
 * patient of a batch.
 */
#include "fees/frequentvisits.h"

#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/monthdb.h"
#include "fees/feecalc.h"
#include "platform/database.h"

#include <QDir>
#include <QFileInfo>

namespace kb {

struct FrequentVisitFinder::Month
{
    // Declared before the query so that it is destroyed after it; the statement belongs to this
    // connection.
    Database db;
    Statement query;
};

FrequentVisitFinder::FrequentVisitFinder(const QString &dataFolder, const QString &password)
    : m_dataFolder(dataFolder), m_password(password)
{
}

// Defined here because destroying the map needs the complete Month type.
FrequentVisitFinder::~FrequentVisitFinder() = default;

void FrequentVisitFinder::find(FeeCalcState &state, const QString &patientName, const QString &birthDate,
                               const QString &startDate)
{
    // Cleared before the dates are checked, so an unreadable date leaves no months of an earlier
    // patient.
    for (FrequentMonth &slot : state.FrequentMonths)
        slot = FrequentMonth();

    const QDate current = dateFromStored(state.CurrentMonth.trimmed());
    const QDate start = dateFromStored(startDate.trimmed());
    if (!current.isValid() || !start.isValid())
        return;
    // From 2024/11 to 2025/03 this is 12 + (3 - 11) = 4, and the look-back ends with the start
    // month itself. A start after the current month gives a negative span and no look-up.
    int span = (current.year() - start.year()) * 12 + (current.month() - start.month());
    if (span > 24)
        span = 24;
    const QDate firstOfCurrent(current.year(), current.month(), 1);
    const QDir folder(m_dataFolder);

    int nextSlot = 4;
    for (int i = 1; i <= span && nextSlot >= 0; ++i) {
        const QDate m = firstOfCurrent.addMonths(-i);
        const QString path = folder.filePath(m.toString(QStringLiteral("yyyyMM"))
                                             + QStringLiteral("/ケルボラ.dat"));
        std::unique_ptr<Month> &month = m_months[path];
        if (!month) {
            if (!QFileInfo(path).isFile()) {
                // Removes the empty entry that operator[] has just made; a later look-up checks
                // for the file again.
                m_months.erase(path);
                continue;
            }
            auto opened = std::make_unique<Month>();
            opened->db.open(path, m_password, Database::OpenMode::ReadOnly);
            // Every row of the name is compared with the birth date, so that a
            // namesake listed first does not hide the patient's own row.
            opened->query = opened->db.prepare(QStringLiteral(
                "SELECT 1 FROM [Q_状態記入書・頻回確認（16回以上）] "
                "WHERE 患者名=? AND 生年月日=? AND 実日数>=16 LIMIT 1"));
            // Cached only once both opening and preparing have succeeded. After an exception the
            // entry is still null, and the next look-up tries again.
            month = std::move(opened);
        }
        Statement &st = month->query;
        st.reset();
        st.bindAll(patientName, birthDate);
        const bool found = st.step();
        st.reset(); // no read lock is kept between look-ups
        if (!found)
            continue;
        // Months come newest first and fill slots 4 down to 0; a fifth hit makes nextSlot -1 and
        // ends the loop.
        FrequentMonth &slot = state.FrequentMonths[nextSlot--];
        slot.eraName = FormatEra(m, QStringLiteral("ggg")).value_or(QString());
        slot.eraYear = FormatEra(m, QStringLiteral("e")).value_or(QString());
        slot.month = QString::number(m.month());
    }
}

void FindFrequentVisitMonths(FeeCalcState &state, const QString &dataFolder,
                             const QString &password, const QString &patientName,
                             const QString &birthDate, const QString &startDate)
{
    FrequentVisitFinder(dataFolder, password).find(state, patientName, birthDate, startDate);
}

void FindFrequentVisitMonths(FeeCalcState &state, const QString &patientName,
                             const QString &birthDate, const QString &startDate)
{
    FindFrequentVisitMonths(state, appPaths().DataFolder, databasePassword(), patientName, birthDate,
                            startDate);
}

} // namespace kb

#include "fees/frequentvisits.h"

#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/monthdb.h"
#include "fees/feecalc.h"
#include "platform/database.h"

#include <QDir>
#include <QFileInfo>

namespace kb {

void FindFrequentVisitMonths(FeeCalcState &state, const QString &dataFolder,
                             const QString &password, const QString &patientName,
                             const QString &birthDate, const QString &startDate)
{
    for (FrequentMonth &slot : state.FrequentMonths)
        slot = FrequentMonth();

    const QDate current = dateFromStored(state.CurrentMonth.trimmed());
    const QDate start = dateFromStored(startDate.trimmed());
    if (!current.isValid() || !start.isValid())
        return;
    int span = (current.year() - start.year()) * 12 + (current.month() - start.month());
    if (span > 24)
        span = 24;
    const QDate firstOfCurrent(current.year(), current.month(), 1);
    const QDir folder(dataFolder);

    int nextSlot = 4;
    for (int i = 1; i <= span && nextSlot >= 0; ++i) {
        const QDate m = firstOfCurrent.addMonths(-i);
        const QString path = folder.filePath(m.toString(QStringLiteral("yyyyMM"))
                                             + QStringLiteral("/ケルボラ.dat"));
        if (!QFileInfo(path).isFile())
            continue;
        Database db;
        db.open(path, password, Database::OpenMode::ReadOnly);
        // Every row of the name is compared with the birth date, so that a
        // namesake listed first does not hide the patient's own row.
        Statement st = db.prepare(QStringLiteral(
            "SELECT 1 FROM [Q_状態記入書・頻回確認（16回以上）] "
            "WHERE 患者名=? AND 生年月日=? AND 実日数>=16 LIMIT 1"));
        st.bindAll(patientName, birthDate);
        if (!st.step())
            continue;
        FrequentMonth &slot = state.FrequentMonths[nextSlot--];
        slot.eraName = FormatEra(m, QStringLiteral("ggg")).value_or(QString());
        slot.eraYear = FormatEra(m, QStringLiteral("e")).value_or(QString());
        slot.month = QString::number(m.month());
    }
}

void FindFrequentVisitMonths(FeeCalcState &state, const QString &patientName,
                             const QString &birthDate, const QString &startDate)
{
    FindFrequentVisitMonths(state, appPaths().DataFolder, databasePassword(), patientName, birthDate,
                            startDate);
}

} // namespace kb

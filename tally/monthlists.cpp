/*
 * Works out which months a report run visits and which months the start-month list offers, both by
 * checking names below the data folder against the current month. The visit list goes by folder
 * names alone, while the start-month table opens the database of each folder in range and takes
 * the date stored there. Labels for that table are formatted separately, one date at a time.
 */
#include "tally/monthlists.h"

#include "common/eradate.h"
#include "common/monthdb.h"
#include "platform/database.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kb::tally {

QStringList visitMonthFolders(const QString &dataFolder, const QDate &currentMonth)
{
    QStringList months{currentMonth.toString(QStringLiteral("yyyyMM"))};
    const QDir data(dataFolder);
    for (int k = 1; k <= 8; ++k) {
        const QString name = currentMonth.addMonths(-k).toString(QStringLiteral("yyyyMM"));
        if (QFileInfo::exists(data.filePath(name)))
            months << name;
    }
    return months;
}

QList<QDate> startMonthTable(const QString &dataFolder, const QDate &currentMonth)
{
    const QString hi = currentMonth.toString(QStringLiteral("yyyyMM"));
    const QString lo = currentMonth.addMonths(-12).toString(QStringLiteral("yyyyMM"));
    QList<QDate> months;
    const QDir data(dataFolder);
    const QStringList names =
        data.entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        // Six-digit yyyyMM names sort as text in date order, so plain comparisons bound the range:
        // for a current month of 202403, lo is 202303 and the names 202304 to 202403 pass.
        if (!isMonthFolderName(name) || !(name > lo) || name > hi)
            continue;
        Database db;
        if (!db.tryOpen(monthDatabasePathIn(data.path() + QLatin1Char('/'), name), databasePassword(),
                        Database::OpenMode::ReadOnly))
            continue;
        try {
            Statement st = db.prepare(QStringLiteral("SELECT [月度] FROM [M_管理]"));
            if (st.step() && st.date(0).isValid())
                months << st.date(0);
        } catch (const DbError &) {
            // A database without a readable control row offers no start month.
        }
    }
    // The folder names arrive sorted, but the dates come out of the databases, so the order is set
    // here from the dates themselves.
    std::sort(months.begin(), months.end(), std::greater<QDate>());
    return months;
}

QString startMonthLabel(const QDate &month)
{
    const QString format = month.month() >= 10 ? QStringLiteral("ee年 m月分") : QStringLiteral("ee年 \u3000m月分");
    return FormatEra(month, format).value_or(QString());
}

} // namespace kb::tally

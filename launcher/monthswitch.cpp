/*
 * Finds the months that can be switched to and makes one of them current. buildMonthSwitchList()
 * collects the nearby month folders in the work table W_月度切替 and reads the display list from it;
 * findMonthChoice() later turns a label back into a month using the same rows, so it depends on
 * that call. applyMonthChoice() then updates the state and the INI file.
 */
#include "launcher/monthswitch.h"

#include "common/apppaths.h"
#include "launcher/monthfolders.h"
#include "platform/profileini.h"

namespace kb::launcher {

namespace {

// The month of a folder's database, when the institution is known there.
std::optional<QDate> readMonthOf(const LauncherState &state, const MonthFolder &folder)
{
    Database monthDb;
    if (!openMonthFolder(monthDb, state, folder.name))
        return std::nullopt;
    try {
        // A month whose database does not list the current institution is left out.
        if (!monthDb.scalar(QStringLiteral("SELECT [施術者名] FROM [M_機関] WHERE [機関ID]=?"),
                            state.institutionNumber()))
            return std::nullopt;
        Statement st = monthDb.prepare(QStringLiteral("SELECT [月度] FROM [M_管理]"));
        if (!st.step() || !st.date(0).isValid())
            return std::nullopt;
        return st.date(0);
    } catch (const DbError &) {
        // A damaged month is simply not offered.
        return std::nullopt;
    }
}

} // namespace

// Rebuilds the work table from the folders on disk, then returns the labels from newest to oldest
// with the current month preselected.
MonthList buildMonthSwitchList(const LauncherState &state, Database &workDb)
{
    const QDate current = state.month();
    // Five months back and six ahead: for April 2024 the limits are 202311 and 202410, both
    // included.
    const qint64 lower = leadingNumber(current.addMonths(-5).toString(QStringLiteral("yyyyMM")));
    const qint64 upper = leadingNumber(current.addMonths(6).toString(QStringLiteral("yyyyMM")));

    workDb.exec(QStringLiteral("DELETE FROM [W_月度切替]"));
    Statement insert = workDb.prepare(QStringLiteral("INSERT INTO [W_月度切替] VALUES(?,?,?)"));
    for (const MonthFolder &folder : listMonthFolders(state.dataFolder)) {
        // Tested before the database is opened; folders without a leading number count as 0 and
        // drop out here.
        if (folder.number < lower || folder.number > upper)
            continue;
        const std::optional<QDate> month = readMonthOf(state, folder);
        if (!month)
            continue;
        // The one prepared statement serves all rows and must be reset before it is bound again.
        insert.reset();
        insert.bindAll(*month, month->toString(QStringLiteral("yyyyMM")), monthSwitchLabel(*month));
        insert.exec();
    }

    MonthList list;
    {
        // Ascending order with the limit picks the six months nearest to the current one; the
        // reversal below puts the newest first. From April 2024 that reads October down to May.
        Statement later = workDb.prepare(QStringLiteral(
            "SELECT [和暦月度] FROM [W_月度切替] WHERE [ﾌｫﾙﾀﾞ名]>? ORDER BY [月度] LIMIT 6"));
        later.bind(1, state.currentMonthFolder);
        QStringList labels;
        while (later.step())
            labels.append(later.text(0));
        for (auto it = labels.crbegin(); it != labels.crend(); ++it)
            list.labels.append(*it);
    }
    {
        // Continues downwards from the current month, which <= includes. Comparing the names as
        // text works because yyyyMM has a fixed width.
        Statement earlier = workDb.prepare(QStringLiteral(
            "SELECT [和暦月度] FROM [W_月度切替] WHERE [ﾌｫﾙﾀﾞ名]<=? ORDER BY [月度] DESC LIMIT 6"));
        earlier.bind(1, state.currentMonthFolder);
        while (earlier.step())
            list.labels.append(earlier.text(0));
    }
    // If the current month has no row, preselected keeps its initial value.
    if (const auto current = workDb.scalar(
            QStringLiteral("SELECT [和暦月度] FROM [W_月度切替] WHERE [ﾌｫﾙﾀﾞ名]=?"), state.currentMonthFolder))
        list.preselected = int(list.labels.indexOf(current->toString()));
    return list;
}

// Takes the first row with this label, or returns nothing when there is none.
std::optional<MonthChoice> findMonthChoice(Database &workDb, const QString &label)
{
    Statement st = workDb.prepare(
        QStringLiteral("SELECT [月度],[ﾌｫﾙﾀﾞ名] FROM [W_月度切替] WHERE [和暦月度]=?"));
    st.bind(1, label);
    if (!st.step())
        return std::nullopt;
    return MonthChoice{st.date(0), st.text(1)};
}

bool applyMonthChoice(LauncherState &state, const MonthChoice &choice)
{
    // The state changes before the file is written and is not restored on failure, so after false
    // it is ahead of the INI file.
    state.currentMonthFolder = choice.folderName;
    state.currentMonth = monthText(choice.month);
    const bool written = ini::writeProfileString(QStringLiteral("DATASOURCE"), QStringLiteral("NAME"),
                                                 state.currentMonthFolder, state.envIniPath);
    LastIniResult = written ? 1 : 0;
    return written;
}

} // namespace kb::launcher

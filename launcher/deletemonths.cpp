/*
 * Finds the month folders old enough to delete, moves a chosen range of them to the trash and
 * words the result. The number in a folder's name decides whether it is old enough, while the date
 * in its own database gives its label, its place in the list and whether it falls in the chosen
 * range. A DbError from the work database reaches the caller; one from a month's database only
 * skips that folder.
 */
#include "launcher/deletemonths.h"

#include "launcher/monthfolders.h"

#include <algorithm>

namespace kb::launcher {

QList<OldMonth> buildDeleteMonthList(const LauncherState &state, Database &workDb)
{
    // The limit itself is still offered: for a current month of 2025-06 it is 202005, so folder
    // 202005 is listed and 202006 is not.
    const qint64 limit = leadingNumber(state.month().addMonths(-61).toString(QStringLiteral("yyyyMM")));
    workDb.exec(QStringLiteral("DELETE FROM [W_月度切替]"));
    Statement insert = workDb.prepare(QStringLiteral("INSERT INTO [W_月度切替] VALUES(?,?,?)"));

    QList<OldMonth> months;
    for (const MonthFolder &folder : listMonthFolders(state.dataFolder)) {
        // A folder without a month number (such as a backup folder) is no month:
        // it is never offered for deletion.
        if (folder.number == 0 || folder.number > limit)
            continue;
        Database monthDb;
        if (!openMonthFolder(monthDb, state, folder.name))
            continue;
        QDate month;
        try {
            Statement st = monthDb.prepare(QStringLiteral("SELECT [月度] FROM [M_管理]"));
            if (st.step())
                month = st.date(0);
        } catch (const DbError &) {
            continue;
        }
        if (!month.isValid())
            continue;
        const QString label = deleteMonthLabel(month);
        // One prepared statement serves all rows, so it is reset before the next values are bound.
        insert.reset();
        insert.bindAll(month, month.toString(QStringLiteral("yyyyMM")), label);
        insert.exec();
        months.append({month, folder.name, folder.path, label});
    }
    // Folders with the same month date keep the order in which they were listed.
    std::stable_sort(months.begin(), months.end(),
                     [](const OldMonth &a, const OldMonth &b) { return a.month < b.month; });
    return months;
}

DeleteOutcome deleteMonthsUpTo(const QList<OldMonth> &months, const QString &label, const TrashMover &mover)
{
    DeleteOutcome outcome;
    const auto chosen = std::find_if(months.cbegin(), months.cend(),
                                     [&](const OldMonth &m) { return m.label == label; });
    if (chosen == months.cend())
        return outcome;
    for (const OldMonth &m : months) {
        // Comparing dates makes the result independent of the list's order. With 2018-03, 2018-04
        // and 2018-05 listed and 2018-04 chosen, the first two are moved.
        if (m.month > chosen->month)
            continue;
        QString error;
        if (mover(m.folderPath, &error)) {
            ++outcome.moved;
        } else {
            outcome.failed.append(m.folderName);
            // A failure that gives no reason leaves this empty, so the next reason given is kept
            // instead.
            if (outcome.firstError.isEmpty())
                outcome.firstError = error;
        }
    }
    return outcome;
}

QString deleteCompletionText(const DeleteOutcome &outcome)
{
    QString text = QString::number(outcome.moved) + QStringLiteral("件の月度データが削除されました。");
    if (!outcome.failed.isEmpty()) {
        text += QStringLiteral("\r\n%1件の月度データは「ごみ箱」に移動できなかったため、削除していません。")
                    .arg(outcome.failed.size());
        if (!outcome.firstError.isEmpty())
            text += QStringLiteral("\r\n【エラー内容】\r\n") + outcome.firstError;
    }
    return text;
}

} // namespace kb::launcher

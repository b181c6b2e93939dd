/*
 * Builds the issue list of the patients chosen for batch printing and previews it. buildIssueList
 * writes one work-table row for each flagged sheet, notes the patients without treatment days, and
 * looks those up in the previous month's database to mark the ones treated there. The rows are
 * committed before the previous month is opened, so a missing or unreadable month costs the marks
 * and not the list. printIssueList runs this as the fill step of a print and looks at its outcome
 * afterwards.
 */
#include "batch/issuelist.h"

#include "batch/printerrors.h"
#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "printdata/documentrequest.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printreport.h"
#include "report/printworktables.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>

namespace kb::batch {

namespace {

// The treatment days of one sheet of the previous month, under the institution.
QString previousDaysQuery()
{
    // Adds up 62 columns, 施術1 to 施術31 and 施術B1 to 施術B31. IFNULL is needed because a single NULL
    // would make the entire sum NULL.
    QStringList days;
    for (int d = 1; d <= 31; ++d)
        days << QStringLiteral("IFNULL(t.[施術%1],0)+IFNULL(t.[施術B%1],0)").arg(d);
    return QStringLiteral("SELECT %1 FROM [E_受療者票] e INNER JOIN [E_受療者票（施術）] t ON e.患者ID = t.患者ID "
                          "WHERE e.患者ID=? AND e.機関ID=?")
        .arg(days.join(QLatin1Char('+')));
}

// The untreated patients of the list that had treatment days in the previous
// month's database. Throws DbError.
QStringList treatedLastMonth(const QString &folder, const QStringList &untreated, qint64 institutionId)
{
    Database previous;
    // Opened read-only, so that the check cannot alter last month's data.
    openMonthDatabase(previous, folder, Database::OpenMode::ReadOnly);
    Statement st = previous.prepare(previousDaysQuery());
    QStringList found;
    for (const QString &id : untreated) {
        st.reset();
        st.bindAll(id, institutionId);
        bool treated = false;
        // One row with a nonzero sum is enough. A patient without a row last month leaves treated
        // false and is not marked.
        while (st.step())
            treated = treated || st.integer(0) != 0;
        if (treated)
            found << id;
    }
    return found;
}

} // namespace

QString previousMonthFolder(const QString &processingMonth)
{
    // left(10) drops a time part behind the date. A day the earlier month lacks does no harm, as
    // addMonths falls back to its last day: 2024/03/31 gives 202402. Text that is no date gives an
    // empty name, which buildIssueList treats like a missing folder.
    const QDate month = QDate::fromString(processingMonth.left(10), QStringLiteral("yyyy/MM/dd"));
    return month.isValid() ? month.addMonths(-1).toString(QStringLiteral("yyyyMM")) : QString();
}

IssueListBuild buildIssueList(Database &monthDb, Database &workDb, const QString &processingMonth,
                              qint64 institutionId, const std::function<void(const QString &)> &progress)
{
    const auto show = [&progress](const QString &t) {
        if (progress)
            progress(t);
    };
    IssueListBuild result;
    QStringList untreated;
    {
        // Clearing and refilling belong to one transaction, so a failure in between does not leave
        // an empty or half-filled list.
        WriteTransaction tx(workDb);
        show(QStringLiteral("※※　ワークテーブル クリア中　※※"));
        workDb.exec(QStringLiteral("DELETE FROM [R_一括出力一覧表]"));
        show(QStringLiteral("※※　患者データ抽出中　※※"));
        Statement insert = workDb.prepare(QStringLiteral(
            "INSERT INTO [R_一括出力一覧表] (患者ID, 患者名, ﾌﾘｶﾞﾅ, 施術種別, 性別, 続柄, 保険種別ｺｰﾄﾞ, 保険種別名, "
            "まる福種別, 実日数, 施術FLG, 未来院FLG) VALUES (?,?,?,?,?,?,?,?,?,?,?,0)"));
        Statement st = monthDb.prepare(QStringLiteral(
            "SELECT 患者ID, 患者名, ﾌﾘｶﾞﾅ, 施術種別, 性別, 続柄, 保険種別ｺｰﾄﾞ, 保険種別名, まる福種別, 実日数 "
            "FROM [Q_一括出力（施術録_表面）] WHERE 一括出力FLG=1"));
        while (st.step()) {
            // The day count fills 実日数 and also decides 施術FLG: 5 days give 1, 0 days give 0 and put
            // the patient on the untreated list. 未来院FLG starts at 0 in each row and is raised by
            // the update further down.
            const qint64 days = st.integer(9);
            insert.reset();
            insert.bindAll(st.text(0), st.text(1), st.text(2), st.integer(3), st.integer(4), st.text(5),
                           st.text(6), st.text(7), st.integer(8), days, days == 0 ? 0 : 1);
            insert.exec();
            if (days == 0)
                untreated << st.text(0);
            ++result.rows;
        }
        tx.commit();
    }

    show(QStringLiteral("※※　未来院患者　確認中　※※"));
    const QString folder = previousMonthFolder(processingMonth);
    // The folder name is joined on directly, so DataFolder has to end with a separator.
    if (folder.isEmpty() || !QFileInfo(appPaths().DataFolder + folder).isDir()) {
        result.previous = PreviousMonthCheck::NoFolder;
        return result;
    }
    QStringList marked;
    // Only the reading of the previous month is caught here. An error on this month's or the work
    // database passes on to the caller and stops the print.
    try {
        marked = treatedLastMonth(folder, untreated, institutionId);
    } catch (const DbError &e) {
        result.previous = PreviousMonthCheck::Unreadable;
        result.error = e.message();
        return result;
    }
    // A second transaction, so that the marks are set together or not at all. With no patient
    // found it changes nothing.
    WriteTransaction tx(workDb);
    execForEach(workDb, QStringLiteral("UPDATE [R_一括出力一覧表] SET 未来院FLG=1 WHERE 患者ID=?"), marked);
    tx.commit();
    result.previous = PreviousMonthCheck::Checked;
    return result;
}

bool printIssueList(BatchValues &values, QWidget *parent, const std::function<void(const QString &)> &progress)
{
    // Declared outside the fill callback because its outcome is needed after preparePrint has
    // returned.
    IssueListBuild build;
    WorkTablePrint print;
    print.linked = values.print.WorkConnection;
    print.fill = [&](Database &work) {
        build = buildIssueList(*values.print.MonthConnection, work, values.CurrentMonth(),
                               values.CurrentInstitutionId.toLongLong(), progress);
    };
    print.report = [&values](Database &) {
        ReportRequest r;
        r.templateName = QStringLiteral("R_一括出力一覧表.rpt");
        r.formulas = {{QStringLiteral("月度"), monthEraText(values.CurrentMonth(), QStringLiteral("ggg e年 m月分"))},
                      {QStringLiteral("施術者名"), values.CurrentInstitution().施術者名.trimmed()}};
        r.output = ReportOutput::Preview;
        r.title = QStringLiteral("発行一覧表");
        r.fileName = practiceDocumentFileName(r.title, values.monthDate());
        r.window = QRect(10, 10, 1000, 730);
        r.zoom = 1;
        nameValueOwners(r, values.print);
        return r;
    };
    print.status = progress;
    PreparedPrint prepared;
    if (!runCatchingPrintErrors(printFailureLead(), parent, [&] { prepared = preparePrint(print); }))
        return false;
    // The notice waits until the print is prepared, so a database failure shows its own message
    // without this one. A missing folder is passed over in silence.
    if (build.previous == PreviousMonthCheck::Unreadable) {
        MessageService::show(QStringLiteral("前月のデータを読み込めませんでした。未来院の確認をせずに表示します。\r\n"
                                            "【エラー内容】")
                                 + build.error,
                             QStringLiteral("発行一覧表"), MsgIcon::Exclamation, MsgButtons::Ok, 1, parent);
    }
    return showPrint(prepared, parent);
}

} // namespace kb::batch

#include "tally/reportrun.h"

#include "common/eradate.h"
#include "platform/messageservice.h"
#include "platform/waitcursor.h"
#include "report/printworktables.h"

#include <optional>

namespace kb::tally {

namespace {

void emptyTables(Database &workDb, const QStringList &ownTables)
{
    // Table names come from the report's own definition, never from input.
    for (const QString &table : ownTables)
        workDb.execScript(QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(table)));
}

} // namespace

QString tallyFailureText(const TallyError &error)
{
    QString text = QStringLiteral("エラーが発生しました。集計処理を中断します。\r\n");
    QStringList where;
    if (!error.monthFolder().isEmpty())
        where << QStringLiteral("【月度】") + error.monthFolder();
    if (!error.patientId().isEmpty())
        where << QStringLiteral("【患者ID】") + error.patientId();
    if (!where.isEmpty())
        text += where.join(QStringLiteral("　")) + QStringLiteral("\r\n");
    return text + QStringLiteral("【エラー内容】\r\n") + error.message();
}

QString claimMonthText(const TallySettings &settings)
{
    return FormatEra(settings.CurrentMonth, QStringLiteral("ggg e年 m月分")).value_or(QString());
}

QList<QPair<QString, QVariant>> commonFormulas(const TallySettings &settings)
{
    return {{QStringLiteral("月度"), claimMonthText(settings)}, {QStringLiteral("施術者名"), settings.施術者名.trimmed()}};
}

ReportRunResult runTallyReport(const TallySettings &settings, Database &workDb, const TallyReport &report,
                               const ProgressFn &progress, QWidget *parent, TallyTimings *timings)
{
    const ProgressFn status = progress ? progress : ProgressFn([](const QString &) {});
    bool hasRows = false;
    PreparedReport prepared;
    try {
        // The tally rows and the report's table are this run's own: filled in,
        // and read from, a copy of the work tables that no other program sees
        // and whose writes hold no write lock of a file another program uses.
        const WaitCursor wait;
        status(QStringLiteral("※※　ワークテーブル クリア中　※※"));
        std::optional<PrintWorkTables> tables;
        try {
            tables.emplace(workDb);
            emptyTables(tables->work(), QStringList{QStringLiteral("W_集計表")} + report.ownTables);
        } catch (const DbError &e) {
            throw TallyError(QString(), QString(), e.message());
        }
        Database &work = tables->work();
        if (report.connectingStatus)
            status(QStringLiteral("※※　データベース接続中　※※"));
        {
            TallyRun run(settings, work, status);
            for (const QString &folder : report.monthFolders)
                run.visitMonth(folder, report.mode);
            run.finish();
            if (timings)
                *timings = run.timings();
        }
        status(QStringLiteral("※※　印刷データ 集計中　※※"));
        try {
            if (report.build)
                report.build(work, status);
            hasRows = work.scalar(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdentifier(report.checkedTable)))
                          .has_value();
            if (hasRows) {
                ReportRequest request = report.request;
                request.output = ReportOutput::Preview;
                prepared = tables->prepare(request);
            }
        } catch (const DbError &e) {
            throw TallyError(settings.CurrentMonthFolder, QString(), e.message());
        }
    } catch (const TallyError &e) {
        status(QString());
        MessageService::show(tallyFailureText(e), QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1,
                             parent);
        return ReportRunResult::Failed;
    }

    if (!hasRows) {
        status(QString());
        MessageService::show(QStringLiteral("該当するデータはありません。"), QStringLiteral("該当データなし"),
                             MsgIcon::Critical, MsgButtons::Ok, 1, parent);
        return ReportRunResult::NoData;
    }
    status(QStringLiteral("※※　レポート 準備中　※※"));
    const bool shown = ShowReport(prepared, parent);
    status(QString());
    return shown ? ReportRunResult::Previewed : ReportRunResult::Failed;
}

} // namespace kb::tally

#include "tally/reportrun.h"

#include "common/eradate.h"
#include "common/institutionboxes.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"

namespace kb::tally {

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

QHash<QString, QStringList> tallyCodeLists()
{
    return {{QStringLiteral("施術種別"), {}}, {QStringLiteral("本人・家族"), {}}};
}

ReportRequest::RowOwner insurerRowOwner(const QString &numberColumn, const QString &keptIn)
{
    // Every value of an insurer's row is its patients' cards', or the
    // claim-target master's.
    return {numberColumn, nullptr, QStringLiteral("保険者名"), QStringLiteral("保険者："),
            [keptIn](const QString &, const QString &) { return keptIn; }};
}

QString claimMonthText(const TallySettings &settings)
{
    return FormatEra(settings.CurrentMonth, QStringLiteral("ggg e年 m月分")).value_or(QString());
}

QList<QPair<QString, QVariant>> commonFormulas(const TallySettings &settings)
{
    return {{QStringLiteral("月度"), claimMonthText(settings)}, {QStringLiteral("施術者名"), settings.施術者名.trimmed()}};
}

ReportRequest tallyPreviewRequest(const TallySettings &settings, const TallyReport &report)
{
    ReportRequest request = report.request;
    request.output = ReportOutput::Preview;
    // Every list is the current month's unless it names its months itself.
    if (request.fileName.isEmpty())
        request.fileName = practiceDocumentFileName(request.title, settings.CurrentMonth);
    // A value a list cannot print is named with the owner of its row: the
    // patient, unless the report names another (the insurer of a list of
    // insurers); the totals, whose rows are nobody's, name the page.
    if (request.rowOwner.column.isEmpty())
        request.rowOwner = listedPatientOwner();
    // The institution's values its formulas give (施術所名, 機関番号, ...)
    // are mended in 施設届出, whoever's row they print beside.
    request.keeper = [settings](const QString &name, const QString &value, char32_t character) {
        const QHash<QString, QString> stored = {
            {QStringLiteral("機関ｺｰﾄﾞ"), settings.機関ｺｰﾄﾞ}, {QStringLiteral("登録記号番号"), settings.登録記号番号},
            {QStringLiteral("施術者名"), settings.施術者名}, {QStringLiteral("施術所名"), settings.施術所名},
            {QStringLiteral("所在地"), settings.所在地},     {QStringLiteral("電話番号"), settings.電話番号},
            {QStringLiteral("支部"), settings.支部},         {QStringLiteral("地区"), settings.地区},
        };
        return institutionBoxOf(
            QString::number(settings.機関ID), [&stored](const QString &column) { return stored.value(column); }, name,
            value, character);
    };
    request.codeLists = tallyCodeLists();
    return request;
}

ReportRunResult runTallyReport(const TallySettings &settings, Database &workDb, const TallyReport &report,
                               const ProgressFn &progress, QWidget *parent, TallyTimings *timings)
{
    const ProgressFn status = progress ? progress : ProgressFn([](const QString &) {});
    // The tally rows and the report's table are this run's own: filled in,
    // and read from, work tables that no other program sees and whose writes
    // hold no write lock of a file another program uses. They are empty when
    // the run begins, so the step that empties them has nothing left to do
    // but say so.
    WorkTablePrint print;
    print.linked = &workDb;
    print.fill = [&](Database &work) {
        status(QStringLiteral("※※　ワークテーブル クリア中　※※"));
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
        } catch (const DbError &e) {
            throw TallyError(settings.CurrentMonthFolder, QString(), e.message());
        }
    };
    print.checkedTable = report.checkedTable;
    print.noData = {QStringLiteral("該当するデータはありません。"), QStringLiteral("該当データなし"), MsgIcon::Critical};
    print.report = [&report, &settings](Database &) { return tallyPreviewRequest(settings, report); };
    print.status = status;
    PreparedPrint prepared;
    try {
        try {
            prepared = preparePrint(print);
        } catch (const DbError &e) {
            throw TallyError(QString(), QString(), e.message());
        }
    } catch (const TallyError &e) {
        MessageService::show(tallyFailureText(e), QStringLiteral("エラー"), MsgIcon::Critical, MsgButtons::Ok, 1,
                             parent);
        return ReportRunResult::Failed;
    }
    if (prepared.noData) {
        showPrint(prepared, parent);
        return ReportRunResult::NoData;
    }
    return showPrint(prepared, parent) ? ReportRunResult::Previewed : ReportRunResult::Failed;
}

} // namespace kb::tally

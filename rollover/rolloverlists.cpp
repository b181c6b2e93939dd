#include "rollover/rolloverlists.h"

#include "common/eradate.h"
#include "common/expirylists.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"

namespace kb::rollover {

namespace {

struct ListTexts
{
    QString checking;      // status text while the list is filled
    QString noData;        // the information box when it is empty
    QString noDataTitle;
    QString question;      // the question whether to print it
    QString templateName;
};

ReportRequest listRequest(const ListTexts &texts)
{
    ReportRequest request;
    request.templateName = texts.templateName;
    request.formulas = {{QStringLiteral("出力日付"),
                         FormatEra(QDate::currentDate(), QStringLiteral("ggg e年m月d日")).value_or(QString())}};
    request.output = ReportOutput::Print;
    return request;
}

struct FilledList
{
    int rows = 0;
    PreparedReport report;
};

// Fills one list in work tables of its own and reads its report, so that what
// it prints is this fill whatever another program prints meanwhile.
FilledList fillList(const ListTexts &texts, Database &workDb, const std::function<int(Database &)> &fill)
{
    FilledList list;
    PrintWorkTables tables(workDb);
    list.rows = fill(tables.work());
    if (list.rows > 0)
        list.report = tables.prepare(listRequest(texts));
    return list;
}

// Asks and prints one filled list. Returns what failed, or an empty text.
QString offerList(const ListTexts &texts, const FilledList &list, const ProgressFn &progress, QWidget *parent)
{
    if (list.rows == 0) {
        MessageService::show(texts.noData, texts.noDataTitle, MsgIcon::Information, MsgButtons::Ok, 1, parent);
        return QString();
    }
    if (MessageService::show(texts.question, QStringLiteral("印刷"), MsgIcon::Question, MsgButtons::YesNo, 1, parent)
        != MsgResult::Yes)
        return QString();
    progress(QStringLiteral("※※　レポート 準備中　※※"));
    progress(QStringLiteral("※※　印刷中　※※"));
    if (!ShowReport(list.report, parent))
        return QStringLiteral("%1 を印刷できませんでした。").arg(texts.templateName);
    return QString();
}

} // namespace

QString makeRollOverLists(Database &monthDb, Database &workDb, const QDate &latestMonth, const ProgressFn &progress,
                          const CheckpointFn &checkpoint, QWidget *parent)
{
    const ListTexts consent = {
        QStringLiteral("※※　同意期間 確認中　※※"),
        QStringLiteral("同意期間 期限切れデータはありません"),
        QStringLiteral("印刷データ"),
        QStringLiteral("同意期間 期限切れリストを発行しますか？\r\n発行する時は はい を選択して下さい"),
        QStringLiteral("R_期末繰越（要加療日）.rpt"),
    };
    const ListTexts ages = {
        QStringLiteral("※※　満65歳、満70歳及び満75歳到達者 確認中　※※"),
        QStringLiteral("満65歳、満70歳及び満75歳到達者データはありません"),
        QStringLiteral("印刷"),
        QStringLiteral("満65歳、満70歳及び満75歳到達者リストを発行しますか？\r\n発行する時は  はい を選択して下さい"),
        QStringLiteral("R_期末繰越（満年齢）.rpt"),
    };

    // The roll-over lists cover the patients of every institution.
    progress(consent.checking);
    const FilledList consentList = fillList(consent, workDb, [&](Database &listDb) {
        return fillConsentExpiryList(monthDb, listDb, latestMonth, std::nullopt);
    });
    checkpoint(Checkpoint::ConsentList);
    QString failure = offerList(consent, consentList, progress, parent);
    if (!failure.isEmpty())
        return failure;

    progress(ages.checking);
    const FilledList ageList = fillList(ages, workDb, [&](Database &listDb) {
        return fillAgeMilestoneList(monthDb, listDb, latestMonth, std::nullopt);
    });
    checkpoint(Checkpoint::AgeList);
    return offerList(ages, ageList, progress, parent);
}

} // namespace kb::rollover

#include "rollover/rolloverlists.h"

#include "common/eradate.h"
#include "common/expirylists.h"
#include "platform/messageservice.h"
#include "report/printworktables.h"
#include "report/reportpreview.h"

namespace kb::rollover {

namespace {

struct ListTexts
{
    QString checking;      // status text while the list is filled
    QString noData;        // the information box when it is empty
    QString noDataTitle;
    QString question;      // the question whether to print it
    QString templateName;
    QString tableName;     // the table the list is filled in
    QString title;         // with the month, what its print job is called
};

ReportRequest listRequest(const ListTexts &texts, const QDate &latestMonth)
{
    ReportRequest request;
    request.templateName = texts.templateName;
    // Named as the launcher names the same list, so that a month's list is
    // told from another's in the print queue.
    request.title = texts.title;
    request.fileName = practiceDocumentFileName(texts.title, latestMonth);
    request.formulas = {{QStringLiteral("出力日付"),
                         FormatEra(QDate::currentDate(), QStringLiteral("ggg e年m月d日")).value_or(QString())}};
    request.output = ReportOutput::Print;
    // A value the list cannot print is named with the patient of its row, as
    // the launcher's print of the same list names it.
    request.rowOwner = listedPatientOwner();
    return request;
}

// Fills one list in work tables of its own and reads its report, so that what
// it prints is this fill whatever another program prints meanwhile.
PreparedPrint fillList(const ListTexts &texts, const QDate &latestMonth, Database &workDb,
                       const std::function<void(Database &)> &fill, const ProgressFn &progress)
{
    WorkTablePrint print;
    print.linked = &workDb;
    print.fill = fill;
    print.checkedTable = texts.tableName;
    print.noData = {texts.noData, texts.noDataTitle, MsgIcon::Information};
    print.report = [&texts, &latestMonth](Database &) { return listRequest(texts, latestMonth); };
    print.status = progress;
    print.printing = QStringLiteral("※※　印刷中　※※");
    return preparePrint(print);
}

// Asks and prints one filled list. Returns what failed, or an empty text.
QString offerList(const ListTexts &texts, const PreparedPrint &list, QWidget *parent)
{
    if (list.noData) {
        showPrint(list, parent);
        return QString();
    }
    if (MessageService::show(texts.question, QStringLiteral("印刷"), MsgIcon::Question, MsgButtons::YesNo, 1, parent)
        != MsgResult::Yes)
        return QString();
    if (!showPrint(list, parent))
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
        QStringLiteral("W_期末繰越（同意要加療日）"),
        QString::fromUtf16(ConsentExpiryListTitle),
    };
    const ListTexts ages = {
        QStringLiteral("※※　満65歳、満70歳及び満75歳到達者 確認中　※※"),
        QStringLiteral("満65歳、満70歳及び満75歳到達者データはありません"),
        QStringLiteral("印刷"),
        QStringLiteral("満65歳、満70歳及び満75歳到達者リストを発行しますか？\r\n発行する時は  はい を選択して下さい"),
        QStringLiteral("R_期末繰越（満年齢）.rpt"),
        QStringLiteral("W_期末繰越（満年齢）"),
        QString::fromUtf16(AgeMilestoneListTitle),
    };

    // The roll-over lists cover the patients of every institution.
    progress(consent.checking);
    const PreparedPrint consentList = fillList(
        consent, latestMonth, workDb,
        [&](Database &listDb) { fillConsentExpiryList(monthDb, listDb, latestMonth, std::nullopt); },
        progress);
    checkpoint(Checkpoint::ConsentList);
    QString failure = offerList(consent, consentList, parent);
    if (!failure.isEmpty())
        return failure;

    progress(ages.checking);
    const PreparedPrint ageList = fillList(
        ages, latestMonth, workDb,
        [&](Database &listDb) { fillAgeMilestoneList(monthDb, listDb, latestMonth, std::nullopt); },
        progress);
    checkpoint(Checkpoint::AgeList);
    return offerList(ages, ageList, parent);
}

} // namespace kb::rollover

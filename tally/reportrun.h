#pragma once

#include "report/printreport.h"
#include "tally/tallyrun.h"
#include "tally/tallysettings.h"

#include <QStringList>

#include <functional>

class QWidget;

namespace kb::tally {

// What one report button runs inside the report-run frame.
struct TallyReport
{
    QStringList monthFolders; // the visit order
    int mode = 0;             // PrepareTally's mode
    bool connectingStatus = true; // "データベース接続中" before the visits (not the annual tally)
    // Builds the report's table from W_集計表 (step 4). Throws DbError.
    std::function<void(Database &workDb, const ProgressFn &progress)> build;
    QString checkedTable;     // the table whose rows decide between preview and no-data message
    ReportRequest request;    // template, formulas, title, zoom and margin section of the preview
};

enum class ReportRunResult { Previewed, NoData, Failed };

// The frame every report button follows, as one print (preparePrint) on work
// tables of the run's own, which start empty (`workDb`, the program's own
// connection, only lends them its attached databases): visits the months in
// order with PrepareTally, lets the report build its table, then shows
// "該当するデータはありません。" for an empty table or previews the template.
// The wait cursor shows until then; the status text is cleared at the end in
// every branch.
//
// A failure (a month that cannot be opened or has no control row, a failing
// statement, an unreadable sheet value) shows one message naming the month
// folder and the patient with the engine's text, previews nothing and gives
// Failed; a missing template shows the report engine's own message. What the
// run filled goes with it, whether it succeeded or not, and the window stays
// usable.
ReportRunResult runTallyReport(const TallySettings &settings, Database &workDb, const TallyReport &report,
                               const ProgressFn &progress, QWidget *parent = nullptr,
                               TallyTimings *timings = nullptr);

// The report call a run previews: the report's own, its file named by the
// title and the current month where the report names no months of its own.
ReportRequest tallyPreviewRequest(const TallySettings &settings, const TallyReport &report);

// The text of a run's failure message.
QString tallyFailureText(const TallyError &error);

// The coded values the tallies print as one of the texts of their codes:
// 施術種別 (マッサージ, 鍼灸) and 本人・家族 (本, 家). A code none of a
// list's texts stands for is refused naming the patient of its row.
QHash<QString, QStringList> tallyCodeLists();

// The owner of the rows of a list of insurers, which carry the insurer's
// number in `numberColumn` and its name in 保険者名: a value the list cannot
// print is named with the insurer and where its name is kept ("保険者：390013
// 岬野市（受療者票の保険証の[保険者名]）"), since the rows are no patient's.
ReportRequest::RowOwner insurerRowOwner(const QString &numberColumn, const QString &keptIn);

// The current month as "ggg e年 m月分" (the templates' 月度 and 集計月度).
QString claimMonthText(const TallySettings &settings);

// The formula values several reports share: 月度 (claimMonthText) and
// 施術者名 (trimmed).
QList<QPair<QString, QVariant>> commonFormulas(const TallySettings &settings);

} // namespace kb::tally

#pragma once

#include "batch/batchvalues.h"
#include "batch/sheetcounts.h"
#include "report/printreport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace kb::batch {

// Which M_様式設定 column decides a group's data-only form and gives its
// formula 保険制度.
enum class GroupStyle {
    None,          // no data-only form; 保険制度 empty
    Welfare,       // the column まる福
    InsuranceKind, // the 保険制度 of the group's insurance kind in M_保険種別
};

// Work data a group builds for itself, beside the shared data of every run.
enum class GroupData { None, VisitBreakdown, ConditionStatement, Copayment };

// One of the 17 document groups of a batch run, as data: what its report is
// given and what is built for it. batchGroups() holds them in screen order;
// the preview visits them from the last to the first, the direct print from
// the first to the last.
struct BatchGroup
{
    DocumentGroup group = DocumentGroup::RecordFront;
    QString templateBase;   // the file name without the old-style suffix and ".rpt"
    bool oldStyle = false;  // takes the run's old-style suffix
    GroupStyle style = GroupStyle::None;
    int insuranceKind = 0;  // 1..7 for the claim groups
    QString marginSection;  // section of 印字位置.INI; "" sets no margins
    QString previewTitle;   // without the old-style suffix (title() adds it)
    std::optional<std::pair<qint16, qint16>> welfareKinds; // まる福種別S/E this group sets
    bool receiptPaper = false;  // A4 landscape when M_様式設定.領収書 is 1
    QString promptLine;         // first line of the direct print's paper prompt
    GroupData ownData = GroupData::None;

    const DocumentGroupInfo &info() const { return documentGroups()[std::size_t(group)]; }
    // The template's file name with the run's suffix.
    QString templateFile(const QString &oldStyleSuffix) const;
    // The group's document name (preview title, PDF and print job): with the
    // run's suffix wherever the template takes it, as 個別印刷 and the sheet
    // name theirs, so that an old form is never saved under the new form's name.
    QString title(const QString &oldStyleSuffix) const;
};

// The 17 groups in screen order.
const std::array<BatchGroup, DocumentGroupCount> &batchGroups();

// The values one run carries from group to group; none outlives the run.
struct BatchRunValues
{
    QString oldStyleSuffix; // fixed at the start of the run
    QString styleColumn;    // the current group's form-style column
    qint16 まる福種別S = 0;   // set by the welfare groups, kept for the later ones
    qint16 まる福種別E = 0;
    int paperFlag = 0;      // M_様式設定.領収書 while the statement group prints
    QStringList conditionStatements; // the patients whose condition statements print
    bool visitBreakdownBuilt = false; // both breakdowns read the rows one build makes
};

// The 19 formula values every group's template is offered, in order.
QList<QPair<QString, QVariant>> groupFormulas(const BatchValues &values, const BatchRunValues &run);

// The report call of one group: template (data-only when dataOnlySwitch is
// not 0), formulas, margins, paper and, for a preview, title, window and zoom.
ReportRequest groupReportRequest(const BatchValues &values, const BatchGroup &group, const BatchRunValues &run,
                                 ReportOutput output, int dataOnlySwitch);

// The style column of a group. A claim group whose kind has no M_保険種別 row
// takes its own family text, never the column of the group before it. Throws DbError.
QString groupStyleColumn(const BatchValues &values, const BatchGroup &group);

// Half-width digits as full-width ones ("12枚" gives "１２枚").
QString fullWidthDigits(const QString &text);
// The paper prompt of the direct print for a group whose count label reads countCaption.
QString paperPromptText(const BatchGroup &group, const QString &countCaption);

// What a run asks of the batch window.
struct BatchRunWindow
{
    std::function<bool(DocumentGroup)> isTicked;
    std::function<QString(DocumentGroup)> countCaption;
    std::function<void(const QString &)> showProgress;
    QWidget *parent = nullptr;
    // The batch patients that need a condition statement, as the window's
    // last recount found them.
    QStringList conditionStatements;
    // Whether the run is to stop (the program is closing): asked before each
    // group, after the events the last preview let through.
    std::function<bool()> cancelled;
};

enum class BatchRunEnd {
    NothingTicked, // the message, nothing built
    Completed,     // every ticked group previewed or asked for
    Cancelled,     // Cancel at a paper prompt, or the program closing
    Failed,        // a build or a report failed; its one message was shown
    Refused,       // a batch patient's sheet holds a value no document of it can
                   // print as stored, or a ticked old claim or welfare form has no
                   // line for a fee of the month; the message was shown before any
                   // group was read
};

// Both runs show or print every ticked group or none: a stored value that no
// document can print as it stands is named, with its patient, before the
// first group is shown or its first page goes to the printer. A sheet's
// charged value (chargedValueRefusal) is looked at before anything is built;
// then the shared data are built and every ticked group is built and read in
// the run's order, so that a value a group's form cannot print whole (the
// report's refusal, naming the patient) ends the run with nothing shown or
// printed. A failing builder or report shows one message and ends the run the
// same way. A run asked to stop (`cancelled`) ends before its next group,
// silently, in the direct print too.

// The batch preview of the button プレビュー: the shared data of every batch
// patient, the ticked groups from 17 down to 1, each read with its own data,
// then their previews in that order.
BatchRunEnd runBatchPreview(BatchValues &values, const BatchRunWindow &window);

// The direct print of 印刷開始: the shared data and every ticked group read
// from 1 to 17, then each group after its paper prompt (Yes prints it on the
// default printer, No skips it, Cancel ends the run silently). The welfare
// pair follows the answers: a group after a welfare group answered No is read
// again with the pair the answers left. A group that could not be printed
// ends the run.
BatchRunEnd runBatchPrint(BatchValues &values, const BatchRunWindow &window);

} // namespace kb::batch

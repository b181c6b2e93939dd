#include "batch/batchrun.h"

#include "batch/printerrors.h"
#include "common/step.h"
#include "common/progressscope.h"
#include "fees/copaymentstatement.h"
#include "platform/database.h"
#include "platform/messageservice.h"
#include "platform/statementwatch.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/documentdata.h"
#include "printdata/documentrequest.h"
#include "printdata/oldformcheck.h"
#include "printdata/printdatacontext.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "printdata/sheetvaluecheck.h"
#include "report/printworktables.h"
#include "report/reportdata.h"
#include "report/reportpreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

namespace kb::batch {

namespace {

BatchGroup group(DocumentGroup g, const char *templ, const char *margins, const char *title, const char *prompt)
{
    BatchGroup b;
    b.group = g;
    b.templateBase = QString::fromUtf8(templ);
    b.marginSection = QString::fromUtf8(margins);
    b.previewTitle = QString::fromUtf8(title);
    b.promptLine = QString::fromUtf8(prompt);
    return b;
}

BatchGroup welfare(DocumentGroup g, const char *title, const char *prompt, qint16 from, qint16 to)
{
    BatchGroup b = group(g, "R_まる福", "まる福", title, prompt);
    b.oldStyle = true;
    b.style = GroupStyle::Welfare;
    b.welfareKinds = std::make_pair(from, to);
    return b;
}

BatchGroup claim(DocumentGroup g, int kind, const char *title, const char *prompt)
{
    BatchGroup b = group(g, "R_レセプト", "レセプト", title, prompt);
    b.oldStyle = true;
    b.style = GroupStyle::InsuranceKind;
    b.insuranceKind = kind;
    return b;
}

BatchGroup withData(BatchGroup b, GroupData data)
{
    b.ownData = data;
    return b;
}

std::array<BatchGroup, DocumentGroupCount> makeGroups()
{
    using G = DocumentGroup;
    BatchGroup statement = withData(group(G::Copayment, "R_一部負担金明細書", "一部負担金明細書", "一部負担金明細書",
                                          "一部負担金明細書の印刷を開始します。"),
                                    GroupData::Copayment);
    statement.oldStyle = true;
    statement.receiptPaper = true;
    return {
        group(G::RecordFront, "R_施術録（表面）", "施術録(表面)", "施術録(表面)", "施術録（表面）の印刷を開始します。"),
        group(G::RecordBack, "R_施術録（裏面）", "施術録(裏面)", "施術録(裏面)", "施術録（裏面）の印刷を開始します。"),
        welfare(G::Welfare, "まる福", "まる福の印刷を開始します。", 2, 5),
        welfare(G::WelfareElderly, "まる福（後期高齢者）", "まる福（後期高齢者）の印刷を開始します。", 1, 1),
        withData(group(G::VisitBreakdown, "R_往療内訳表", "", "往療内訳表", "往療内訳表の印刷を開始します。"),
                 GroupData::VisitBreakdown),
        withData(group(G::VisitBreakdownWelfare, "R_往療内訳表（まる福）", "", "往療内訳表（まる福）",
                       "往療内訳表（まる福）の印刷を開始します。"),
                 GroupData::VisitBreakdown),
        withData(group(G::ConditionStatement, "R_状態記入書", "状態記入書", "状態記入書", "状態記入書の印刷を開始します。"),
                 GroupData::ConditionStatement),
        claim(G::Claim老人保健, 1, "後期高齢者", "後期高齢者レセプトの印刷を開始します。"),
        claim(G::Claim国民健保, 2, "国民健保", "国民健保レセプトの印刷を開始します。"),
        claim(G::Claim退職者, 3, "退職者", "退職者レセプトの印刷を開始します。"),
        claim(G::Claim市町村共済, 4, "市町村共済", "市町村共済レセプトの印刷を開始します。"),
        claim(G::Claim健康保険協, 5, "健康保険・協", "健康保険（協）レセプトの印刷を開始します。"),
        claim(G::Claim健康保険組, 6, "健康保険・組", "健康保険（組）レセプトの印刷を開始します。"),
        claim(G::Claim共済組合, 7, "共済組合", "共済組合レセプトの印刷を開始します。"),
        group(G::TreatmentReport, "R_施術報告書", "施術報告書", "施術報告書", "施術報告書の印刷を開始します。"),
        group(G::TreatmentReportWelfare, "R_施術報告書（まる福）", "施術報告書", "施術報告書（まる福）",
              "施術報告書（まる福）の印刷を開始します。"),
        statement,
    };
}

// The three builders every run starts with, for all batch patients.
void buildSharedData(BatchValues &values)
{
    const QString all;
    BuildRecordFrontData(values.print, all);
    BuildClaimData(values.print, all);
    BuildRecordBackData(values.print, all);
}

void buildGroupData(BatchValues &values, const BatchGroup &g, BatchRunValues &run)
{
    switch (g.ownData) {
    case GroupData::VisitBreakdown:
        // Nothing a run builds after the breakdown changes its rows.
        if (!run.visitBreakdownBuilt)
            BuildVisitBreakdownData(values.print, QString());
        run.visitBreakdownBuilt = true;
        break;
    case GroupData::ConditionStatement:
        // The patients of the window's last recount, listed where the
        // statement's view reads them.
        runPrintBuild(values.print, [&run](PrintBuild &build) {
            build.emptyTables({"W_一括出力・状態記入書"});
            for (const QString &id : std::as_const(run.conditionStatements))
                build.insertRow(QStringLiteral("W_一括出力・状態記入書"), {id});
        });
        BuildConditionReportData(values.print, QString());
        break;
    case GroupData::Copayment:
        BuildCopaymentStatement(values.print.FeeState, *values.print.WorkConnection, 0, 0);
        run.paperFlag = receiptPaperSwitch(*values.print.WorkConnection);
        break;
    case GroupData::None:
        break;
    }
}

// The group's values as its row gives them: the style column (read afresh for
// every group) and the welfare pair of a welfare group.
void setGroupValues(const BatchValues &values, const BatchGroup &g, BatchRunValues &run)
{
    run.styleColumn = groupStyleColumn(values, g);
    if (g.welfareKinds) {
        run.まる福種別S = g.welfareKinds->first;
        run.まる福種別E = g.welfareKinds->second;
    }
}

// The group's template with the run's values, read now from the run's own
// work tables for a preview or a print, said on the window's status line.
PreparedReport prepareGroupReport(const BatchValues &values, const BatchGroup &g, const BatchRunValues &run,
                                  ReportOutput output, const BatchRunWindow &window,
                                  const std::shared_ptr<ReportReads> &reads)
{
    const int dataOnly = formStyleSwitch(*values.print.WorkConnection, run.styleColumn);
    ReportRequest request = groupReportRequest(values, g, run, output, dataOnly);
    request.status = window.showProgress;
    request.reads = reads;
    return PrepareReport(request);
}

// The longest a preview run takes events between two groups.
constexpr int PendingEventsMs = 100;

// Previews or prints a prepared group. False when the report engine failed
// (its message has been shown).
bool showGroupReport(const PreparedReport &report, ReportOutput output, const BatchRunWindow &window)
{
    // The status line was cleared when the group had been read.
    bool ok = false;
    {
        ProgressScope printing(window.showProgress);
        if (output == ReportOutput::Print)
            printing(QStringLiteral("※※　印刷中　※※"));
        ok = ShowReport(report, window.parent);
    }
    // The window shown draws, and what came meanwhile is taken: until nothing
    // is left, so that a close that comes in steps (a quit request is read
    // from its socket, then handed on) stops the run before the next group.
    // The previews shown are done, and take the user's input; the windows of
    // the run do not.
    if (ok && output == ReportOutput::Preview) {
        takeStepEvents({PendingEventsMs,
                        [](const QWidget *w) { return qobject_cast<const ReportPreview *>(w) != nullptr; }});
    }
    return ok;
}

// The group's own data (unless `built` already), its values and its report,
// under the wait cursor; `reads` keeps the tables of a template for the
// run's next group of it.
PreparedReport prepareGroup(BatchValues &values, const BatchGroup &g, BatchRunValues &run, ReportOutput output,
                            const BatchRunWindow &window, bool built = false,
                            const std::shared_ptr<ReportReads> &reads = {})
{
    const ProgressScope preparing(window.showProgress, ProgressScope::Cursor::Busy);
    if (!built)
        buildGroupData(values, g, run);
    setGroupValues(values, g, run);
    return prepareGroupReport(values, g, run, output, window, reads);
}

bool stopped(const BatchRunWindow &window)
{
    return window.cancelled && window.cancelled();
}

// The shared data of a large practice take seconds to build, and a group
// most of one to build and read, all inside the handler of the button. For
// as long as a run uses them, the engine calls back on the run's connections
// every thousand steps of a statement: every TakeEveryMs the program
// takes what came meanwhile, so that a close is held as it comes, not when
// the data are done (the user's clicks and keys are held for the run's end,
// or for the next pass that lets the previews shown so far take theirs);
// and once the run is to stop, the
// statement under way is interrupted, so that the run ends at once.
class RunRequests
{
public:
    RunRequests(const BatchRunWindow &window, std::initializer_list<Database *> connections)
        : m_window(window)
        , m_watch(connections, StepsBetweenLooks, [this] { return look(); })
    {
    }
    RunRequests(const RunRequests &) = delete;
    RunRequests &operator=(const RunRequests &) = delete;

private:
    static constexpr int StepsBetweenLooks = 1000;
    static constexpr int TakeEveryMs = 50;

    bool look()
    {
        // Nothing taken here may use the connection the engine called from;
        // a statement run by what is taken looks no further. What came
        // before the run began is taken at its first look.
        if (!m_taking && (!m_since.isValid() || m_since.elapsed() >= TakeEveryMs)) {
            m_taking = true;
            takeStepEvents({StepTakeAllMs, {}});
            m_taking = false;
            m_since.restart();
        }
        return stopped(m_window);
    }

    const BatchRunWindow &m_window;
    QElapsedTimer m_since;
    bool m_taking = false;
    StatementWatch m_watch; // last: it calls look() until it goes
};

// The ticked claim and welfare groups on the old forms in a month that has
// the new ones: the patients of their rows charged a home visit, told in one
// message before any group prints. Throws DbError.
std::optional<PrintMessage> oldFormRefusal(const BatchValues &values, const BatchRunWindow &window)
{
    if (!oldFormInNewFormMonth(values.ﾚｾﾌﾟﾄ様式, values.CurrentMonth()))
        return std::nullopt;
    QStringList patients;
    bool claims = false;
    bool welfare = false;
    for (const BatchGroup &g : batchGroups()) {
        if (g.style == GroupStyle::None || !window.isTicked(g.group))
            continue;
        ClaimRowSelection rows;
        if (g.welfareKinds)
            rows.welfareKinds = std::make_pair(int(g.welfareKinds->first), int(g.welfareKinds->second));
        else
            rows.保険制度 = groupStyleColumn(values, g);
        const QStringList found = patientsWithVisitFees(*values.print.WorkConnection, rows);
        if (found.isEmpty())
            continue;
        (g.style == GroupStyle::Welfare ? welfare : claims) = true;
        for (const QString &p : found) {
            if (!patients.contains(p))
                patients << p;
        }
    }
    if (patients.isEmpty())
        return std::nullopt;
    patients.sort();
    const QString form = claims && welfare ? QStringLiteral("レセプト・まる福")
                         : claims          ? QStringLiteral("レセプト")
                                           : QStringLiteral("まる福");
    return visitFeesOffOldFormMessage(form, patients, QStringLiteral("連続印刷"));
}

bool anyTicked(const BatchRunWindow &window)
{
    for (const BatchGroup &g : batchGroups()) {
        if (window.isTicked(g.group))
            return true;
    }
    return false;
}

} // namespace

QString BatchGroup::templateFile(const QString &oldStyleSuffix) const
{
    return templateBase + (oldStyle ? oldStyleSuffix : QString()) + QStringLiteral(".rpt");
}

QString BatchGroup::title(const QString &oldStyleSuffix) const
{
    return previewTitle + (oldStyle ? oldStyleSuffix : QString());
}

const std::array<BatchGroup, DocumentGroupCount> &batchGroups()
{
    static const std::array<BatchGroup, DocumentGroupCount> groups = makeGroups();
    return groups;
}

QList<QPair<QString, QVariant>> groupFormulas(const BatchValues &values, const BatchRunValues &run)
{
    const QString &month = values.CurrentMonth();
    const InstitutionValues &inst = values.CurrentInstitution();
    const QString monthText = QString::number(monthNumber(month));
    const QString label = monthEraText(month, QStringLiteral("ggg e年 m月分"));
    return institutionFormulas(inst) + QList<QPair<QString, QVariant>>{
        {QStringLiteral("月度"), label},
        {QStringLiteral("月数"), double(monthNumber(month))},
        {QStringLiteral("月"), monthText},
        {QStringLiteral("保険制度"), run.styleColumn},
        {QStringLiteral("月度（年号）"), monthEraText(month, QStringLiteral("ggg"))},
        {QStringLiteral("月度（年）"), monthEraText(month, QStringLiteral("e"))},
        {QStringLiteral("月度（月）"), monthText},
        {QStringLiteral("まる福種別S"), QVariant::fromValue<qint16>(run.まる福種別S)},
        {QStringLiteral("まる福種別E"), QVariant::fromValue<qint16>(run.まる福種別E)},
        {QStringLiteral("往療月度"), label},
        {QStringLiteral("出張専門FLG"), inst.保健所登録区分 == 1 ? QStringLiteral("○") : QString()},
        {QStringLiteral("印刷形式"), QVariant::fromValue<qint16>(0)},
        {QStringLiteral("医師名の印字"), QVariant::fromValue<qint16>(0)},
        {QStringLiteral("状態月度"), monthEraText(month, QStringLiteral("（ggg e年 m月分）"))},
    };
}

ReportRequest groupReportRequest(const BatchValues &values, const BatchGroup &group, const BatchRunValues &run,
                                 ReportOutput output, int dataOnlySwitch)
{
    ReportRequest r;
    r.templateName = group.templateFile(run.oldStyleSuffix);
    r.dataOnly = dataOnlySwitch != 0;
    r.formulas = groupFormulas(values, run);
    r.marginSection = group.marginSection;
    r.marginKeys = ReportMarginKeys::All;
    r.paper = run.paperFlag == 1 ? ReportPaper::A4Landscape : ReportPaper::Template;
    r.output = output;
    FormChoice choice;
    choice.dataOnly = r.dataOnly;
    const QString title = group.title(run.oldStyleSuffix);
    r.fileName = practiceDocumentFileName(formChoiceName(title, choice), values.monthDate());
    if (output == ReportOutput::Preview) {
        r.title = title;
        r.window = QRect(10, 10, 1000, 730);
        r.zoom = 1;
    }
    r.workDatabase = values.print.WorkConnection;
    if (values.print.MonthConnection)
        nameValueOwners(r, values.print);
    return r;
}

QString groupStyleColumn(const BatchValues &values, const BatchGroup &group)
{
    switch (group.style) {
    case GroupStyle::None:
        return QString();
    case GroupStyle::Welfare:
        return QStringLiteral("まる福");
    case GroupStyle::InsuranceKind:
        return insuranceSystemOf(*values.print.MonthConnection, group.insuranceKind)
            .value_or(group.info().insuranceSystem);
    }
    return QString();
}

QString fullWidthDigits(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'0' && c <= u'9')
            c = QChar(char16_t(0xFF10 + (c.unicode() - u'0')));
    }
    return out;
}

QString paperPromptText(const BatchGroup &group, const QString &countCaption)
{
    return group.promptLine + QStringLiteral("\r\n用紙を 【") + fullWidthDigits(countCaption)
        + QStringLiteral("】 セットして下さい。\r\n\r\n[はい]で印刷、[いいえ]で中止、[キャンセル]で全中止します");
}

namespace {

// What both runs share: the selection test, then the run's own work tables
// (nothing another program prints can reach them, and the run holds no write
// lock of a file another program uses), the check of the batch patients'
// stored sheets, the shared data, the old-style suffix and the old-form
// check; then `visitGroups` builds and reads the groups and shows or prints
// them with the run's own values, whose work connection is those tables. A
// failing build or read ends the run with one message.
template<typename VisitGroups>
BatchRunEnd runBatch(BatchValues &values, const BatchRunWindow &window, VisitGroups &&visitGroups)
{
    if (!anyTicked(window)) {
        MessageService::show(QStringLiteral("印刷する用紙が選択されていません。確認してください。"),
                             QStringLiteral("連続印刷"), MsgIcon::Critical, MsgButtons::Ok, 1, window.parent);
        return BatchRunEnd::NothingTicked;
    }
    // The window's status line is the run's: empty again once the run ends,
    // however it ends, whatever its builders wrote there.
    ProgressScope progress(window.showProgress, ProgressScope::Cursor::Normal, ProgressScope::Parts::Direct);
    BatchRunEnd end = BatchRunEnd::Failed;
    runCatchingPrintErrors(QStringLiteral("エラーが発生しました。連続印刷を中断します。"), window.parent, [&] {
        try {
            PrintWorkTables tables(values.print.WorkConnection);
            BatchValues own = values;
            own.print.WorkConnection = &tables.work();
            const RunRequests requests(window, {own.print.MonthConnection, own.print.WorkConnection});
            const auto refuse = [&](const PrintMessage &refused) {
                MessageService::show(refused.text, refused.title, refused.icon, MsgButtons::Ok, 1, window.parent);
                end = BatchRunEnd::Refused;
            };
            // A sheet value no document of it can print as stored refuses
            // the run before anything is built, naming the patient.
            std::optional<PrintMessage> refused;
            {
                const ProgressScope building(window.showProgress, ProgressScope::Cursor::Busy);
                refused = storedSheetRefusal(*own.print.MonthConnection, PatientSelection{});
                if (!refused)
                    buildSharedData(own);
            }
            if (refused) {
                refuse(*refused);
                return;
            }
            BatchRunValues run;
            run.conditionStatements = window.conditionStatements;
            run.oldStyleSuffix = oldStyleSuffix(own.ﾚｾﾌﾟﾄ様式, own.CurrentMonth());
            if (const std::optional<PrintMessage> oldForm = oldFormRefusal(own, window))
                refuse(*oldForm);
            else
                end = visitGroups(own, run);
        } catch (const DbError &e) {
            // The statement a close stopped ends the run silently; any other
            // failure is told as one, close or not.
            if (!wasInterrupted(e) || !stopped(window))
                throw;
            end = BatchRunEnd::Cancelled;
        }
    });
    return end;
}

QList<const BatchGroup *> groupOrder(bool reversed)
{
    QList<const BatchGroup *> order;
    for (const BatchGroup &g : batchGroups())
        order.append(&g);
    if (reversed)
        std::reverse(order.begin(), order.end());
    return order;
}

} // namespace

namespace {

// A ticked group read for the run, with the run's values it was read with.
struct ReadGroup
{
    const BatchGroup *group = nullptr;
    PreparedReport report;
    BatchRunValues values;
};

// Every ticked group of the run, in the run's order, each with its own data
// and values, read before any is shown or printed: a batch shows or prints
// all its groups or none. A group whose report cannot be read whole (a value
// its form cannot print as stored, named with its patient; a missing
// template) has its message shown, and the run ends with nothing shown or
// printed; nullopt when every group was read. Groups are read as if every
// paper prompt were answered Yes.
std::optional<BatchRunEnd> readTickedGroups(BatchValues &own, BatchRunValues &run, bool reversed, ReportOutput output,
                                            const BatchRunWindow &window, QList<ReadGroup> &read)
{
    // The groups of one template (the seven claims, the two まる福) read and
    // sort its tables once; what was kept goes once every group is read.
    const auto reads = std::make_shared<ReportReads>();
    for (const BatchGroup *g : groupOrder(reversed)) {
        if (stopped(window))
            return BatchRunEnd::Cancelled;
        if (!window.isTicked(g->group))
            continue;
        PreparedReport report = prepareGroup(own, *g, run, output, window, false, reads);
        if (stopped(window))
            return BatchRunEnd::Cancelled;
        if (!report.failure().isEmpty()) {
            ShowReport(report, window.parent);
            return BatchRunEnd::Failed;
        }
        read.append({g, std::move(report), run});
        if (g->receiptPaper)
            run.paperFlag = 0;
    }
    return std::nullopt;
}

} // namespace

BatchRunEnd runBatchPreview(BatchValues &values, const BatchRunWindow &window)
{
    return runBatch(values, window, [&](BatchValues &own, BatchRunValues &run) {
        QList<ReadGroup> read;
        if (const std::optional<BatchRunEnd> end =
                readTickedGroups(own, run, true, ReportOutput::Preview, window, read))
            return *end;
        for (const ReadGroup &g : std::as_const(read)) {
            if (stopped(window))
                return BatchRunEnd::Cancelled;
            if (!showGroupReport(g.report, ReportOutput::Preview, window))
                return BatchRunEnd::Failed;
        }
        return BatchRunEnd::Completed;
    });
}

BatchRunEnd runBatchPrint(BatchValues &values, const BatchRunWindow &window)
{
    return runBatch(values, window, [&](BatchValues &own, BatchRunValues &run) {
        QList<ReadGroup> read;
        if (const std::optional<BatchRunEnd> end = readTickedGroups(own, run, false, ReportOutput::Print, window, read))
            return *end;
        // The welfare pair as the answers set it: only a welfare group
        // answered Yes sets it, for the groups after it.
        std::pair<qint16, qint16> answered;
        for (ReadGroup &g : read) {
            if (stopped(window))
                return BatchRunEnd::Cancelled;
            const MsgResult answer =
                MessageService::show(paperPromptText(*g.group, window.countCaption(g.group->group)),
                                     QStringLiteral("印刷開始"), MsgIcon::Information, MsgButtons::YesNoCancel, 1,
                                     window.parent);
            if (answer == MsgResult::Cancel)
                return BatchRunEnd::Cancelled;
            if (answer != MsgResult::Yes)
                continue;
            if (g.group->welfareKinds)
                answered = *g.group->welfareKinds;
            // A group read with a pair that a No before it left unset is read
            // again with the pair the answers give, from the data it built.
            if (std::make_pair(g.values.まる福種別S, g.values.まる福種別E) != answered) {
                std::tie(g.values.まる福種別S, g.values.まる福種別E) = answered;
                g.report = prepareGroup(own, *g.group, g.values, ReportOutput::Print, window, true);
            }
            // The group's report is let go of once printed, before the next prompt.
            const PreparedReport report = std::exchange(g.report, PreparedReport());
            if (stopped(window))
                return BatchRunEnd::Cancelled;
            if (!showGroupReport(report, ReportOutput::Print, window))
                return BatchRunEnd::Failed;
        }
        return BatchRunEnd::Completed;
    });
}

} // namespace kb::batch

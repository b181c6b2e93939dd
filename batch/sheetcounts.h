#pragma once

#include "platform/database.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace kb::batch {

// The 17 document groups of a batch, in the order the recount ticks them and
// the window lists them.
enum class DocumentGroup {
    RecordFront,            // 施術録（表面）
    RecordBack,             // 施術録（裏面）
    Welfare,                // まる障: welfare kinds other than late elderly
    WelfareElderly,         // まる福（後期高齢）
    VisitBreakdown,         // 往療内訳表 (months up to 2024/09)
    VisitBreakdownWelfare,  // 往療内訳表（ま福障） (months up to 2024/09)
    ConditionStatement,     // 状態記入書
    Claim老人保健,
    Claim国民健保,
    Claim退職者,
    Claim市町村共済,
    Claim健康保険協,
    Claim健康保険組,
    Claim共済組合,
    TreatmentReport,        // 施術報告書
    TreatmentReportWelfare, // 施術報告書（ま福障）
    Copayment,              // 一部負担金明細書
};
inline constexpr int DocumentGroupCount = 17;

struct DocumentGroupInfo
{
    DocumentGroup group;
    QString checkBox;   // objectName of its check box
    QString caption;    // the check box's caption
    QString countLabel; // objectName of its count label
    QString insuranceSystem; // 保険制度 of a claim group; empty for the others
};

// The 17 groups in order.
const std::array<DocumentGroupInfo, DocumentGroupCount> &documentGroups();

// The sheets the batch would print for each group.
struct SheetCounts
{
    int batchTreated = 0; // batch patients with treatment days (the record front's count)
    std::array<int, DocumentGroupCount> byGroup{};
    // The batch patients that need a condition statement, in 患者ID order:
    // the condition-statement group prints exactly these.
    QStringList conditionStatements;

    int operator[](DocumentGroup g) const { return byGroup[std::size_t(g)]; }
    int &operator[](DocumentGroup g) { return byGroup[std::size_t(g)]; }
};

// The text of a count label: "12枚", or "" for no sheet.
QString countLabelText(int count);
// The number a count label begins with (0 for an empty or foreign text).
int countFromLabel(const QString &text);

// The first-visit window of the condition-statement rule for a month M (its
// first day): Y = M minus one year, E = the last day of Y's month, both as
// "yyyy/mm/dd" texts as the view's 初療年月日 is written.
struct ConditionWindow
{
    QString Y;
    QString E;
};
ConditionWindow conditionWindow(const QDate &month);

// The condition-statement rule: the patients who need a condition statement
// this month, in 患者ID order. Needed when the first visit lies before Y and
// the month has at least 16 treatment days, or when it lies within Y's month
// and at least 16 of the days from the first-visit day to 31 are treatment
// days. With a patient ID, that sheet alone is tested, batch flag or not;
// without, every sheet of the current institution with 一括出力FLG = 1.
// Every value is bound. Throws DbError.
QStringList conditionStatementPatients(Database &monthDb, const QDate &month,
                                       const std::optional<QString> &patientId = std::nullopt);
bool needsConditionStatement(Database &monthDb, const QDate &month, const QString &patientId);

// The recount: every group's count from Q_一括出力（件数確認） of the current
// institution, and the batch patients that need a condition statement.
// It only reads the month database: the work database, which another
// program may be writing, is left to the batch run (which lists these
// patients in W_一括出力・状態記入書 when it builds their statements).
// progress receives each step's status text; the last one stays for the
// caller to clear. The breakdown groups are counted only for months up to
// 2024/09. Throws DbError.
SheetCounts recountSheets(Database &monthDb, const QDate &month,
                          const std::function<void(const QString &)> &progress = {});

// Sets (on) or clears the batch flag of every sheet of the institution, with
// or without treatment days, in one transaction of the month database. Throws
// DbError after rolling back: then no sheet has changed.
void setBatchFlags(Database &monthDb, qint64 institutionId, bool on);

} // namespace kb::batch

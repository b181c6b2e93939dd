#pragma once

#include "fees/feecalc.h"
#include "platform/database.h"
#include "platform/money.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <utility>

namespace kb {

// The current institution as the batch program reads it from Q_施術者 at
// start-up; a Null text column reads as "", a Null number as 0.
struct InstitutionValues
{
    QString 機関ｺｰﾄﾞ;
    QString 施術所名;
    QString 施術者名;
    QString 郵便番号;
    QString 所在地;
    QString 電話番号;
    QString 会社名1;
    QString 会社名2;
    QString 登録記号番号;
    QString 免許番号鍼;
    QString 免許番号灸;
    QString 免許番号ﾏｯｻｰｼﾞ;
    Money 施術報告書交付料;
    int 往療基準距離 = 0;
    int 保健所登録区分 = 0; // 1 = the practitioner works from home
    int 最大距離 = 0;
    int 年号ｺｰﾄﾞ = 0;
};

// What the print-data builders read of their host program: the values its
// start-up read, its two connections, its status panel and the answers of its
// window. The batch program fills it once at start-up; tests fill it directly.
struct PrintDataContext
{
    QString CurrentMonth;                      // "yyyy/mm/dd", the first day of the month
    InstitutionValues CurrentInstitution;
    std::array<QString, 9> PractitionerNames;  // 0 施術者名, 1..8 往療施術者名1..8
    int ApplicantNamePrint = 0;                // [申請者名] PRINT
    int WelfareClinicNamePrint = 0;            // [まる福施術所名] PRINT
    int MonthRoundingMode = 2;                 // [保険請求端数処理] MONTH
    int DayRoundingMode = 2;                   // [保険請求端数処理] DAY

    Database *MonthConnection = nullptr;
    Database *WorkConnection = nullptr;
    // The folder of the month databases (Data/), where the condition
    // statement looks back; empty means the installation's, appPaths().
    QString DataFolder;

    // Panel 1 of the status bar: each progress text, and "" when a builder ends.
    std::function<void(const QString &)> showProgress;
    // Whether 「領収日」を印字しない is ticked (the receipt builder asks for every row).
    std::function<bool()> omitReceiptDate;

    // The fee calculation's state, left as the last patient of the last build had it.
    FeeCalcState FeeState;

    // What the claim rows hold under a name that prints another of the
    // sheet's values on some rows, as the claim builders copied it: by
    // 患者ID, the printed name and the name of the value it holds there
    // ("（老保）市町村名" holds "保険者名" outside the elderly scheme). The
    // refusal of such a value names the box it came from
    // (patientRowOwner). Shared by the copies of the context, so that a print
    // whose tables a copy built names what those tables hold.
    std::shared_ptr<QHash<QString, QList<std::pair<QString, QString>>>> HeldOnClaimRows =
        std::make_shared<QHash<QString, QList<std::pair<QString, QString>>>>();

    // The work connection; throws DbError when there is none.
    Database &work() const;

    // Reads CurrentMonth (from 月度 as a date), CurrentInstitution and
    // PractitionerNames from Q_施術者 on the month connection. False, with
    // nothing changed, when the view has no row. Throws DbError.
    bool readInstitution();
};

// The patients a builder works on: one patient for a non-empty ID, otherwise
// every patient marked for batch printing who has a treated day this month
// (一括出力FLG = 1 and 実日数 > 0). The view must have those columns.
struct PatientSelection
{
    QString patientId;
    bool isBatch() const { return patientId.isEmpty(); }
};

// "SELECT <columns> FROM [view]" on the month database for the selection,
// ordered by 患者ID; the patient ID is bound, never spliced.
Statement selectPatients(Database &month, const QString &view, const QString &columns,
                         const PatientSelection &selection);

// One run of a builder. Every builder runs inside one work-database
// transaction and one read transaction on the month database: its rows
// appear all at once when it ends, and a failure leaves the work tables as
// they were. Construct it, do the work, call commit(); leaving the scope
// without commit() rolls back. The status panel is cleared either way. A
// print runs its builders on a context of its own whose WorkConnection is the
// print's own work tables (preparePrint), so no other program sees or waits
// for its rows.
class PrintBuild
{
public:
    explicit PrintBuild(PrintDataContext &ctx);
    ~PrintBuild();
    PrintBuild(const PrintBuild &) = delete;
    PrintBuild &operator=(const PrintBuild &) = delete;

    PrintDataContext &context() { return m_ctx; }
    Database &month() { return *m_ctx.MonthConnection; }
    Database &work() { return *m_ctx.WorkConnection; }

    void progress(const QString &text);
    // DELETE FROM each table, in the order given.
    void emptyTables(std::initializer_list<const char *> tables);
    // selectPatients on the build's month database.
    Statement selectPatients(const QString &view, const QString &columns,
                             const PatientSelection &selection);
    // "INSERT INTO [table] VALUES(?,…)" with `columns` parameters, on the
    // work database: the positional insert of a report work table.
    Statement prepareInsert(const QString &table, int columns);
    // One positional row of bound values.
    void insertRow(const QString &table, const QVariantList &values);
    void commit();

private:
    PrintDataContext &m_ctx;
    std::optional<ReadTransaction> m_monthRead;
    std::optional<WriteTransaction> m_workWrite;
};

// Runs one builder body inside a PrintBuild. Any failure (a database error, an
// amount beyond the money range) rolls the build back and reaches the caller
// as one DbError carrying the text for the "【エラー内容】" box.
void runPrintBuild(PrintDataContext &ctx, const std::function<void(PrintBuild &)> &body);

// The columns of a statement's result by name, looked up once for the many
// rows a build reads (the first column of a name wins, as in the views).
class RowColumns
{
public:
    RowColumns() = default;
    explicit RowColumns(const Statement &st);
    bool isEmpty() const { return m_index.isEmpty(); }
    // The column's index; an unknown name throws DbError.
    int operator[](const QString &name) const;

private:
    QHash<QString, int> m_index;
};

// The day-of-month and western texts of the month the context works in.
QDate currentMonthDate(const PrintDataContext &ctx);

// The folder of the month databases the condition statement looks back in:
// the context's DataFolder, or the installation's when that is empty.
QString monthDataFolder(const PrintDataContext &ctx);

} // namespace kb

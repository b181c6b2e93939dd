/*
 * Gives the print-data builders their common frame: the month's institution values, one
 * transaction on each of the two databases, and name-based access to result columns. The context
 * has to be filled before a build starts, because the PrintBuild constructor copies the month,
 * rounding modes and institution values into the shared fee state. runPrintBuild then constructs
 * the build, runs the builder's body on it and commits; a body that throws never reaches the
 * commit, so the transaction guards undo its rows.
 */
#include "printdata/printdatacontext.h"

#include "common/apppaths.h"
#include "common/monthdb.h"

#include <QDate>

namespace kb {

bool PrintDataContext::readInstitution()
{
    Statement st = MonthConnection->prepare(QStringLiteral("SELECT * FROM [Q_施術者]"));
    if (!st.step())
        return false;
    const QDate month = st.date(QStringLiteral("月度"));
    // A 月度 that is no valid date leaves CurrentMonth empty, so the other values are still read.
    CurrentMonth = month.isValid() ? month.toString(QStringLiteral("yyyy/MM/dd")) : QString();
    InstitutionValues &v = CurrentInstitution;
    v.機関ｺｰﾄﾞ = st.text(QStringLiteral("機関ｺｰﾄﾞ"));
    v.施術所名 = st.text(QStringLiteral("施術所名"));
    v.施術者名 = st.text(QStringLiteral("施術者名"));
    v.郵便番号 = st.text(QStringLiteral("郵便番号"));
    v.所在地 = st.text(QStringLiteral("所在地"));
    v.電話番号 = st.text(QStringLiteral("電話番号"));
    v.会社名1 = st.text(QStringLiteral("会社名1"));
    v.会社名2 = st.text(QStringLiteral("会社名2"));
    v.登録記号番号 = st.text(QStringLiteral("登録記号番号"));
    v.免許番号鍼 = st.text(QStringLiteral("免許番号（鍼）"));
    v.免許番号灸 = st.text(QStringLiteral("免許番号（灸）"));
    v.免許番号ﾏｯｻｰｼﾞ = st.text(QStringLiteral("免許番号（ﾏｯｻｰｼﾞ）"));
    v.施術報告書交付料 = st.money(QStringLiteral("施術報告書交付料"));
    v.往療基準距離 = controlWholeKm(st.value(QStringLiteral("往療基準距離")));
    v.保健所登録区分 = int(st.integer(QStringLiteral("保健所登録区分")));
    v.最大距離 = controlWholeKm(st.value(QStringLiteral("最大距離")));
    v.年号ｺｰﾄﾞ = int(st.integer(QStringLiteral("年号ｺｰﾄﾞ")));
    PractitionerNames[0] = v.施術者名;
    for (int i = 1; i <= 8; ++i)
        PractitionerNames[std::size_t(i)] = st.text(QStringLiteral("往療施術者名%1").arg(i));
    return true;
}

Database &PrintDataContext::work() const
{
    if (!WorkConnection)
        throw DbError(QStringLiteral("データベースが開かれていません。"));
    return *WorkConnection;
}

PrintBuild::PrintBuild(PrintDataContext &ctx) : m_ctx(ctx)
{
    if (!ctx.MonthConnection || !ctx.WorkConnection)
        throw DbError(QStringLiteral("データベースが開かれていません。"));
    // A caller that holds its own transaction of the kind keeps it; the build
    // joins it.
    m_monthRead.emplace(month());
    // If this second transaction cannot begin, the constructor throws and ~PrintBuild does not
    // run, but the month guard is already a built member and is still destroyed.
    m_workWrite.emplace(work());

    // The fee settings of the host program, for every patient of the build.
    FeeCalcState &s = ctx.FeeState;
    // Copied once per build: a later change to the context's month, rounding or institution does
    // not reach FeeState until the next build.
    s.CurrentMonth = ctx.CurrentMonth;
    s.MonthRoundingMode = ctx.MonthRoundingMode;
    s.DayRoundingMode = ctx.DayRoundingMode;
    s.往療基準距離 = ctx.CurrentInstitution.往療基準距離;
    s.ReportFeeUnit = ctx.CurrentInstitution.施術報告書交付料;
}

// The body runs before the members are destroyed, so the panel is cleared first; then the work
// guard goes, and the month guard after it.
PrintBuild::~PrintBuild()
{
    // Rolls back when commit() was not reached (the transaction guards do it).
    if (m_ctx.showProgress)
        m_ctx.showProgress(QString());
}

void PrintBuild::progress(const QString &text)
{
    if (m_ctx.showProgress)
        m_ctx.showProgress(text);
}

// The names are spliced into the SQL, since a table name cannot be a bound parameter; pass only
// fixed names from the code.
void PrintBuild::emptyTables(std::initializer_list<const char *> tables)
{
    for (const char *table : tables)
        work().execScript(QStringLiteral("DELETE FROM [%1]").arg(QString::fromUtf8(table)));
}

Statement selectPatients(Database &month, const QString &view, const QString &columns,
                         const PatientSelection &selection)
{
    QString sql = QStringLiteral("SELECT %1 FROM [%2]").arg(columns, view);
    if (selection.isBatch()) {
        sql += QStringLiteral(" WHERE (一括出力FLG=1) AND (実日数>0) ORDER BY 患者ID");
        return month.prepare(sql);
    }
    // A single patient is taken by ID alone: neither 一括出力FLG nor 実日数 is looked at, so a patient
    // without a treated day is still selected.
    Statement st = month.prepare(sql + QStringLiteral(" WHERE 患者ID=?"));
    st.bind(1, selection.patientId);
    return st;
}

Statement PrintBuild::selectPatients(const QString &view, const QString &columns,
                                     const PatientSelection &selection)
{
    return kb::selectPatients(month(), view, columns, selection);
}

Statement PrintBuild::prepareInsert(const QString &table, int columns)
{
    return kb::prepareInsert(work(), table, columns);
}

// Prepares a new statement on each call. For many rows, keep one from prepareInsert and reset it
// between rows.
void PrintBuild::insertRow(const QString &table, const QVariantList &values)
{
    Statement st = prepareInsert(table, int(values.size()));
    for (int i = 0; i < values.size(); ++i)
        st.bind(i + 1, values.at(i));
    st.exec();
}

// The work rows are committed before the month's read ends. If that commit throws, both guards are
// still set and the destructor cleans them up; after a success both are empty, so a second call
// does nothing.
void PrintBuild::commit()
{
    if (m_workWrite)
        m_workWrite->commit();
    m_workWrite.reset();
    if (m_monthRead)
        m_monthRead->rollback(); // read only: nothing to keep
    m_monthRead.reset();
}

void runPrintBuild(PrintDataContext &ctx, const std::function<void(PrintBuild &)> &body)
{
    try {
        // The build lives inside the try block, so it is already rolled back and the panel cleared
        // when a handler below runs.
        PrintBuild build(ctx);
        body(build);
        build.commit();
    } catch (const DbError &) {
        throw;
    } catch (const FeeCalcError &e) {
        throw DbError(QString::fromStdString(e.what()));
    } catch (const MoneyOverflow &e) {
        throw DbError(QStringLiteral("金額が範囲を超えました: %1").arg(QString::fromLatin1(e.what)));
    }
}

RowColumns::RowColumns(const Statement &st)
{
    // Runs from the last column to the first because insert replaces an earlier entry: with the
    // same name at 0 and 3, 3 goes in first and 0 then overwrites it.
    for (int i = st.columnCount() - 1; i >= 0; --i)
        m_index.insert(st.columnName(i), i);
}

int RowColumns::operator[](const QString &name) const
{
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd())
        throw DbError(QStringLiteral("no column %1 in the result").arg(name));
    return *it;
}

QDate currentMonthDate(const PrintDataContext &ctx)
{
    return dateFromStored(ctx.CurrentMonth);
}

QString monthDataFolder(const PrintDataContext &ctx)
{
    return ctx.DataFolder.isEmpty() ? appPaths().DataFolder : ctx.DataFolder;
}

} // namespace kb

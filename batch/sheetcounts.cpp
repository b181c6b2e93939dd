/*
 * Counts how many sheets each document group of the batch print needs in a month, and sets the
 * batch flag these counts depend on. recountSheets combines COUNT queries on a view, the insurance
 * systems named in the documentGroups table, and the condition statements, which follow a rule on
 * first-visit date and treatment days. The results are a snapshot: after setBatchFlags the counts
 * must be taken again.
 */
#include "batch/sheetcounts.h"

#include "batch/batchvalues.h"

namespace kb::batch {

namespace {

const QString CountView = QStringLiteral("[Q_一括出力（件数確認）]");
const QString ConditionView = QStringLiteral("[Q_一括出力（件数確認／状態記入書）]");
// Callers append further conditions with AND, so an OR added here would need brackets around the
// whole text.
const QString BatchTreated = QStringLiteral("(一括出力FLG=1) AND (実日数>0)");

DocumentGroupInfo groupInfo(DocumentGroup g, const char *box, const char *caption, const char *label,
                       const char *system = "")
{
    return {g, QString::fromUtf8(box), QString::fromUtf8(caption), QString::fromUtf8(label), QString::fromUtf8(system)};
}

// The condition goes into the SQL as text and is not bound, so it must be built from constants.
// Rows whose 患者ID is NULL are not counted.
int countWhere(Database &db, const QString &where)
{
    const std::optional<QVariant> n =
        db.scalar(QStringLiteral("SELECT COUNT(患者ID) AS 枚数 FROM %1 WHERE %2").arg(CountView, where));
    return n ? n->toInt() : 0;
}

// A1+A2+...+A31: the treatment days of the month in the condition view.
QString dayMarkSum()
{
    // The sum is a number of days only as long as each mark is 0 or 1.
    QStringList terms;
    for (int d = 1; d <= 31; ++d)
        terms << QStringLiteral("A%1").arg(d);
    return terms.join(QLatin1Char('+'));
}

} // namespace

const std::array<DocumentGroupInfo, DocumentGroupCount> &documentGroups()
{
    using G = DocumentGroup;
    // The last text is compared exactly with 保険制度 in recountSheets. Groups that leave it empty are
    // skipped there and get their number from a query of their own.
    static const std::array<DocumentGroupInfo, DocumentGroupCount> groups = {
        groupInfo(G::RecordFront, "Chk_施術録_表", "施術録（表面）", "施術録_表"),
        groupInfo(G::RecordBack, "Chk_施術録_裏", "施術録（裏面）", "施術録_裏"),
        groupInfo(G::Welfare, "Chk_まる福", "まる障", "まる福"),
        groupInfo(G::WelfareElderly, "Chk_まる福老人", "まる福（後期高齢）", "まる福老人"),
        groupInfo(G::VisitBreakdown, "Chk_往療内訳表", "往療内訳表", "往療内訳表"),
        groupInfo(G::VisitBreakdownWelfare, "Chk_往療内訳表まる福", "往療内訳表（ま福障）", "往療内訳表まる福"),
        groupInfo(G::ConditionStatement, "Chk_状態記入書", "状態記入書", "状態記入書"),
        groupInfo(G::Claim老人保健, "Chk_老人保健", "後期高齢者", "老人保健", "老人保健"),
        groupInfo(G::Claim国民健保, "Chk_国民健保", "国民健保", "国民健保", "国民健保"),
        groupInfo(G::Claim退職者, "Chk_退職者", "退職者", "退職者", "退職者"),
        groupInfo(G::Claim市町村共済, "Chk_市町村共済", "市町村共済", "市町村共済", "市町村共済"),
        groupInfo(G::Claim健康保険協, "Chk_健康保険協", "健康保険（協）", "健康保険協", "健康保険協"),
        groupInfo(G::Claim健康保険組, "Chk_健康保険組", "健康保険（組）", "健康保険組", "健康保険組"),
        groupInfo(G::Claim共済組合, "Chk_共済組合", "共済組合", "共済組合", "共済組合"),
        groupInfo(G::TreatmentReport, "Chk_施術報告書", "施術報告書", "施術報告書"),
        groupInfo(G::TreatmentReportWelfare, "Chk_施術報告書まる福", "施術報告書（ま福障）", "施術報告書まる福"),
        groupInfo(G::Copayment, "Chk_一部負担金明細書", "一部負担金明細書", "一部負担金明細"),
    };
    return groups;
}

QString countLabelText(int count)
{
    return count > 0 ? QString::number(count) + QStringLiteral("枚") : QString();
}

// Reverses countLabelText: "12枚" gives 12 and an empty label gives 0. The test below 128 is needed
// because isDigit also accepts full-width digits.
int countFromLabel(const QString &text)
{
    int digits = 0;
    while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 128)
        ++digits;
    return digits ? text.left(digits).toInt() : 0;
}

ConditionWindow conditionWindow(const QDate &month)
{
    const QString format = QStringLiteral("yyyy/MM/dd");
    // For 2024-10-01 this gives 2023/10/01 and 2023/10/31, the whole month one year earlier; month
    // must be a first day for that. Zero-padded text in this form sorts like the dates.
    return {month.addYears(-1).toString(format), month.addMonths(-11).addDays(-1).toString(format)};
}

QStringList conditionStatementPatients(Database &monthDb, const QDate &month, const std::optional<QString> &patientId)
{
    const ConditionWindow w = conditionWindow(month);
    const QString who = patientId ? QStringLiteral("(患者ID=?)") : QStringLiteral("(一括出力FLG=1)");
    // The patient marker stands after the date markers, hence index 2 in (a) and 3 in (b). The
    // batch condition has no marker, so nothing is bound for it.
    const auto bindWho = [&](Statement &st, int index) {
        if (patientId)
            st.bind(index, *patientId);
    };
    QStringList ids;

    // (a) first visit before Y, and 16 treatment days or more this month.
    Statement a = monthDb.prepare(QStringLiteral("SELECT 患者ID FROM %1 WHERE (初療年月日<?) AND %2 AND (%3)>=16 "
                                                 "ORDER BY 患者ID")
                                      .arg(ConditionView, who, dayMarkSum()));
    a.bind(1, w.Y);
    bindWho(a, 2);
    while (a.step())
        ids << a.text(0);

    // (b) first visit within Y's month: only the days from the first-visit day on count.
    Statement b = monthDb.prepare(QStringLiteral("SELECT * FROM %1 WHERE (初療年月日 BETWEEN ? AND ?) AND %2 "
                                                 "ORDER BY 患者ID")
                                      .arg(ConditionView, who));
    b.bind(1, w.Y);
    b.bind(2, w.E);
    bindWho(b, 3);
    int firstMark = -1;
    int firstDayColumn = -1;
    while (b.step()) {
        // The column positions are looked up on the first row and reused for the others.
        if (firstMark < 0) {
            firstMark = b.columnIndex(QStringLiteral("A1"));
            firstDayColumn = b.columnIndex(QStringLiteral("初療日"));
            if (firstMark < 0 || firstDayColumn < 0)
                throw DbError(QStringLiteral("Q_一括出力（件数確認／状態記入書） lacks its day columns"));
        }
        int days = 0;
        // Relies on A1 to A31 being adjacent columns in that order. A first visit on day 10 reads
        // A10 to A31; from day 17 on at most 15 days remain, so 16 cannot be reached.
        for (int d = std::max<qint64>(1, b.integer(firstDayColumn)); d <= 31; ++d) {
            if (b.integer(firstMark + d - 1) > 0)
                ++days;
        }
        if (days >= 16)
            ids << b.text(QStringLiteral("患者ID"));
    }
    // The date ranges of (a) and (b) do not overlap, so no row is taken by both. Each part is
    // ordered only in itself, and the sort gives one order by ID.
    ids.sort();
    return ids;
}

bool needsConditionStatement(Database &monthDb, const QDate &month, const QString &patientId)
{
    // Passing an ID replaces the batch condition, so the answer does not depend on the patient's
    // 一括出力FLG.
    return !conditionStatementPatients(monthDb, month, patientId).isEmpty();
}

SheetCounts recountSheets(Database &monthDb, const QDate &month, const std::function<void(const QString &)> &progress)
{
    const auto status = [&](const char *text) {
        if (progress)
            progress(QString::fromUtf8(text));
    };
    using G = DocumentGroup;
    SheetCounts c;

    status("※※ 施術録　枚数確認中 ※※");
    c.batchTreated = countWhere(monthDb, BatchTreated);
    c[G::RecordFront] = c.batchTreated;
    c[G::RecordBack] = c.batchTreated;
    c[G::Copayment] = c.batchTreated;

    status("※※ 保険制度　枚数確認中 ※※");
    {
        // One row per paper kind: a group sums the kinds of its insurance system.
        Statement st = monthDb.prepare(QStringLiteral("SELECT 保険制度,COUNT(患者ID) AS 枚数 FROM %1 WHERE %2 "
                                                      "GROUP BY 保険制度,ﾚｾﾌﾟﾄ用紙")
                                           .arg(CountView, BatchTreated));
        while (st.step()) {
            const QString system = st.text(0);
            for (const DocumentGroupInfo &g : documentGroups()) {
                // Adding is needed because a system can return several rows: paper kinds with 5
                // and 3 patients give 8. A system that matches no group is not counted.
                if (!g.insuranceSystem.isEmpty() && g.insuranceSystem == system)
                    c[g.group] += int(st.integer(1));
            }
        }
    }

    status("※※ まる福　枚数確認中 ※※");
    // Kind 1 belongs to the elderly group below and higher kinds to this one, so no row counts in
    // both. The later <>0 tests take both kinds.
    c[G::Welfare] = countWhere(monthDb, BatchTreated + QStringLiteral(" AND (まる福種別>1)"));
    status("※※ まる福（後期高齢者）　枚数確認中 ※※");
    c[G::WelfareElderly] = countWhere(monthDb, BatchTreated + QStringLiteral(" AND (まる福種別=1)"));

    // For later months the two visit groups are not queried and keep the value of a new
    // SheetCounts.
    if (BatchValues::isUpToSeptember2024(month)) {
        status("※※ 往療内訳表　枚数確認中 ※※");
        c[G::VisitBreakdown] = countWhere(monthDb, BatchTreated + QStringLiteral(" AND (往療種別>0)"));
        c[G::VisitBreakdownWelfare] =
            countWhere(monthDb, BatchTreated + QStringLiteral(" AND (往療種別>0) AND (まる福種別<>0)"));
    }

    status("※※ 施術報告書　枚数確認中 ※※");
    // Unlike BatchTreated this does not ask for 実日数>0, so a flagged patient without treatment days
    // counts here.
    const QString report = QStringLiteral("(一括出力FLG=1) AND (施術報告書FLG=1)");
    c[G::TreatmentReport] = countWhere(monthDb, report);
    status("※※ 施術報告書（まる福）　枚数確認中 ※※");
    c[G::TreatmentReportWelfare] = countWhere(monthDb, report + QStringLiteral(" AND (まる福種別<>0)"));

    status("※※ 状態依頼書　枚数確認中 ※※");
    c.conditionStatements = conditionStatementPatients(monthDb, month);
    c[G::ConditionStatement] = int(c.conditionStatements.size());
    return c;
}

void setBatchFlags(Database &monthDb, qint64 institutionId, bool on)
{
    // The update covers each row of the institution, whatever its flag was before; commit() is
    // reached only when it did not throw.
    WriteTransaction tx(monthDb);
    monthDb.exec(QStringLiteral("UPDATE [E_受療者票] SET 一括出力FLG=? WHERE 機関ID=?"), on ? 1 : 0, institutionId);
    tx.commit();
}

} // namespace kb::batch

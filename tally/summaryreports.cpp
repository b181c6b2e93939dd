/*
 * Builds the tables behind the summary list and the two summary sheets from the patient rows of
 * W_集計表, and describes the reports that print them. The list copies one line per patient and then
 * adds separator and filler lines, in that order. The sheets first delete the rows that do not
 * belong on them and then work on grouped sums; sheet 1 merges insured and family figures into
 * shared rows and pads its groups, while sheet 2 keeps one row per group. Each builder works in
 * one transaction, and the tables are written by column position, so the bind order must follow
 * the table layout.
 */
#include "tally/summaryreports.h"

#include "tally/applicationtallies.h"
#include "platform/money.h"

namespace kb::tally {

namespace {

// Stands in the destination column of separator and filler lines, which belong to no insurer.
const QString SeparatorDestination = QStringLiteral("9999999");

// The columns a patient line copies from its W_集計表 row, by position in
// R_月計帳（総括表）; the two sums (21, 22) and 負担区分 (35) are worked out.
const char16_t *const CopiedBefore[] = {
    u"月度",   u"集計月度", u"患者ID",   u"患者名",         u"ﾌﾘｶﾞﾅ",         u"施術種別",   u"保険種別名",
    u"本人・家族", u"家族名", u"負担割合", u"まる福種別",     u"保険者番号",     u"保険者名",   u"被保険者証記号",
    u"被保険者証番号", u"被保険者名", u"被保険者ﾌﾘｶﾞﾅ", u"転帰", u"施術日数", u"施術総料金",
};
// These twelve fill positions 23 to 34, right behind the two sums; adding or moving a name shifts
// every value after it.
const char16_t *const CopiedAfter[] = {
    u"ﾏｯｻｰｼﾞ部位数1", u"ﾏｯｻｰｼﾞ部位数2", u"変形徒手肢数", u"温罨法FLG", u"はりFLG", u"きゅうFLG",
    u"電療FLG",       u"往療回数",       u"往療距離",     u"レセプト回数", u"返戻FLG", u"印刷順",
};

QString monthText(const QDate &month)
{
    return month.toString(QStringLiteral("yyyyMM"));
}

// 印刷順 as the summary sheets print it: the late-elderly claims stand with the NHI ones.
qint64 sheetPrintOrder(qint64 printOrder)
{
    return printOrder == 5 ? 4 : printOrder;
}

// The table name doubles as the template's name and the title as the margin section, so renaming
// either one also changes which template or margins are used.
ReportRequest summaryRequest(const QString &table, const QString &title, int zoom, ReportMarginKeys keys)
{
    ReportRequest r;
    r.templateName = table + QStringLiteral(".rpt");
    r.marginSection = title;
    r.marginKeys = keys;
    r.title = title;
    r.zoom = zoom;
    return r;
}

} // namespace

// The burden counts only for age flag 1: flag 1 with 2 tenths gives 2, with 4 tenths 9. Flag 0
// gives 4 and flag 2 gives 5 whatever the burden, and an unknown flag gives 9.
int summaryBurdenClass(int ageFlag, int burdenTenths)
{
    switch (ageFlag) {
    case 1:
        return burdenTenths >= 1 && burdenTenths <= 3 ? burdenTenths : 9;
    case 0:
        return 4;
    case 2:
        return 5;
    default:
        return 9;
    }
}

int summaryListFillerCount(int lines)
{
    if (lines <= 10)
        return 10 - lines;
    const int over = (lines - 10) % 20;
    return over == 0 ? 0 : 20 - over;
}

void AddSummaryListSeparators(Database &workDb, const QDate &currentMonth)
{
    // The groups are collected before the first insert, because the inserts go into the table
    // being read.
    QList<qint64> groups;
    {
        Statement st = workDb.prepare(QStringLiteral(
            "SELECT [印刷順] FROM [R_月計帳（総括表）] GROUP BY [印刷順] ORDER BY [印刷順]"));
        while (st.step())
            groups << st.integer(0);
    }
    Statement insert = workDb.prepare(QStringLiteral(
        "INSERT INTO [R_月計帳（総括表）]([月度], [集計月度], [患者ID], [印刷順], [請求先保険者番号]) VALUES(?,?,?,?,?)"));
    // Each group but the last gets a separator, so groups 3, 4 and 6 yield A3 and A4, and a single
    // group or an empty table yields none.
    for (qsizetype i = 0; i + 1 < groups.size(); ++i) {
        insert.reset();
        // The separator carries the 印刷順 of the group it closes, which keeps it with that group,
        // and a made-up 患者ID that makes it count as a line in AddSummaryListFillers.
        insert.bindAll(monthText(currentMonth), currentMonth, QStringLiteral("A%1").arg(groups[i]), groups[i],
                       SeparatorDestination);
        insert.exec();
    }
}

void AddSummaryListFillers(Database &workDb, const QDate &currentMonth)
{
    // COUNT skips nulls, so only lines with a 患者ID are counted; the separators have one and take
    // up room like patient lines.
    const int lines =
        workDb.scalar(QStringLiteral("SELECT COUNT([患者ID]) FROM [R_月計帳（総括表）]")).value_or(0).toInt();
    const int fillers = summaryListFillerCount(lines);
    Statement insert = workDb.prepare(QStringLiteral(
        "INSERT INTO [R_月計帳（総括表）]([月度], [集計月度], [患者ID], [印刷順], [請求先保険者番号]) VALUES(?,?,?,?,?)"));
    for (int i = 1; i <= fillers; ++i) {
        insert.reset();
        // 99 sets the fillers apart from the patient groups. If they were written before the
        // separators, they would be taken for one more group.
        insert.bindAll(monthText(currentMonth), currentMonth, QStringLiteral("B%1").arg(i), 99, SeparatorDestination);
        insert.exec();
    }
}

void BuildSummaryListTable(Database &workDb, const QDate &currentMonth)
{
    WriteTransaction tx(workDb);
    {
        // 36 placeholders: 20 copied columns, two sums, 12 copied columns, the burden class and
        // the destination.
        Statement insert = workDb.prepare(QStringLiteral("INSERT INTO [R_月計帳（総括表）] VALUES(%1?)")
                                              .arg(QStringLiteral("?,").repeated(35)));
        // Rows whose 印刷順 is null are left out too, as a comparison with null is not true in SQL.
        Statement rows = workDb.prepare(QStringLiteral("SELECT * FROM [W_集計表] WHERE [印刷順] <> 9"));
        const auto before = columnPositions(rows, CopiedBefore);
        const auto after = columnPositions(rows, CopiedAfter);
        // The deciding columns are also looked up once by name, before the loop, and are read by
        // position for each row.
        static const char16_t *const Decisive[] = {u"償還FLG", u"年齢FLG", u"負担割合", u"請求先保険者番号"};
        const auto [reimbursed, ageFlag, burden, destination] = columnPositions(rows, Decisive);
        const TallyAmounts amounts(rows);
        while (rows.step()) {
            if (rows.integer(reimbursed) != 0)
                continue;
            insert.reset();
            // i is raised before each bind, so it runs from 1 to 36 through the blocks below; a
            // skipped or added bind would shift the rest of the row.
            int i = 0;
            for (int c : before)
                insert.bind(++i, rows.value(c));
            insert.bind(++i, amounts.acupuncture(rows));
            insert.bind(++i, amounts.massage(rows));
            for (int c : after)
                insert.bind(++i, rows.value(c));
            // A row without an age flag goes straight to class 9 and is never classed by its
            // burden.
            insert.bind(++i, rows.isNull(ageFlag)
                                 ? 9
                                 : summaryBurdenClass(int(rows.integer(ageFlag)), int(rows.integer(burden))));
            insert.bind(++i, rows.value(destination));
            insert.exec();
        }
    }
    // Separators come first, since the filler count has to include them.
    AddSummaryListSeparators(workDb, currentMonth);
    AddSummaryListFillers(workDb, currentMonth);
    tx.commit();
}

// Deletes from W_集計表 itself, so whatever reads the table later in the same run sees only what is
// left: rows not marked for reimbursement, with 総括票FLG set, and for 印刷順 4 and 5 only those of
// other prefectures. A null in a tested column matches no condition and does not remove the row.
void DeleteRowsOutsideSummarySheets(Database &workDb, const QString &ownPrefecture)
{
    workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE [償還FLG] <> 0"));
    workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE [印刷順] = 5 AND [請求先県番号] = ?"), ownPrefecture);
    workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE [印刷順] = 4 AND [請求先県番号] = ?"), ownPrefecture);
    workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE [総括票FLG] = 0"));
}

void AddSummarySheet1Fillers(Database &workDb)
{
    // COUNT leaves out nulls, so a group without a destination counts 0 and gets no fillers.
    Statement groups = workDb.prepare(QStringLiteral(
        "SELECT [印刷順], [請求先県番号], [請求先保険者番号], COUNT([請求先保険者番号]) FROM [R_月計帳（総括票1）] "
        "GROUP BY [印刷順], [請求先県番号], [請求先保険者番号]"));
    Statement insert = workDb.prepare(QStringLiteral(
        "INSERT INTO [R_月計帳（総括票1）]([保険者番号], [請求先県番号], [請求先保険者番号], [印刷順]) VALUES(?,?,?,?)"));
    // The groups are read to the end before the first filler is written.
    struct PageGroup
    {
        QVariant order, prefecture, destination;
        qint64 rows = 0;
    };
    QList<PageGroup> pageGroups;
    while (groups.step())
        pageGroups.append({groups.value(0), groups.value(1), groups.value(2), groups.integer(3)});
    for (const PageGroup &g : pageGroups) {
        if (g.rows % 10 == 0)
            continue;
        // Starts at the rows on the last, partly filled block: 13 rows leave 3, so i runs from 3
        // to 9 and seven fillers bring the group to 20.
        for (qint64 i = g.rows % 10; i < 10; ++i) {
            insert.reset();
            // The group's own order, prefecture and destination keep the fillers inside it; only
            // the row key is a placeholder.
            insert.bindAll(QStringLiteral("99999"), g.prefecture, g.destination, g.order);
            insert.exec();
        }
    }
}

void BuildSummarySheet1Table(Database &workDb, const QString &ownPrefecture)
{
    WriteTransaction tx(workDb);
    // Must come before the grouping, which has no filter of its own for the rows to be left out.
    DeleteRowsOutsideSummarySheets(workDb, ownPrefecture);
    {
        // 本人・家族 is the last sort column, so the insured and the family group of the same claims
        // come one after the other.
        Statement groups = workDb.prepare(QStringLiteral(
            "SELECT [印刷順], [請求先保険者番号], [請求先県番号], [保険者名], [施術種別], [本人・家族], "
            "COUNT([患者ID]), SUM([施術総料金]) FROM [W_集計表] "
            "GROUP BY [印刷順], [請求先保険者番号], [請求先県番号], [保険者名], [施術種別], [本人・家族] "
            "ORDER BY [印刷順], [請求先保険者番号], [請求先県番号], [保険者名], [施術種別], [本人・家族]"));
        // The search compares 保険者番号 with the destination, not with the row
        // key: NHI and late-elderly rows carry the prefecture number there, so
        // their groups always insert a row of their own.
        Statement add = workDb.prepare(QStringLiteral(
            "UPDATE [R_月計帳（総括票1）] SET [本人件数] = [本人件数] + ?, [本人費用額] = [本人費用額] + ?, "
            "[家族件数] = [家族件数] + ?, [家族費用額] = [家族費用額] + ? WHERE [保険者番号] = ? AND [施術種別] = ?"));
        Statement insert =
            workDb.prepare(QStringLiteral("INSERT INTO [R_月計帳（総括票1）] VALUES(?,?,?,?,?,?,?,?,?,?)"));
        while (groups.step()) {
            const qint64 order = groups.integer(0);
            const QVariant destination = groups.value(1);
            const QVariant prefecture = groups.value(2);
            const QVariant treatment = groups.value(4);
            const QVariant family = groups.value(5);
            const qint64 count = groups.integer(6);
            const Money amount = groups.money(7);
            // An invalid QVariant converts to 0 and would pass for insured, hence the isValid()
            // test. A group that is neither insured nor family adds zero to both sides.
            const bool insured = family.isValid() && family.toInt() == 0;
            const bool member = family.isValid() && family.toInt() == 1;
            const qint64 insuredCount = insured ? count : 0, memberCount = member ? count : 0;
            const Money insuredAmount = insured ? amount : Money(), memberAmount = member ? amount : Money();
            add.reset();
            add.bindAll(insuredCount, insuredAmount, memberCount, memberAmount, destination, treatment);
            // A changed row means the group was merged into an existing one. An insured group of 5
            // claims inserts a row with 5 and 0; the family group of 3 with the same destination
            // and treatment then finds it and makes it 5 and 3.
            if (add.exec() != 0)
                continue;
            const QVariant key = order == 4 || order == 5 ? prefecture : destination;
            insert.reset();
            // Print orders 4 and 5 are stored as one here, so AddSummarySheet1Fillers counts them
            // together when prefecture and destination agree.
            insert.bindAll(key, prefecture, destination, groups.value(3), treatment, insuredCount, insuredAmount,
                           memberCount, memberAmount, sheetPrintOrder(order));
            insert.exec();
        }
    }
    // Runs after the last group, because the fillers depend on the final number of rows, not on
    // the number of groups read.
    AddSummarySheet1Fillers(workDb);
    tx.commit();
}

void BuildSummarySheet2Table(Database &workDb, const QString &ownPrefecture)
{
    WriteTransaction tx(workDb);
    DeleteRowsOutsideSummarySheets(workDb, ownPrefecture);
    {
        // The second burden sum takes only rows whose まる福種別 is 0: burdens of 300 with 0 and 500
        // with 1 give sums of 800 and 300. A null there falls to ELSE and adds nothing.
        Statement groups = workDb.prepare(QStringLiteral(
            "SELECT [請求先県番号], [請求先保険者番号], [保険者名], [施術種別], [本人・家族], COUNT([患者ID]), "
            "SUM([施術総料金]), SUM([一部負担額]), SUM(CASE WHEN [まる福種別] = 0 THEN [一部負担額] ELSE 0 END), "
            "[印刷順] FROM [W_集計表] "
            "GROUP BY [印刷順], [請求先保険者番号], [保険者名], [請求先県番号], [施術種別], [本人・家族] "
            "ORDER BY [印刷順], [請求先保険者番号], [保険者名], [請求先県番号], [施術種別], [本人・家族]"));
        Statement insert =
            workDb.prepare(QStringLiteral("INSERT INTO [R_月計帳（総括票2）] VALUES(?,?,?,?,?,?,?,?,?,?)"));
        while (groups.step()) {
            insert.reset();
            // 印刷順 is selected last to match the table's last column, although it leads the
            // grouping and sorting.
            insert.bindAll(groups.value(0), groups.value(1), groups.value(2), groups.value(3), groups.value(4),
                           groups.integer(5), groups.money(6), groups.money(7), groups.money(8),
                           sheetPrintOrder(groups.integer(9)));
            insert.exec();
        }
    }
    tx.commit();
}

TallyReport summaryListReport(const TallySettings &settings)
{
    TallyReport r;
    r.monthFolders = settings.VisitMonths;
    r.mode = 0;
    // The progress function goes unused, so the status text set by runTallyReport stays while the
    // table is built.
    r.build = [month = settings.CurrentMonth](Database &workDb, const ProgressFn &) {
        BuildSummaryListTable(workDb, month);
    };
    r.checkedTable = QStringLiteral("R_月計帳（総括表）");
    r.request = summaryRequest(QStringLiteral("R_月計帳（総括表）"), QStringLiteral("総括表"), 1, ReportMarginKeys::All);
    r.request.formulas = {
        {QStringLiteral("集計月度"), claimMonthText(settings)},
        {QStringLiteral("施術者名"), settings.施術者名.trimmed()},
        {QStringLiteral("機関番号"), settings.機関ｺｰﾄﾞ.trimmed()},
        {QStringLiteral("支部"), settings.支部.trimmed()},
        {QStringLiteral("地区"), settings.地区.trimmed()},
        {QStringLiteral("特別会費率"), settings.特別会費率},
    };
    return r;
}

namespace {

TallyReport summarySheetReport(const TallySettings &settings, const QString &table, const QString &title,
                               ReportMarginKeys keys, void (*builder)(Database &, const QString &))
{
    // The builder is passed on as a plain function pointer, so both sheet builders must keep the
    // same signature.
    TallyReport r = currentClaimsReport(settings, table, builder);
    // Replaces the whole request, so the row owner and formulas have to be set after it.
    r.request = summaryRequest(table, title, 2, keys);
    // The rows are the destinations' and carry their patients' insurer name.
    r.request.rowOwner = insurerRowOwner(QStringLiteral("請求先保険者番号"), QStringLiteral("受療者票の保険証の[保険者名]"));
    r.request.formulas = {
        {QStringLiteral("集計月度"), claimMonthText(settings)},
        {QStringLiteral("登録記号番号"), settings.登録記号番号},
        {QStringLiteral("施術者名"), settings.施術者名.trimmed()},
        {QStringLiteral("施術所名"), settings.施術所名.trimmed()},
    };
    return r;
}

} // namespace

TallyReport summarySheet1Report(const TallySettings &settings)
{
    // The table named here must be the one the builder fills, as it also selects the template.
    return summarySheetReport(settings, QStringLiteral("R_月計帳（総括票1）"), QStringLiteral("総括票（Ⅰ）"),
                              ReportMarginKeys::TopLeftRight, &BuildSummarySheet1Table);
}

TallyReport summarySheet2Report(const TallySettings &settings)
{
    return summarySheetReport(settings, QStringLiteral("R_月計帳（総括票2）"), QStringLiteral("総括票（Ⅱ）"),
                              ReportMarginKeys::All, &BuildSummarySheet2Table);
}

} // namespace kb::tally

/*
 * Builds three claim summary tables from the working table W_集計表 and describes the report printed
 * from each. A report function joins a table name, a builder and the request; currentClaimsReport
 * wraps the builder in a callback that gets the working database later. Each builder first deletes
 * the rows its report leaves out, then fills its table and commits last. The deletes change W_集計表
 * itself, so what a builder reads afterwards depends on them. The late-elderly table copies claims
 * one for one, while the other two hold counts and sums.
 */
#include "tally/applicationtallies.h"

#include "common/eradate.h"
#include "platform/money.h"
#include "tally/prefectures.h"

#include <map>
#include <tuple>

namespace kb::tally {

namespace {

void deleteOtherPrefectures(Database &workDb, const QString &ownPrefecture)
{
    // IS NOT: a row without a prefecture number is not the own prefecture's.
    workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE [請求先県番号] IS NOT ?"), ownPrefecture);
}

void deleteReimbursementRows(Database &workDb)
{
    // A row whose 償還FLG is NULL stays, because NULL <> 0 is not true in SQL.
    workDb.exec(QStringLiteral("DELETE FROM [W_集計表] WHERE [償還FLG] <> 0"));
}

ReportRequest applicationRequest(const TallySettings &settings, const QString &table, const QString &title,
                                 const QString &marginSection, bool withClinic)
{
    ReportRequest r;
    // The template takes its name from the table the builder fills, so renaming the table means
    // renaming the template as well.
    r.templateName = table + QStringLiteral(".rpt");
    r.formulas = applicationFormulas(settings, withClinic);
    r.marginSection = marginSection;
    r.marginKeys = ReportMarginKeys::All;
    r.title = title;
    r.zoom = 2;
    return r;
}

TallyReport applicationReport(const TallySettings &settings, const QString &table, const QString &title,
                              const QString &marginSection, bool withClinic,
                              void (*builder)(Database &, const QString &))
{
    // currentClaimsReport leaves the request unset; the next line completes it. The same table
    // name goes to both, so the table that is checked for data is the one the template is named
    // after.
    TallyReport r = currentClaimsReport(settings, table, builder);
    r.request = applicationRequest(settings, table, title, marginSection, withClinic);
    return r;
}

} // namespace

void BuildLateElderlyApplicationTable(Database &workDb, const QString &ownPrefecture)
{
    WriteTransaction tx(workDb);
    deleteOtherPrefectures(workDb, ownPrefecture);
    // The INSERT names no columns, so the binds below must follow the table's own column order:
    // ten values of Before, a constant 0, the two sums and three values of After, sixteen in all.
    Statement insert = workDb.prepare(
        QStringLiteral("INSERT INTO [R_月計帳（後高申請集計表）] VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    Statement rows = workDb.prepare(QStringLiteral("SELECT * FROM [W_集計表] WHERE [印刷順] = 5"));
    static const char16_t *const Before[] = {u"月度",     u"集計月度",   u"患者ID",   u"患者名",   u"施術種別",
                                             u"負担割合", u"保険者番号", u"保険者名", u"施術日数", u"施術総料金"};
    static const char16_t *const After[] = {u"請求先保険者番号", u"請求先保険者名", u"請求先県番号"};
    // Positions are looked up before the loop, so a missing column throws before the first row is
    // inserted.
    const auto before = columnPositions(rows, Before);
    const auto after = columnPositions(rows, After);
    const TallyAmounts amounts(rows);
    while (rows.step()) {
        insert.reset();
        int i = 0;
        for (int c : before)
            insert.bind(++i, rows.value(c));
        insert.bind(++i, 0);
        insert.bind(++i, amounts.acupuncture(rows));
        insert.bind(++i, amounts.massage(rows));
        for (int c : after)
            insert.bind(++i, rows.value(c));
        insert.exec();
    }
    tx.commit();
}

namespace {

// The order of these names is free, since only their sum is used. Their number is not: it must
// equal the array size of m_acupuncture, 7, or the constructor does not compile. The same holds
// for MassageColumns and 4.
const char16_t *const AcupunctureColumns[] = {u"鍼初金額", u"鍼金額", u"灸初金額", u"灸金額",
                                              u"鍼灸初金額", u"鍼灸金額", u"電療金額"};
const char16_t *const MassageColumns[] = {u"ﾏｯｻｰｼﾞ金額", u"温罨金額", u"温電金額", u"変形徒手金額"};

template<std::size_t N>
Money sumAt(const Statement &row, const std::array<int, N> &columns)
{
    Money sum;
    for (int c : columns)
        sum += row.money(c);
    return sum;
}

} // namespace

// Only column positions are kept, not the statement. The row later given to acupuncture() or
// massage() must therefore come from a statement with the same column order as this one.
TallyAmounts::TallyAmounts(const Statement &rows)
    : m_acupuncture(columnPositions(rows, AcupunctureColumns)), m_massage(columnPositions(rows, MassageColumns))
{
}

Money TallyAmounts::acupuncture(const Statement &row) const
{
    return sumAt(row, m_acupuncture);
}

Money TallyAmounts::massage(const Statement &row) const
{
    return sumAt(row, m_massage);
}

namespace {

// The refusal of a national-health or retiree claim that no category counts,
// from the row of the statement over W_集計表 that BuildNhiApplicationTable
// steps: the patient, and the first of its values the categories ask for
// that is none of theirs.
TallyError uncategorisedNhiClaim(const Statement &row)
{
    // The column numbers here and below are those of the SELECT in BuildNhiApplicationTable;
    // changing its column list means changing them too. A NULL shows as an empty text between the
    // brackets of the message.
    const auto text = [&row](int column) { return row.isNull(column) ? QString() : row.text(column).trimmed(); };
    const qint64 treatment = row.integer(0);
    const qint64 kind = row.integer(1);
    QString box;
    QString value;
    // The checks run in the order treatment, kind, 年齢FLG and then the field that kind still needs,
    // so a claim with several bad values is reported by the first of them.
    if (row.isNull(0) || (treatment != 0 && treatment != 1)) {
        box = QStringLiteral("施術種別");
        value = text(0);
    } else if (row.isNull(1) || (kind != 2 && kind != 3)) {
        box = QStringLiteral("保険種別ｺｰﾄﾞ");
        value = text(1);
        // The code alone says little to the reader, so the name is added when there is one: a kind
        // 7 named X shows as "7（X）".
        if (const QString name = text(10); !name.isEmpty())
            value += QStringLiteral("（") + name + QStringLiteral("）");
    } else if (const qint64 age = row.integer(2); row.isNull(2) || (kind == 2 && (age < 0 || age > 2))) {
        box = QStringLiteral("年齢FLG");
        value = text(2);
    } else if (kind == 3) {
        // Nothing is left to test here. The caller found no category, and a retiree with a filled
        // 年齢FLG fails only on 本人・家族, when it is NULL or neither 0 nor 1.
        box = QStringLiteral("本人・家族");
        value = text(4);
    } else {
        // Reached only for kind 2 with 年齢FLG 0 or 1 and a NULL 負担割合, since nhiCategory gives such
        // a claim a category for every burden that is filled in. The value shown is thus empty.
        box = QStringLiteral("負担割合");
        value = text(3);
    }
    const QString patientId = text(6);
    return TallyError(text(11), patientId,
                      QStringLiteral("患者：%1\r\n[%2]の「%3」は、国保・申請集計表のどの区分にも当たりません。"
                                     "（区分は保険種別ｺｰﾄﾞ 2 国保、3 退職の請求のものです）")
                          .arg(printedPatient(patientId, text(9)), box, value));
}

} // namespace

// Kind 2 ignores familyFlag and kind 3 ignores burdenTenths. Only a burden of exactly 3 is set
// apart: (2, 0, 3, x) gives 4, while (2, 0, 1, x) and (2, 0, 0, x) both give 3. The NULL checks in
// BuildNhiApplicationTable mirror these branches and must change with them.
int nhiCategory(int insuranceKind, int ageFlag, int burdenTenths, int familyFlag)
{
    if (insuranceKind == 2) {
        if (ageFlag == 1)
            return burdenTenths == 3 ? 2 : 1;
        if (ageFlag == 0)
            return burdenTenths == 3 ? 4 : 3;
        return ageFlag == 2 ? 5 : 0;
    }
    if (insuranceKind == 3) {
        // Comes before the family flag, so a retiree with 年齢FLG 2 is in 8 whatever 本人・家族 holds.
        if (ageFlag == 2)
            return 8;
        if (familyFlag == 0)
            return 6;
        return familyFlag == 1 ? 7 : 0;
    }
    return 0;
}

void BuildNhiApplicationTable(Database &workDb, const QString &ownPrefecture)
{
    WriteTransaction tx(workDb);
    deleteReimbursementRows(workDb);
    deleteOtherPrefectures(workDb, ownPrefecture);

    // Eight category rows per claim target; their counts and amounts start at 0.
    {
        // The deletes above left one prefecture, so a target number forms one group. The updates
        // at the end rely on this, as they look for 区分 and 保険者番号 only.
        Statement targets = workDb.prepare(QStringLiteral(
            "SELECT [請求先保険者番号], MIN([請求先保険者名]), [請求先県番号] FROM [W_集計表] WHERE [印刷順] = 4 "
            "GROUP BY [請求先保険者番号], [請求先県番号]"));
        Statement insert = workDb.prepare(QStringLiteral(
            "INSERT INTO [R_月計帳（国保申請集計表）]([保険者番号], [保険者名], [県番号], [区分]) VALUES(?,?,?,?)"));
        while (targets.step()) {
            for (int category = 1; category <= 8; ++category) {
                insert.reset();
                insert.bindAll(targets.value(0), targets.value(1), targets.value(2), category);
                insert.exec();
            }
        }
    }

    // The categories ask for the insurance kind and the burden, not for 印刷順.
    struct Sum
    {
        qint64 count = 0;
        Money amount;
    };
    // The two treatments are summed apart because they fill different columns of the same category
    // row.
    std::map<std::tuple<int, int, QString>, Sum> sums; // treatment, category, claim target
    Statement rows = workDb.prepare(QStringLiteral(
        "SELECT [施術種別], [保険種別ｺｰﾄﾞ], [年齢FLG], [負担割合], [本人・家族], [請求先保険者番号], [患者ID], "
        "[施術総料金], [印刷順], [患者名], [保険種別名], [月度] FROM [W_集計表]"));
    while (rows.step()) {
        const int treatment = int(rows.integer(0));
        // A Null fails the conditions that ask for it, as in a query: 負担割合
        // is asked for by the NHI categories but 5, 本人・家族 by the
        // retirees' but 8.
        const qint64 kind = rows.integer(1);
        const bool ageTwo = !rows.isNull(2) && rows.integer(2) == 2;
        // A NULL must not pass for a number that a category asks for. With kind 2 and 年齢FLG 0, a
        // NULL 負担割合 makes the row uncoded and its category 0; with 年齢FLG 2 the burden is not asked
        // for, and the row still counts in category 5.
        const bool coded = !rows.isNull(0) && (treatment == 0 || treatment == 1) && !rows.isNull(1)
                           && !rows.isNull(2) && (kind != 2 || ageTwo || !rows.isNull(3))
                           && (kind != 3 || ageTwo || !rows.isNull(4));
        const int category = coded ? nhiCategory(int(kind), int(rows.integer(2)), int(rows.integer(3)),
                                                 int(rows.integer(4)))
                                   : 0;
        if (category == 0) {
            // The other kinds' claims belong to other lists; a claim of this
            // list's (a national-health or retiree claim, which gives its
            // target its rows) that no category counts would leave the totals
            // short without a word.
            if (rows.integer(8) == 4)
                throw uncategorisedNhiClaim(rows);
            continue;
        }
        Sum &s = sums[{treatment, category, rows.text(5)}];
        // A row without a 患者ID adds its amount but not to the count, just as COUNT([患者ID]) does in
        // BuildFederationTotalsTable.
        if (!rows.isNull(6))
            ++s.count;
        s.amount += rows.money(7);
    }
    Statement massage = workDb.prepare(QStringLiteral(
        "UPDATE [R_月計帳（国保申請集計表）] SET [件数（マ）] = ?, [施術料金（マ）] = ? WHERE [区分] = ? AND [保険者番号] = ?"));
    Statement acupuncture = workDb.prepare(QStringLiteral(
        "UPDATE [R_月計帳（国保申請集計表）] SET [件数（鍼）] = ?, [施術料金（鍼）] = ? WHERE [区分] = ? AND [保険者番号] = ?"));
    // The updates change only rows inserted above. A sum whose target has no 印刷順 4 claim, and so
    // no category rows, matches nothing and adds no row.
    for (const auto &[key, sum] : sums) {
        if (sum.count == 0)
            continue;
        const auto &[treatment, category, target] = key;
        // Treatment is 0 or 1 here, because other values never get a category: 0 is massage, 1
        // acupuncture.
        Statement &update = treatment == 0 ? massage : acupuncture;
        update.reset();
        update.bindAll(sum.count, sum.amount, category, target);
        update.exec();
    }
    tx.commit();
}

void BuildFederationTotalsTable(Database &workDb, const QString &ownPrefecture)
{
    WriteTransaction tx(workDb);
    deleteReimbursementRows(workDb);
    deleteOtherPrefectures(workDb, ownPrefecture);
    // With one prefecture left, this gives one group per insurance kind.
    Statement groups = workDb.prepare(QStringLiteral(
        "SELECT [請求先県番号], [保険種別ｺｰﾄﾞ], COUNT([患者ID]), SUM([施術総料金]) FROM [W_集計表] "
        "WHERE [印刷順] IN (4, 5) GROUP BY [請求先県番号], [保険種別ｺｰﾄﾞ]"));
    while (groups.step()) {
        QString kind;
        switch (groups.integer(1)) {
        case 2: kind = QStringLiteral("国保"); break;
        case 3: kind = QStringLiteral("退職"); break;
        case 1: kind = QStringLiteral("後高"); break;
        // This continue belongs to the while loop, so a kind without columns of its own skips the
        // writes below.
        default: continue;
        }
        const QString code = groups.text(0);
        const qint64 count = groups.integer(2);
        const Money amount = groups.money(3);
        // The column names are the three kind words above; values are bound.
        const int changed = workDb.exec(
            QStringLiteral("UPDATE [R_月計帳（国保連合集計表）] SET [%1_件数] = ?, [%1_施術料金] = ? WHERE [県コード] = ?")
                .arg(kind),
            count, amount, code);
        // No row changed means the prefecture has none yet. With kinds 1 and 2 present, the first
        // group updates nothing and inserts the row with its own two columns; the second finds
        // that row and fills its own. The order of the groups does not matter.
        if (changed == 0) {
            workDb.exec(QStringLiteral("INSERT INTO [R_月計帳（国保連合集計表）]([県コード], [県名], [%1_件数], "
                                       "[%1_施術料金]) VALUES(?,?,?,?)")
                            .arg(kind),
                        code, PrefectureName(code), count, amount);
        }
    }
    tx.commit();
}

TallyReport currentClaimsReport(const TallySettings &settings, const QString &table,
                                void (*builder)(Database &, const QString &))
{
    TallyReport r;
    r.monthFolders = settings.VisitMonths;
    r.mode = 1;
    // The prefecture number is copied into the callback, which therefore does not depend on the
    // settings object still existing when it runs.
    r.build = [builder, prefecture = settings.県番号](Database &workDb, const ProgressFn &) {
        builder(workDb, prefecture);
    };
    r.checkedTable = table;
    return r;
}

QList<QPair<QString, QVariant>> applicationFormulas(const TallySettings &settings, bool withClinic)
{
    // A month end that cannot be formatted gives an empty 申請日 rather than an error.
    const QString applied =
        FormatEra(settings.MonthEnd, QStringLiteral("ggg  e  年  m  月  d  日")).value_or(QString());
    // The trim comes before right(7), so trailing blanks do not take up places: "1234567890 "
    // gives "4567890". A code shorter than seven characters stays whole.
    QList<QPair<QString, QVariant>> f = {
        {QStringLiteral("集計月度"), claimMonthText(settings)},
        {QStringLiteral("機関番号"), settings.機関ｺｰﾄﾞ.trimmed().right(7)},
        {QStringLiteral("登録記号番号"), settings.登録記号番号},
        {QStringLiteral("施術者名"), settings.施術者名.trimmed()},
    };
    // Without the clinic its two values are missing from the list, not sent empty: six formulas
    // instead of eight.
    if (withClinic)
        f.append({QStringLiteral("施術所名"), settings.施術所名.trimmed()});
    f.append({QStringLiteral("所在地"), settings.所在地.trimmed()});
    if (withClinic)
        f.append({QStringLiteral("電話番号"), settings.電話番号.trimmed()});
    f.append({QStringLiteral("申請日"), applied});
    return f;
}

TallyReport lateElderlyApplicationReport(const TallySettings &settings)
{
    // The table name must be the one the builder writes to, since the check for data and the
    // template both go by it; nothing here ties the two together.
    return applicationReport(settings, QStringLiteral("R_月計帳（後高申請集計表）"), QStringLiteral("後高 申請集計表"),
                             QStringLiteral("後高・申請集計表"), true, &BuildLateElderlyApplicationTable);
}

TallyReport nhiApplicationReport(const TallySettings &settings)
{
    // Only the row owner is added to the finished request; the other two reports set none.
    TallyReport r = applicationReport(settings, QStringLiteral("R_月計帳（国保申請集計表）"),
                                      QStringLiteral("国保 申請集計表"), QStringLiteral("国保・申請集計表"), true,
                                      &BuildNhiApplicationTable);
    // A claim target's name is its patients' cards', or the claim-target
    // master's where that lists their insurer.
    r.request.rowOwner = insurerRowOwner(
        QStringLiteral("保険者番号"), QStringLiteral("受療者票の保険証の[保険者名]、または M_保険請求先番号の[請求先名]"));
    return r;
}

TallyReport federationTotalsReport(const TallySettings &settings)
{
    return applicationReport(settings, QStringLiteral("R_月計帳（国保連合集計表）"),
                             QStringLiteral("国保連合 総集計表"), QStringLiteral("国保連合・総集計表"), false,
                             &BuildFederationTotalsTable);
}

} // namespace kb::tally

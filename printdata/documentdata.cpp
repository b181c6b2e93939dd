/*
 * Fills the work tables behind the receipt, the consent form and the home-visit breakdown. Each
 * builder hands its steps to runPrintBuild as one lambda and empties its own tables before it
 * inserts anything. The breakdown depends on its order: header rows first, then the visit rows,
 * which are taken only for patients with a header, then blank rows sized by a row-count query on
 * the work database. The two row-inserting steps stand on their own so that another breakdown can
 * call them.
 */
#include "printdata/documentdata.h"

#include "storedsheet/distance.h"
#include "storedsheet/storedsheet.h"
#include "storedsheet/visitplacerules.h"

#include "printdata/printdatacontext.h"

#include <QList>
#include <QPair>

namespace kb {

void BuildReceiptData(PrintDataContext &ctx, const QString &patientId)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
        build.emptyTables({"R_レセプト（領収書）"});
        build.progress(QStringLiteral("※※　[施術録（表）集計] 印刷データ　抽出中　※※"));

        Statement st = build.selectPatients(
            QStringLiteral("Q_一括出力（領収書）"),
            QStringLiteral("患者ID, 領収書（年号名）, 領収書（年）, 領収書（月）, 領収書（日）, 領収書（材料代）, "
                           "領収書（その他名）, 領収書（その他）, 領収書（備考）"),
            {patientId});
        // The insert takes the nine selected columns in the order of the select, so the column
        // list, the count 9 and the bind list have to change together.
        Statement row = build.prepareInsert(QStringLiteral("R_レセプト（領収書）"), 9);
        while (st.step()) {
            // An unset callback counts as "print the date". Omitting it blanks year, month and
            // day; the era name in column 1 is written either way.
            const bool noDate = ctx.omitReceiptDate && ctx.omitReceiptDate();
            row.reset();
            row.bindAll(st.text(0), st.text(1), noDate ? QString() : st.text(2), noDate ? QString() : st.text(3),
                        noDate ? QString() : st.text(4), st.money(5), st.text(6), st.money(7), st.text(8));
            row.exec();
        }
    });
}

QVariantList consentRow(const ConsentPatient &p, bool patientBlock, bool clinicBlock, const InstitutionValues &v)
{
    // Texts of the patient block pass through here; the era code is a number and needs its own
    // test, with 0 as its blank value.
    const auto block = [&](const QString &text) { return patientBlock ? text : QString(); };
    // Positions 1 to 12. With the 18 blanks for 13 to 30 and the six clinic values below this
    // makes 12 + 18 + 6 = 36, and since values are matched by position, one more or less here
    // shifts every later column.
    QVariantList values = {p.患者ID,     block(p.患者名),   patientBlock ? p.年号 : 0, block(p.年), block(p.月), block(p.日),
                           block(p.郵便番号), block(p.住所), p.施術種別, QString(), QString(), -1};
    for (int position = 13; position <= 30; ++position)
        values << QString();
    // The order of this list is the column order of positions 31 to 36.
    for (const QString *text : {&v.機関ｺｰﾄﾞ, &v.施術所名, &v.施術者名, &v.郵便番号, &v.所在地, &v.電話番号})
        values << (clinicBlock ? *text : QString());
    return values;
}

void BuildConsentData(PrintDataContext &ctx, const QString &patientId, int patientFlag, int, int,
                      int clinicFlag)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        build.progress(QStringLiteral("※※　ワークテーブル クリア中　※※"));
        build.emptyTables({"R_同意書"});
        build.progress(QStringLiteral("※※ 同意書レイアウト 作成中　※※"));

        Statement st = build.month().prepare(QStringLiteral(
            "SELECT 患者ID, 患者名, 生年月日（年号）, 生年月日（年）, 生年月日（月）, 生年月日（日）, "
            "被保険者郵便番号, 被保険者住所, 施術種別 FROM [Q_一括出力（同意書）] WHERE 患者ID=? LIMIT 1"));
        st.bind(1, patientId);
        // The return leaves just the lambda, after the table was emptied, so a patient without a
        // sheet gets no row instead of the row of the patient printed before.
        if (!st.step())
            return;

        const ConsentPatient patient{st.text(0), st.text(1), int(st.integer(2)), st.text(3), st.text(4),
                                     st.text(5),  st.text(6), st.text(7),         int(st.integer(8))};
        // A block is filled for the flag value 1 alone; any other value, -1 included, leaves it
        // empty.
        build.insertRow(QStringLiteral("R_同意書"),
                        consentRow(patient, patientFlag == 1, clinicFlag == 1, ctx.CurrentInstitution));
    });
}

int breakdownBlankLines(int visitRows)
{
    // Zero needs its own case: 0 % 15 is 0, which would give no lines at all and leave the header
    // without a page body.
    if (visitRows <= 0)
        return 15;
    // 7 rows need 8 blanks, 15 need none and 16 need 14 to fill the second page.
    return visitRows % 15 == 0 ? 0 : 15 - visitRows % 15;
}

void insertVisitBreakdownRows(PrintBuild &build)
{
    // A day row of a patient without a header row (a place written on a
    // sheet without home visits) would print a page without a name.
    Statement st = build.work().prepare(QStringLiteral(
        "SELECT 患者ID, 行, 日付, 往療距離, 施術者番号, 往療名, 往療住所, 訪問FLG "
        "FROM [R_施術録（裏面）M] WHERE 往療名<>'' "
        "AND 患者ID IN (SELECT 患者ID FROM [R_往療内訳表H]) ORDER BY rowid"));
    const PrintDataContext &ctx = build.context();
    const int homeClinic = ctx.CurrentInstitution.保健所登録区分;
    struct VisitLine
    {
        QString patientId;
        qint64 line;
        QString date;
        Distance distance;
        QString practitioner, origin;
        int fromVisit;
    };
    // The rows are collected first so that the select is read to its end before inserts start on
    // the same work database.
    QList<VisitLine> rows;
    while (st.step()) {
        const QString number = st.text(4).trimmed();
        QString practitioner;
        // An empty number or "0" takes entry 0, and "1" to "8" take the entry of that number.
        // Other texts, such as "9" or "12", leave the name empty and never reach the index.
        if (number.isEmpty() || number == QStringLiteral("0"))
            practitioner = ctx.PractitionerNames[0];
        else if (number.size() == 1 && number.at(0) >= u'1' && number.at(0) <= u'8')
            practitioner = ctx.PractitionerNames[std::size_t(number.toInt())];
        const QString place = st.text(5);
        QString origin = st.text(6);
        // A visit from the clinic prints a fixed word in place of the stored address; other places
        // keep their 往療住所.
        if (place == ClinicPlaceName)
            origin = homeClinic == 1 ? QStringLiteral("施術者宅") : ClinicPlaceName.toString();
        // The flag column becomes 1 from a stored 訪問FLG of 2 upwards; 0 and 1 both give 0.
        rows.append({st.text(0), st.integer(1), st.text(2), storedDistance(st, 3), practitioner, origin,
                     st.integer(7) >= 2 ? 1 : 0});
    }
    Statement visit = build.prepareInsert(QStringLiteral("R_往療内訳表M"), 7);
    for (const VisitLine &l : rows) {
        visit.reset();
        visit.bindAll(l.patientId, l.line, l.date, l.distance.km(), l.practitioner, l.origin, l.fromVisit);
        visit.exec();
    }
}

void insertBreakdownBlankRows(Database &work, const QString &patientId, int visitRows)
{
    Statement blank = work.prepare(QStringLiteral("INSERT INTO [R_往療内訳表M] (患者ID,行) VALUES(?,?)"));
    // With 12 visit rows this writes 行 51, 52 and 53. Just the patient and the line number are
    // set, and the other columns keep the table's defaults.
    for (int k = 1; k <= breakdownBlankLines(visitRows); ++k) {
        blank.reset();
        blank.bindAll(patientId, 50 + k);
        blank.exec();
    }
}

void BuildVisitBreakdownData(PrintDataContext &ctx, const QString &patientId)
{
    runPrintBuild(ctx, [&](PrintBuild &build) {
        build.emptyTables({"R_往療内訳表H", "R_往療内訳表M"});

        {
            Statement st = build.selectPatients(
                QStringLiteral("Q_一括出力（往療内訳表）"),
                QStringLiteral("患者ID, 患者名, ﾌﾘｶﾞﾅ, 往療理由1, 往療理由2, 往療理由3, 往療理由, 要介護度, "
                               "まる福種別, 患者住所, 住所"),
                {patientId});
            Statement header = build.prepareInsert(QStringLiteral("R_往療内訳表H"), 10);
            while (st.step()) {
                const int reason3 = int(st.integer(5));
                const QString own = st.text(9).trimmed();
                header.reset();
                // The free-text reason is printed only when the third reason is 1, a negative
                // welfare kind is raised to 0, and a blank 患者住所 falls back to 住所.
                header.bindAll(st.text(0), st.text(1), st.text(2), st.integer(3), st.integer(4), reason3,
                               reason3 == 1 ? st.text(6) : QString(), st.text(7),
                               std::max(0, sheet::welfareKindOfCode(st.integer(8))),
                               own.isEmpty() ? st.text(10).trimmed() : own);
                header.exec();
            }
        }

        insertVisitBreakdownRows(build);

        // The counts are read completely before the first blank row goes in, so the inserts cannot
        // disturb a query that is still being stepped.
        QList<QPair<QString, int>> counts;
        {
            Statement st = build.work().prepare(
                QStringLiteral("SELECT 患者ID, 件数 FROM [Q_一括出力（往療内訳表）行数]"));
            while (st.step())
                counts.append({st.text(0), int(st.integer(1))});
        }
        for (const auto &[id, rows] : counts)
            insertBreakdownBlankRows(build.work(), id, rows);
    });
}

} // namespace kb

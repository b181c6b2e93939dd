// The claims agent's reports: the application tallies, the federation totals,
// the summary list and the two summary sheets, each built from W_集計表 rows
// set by hand, then one run of each through the report frame.
#include "common/apppaths.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "report/printreport.h"
#include "tally/applicationtallies.h"
#include "tally/summaryreports.h"
#include "tally/tests/tallyfixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::tally;
using namespace kb::tally::test;

namespace {

const QDate October(2024, 10, 1);
const QString Own = QStringLiteral("39");

// A W_集計表 row: an own-prefecture NHI massage claim of 1,000 yen unless the
// values say otherwise.
QVariantMap claim(const QVariantMap &values)
{
    QVariantMap row = {{"月度", "202410"},        {"集計月度", "2024-10-01"}, {"患者ID", "0001"},
                       {"患者名", "岬野　太郎"},  {"施術種別", 0},            {"保険種別ｺｰﾄﾞ", 2},
                       {"本人・家族", 0},         {"年齢FLG", 0},             {"負担割合", 3},
                       {"まる福種別", 0},         {"保険者番号", "390013"},   {"保険者名", "岬野市"},
                       {"施術日数", 4},           {"施術総料金", 1000},       {"一部負担額", 300},
                       {"返戻FLG", 0},            {"印刷順", 4},              {"請求先保険者番号", "390013"},
                       {"請求先保険者名", "岬野市"}, {"請求先県番号", "39"},   {"総括票FLG", 1},
                       {"償還FLG", 0}};
    for (auto it = values.begin(); it != values.end(); ++it)
        row.insert(it.key(), it.value());
    return row;
}

void addRows(Database &work, const QList<QVariantMap> &rows)
{
    for (const QVariantMap &values : rows)
        addTallyRow(work, values);
}

int count(Database &work, const QString &sql)
{
    return work.scalar(sql).value_or(0).toInt();
}

// One sheet of one treated day in October for each (insurance kind,
// insurer number), every insurer called `insurerName`.
void addClaimSheets(Database &month, const QList<std::pair<int, const char *>> &claims, const QString &insurerName)
{
    int n = 0;
    for (const auto &[kind, insurer] : claims) {
        Sheet s;
        s.id = QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0'));
        s.kind = kind;
        s.insurer = QString::fromUtf8(insurer);
        s.insurerName = insurerName;
        s.claimMonth = October;
        s.days = {{1, Day{}}};
        addSheet(month, s);
    }
}

// The one message a report's run that is refused shows.
QString refusalOf(const TallySettings &settings, Database &work, const TallyReport &report, const QString &pdfs)
{
    MessageService::clearShown();
    ReportRecorder::start(pdfs);
    EXPECT_EQ(runTallyReport(settings, work, report, {}), ReportRunResult::Failed);
    ReportRecorder::stop();
    EXPECT_EQ(MessageService::shown().size(), 1);
    return MessageService::lastShown().text;
}

class ClaimReportsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        work = install.openWork();
    }
    kb::test::TestInstall install{October};
    Database work;
};

} // namespace

TEST_F(ClaimReportsTest, lateElderlyListsTheOwnPrefecturesClaimsOneForOne)
{
    addRows(work, {
        claim({{"患者ID", "0001"}, {"印刷順", 5}, {"保険種別ｺｰﾄﾞ", 1}, {"負担割合", 1}, {"ﾏｯｻｰｼﾞ金額", 900},
               {"温罨金額", 100.5}, {"変形徒手金額", 200}, {"請求先保険者番号", "39390000"}}),
        // Reimbursement and returned claims are listed; a patient twice (two months) twice.
        claim({{"患者ID", "0002"}, {"印刷順", 5}, {"償還FLG", 1}, {"返戻FLG", 1}, {"施術種別", 1},
               {"鍼金額", 1500}, {"電療金額", 66}, {"灸初金額", 10}}),
        claim({{"患者ID", "0002"}, {"月度", "202409"}, {"印刷順", 5}, {"施術種別", 1}}),
        // Another prefecture, also without one, and an NHI claim of the own prefecture.
        claim({{"患者ID", "0003"}, {"印刷順", 5}, {"請求先県番号", "13"}, {"請求先保険者番号", "39390000"}}),
        claim({{"患者ID", "0004"}, {"印刷順", 5}, {"請求先県番号", QVariant()}}),
        claim({{"患者ID", "0005"}, {"印刷順", 4}}),
    });
    BuildLateElderlyApplicationTable(work, Own);

    const QList<QVariantMap> rows = tableRows(work, QStringLiteral("R_月計帳（後高申請集計表）"));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]["患者ID"].toString(), QStringLiteral("0001"));
    EXPECT_EQ(rows[0]["集計月度"].toString(), QStringLiteral("2024-10-01"));
    EXPECT_EQ(rows[0]["負担割合"].toInt(), 1);
    EXPECT_EQ(rows[0]["予備金額"].toInt(), 0);
    EXPECT_EQ(rows[0]["鍼灸合計金額"].toInt(), 0);
    EXPECT_DOUBLE_EQ(rows[0]["ﾏｯｻｰｼﾞ合計金額"].toDouble(), 1200.5);
    EXPECT_EQ(rows[0]["請求先保険者番号"].toString(), QStringLiteral("39390000"));
    EXPECT_EQ(rows[0]["請求先県番号"].toString(), Own);
    EXPECT_EQ(rows[1]["鍼灸合計金額"].toInt(), 1576);
    EXPECT_EQ(rows[1]["ﾏｯｻｰｼﾞ合計金額"].toInt(), 0);
    EXPECT_EQ(rows[2]["月度"].toString(), QStringLiteral("202409"));
    // W_集計表 keeps the own prefecture's rows only.
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM W_集計表")), 4);
}

TEST_F(ClaimReportsTest, nhiApplicationCountsEveryCategoryPerClaimTarget)
{
    // kind, 年齢FLG, 負担割合, 本人・家族 -> category
    struct Case { int kind, age, burden, family, category; };
    const Case cases[] = {
        {2, 1, 1, 0, 1}, {2, 1, 2, 1, 1}, {2, 1, 3, 0, 2}, // elderly 1割, 2割; 老3割 -> 2
        {2, 0, 0, 0, 3}, {2, 0, 3, 1, 4},                   // none; 3割 -> 4
        {2, 2, 2, 0, 5},                                    // 2割
        {3, 0, 3, 0, 6}, {3, 1, 1, 1, 7},                   // retirees, insured person and family
        {3, 2, 2, 0, 8}, {3, 2, 2, 1, 8},                   // 2割 under 退職 -> 8 whatever the person
        {1, 1, 1, 0, 0}, {5, 0, 3, 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nhiCategory(c.kind, c.age, c.burden, c.family), c.category) << c.kind << c.age << c.burden;

    QList<QVariantMap> rows;
    int id = 0;
    for (const Case &c : cases) {
        if (c.category == 0)
            continue;
        for (int treatment : {0, 1}) {
            rows << claim({{"患者ID", QString::number(++id)}, {"保険種別ｺｰﾄﾞ", c.kind}, {"年齢FLG", c.age},
                           {"負担割合", c.burden}, {"本人・家族", c.family}, {"施術種別", treatment},
                           {"施術総料金", 1000 * c.category + treatment}});
        }
    }
    // One target under two names: one set of rows under the smaller name.
    rows << claim({{"請求先保険者番号", "390021"}, {"請求先保険者名", "汐見市"}, {"保険種別ｺｰﾄﾞ", 3}, {"本人・家族", 1},
                   {"年齢FLG", 0}, {"施術総料金", 700}})
         << claim({{"請求先保険者番号", "390021"}, {"請求先保険者名", "汐見町"}, {"保険種別ｺｰﾄﾞ", 3}, {"本人・家族", 1},
                   {"年齢FLG", 0}, {"施術総料金", 800}});
    // Counted nowhere: reimbursement, and another prefecture under the same target number.
    rows << claim({{"償還FLG", 1}, {"施術総料金", 50000}})
         << claim({{"請求先県番号", "13"}, {"施術総料金", 60000}});
    addRows(work, rows);
    BuildNhiApplicationTable(work, Own);

    const QList<QVariantMap> report =
        tableRows(work, QStringLiteral("R_月計帳（国保申請集計表）"), QStringLiteral("保険者番号, 区分"));
    ASSERT_EQ(report.size(), 16);
    for (int i = 0; i < 8; ++i) {
        const QVariantMap &r = report[i];
        EXPECT_EQ(r["保険者番号"].toString(), QStringLiteral("390013"));
        EXPECT_EQ(r["県番号"].toString(), Own);
        EXPECT_EQ(r["区分"].toInt(), i + 1);
        const int expected = i + 1 == 1 || i + 1 == 8 ? 2 : 1; // two cases each in categories 1 and 8
        EXPECT_EQ(r["件数（マ）"].toInt(), expected) << i + 1;
        EXPECT_EQ(r["件数（鍼）"].toInt(), expected) << i + 1;
        EXPECT_EQ(r["施術料金（マ）"].toInt(), 1000 * (i + 1) * expected) << i + 1;
        EXPECT_EQ(r["施術料金（鍼）"].toInt(), (1000 * (i + 1) + 1) * expected) << i + 1;
    }
    // The retiree-only target: categories 1 to 6 and 8 keep 0.
    for (int i = 8; i < 16; ++i) {
        const QVariantMap &r = report[i];
        EXPECT_EQ(r["保険者名"].toString(), QStringLiteral("汐見市"));
        EXPECT_EQ(r["件数（マ）"].toInt(), r["区分"].toInt() == 7 ? 2 : 0);
        EXPECT_EQ(r["施術料金（マ）"].toInt(), r["区分"].toInt() == 7 ? 1500 : 0);
        EXPECT_EQ(r["件数（鍼）"].toInt(), 0);
        EXPECT_FALSE(r["施術料金（鍼）"].isNull());
    }
}

// A national-health or retiree claim (印刷順 4) that no category counts is
// refused naming its patient and the value, never left out of the totals;
// the other lists' claims (late elderly, the social insurances) and the
// rows the list leaves out (reimbursement, other prefectures) are in no
// category and pass. A Null fails only the categories that ask for it.
TEST_F(ClaimReportsTest, nhiApplicationRefusesAClaimNoCategoryCounts)
{
    const struct
    {
        QVariantMap values; // of patient 0002's claim
        const char *named;  // the box and value named; null: the table is built
        int counted = 1;    // the massage claims the built table counts
    } cases[] = {
        {{{"保険種別ｺｰﾄﾞ", 1}, {"印刷順", 5}}, nullptr},
        {{{"保険種別ｺｰﾄﾞ", 5}, {"印刷順", 1}}, nullptr},
        {{{"保険種別ｺｰﾄﾞ", 7}, {"償還FLG", 1}}, nullptr},
        {{{"保険種別ｺｰﾄﾞ", 7}, {"請求先県番号", "13"}}, nullptr},
        {{{"保険種別ｺｰﾄﾞ", 3}, {"負担割合", QVariant()}}, nullptr, 2},
        {{{"年齢FLG", 2}, {"負担割合", QVariant()}}, nullptr, 2},
        {{{"保険種別ｺｰﾄﾞ", 7}, {"保険種別名", "国保組合"}}, "[保険種別ｺｰﾄﾞ]の「7（国保組合）」"},
        {{{"施術種別", 2}}, "[施術種別]の「2」"},
        {{{"年齢FLG", 5}}, "[年齢FLG]の「5」"},
        {{{"保険種別ｺｰﾄﾞ", 3}, {"本人・家族", 2}}, "[本人・家族]の「2」"},
        {{{"負担割合", QVariant()}}, "[負担割合]の「」"},
        {{{"保険種別ｺｰﾄﾞ", 3}, {"本人・家族", QVariant()}}, "[本人・家族]の「」"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.named ? c.named : "built");
        work.execScript(QStringLiteral("DELETE FROM W_集計表; DELETE FROM [R_月計帳（国保申請集計表）]"));
        QVariantMap odd = c.values;
        odd.insert("患者ID", "0002");
        odd.insert("患者名", "海野　花子");
        odd.insert("月度", "202409");
        addRows(work, {claim({}), claim(odd)});
        if (!c.named) {
            BuildNhiApplicationTable(work, Own);
            EXPECT_EQ(count(work, QStringLiteral("SELECT SUM([件数（マ）]) FROM [R_月計帳（国保申請集計表）]")), c.counted);
            continue;
        }
        try {
            BuildNhiApplicationTable(work, Own);
            ADD_FAILURE() << "built";
        } catch (const TallyError &e) {
            EXPECT_EQ(e.monthFolder(), QStringLiteral("202409"));
            EXPECT_EQ(e.patientId(), QStringLiteral("0002"));
            EXPECT_EQ(e.message(), QStringLiteral("患者：0002 海野　花子\r\n%1は、国保・申請集計表のどの区分にも当たりません。"
                                                  "（区分は保険種別ｺｰﾄﾞ 2 国保、3 退職の請求のものです）")
                                       .arg(QString::fromUtf8(c.named)));
        }
        // Nothing of the refused build is left.
        EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（国保申請集計表）]")), 0);
    }
}

TEST_F(ClaimReportsTest, federationTotalsFillTheOwnPrefecturesRowWhateverKindsComeFirst)
{
    struct Case
    {
        QList<int> kinds; // one claim of each, 印刷順 5 for kind 1
        int nhi, retirees, lateElderly;
    };
    const Case cases[] = {{{2}, 1, 0, 0}, {{3, 1}, 0, 1, 1}, {{1, 3, 2, 2}, 2, 1, 1}};
    for (const Case &c : cases) {
        work.execScript(QStringLiteral("DELETE FROM W_集計表; DELETE FROM [R_月計帳（国保連合集計表）]"));
        QList<QVariantMap> rows;
        for (int kind : c.kinds)
            rows << claim({{"保険種別ｺｰﾄﾞ", kind}, {"印刷順", kind == 1 ? 5 : 4}, {"施術総料金", 100 * kind}});
        // Counted nowhere: a reimbursed late-elderly claim, another kind, another prefecture, 印刷順 3.
        rows << claim({{"保険種別ｺｰﾄﾞ", 1}, {"印刷順", 5}, {"償還FLG", 1}})
             << claim({{"保険種別ｺｰﾄﾞ", 7}, {"印刷順", 4}})
             << claim({{"保険種別ｺｰﾄﾞ", 2}, {"請求先県番号", "13"}})
             << claim({{"保険種別ｺｰﾄﾞ", 2}, {"印刷順", 3}});
        addRows(work, rows);
        BuildFederationTotalsTable(work, Own);
        const QList<QVariantMap> report = tableRows(work, QStringLiteral("R_月計帳（国保連合集計表）"));
        ASSERT_EQ(report.size(), 1);
        const QVariantMap &r = report[0];
        EXPECT_EQ(r["県コード"].toString(), Own);
        EXPECT_EQ(r["県名"].toString(), QStringLiteral("高知県"));
        EXPECT_EQ(r["国保_件数"].toInt(), c.nhi);
        EXPECT_EQ(r["国保_施術料金"].toInt(), 200 * c.nhi);
        EXPECT_EQ(r["退職_件数"].toInt(), c.retirees);
        EXPECT_EQ(r["退職_施術料金"].toInt(), 300 * c.retirees);
        EXPECT_EQ(r["後高_件数"].toInt(), c.lateElderly);
        EXPECT_EQ(r["後高_施術料金"].toInt(), 100 * c.lateElderly);
    }
}

TEST(SummaryList, fillerLinesBringTheListToTenThenTwentyLinesAPage)
{
    const std::pair<int, int> cases[] = {{0, 10}, {1, 9}, {10, 0}, {11, 19}, {12, 18}, {30, 0}, {31, 19}, {50, 0}};
    for (const auto &[lines, fillers] : cases)
        EXPECT_EQ(summaryListFillerCount(lines), fillers) << lines;
    const std::tuple<int, int, int> burden[] = {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}, {0, 3, 4}, {0, 0, 4},
                                                {2, 2, 5}, {3, 1, 9}, {-1, 0, 9}};
    for (const auto &[age, tenths, cls] : burden)
        EXPECT_EQ(summaryBurdenClass(age, tenths), cls) << age << tenths;
}

TEST_F(ClaimReportsTest, summaryListHasPatientSeparatorAndFillerLines)
{
    // Without a claim: ten filler lines.
    BuildSummaryListTable(work, October);
    QList<QVariantMap> lines = tableRows(work, QStringLiteral("R_月計帳（総括表）"));
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0]["患者ID"].toString(), QStringLiteral("B1"));
    EXPECT_EQ(lines[9]["患者ID"].toString(), QStringLiteral("B10"));
    EXPECT_EQ(lines[9]["印刷順"].toInt(), 99);
    EXPECT_EQ(lines[9]["請求先保険者番号"].toString(), QStringLiteral("9999999"));
    EXPECT_EQ(lines[9]["月度"].toString(), QStringLiteral("202410"));
    EXPECT_EQ(lines[9]["集計月度"].toString(), QStringLiteral("2024-10-01"));
    EXPECT_FALSE(lines[9]["患者名"].isValid());

    // Five lines of 印刷順 1 and six of 4: one separator "A1", 18 fillers, 30 lines.
    work.execScript(QStringLiteral("DELETE FROM [R_月計帳（総括表）]"));
    QList<QVariantMap> rows;
    for (int i = 0; i < 11; ++i) {
        rows << claim({{"患者ID", QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0'))}, {"印刷順", i < 5 ? 1 : 4},
                       {"年齢FLG", i == 0 ? 2 : 0}, {"負担割合", i == 0 ? 2 : 0}, {"返戻FLG", int(i == 1)},
                       {"鍼金額", 100}, {"電療金額", 33}, {"温電金額", 7}});
    }
    rows << claim({{"患者ID", "0090"}, {"印刷順", 2}, {"償還FLG", 1}}) << claim({{"患者ID", "0091"}, {"印刷順", 9}});
    addRows(work, rows);
    BuildSummaryListTable(work, October);
    lines = tableRows(work, QStringLiteral("R_月計帳（総括表）"));
    ASSERT_EQ(lines.size(), 30);
    EXPECT_EQ(lines[0]["負担区分"].toInt(), 5);  // two tenths, not elderly
    EXPECT_EQ(lines[2]["負担区分"].toInt(), 4);  // no burden
    EXPECT_EQ(lines[1]["返戻FLG"].toInt(), 1);
    EXPECT_EQ(lines[0]["鍼灸合計金額"].toInt(), 133);
    EXPECT_EQ(lines[0]["ﾏｯｻｰｼﾞ合計金額"].toInt(), 7);
    EXPECT_EQ(lines[0]["請求先保険者番号"].toString(), QStringLiteral("390013"));
    EXPECT_EQ(lines[11]["患者ID"].toString(), QStringLiteral("A1"));
    EXPECT_EQ(lines[11]["印刷順"].toInt(), 1);
    EXPECT_EQ(lines[11]["請求先保険者番号"].toString(), QStringLiteral("9999999"));
    EXPECT_FALSE(lines[11]["負担区分"].isValid());
    EXPECT_EQ(lines[12]["患者ID"].toString(), QStringLiteral("B1"));
    EXPECT_EQ(lines[29]["患者ID"].toString(), QStringLiteral("B18"));
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（総括表）] WHERE 患者ID IN ('0090','0091')")), 0);
}

TEST_F(ClaimReportsTest, summarySheetOneMergesInsuredAndFamilyAndFillsPagesOfTen)
{
    const QString society = QStringLiteral("06390018");
    auto member = [&](int family, int treatment, const QVariantMap &more = {}) {
        QVariantMap v = {{"印刷順", 2}, {"保険種別ｺｰﾄﾞ", 6}, {"保険者番号", society}, {"保険者名", "岬野電機健保"},
                         {"請求先保険者番号", society}, {"本人・家族", family}, {"施術種別", treatment}};
        for (auto it = more.begin(); it != more.end(); ++it)
            v.insert(it.key(), it.value());
        return claim(v);
    };
    // Three insured persons and two family members, all massage: one row, nine fillers.
    addRows(work, {member(0, 0), member(0, 0), member(0, 0), member(1, 0), member(1, 0)});
    // An NHI insurer of another prefecture, insured person and family: two rows, eight fillers.
    addRows(work, {claim({{"請求先県番号", "13"}, {"請求先保険者番号", "130013"}, {"保険者名", "東京市"}}),
                   claim({{"請求先県番号", "13"}, {"請求先保険者番号", "130013"}, {"保険者名", "東京市"},
                          {"本人・家族", 1}, {"施術総料金", 2000}})});
    // Another prefecture's late-elderly claim stands under 印刷順 4.
    addRows(work, {claim({{"印刷順", 5}, {"保険種別ｺｰﾄﾞ", 1}, {"請求先県番号", "13"}, {"請求先保険者番号", "39130003"}})});
    // On neither sheet: own-prefecture NHI and late-elderly, reimbursement, no summary-sheet mark.
    addRows(work, {claim({}), claim({{"印刷順", 5}, {"保険種別ｺｰﾄﾞ", 1}}), member(0, 0, {{"償還FLG", 1}}),
                   member(0, 0, {{"総括票FLG", 0}})});
    BuildSummarySheet1Table(work, Own);

    const QList<QVariantMap> rows = tableRows(work, QStringLiteral("R_月計帳（総括票1）"));
    ASSERT_EQ(rows.size(), 30);
    // Groups in key order: 印刷順 2 first, then the NHI and late-elderly rows of 13.
    EXPECT_EQ(rows[0]["保険者番号"].toString(), society);
    EXPECT_EQ(rows[0]["本人件数"].toInt(), 3);
    EXPECT_EQ(rows[0]["本人費用額"].toInt(), 3000);
    EXPECT_EQ(rows[0]["家族件数"].toInt(), 2);
    EXPECT_EQ(rows[0]["家族費用額"].toInt(), 2000);
    EXPECT_EQ(rows[0]["印刷順"].toInt(), 2);
    const QVariantMap &insured = rows[1], &family = rows[2];
    EXPECT_EQ(insured["保険者番号"].toString(), QStringLiteral("13"));
    EXPECT_EQ(insured["請求先保険者番号"].toString(), QStringLiteral("130013"));
    EXPECT_EQ(insured["本人件数"].toInt(), 1);
    EXPECT_EQ(insured["家族件数"].toInt(), 0);
    EXPECT_EQ(family["保険者番号"].toString(), QStringLiteral("13"));
    EXPECT_EQ(family["本人件数"].toInt(), 0);
    EXPECT_EQ(family["家族費用額"].toInt(), 2000);
    EXPECT_EQ(rows[3]["請求先保険者番号"].toString(), QStringLiteral("39130003"));
    EXPECT_EQ(rows[3]["印刷順"].toInt(), 4);
    auto fillers = [&](const QString &destination) {
        return count(work, QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（総括票1）] WHERE 保険者番号 = '99999' "
                                          "AND 請求先保険者番号 = '%1' AND 保険者名 IS NULL AND 本人件数 IS NULL")
                               .arg(destination));
    };
    EXPECT_EQ(fillers(society), 9);
    EXPECT_EQ(fillers(QStringLiteral("130013")), 8);
    EXPECT_EQ(fillers(QStringLiteral("39130003")), 9);

    // The same society with massage and acupuncture: two rows, eight fillers. Another
    // prefecture's destination with ten rows (five insurers, insured and family): none.
    work.execScript(QStringLiteral("DELETE FROM W_集計表; DELETE FROM [R_月計帳（総括票1）]"));
    addRows(work, {member(0, 0), member(1, 1)});
    for (int i = 0; i < 10; ++i) {
        addRows(work, {claim({{"請求先県番号", "13"}, {"請求先保険者番号", "130013"},
                              {"保険者名", QStringLiteral("東京%1市").arg(i / 2)}, {"本人・家族", i % 2}})});
    }
    BuildSummarySheet1Table(work, Own);
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（総括票1）] WHERE 印刷順 = 2")), 10);
    EXPECT_EQ(fillers(society), 8);
    EXPECT_EQ(count(work, QStringLiteral("SELECT COUNT(*) FROM [R_月計帳（総括票1）] WHERE 請求先保険者番号 = '130013'")), 10);
    EXPECT_EQ(fillers(QStringLiteral("130013")), 0);
}

TEST_F(ClaimReportsTest, summarySheetTwoSumsCoPaymentsWithoutWelfareApart)
{
    addRows(work, {claim({{"印刷順", 3}, {"請求先保険者番号", "01390016"}, {"一部負担額", 300}, {"まる福種別", 0}}),
                   claim({{"印刷順", 3}, {"請求先保険者番号", "01390016"}, {"一部負担額", 200}, {"まる福種別", 3}}),
                   claim({{"印刷順", 5}, {"保険種別ｺｰﾄﾞ", 1}, {"請求先県番号", "13"}, {"請求先保険者番号", "39130003"},
                          {"本人・家族", 1}}),
                   claim({}), claim({{"印刷順", 3}, {"総括票FLG", 0}})});
    BuildSummarySheet2Table(work, Own);
    const QList<QVariantMap> rows = tableRows(work, QStringLiteral("R_月計帳（総括票2）"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]["請求先保険者番号"].toString(), QStringLiteral("01390016"));
    EXPECT_EQ(rows[0]["件数"].toInt(), 2);
    EXPECT_EQ(rows[0]["施術料金"].toInt(), 2000);
    EXPECT_EQ(rows[0]["負担額"].toInt(), 500);
    EXPECT_EQ(rows[0]["負担調整額"].toInt(), 300);
    EXPECT_EQ(rows[0]["印刷順"].toInt(), 3);
    EXPECT_EQ(rows[1]["印刷順"].toInt(), 4);
    EXPECT_EQ(rows[1]["本人・家族"].toInt(), 1);
}

TEST_F(ClaimReportsTest, anApostropheInANameIsStoredAsItIs)
{
    addRows(work, {claim({{"印刷順", 3}, {"保険者名", "O'Brien健保"}, {"患者名", "ダン・オ'ニール"}})});
    BuildSummaryListTable(work, October);
    BuildSummarySheet2Table(work, Own);
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT 患者名 FROM [R_月計帳（総括表）] WHERE 印刷順 = 3"))->toString(),
              QStringLiteral("ダン・オ'ニール"));
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT 保険者名 FROM [R_月計帳（総括票2）]"))->toString(),
              QStringLiteral("O'Brien健保"));
}

// The blank forms: the application tallies with empty tables, the summary list
// with its filler lines alone and the summary sheets with rows that name a
// destination's prefecture and kind only, each on whole pages.
TEST_F(ClaimReportsTest, theTemplatesPrintTheBlankForms)
{
    MessageService::reset();
    MessageService::setScripted(true);
    setApplicationPaths(install.root());
    AddSummaryListFillers(work, October);
    for (int i = 0; i < 12; ++i) {
        work.exec(QStringLiteral("INSERT INTO [R_月計帳（総括票1）]([請求先県番号], [施術種別]) VALUES(?, ?)"), Own, i % 2);
        work.exec(QStringLiteral("INSERT INTO [R_月計帳（総括票2）]([請求先県番号], [施術種別], [保険者名]) VALUES(?, ?, ?)"),
                  Own, i % 2, QString());
    }
    const std::pair<const char *, int> forms[] = {
        {"R_月計帳（後高申請集計表）", 1}, {"R_月計帳（国保申請集計表）", 1}, {"R_月計帳（国保連合集計表）", 1},
        {"R_月計帳（総括表）", 1},         {"R_月計帳（総括票1）", 2},         {"R_月計帳（総括票2）", 1},
    };
    ASSERT_TRUE(copyTallyTemplates(install));
    QTemporaryDir pdfs;
    ReportRecorder::start(pdfs.path());
    for (const auto &[name, pages] : forms) {
        ReportRequest r;
        r.templateName = QString::fromUtf8(name) + QStringLiteral(".rpt");
        r.workDatabase = &work;
        EXPECT_TRUE(PrintReportTemplate(r)) << name;
        EXPECT_EQ(ReportRecorder::lastCall().pageCount, pages) << name;
        EXPECT_TRUE(ReportRecorder::lastCall().failure.isEmpty()) << qPrintable(ReportRecorder::lastCall().failure);
    }
    ReportRecorder::stop();
    EXPECT_TRUE(MessageService::shown().isEmpty());
    MessageService::reset();
}

// Each report run through the frame on an installation with sheets of every
// kind: the template, title, zoom, formulas and margins of the preview.
TEST(ClaimReportRuns, eachReportPreviewsItsTemplateWithItsFormulasAndMargins)
{
    MessageService::reset();
    MessageService::setScripted(true);
    TallyInstall t;
    ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
    {
        Database cur = t.install.openMonth();
        int n = 0;
        // NHI, retiree and late-elderly sheets of the own prefecture, a society marked for summary sheets.
        for (const auto &[kind, insurer] : {std::pair{2, "390013"}, std::pair{3, "67390012"},
                                            std::pair{1, "39390015"}, std::pair{6, "32390011"}}) {
            Sheet s;
            s.id = QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0'));
            s.kind = kind;
            s.insurer = QString::fromUtf8(insurer);
            s.claimMonth = October;
            s.days = {{1, Day{}}, {8, Day{}}};
            addSheet(cur, s);
        }
    }
    TallySettings settings = t.settings();
    settings.県番号 = Own;
    settings.SummaryInsurers = {QStringLiteral("32390011")};
    settings.ReimbursementInsurers.clear();
    settings.機関ｺｰﾄﾞ = QStringLiteral(" 3900123456 ");
    settings.登録記号番号 = QStringLiteral(" 岬-123 ");
    settings.施術所名 = QStringLiteral(" みさきの治療院 ");
    settings.所在地 = QStringLiteral(" 岬野市本町1 ");
    settings.電話番号 = QStringLiteral(" 0880-12-3456 ");
    settings.支部 = QStringLiteral(" 東 ");
    settings.地区 = QStringLiteral(" 3 ");
    settings.特別会費率 = 2.5;

    ASSERT_TRUE(copyTallyTemplates(t.install));
    struct Run
    {
        TallyReport report;
        QString table, title, section;
        int zoom;
        bool bottomMargin;
        QStringList formulas;
    };
    const QStringList application = {"集計月度", "機関番号", "登録記号番号", "施術者名", "施術所名", "所在地", "電話番号", "申請日"};
    const QStringList sheet = {"集計月度", "登録記号番号", "施術者名", "施術所名"};
    const Run runs[] = {
        {lateElderlyApplicationReport(settings), "R_月計帳（後高申請集計表）", "後高 申請集計表", "後高・申請集計表", 2, true, application},
        {nhiApplicationReport(settings), "R_月計帳（国保申請集計表）", "国保 申請集計表", "国保・申請集計表", 2, true, application},
        {federationTotalsReport(settings), "R_月計帳（国保連合集計表）", "国保連合 総集計表", "国保連合・総集計表", 2, true,
         {"集計月度", "機関番号", "登録記号番号", "施術者名", "所在地", "申請日"}},
        {summaryListReport(settings), "R_月計帳（総括表）", "総括表", "総括表", 1, true,
         {"集計月度", "施術者名", "機関番号", "支部", "地区", "特別会費率"}},
        {summarySheet1Report(settings), "R_月計帳（総括票1）", "総括票（Ⅰ）", "総括票（Ⅰ）", 2, false, sheet},
        {summarySheet2Report(settings), "R_月計帳（総括票2）", "総括票（Ⅱ）", "総括票（Ⅱ）", 2, true, sheet},
    };
    Database work = t.install.openWork();
    QTemporaryDir pdfs;
    for (const Run &run : runs) {
        const QString file = run.table + QStringLiteral(".rpt");
        for (const auto &[key, cm] : {std::pair{"TOPMARGIN", "1.5"}, std::pair{"LEFTMARGIN", "0.5"},
                                      std::pair{"BOTTOMMARGIN", "2"}, std::pair{"RIGHTMARGIN", "0.25"}})
            ASSERT_TRUE(ini::writeProfileString(run.section, QString::fromUtf8(key), QString::fromUtf8(cm),
                                                t.install.marginIniPath()));
        MessageService::clearShown();
        ReportRecorder::start(pdfs.path());
        const ReportRunResult result = runTallyReport(settings, work, run.report, {});
        ReportRecorder::stop();
        EXPECT_EQ(result, ReportRunResult::Previewed) << qPrintable(run.title);
        EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
        ASSERT_EQ(ReportRecorder::calls().size(), 1) << qPrintable(run.title);
        const ReportCallRecord call = ReportRecorder::lastCall();
        ReportRecorder::clear();
        EXPECT_TRUE(call.templatePath.endsWith(QStringLiteral("Reports/") + file)) << qPrintable(call.templatePath);
        EXPECT_EQ(call.title, run.title);
        EXPECT_EQ(call.zoom, run.zoom);
        EXPECT_EQ(call.window, QRect(10, 10, 1000, 730));
        EXPECT_EQ(call.marginSection, run.section);
        EXPECT_EQ(call.topMargin, 1.5 * 567);
        EXPECT_EQ(call.leftMargin, 0.5 * 567);
        EXPECT_EQ(call.rightMargin, 0.25 * 567);
        EXPECT_EQ(call.bottomMargin.has_value(), run.bottomMargin) << qPrintable(run.title);
        if (run.bottomMargin) {
            EXPECT_EQ(call.bottomMargin, 2 * 567);
        }
        EXPECT_EQ(call.formulaNames(), run.formulas) << qPrintable(run.title);
        EXPECT_EQ(call.formulasSet, run.formulas) << qPrintable(run.title);
        EXPECT_TRUE(call.failure.isEmpty()) << qPrintable(call.failure);
        EXPECT_GE(call.pageCount, 1);
    }
    const QList<QPair<QString, QVariant>> formulas = lateElderlyApplicationReport(settings).request.formulas;
    EXPECT_EQ(formulas.value(0).second, QStringLiteral("令和 6年 10月分"));
    EXPECT_EQ(formulas.value(1).second, QStringLiteral("0123456"));
    EXPECT_EQ(formulas.value(2).second, QStringLiteral(" 岬-123 "));
    EXPECT_EQ(formulas.value(7).second, QStringLiteral("令和  6  年  10  月  31  日"));
    const QVariant rate = summaryListReport(settings).request.formulas.value(5).second;
    EXPECT_EQ(rate.typeId(), QMetaType::Double);
    EXPECT_EQ(rate.toDouble(), 2.5);
    EXPECT_EQ(summaryListReport(settings).request.formulas.value(2).second, QStringLiteral("3900123456"));

    // Without a claim of theirs, the reports with an empty check show the no-data box.
    {
        Database cur = t.install.openMonth();
        cur.execScript(QStringLiteral("DELETE FROM E_受療者票 WHERE 保険種別ｺｰﾄﾞ IN (1, 2, 3)"));
    }
    MessageService::clearShown();
    ReportRecorder::start(pdfs.path());
    EXPECT_EQ(runTallyReport(settings, work, federationTotalsReport(settings), {}), ReportRunResult::NoData);
    EXPECT_EQ(runTallyReport(settings, work, summaryListReport(settings), {}), ReportRunResult::Previewed);
    ReportRecorder::stop();
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当するデータはありません。"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("該当データなし"));
    MessageService::reset();
}

// A list of insurers holding a character no installed face draws names the
// insurer of the row and where its name is kept, as a list of patients names
// the patient and the box of the patient's card that holds it: its rows are
// no patient's. The totals of the federation, whose rows are nobody's, name
// the page.
TEST(ClaimReportRuns, aValueAListOfInsurersCannotPrintNamesTheInsurer)
{
    MessageService::reset();
    MessageService::setScripted(true);
    TallyInstall t;
    ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    const QString name = QStringLiteral("岬野") + noFace;
    {
        Database cur = t.install.openMonth();
        // An NHI claim, whose target no claim target of M_保険請求先番号
        // names, and a society's claim, which the summary sheets list.
        addClaimSheets(cur, {{2, "390047"}, {6, "32390011"}}, name);
    }
    TallySettings settings = t.settings();
    settings.県番号 = Own;
    settings.SummaryInsurers = {QStringLiteral("32390011")};
    settings.ReimbursementInsurers.clear();
    ASSERT_TRUE(copyTallyTemplates(t.install));
    const QString cards = QStringLiteral("受療者票の保険証の[保険者名]");
    const struct
    {
        TallyReport report;
        QString owner;
    } runs[] = {
        {nhiApplicationReport(settings),
         QStringLiteral("（保険者：390047 %1（%2、または M_保険請求先番号の[請求先名]）").arg(name, cards)},
        {summarySheet1Report(settings), QStringLiteral("（保険者：32390011 %1（%2）").arg(name, cards)},
        {summarySheet2Report(settings), QStringLiteral("（保険者：32390011 %1（%2）").arg(name, cards)},
        // A list of patients names the patient whose card holds the name.
        {summaryListReport(settings), QStringLiteral("（患者：0002 岬野　太郎（%1）").arg(cards)},
    };
    Database work = t.install.openWork();
    QTemporaryDir pdfs;
    for (const auto &run : runs) {
        SCOPED_TRACE(qPrintable(run.report.request.title));
        const QString text = refusalOf(settings, work, run.report, pdfs.path());
        EXPECT_TRUE(text.contains(QStringLiteral("[保険者名]の「%1」").arg(name))) << qPrintable(text);
        EXPECT_TRUE(text.contains(run.owner + QStringLiteral("、1ページ）"))) << qPrintable(text);
    }
    MessageService::reset();
}

// The institution's values the lists of the practice print in their heads
// (施術所名, 機関番号, 所在地, 電話番号, 登録記号番号) are mended in
// 施設届出: a character no face draws in one of them is refused naming the
// institution's box on every list that prints it, never the insurer or the
// patient of the row it prints beside.
TEST(ClaimReportRuns, anInstitutionsValueAListCannotPrintNamesItsBoxInTheInstitutionWindow)
{
    MessageService::reset();
    MessageService::setScripted(true);
    TallyInstall t;
    ASSERT_TRUE(t.install.isValid()) << qPrintable(t.install.error());
    const QString noFace = QString::fromUcs4(U"\U0010FFFD");
    {
        Database cur = t.install.openMonth();
        // NHI, retiree and late-elderly sheets of the own prefecture, a society marked for summary sheets.
        addClaimSheets(cur, {{2, "390013"}, {3, "67390012"}, {1, "39390015"}, {6, "32390011"}}, QStringLiteral("岬野"));
    }
    TallySettings base = t.settings();
    base.県番号 = Own;
    base.SummaryInsurers = {QStringLiteral("32390011")};
    base.ReimbursementInsurers.clear();
    ASSERT_TRUE(copyTallyTemplates(t.install));
    const QString id = QString::number(base.機関ID);
    const struct
    {
        QString TallySettings::*value;
        const char *box;
        QList<TallyReport (*)(const TallySettings &)> reports;
    } cases[] = {
        {&TallySettings::施術所名, "施術所名",
         {nhiApplicationReport, lateElderlyApplicationReport, summarySheet1Report, summarySheet2Report}},
        {&TallySettings::機関ｺｰﾄﾞ, "機関コード",
         {nhiApplicationReport, lateElderlyApplicationReport, federationTotalsReport, summaryListReport}},
        {&TallySettings::所在地, "所在地", {nhiApplicationReport, lateElderlyApplicationReport}},
        {&TallySettings::電話番号, "電話番号", {nhiApplicationReport, lateElderlyApplicationReport}},
        {&TallySettings::登録記号番号, "登録記号番号", {nhiApplicationReport, federationTotalsReport, summarySheet2Report}},
        {&TallySettings::施術者名, "施術者名", {nhiApplicationReport, summarySheet1Report, summaryListReport}},
        {&TallySettings::支部, "支部", {summaryListReport}},
        {&TallySettings::地区, "地区", {summaryListReport}},
    };
    Database work = t.install.openWork();
    QTemporaryDir pdfs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box);
        TallySettings settings = base;
        settings.*c.value = QStringLiteral("12") + noFace + QStringLiteral("34");
        const QString where = QStringLiteral("（施設届出（機関ID %1）の[%2]）").arg(id, QString::fromUtf8(c.box));
        for (TallyReport (*make)(const TallySettings &) : c.reports) {
            const TallyReport report = make(settings);
            SCOPED_TRACE(qPrintable(report.request.title));
            const QString text = refusalOf(settings, work, report, pdfs.path());
            EXPECT_TRUE(text.contains(noFace + QStringLiteral("」（U+10FFFD）を印字できるフォントがありません。") + where))
                << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("保険者："))) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("患者："))) << qPrintable(text);
        }
    }
    MessageService::reset();
}

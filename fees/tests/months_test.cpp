// Whole months built by hand: totals, day rows and claim sub-tables.
#include "fees/claimsubtables.h"
#include "fees/patientviews.h"
#include "fees/tests/feefixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using namespace kb;
using namespace kb::test;

namespace {

// Lets the expected amounts be written as whole yen.
Money yen(qint64 y) { return Money::fromYen(y); }

// GoogleTest constructs a new fixture for each test, so no price, state or work row passes from
// one test to the next. The tests fill a state by hand, run the calculation and read the work
// tables back as text, which is why amounts and counts are compared with strings.
class Months : public ::testing::Test
{
protected:
    void SetUp() override { f.addStandardPrices(); }

    // Runs one patient through both stages in their order: the month calculation first, then the
    // claim sub-tables from the same state and work database. The work tables are emptied first,
    // because row() and dayRow() don't filter by patient. The results also land in s, so a test
    // can check its fields afterwards.
    void calc(FeeCalcState &s, const QString &month = QStringLiteral("2024/10/01"))
    {
        s.CurrentMonth = month;
        f.clearWork();
        CalcMonthFees(s, f.month, f.work, QStringLiteral("0001"), month);
        BuildClaimSubTables(s, f.work, QStringLiteral("0001"));
    }
    // Takes the first row without a patient filter, so it is meant for use after calc(), which
    // leaves a single patient. Column 0 of the claim sub-tables is the patient ID; the tests
    // therefore count their value columns from 1.
    QStringList row(const char *table)
    {
        return firstRowText(f.work, QStringLiteral("SELECT * FROM [%1]").arg(QString::fromUtf8(table)));
    }
    QStringList dayRow(int d)
    {
        return firstRowText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M] WHERE 日='%1'").arg(d));
    }
    // Dropping the patient ID moves day 1 to index 0, so the mark of day d stands at d - 1.
    QStringList marks() { return row("R_レセプト（施術日）").mid(1); }

    // Six treated days: days 1 and 2 at place 1, days 3 and 4 at place 2, day 5 at place 3, and
    // day 6 without a visit. Place 1 is 2 km away and carries the flag that brings the 300 yen
    // addition; place 2 is 6 km away without it; place 3 has no distance of its own.
    FeeCalcState homeVisitMonth()
    {
        FeeCalcState s = freshState();
        s.往療種別 = 1;
        s.ﾏｯｻｰｼﾞ部位数 = 1;
        s.RegionSet1 = {1, 0, 0, 0, 0};
        s.VisitPlaces[0] = {QStringLiteral("施術所"), QStringLiteral("岬野市1"), Distance(), 0};
        s.VisitPlaces[1] = {QStringLiteral("田中"), QStringLiteral("岬野市2"), Distance::ofWholeKm(2), 1};
        s.VisitPlaces[2] = {QStringLiteral("山田"), QStringLiteral("岬野市3"), Distance::ofWholeKm(6), 0};
        s.VisitPlaces[3] = {QStringLiteral("同居"), QStringLiteral("岬野市4"), Distance(), 0};
        for (int d = 1; d <= 6; ++d)
            day(s, d).施術 = 1;
        visit(s, 1, 1, 0);
        visit(s, 2, 1, 1, 1);
        visit(s, 3, 2, 0);
        visit(s, 4, 2, 4, 2);
        visit(s, 5, 3, 2);
        return s;
    }

    // Day 2 has both treatment flags, days 3 and 5 only the first and day 4 only the second. 温罨
    // marks the electrotherapy days here, and ElectroDayCount is set by hand, so it must be kept
    // equal to the number of days so marked (2 and 3).
    FeeCalcState acupunctureMonth()
    {
        FeeCalcState s = freshState();
        s.施術種別 = 1;
        s.鍼灸施術内容ｺｰﾄﾞ = 3;
        s.術数 = 2;
        s.FirstVisitDay = 2;
        s.電気針FLG = 1;
        s.ElectroDayCount = 2;
        s.BurdenTenths = 3;
        day(s, 2) .施術 = 1; day(s, 2).施術B = 1; day(s, 2).温罨 = 1;
        day(s, 3).施術 = 1; day(s, 3).温罨 = 1;
        day(s, 4).施術B = 1;
        day(s, 5).施術 = 1;
        return s;
    }

    // The patients one after another in one transaction, the rows of each
    // kept, as a claim batch runs them.
    void batch(std::vector<std::pair<QString, FeeCalcState>> &patients)
    {
        // Cleared once, before the loop and not inside it: the rows of earlier patients must still
        // be there while a later one is calculated and written.
        f.clearWork();
        ClaimSubTableWriter claims(f.work);
        WriteTransaction tx(f.work);
        for (auto &[id, s] : patients) {
            CalcMonthFees(s, f.month, f.work, id, s.CurrentMonth);
            claims.write(s, id);
        }
        tx.commit();
    }

    // The patient's rows of the five claim sub-tables.
    std::vector<QStringList> claimRowsOf(const QString &id)
    {
        // The rows come out in the order of the table list, so two results can be compared
        // directly as long as each table holds one row for the patient.
        std::vector<QStringList> out;
        for (const char *table : {"R_レセプト（施術日）", "R_レセプト（施術内容）", "R_レセプト（往療）",
                                  "R_レセプト（マッサージ）", "R_レセプト（鍼灸）"}) {
            const auto rows = rowsText(
                f.work, QStringLiteral("SELECT * FROM [%1] WHERE 患者ID=?").arg(QString::fromUtf8(table)), id);
            out.insert(out.end(), rows.begin(), rows.end());
        }
        return out;
    }

    FeeFixture f;
};

// Makes a comparison independent of the order in which a query delivers its rows. Duplicates stay
// in, so a row that appears twice on one side only is still a difference.
std::vector<QStringList> sorted(std::vector<QStringList> rows)
{
    std::sort(rows.begin(), rows.end());
    return rows;
}

TEST_F(Months, ClinicMassage)
{
    FeeCalcState s = freshState();
    s.ﾏｯｻｰｼﾞ部位数 = 2;
    s.RegionSet1 = {1, 1, 0, 0, 0};
    s.温罨法等 = 1;
    s.変形徒手肢数 = 2;
    s.DeformityLimbs = {1, 1, 0, 0};
    s.BurdenTenths = 1;
    s.ReportFee = yen(480);
    s.ReportIssueDay = 10;
    for (int d = 1; d <= 10; ++d) {
        day(s, d).施術 = 1;
        day(s, d).温罨 = d <= 4;
        day(s, d).施術B = d <= 3;
    }
    calc(s);
    EXPECT_EQ(s.施術日数, 10);
    // 10 days at 900, 4 hot compresses at 125, 2 limbs on 3 days at 450, and the report fee of 480
    // make 12680; one tenth of that is the 1268 expected below.
    EXPECT_EQ(s.施術総料金, yen(9000 + 500 + 2700 + 480));
    EXPECT_EQ(s.一部負担額, yen(1268));
    EXPECT_EQ(s.自己負担額, yen(1268));
    EXPECT_EQ(rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M]")).size(), 10u);
    EXPECT_EQ(dayRow(1).mid(5, 5), (QStringList{"0", "900", "0", "900", "125"}));
    // Day 1 has all three services: 900 for massage, 900 for two limbs and 125 for the compress.
    EXPECT_EQ(dayRow(1).last(), QStringLiteral("1925"));
    // The report fee stands in a column of its own on its issue day. The day total beside it stays
    // at 900, although the month total includes the 480.
    EXPECT_EQ(dayRow(10).mid(18), (QStringList{"480", "900"}));

    QStringList expectedMarks;
    for (int d = 1; d <= 31; ++d)
        expectedMarks << (d <= 10 ? QStringLiteral("○") : QString());
    EXPECT_EQ(marks(), expectedMarks);

    const QStringList c = row("R_レセプト（施術内容）");
    ASSERT_EQ(c.size(), 60);
    EXPECT_EQ(c.mid(1, 6), (QStringList{"900", "10", "9000", "2750", "0", "0"}));
    EXPECT_EQ(c.mid(31, 7), (QStringList{"2", "0", "10", "10", "0", "0", "0"}));
    EXPECT_EQ(c.mid(38, 6), (QStringList{"125", "4", "500", "0", "0", "0"}));
    // Two limbs on three days count as 6 limb-days, and 6 × 450 = 2700.
    EXPECT_EQ(c.mid(44, 10), (QStringList{"2", "3", "3", "0", "0", "450", "6", "2700", "0", "0"}));

    const QStringList m = row("R_レセプト（マッサージ）");
    ASSERT_EQ(m.size(), 42);
    EXPECT_EQ(m.mid(1, 8), (QStringList{"450", "2", "10", "9000", "0", "0", "0", "0"}));
    EXPECT_EQ(m.mid(9, 10), (QStringList{"125", "4", "500", "0", "0", "0", "450", "2", "3", "2700"}));
    // The daily 900 for two regions is split into 450 for each region, so each one shows 10 days
    // and 4500, and together they give the 9000 above.
    EXPECT_EQ(m.mid(19, 6), (QStringList{"450", "10", "4500", "450", "10", "4500"}));
    EXPECT_EQ(m.mid(34, 4), (QStringList{"3", "1350", "3", "1350"}));
    // A massage patient still gets a row in the acupuncture table, with NULL in every column after
    // the ID.
    EXPECT_EQ(row("R_レセプト（鍼灸）"), (QStringList{"0001"} + QStringList(18, QStringLiteral("NULL"))));
    EXPECT_EQ(row("R_レセプト（往療）"),
              (QStringList{"0001", "4", "0", "0", "0", "4", "0", "0", "0", "0", "0", "0"}));
}

TEST_F(Months, AcupunctureWithElectrotherapy)
{
    FeeCalcState s = acupunctureMonth();
    calc(s);
    // Day 2 costs 1610 + 1770 + 34 = 3414, day 3 costs 1610 + 34 = 1644, and days 4 and 5 cost
    // 1610 each, together 8278. Three tenths are 2483.4, expected as 2483.
    EXPECT_EQ(s.施術総料金, yen(8278));
    EXPECT_EQ(s.一部負担額, yen(2483));
    // Day 2 has both treatment flags, yet the second price stays 0: only the first is charged on
    // such a day. On day 4, with the second flag alone, the 1610 appears in the other column.
    EXPECT_EQ(dayRow(2).mid(4, 6), (QStringList{"1", "1610", "0", "0", "1770", "34"}));
    EXPECT_EQ(dayRow(4).mid(4, 6), (QStringList{"0", "0", "0", "1610", "0", "0"}));

    const QStringList c = row("R_レセプト（施術内容）");
    EXPECT_EQ(c.mid(1, 3), (QStringList{"1610", "3", "4830"}));
    EXPECT_EQ(c.mid(16, 3), (QStringList{"1770", "1", "1770"}));
    EXPECT_EQ(c.mid(52, 8), (QStringList{"3", "1610", "1", "0", "0", "34", "2", "68"}));
    EXPECT_EQ(row("R_レセプト（鍼灸）"),
              (QStringList{"0001", "3", "1610", "1610", "2", "3220", "1610", "1", "1610", "1770", "1", "1770",
                           "2", "1", "0", "0", "34", "2", "68"}));
    EXPECT_EQ(row("R_レセプト（マッサージ）"), (QStringList{"0001"} + QStringList(41, QStringLiteral("NULL"))));
}

TEST_F(Months, HomeVisitsInSeveralGroups)
{
    FeeCalcState s = homeVisitMonth();
    calc(s);
    // One term for each of days 1 to 6. Day 1 is 450 + 2300 + 300, day 2 is 2750 + 300, and day 3
    // is 450 + 2550. Days 4 and 5 carry just their visit-kind price, and day 6 is a plain 450.
    EXPECT_EQ(s.施術総料金, yen(3050 + 3050 + 3000 + 910 + 2750 + 450));
    // The last argument of visit() selects the list, and each day number in it is followed by a
    // comma.
    EXPECT_EQ(s.PractitionerDayLists[1], QStringLiteral("2,"));
    EXPECT_EQ(s.PractitionerDayLists[2], QStringLiteral("4,"));
    EXPECT_EQ(dayRow(2).mid(10, 10), (QStringList{"1", "田中", "岬野市2", "2.0", "0", "300", "1", "1", "0", "3050"}));
    EXPECT_EQ(marks().mid(0, 7), (QStringList{"◎", "①", "◎", "③", "◎", "○", ""}));
    EXPECT_EQ(row("R_レセプト（往療）"),
              (QStringList{"0001", "4", "2300", "1", "2300", "4", "2550", "1", "2550", "300", "2", "600"}));
    const auto origins = rowsText(f.work, QStringLiteral(
        "SELECT 往療番号, 往療名, 日1, 日2, 日3 FROM [R_施術録（裏面）O] ORDER BY 往療番号"));
    ASSERT_EQ(origins.size(), 3u);
    EXPECT_EQ(origins[0], (QStringList{"1", "田中", "1", "2", "0"}));
    EXPECT_EQ(origins[1], (QStringList{"2", "山田", "3", "4", "0"}));
    EXPECT_EQ(origins[2], (QStringList{"3", "同居", "5", "0", "0"}));
    // Visit kinds in the claim: 通所 3 days (days 1, 3, 6), 訪問1 1, 訪問2 1, 訪問4 1.
    const QStringList c = row("R_レセプト（施術内容）");
    EXPECT_EQ(c.mid(1, 15), (QStringList{"450", "3", "1350", "2750", "1", "2750", "2750", "1", "2750",
                                         "1600", "0", "0", "910", "1", "910"}));
    EXPECT_EQ(c[33], QStringLiteral("6")); // 躰幹: every set-1 day
}

TEST_F(Months, AcrossTheOctober2024Change)
{
    FeeCalcState s = homeVisitMonth();
    calc(s, QStringLiteral("2024/09/01"));
    // September: the visit-group days 2 (2 km) and 4 (6 km) also get the distance fee.
    EXPECT_EQ(s.施術総料金, yen(13210 + 2300 + 2550));
    EXPECT_EQ(marks().mid(0, 7), (QStringList{"◎", "◎", "◎", "◎", "○", "○", ""}));
    EXPECT_EQ(row("R_レセプト（往療）").mid(2, 7),
              (QStringList{"2300", "2", "4600", "4", "2550", "2", "5100"}));

    // The state is used again on purpose: the 2300 and 2550 added for September must not remain in
    // the October total.
    calc(s, QStringLiteral("2024/10/01"));
    EXPECT_EQ(s.施術総料金, yen(13210));
}

TEST_F(Months, WorkersCompensation)
{
    FeeCalcState s = freshState();
    s.料金FLG = 1;
    s.ﾏｯｻｰｼﾞ部位数 = 1;
    s.RegionSet1 = {0, 0, 0, 1, 0};
    for (int d : {7, 14, 21, 28})
        day(s, d).施術 = 1;
    calc(s);
    EXPECT_EQ(s.施術総料金, yen(4 * 900));
    EXPECT_EQ(s.一部負担額, yen(0));
    EXPECT_EQ(dayRow(7)[6], QStringLiteral("900"));
    EXPECT_EQ(s.FirstTreatmentDay, 7);
    EXPECT_EQ(s.LastTreatmentDay, 28);
    const QStringList m = row("R_レセプト（マッサージ）");
    // Each region takes three columns from index 19 on, so the region at index 3 of the set starts
    // at 19 + 3 × 3 = 28.
    EXPECT_EQ(m.mid(28, 3), (QStringList{"900", "4", "3600"})); // 右下肢
}

TEST_F(Months, RegionSharedByBothSets)
{
    FeeCalcState s = freshState();
    s.ﾏｯｻｰｼﾞ部位数 = 2;
    s.ﾏｯｻｰｼﾞ部位数2 = 3;
    s.RegionSet1 = {1, 1, 0, 0, 0};
    s.RegionSet2 = {1, 0, 1, 1, 0};
    for (int d = 1; d <= 4; ++d)
        day(s, d).施術 = 1;
    calc(s);
    // No set-2 day: the shared region keeps the set-1 price.
    EXPECT_EQ(row("R_レセプト（マッサージ）").mid(19, 3), (QStringList{"450", "4", "1800"}));
    // The value 2 in 施術 puts the day under region set 2, where 1 means set 1.
    day(s, 5).施術 = 2;
    day(s, 6).施術 = 2;
    calc(s);
    const QStringList m = row("R_レセプト（マッサージ）");
    // Set 2 has three regions on two days: 450 × 3 × 2 = 2700.
    EXPECT_EQ(m.mid(5, 4), (QStringList{"450", "3", "2", "2700"}));
    // The region in both sets counts the days of both, 4 + 2 = 6. The one in set 1 alone keeps 4
    // days, and the one in set 2 alone gets 2.
    EXPECT_EQ(m.mid(19, 6), (QStringList{"450", "6", "2700", "450", "4", "1800"}));
    EXPECT_EQ(m.mid(25, 3), (QStringList{"450", "2", "900"}));
}

// A batch keeps the rows of every patient in the work tables: each patient's
// claim sub-tables must come out exactly as when that patient runs alone.
class ClaimBatch : public Months
{
protected:
    // 0001 and 0003 share their visit places and days 1 to 6, so a query that loses its patient
    // filter mixes their rows and shows up in the comparison. 0003 also has limbs, compresses and
    // a ninth day, and 0002 puts an acupuncture patient between them.
    std::vector<std::pair<QString, FeeCalcState>> patients()
    {
        FeeCalcState other = homeVisitMonth();
        other.温罨法等 = 1;
        other.変形徒手肢数 = 2;
        other.DeformityLimbs = {1, 0, 1, 0};
        for (int d = 1; d <= 6; ++d) {
            day(other, d).施術B = d % 2;
            day(other, d).温罨 = 1;
        }
        day(other, 9).施術 = 1;
        visit(other, 9, 1, 1, 1);
        return {{QStringLiteral("0001"), homeVisitMonth()},
                {QStringLiteral("0002"), acupunctureMonth()},
                {QStringLiteral("0003"), other}};
    }
};

TEST_F(ClaimBatch, EachPatientAsWhenAlone)
{
    auto all = patients();
    std::map<QString, std::vector<QStringList>> alone;
    for (const auto &p : all) {
        // A copy, because batch() calculates into the state it is given; the states in `all` must
        // still be unused when the joint run starts.
        std::vector<std::pair<QString, FeeCalcState>> one{p};
        batch(one);
        alone[p.first] = claimRowsOf(p.first);
        ASSERT_EQ(alone[p.first].size(), 5u);
    }
    batch(all);
    for (const auto &p : all)
        EXPECT_EQ(claimRowsOf(p.first), alone[p.first]) << p.first.toStdString();
}

// The per-patient queries give a patient exactly the rows of the stored views.
TEST_F(ClaimBatch, PatientRowsAreTheViewsRows)
{
    auto all = patients();
    batch(all);
    for (DayRowView v : kDayRowViews) {
        const QString view = viewName(v);
        std::size_t rows = 0;
        for (const auto &p : all) {
            const auto expected =
                sorted(rowsText(f.work, QStringLiteral("SELECT * FROM [%1] WHERE 患者ID=?").arg(view), p.first));
            EXPECT_EQ(sorted(rowsText(f.work, patientRowsOf(v), p.first)), expected)
                << view.toStdString() << " " << p.first.toStdString();
            rows += expected.size();
        }
        // Two empty results would compare equal, so each view must deliver at least one row over
        // the whole batch.
        EXPECT_GT(rows, 0u) << view.toStdString() << " has no row in the batch";
    }
}

} // namespace

/*
 * Checks how co-payments are rounded and what the co-payment statement contains, against fixed
 * figures. The first test runs the month calculation alone and compares it with the same sum done
 * in floating point. The others share a fixture that puts claim and day rows straight into a work
 * database, builds the statement and reads its columns back as text, with a database Null shown as
 * "NULL". The month test first lets the fee calculation and the claim sub-tables fill that
 * database, since the month statement takes its figures from there.
 */
#include "fees/claimsubtables.h"
#include "fees/copaymentstatement.h"
#include "fees/tests/feefixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kb;
using namespace kb::test;

namespace {

// The month co-payment and the welfare share were once worked out through a
// double: the product held to four decimals (halves to even, as a currency
// conversion does) and then rounded by mode. On whole-yen totals the exact
// ratio must give the same yen in every mode, at every total.
qint64 throughDouble(qint64 total, double ratio, int mode)
{
    // Raw money counts ten-thousandths of a yen: 12345 x 0.1 is 1234.5, raw 12345000, which
    // RoundYen then brings to whole yen by mode. llrint takes halves to even under the default
    // floating-point rounding.
    const double x = double(total) * ratio;
    return RoundYen(Money::fromRaw(std::llrint(x * 10000.0)), mode).wholeYen();
}

// Works through 30006 totals with three burdens and three modes, about 270000 calculations.
TEST(MonthCopayment, SameYenAsThroughADouble)
{
    FeeCalcState s = freshState();
    fillDays(s, 0);
    s.まる福種別 = 1;
    s.まる福自己負担 = 1;
    std::vector<qint64> totals;
    for (qint64 t = 0; t <= 30000; ++t)
        totals.push_back(t);
    // Large totals, the last being the largest signed 32-bit number, show that the amounts are not
    // limited by precision or int range.
    for (qint64 t : {12345LL, 99999LL, 123456789LL, 999999999LL, 2147483647LL})
        totals.push_back(t);
    int mismatches = 0;
    for (qint64 total : totals) {
        // The report fee stands in as the whole month total, so a total can be set directly
        // without finding treatments that add up to it.
        s.ReportFee = Money::fromYen(total);
        // The limit keeps a general failure from flooding the log. It is tested per burden and not
        // per mode, so with four mismatches counted three more can follow, seven at most.
        for (int tenths = 1; tenths <= 3 && mismatches < 5; ++tenths) {
            s.BurdenTenths = tenths;
            for (int mode = 0; mode <= 2; ++mode) {
                s.MonthRoundingMode = mode;
                computeMonthFees(s, QStringLiteral("0001"), s.CurrentMonth);
                const qint64 copay = throughDouble(total, tenths / 10.0, mode);
                const qint64 share = throughDouble(total, 0.1, mode);
                // The welfare share is a tenth of the total, but never more than the co-payment
                // itself.
                if (s.一部負担額.wholeYen() != copay || s.自己負担額.wholeYen() != std::min(share, copay)) {
                    ++mismatches;
                    ADD_FAILURE() << total << " x " << tenths << "/10 mode " << mode << ": "
                                  << s.一部負担額.toString().toStdString() << " / "
                                  << s.自己負担額.toString().toStdString();
                }
            }
        }
    }
}

// Fixture whose claim row carries month figures (12 days, 1268 of 12680 yen, end date " 61031").
// They differ from the one-day results expected below, so a month figure copied by mistake would
// show up.
class Statement_ : public ::testing::Test
{
protected:
    void claimRow(const QString &id, int kind, int share, int hot, const QString &name = QStringLiteral("岬野 花子"))
    {
        f.work.exec(QStringLiteral(
                        "INSERT INTO [R_レセプト](患者ID,患者名,ﾌﾘｶﾞﾅ,施術種別,まる福種別,施術日数,[施術終了日（年号）],"
                        "施術終了日,一部負担額,施術総料金,施術所名,施術者名,施術所郵便番号,施術所住所,施術所電話番号,"
                        "施術所FAX番号,負担割合,温罨法FLG) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                    id, name, QStringLiteral("ﾐｻｷﾉ ﾊﾅｺ"), kind, 2, 12, QStringLiteral("令和"),
                    QStringLiteral(" 61031"), 1268, 12680, QStringLiteral("岬野治療院"), QStringLiteral("岬野 太郎"),
                    QStringLiteral("999-0001"), QStringLiteral("岬野市1-1"), QStringLiteral("0000-11-2222"),
                    QStringLiteral("0000-11-3333"), share, hot);
    }
    // A day row: 訪問FLG, 料金1..4, 初回種別, 初検料, 特別地域, 往療, 交付料, 合計.
    void dayRow(int d, int group, std::array<int, 4> fees, int firstKind, int first, int special, int distance,
                int report)
    {
        // The report fee is left out of 合計金額 and stored only in its own column; the statement has
        // to add it.
        const int total = first + fees[0] + fees[1] + fees[2] + fees[3] + special + distance;
        f.work.exec(QStringLiteral(
                        "INSERT INTO [R_施術録（裏面）M](患者ID,行,日,日付,初回種別,初検料,料金1,料金2,料金3,料金4,"
                        "往療番号,往療名,往療住所,往療距離,往療料金,特別地域料金,訪問FLG,施術者番号,施術報告書交付料,合計金額) "
                        "VALUES('0001',?,?,'',?,?,?,?,?,?,0,'','',0,?,?,?,0,?,?)"),
                    d, QString::number(d), firstKind, first, fees[0], fees[1], fees[2], fees[3], distance, special,
                    group, report, total);
    }
    QStringList statement(const char *columns)
    {
        return firstRowText(f.work, QStringLiteral("SELECT %1 FROM [R_一部負担金明細書]").arg(QString::fromUtf8(columns)));
    }
    int statementRows()
    {
        return int(rowsText(f.work, QStringLiteral("SELECT * FROM [R_一部負担金明細書]")).size());
    }

    FeeFixture f;
    FeeCalcState s = freshState(QStringLiteral("2025/03/01"));
};

// One day's total, its burden in tenths and the co-payment expected for modes 0, 1 and 2: down, up
// and to the nearest yen. Three tenths of 4355 is 1306.5, giving 1306, 1307 and 1307, so a half
// goes up in mode 2.
struct DayCopayCase
{
    int share;
    int total;
    int expected[3];
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base next to the fixture's.
class OneDayCopay : public Statement_, public ::testing::WithParamInterface<DayCopayCase> {};

TEST_P(OneDayCopay, RoundedByDayMode)
{
    const DayCopayCase c = GetParam();
    claimRow(QStringLiteral("0001"), 0, c.share, 0);
    dayRow(9, 0, {c.total, 0, 0, 0}, 0, 0, 0, 0, 0);
    // The rows stay the same while the mode changes, so each build has to replace the statement of
    // the one before.
    for (int mode = 0; mode < 3; ++mode) {
        s.DayRoundingMode = mode;
        BuildCopaymentStatement(s, f.work, 1, 9);
        const QString copay = c.total && c.share ? QString::number(c.expected[mode]) : QStringLiteral("0");
        EXPECT_EQ(statement("一部負担額, 施術総料金"), (QStringList{copay, QString::number(c.total)}))
            << c.share << " " << c.total << " mode " << mode;
    }
}

// The products cover an exact yen (435), fractions of .9, .3, .5 and .4, and a burden of 0.
INSTANTIATE_TEST_SUITE_P(Figures, OneDayCopay, ::testing::Values(
    DayCopayCase{1, 4350, {435, 435, 435}}, DayCopayCase{1, 4349, {434, 435, 435}},
    DayCopayCase{3, 4351, {1305, 1306, 1305}}, DayCopayCase{3, 4355, {1306, 1307, 1307}},
    DayCopayCase{2, 4357, {871, 872, 871}}, DayCopayCase{0, 4350, {0, 0, 0}}));

// The day total is taken as whole yen (halves to even) before the share is
// worked out; a total that rounds to 0 writes neither amount.
TEST_F(Statement_, OneDayTotalHeldAsWholeYen)
{
    struct Row { const char *dayTotal; int share; int mode; const char *copay; const char *total; };
    const Row rows[] = {
        {"4349.5", 1, 0, "435", "4350"}, // 434.95 would truncate to 434
        {"4348.5", 1, 1, "435", "4348"},
        {"0.4", 3, 2, "NULL", "NULL"},
    };
    // 4349.5 becomes 4350 and 4348.5 becomes 4348, the even neighbours. A tenth of 4348 is 434.8,
    // which mode 1 raises to 435.
    for (const Row &r : rows) {
        f.clearWork();
        claimRow(QStringLiteral("0001"), 0, r.share, 0);
        dayRow(9, 0, {900, 0, 0, 0}, 0, 0, 0, 0, 0);
        // dayRow takes whole yen only, so the fractional total is written over its row afterwards.
        // clearWork has left no other day row for the update to touch.
        f.work.exec(QStringLiteral("UPDATE [R_施術録（裏面）M] SET 合計金額=?"), QString::fromLatin1(r.dayTotal).toDouble());
        s.DayRoundingMode = r.mode;
        BuildCopaymentStatement(s, f.work, 1, 9);
        EXPECT_EQ(statement("一部負担額, 施術総料金"),
                  (QStringList{QString::fromLatin1(r.copay), QString::fromLatin1(r.total)}))
            << r.dayTotal;
    }
}

// The names and the fax number come from the claim row, while the day count is 1 and the end date
// is the chosen day in the state's month.
TEST_F(Statement_, OneDayHeaderAndEndDate)
{
    claimRow(QStringLiteral("0001"), 0, 1, 0);
    dayRow(5, 0, {900, 0, 0, 0}, 0, 0, 0, 0, 0);
    dayRow(15, 0, {900, 0, 0, 0}, 0, 0, 0, 0, 0);
    BuildCopaymentStatement(s, f.work, 1, 15);
    EXPECT_EQ(statement("患者ID,患者名,施術種別,まる福種別,施術日数,[施術終了日（年号）],施術終了日,施術所FAX番号"),
              (QStringList{"0001", "岬野 花子", "0", "2", "1", "令和", " 7 315", "0000-11-3333"}));
    BuildCopaymentStatement(s, f.work, 7, 5); // any mode but 0 is the one-day statement
    EXPECT_EQ(statement("施術終了日"), QStringList{" 7 305"});
    // The date text is the era year and the month padded with a blank, then the day padded with a
    // zero. October fills both places of the month, hence " 61005" against " 7 305" for March.
    s.CurrentMonth = QStringLiteral("2024/10/01");
    BuildCopaymentStatement(s, f.work, 1, 5);
    EXPECT_EQ(statement("施術終了日"), QStringList{" 61005"});
}

TEST_F(Statement_, OneDayMassageColumns)
{
    claimRow(QStringLiteral("0001"), 0, 1, 0);
    // Visit group 3 with 1600 in 料金2 and 125 in 料金4, a first-visit fee of 1000, special area 300,
    // distance 2300 and report fee 480.
    dayRow(3, 3, {0, 1600, 0, 125}, 1, 1000, 300, 2300, 480);
    BuildCopaymentStatement(s, f.work, 1, 3);
    // On a massage claim the first-visit column stays Null although the day row holds 1000; the
    // amount still counts in the total below.
    EXPECT_EQ(statement("初検料, 施術料0回数, 施術料0金額, 施術料3回数, 施術料3金額, 施術料4回数"),
              (QStringList{"NULL", "0", "0", "1", "1600", "0"}));
    // 温罨法FLG 0: no hot-compress column, whatever 料金4 holds.
    EXPECT_EQ(statement("温罨回数, 温罨金額, 温電回数, 温電金額, 変形徒手回数, 変形徒手金額"),
              (QStringList{"0", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(statement("特別地域回数, 特別地域金額, 往療回数, 往療金額, 施術報告書交付回数, 施術報告書交付料"),
              (QStringList{"1", "300", "1", "2300", "1", "480"}));
    EXPECT_EQ(statement("ﾏｯｻｰｼﾞ回数, ﾏｯｻｰｼﾞ金額, 鍼回数, 電療回数"), (QStringList{"1", "1600", "NULL", "NULL"}));
    // 1000 + 1600 + 125 + 300 + 2300 is 5325, and the report fee of 480 makes 5805. A tenth is
    // 580.5, rounded to 581.
    EXPECT_EQ(statement("一部負担額, 施術総料金"), (QStringList{"581", "5805"}));

    // With flag 2 the same 125 yen moves to the 温電 columns.
    f.work.execScript(QStringLiteral("UPDATE [R_レセプト] SET 温罨法FLG=2"));
    BuildCopaymentStatement(s, f.work, 1, 3);
    EXPECT_EQ(statement("温罨回数, 温罨金額, 温電回数, 温電金額"), (QStringList{"0", "0", "1", "125"}));
}

TEST_F(Statement_, OneDayAcupunctureFirstVisit)
{
    claimRow(QStringLiteral("0001"), 1, 3, 0);
    dayRow(2, 0, {0, 0, 1770, 34}, 1, 1610, 0, 0, 0);
    dayRow(3, 1, {3140, 0, 0, 0}, 0, 0, 0, 0, 0);
    BuildCopaymentStatement(s, f.work, 1, 2);
    // 料金3 appears under 鍼灸 and 料金4 under 電療. Columns of the claim's own kind without a treatment
    // hold 0, those of the other kind are Null.
    EXPECT_EQ(statement("初検料, 施術料0回数, 施術料0金額, 電療回数, 電療金額, 鍼灸回数, 鍼灸金額, 鍼回数, ﾏｯｻｰｼﾞ回数"),
              (QStringList{"1610", "1", "1770", "1", "34", "1", "1770", "0", "NULL"}));
    // Day 3 has its fee in 料金1, which counts as 鍼, and no first-visit fee, so that column is 0 and
    // not Null.
    BuildCopaymentStatement(s, f.work, 1, 3);
    EXPECT_EQ(statement("初検料, 施術料1回数, 施術料1金額, 鍼回数, 鍼金額"),
              (QStringList{"0", "1", "3140", "1", "3140"}));
}

// A statement needs both a claim row and a fee row of the day: the first two builds lack the fee
// row, the last one the claim row.
TEST_F(Statement_, OneDayLeavesTheTableEmptyWithoutItsRows)
{
    claimRow(QStringLiteral("0001"), 0, 1, 0);
    dayRow(3, 0, {900, 0, 0, 0}, 0, 0, 0, 0, 0);
    BuildCopaymentStatement(s, f.work, 1, 4); // no fee row for the day
    EXPECT_EQ(statementRows(), 0);
    BuildCopaymentStatement(s, f.work, 1, -200); // a day that cannot exist
    EXPECT_EQ(statementRows(), 0);
    f.work.execScript(QStringLiteral("DELETE FROM [R_レセプト]"));
    BuildCopaymentStatement(s, f.work, 1, 3); // no claim row
    EXPECT_EQ(statementRows(), 0);
}

TEST_F(Statement_, MonthFromTheClaimTables)
{
    f.addStandardPrices();
    FeeCalcState m = freshState();
    m.ﾏｯｻｰｼﾞ部位数 = 1;
    m.温罨法等 = 1;
    m.変形徒手肢数 = 4;
    m.DeformityLimbs = {1, 1, 1, 1};
    m.往療種別 = 1;
    m.VisitPlaces[1] = {QStringLiteral("田中"), QStringLiteral("岬野市2"), Distance::ofWholeKm(2), 1};
    m.ReportFee = Money::fromYen(480);
    m.ReportIssueDay = 2;
    // Day 1 is treated without a visit and includes the hot compress; day 2 is a visit to place 1
    // in group 1. Both days correct four limbs.
    day(m, 1).施術 = 1;
    day(m, 1).施術B = 1;
    day(m, 1).温罨 = 1;
    day(m, 2).施術 = 1;
    day(m, 2).施術B = 1;
    visit(m, 2, 1, 1);
    // The order matters: the sub-tables are built from the month's results, and the statement from
    // the sub-tables and the claim row.
    CalcMonthFees(m, f.month, f.work, QStringLiteral("0001"), m.CurrentMonth);
    BuildClaimSubTables(m, f.work, QStringLiteral("0001"));
    claimRow(QStringLiteral("0001"), 0, 1, 1);
    // Mode 0 makes the month statement. The day argument has no effect there: 99 is no day of any
    // month, yet the row is written.
    BuildCopaymentStatement(m, f.work, 0, 99);
    // The day count and both amounts are the claim row's own figures, not sums over the two
    // treated days.
    EXPECT_EQ(statement("患者ID, 施術日数, 一部負担額, 施術総料金, 施術料0回数, 施術料0金額, 施術料1回数, 施術料1金額"),
              (QStringList{"0001", "12", "1268", "12680", "1", "450", "1", "2750"}));
    // Eight limb treatments over four limbs a day: two days.
    EXPECT_EQ(statement("変形徒手回数, 変形徒手金額, 温罨回数, 温罨金額, 特別地域回数, 特別地域金額"),
              (QStringList{"2", "3600", "1", "125", "1", "300", "1", "480"}.mid(0, 6)));
    // 3200 is 450 for day 1 plus 2750 for day 2. The month statement writes 0 for the needle on a
    // massage claim, where the one-day statement leaves Null.
    EXPECT_EQ(statement("往療回数, 往療金額, 施術報告書交付回数, 施術報告書交付料, ﾏｯｻｰｼﾞ回数, ﾏｯｻｰｼﾞ金額, 鍼回数"),
              (QStringList{"0", "0", "1", "480", "2", "3200", "0"}));

    // A second patient whose content row has limb treatments but no limb count.
    claimRow(QStringLiteral("0002"), 0, 1, 0, QStringLiteral("別人"));
    f.work.execScript(QStringLiteral(
        "INSERT INTO [R_レセプト（施術内容）](患者ID,変形徒手肢数,変形徒手回数,変形徒手金額) VALUES('0002',0,6,2700)"));
    // With a limb count of 0 the six treatments cannot be divided into days, so the count stays 6,
    // whereas the first patient's eight became 2.
    BuildCopaymentStatement(m, f.work, 0, 0);
    EXPECT_EQ(firstRowText(f.work, QStringLiteral(
                  "SELECT 変形徒手回数, 変形徒手金額, 初検料, 往療回数 FROM [R_一部負担金明細書] WHERE 患者ID='0002'")),
              (QStringList{"6", "2700", "0", "0"}));
    // One row per claim: the rebuild has replaced the first patient's row instead of adding
    // another.
    EXPECT_EQ(statementRows(), 2);

    // The sub-table rows are still there, but without a claim row no statement is written, and the
    // two earlier ones are removed.
    f.work.execScript(QStringLiteral("DELETE FROM [R_レセプト]"));
    BuildCopaymentStatement(m, f.work, 0, 0);
    EXPECT_EQ(statementRows(), 0);
}

} // namespace

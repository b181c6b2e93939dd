/*
 * Tests the monthly fee calculation at three depths, all driven through one FeeCalcState. The
 * rounding and welfare suites call computeMonthFees on a month that holds only a report fee. The
 * price suites call LoadUnitPrices on fee rows that either the test writes or the schema seeds.
 * The day suites call CalcMonthFees and read back the rows it leaves in the work database. Inputs
 * have to be set on the state before the call, and several tests calculate again on the same state
 * to see that nothing stale remains.
 */
#include "fees/tests/feefixture.h"
#include "schema/schema.h"

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::test;

namespace {

Money yen(qint64 y) { return Money::fromYen(y); }

// ---------------------------------------------------------------- rounding

struct CopayCase
{
    qint64 total;
    // The patient's share in tenths: 3 is 30 per cent, 0 means no co-payment.
    int tenths;
    qint64 expected[3]; // modes 0, 1, 2
};

class CopayRounding : public ::testing::TestWithParam<CopayCase> {};

// The month co-payment is total × tenths/10 then RoundYen; the exact ratio must
// give what the conversion through a double gave.
TEST_P(CopayRounding, MonthCopaymentByMode)
{
    const CopayCase c = GetParam();
    for (int mode = 0; mode < 3; ++mode) {
        // The state is built anew for each mode, so no amount carries over from the mode before.
        FeeCalcState s = freshState();
        // freshState numbers the days 1 to 31. This sets every 日 back to 0, so no day adds a
        // charge and the total is exactly c.total.
        fillDays(s, 0);
        s.ReportFee = yen(c.total); // a month with nothing but the report fee
        s.BurdenTenths = c.tenths;
        s.MonthRoundingMode = mode;
        computeMonthFees(s, QStringLiteral("0001"), s.CurrentMonth);
        EXPECT_EQ(s.施術総料金, yen(c.total));
        EXPECT_EQ(s.一部負担額, yen(c.expected[mode])) << c.total << " mode " << mode;
        EXPECT_EQ(s.自己負担額, s.一部負担額);
    }
}

// 12345 × 3/10 is 3703.5: mode 0 cuts it to 3703, mode 1 raises it and mode 2 rounds the half up,
// both to 3704. 1001 × 1/10 is 100.1, where only mode 1 reaches 101. Whole results such as 435 are
// the same in all three modes.
INSTANTIATE_TEST_SUITE_P(Figures, CopayRounding, ::testing::Values(
    CopayCase{12345, 3, {3703, 3704, 3704}},
    CopayCase{1001, 1, {100, 101, 100}},
    CopayCase{1000, 1, {100, 100, 100}},
    CopayCase{4350, 1, {435, 435, 435}},
    CopayCase{4349, 1, {434, 435, 435}},
    CopayCase{4351, 3, {1305, 1306, 1305}},
    CopayCase{4355, 3, {1306, 1307, 1307}},
    CopayCase{4357, 2, {871, 872, 871}},
    CopayCase{4350, 0, {0, 0, 0}}));

TEST(RoundYen, ModesOnFractionsAndSigns)
{
    struct Row { const char *amount; int mode; qint64 yen; };
    // The sign is mirrored: mode 0 cuts towards zero, mode 1 goes away from zero and mode 2 takes
    // a half away from zero. Mode 1 acts from a tenth of a yen, so 100.1 becomes 101 but 100.09
    // stays 100. The modes 7 and -1 do not cut: 100.5 gives 101.
    const Row rows[] = {
        {"100.1", 0, 100}, {"100.1", 1, 101}, {"100.1", 2, 100}, {"100.09", 1, 100},
        {"100.5", 2, 101}, {"100.5", 0, 100}, {"-100.5", 2, -101}, {"-100.1", 1, -101},
        {"-100.1", 0, -100}, {"0", 1, 0}, {"100.5", 7, 101}, {"100.5", -1, 101},
    };
    // The parsed amount is dereferenced directly, so the text of a new row must be one that
    // Money::parse accepts.
    for (const Row &r : rows)
        EXPECT_EQ(RoundYen(*Money::parse(QString::fromLatin1(r.amount)), r.mode), yen(r.yen))
            << r.amount << " mode " << r.mode;
}

// ---------------------------------------------------------------- welfare split

struct WelfareCase
{
    // Becomes part of the test's name, so it must stay distinct after every character other than a
    // letter or digit has turned into an underscore.
    const char *name;
    qint64 total;
    int tenths;
    // 0 means no welfare scheme; the patient then pays the full co-payment whatever selfPay says.
    int kind;
    // 0 leaves the patient nothing to pay, 1 is ten per cent of the total and 2 is the fixed
    // amount. The unknown code 5 gives the same result as 0.
    int selfPay;
    // Counts only with selfPay 2 and is capped by the co-payment: 1000 against a co-payment of 800
    // charges 800.
    qint64 fixed;
    // In each row subsidy and patient add up to copay.
    qint64 copay, subsidy, patient;
};

class WelfareSplit : public ::testing::TestWithParam<WelfareCase> {};

TEST_P(WelfareSplit, Split)
{
    const WelfareCase c = GetParam();
    FeeCalcState s = freshState();
    fillDays(s, 0);
    s.ReportFee = yen(c.total);
    s.BurdenTenths = c.tenths;
    s.まる福種別 = c.kind;
    s.まる福自己負担 = c.selfPay;
    s.まる福自己負担額 = yen(c.fixed);
    computeMonthFees(s, QStringLiteral("0001"), s.CurrentMonth);
    EXPECT_EQ(s.一部負担額, yen(c.copay));
    EXPECT_EQ(s.まる福負担額, yen(c.subsidy));
    EXPECT_EQ(s.自己負担額, yen(c.patient));
}

// In "ten per cent", 10000 × 3/10 gives a co-payment of 3000. The patient pays a tenth of the
// total, not of the co-payment, which is 1000, and the subsidy covers the other 2000.
INSTANTIATE_TEST_SUITE_P(Figures, WelfareSplit, ::testing::Values(
    WelfareCase{"fixed above copay", 8000, 1, 3, 2, 1000, 800, 0, 800},
    WelfareCase{"fixed below copay", 10000, 3, 3, 2, 1000, 3000, 2000, 1000},
    WelfareCase{"ten per cent", 10000, 3, 1, 1, 0, 3000, 2000, 1000},
    // No co-payment: the patient pays nothing, not a ten-per-cent share.
    WelfareCase{"ten per cent without copay", 10000, 0, 1, 1, 0, 0, 0, 0},
    WelfareCase{"ten per cent of a one-tenth copay", 10000, 1, 2, 1, 0, 1000, 0, 1000},
    WelfareCase{"no self pay", 10000, 3, 2, 0, 0, 3000, 3000, 0},
    WelfareCase{"unknown self pay code", 10000, 3, 2, 5, 500, 3000, 3000, 0},
    WelfareCase{"no welfare", 10000, 3, 0, 1, 0, 3000, 0, 3000}),
    [](const auto &info) {
        std::string n = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here, so "no welfare" becomes
        // no_welfare. The cast matters because isalnum is undefined for a negative char.
        for (char &ch : n)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return n;
    });

// ---------------------------------------------------------------- prices

class Prices : public ::testing::Test
{
protected:
    FeeFixture f;
};

TEST_F(Prices, MassageRowsByKeyNotByPosition)
{
    // Stored out of order; the row is chosen by 料金FLG and 部位数.
    f.addMassage(1, 2, 0, {1, 2, 3, 4, 5}, 6, 7, 8);
    // The 99 is a first-visit fee on the row that only the second set uses, so it would show up in
    // massageFirstVisit if the loader took it from there.
    f.addMassage(0, 3, 99, {1350, 2750, 2750, 1600, 910}, 125, 180, 450);
    f.addMassage(0, 2, 0, {900, 2750, 2750, 1600, 910}, 125, 180, 440);
    FeeCalcState s = freshState();
    s.ﾏｯｻｰｼﾞ部位数 = 2;
    s.ﾏｯｻｰｼﾞ部位数2 = 3;
    // 2 selects the 温電 price, 180 in these rows; 1 would select the 温罨 price, 125.
    s.温罨法等 = 2;
    LoadUnitPrices(s, f.month);
    EXPECT_EQ(s.Prices.massageSet1.通所, yen(900));
    // 訪問 counts from 0, so index 3 is 訪問4.
    EXPECT_EQ(s.Prices.massageSet1.訪問[3], yen(910));
    EXPECT_EQ(s.Prices.massageSet2.通所, yen(1350));
    EXPECT_EQ(s.Prices.hotCompress, yen(180));
    EXPECT_EQ(s.Prices.deformityPerLimb, yen(440));
    EXPECT_EQ(s.Prices.massageFirstVisit, yen(0)); // set 2 gives nothing but its visit prices

    s.ﾏｯｻｰｼﾞ部位数 = 0; // deformity only: no row, so no deformity price either
    s.温罨法等 = 0;
    // Loads into the same state again: the 900 and 440 of the first load must be reset to zero,
    // not merely left alone.
    LoadUnitPrices(s, f.month);
    EXPECT_EQ(s.Prices.deformityPerLimb, yen(0));
    EXPECT_EQ(s.Prices.massageSet1.通所, yen(0));
    EXPECT_EQ(s.Prices.massageSet2.通所, yen(1350));
}

TEST_F(Prices, AcupunctureRowsAndElectrotherapyIndependentOfRowOrder)
{
    // Two-arts row stored first, with a different electrotherapy price.
    f.addAcupuncture(0, 2, 1610, {1770, 3300, 3300, 2165, 1395}, 40);
    f.addAcupuncture(0, 1, 1500, {1610, 3140, 3140, 2005, 1235}, 34);
    FeeCalcState s = freshState();
    s.施術種別 = 1;
    s.術数 = 1;
    LoadUnitPrices(s, f.month);
    EXPECT_EQ(s.Prices.acuFirstVisit, yen(1500));
    // Set A comes from the row with 術数 1 and set B from the row with 術数 2, whatever the patient's
    // own 術数 is. Only the first-visit fee and the electrotherapy price follow the patient, which
    // is why set A is still 1610 after the change to 2 below.
    EXPECT_EQ(s.Prices.acuSetA.通所, yen(1610));
    EXPECT_EQ(s.Prices.acuSetB.訪問[2], yen(2165));
    EXPECT_EQ(s.Prices.electro, yen(34)); // the patient's own row, not the last row read

    s.術数 = 2; // 鍼・灸: first-visit fee of the two-arts row
    LoadUnitPrices(s, f.month);
    EXPECT_EQ(s.Prices.acuFirstVisit, yen(1610));
    EXPECT_EQ(s.Prices.electro, yen(40));
    EXPECT_EQ(s.Prices.acuSetA.通所, yen(1610));
}

TEST_F(Prices, BandsInDistanceOrderAndSurchargeFromFirstId)
{
    // The farther band goes in first and has no surcharge, so both the sorting and the choice of
    // the surcharge from 料金ID 1 are put to the test.
    f.addBand(0, 2, 4.01, 16, 2550, 0);
    f.addBand(0, 1, 0, 4, 2300, 300);
    for (int i = 0; i < 12; ++i) // more rows than bands: no crash, the first eleven kept
        f.addBand(0, 3 + i, 20 + i, 20.5 + i, 3000 + i, 0);
    FeeCalcState s = freshState();
    s.往療種別 = 1;
    LoadUnitPrices(s, f.month);
    EXPECT_EQ(s.DistanceBandCount, kBandCount);
    EXPECT_EQ(s.DistanceBands[0].往療料金, yen(2300));
    EXPECT_EQ(s.DistanceBands[1].開始距離, Distance::ofKm(4.01));
    EXPECT_EQ(s.特別地域加算, yen(300));

    // 往療種別 0 means no home visits: the bands and the surcharge of the previous load must be gone.
    s.往療種別 = 0;
    LoadUnitPrices(s, f.month);
    EXPECT_EQ(s.DistanceBandCount, 0);
    EXPECT_EQ(s.特別地域加算, yen(0));
}

TEST_F(Prices, AbsurdPriceIsAnErrorNotACrash)
{
    // The insert itself succeeds. The amount is first turned into Money in LoadUnitPrices, and
    // that is the call that has to throw.
    f.month.exec(QStringLiteral("INSERT INTO [M_マッサージ料金](料金FLG,部位数,通所) VALUES(0,1,1e300)"));
    FeeCalcState s = freshState();
    s.ﾏｯｻｰｼﾞ部位数 = 1;
    EXPECT_THROW(LoadUnitPrices(s, f.month), FeeCalcError);
}

// ---------------------------------------------------------------- prices the schema seeds

// A month database as the schema makes it for a month, with the fee rows of
// that month's price period.
class SeededMonth
{
public:
    explicit SeededMonth(const QDate &month)
    {
        db.open(dir.filePath(QStringLiteral("month.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createMonthDatabase(db, month);
    }
    // Declared before db, so db is destroyed first and its file is closed when the folder is
    // removed.
    QTemporaryDir dir;
    Database db;
};

struct SeededCase
{
    int yyyymm;
    int flg;
    std::array<int, 9> massage; // 部位数 2: 初回料金, 通所, 訪問1..4, 変形徒手料金, 温罨料金, 温電料金
    int massage3;               // 部位数 3: 通所
    std::array<int, 7> acu1;    // 術数 1: 初回料金, 通所, 訪問1..4, 電療料金
    std::array<int, 7> acu2;    // 術数 2
    std::array<int, 3> bands;   // 往療料金 of 料金ID 1 and 2, 特別地域加算
};

class SeededPrices : public ::testing::TestWithParam<SeededCase> {};

TEST_P(SeededPrices, LoadedFromTheMonthsOwnFeeRows)
{
    const SeededCase c = GetParam();
    // 202410 splits into 2024 and 10; the day is always the 1st.
    SeededMonth m(QDate(c.yyyymm / 100, c.yyyymm % 100, 1));
    FeeCalcState s = freshState();
    s.料金FLG = c.flg;
    s.ﾏｯｻｰｼﾞ部位数 = 2;
    s.ﾏｯｻｰｼﾞ部位数2 = 3;
    s.温罨法等 = 1;
    s.往療種別 = 1;
    LoadUnitPrices(s, m.db);
    const UnitPrices &p = s.Prices;
    EXPECT_EQ(p.massageFirstVisit, yen(c.massage[0]));
    EXPECT_EQ(p.massageSet1.通所, yen(c.massage[1]));
    // The first two entries are the first-visit and clinic prices, so group g stands at index 1 +
    // g: group 1 at 2, group 4 at 5.
    for (int g = 1; g <= 4; ++g)
        EXPECT_EQ(p.massageSet1.forGroup(g), yen(c.massage[std::size_t(1 + g)])) << "訪問" << g;
    EXPECT_EQ(p.deformityPerLimb, yen(c.massage[6]));
    EXPECT_EQ(p.hotCompress, yen(c.massage[7]));
    EXPECT_EQ(p.massageSet2.通所, yen(c.massage3));
    // Stops the test when the count is wrong, as the checks below read bands 0 and 1.
    ASSERT_EQ(s.DistanceBandCount, 2);
    EXPECT_EQ(s.DistanceBands[0].開始距離, Distance::ofTenths(1));
    EXPECT_EQ(s.DistanceBands[0].終了距離, Distance::ofTenths(40));
    // Distances are held in tenths of a kilometre, so a band starting at 4.1 follows directly on
    // one ending at 4.0 and no distance falls between them.
    EXPECT_EQ(s.DistanceBands[1].開始距離, Distance::ofTenths(41));
    EXPECT_EQ(s.DistanceBands[1].終了距離, Distance::ofTenths(160));
    EXPECT_EQ(s.DistanceBands[0].往療料金, yen(c.bands[0]));
    EXPECT_EQ(s.DistanceBands[1].往療料金, yen(c.bands[1]));
    EXPECT_EQ(s.特別地域加算, yen(c.bands[2]));

    s.温罨法等 = 2;
    LoadUnitPrices(s, m.db);
    EXPECT_EQ(s.Prices.hotCompress, yen(c.massage[8]));

    // From here the same state is loaded as acupuncture. Both price sets are expected for either
    // 術数, while the first-visit fee and the electrotherapy price must come from the patient's own
    // row.
    s.施術種別 = 1;
    for (int arts : {1, 2}) {
        s.術数 = arts;
        LoadUnitPrices(s, m.db);
        const auto &own = arts == 1 ? c.acu1 : c.acu2;
        EXPECT_EQ(s.Prices.acuFirstVisit, yen(own[0])) << "術数 " << arts;
        EXPECT_EQ(s.Prices.electro, yen(own[6])) << "術数 " << arts;
        // Starts at 0, unlike the massage loop: forGroup(0) is the clinic price 通所, at index 1 of
        // the case's array.
        for (int g = 0; g <= 4; ++g) {
            EXPECT_EQ(s.Prices.acuSetA.forGroup(g), yen(c.acu1[std::size_t(1 + g)])) << "group " << g;
            EXPECT_EQ(s.Prices.acuSetB.forGroup(g), yen(c.acu2[std::size_t(1 + g)])) << "group " << g;
        }
    }
}

// The months sit on both sides of each price change: 202405 and 202406, then 202409 and 202410.
INSTANTIATE_TEST_SUITE_P(Periods, SeededPrices, ::testing::Values(
    // Before 2024-06: one price for every visit kind.
    SeededCase{202405, 0, {0, 700, 700, 700, 700, 700, 450, 125, 160}, 1050,
               {1780, 1550, 1550, 1550, 1550, 1550, 34}, {1860, 1610, 1610, 1610, 1610, 1610, 34},
               {2300, 2550, 0}},
    SeededCase{202405, 1, {2980, 2940, 2940, 2940, 2940, 2940, 450, 150, 550}, 2940,
               {2980, 2940, 2940, 2940, 2940, 2940, 550}, {2980, 4070, 4070, 4070, 4070, 4070, 550},
               {2760, 3060, 0}},
    // 2024-06 to 2024-09: the visit prices equal the clinic price.
    SeededCase{202406, 0, {0, 900, 900, 900, 900, 900, 470, 180, 300}, 1350,
               {1950, 1610, 1610, 1610, 1610, 1610, 100}, {2230, 1770, 1770, 1770, 1770, 1770, 100},
               {2300, 2550, 0}},
    SeededCase{202409, 1, {2980, 2940, 2940, 2940, 2940, 2940, 470, 550, 550}, 2940,
               {2980, 2940, 2940, 2940, 2940, 2940, 550}, {2980, 4070, 4070, 4070, 4070, 4070, 550},
               {2760, 2760, 0}},
    // From 2024-10: prices by visit group, special-area surcharge.
    SeededCase{202410, 0, {0, 900, 3200, 2050, 1360, 1050, 470, 180, 300}, 1350,
               {1950, 1610, 3910, 2760, 2070, 1760, 100}, {2230, 1770, 4070, 2920, 2230, 1920, 100},
               {2300, 2300, 250}},
    SeededCase{202503, 1, {0, 3000, 5760, 4380, 3550, 3180, 470, 205, 553}, 3000,
               {3150, 3000, 5760, 4380, 3550, 3180, 553}, {3350, 4230, 6990, 5610, 4780, 4410, 553},
               {2760, 2760, 300}}));

struct SeededMonthCase
{
    int yyyymm;
    qint64 total;
};

class SeededMonthFees : public ::testing::TestWithParam<SeededMonthCase> {};

// A home-visit massage month on the prices the schema seeds, either side of the
// 2024-10 change: a visit-group day, a single visit with hot compress, a clinic day.
TEST_P(SeededMonthFees, HomeVisitMonth)
{
    const SeededMonthCase c = GetParam();
    SeededMonth m(QDate(c.yyyymm / 100, c.yyyymm % 100, 1));
    // Its file lies in m's folder. Being declared after m, it closes before m removes that folder.
    Database work;
    work.open(m.dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(work);
    // The month is padded to two digits, so 202409 gives 2024/09/01.
    const QString month = QStringLiteral("%1/%2/01").arg(c.yyyymm / 100).arg(c.yyyymm % 100, 2, 10, QLatin1Char('0'));
    FeeCalcState s = freshState(month);
    s.ﾏｯｻｰｼﾞ部位数 = 1;
    s.温罨法等 = 1;
    s.往療種別 = 1;
    s.BurdenTenths = 1;
    // 2 km falls in the first distance band, and the final 1 marks a special area. That flag adds
    // nothing in September, when the seeded surcharge is 0, and 250 yen a visit in October.
    s.VisitPlaces[1] = {QStringLiteral("自宅"), QStringLiteral("岬野市2"), Distance::ofWholeKm(2), 1};
    for (int d = 1; d <= 3; ++d)
        day(s, d).施術 = 1;
    day(s, 2).温罨 = 1;
    visit(s, 1, 1, 1);
    visit(s, 2, 1, 0);
    CalcMonthFees(s, m.db, work, QStringLiteral("0001"), month);
    EXPECT_EQ(s.施術総料金, yen(c.total));
    // One tenth in rounding mode 2, the mode freshState sets: 6130 gives 613 and 6630 gives 663.
    EXPECT_EQ(s.一部負担額, RoundYen(yen(c.total).mulRatio(1, 10), 2));
}

INSTANTIATE_TEST_SUITE_P(Periods, SeededMonthFees, ::testing::Values(
    // 450 + 2300 distance; 450 + 180 + 2300; 450.
    SeededMonthCase{202409, 2750 + 2930 + 450},
    // 訪問1 2750 + 250 surcharge, no distance fee; 450 + 180 + 2300 + 250; 450.
    SeededMonthCase{202410, 3000 + 3180 + 450}));

// ---------------------------------------------------------------- days

class Days : public ::testing::Test
{
protected:
    void SetUp() override
    {
        f.addStandardPrices();
        s = freshState();
        s.往療種別 = 1;
        // Two regions make the clinic price 900 in the standard prices, the figure behind most
        // totals below.
        s.ﾏｯｻｰｼﾞ部位数 = 2;
        s.VisitPlaces[0] = {QStringLiteral("施術所"), QStringLiteral("岬野市1-1"), Distance::ofKm(0.5), 0};
        // 3 km lies in the first band (2300 yen) and the place is in a special area (300 yen).
        // Place 2, at 6 km, lies in the second band (2550 yen).
        s.VisitPlaces[1] = {QStringLiteral("田中"), QStringLiteral("岬野市2-2"), Distance::ofWholeKm(3), 1};
        s.VisitPlaces[2] = {QStringLiteral("山田"), QStringLiteral("岬野市3-3"), Distance::ofWholeKm(6), 0};
        s.VisitPlaces[3] = {QStringLiteral("遠方"), QStringLiteral("岬野市9-9"), Distance::ofWholeKm(40), 0};
        s.VisitPlaces[4] = {QStringLiteral("使わない"), QStringLiteral("x"), Distance::ofWholeKm(1), 0};
    }
    void run(const QString &month = QStringLiteral("2024/10/01"))
    {
        // Some tests run several times, and each may find only the rows of its latest run.
        f.clearWork();
        CalcMonthFees(s, f.month, f.work, QStringLiteral("0001"), month);
    }
    QStringList dayRow(int d)
    {
        // Gives the columns in table order, or an empty list when the day has no row.
        return firstRowText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M] WHERE 日='%1'").arg(d));
    }
    FeeFixture f;
    FeeCalcState s;
};

TEST_F(Days, RowLayout)
{
    day(s, 5).施術 = 1;
    visit(s, 5, 1, 0, 3);
    run();
    EXPECT_EQ(dayRow(5), (QStringList{"0001", "1", "5", "2024/10/5", "0", "0", "900", "0", "0", "0", "1",
                                      "田中", "岬野市2-2", "3.0", "2300", "300", "0", "3", "0", "3500"}));
    EXPECT_EQ(s.施術総料金, yen(3500));
    EXPECT_EQ(s.FirstTreatmentDay, 5);
    EXPECT_EQ(s.LastTreatmentDay, 5);
    EXPECT_EQ(s.施術日数, 1);
}

struct CutOverCase
{
    const char *month;
    int group;
    double km;
    int special;
    qint64 distanceFee;
    qint64 specialFee;
    const char *printed = nullptr; // the day row's 往療距離, where the case is about it
};

// Days already derives from ::testing::Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in that base a second time.
class DistanceCutOver : public Days, public ::testing::WithParamInterface<CutOverCase> {};

TEST_P(DistanceCutOver, DistanceFeeBeforeAndAfterOctober2024)
{
    const CutOverCase c = GetParam();
    // Has to come before visit(), which copies the place into the day.
    s.VisitPlaces[5] = {QStringLiteral("X"), QStringLiteral("a"), Distance::ofKm(c.km), c.special};
    day(s, 3).施術 = 1;
    visit(s, 3, 5, c.group);
    run(QString::fromLatin1(c.month));
    const QStringList r = dayRow(3);
    // A day without a row gives an empty list, so the size is asserted before the columns are
    // indexed.
    ASSERT_EQ(r.size(), 20);
    EXPECT_EQ(r[14], QString::number(c.distanceFee));
    EXPECT_EQ(r[15], QString::number(c.specialFee));
    EXPECT_EQ(r[11], QStringLiteral("X")); // a home-visit day in every other respect
    if (c.printed) {
        EXPECT_EQ(r[13], QString::fromLatin1(c.printed));
    }
}

// At 3 km, group 2 still costs the 2300 distance fee in September but none in October, where group
// 0 keeps it. The surcharge depends on the place's flag and not on the group or the distance.
INSTANTIATE_TEST_SUITE_P(Figures, DistanceCutOver, ::testing::Values(
    CutOverCase{"2024/09/01", 2, 3, 0, 2300, 0},
    CutOverCase{"2024/10/01", 2, 3, 0, 0, 0},
    CutOverCase{"2024/10/01", 0, 3, 0, 2300, 0},
    CutOverCase{"2024/10/01", 0, 6, 0, 2550, 0},
    CutOverCase{"2024/09/01", 0, 40, 0, 0, 0},  // beyond the last band
    CutOverCase{"2024/10/01", 0, 0, 1, 0, 300}, // surcharge without a distance fee
    CutOverCase{"2024/10/01", 3, 3, 1, 0, 300},
    CutOverCase{"2024-10-01", 2, 3, 0, 0, 0}, // the stored form of the month reads the same
    // A distance is charged and printed as its tenth (bands 0-4 and 4.01-16):
    // 4.05 is 4.1, 4.049 is 4.0, 16.04 is 16.0, and 0.04 is no distance at all.
    CutOverCase{"2024/10/01", 0, 4.05, 0, 2550, 0, "4.1"},
    CutOverCase{"2024/10/01", 0, 4.049, 0, 2300, 0, "4.0"},
    CutOverCase{"2024/10/01", 0, 16.04, 0, 2550, 0, "16.0"},
    CutOverCase{"2024/10/01", 0, 16.05, 0, 0, 0, "16.1"},
    CutOverCase{"2024/10/01", 0, 0.05, 0, 2300, 0, "0.1"},
    CutOverCase{"2024/10/01", 0, 0.04, 0, 0, 0, "0.0"}));

TEST_F(Days, ReportFeeDayWithoutTreatmentAndNotInDays)
{
    day(s, 2).施術 = 1;
    s.ReportFee = yen(480);
    s.ReportIssueDay = 7;
    run();
    // This line exists only to carry the fee. Its last column stays 0 because a line's total
    // leaves the report fee out, while 施術総料金 includes it.
    EXPECT_EQ(dayRow(7), (QStringList{"0001", "2", "7", "2024/10/7", "0", "0", "0", "0", "0", "0", "0",
                                      "", "", "0.0", "0", "0", "0", "0", "480", "0"}));
    EXPECT_EQ(s.施術総料金, yen(900 + 480));

    // A day outside the filled days (31 of a 30-day month, an empty day read
    // as 0, a stored 40 or -3) is counted once, on the first treatment day's
    // line (the 5th here, with nothing on the 1st): no line stands for a day
    // the patient was not seen.
    for (const int issued : {31, 0, 40, -3}) {
        SCOPED_TRACE(issued);
        s.ReportIssueDay = issued;
        fillDays(s, 30);
        // Undoes the treatment of the first part, so that the 5th becomes the first treatment day.
        day(s, 2).施術 = 0;
        day(s, 5).施術 = 1;
        day(s, 9).施術 = 1;
        run();
        const auto rows = rowsText(
            f.work, QStringLiteral("SELECT 日, 施術報告書交付料, 合計金額 FROM [R_施術録（裏面）M] ORDER BY 行"));
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], (QStringList{"5", "480", "900"}));
        EXPECT_EQ(rows[1], (QStringList{"9", "0", "900"}));
        EXPECT_EQ(s.施術総料金, yen(900 + 900 + 480));
        EXPECT_EQ(s.施術日数, 2);
    }

    // Without a treatment day the fee has a line of its own that names no
    // day (and no treatment day is made for it); every document that totals
    // the fee shows it there.
    day(s, 5).施術 = 0;
    day(s, 9).施術 = 0;
    for (const int issued : {31, 0, 40, -3}) {
        SCOPED_TRACE(issued);
        // Only 日 is rewritten, so the cleared treatment marks stay as they are.
        fillDays(s, 30);
        s.ReportIssueDay = issued;
        run();
        const auto rows = rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M]"));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], (QStringList{"0001", "1", "", "", "0", "0", "0", "0", "0", "0", "0", "", "", "0.0", "0",
                                        "0", "0", "0", "480", "0"}));
        EXPECT_EQ(s.施術総料金, yen(480));
        EXPECT_EQ(s.施術日数, 0);
        EXPECT_EQ(s.FirstTreatmentDay, 0);
    }
    // No fee, no line.
    s.ReportFee = Money();
    run();
    EXPECT_TRUE(rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M]")).empty());
}

TEST_F(Days, PractitionerListsIgnoreNumbersOutsideOneToEight)
{
    // Paired by index with the days below: practitioner 3 on the 5th and 12th, 8 on the 10th, and
    // numbers outside 1 to 8 on the other days.
    const int who[] = {3, 3, 0, 9, 12, -4, 8};
    const int days[] = {5, 12, 6, 7, 8, 9, 10};
    for (int i = 0; i < 7; ++i) {
        day(s, days[i]).施術 = 1;
        visit(s, days[i], 1, 0, who[i]);
    }
    run();
    // Each day is followed by a comma, the last one too.
    EXPECT_EQ(s.PractitionerDayLists[3], QStringLiteral("5,12,"));
    EXPECT_EQ(s.PractitionerDayLists[8], QStringLiteral("10,"));
    for (int n : {0, 1, 9})
        EXPECT_TRUE(s.PractitionerDayLists[n].isEmpty()) << n;
    EXPECT_EQ(dayRow(8)[17], QStringLiteral("12")); // written as given
}

TEST_F(Days, OriginRows)
{
    for (int d : {4, 11}) {
        day(s, d).施術 = 1;
        visit(s, d, 2, 1);
    }
    day(s, 6).施術 = 1;
    visit(s, 6, 0, 0);
    run();
    const auto rows = rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）O] ORDER BY 往療番号"));
    ASSERT_EQ(rows.size(), 2u);
    // Only places visited in the month get a row, and place 0 counts as one like the others.
    EXPECT_EQ(rows[0].mid(0, 6), (QStringList{"0001", "0", "施術所", "岬野市1-1", "0.5", "6"}));
    EXPECT_EQ(rows[1].mid(0, 8), (QStringList{"0001", "2", "山田", "岬野市3-3", "6.0", "4", "11", "0"}));
    // Five leading columns and 31 day slots. The days fill the slots from the front, here 4 and
    // 11, and the rest hold 0.
    EXPECT_EQ(rows[1].size(), 36);
    EXPECT_EQ(rows[1].last(), QStringLiteral("0"));

    s.往療種別 = 0;
    run();
    EXPECT_TRUE(rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）O]")).empty());
}

TEST_F(Days, OddInputsGiveZeroAmountsNotCrashes)
{
    day(s, 1).施術 = 2; // no second set loaded
    day(s, 2).施術 = 1;
    day(s, 2).同一算定 = 7; // no such visit group
    day(s, 3).施術B = 1;
    s.変形徒手肢数 = -3;
    run();
    // The three days count as treated although none brings in any money, and no line is written
    // for them.
    EXPECT_EQ(s.施術日数, 3);
    EXPECT_EQ(s.施術総料金, yen(0));
    EXPECT_TRUE(rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M]")).empty());

    FeeCalcState empty = freshState();
    fillDays(empty, 0);
    empty.ReportFee = yen(480);
    f.clearWork();
    CalcMonthFees(empty, f.month, f.work, QStringLiteral("0002"), QStringLiteral("2024/10/01"));
    EXPECT_EQ(empty.施術総料金, yen(480));
}

TEST_F(Days, FirstVisitMarksAndFees)
{
    // Massage: deformity only on the first-visit day: marked, not charged.
    f.month.execScript(QStringLiteral("UPDATE [M_マッサージ料金] SET 初回料金=1000"));
    s.FirstVisitDay = 2;
    s.変形徒手肢数 = 2;
    day(s, 2).施術B = 1;
    day(s, 3).施術 = 1;
    run();
    // The 900 is the deformity fee, 2 limbs × 450. The first-visit fee stays 0 because the 2nd has
    // 施術B but no 施術.
    EXPECT_EQ(dayRow(2).mid(4, 6), (QStringList{"1", "0", "0", "0", "900", "0"}));

    // With 初検料FLG set, neither the mark nor the fee appears, even though the day now has a
    // treatment.
    s.初検料FLG = 1;
    day(s, 2).施術 = 1;
    run();
    EXPECT_EQ(dayRow(2)[4], QStringLiteral("0"));
    EXPECT_EQ(dayRow(2)[5], QStringLiteral("0"));

    s.初検料FLG = 0;
    run();
    EXPECT_EQ(dayRow(2).mid(4, 6), (QStringList{"1", "1000", "900", "0", "900", "0"}));
}

TEST_F(Days, RowsAreAllOrNone)
{
    day(s, 1).施術 = 1;
    day(s, 2).施術 = 1;
    // Must come before the DROP, since clearWork deletes from that table as well. For the same
    // reason the test calls CalcMonthFees itself and not run().
    f.clearWork();
    f.work.execScript(QStringLiteral("DROP TABLE [R_施術録（裏面）O]"));
    // Gives the calculation an origin row to write, which then fails on the dropped table. The day
    // rows must not survive that failure.
    visit(s, 2, 1, 0);
    EXPECT_THROW(CalcMonthFees(s, f.month, f.work, QStringLiteral("0001"), QStringLiteral("2024/10/01")),
                 DbError);
    EXPECT_TRUE(rowsText(f.work, QStringLiteral("SELECT * FROM [R_施術録（裏面）M]")).empty());
}

} // namespace

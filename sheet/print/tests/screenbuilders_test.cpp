// The print rows of the sheet on screen: the fee inputs, the back and front
// pages and the claim row from plain screen values, and the builds on the demo
// month (report fee day, blank lines, delegation).
#include "sheet/print/screenbuilders.h"
#include "sheet/print/tests/screensheet.h"
#include "sheet/print/printload.h"

#include "fees/feecalc.h"
#include "printdata/claimrow.h"
#include "printdata/printdatacontext.h"
#include "printdata/tests/demobuild.h"

namespace kb::sheet::test {
SheetSnapshot fullSnapshot(); // storedsheet/save/tests/sheetfixture.cpp
}

using namespace kb;
using namespace kb::sheet;
using kb::sheet::test::ScreenSheet;
using kb::test::U;

namespace {

// The save's full sheet with the shown texts of its lists.
ScreenSheet fullSheet()
{
    ScreenSheet s;
    // Assigning through a reference to the base replaces only the SheetSnapshot part; what
    // ScreenSheet adds to it keeps its defaults until it is set below.
    static_cast<SheetSnapshot &>(s) = sheet::test::fullSnapshot();
    s.main.年号 = U("昭和");
    s.shown.lateElderly = false;
    s.shown.welfareKind = 3;
    s.shown.前患家名_施術所 = U("施術所");
    s.shown.住所_施術所 = U("岬野市本町3");
    s.shown.施術者名 = U("浜田 健一");
    s.sick.初療年号 = U("令和");
    s.sick.同意年号 = U("令和");
    s.sick.同意加療期間_自年号 = U("令和");
    s.sick.同意加療期間_至年号 = U("令和");
    s.sick.交付年号 = U("令和");
    s.insurance.資格取得年号 = U("平成");
    s.insurance.有効期限年号 = U("令和");
    return s;
}

const QString October = QStringLiteral("2024/10/01");

// Fills a fresh state each time, so no value of an earlier call can hide a field that was not set.
// The month is given as its first day, and the 480 yen are the report fee that comes back as
// ReportFee.
FeeCalcState inputs(const ScreenSheet &s, const QString &month = October)
{
    FeeCalcState st;
    fillFeeInputs(st, feeSheetOnScreen(s, 0, month), Money::fromYen(480));
    return st;
}

TEST(FeeInputs, DaysStopAtTheMonthsEnd)
{
    const ScreenSheet s = fullSheet(); // 31 day cells
    struct Case { const char *month; int lastDay; };
    for (const Case c : {Case{"2024/10/01", 31}, Case{"2024/09/01", 30}, Case{"2024/02/01", 29}, Case{"2023/02/01", 28}}) {
        const FeeCalcState st = inputs(s, QString::fromLatin1(c.month));
        EXPECT_EQ(st.Days[std::size_t(c.lastDay - 1)].日, c.lastDay) << c.month;
        // The sheet has 31 cells in each case, yet February 2024 must stop at 29: day 29 sits at
        // index 28, and from index 29 on the day number stays 0, which marks the unused entries.
        for (int d = c.lastDay; d < kDayCount; ++d)
            EXPECT_EQ(st.Days[std::size_t(d)].日, 0) << c.month << " day " << d + 1;
    }
}

TEST(FeeInputs, PlacesAreTheWorkRowNumbersAndKeptOnUntreatedDays)
{
    ScreenSheet s = fullSheet();
    // A row's own number is its index among the places: 7 goes to entry 7 although it is first in
    // the list. The row numbered 31 must not turn up in any entry, and the one numbered 0 must not
    // push the clinic out of entry 0.
    s.visitRows = {VisitWorkRow{7, QString(), U("施設"), U("港町"), Distance::ofKm(4.5), 1},
                   VisitWorkRow{31, QString(), U("範囲外"), QString(), Distance::ofWholeKm(9), 0},
                   VisitWorkRow{0, QString(), U("零"), QString(), Distance::ofWholeKm(9), 0}};
    s.technique.days[1] = DayCell{};
    s.technique.days[1].前患家名 = U("施設"); // no treatment
    s.technique.days[1].訪問 = true;
    s.technique.days[1].訪問Group = days::VisitGroup::Group3;
    s.technique.days[4].前患家名 = U("範囲外");
    const FeeCalcState st = inputs(s);
    EXPECT_EQ(st.VisitPlaces[7].前患家名, U("施設"));
    EXPECT_EQ(st.VisitPlaces[0].前患家名, U("施術所"));
    EXPECT_EQ(st.VisitPlaces[0].距離, Distance::ofKm(2.5));
    for (int p = 1; p < kVisitPlaceCount; ++p)
        EXPECT_NE(st.VisitPlaces[std::size_t(p)].前患家名, U("範囲外"));
    const DayRecord &d2 = st.Days[1];
    EXPECT_EQ(d2.施術, 0);
    EXPECT_EQ(d2.往療番号, 7);
    EXPECT_EQ(d2.距離, Distance::ofKm(4.5));
    EXPECT_EQ(d2.同一算定, 3);
    EXPECT_EQ(st.Days[4].往療番号, 0); // a place not among the places: no distance
    EXPECT_EQ(st.Days[4].距離, Distance());
}

TEST(FeeInputs, TreatmentSettings)
{
    ScreenSheet s = fullSheet();
    FeeCalcState st = inputs(s);
    EXPECT_EQ(st.施術種別, 0);
    EXPECT_EQ(st.ﾏｯｻｰｼﾞ部位数, 3);
    EXPECT_EQ(st.ﾏｯｻｰｼﾞ部位数2, 2);
    EXPECT_EQ(st.温罨法等, 2);
    EXPECT_EQ(st.変形徒手肢数, 2);
    EXPECT_EQ(st.DeformityPresent, 1);
    EXPECT_EQ(st.BurdenTenths, 3);
    EXPECT_EQ(st.まる福種別, 3);
    EXPECT_EQ(st.まる福自己負担, 2);
    EXPECT_EQ(st.まる福自己負担額, Money::fromYen(500));
    EXPECT_EQ(st.ReportFee, Money::fromYen(480));
    EXPECT_EQ(st.ReportIssueDay, 20);
    EXPECT_EQ(st.初検料FLG, 1);
    EXPECT_EQ(st.Days[0].施術, 2); // 施術FLG "2": the second area set
    EXPECT_EQ(st.Days[0].往療順, 1);

    // Acupuncture: the arts from the content code; one-art days counted.
    s.main.Opt_マッサージ = false;
    s.main.Opt_鍼灸 = true;
    struct Case { int index; const char *code; int content; int arts; };
    // Only codes 1 and 2 mean one art. Code 3 gives two, and so do 0 and an empty code, although
    // the content code itself is then 0.
    for (const Case c : {Case{1, "1", 1, 1}, Case{2, "2", 2, 1}, Case{3, "3", 3, 2}, Case{0, "0", 0, 2}, Case{-1, "", 0, 2}}) {
        s.main.鍼灸施術内容 = c.index;
        s.main.鍼灸施術内容CD = QString::fromLatin1(c.code);
        st = inputs(s);
        EXPECT_EQ(st.施術種別, 1);
        EXPECT_EQ(st.鍼灸施術内容ｺｰﾄﾞ, c.content) << c.code;
        EXPECT_EQ(st.術数, c.arts) << c.code;
        EXPECT_EQ(st.ﾏｯｻｰｼﾞ部位数, 0);
    }
    // Days 1, 7, 13, 19, 25, 31 have both; 4, 10, … the needle alone.
    EXPECT_EQ(st.NeedleOnlyDays, 5);
    // The state is from the last round, where no content was chosen, so these counts come from the
    // day cells. The needle stands alone on days 4, 10, 16, 22 and 28, which makes five.
    EXPECT_EQ(st.MoxaOnlyDays, 0);
    EXPECT_EQ(st.ElectroDayCount, 11);
}

TEST(FeeInputs, FirstVisitDay)
{
    ScreenSheet s = fullSheet();
    struct Case { const char *era; const char *y; const char *m; const char *d; int day; };
    // Reiwa 6 is 2024, so only the first two dates lie in the sheet's month and give their day. 30
    // September is a real date in another month and gives 0, as do day 0, month 13, a missing era
    // and empty boxes.
    for (const Case c : {Case{"令和", "6", "10", "1", 1}, Case{"令和", "6", "10", "15", 15}, Case{"令和", "6", "9", "30", 0},
                         Case{"令和", "6", "10", "0", 0}, Case{"令和", "6", "13", "1", 0}, Case{"", "6", "10", "5", 0},
                         Case{"令和", "", "", "", 0}}) {
        s.sick.初療年号 = QString::fromUtf8(c.era);
        s.sick.初療年 = QString::fromUtf8(c.y);
        s.sick.初療月 = QString::fromUtf8(c.m);
        s.sick.初療日 = QString::fromUtf8(c.d);
        EXPECT_EQ(inputs(s).FirstVisitDay, c.day) << c.era << c.y << "/" << c.m << "/" << c.d;
        EXPECT_EQ(frontPageRow(s, false, QString(), October).at(57).toInt(), c.day);
    }
}

TEST(BackPage, BlankLinesAndPeriod)
{
    EXPECT_TRUE(screenBlankLines(20).isEmpty());
    // A page has 20 lines and a second one brings the total to 41, so 25 lines need 41 - 25 = 16
    // blanks, numbered 101 to 116. 20 lines fill the page and need none, while a page without
    // lines gets all 20.
    EXPECT_EQ(screenBlankLines(25).size(), 16);
    EXPECT_EQ(screenBlankLines(25).first(), 101);
    EXPECT_EQ(screenBlankLines(25).last(), 116);
    EXPECT_EQ(screenBlankLines(0).size(), 20);

    ScreenSheet s = fullSheet();
    FeeCalcState f;
    f.FirstTreatmentDay = 3;
    f.LastTreatmentDay = 20;
    // Without a first visit in the month the period starts on the 1st, even though the first
    // treatment is on the 3rd.
    f.FirstVisitDay = 0;
    f.自己負担額 = Money::fromYen(300);
    s.technique.転帰 = 0; // 継続
    QVariantList h = backPageHeader(s, f, QStringLiteral("2024/09/01"));
    EXPECT_EQ(h.at(1).toString(), U("  山田 花子"));
    EXPECT_EQ(h.at(2).toString(), U("ﾔﾏﾀﾞ ﾊﾅｺ"));
    EXPECT_EQ(h.at(14).toString(), U("令和  6年 9月 1日"));
    EXPECT_EQ(h.at(15).toString(), U("令和  6年 9月30日"));
    // With the outcome 継続 the period ran to the 30th, the end of the month; once the outcome is 治癒
    // it must end on the last treatment day, the 20th.
    s.technique.転帰 = 1; // 治癒
    h = backPageHeader(s, f, QStringLiteral("2024/09/01"));
    EXPECT_EQ(h.at(15).toString(), U("令和  6年 9月20日"));
    EXPECT_EQ(h.at(11).value<Money>(), Money::fromYen(300));
    s.main.まる福 = 0;
    EXPECT_EQ(backPageHeader(s, f, October).at(11).value<Money>(), Money());
    f = FeeCalcState{};
    h = backPageHeader(s, f, October);
    EXPECT_EQ(h.at(14).toString(), QString());
    EXPECT_EQ(h.at(15).toString(), QString());
}

TEST(FrontPage, TextsAndBlanking)
{
    ScreenSheet s = fullSheet();
    s.main.年 = QStringLiteral("45");
    // The empty month keeps its width: two blanks stand where its digits would be, so the year,
    // month and day marks stay in line in the printed text.
    s.main.月 = QString();
    s.main.日 = QStringLiteral("12");
    s.sick.同意年 = QStringLiteral("6");
    s.sick.同意月 = QStringLiteral("4");
    s.sick.同意日 = QStringLiteral("1");
    s.sick.同意加療期間_至年 = QStringLiteral("12");
    s.insurance.患者住所 = QStringLiteral("  ");
    s.insurance.患者郵便番号 = QStringLiteral("   ");
    s.sick.発病原因 = 1;
    QVariantList r = frontPageRow(s, false, U("国民健保"), October);
    ASSERT_EQ(r.size(), 71);
    EXPECT_EQ(r.at(6).toString(), U("45年  月 12日"));
    EXPECT_EQ(r.at(9).toString(), U("国民健保"));
    EXPECT_EQ(r.at(10).toString(), QString()); // not old-age: no prefecture
    EXPECT_EQ(r.at(14).toString(), U(" 81390012 "));
    EXPECT_EQ(r.at(17).toString(), QString());
    EXPECT_EQ(r.at(18).toString(), U("\r\n　　　　（同左）"));
    EXPECT_EQ(r.at(37).toString(), U("腰痛症、頸腕症候群、付記"));
    EXPECT_EQ(r.at(38).toString(), U("令和6年4月1日"));
    EXPECT_EQ(r.at(41).toString(), QString()); // onset reason not その他
    // The same consent date appears twice in different shapes: close together at position 38 and
    // with blank-padded parts here, so that numbers of one and two digits take the same width.
    EXPECT_EQ(r.at(53).toString(), U("令和  6年  4月  1日"));
    EXPECT_EQ(r.at(55).toString(), U("令和 12年 10月 31日"));
    EXPECT_EQ(r.at(60).toInt(), 1);  // massage chosen
    EXPECT_EQ(r.at(61).toInt(), 2);  // 温罨電光器
    EXPECT_EQ(r.at(58).toInt(), 0);  // no needle on a massage sheet
    // The month is one number, year times 100 plus month: 2024 * 100 + 10 = 202410.
    EXPECT_EQ(r.at(70).toInt(), 202410);

    s.shown.lateElderly = true;
    s.shown.welfareKind = 0;
    s.main.Opt_マッサージ = false;
    s.main.Opt_鍼灸 = false;
    r = frontPageRow(s, true, U("老人保健"), October);
    EXPECT_EQ(r.at(7).toString(), U("本人"));
    EXPECT_EQ(r.at(10).toString(), U(" 岬野県 "));
    EXPECT_EQ(r.at(14).toString(), QString());
    EXPECT_EQ(r.at(15).toString(), QString());
    EXPECT_EQ(r.at(3).toInt(), 0);
    // With neither kind of treatment chosen these columns are all 0. p counts columns from 1 and
    // the list from 0, so the loop covers indexes 58 to 69; index 70 holds the month and lies
    // outside it.
    for (int p = 59; p <= 70; ++p)
        EXPECT_EQ(r.at(p - 1).toInt(), 0) << p;

    // The second chart prints only on a massage sheet with a second region count.
    s.main.Opt_マッサージ = true;
    QVariantList chart = bodyChartRow(s);
    ASSERT_EQ(chart.size(), 29);
    EXPECT_EQ(chart.at(15).toInt(), 1);
    s.main.マッサージ部位数2.clear();
    chart = bodyChartRow(s);
    for (int i = 15; i < 29; ++i)
        EXPECT_EQ(chart.at(i).toInt(), 0);
}

TEST(ClaimRowFromScreen, SheetValuesAndOneArtLines)
{
    ScreenSheet s = fullSheet();
    // The ★★ divides the remarks: what stands before it, trimmed, is the front part checked below.
    s.sick.レセプト摘要 = QStringLiteral("  前★★後 ");
    FeeCalcState f;
    f.施術種別 = 1;
    f.NeedleOnlyDays = 2;
    f.MoxaOnlyDays = 1;
    const ClaimSheetValues v = claimSheetFromScreen(s, f, {U("国民健保"), true, false});
    EXPECT_EQ(v.施術種別, 1);
    EXPECT_EQ(v.負担割合, 2);
    EXPECT_EQ(v.業務上その他, U("転倒"));
    EXPECT_EQ(v.転帰, 1);
    EXPECT_EQ(v.レセプト回数, 2);
    EXPECT_EQ(v.委任欄氏名FLG, 1);
    EXPECT_EQ(v.保険者番号, QStringLiteral("390012"));

    ClaimRowInput in;
    in.sheet = v;
    in.fees = &f;
    // With needle-alone and moxa-alone days above zero, October puts one line for each in front of
    // the remarks; September, with the same counts, must not. The lines are joined by a carriage
    // return alone.
    for (const auto &[month, lead] : {std::pair{QStringLiteral("2024/09/01"), U("前")},
                                       std::pair{QStringLiteral("2024/10/01"), U("１術：はり\r１術：きゅう\r前")}}) {
        in.currentMonth = month;
        const ComposedClaim c = composeClaimRow(in, screenClaimOptions());
        EXPECT_EQ(c.row[QStringLiteral("ﾚｾﾌﾟﾄ摘要（前段）")].toString(), lead) << month.toStdString();
        EXPECT_EQ(c.row[QStringLiteral("レセプト回数")].toLongLong(), 2);
        EXPECT_EQ(c.row[QStringLiteral("負担区分")].toLongLong(), 4); // computed as the batch does
    }
}

// ------------------------------------------------------------- on the demo month

class ScreenBuildTest : public kb::test::DemoBuildTest
{
protected:
    // Runs the body as one print build on the fixture's ctx. The tests then read the fees from
    // ctx.FeeState and the rows from the work database.
    void build(const std::function<void(PrintBuild &)> &body) { runPrintBuild(ctx, body); }
};

TEST_F(ScreenBuildTest, ReportFeeOnItsDayAndBlankLines)
{
    ScreenSheet s = fullSheet();
    s.main.保険種別CD = QStringLiteral("1");
    s.sick.交付日 = QStringLiteral("12");
    s.technique.days[11].施術A = true;
    s.technique.days[11].施術FLG = days::TreatmentMark::FirstSet;
    build([&](PrintBuild &b) { BuildBackPage(b, s); });
    const FeeCalcState &f = ctx.FeeState;
    EXPECT_EQ(f.ReportIssueDay, 12);
    // The condition 行<100 leaves out the blank filler lines, which are numbered from 101.
    Statement day = work.prepare(QStringLiteral(
        "SELECT 施術報告書交付料, 合計金額 FROM [R_施術録（裏面）M] WHERE 患者ID='0001' AND 行<100 AND 日='12'"));
    ASSERT_TRUE(day.step());
    EXPECT_EQ(day.money(0), Money::fromYen(480));
    EXPECT_GT(f.施術総料金, Money::fromYen(480));
    // Every day line counts toward the page: the lines come to 20 (or 41),
    // and the total prints under them on the same page.
    const auto pageFilled = [&] {
        const qint64 dayLines =
            kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M] WHERE 往療番号<>999"));
        const qint64 blanks =
            kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M] WHERE 往療番号=999"));
        // The expected total follows screenBlankLines(): up to 20 day lines are filled to 20, and
        // 25 lines with 16 blanks would come to 41. A 往療番号 of 999 marks the blanks.
        EXPECT_EQ(dayLines + blanks, dayLines > 20 ? 41 : 20);
    };
    pageFilled();
    EXPECT_EQ(kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）H]")), 1);
    // The home-visit place of the days is listed once.
    EXPECT_EQ(kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）O] WHERE 往療名='自宅'")), 1);

    // Issued on a day without treatment: a line with the report fee only,
    // which counts toward the page like the others.
    s.sick.交付日 = QStringLiteral("13");
    s.technique.days[12] = DayCell{};
    // The second build writes into the same tables, so lines left from the first one would spoil
    // both the count of one and the page total.
    build([&](PrintBuild &b) { BuildBackPage(b, s); });
    EXPECT_EQ(kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_施術録（裏面）M] WHERE 合計金額=0 "
                                                   "AND 施術報告書交付料>0")),
              1);
    pageFilled();
}

TEST_F(ScreenBuildTest, ClaimRowDelegationAndAccount)
{
    ScreenSheet s = fullSheet();
    s.main.保険種別CD = QStringLiteral("1");
    // The number on the sheet has blanks around it while the setting below is stored without them,
    // so the lookup only succeeds if the number is trimmed first.
    s.insurance.保険者番号 = QStringLiteral(" 999991 ");
    month.exec(QStringLiteral("INSERT INTO [M_印刷設定] (保険者番号, 支払機関, 委任, 施術者番号) VALUES ('999991', 0, 4, 0)"));
    build([&](PrintBuild &b) {
        // The inputs come first: they fill the fees in ctx, and the claim row's 施術総料金 is compared
        // with those fees below.
        BuildBackPageInputs(b, s);
        BuildClaimRow(b, s, {QString(), false, false});
    });
    Statement row = work.prepare(QStringLiteral("SELECT 患者ID, 委任区分, 償還FLG, 口座（表示）, 施術総料金 FROM [R_レセプト]"));
    ASSERT_TRUE(row.step());
    EXPECT_EQ(row.text(0), QStringLiteral("0001"));
    EXPECT_EQ(row.integer(1), 0);
    EXPECT_EQ(row.integer(2), 1);
    EXPECT_EQ(row.text(3), QString());
    EXPECT_EQ(row.money(4), ctx.FeeState.施術総料金);
    EXPECT_FALSE(row.step());
    EXPECT_EQ(ctx.FeeState.DelegationFlag, 1);

    month.exec(QStringLiteral("UPDATE [M_印刷設定] SET 委任=0 WHERE 保険者番号='999991'"));
    build([&](PrintBuild &b) { BuildClaimRow(b, s, {QString(), false, false}); });
    const QString account = work.scalar(QStringLiteral("SELECT 口座（表示） FROM [R_レセプト]"))->toString();
    EXPECT_FALSE(account.isEmpty());
    EXPECT_FALSE(account.contains(QStringLiteral("  ") + ctx.CurrentInstitution.施術所名)); // one blank before the branch
    EXPECT_EQ(kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（施術日）]")), 0);
}

} // namespace

namespace {

// The statement is due when at least 16 treated days fall on or after the date one year after the
// first visit. Treated days earlier in that month do not count, and a month that ends before that
// date has none.
TEST(PrintLoad, ConditionStatementOneYearAndSixteenDays)
{
    struct Case { const char *month; const char *era; const char *y; const char *m; const char *d; int treated; int from; bool due; };
    const Case cases[] = {
        {"2024/09/01", "令和", "5", "9", "20", 30, 1, false}, // counts from the 20th: 11 days
        {"2024/10/01", "令和", "5", "9", "20", 16, 1, true},
        {"2024/10/01", "令和", "5", "9", "20", 15, 1, false},
        {"2024/10/01", "令和", "5", "10", "15", 17, 15, true}, // from the 15th: 17 days
        {"2024/10/01", "令和", "5", "10", "17", 17, 15, false}, // from the 17th: 15 days
        {"2025/02/01", "令和", "6", "2", "29", 28, 1, false},  // A is 2025/02/28: the 28th alone counts
        {"2025/03/01", "令和", "6", "2", "29", 16, 1, true},
        {"2025/01/01", "令和", "6", "2", "29", 31, 1, false},  // A lies in a later month
        {"2024/10/01", "令和", "5", "9", "0", 31, 1, false},   // no date
    };
    for (const Case &c : cases) {
        PrintLoadInputs in;
        in.currentMonth = QString::fromLatin1(c.month);
        ScreenSheet first;
        first.sick.初療年号 = QString::fromUtf8(c.era);
        first.sick.初療年 = QString::fromUtf8(c.y);
        first.sick.初療月 = QString::fromUtf8(c.m);
        first.sick.初療日 = QString::fromUtf8(c.d);
        in.firstVisit = SheetOnScreen(first).illness.初療;
        const int days = QDate::fromString(in.currentMonth, QStringLiteral("yyyy/MM/dd")).daysInMonth();
        // One entry is made for each day of the month, with a single run of treated days: from 15
        // and 17 treated gives the 15th to the 31st.
        for (int d = 1; d <= days; ++d)
            in.treatedDays << (d >= c.from && d < c.from + c.treated);
        EXPECT_EQ(conditionStatementDue(in), c.due) << c.month << " " << c.y << "/" << c.m << "/" << c.d;
    }
}

// The treated days come from the technique page's cells up to its last day:
// a sheet without the page reads none, whatever the snapshot's default says.
TEST(PrintLoad, TreatedDaysAreTheCellsUpToTheLastDay)
{
    ScreenSheet s;
    EXPECT_TRUE(printLoadInputs(SheetOnScreen(s), false).treatedDays.isEmpty());
    for (int d = 0; d < 4; ++d) {
        DayCell c;
        c.施術A = d == 0;
        c.施術B = d == 2 || d == 3;
        c.施術C = d == 1; // the hot pack alone is no treatment
        s.technique.days << c;
    }
    // The index counts from 0, so 2 takes in the first three cells. The fourth has a treatment and
    // must be left out.
    s.technique.w_INDEX = 2;
    s.main.保険種別CD = QStringLiteral("1");
    s.insurance.保険者番号 = QStringLiteral("06123456");
    const PrintLoadInputs in = printLoadInputs(SheetOnScreen(s), true);
    EXPECT_EQ(in.treatedDays, (QList<bool>{true, false, true}));
    EXPECT_EQ(in.kindCode, 1);
    EXPECT_EQ(in.insurerNumber, QStringLiteral("06123456"));
    EXPECT_TRUE(in.welfare);
}

TEST(PrintLoad, ReceiptDefaultIsTheLastTreatedDay)
{
    // Days count from 1: the last true entry has index 3 and gives 4. Without a treated day there
    // is no value, rather than a 0 that could pass for a day.
    EXPECT_EQ(lastTreatedDay({false, true, false, true, false}), 4);
    EXPECT_EQ(lastTreatedDay({false, false}), std::nullopt);
    // A column name cannot be bound as an SQL parameter, so it has to match a known column in
    // full; a text that merely begins with one is refused.
    EXPECT_FALSE(isFormStyleColumn(QStringLiteral("国民健保); DROP TABLE x; --")));
    EXPECT_TRUE(isFormStyleColumn(U("共済組合")));
}

} // namespace

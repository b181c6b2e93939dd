// The home-visit breakdown and condition-statement rows of the sheet on
// screen: the header and blank rows, and the texts, marks and dates of the
// condition statement.
#include "sheet/print/breakdownconditionbuilders.h"
#include "sheet/print/tests/screensheet.h"

#include "fees/feecalc.h"
#include "printdata/printdatacontext.h"
#include "printdata/tests/demobuild.h"

#include <algorithm>
#include <vector>

using namespace kb;
using namespace kb::sheet;
using kb::sheet::test::ScreenSheet;
using kb::test::U;

namespace {

// Checks the builders behind two printed documents, the home-visit breakdown and the condition
// statement. Most tests are pure: they fill a ScreenSheet in memory, sometimes with a
// FeeCalcState, call one builder and compare its text, marks or row position by position.
// BreakdownBuildTest instead writes day rows to the work database, runs the whole build and reads
// the result tables back. The small text and date helpers are tested first, and the full condition
// row then shows their results landing in fixed positions. The month is passed as its first day.
const QString September = QStringLiteral("2024/09/01");

// Header fields of the breakdown on screen.
ScreenSheet visitSheet()
{
    // Names and addresses carry half-width and full-width blanks on purpose, so the header test
    // can show that both kinds are trimmed from the ends while the blank inside the name stays.
    ScreenSheet s;
    s.main.患者ID = QStringLiteral("0001");
    s.main.患者名 = U("岬野 花子　 ");
    s.main.カナ = U(" ﾐｻｷﾉ ﾊﾅｺ ");
    s.main.Chk_往療理由1 = true;
    s.main.往療理由 = U("階段の昇降が困難");
    s.main.要介護度 = QStringLiteral("3");
    s.main.まる福 = 2; // a welfare patient
    s.insurance.住所 = U(" 岬野市本町1 ");
    return s;
}

TEST(VisitBreakdownHeader, ScreenValues)
{
    // The sheet holds a 往療理由 text in every case, yet it is expected only when reason 3 is ticked.
    // The last case's own address is one half-width and one full-width blank, which must count as
    // empty and fall back to the insured's address.
    struct Case { const char *what; bool reason3; const char *own; const char *reason; const char *address; };
    const Case cases[] = {
        {"no other reason, own address", false, " 港町2 ", "", "港町2"},
        {"other reason ticked", true, "港町2", "階段の昇降が困難", "港町2"},
        {"blank own address: the insured's", false, " 　", "", "岬野市本町1"},
    };
    for (const Case &c : cases) {
        ScreenSheet s = visitSheet();
        s.main.Chk_往療理由3 = c.reason3;
        s.insurance.患者住所 = U(c.own);
        const QVariantList h = visitBreakdownHeader(s);
        // An ASSERT, not an EXPECT: the fixed indexes below would read past the end of a shorter
        // list.
        ASSERT_EQ(h.size(), 10);
        EXPECT_EQ(h[0].toString(), QStringLiteral("0001")) << c.what;
        EXPECT_EQ(h[1].toString(), U("岬野 花子")) << c.what;
        EXPECT_EQ(h[2].toString(), U("ﾐｻｷﾉ ﾊﾅｺ")) << c.what;
        EXPECT_EQ(h[3].toInt(), 1) << c.what;
        EXPECT_EQ(h[4].toInt(), 0) << c.what;
        EXPECT_EQ(h[5].toInt(), c.reason3 ? 1 : 0) << c.what;
        EXPECT_EQ(h[6].toString(), U(c.reason)) << c.what;
        EXPECT_EQ(h[7].toString(), QStringLiteral("3")) << c.what;
        EXPECT_EQ(h[8].toInt(), 0) << c.what; // the welfare kind is never printed here
        EXPECT_EQ(h[9].toString(), U(c.address)) << c.what;
    }
}

class BreakdownBuildTest : public kb::test::DemoBuildTest
{
protected:
    // `visits` day rows with a place in R_施術録（裏面）M, and two at the clinic.
    void dayRows(int visits)
    {
        work.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M]"));
        // The last two rows get a null place and address, which is what keeps them out of the
        // breakdown. With visits = 7, nine rows are written and only days 1 to 7 may be printed.
        for (int d = 1; d <= visits + 2; ++d) {
            // The values vary by day so that a mixed-up row shows: odd days hold 施術所 and even days
            // さくら苑, the visit flag is d % 3 and the practitioner number d % 10.
            work.exec(QStringLiteral("INSERT INTO [R_施術録（裏面）M] (患者ID, 行, 日付, 往療名, 往療住所, 往療距離, "
                                     "訪問FLG, 施術者番号) VALUES ('0001', ?, ?, ?, ?, 2.5, ?, ?)"),
                      d, QStringLiteral("10/%1").arg(d), d > visits ? QString() : d % 2 ? U("施術所") : U("さくら苑"),
                      d > visits ? QString() : U("港町2"), d % 3, d % 10);
        }
    }
    QList<int> blankLines()
    {
        QList<int> lines;
        // A filler line is recognised by its NULL date; the ordering lets the caller read the
        // lowest and highest line from the ends of the list.
        Statement st = work.prepare(QStringLiteral(
            "SELECT 行 FROM [R_往療内訳表M] WHERE 患者ID='0001' AND 日付 IS NULL ORDER BY 行"));
        while (st.step())
            lines << int(st.integer(0));
        return lines;
    }
};

TEST_F(BreakdownBuildTest, VisitRowsAndBlankLines)
{
    struct Case { int visits; int firstBlank; int lastBlank; };
    // Filler lines bring the total up to a multiple of 15 and are numbered from 51 whatever the
    // visit count: 7 visits need 8 (51 to 58) and 16 need 14 (51 to 64). Exactly 15 visits need
    // none, but no visits at all still give 15 blank lines (51 to 65). A firstBlank of 0 stands
    // for no filler.
    for (const Case c : {Case{0, 51, 65}, Case{7, 51, 58}, Case{15, 0, 0}, Case{16, 51, 64}}) {
        dayRows(c.visits);
        runPrintBuild(ctx, [&](PrintBuild &b) { BuildVisitBreakdown(b, visitSheet()); });
        // The counts are exact, so rows left over from the previous case would fail here as well
        // as missing ones.
        EXPECT_EQ(kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表H]")), 1);
        EXPECT_EQ(kb::test::count(work, QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表M] WHERE 日付 IS NOT NULL")),
                  c.visits);
        const QList<int> blanks = blankLines();
        if (c.firstBlank == 0) {
            EXPECT_TRUE(blanks.isEmpty()) << c.visits;
        } else {
            ASSERT_FALSE(blanks.isEmpty()) << c.visits;
            EXPECT_EQ(blanks.first(), c.firstBlank) << c.visits;
            EXPECT_EQ(blanks.last(), c.lastBlank) << c.visits;
            // With the first and last line already checked, the count shows that the numbering has
            // no gaps.
            EXPECT_EQ(blanks.size(), c.lastBlank - c.firstBlank + 1) << c.visits;
        }
    }

    // The visit rows as the stored sheets' breakdown writes them.
    ctx.CurrentInstitution.保健所登録区分 = 1;
    dayRows(3);
    runPrintBuild(ctx, [&](PrintBuild &b) { BuildVisitBreakdown(b, visitSheet()); });
    Statement st = work.prepare(QStringLiteral(
        "SELECT 行, 担当施術者名, 出発地, 複数訪問FLG FROM [R_往療内訳表M] WHERE 日付 IS NOT NULL ORDER BY 行"));
    ASSERT_TRUE(st.step());
    // Day 1 was stored with practitioner number 1, which the build turns into a name from the
    // context.
    EXPECT_EQ(st.text(1), ctx.PractitionerNames[1]);
    // The day row holds 施術所 as its place; with 保健所登録区分 at 1 the first departure is expected as
    // 施術者宅 instead.
    EXPECT_EQ(st.text(2), U("施術者宅"));
    EXPECT_EQ(st.integer(3), 0);
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(2), U("港町2"));
    // The stored visit flag is 1 on day 1 and 2 on day 2; only the 2 comes out as a multiple
    // visit.
    EXPECT_EQ(st.integer(3), 1);
}

// ------------------------------------------------------------- condition statement

TEST(ConditionStatementTexts, BirthAndFirstTreatment)
{
    // Month and day each follow a single space and are not padded further, so 3 gives " 3月" and 12
    // gives " 12月". A zero part becomes one blank, leaving two spaces before 月 or 日. Only when all
    // three parts are zero is the whole text empty.
    struct Birth { int y, m, d; const char *text; };
    for (const Birth c : {Birth{45, 3, 9, "45年 3月 9日生"}, Birth{45, 0, 9, "45年  月 9日生"}, Birth{0, 0, 0, ""},
                          Birth{0, 12, 0, " 年 12月  日生"}})
        EXPECT_EQ(conditionBirthText(c.y, c.m, c.d), U(c.text)) << c.text;

    // Unlike the birth text, numbers here are padded to two places, with one more space after the
    // era: 5 gives two spaces before it, 30 gives one, and 12月 follows 年 directly.
    EXPECT_EQ(conditionFirstTreatmentText(U("令和"), 5, 4, 1), U("令和  5年 4月 1日"));
    EXPECT_EQ(conditionFirstTreatmentText(U("平成"), 30, 12, 25), U("平成 30年12月25日"));
}

TEST(ConditionStatementTexts, DiseaseMarks)
{
    // Names are found anywhere inside a longer text, and one text can set several marks. Both
    // spellings, 頸 and 頚, must match, while the shortened 頸腕症 sets nothing.
    struct Case { const char *disease; std::array<int, 6> marks; };
    const Case cases[] = {
        {"右肩の五十肩による運動制限", {0, 0, 0, 1, 0, 0}},
        {"頸腕症候群", {0, 0, 1, 0, 0, 0}},
        {"頚腕症候群", {0, 0, 1, 0, 0, 0}},
        {"坐骨神経痛及び腰痛症", {1, 0, 0, 0, 1, 0}},
        {"頸椎捻挫後遺症・リウマチ", {0, 1, 0, 0, 0, 1}},
        {"頚椎捻挫後遺症", {0, 0, 0, 0, 0, 1}},
        {"頸腕症", {0, 0, 0, 0, 0, 0}},
        {"", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(standardDiseaseMarks(U(c.disease)), c.marks) << c.disease;
}

TEST(ConditionStatementTexts, KindFlagsAndApplicationDate)
{
    // Massage sets only the third flag and ignores the code, even "3". Otherwise code 1 or 2 sets
    // its own flag, and the other codes tried, the empty one included, set the first two together.
    struct Kind { bool massage; const char *code; std::array<int, 3> flags; };
    for (const Kind c : {Kind{true, "3", {0, 0, 1}}, Kind{false, "1", {1, 0, 0}}, Kind{false, "2", {0, 1, 0}},
                         Kind{false, "3", {1, 1, 0}}, Kind{false, "", {1, 1, 0}}, Kind{false, "0", {1, 1, 0}}}) {
        ScreenSheet s;
        s.main.Opt_マッサージ = c.massage;
        s.main.Opt_鍼灸 = !c.massage;
        s.main.鍼灸施術内容CD = QString::fromLatin1(c.code);
        EXPECT_EQ(treatmentKindFlags(s), c.flags) << c.massage << c.code;
    }

    // Outcomes -1 and 0 give the last day of the month even when a last treated day of 23 is
    // known. Outcomes 1 and 3 give the last treated day itself, and an empty date when that day is
    // 0.
    struct Applied { int outcome; int lastDay; const char *date; };
    for (const Applied c : {Applied{-1, 0, "2024/09/30"}, Applied{0, 23, "2024/09/30"}, Applied{1, 23, "2024/09/23"},
                            Applied{3, 5, "2024/09/05"}, Applied{1, 0, ""}})
        EXPECT_EQ(applicationDate(c.outcome, c.lastDay, September), QString::fromLatin1(c.date))
            << c.outcome << " " << c.lastDay;
}

TEST(ConditionStatementTexts, LookBackDatesAreStrict)
{
    // A day that does not exist, such as 2月30日, must give an empty text and not roll over into
    // March. 令和1年5月1日 is the first day of its era, and 平成31年5月1日, the same day under the old era,
    // is refused.
    struct Case { const char *era; const char *y; const char *m; const char *d; const char *date; };
    const Case cases[] = {
        {"昭和", "45", "3", "9", "1970/03/09"},
        {"令和", "1", "5", "1", "2019/05/01"},
        {"平成", "31", "5", "1", ""}, // beyond its era
        {"昭和", "45", "2", "30", ""},
        {"昭和", "", "", "", ""},
        {"", "45", "3", "9", ""},     // no era: no date
    };
    for (const Case &c : cases) {
        ScreenSheet s;
        s.main.年号 = U(c.era);
        s.main.年 = U(c.y);
        s.main.月 = U(c.m);
        s.main.日 = U(c.d);
        EXPECT_EQ(lookBackDate(SheetOnScreen(s).main.生年月日), QString::fromLatin1(c.date))
            << c.era << c.y << "/" << c.m << "/" << c.d;
    }
}

// The row of a massage patient of September.
ScreenSheet conditionSheet()
{
    // The padded texts test trimming again. Outcome 0 matters to the row test: it makes the
    // application date the end of the month.
    ScreenSheet s;
    s.main.患者ID = QStringLiteral("0007");
    s.main.患者名 = U("岬野 太郎 ");
    s.main.カナ = U(" ﾐｻｷﾉ ﾀﾛｳ");
    s.main.年号CD = QStringLiteral("3");
    s.main.年 = QStringLiteral("45");
    s.main.月 = QStringLiteral("3");
    s.main.日 = QStringLiteral("9");
    s.main.Opt_マッサージ = true;
    s.sick.傷病名 = U(" 筋麻痺 ");
    s.sick.傷病名その他 = U(" 変形性膝関節症 ");
    s.sick.傷病名付記 = U(" 両側 ");
    s.sick.状態記入書 = U(" 頻回の施術が必要 ");
    s.sick.初療年 = QStringLiteral("5");
    s.sick.初療月 = QStringLiteral("9");
    s.sick.初療日 = QStringLiteral("7");
    s.sick.初療年号 = U("令和");
    s.shown.施術者名 = U("浜田 健一");
    s.technique.転帰 = 0;
    return s;
}

FeeCalcState conditionFees()
{
    FeeCalcState f;
    f.施術種別 = 0;
    // The day count and the last treated day differ, so a row that took one for the other would
    // fail.
    f.施術日数 = 21;
    f.LastTreatmentDay = 23;
    f.DeformityPresent = 1;
    return f;
}

TEST(ConditionStatementRow, ValuesInTheirPositions)
{
    const QVariantList v = conditionStatementRow(conditionSheet(), conditionFees(), September);
    ASSERT_EQ(v.size(), 48);
    EXPECT_EQ(v[1].toString(), U("岬野 太郎"));
    EXPECT_EQ(v[2].toString(), U("ﾐｻｷﾉ ﾀﾛｳ"));
    EXPECT_EQ(v[4].toInt(), 3);
    EXPECT_EQ(v[5].toString(), U("45年 3月 9日生"));
    EXPECT_EQ(v[6].toInt(), 0); // 制度別
    EXPECT_EQ(v[7].toString(), U("筋麻痺"));
    EXPECT_EQ(v[14].toInt(), 1);
    EXPECT_EQ(v[15].toString(), U("変形性膝関節症"));
    EXPECT_EQ(v[16].toString(), U("両側"));
    EXPECT_EQ(v[17].toString(), U("令和  5年 9月 7日"));
    EXPECT_EQ(v[18].toString(), U("頻回の施術が必要"));
    EXPECT_EQ(v[24].toInt(), 9);  // 施術月
    EXPECT_EQ(v[25].toInt(), 21); // 施術日数
    EXPECT_EQ(v[28].toInt(), 1);  // ﾏｯｻｰｼﾞFLG
    EXPECT_EQ(v[29].toInt(), 1);  // 変形徒手FLG
    EXPECT_EQ(v[30].toString(), U("令和"));
    // Era year, month and day in two digits each: 2024 is 令和6, and outcome 0 gives September 30,
    // hence 060930.
    EXPECT_EQ(v[31].toString(), QStringLiteral("060930"));
    EXPECT_EQ(v[32].toString(), U("浜田 健一"));

    // Four months found: the fifteen texts stay empty; five: all of them.
    FeeCalcState f = conditionFees();
    // Slots 1 to 4 receive months 4 to 7 and slot 0 stays empty, so four filled slots are not
    // enough for any of the texts to print.
    for (int i = 1; i < 5; ++i)
        f.FrequentMonths[std::size_t(i)] = {U("令和"), QStringLiteral("6"), QString::number(3 + i)};
    QVariantList four = conditionStatementRow(conditionSheet(), f, September);
    for (int i = 33; i < 48; ++i)
        EXPECT_EQ(four[i].toString(), QString()) << i;
    f.FrequentMonths[0] = {U("令和"), QStringLiteral("6"), QStringLiteral("3")};
    const QVariantList five = conditionStatementRow(conditionSheet(), f, September);
    // Each slot takes three positions (era, year, month) from 33 on: slot 0 ends at 35 with month
    // 3, and slot 4 ends at 47 with month 3 + 4 = 7.
    EXPECT_EQ(five[33].toString(), U("令和"));
    EXPECT_EQ(five[35].toString(), QStringLiteral("3"));
    EXPECT_EQ(five[47].toString(), QStringLiteral("7"));

    // An outcome without a treated day has no application date.
    ScreenSheet cured = conditionSheet();
    cured.technique.転帰 = 1;
    // This changes the same fee state, whose five months stay filled; only the date positions are
    // checked afterwards.
    f.LastTreatmentDay = 0;
    const QVariantList none = conditionStatementRow(cured, f, September);
    EXPECT_EQ(none[30].toString(), QString());
    EXPECT_EQ(none[31].toString(), QString());
}

TEST(ConditionStatementRow, RegionsOfTheFirstChartOnly)
{
    const auto &names = bodyRegionNames();
    // Turns a region name into its index in the chart arrays. The name must be spelled exactly as
    // in the list: for an unknown one std::find returns the end, and the index would lie just past
    // the last region.
    const auto at = [&names](const char *name) {
        return std::size_t(std::find(names.begin(), names.end(), U(name)) - names.begin());
    };
    struct Case { const char *what; std::vector<const char *> first; std::vector<const char *> second; std::array<int, 5> marks; };
    const Case cases[] = {
        {"後腰 only", {"後腰"}, {}, {1, 0, 0, 0, 0}},
        {"second chart only", {}, {"後腰", "前右腕", "後左肩", "前右足", "後左足"}, {0, 0, 0, 0, 0}},
        {"each group", {"後右肩", "後左腕", "後右足", "前左足"}, {}, {0, 1, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        ScreenSheet s = conditionSheet();
        for (const char *n : c.first)
            s.insurance.人体図[at(n)] = true;
        for (const char *n : c.second)
            s.insurance.人体図2[at(n)] = true;
        const QVariantList v = conditionStatementRow(s, conditionFees(), September);
        // The five group marks sit at positions 19 to 23 of the row.
        for (int g = 0; g < 5; ++g)
            EXPECT_EQ(v[19 + g].toInt(), c.marks[std::size_t(g)]) << c.what << " group " << g;
    }
}

} // namespace

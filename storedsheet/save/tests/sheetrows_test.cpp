// The stored rows of a sheet, built from a snapshot of its windows.
#include "storedsheet/save/dayrows.h"
#include "storedsheet/save/sheetrows.h"
#include "storedsheet/save/tests/sheetfixture.h"
#include "storedsheet/storedsheet.h"
#include "storedsheet/valueforms.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kb;
using namespace kb::sheet;
using namespace kb::sheet::test;

namespace {

// Compares each value as its typed text, so a wrong kind fails as well as a wrong value: "i:0" and
// "t:0" differ. The failure message counts from 1, the same way RowCase positions do.
void expectRow(const QVariantList &row, const QStringList &expected)
{
    const QStringList actual = cellTexts(row);
    // The loop reads both lists by one index, so a length mismatch has to stop here. The assertion
    // leaves only this helper; the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(actual.at(i), expected.at(i)) << "value " << i + 1;
}

// One edge case: a change to the full snapshot and the value it gives at a
// 1-based position of the row.
struct RowCase
{
    const char *name;
    // The pointer type picks the fixture's overload that takes a SheetSnapshot, which parses the
    // snapshot before it calls the builder of the same name.
    QVariantList (*build)(const SheetSnapshot &);
    // Applied to a fresh full snapshot in each run, so one case can't affect the next.
    std::function<void(SheetSnapshot &)> change;
    int position;
    QString expected;
};

// Found by googletest through the argument's type; a failing case then shows its name instead of
// raw bytes.
void PrintTo(const RowCase &c, std::ostream *os) { *os << c.name; }

} // namespace

// Spaces are dropped (" 1 2 " gives 12) and reading stops at the first character that can't belong
// to the number: "12km" gives 12 and "1.2.3" gives 1.2. Text without a leading number gives 0. The
// amount keeps four decimals, so "0.00005" becomes 0.0001. The whole number takes a half to the
// even neighbour: 1.5 and 2.5 both give 2, 0.5 gives 0 and -1.5 gives -2.
TEST(ValueFormsTest, NumberOfReadsTheLeadingNumber)
{
    const struct { const char *text; const char *money; qint64 whole; } cases[] = {
        {"", "0", 0},       {"abc", "0", 0},     {"12km", "12", 12}, {" 1 2 ", "12", 12},
        {"1.5", "1.5", 2},  {"2.5", "2.5", 2},     {"0.5", "0.5", 0},  {"-1.5", "-1.5", -2},
        {"3.49", "3.49", 3}, {".5", "0.5", 0},   {"1.2.3", "1.2", 1}, {"+7", "7", 7},
        {"0.00005", "0.0001", 0}, {"999", "999", 999},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(numberOf(text).toString(), QString::fromUtf8(c.money)) << c.text;
        EXPECT_EQ(wholeNumberOf(text), c.whole) << c.text;
    }
}

// Fixes the order and kind of all 65 values, since the row carries no column names. The RowCase
// positions below count in this list: 17 is まる福, 37 提出回数 and 48 the age. The patient name keeps
// its leading spaces, and the second to last value keeps its spaces on both sides.
TEST(SheetRowsTest, MainRowOfAFullSheet)
{
    expectRow(buildMainRow(fullSnapshot()),
              {"t:0001", "t:  山田 花子", "t:ﾔﾏﾀﾞ ﾊﾅｺ", "i:0", "i:1", "i:3", "i:25", "i:10", "i:15", "t:本人",
               "i:2", "i:2", "t:岬野県", "t:", "t:岬野市", "t:", "i:3", "t:81390012", "t:岬野市", "t:0012345",
               "i:2", "m:500", "i:3", "i:2", "i:0", "i:1", "i:2", "t:000", "i:0", "i:1",
               "t:歩行困難", "r:2.5", "t:施術所", "i:0", "d:2024-10-01", "d:2024-10-20", "i:2", "i:1", "i:1", "i:5",
               "t:6", "t:10", "t:31", "m:120", "m:35.5", "i:0", "i:2", "i:73", "i:0", "i:1",
               "t:備考あり", "i:0", "i:1", "i:0", "i:1", "t:2", "i:1", "i:1", "i:0", "i:0",
               "i:1", "i:1", "i:1", "t: 湿布 ", "i:0"});
}

class RowCaseTest : public ::testing::TestWithParam<RowCase>
{
};

// Only the value at the given position is compared, so a change that also moves other values of
// the row needs a case for each of them.
TEST_P(RowCaseTest, StoresTheValue)
{
    SheetSnapshot s = fullSnapshot();
    GetParam().change(s);
    EXPECT_EQ(cellText(GetParam().build(s).at(GetParam().position - 1)), GetParam().expected);
}

// The two kinds are separate flags in the snapshot, so choosing one means clearing the other by
// hand. Setting only 鍼灸 would leave both chosen.
void acupuncture(SheetSnapshot &s)
{
    s.main.Opt_マッサージ = false;
    s.main.Opt_鍼灸 = true;
}

// List choices are stored as index plus one where 0 must mean none: 転帰 -1 gives 0 and 3 gives 4.
// まる福 is stored as it is, -1 included. Without a burden option the code is 9. The age counts as of
// 1 October 2024: born on the 1st gives 74, on the 2nd still 73, and a blank birth date gives 0
// while its era code stays. The tests are named by index because googletest doesn't accept spaces
// or Japanese text in parameter names.
INSTANTIATE_TEST_SUITE_P(
    MainRow, RowCaseTest,
    ::testing::Values(
        RowCase{"welfare none selected", buildMainRow, [](SheetSnapshot &s) { s.main.まる福 = -1; }, 17, "i:-1"},
        RowCase{"welfare なし", buildMainRow, [](SheetSnapshot &s) { s.main.まる福 = 0; }, 17, "i:0"},
        RowCase{"no insurance kind", buildMainRow, [](SheetSnapshot &s) { s.main.保険種別CD.clear(); }, 11, "i:0"},
        RowCase{"no burden option", buildMainRow, [](SheetSnapshot &s) { s.main.Opt_負担3割 = false; }, 12, "i:9"},
        RowCase{"burden 老2割", buildMainRow, [](SheetSnapshot &s) { s.main.Opt_負担3割 = false; s.main.Opt_負担老2割 = true; }, 12, "i:4"},
        RowCase{"light device only", buildMainRow, [](SheetSnapshot &s) { acupuncture(s); s.main.Chk_電気光線器具 = true; }, 28, "t:001"},
        RowCase{"acupuncture kind", buildMainRow, [](SheetSnapshot &s) { acupuncture(s); }, 4, "i:1"},
        RowCase{"no limbs on acupuncture", buildMainRow, [](SheetSnapshot &s) { acupuncture(s); }, 24, "i:0"},
        RowCase{"age on the birthday", buildMainRow, [](SheetSnapshot &s) { s.main.日 = QStringLiteral("1"); }, 48, "i:74"},
        RowCase{"age a day before it", buildMainRow, [](SheetSnapshot &s) { s.main.日 = QStringLiteral("2"); }, 48, "i:73"},
        RowCase{"age with blank birth date", buildMainRow,
                [](SheetSnapshot &s) { s.main.年.clear(); s.main.月 = QStringLiteral(" "); s.main.日.clear(); }, 48, "i:0"},
        RowCase{"blank birth date keeps era", buildMainRow, [](SheetSnapshot &s) { s.main.年.clear(); s.main.月.clear(); s.main.日.clear(); }, 6, "i:3"},
        RowCase{"submission count 1.5", buildMainRow, [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("1.5"); }, 37, "i:2"},
        RowCase{"submission count 2.5", buildMainRow, [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("2.5"); }, 37, "i:2"},
        RowCase{"submission count empty", buildMainRow, [](SheetSnapshot &s) { s.technique.提出回数.clear(); }, 37, "i:0"},
        RowCase{"no outcome", buildMainRow, [](SheetSnapshot &s) { s.technique.転帰 = -1; }, 26, "i:0"},
        RowCase{"outcome 転医", buildMainRow, [](SheetSnapshot &s) { s.technique.転帰 = 3; }, 26, "i:4"},
        RowCase{"no home visits", buildMainRow, [](SheetSnapshot &s) { s.main.Opt_往療あり = false; s.main.Opt_往療なし = true; }, 30, "i:0"},
        RowCase{"care level as typed", buildMainRow, [](SheetSnapshot &s) { s.main.要介護度 = QStringLiteral(" "); }, 56, "t: "},
        RowCase{"empty distance", buildMainRow, [](SheetSnapshot &s) { s.main.距離_施術所.clear(); }, 32, "r:0"},
        RowCase{"amount with decimals", buildMainRow, [](SheetSnapshot &s) { s.printOptions.領収書（材料代） = QStringLiteral("12.25"); }, 44, "m:12.25"},
        RowCase{"apostrophe as typed", buildMainRow, [](SheetSnapshot &s) { s.main.患者名 = QStringLiteral("O'Neil "); }, 2, "t:O'Neil"}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::to_string(info.index); });

// A row counts as a place only when it has a 前患家名. Kept rows are ordered by their 行 and then
// numbered again from 1, so the stored list has no holes.
TEST(SheetRowsTest, VisitPlacesAreNumberedWithoutGaps)
{
    SheetSnapshot s = fullSnapshot();
    // Given out of order on purpose: 5, 1, 2, 3. Row 1 is empty and row 3 has an ID and an address
    // but no name, so both drop out; row 2 becomes 1 and row 5 becomes 2.
    s.visitRows = {
        VisitWorkRow{5, QStringLiteral("0007"), QStringLiteral(" 施設 "), QStringLiteral("港町 "), Distance::ofKm(6.5), 1},
        VisitWorkRow{1, QString(), QString(), QString(), Distance(), 0},
        VisitWorkRow{2, QString(), QStringLiteral("自宅"), QStringLiteral("本町"), Distance::ofKm(1.5), 0},
        VisitWorkRow{3, QStringLiteral("0003"), QString(), QStringLiteral("住所だけ"), Distance::ofWholeKm(2), 0},
    };
    const QList<VisitWorkRow> rows = buildVisitPlaceRows(s);
    // The checks below index both rows, so a wrong count must end the test here.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].行, 1);
    EXPECT_EQ(rows[0].前患家名, QStringLiteral("自宅"));
    EXPECT_EQ(rows[1].行, 2);
    EXPECT_EQ(rows[1].往療ID, QStringLiteral("0007"));
    EXPECT_EQ(rows[1].前患家名, QStringLiteral(" 施設 ")); // unchanged, not trimmed
    EXPECT_EQ(rows[1].住所, QStringLiteral("港町 "));
    EXPECT_EQ(rows[1].距離, Distance::ofKm(6.5));
    // The ID, address, distance and flag must move together with the name when a row gets its new
    // number.
    EXPECT_EQ(rows[1].特別地域FLG, 1);
}

TEST(SheetRowsTest, IllnessRowOfAFullSheet)
{
    // The save test reads the stored row back by this column list, so its length and order have to
    // match the values the builder returns.
    ASSERT_EQ(illnessColumns().size(), 53);
    expectRow(buildIllnessRow(fullSnapshot()),
              {"t:0001", "t:腰痛症", "t:頸腕症候群", "t:筋麻痺", "t:徐々に悪化", "i:1", "t:転倒", "t:加齢", "t:摘要", "t:なし",
               "t:痛み", "t:経過", "t:所見", "t:備考", "t:令和", "t:6", "t:4", "t:1", "i:5", "i:6",
               "i:5", "i:7", "t:佐藤 一郎", "t:ｻﾄｳ ｲﾁﾛｳ", "t:岬野病院", "t:岬野市1-1", "t:0123-45-6789", "i:5", "i:6", "i:5",
               "i:1", "i:5", "i:6", "i:5", "i:1", "i:5", "i:6", "i:10", "i:31", "t:付記",
               "i:1", "i:5", "i:6", "i:10", "i:20", "i:5", "i:6", "i:4", "t:内容", "t:経過良好",
               "t:特記なし", "t:通院困難", "t:08"});
}

// Clears the tick alone and leaves the issue date filled in, so the zeros expected at positions 41
// to 45 can only come from the builder.
void notIssued(SheetSnapshot &s)
{
    s.sick.Chk_交付 = false;
}

// The cause is stored as index plus one: -1 gives 0 and 1 gives 2, and in both cases the detail at
// position 7 is empty. Clearing 交付 zeroes the flag and the four date values after it but keeps the
// report text and the average. An era code doesn't depend on its year: the previous issue keeps
// era 5 when year and month are empty. The average is text, so " 5" keeps its space.
INSTANTIATE_TEST_SUITE_P(
    IllnessRow, RowCaseTest,
    ::testing::Values(
        RowCase{"no cause", buildIllnessRow, [](SheetSnapshot &s) { s.sick.発病原因 = -1; }, 6, "i:0"},
        RowCase{"no cause, no detail", buildIllnessRow, [](SheetSnapshot &s) { s.sick.発病原因 = -1; }, 7, "t:"},
        RowCase{"業務上", buildIllnessRow, [](SheetSnapshot &s) { s.sick.発病原因 = 1; s.sick.業務上その他 = QStringLiteral("不詳"); }, 6, "i:2"},
        RowCase{"業務上 drops the detail", buildIllnessRow, [](SheetSnapshot &s) { s.sick.発病原因 = 1; s.sick.業務上その他 = QStringLiteral("不詳"); }, 7, "t:"},
        RowCase{"onset era 不詳", buildIllnessRow, [](SheetSnapshot &s) { s.sick.発病年号 = QStringLiteral("不詳"); }, 15, "t:不詳"},
        RowCase{"onset year empty", buildIllnessRow, [](SheetSnapshot &s) { s.sick.発病年.clear(); }, 16, "t:"},
        RowCase{"not issued: flag", buildIllnessRow, notIssued, 41, "i:0"},
        RowCase{"not issued: era", buildIllnessRow, notIssued, 42, "i:0"},
        RowCase{"not issued: year", buildIllnessRow, notIssued, 43, "i:0"},
        RowCase{"not issued: month", buildIllnessRow, notIssued, 44, "i:0"},
        RowCase{"not issued: day", buildIllnessRow, notIssued, 45, "i:0"},
        RowCase{"not issued: report kept", buildIllnessRow, notIssued, 49, "t:内容"},
        RowCase{"not issued: average kept", buildIllnessRow, notIssued, 53, "t:08"},
        RowCase{"average as shown", buildIllnessRow, [](SheetSnapshot &s) { s.sick.施術報告書平均 = QStringLiteral(" 5"); }, 53, "t: 5"},
        RowCase{"previous issue without year", buildIllnessRow, [](SheetSnapshot &s) { s.sick.前回交付年.clear(); s.sick.前回交付月.clear(); }, 47, "i:0"},
        RowCase{"previous issue keeps its era", buildIllnessRow, [](SheetSnapshot &s) { s.sick.前回交付年.clear(); s.sick.前回交付月.clear(); }, 46, "i:5"},
        RowCase{"empty era twin", buildIllnessRow, [](SheetSnapshot &s) { s.sick.初療年号CD.clear(); }, 19, "i:0"}),
    [](const ::testing::TestParamInfo<RowCase> &info) { return std::to_string(info.index); });

// The sixth value holds the sex, 0 for 男性 and 1 for 女性, and comes from two separate flags.
TEST(SheetRowsTest, CardRowOfAFullSheet)
{
    expectRow(buildCardRow(fullSnapshot()),
              {"t:0001", "t:岬", "t:12345", "t: 山田 太郎", "t:ﾔﾏﾀﾞ ﾀﾛｳ", "i:0", "i:3", "i:20", "i:1", "i:2",
               "t:390-0001", "t:岬野市本町1", "t:ﾐｻｷﾉｼ", "t:0123-11-2222", "i:4", "i:10", "i:4", "i:1", "i:5", "i:8",
               "i:3", "i:31", "t:岬野商事", "t:岬野市港町", "t:390012", "t:岬野市国保", "t:岬野市役所", "t:ケアホーム岬",
               "t:ｹｱﾎｰﾑ", "t:0123-33-4444", "t:390-0002"});
    SheetSnapshot female = fullSnapshot();
    female.insurance.Opt_男性 = false;
    female.insurance.Opt_女性 = true;
    // Index 5 counts from 0, unlike the positions in RowCase; it is the sixth value, 性別 0 in the
    // row above.
    EXPECT_EQ(cellText(buildCardRow(female).at(5)), QStringLiteral("i:1"));
}

// The row is the patient ID followed by two sets of 14 marks. The second set is stored only when
// マッサージ部位数2 is filled.
TEST(SheetRowsTest, BodyChartSecondSetOnlyWithASecondRegionCount)
{
    SheetSnapshot s = fullSnapshot();
    // The first set marks every second place and the second set every third, so swapped or shifted
    // sets would not match.
    const QStringList first = {"i:1", "i:0", "i:1", "i:0", "i:1", "i:0", "i:1", "i:0", "i:1", "i:0", "i:1", "i:0", "i:1", "i:0"};
    const QStringList second = {"i:1", "i:0", "i:0", "i:1", "i:0", "i:0", "i:1", "i:0", "i:0", "i:1", "i:0", "i:0", "i:1", "i:0"};
    expectRow(buildBodyChartRow(s), QStringList{"t:0001"} + first + second);

    // The marks themselves stay in the snapshot; the empty count alone must turn the last 14
    // values to 0.
    s.main.マッサージ部位数2.clear();
    expectRow(buildBodyChartRow(s), QStringList{"t:0001"} + first + QStringList(14, QStringLiteral("i:0")));
}

TEST(DayRowsTest, ShortMonthIsPaddedTo31Days)
{
    // All 31 cells are filled, so whatever is empty after day 28 was left out because of the
    // month's length and not for want of input.
    QList<DayCell> cells(31);
    for (DayCell &d : cells) {
        d = DayCell{true, true, true, true, days::TreatmentMark::FirstSet, days::VisitGroup::Group1, QStringLiteral("自宅"), QStringLiteral("2"), {}};
    }
    // The last argument is the zero-based index of the month's last day: 27 for 28 days, 30 for
    // 31.
    const DayRows rows = buildDayRows(QStringLiteral("0009"), cells, 27); // February 2025: 28 days
    // One patient ID and four arrays of 31 days make 125 values; the second row has the ID and two
    // arrays, which makes 63.
    ASSERT_EQ(rows.施術.size(), 125);
    ASSERT_EQ(rows.往療順.size(), 63);
    EXPECT_EQ(cellText(rows.施術.at(0)), QStringLiteral("t:0009"));
    // With the ID at index 0, day 1 of the arrays sits at 1, 32, 63 and 94. A day past the end
    // still has its place in each array and holds 0 or an empty text.
    for (int day = 1; day <= 31; ++day) {
        const bool inMonth = day <= 28;
        SCOPED_TRACE(day);
        EXPECT_EQ(cellText(rows.施術.at(day)), inMonth ? "i:1" : "i:0");
        EXPECT_EQ(cellText(rows.施術.at(31 + day)), inMonth ? "i:1" : "i:0");
        EXPECT_EQ(cellText(rows.施術.at(62 + day)), inMonth ? "i:1" : "i:0");
        EXPECT_EQ(cellText(rows.施術.at(93 + day)), inMonth ? "t:自宅" : "t:");
        EXPECT_EQ(cellText(rows.往療順.at(day)), inMonth ? "i:2" : "i:0");
        EXPECT_EQ(cellText(rows.往療順.at(31 + day)), inMonth ? "i:1" : "i:0");
    }
}

TEST(DayRowsTest, CellRules)
{
    using Mark = days::TreatmentMark;
    using Group = days::VisitGroup;
    // One day each; the values of day 1 in the six arrays.
    const struct {
        const char *name;
        // The four flags are the ticks for 施術, 施術B, 温罨 and 同一算定. 施術 stores the set of its mark, 1
        // or 2, and only when ticked. 同一算定 needs both its tick and a group: a tick without a
        // group, or Group3 without a tick, gives 0. The place and the practitioner are stored even
        // on a day without treatment, and an empty practitioner becomes 0.
        DayCell cell;
        QStringList expected; // 施術, 施術B, 温罨, 前患家名, 往療順, 同一算定
    } cases[] = {
        {"second set ticked", {true, false, false, false, Mark::SecondSet, Group::None, "", ""}, {"i:2", "i:0", "i:0", "t:", "i:0", "i:0"}},
        {"mark left unticked", {false, false, false, false, Mark::FirstSet, Group::None, "", ""}, {"i:0", "i:0", "i:0", "t:", "i:0", "i:0"}},
        {"third treatment alone", {false, false, true, false, Mark::FirstSet, Group::None, "", ""}, {"i:0", "i:0", "i:1", "t:", "i:0", "i:0"}},
        {"deformity correction", {true, true, false, false, Mark::FirstSet, Group::None, "", ""}, {"i:1", "i:1", "i:0", "t:", "i:0", "i:0"}},
        {"ticked without a group", {true, false, false, true, Mark::FirstSet, Group::None, "", ""}, {"i:1", "i:0", "i:0", "t:", "i:0", "i:0"}},
        {"group unticked", {true, false, false, false, Mark::FirstSet, Group::Group3, "", ""}, {"i:1", "i:0", "i:0", "t:", "i:0", "i:0"}},
        {"group 4 ticked", {true, false, false, true, Mark::FirstSet, Group::Group4, "", ""}, {"i:1", "i:0", "i:0", "t:", "i:0", "i:4"}},
        {"place without treatment", {false, false, false, false, Mark::None, Group::None, "田中宅", "3"}, {"i:0", "i:0", "i:0", "t:田中宅", "i:3", "i:0"}},
        {"practitioner 0", {true, false, false, false, Mark::FirstSet, Group::None, "", "0"}, {"i:1", "i:0", "i:0", "t:", "i:0", "i:0"}},
        {"practitioner 9", {true, false, false, false, Mark::FirstSet, Group::None, "", "9"}, {"i:1", "i:0", "i:0", "t:", "i:9", "i:0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // One cell is passed for a month of 31 days, so days 2 to 31 have no cell at all and must
        // come out as empty days.
        const DayRows rows = buildDayRows(QStringLiteral("0001"), {c.cell}, 30);
        // Day 1 of each array: index 1, 32, 63 and 94 in the first row, 1 and 32 in the second.
        const QStringList day1 = {cellText(rows.施術.at(1)), cellText(rows.施術.at(32)), cellText(rows.施術.at(63)),
                                  cellText(rows.施術.at(94)), cellText(rows.往療順.at(1)), cellText(rows.往療順.at(32))};
        EXPECT_EQ(day1, c.expected);
        // Days without a cell are empty days.
        EXPECT_EQ(cellText(rows.施術.at(2)), QStringLiteral("i:0"));
        EXPECT_EQ(cellText(rows.施術.at(95)), QStringLiteral("t:"));
    }
}

// A stored day's code that no choice of its box stands for (施術 past the two
// sets, 施術B and 温罨 past 1, 同一算定 past 4, any below 0, a fraction, a
// text) is read as stored beside what it reads as, named by its column, for
// the save to name; Null, 0 and the listed codes are none.
TEST_F(MonthDbTest, StoredDaysKeepACodeNoBoxStandsFor)
{
    // An empty cell list still gives the patient both day rows, with each day at 0. The UPDATE
    // statements below need those rows to exist.
    insertDayRows(month, buildDayRows(QStringLiteral("0001"), {}, 30));
    const struct
    {
        QString table, column;
        qint64 highest; // the column's last listed code
    } columns[] = {
        {QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術"), 2},
        {QStringLiteral("E_受療者票（施術）"), QStringLiteral("施術B"), 1},
        {QStringLiteral("E_受療者票（施術）"), QStringLiteral("温罨"), 1},
        {QStringLiteral("E_受療者票（往療順）"), QStringLiteral("同一算定"), 4},
    };
    for (const auto &c : columns) {
        // The first of each pair is written to day 3, the second is the text expected back. A null
        // text means the code is listed. For 施術B, whose last code is 1, the value 2 comes back as
        // "2". The full-width １ is a text, so it is kept although it looks like a listed digit.
        const std::pair<QVariant, QString> cases[] = {
            {QVariant(), QString()}, {0, QString()}, {c.highest, QString()},
            {c.highest + 1, QString::number(c.highest + 1)}, {12, QStringLiteral("12")}, {1.5, QStringLiteral("1.5")},
            {QStringLiteral("１"), QStringLiteral("１")}, {-1, QStringLiteral("-1")}, {QStringLiteral("a"), QStringLiteral("a")},
        };
        for (const auto &[stored, kept] : cases) {
            SCOPED_TRACE((c.column + u' ' + stored.toString()).toStdString());
            // Table and column names can't be bound in SQL, so they go into the text; the value is
            // bound and keeps its own type.
            month.exec(QStringLiteral("UPDATE [%1] SET [%2]=? WHERE [患者ID]=?").arg(c.table, c.column + u'3'), stored,
                       QStringLiteral("0001"));
            const std::optional<StoredMonth> days = readStoredDays(month, QStringLiteral("0001"));
            ASSERT_TRUE(days.has_value());
            const UnlistedCodes expected =
                kept.isNull() ? UnlistedCodes() : UnlistedCodes{UnlistedCode{c.column, kept}};
            // Days count from 0 here: index 2 is day 3, the one changed, and index 1 is the
            // untouched day 2.
            EXPECT_EQ((*days)[2].unlisted, expected);
            EXPECT_TRUE((*days)[1].unlisted.isEmpty());
        }
        // Puts day 3 back to 0. Otherwise this column's last code would still be listed when the
        // next column expects exactly one entry.
        month.exec(QStringLiteral("UPDATE [%1] SET [%2]=0 WHERE [患者ID]=?").arg(c.table, c.column + u'3'), QStringLiteral("0001"));
    }
}

// Each option is turned into its code and back, so a code changed on one side only fails here.
TEST(StoredCodes, OptionGroupsComeBackFromTheirStoredCodes)
{
    for (const Burden b : {Burden::OneTenth, Burden::ElderlyTwoTenths, Burden::ElderlyThreeTenths, Burden::ThreeTenths,
                           Burden::TwoTenths, Burden::NoBurden})
        EXPECT_EQ(burdenOfCode(burdenCode(b)), b) << int(b);
    // None stays out of the round trip: it is stored as 9, and burdenOfStored in the next test
    // reads 9 as NoBurden.
    EXPECT_EQ(burdenCode(Burden::None), 9);
    EXPECT_EQ(burdenOfCode(7), Burden::None); // a code no button stands for chooses none
    for (const HotCompress h : {HotCompress::Without, HotCompress::HotPack, HotCompress::HotPackWithLight})
        EXPECT_EQ(hotCompressOfCode(hotCompressCode(h)), h) << int(h);
    // Hot compress has no empty choice, so an unlisted code falls back to Without.
    EXPECT_EQ(hotCompressOfCode(3), HotCompress::Without);
    EXPECT_EQ(homeVisitOfCode(1), HomeVisit::Yes);
    EXPECT_EQ(homeVisitOfCode(2), HomeVisit::No);
}

TEST(StoredCodes, ValuesOutsideTheListsReadOneWay)
{
    // 負担割合 as the column holds it: a number, a text, Null or empty.
    // 負担割合 as the column holds it: a number, a text, Null or empty; a value
    // no button stands for takes the insurance kind's burden.
    const std::pair<QVariant, std::optional<Burden>> burdens[] = {
        {QVariant(qint64(2)), Burden::ThreeTenths}, {QStringLiteral(" 4"), Burden::ElderlyTwoTenths},
        {QVariant(qint64(9)), Burden::NoBurden},     {QVariant(), std::nullopt},
        {QString(), std::nullopt},                   {QStringLiteral("x"), std::nullopt},
        {QVariant(qint64(7)), std::nullopt}};
    // An empty optional tells the caller that the column decides nothing. " 4" with its space
    // still reads as a code, while "x" and the unlisted 7 do not.
    for (const auto &[stored, burden] : burdens)
        EXPECT_EQ(burdenOfStored(stored), burden) << stored.toString().toStdString();
    // The fallback for such values. Without a known insurance kind it is one tenth, the same as
    // for the first flag alone; no flag gives three tenths and both flags give NoBurden.
    EXPECT_EQ(kindBurden(std::nullopt), Burden::OneTenth);
    EXPECT_EQ(kindBurden(InsuranceKindFlags{true, false}), Burden::OneTenth);
    EXPECT_EQ(kindBurden(InsuranceKindFlags{false, false}), Burden::ThreeTenths);
    EXPECT_EQ(kindBurden(InsuranceKindFlags{true, true}), Burden::NoBurden);

    // 鍼灸電療: a number is its three-digit form; only a digit 1 ticks.
    const std::pair<const char *, ElectroTreatments> electro[] = {
        {"101", {true, false, true}}, {"1", {false, false, true}}, {"10", {false, true, false}},
        {"020", {false, false, false}}, {"", {}}, {"ab1", {false, false, true}}};
    // Short values are filled with zeros on the left before the digits are read: "1" is 001 and
    // sets the third flag, "10" is 010 and sets the second. "020" sets none, since 2 is not a
    // tick.
    for (const auto &[stored, flags] : electro)
        EXPECT_EQ(electroOfStored(QString::fromUtf8(stored)), flags) << stored;

    // Codes outside the list read as -1, the same value a snapshot holds when no welfare kind is
    // selected.
    for (const auto &[code, kind] : {std::pair{0, 0}, {5, 5}, {6, -1}, {-1, -1}})
        EXPECT_EQ(welfareKindOfCode(code), kind) << code;
    EXPECT_EQ(selfPayOfCode(3), WelfareSelfPay::NoSelfPay);
    EXPECT_TRUE(flagOfCode(1));
    EXPECT_FALSE(flagOfCode(2));
}

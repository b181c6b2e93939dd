// The calendar's rules without a window: month layout, legend, the places
// table, the day rules of a load and the cycles of the day handlers.
#include "calendar/calendarlayout.h"
#include "calendar/calendarsettings.h"
#include "calendar/dayrules.h"
#include "calendar/sheetloader.h"
#include "common/apppaths.h"
#include "common/formparts.h"

#include <gtest/gtest.h>

namespace kb::calendar {
namespace {

// One month and the layout expected for it. firstWeekday runs from 1 for Sunday to 7 for Saturday,
// wIndex is the index of the last day (30 for 31 days), and blanks is the number of cells before
// day 1, which equals firstWeekday - 1.
struct LayoutCase
{
    const char *label;
    QDate month;
    int firstWeekday, wIndex, rows, blanks;
    // The probe day counts from 1, whereas its column and row count from 0.
    int probeDay; // a day whose place is checked
    int probeColumn, probeRow;
    unsigned day1Colour;
};

// The fixture has no state of its own and exists to hand a LayoutCase to each run.
class LayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

// Checks the month's totals, the blank cells before day 1 and the exact place of one probe day.
// Checking a late day shows that the weekday offset is carried through all the weeks before it.
TEST_P(LayoutTest, PlacesEveryDayInItsWeekdayColumn)
{
    const LayoutCase &c = GetParam();
    const MonthLayout l = layoutMonth(c.month, MarkWidthPlain);
    EXPECT_EQ(l.firstWeekday, c.firstWeekday);
    EXPECT_EQ(l.wIndex, c.wIndex);
    EXPECT_EQ(l.cells.size(), c.wIndex + 1);
    EXPECT_EQ(l.rows, c.rows);
    // This is an assertion because the loop below indexes the list by the expected count.
    ASSERT_EQ(l.blankCells.size(), c.blanks);
    for (int k = 0; k < c.blanks; ++k)
        EXPECT_EQ(l.blankCells[k], QRect(180 + k * 2085, 570, 2085, 950));
    const DayGeometry &g = l.cells[c.probeDay - 1];
    EXPECT_EQ(g.column, c.probeColumn);
    EXPECT_EQ(g.row, c.probeRow);
    // Cells start at (180, 570) and advance by 2085 across and 945 down. They are 950 high, so
    // neighbouring rows overlap by 5. Column 1 in row 5 therefore begins at x = 2265 and y = 5295.
    EXPECT_EQ(g.day, QRect(180 + c.probeColumn * 2085, 570 + c.probeRow * 945, 2085, 950));
    EXPECT_EQ(l.cells[0].numberColour, c.day1Colour);
}

// Column and row follow from the blanks plus the day index. With 6 blanks, day 30 has position 6 +
// 29 = 35, which is column 0 in row 5, and day 31 follows in column 1. The label becomes part of
// the test name, so it must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Months, LayoutTest,
    ::testing::Values(
        // 2026/03: a Sunday-start 31-day month.
        LayoutCase{"sunday", QDate(2026, 3, 1), 1, 30, 5, 0, 31, 2, 4, SundayNumberColour},
        // 2025/03: a Saturday-start 31-day month, days 30 and 31 in a sixth row.
        LayoutCase{"saturday30", QDate(2025, 3, 1), 7, 30, 6, 6, 30, 0, 5, SaturdayNumberColour},
        LayoutCase{"saturday31", QDate(2025, 3, 1), 7, 30, 6, 6, 31, 1, 5, SaturdayNumberColour},
        // 2026/02: 28 days from a Sunday, exactly four rows.
        LayoutCase{"february", QDate(2026, 2, 1), 1, 27, 4, 0, 28, 6, 3, SundayNumberColour},
        // 2024/10: Tuesday the 1st, a weekday number colour.
        LayoutCase{"tuesday", QDate(2024, 10, 1), 3, 30, 5, 2, 5, 6, 0, 0u}),
    [](const auto &info) { return std::string(info.param.label); });

// The parameterised runs register as Months/LayoutTest, so this plain test can use the same suite
// name. It pins the inner rectangles of a cell, where day 1 differs slightly from the other days.
TEST(LayoutTest, DayOneKeepsItsDesignedTops)
{
    const MonthLayout l = layoutMonth(QDate(2024, 10, 1), MarkWidthWithNumbers);
    const DayGeometry &one = l.cells[0];
    const DayGeometry &two = l.cells[1];
    // Day 1 (Tuesday): number top 660, visit top 1080; marks 1 px apart.
    EXPECT_EQ(one.markA, QRect(180 + 2 * 2085 + 570, 645, 375, 420));
    // The step of 390 is the mark's width of 375 plus a gap of 15 twips, which is the one pixel
    // mentioned above.
    EXPECT_EQ(one.markB.left(), one.markA.left() + 390);
    EXPECT_EQ(one.markC.left(), one.markB.left() + 390);
    EXPECT_EQ(one.number, QRect(180 + 2 * 2085 + 1740, 660, 300, 375));
    EXPECT_EQ(one.visit, QRect(180 + 2 * 2085 + 1380, 1080, 660, 375));
    // Other days: the same spacing, tops from the cell.
    EXPECT_EQ(two.markB.left(), two.markA.left() + 390);
    // Day 2 is in the same row as day 1, yet its number sits 15 higher and its visit box 15 lower.
    // The two sets of tops must not be merged into one formula.
    EXPECT_EQ(two.number.top(), 645);
    EXPECT_EQ(two.visit.top(), 1095);
    EXPECT_EQ(two.place, QRect(180 + 3 * 2085 + 60, 1095, 1290, 375));
    // With 2 blanks before Tuesday the 1st, day 6 has position 7 and so starts the next row in the
    // Sunday column. Day 5 has position 6, the Saturday column.
    EXPECT_EQ(l.cells[5].numberColour, SundayNumberColour);
    EXPECT_EQ(l.cells[4].numberColour, SaturdayNumberColour);
}


// Slot 0 is the practitioner without a number, and slots 1 to 8 are printed with their index. An
// empty slot is skipped without renumbering the ones after it, because the days store these
// numbers.
TEST(LegendTest, NumbersKeepTheirPractitionerNumber)
{
    std::array<QString, 9> names;
    names[0] = QStringLiteral("山田");
    // A name in slot 0 alone gives no legend, as there are no numbers to explain.
    EXPECT_EQ(practitionerLegend(names), QString());

    names[3] = QStringLiteral("三番");
    // Once a numbered name exists, the legend has a heading, the unnumbered name with blanks in
    // place of its number, the numbered names, and a closing line for 9.
    EXPECT_EQ(practitionerLegend(names),
              QStringLiteral("◆従事施術者◆\r\n  ：山田\r\n3：三番\r\n9：印字しない"));

    for (int i = 1; i <= 8; ++i)
        names[std::size_t(i)] = QStringLiteral("名%1").arg(i);
    const QStringList lines = practitionerLegend(names).split(QStringLiteral("\r\n"));
    // Eleven lines are the heading, slot 0, the eight numbered names and the closing line for 9.
    // The loop above has also replaced 三番 in slot 3.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_EQ(lines[1], QStringLiteral("  ：山田"));
    EXPECT_EQ(lines[9], QStringLiteral("8：名8"));
    EXPECT_EQ(lines[10], QStringLiteral("9：印字しない"));
}

TEST(SettingsTest, ClinicAddressRoundingAndMonth)
{
    // The prefecture is cut off up to and including 県. An address in 東京都 contains no 県 and stays
    // whole.
    EXPECT_EQ(clinicAddressOf(QStringLiteral("岬野県海辺市港町1")), QStringLiteral("海辺市港町1"));
    EXPECT_EQ(clinicAddressOf(QStringLiteral("東京都港区1")), QStringLiteral("東京都港区1"));
    // The prefix goes first and the limit of 50 applies to the rest: 60 characters remain after 県
    // and are cut to 50.
    EXPECT_EQ(clinicAddressOf(QStringLiteral("県") + QString(60, QLatin1Char('x'))).size(), 50);
    // In these cases -1 is turned into mode 1, while 0 and 2 pass through unchanged.
    EXPECT_EQ(monthRoundingModeFrom(-1), 1);
    EXPECT_EQ(monthRoundingModeFrom(0), 0);
    EXPECT_EQ(monthRoundingModeFrom(2), 2);
    EXPECT_EQ(monthLabelText(QDate(2024, 4, 1)), QStringLiteral("[ 4月分 ]"));

    // Settings are built from a row of institution columns. The month changes its separators from
    // - to /, the numeric ID becomes text, and a name in 往療施術者名2 is enough to switch on the visit
    // practitioners.
    const std::optional<CalendarSettings> s = settingsFromInstitution(
        {{QStringLiteral("月度"), QStringLiteral("2024-10-01")}, {QStringLiteral("機関ID"), 7},
         {QStringLiteral("往療施術者名2"), QStringLiteral("二番")}, {QStringLiteral("施術報告書交付料"), 480},
         {QStringLiteral("年号ｺｰﾄﾞ"), 5}});
    ASSERT_TRUE(s);
    EXPECT_EQ(s->CurrentMonth, QStringLiteral("2024/10/01"));
    EXPECT_EQ(s->CurrentInstitutionId, QStringLiteral("7"));
    EXPECT_EQ(s->HasVisitPractitioners, 1);
    EXPECT_EQ(s->ReportFeeUnit, Money::fromYen(480));
    EXPECT_EQ(s->currentEraCode(), 5);
    // Without a month no settings are returned at all, so a caller has to test the optional before
    // using it.
    EXPECT_FALSE(settingsFromInstitution({{QStringLiteral("月度"), QVariant()}}));
}

// Builds a stored place with just the fields these tests compare. The distance is given in km, and
// the address, count and special area keep their defaults.
VisitPlace place(int row, const QString &name, double distance)
{
    VisitPlace p;
    p.row = row;
    p.name = name;
    p.distance = Distance::ofKm(distance);
    return p;
}

// A place's index in the table is its position in the list, with the clinic at 0. The stored row
// number is kept as data in the entry and doesn't decide where the entry goes.
TEST(VisitPlacesTest, EntriesFollowTheListNotTheStoredRow)
{
    VisitPlace clinic;
    clinic.address = QStringLiteral("海辺市");
    clinic.distance = Distance::ofKm(1.5);
    // A gap (rows 1 and 3) and rows out of the table's range (0 and 120).
    const QList<VisitPlace> stored = {place(0, QStringLiteral("零"), 0.5), place(1, QStringLiteral("一"), 2),
                                      place(3, QStringLiteral("三"), 3), place(120, QStringLiteral("百二十"), 4)};
    const VisitPlaceTable t = visitPlaceTable(clinic, stored);
    // The clinic gets its name and row 0 from visitPlaceTable, as the test sets just its address
    // and distance.
    EXPECT_EQ(t[0].name, QStringLiteral("施術所"));
    EXPECT_EQ(t[0].row, 0);
    EXPECT_EQ(t[0].distance, Distance::ofKm(1.5));
    const QStringList names = {t[1].name, t[2].name, t[3].name, t[4].name};
    EXPECT_EQ(names, QStringList({QStringLiteral("零"), QStringLiteral("一"), QStringLiteral("三"), QStringLiteral("百二十")}));
    // Index and stored row agree here by chance, since rows 0, 1 and 3 happen to fill entries 1, 2
    // and 3. The next place shows the difference: entry 4 holds row 120.
    EXPECT_EQ(t[3].row, 3);
    EXPECT_EQ(t[3].distance, Distance::ofWholeKm(3));
    EXPECT_EQ(t[4].row, 120);
    EXPECT_TRUE(t[5].name.isEmpty());

    QList<VisitPlace> many;
    for (int k = 1; k <= 150; ++k)
        many.append(place(k, QStringLiteral("p%1").arg(k), 1));
    // The table has room for 99 places after the clinic. Of the 150 given here, p99 is the last
    // one taken and the remainder is left out.
    EXPECT_EQ(placesInTable(many), 99);
    EXPECT_EQ(visitPlaceTable(clinic, many)[99].name, QStringLiteral("p99"));
}

// Counting and showing are separate steps: countVisits writes the totals into the table, and
// visitGridRows then lists the entries that were visited. The last argument of both is the number
// of places after the clinic.
TEST(VisitGridTest, CountsEveryPlaceOfTheList)
{
    VisitPlace clinic;
    clinic.address = QStringLiteral("海辺市");
    clinic.distance = Distance::ofKm(1.5);
    QList<VisitPlace> stored;
    for (int k = 1; k <= 20; ++k)
        stored.append(place(k, QStringLiteral("場所%1").arg(k), k));
    VisitPlaceTable t = visitPlaceTable(clinic, stored);
    t[2].address = QStringLiteral("二の住所");

    // The names are those chosen on the days, one per visit, so a repeated name raises its count:
    // 施術所 is visited twice and 場所2 once.
    countVisits(t, {QStringLiteral("施術所"), QStringLiteral("場所2"), QStringLiteral("施術所")}, 20);
    // Entries without a visit are left out, and the first column numbers the remaining rows from
    // 1. The second column is the stored row, 0 for the clinic.
    EXPECT_EQ(visitGridRows(t, 20),
              QList<QStringList>({{"1", "0", "施術所", "海辺市", "1.5", "2"}, {"2", "2", "場所2", "二の住所", "2.0", "1"}}));

    // A place late in the list (position 20) has its row too.
    countVisits(t, {QStringLiteral("場所20")}, 20);
    const QList<QStringList> rows = visitGridRows(t, 20);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][2], QStringLiteral("場所20"));
    EXPECT_EQ(t[0].count, 0); // a recount starts from zero

    countVisits(t, {}, 20);
    EXPECT_TRUE(visitGridRows(t, 20).isEmpty());
}

// One click moves the mark on: untreated, first set, then second set if the sheet has one, then
// back to untreated. The caption shows the region count of the current set just when two sets
// exist.
TEST(DayRulesTest, MassageCycle)
{
    SheetTraits one;
    one.parts1 = QStringLiteral("3");
    SheetTraits two = one;
    two.parts2 = QStringLiteral("2");
    struct Case
    {
        int before;
        const SheetTraits *traits;
        bool ticked;
        const char *caption;
        int after;
    };
    // In the last case the mark is on the second set while the sheet has just one. The click must
    // then clear it, so the cycle can't get stuck on a state the sheet doesn't offer.
    const Case cases[] = {
        {0, &one, true, "マ", 1}, {1, &one, false, "マ", 0}, {0, &two, true, "３", 1},
        {1, &two, true, "２", 2}, {2, &two, false, "マ", 0}, {2, &one, false, "マ", 0},
    };
    for (const Case &c : cases) {
        const MassageStep s = massageCycle(days::TreatmentMark(c.before), *c.traits);
        EXPECT_EQ(s.ticked, c.ticked) << c.before;
        EXPECT_EQ(s.caption, QString::fromUtf8(c.caption)) << c.before;
        EXPECT_EQ(days::storedCode(s.mark), c.after) << c.before;
    }
}

// Six clicks starting from no group pass through groups 1 to 4, back to none, and on to group 1
// again. Each returned group is fed into the next step, so the whole round is tested and not just
// single steps.
TEST(DayRulesTest, VisitCycleRunsThroughTheFourGroups)
{
    days::VisitGroup group = days::VisitGroup::None;
    const char *expected[] = {"訪１", "訪２", "訪３", "訪４", "訪問", "訪１"};
    for (int k = 0; k < 6; ++k) {
        const VisitStep s = visitCycle(group);
        EXPECT_EQ(s.caption, QString::fromUtf8(expected[k]));
        EXPECT_EQ(s.ticked, k != 4);
        // The expected code wraps after five steps: k = 3 gives 4, k = 4 gives 0 and k = 5 gives
        // 1.
        EXPECT_EQ(days::storedCode(s.group), (k + 1) % 5);
        // The colour table is indexed from 0 for group 1. At k = 4 the group is none, so the
        // button colour is expected and the table isn't read; at k = 5 the index is back at 0.
        EXPECT_EQ(s.back, k == 4 ? colours::ButtonFace : colours::VisitGroup[k % 5]);
        group = s.group;
    }
}

// Turns a stored day into what the window shows, using the sheet's traits, the entries of the
// place list and the places table. A stored value the sheet no longer supports must degrade to
// something displayable.
TEST(DayRulesTest, LoadedDays)
{
    VisitPlace clinic;
    // A default Distance stands for a clinic without one, which later hides the visit box for 施術所.
    clinic.distance = Distance();
    const VisitPlaceTable places = visitPlaceTable(clinic, {place(1, QStringLiteral("さくら苑"), 2.5)});
    const QStringList items = {QStringLiteral("施術所"), QStringLiteral("さくら苑")};
    SheetTraits massage;
    massage.parts1 = QStringLiteral("3");
    SheetTraits visits = massage;
    visits.homeVisits = true;
    visits.staffNumbers = true;

    StoredDay d;
    // A day with nothing stored is not treated, even though the sheet itself has massage regions.
    EXPECT_FALSE(loadedDay(d, massage, items, places).treated);

    // A stored second-set value without a second set reads as the first set.
    d.施術 = 2;
    LoadedDay v = loadedDay(d, massage, items, places);
    EXPECT_TRUE(v.treated);
    EXPECT_EQ(v.施術FLG, days::TreatmentMark::FirstSet);
    EXPECT_FALSE(v.placeVisible);
    EXPECT_FALSE(v.numberVisible);

    SheetTraits second = massage;
    second.parts2 = QStringLiteral("2");
    // The same stored 2 is taken as the second set once the sheet has one, so the caption is that
    // set's region count.
    EXPECT_EQ(loadedDay(d, second, items, places).captionA, QStringLiteral("２"));

    // A place with a distance and a group; the clinic without a distance; an unknown place.
    d = StoredDay{1, 1, 1, QStringLiteral("さくら苑"), 3, 2};
    // The fields are the marks A, B and C, the place, the visit group and the practitioner number.
    // Group 3 gives 訪３ and practitioner 2 gives the number text.
    v = loadedDay(d, visits, items, places);
    EXPECT_TRUE(v.markA && v.markB && v.markC);
    EXPECT_EQ(v.placeIndex, 1);
    EXPECT_EQ(v.dayBack, colours::LoadedWithPlace);
    EXPECT_TRUE(v.visitVisible && v.visitTicked);
    EXPECT_EQ(v.visitCaption, QStringLiteral("訪３"));
    EXPECT_EQ(v.numberText, QStringLiteral("2"));
    d.前患家名 = QStringLiteral("施術所");
    v = loadedDay(d, visits, items, places);
    EXPECT_EQ(v.placeIndex, 0);
    // The day still stores group 3, but the clinic has no distance, so the visit box stays hidden.
    // The distance of the place decides, not the stored group.
    EXPECT_FALSE(v.visitVisible);
    d.前患家名 = QStringLiteral("消えた場所");
    v = loadedDay(d, visits, items, places);
    EXPECT_TRUE(v.placeVisible);
    EXPECT_EQ(v.placeIndex, -1);
    // The place list stays visible without a choice, and the day gets the colour of a plain
    // treated day, not the one for a day with a place.
    EXPECT_EQ(v.dayBack, colours::LoadedTreated);
    // Moxibustion alone is a treated day without a first mark.
    d = StoredDay{0, 1, 0, QString(), 0, 0};
    v = loadedDay(d, massage, items, places);
    EXPECT_TRUE(v.treated);
    EXPECT_FALSE(v.markA);
    // Treated and 施術FLG are separate: 施術FLG follows the first mark alone, so a day with just the
    // second mark is treated while its flag is None. Code that counts treated days must not rely
    // on the flag.
    EXPECT_EQ(v.施術FLG, days::TreatmentMark::None);
}

// The captions depend on the kind of sheet. Massage offers マ, 変 and 温, acupuncture 鍼, 灸 and 電, and
// an empty caption means the mark isn't offered.
TEST(LoadedSheetTest, MarkCaptionsByKindAndCode)
{
    struct Case
    {
        QVariantMap sheet;
        const char *a, *b, *c;
    };
    // Builds an acupuncture sheet from its treatment code and the electro text, whose three digits
    // are one flag each.
    const auto acu = [](int code, const char *electro) {
        return QVariantMap{{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), code},
                           {QStringLiteral("鍼灸電療"), QString::fromUtf8(electro)}};
    };
    const Case cases[] = {
        {{{QStringLiteral("施術種別"), 0}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3}}, "マ", "", ""},
        {{{QStringLiteral("施術種別"), 0}, {QStringLiteral("変形徒手肢数"), 2}, {QStringLiteral("変形徒手（右上肢）"), 1},
          {QStringLiteral("変形徒手（左下肢）"), 1}, {QStringLiteral("温罨法等"), 1}}, "マ", "変", "温"},
        // 変 follows the ticked limbs the amount check charges, not the stored count.
        {{{QStringLiteral("施術種別"), 0}, {QStringLiteral("変形徒手肢数"), 2}}, "マ", "", ""},
        {{{QStringLiteral("施術種別"), 0}, {QStringLiteral("変形徒手肢数"), 0}, {QStringLiteral("変形徒手（右下肢）"), 1}},
         "マ", "変", ""},
        {acu(1, "000"), "鍼", "", ""},
        {acu(2, "010"), "", "灸", "電"},
        {acu(3, "1"), "鍼", "灸", "電"}, // "1" formatted "000" is 001: electric light
    };
    for (const Case &c : cases) {
        const MarkCaptions m = markCaptions(sheetValues(c.sheet));
        EXPECT_EQ(m.a, QString::fromUtf8(c.a));
        EXPECT_EQ(m.b, QString::fromUtf8(c.b));
        EXPECT_EQ(m.c, QString::fromUtf8(c.c));
    }
    const LoadedSheet v = sheetValues(acu(3, "1"));
    // The text 1 is padded on the left to 001, so it sets the third flag. Reading it from the left
    // without padding would set the first.
    EXPECT_EQ(v.electro, (sheet::ElectroTreatments{false, false, true}));
    EXPECT_EQ(v.kind, TreatmentKind::Acupuncture);
    EXPECT_EQ(kindCaption(v.kind), QStringLiteral("（鍼灸）"));
    EXPECT_EQ(v.massageRegions, 0);
    EXPECT_FALSE(v.secondSet());
    EXPECT_EQ(kindCaption(sheetValues({}).kind), QStringLiteral("（ﾏｯｻｰｼﾞ）")); // a Null kind is massage
}

// Era dates are stored in four columns, here with the era as a name. An empty illness name is
// skipped, so the joined text doesn't begin with a separator.
TEST(LoadedSheetTest, IllnessDatesAndFirstVisit)
{
    const QVariantMap row = {{QStringLiteral("傷病名"), QString()},
                             {QStringLiteral("傷病名（その他）"), QStringLiteral("腰痛症")},
                             {QStringLiteral("傷病名（付記）"), QStringLiteral("右")},
                             {QStringLiteral("施術報告書FLG"), 1},
                             {QStringLiteral("初療年月日（年号名）"), QStringLiteral("令和")},
                             {QStringLiteral("初療年月日（年）"), 6},
                             {QStringLiteral("初療年月日（月）"), 10},
                             {QStringLiteral("初療年月日（日）"), 5},
                             {QStringLiteral("同意自（年号名）"), QStringLiteral("令和")},
                             {QStringLiteral("同意自（年）"), 6},
                             {QStringLiteral("同意自（月）"), 4},
                             {QStringLiteral("同意自（日）"), 1}};
    LoadedSheet v;
    takeIllness(v, row);
    EXPECT_EQ(v.illnessNames, QStringLiteral("腰痛症、右"));
    EXPECT_TRUE(v.reportIssued);
    EXPECT_EQ(v.firstVisit, QDate(2024, 10, 5));
    EXPECT_EQ(v.consentFrom, QDate(2024, 4, 1));
    // The row has no columns for the end of the consent, and that gives an invalid date, not an
    // error.
    EXPECT_EQ(v.consentTo, QDate());
    EXPECT_EQ(firstVisitDayInMonth(v.firstVisit, QDate(2024, 10, 1)), 5);
    // The day is returned just when year and month match the shown month, so October 5th gives
    // nothing for November. A missing first visit gives nothing either.
    EXPECT_EQ(firstVisitDayInMonth(v.firstVisit, QDate(2024, 11, 1)), std::nullopt);
    EXPECT_EQ(firstVisitDayInMonth(QDate(), QDate(2024, 10, 1)), std::nullopt);
    EXPECT_EQ(firstVisitCaption(5), QStringLiteral("初療\r\n（5日）"));

    const TallyMonth t = tallyMonthFields(QDate(2024, 9, 1));
    EXPECT_EQ(t.era, QStringLiteral("令和"));
    EXPECT_EQ(t.year, QStringLiteral("6"));
    EXPECT_EQ(t.month, QStringLiteral("9"));

    // Blanks are trimmed and a numeric ID is padded with zeros to four digits. A text such as A1
    // is left as typed.
    EXPECT_EQ(normalizedPatientId(QStringLiteral(" 7 ")), QStringLiteral("0007"));
    EXPECT_EQ(normalizedPatientId(QStringLiteral("A1")), QStringLiteral("A1"));
}

} // namespace
} // namespace kb::calendar

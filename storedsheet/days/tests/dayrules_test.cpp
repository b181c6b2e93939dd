/*
 * Pins how the stored integers of a calendar day become typed marks and groups, how those turn
 * back into codes, and how a whole stored day is read. The small conversions are run over a table
 * of codes first. Then one day is loaded with a distance callback that records what it is asked,
 * and last decodeStoredDay is compared with expected DecodedDay values. A place is stored by name,
 * looked up in a list of items, and its position there is what the callback receives.
 */
#include "storedsheet/days/dayrules.h"

#include <gtest/gtest.h>

namespace kb::days {
namespace {

TEST(DayRulesTest, StoredCodesReadAsTypedMarksAndGroups)
{
    // 施術 as stored, with and without a second set of regions.
    struct Mark
    {
        int stored;
        TreatmentMark withSecond, withoutSecond;
    };
    // Only 2 and 3 depend on the second set: with it they read SecondSet, without it they fall
    // back to FirstSet. A code of -1 reads like 0, as no treatment.
    const Mark marks[] = {{-1, TreatmentMark::None, TreatmentMark::None},
                          {0, TreatmentMark::None, TreatmentMark::None},
                          {1, TreatmentMark::FirstSet, TreatmentMark::FirstSet},
                          {2, TreatmentMark::SecondSet, TreatmentMark::FirstSet},
                          {3, TreatmentMark::SecondSet, TreatmentMark::FirstSet}}; // priced as the second set
    for (const Mark &m : marks) {
        EXPECT_EQ(storedTreatmentMark(m.stored, true), m.withSecond) << m.stored;
        EXPECT_EQ(storedTreatmentMark(m.stored, false), m.withoutSecond) << m.stored;
        // Dropping the second set from a mark already read must give the same mark as reading the
        // code without it: 3 reads SecondSet, and firstTreatmentFlag with false turns that into
        // FirstSet.
        EXPECT_EQ(firstTreatmentFlag(m.withSecond, false), m.withoutSecond) << m.stored;
        EXPECT_EQ(firstTreatmentFlag(m.withSecond, true), m.withSecond) << m.stored;
    }

    // 同一算定 as stored: 1-4 a group the visit box shows, anything else none.
    const std::pair<int, const char *> groups[] = {{-1, "訪問"}, {0, "訪問"}, {1, "訪１"}, {4, "訪４"}, {5, "訪問"}};
    for (const auto &[stored, caption] : groups) {
        const VisitGroup g = storedVisitGroup(stored);
        EXPECT_EQ(visitGroupLook(g).caption, QString::fromUtf8(caption)) << stored;
        // The way back loses codes outside 1 to 4: 5 reads as no group and so gives 0, while 4
        // comes back as 4.
        EXPECT_EQ(storedCode(g), stored >= 1 && stored <= 4 ? stored : 0) << stored;
    }
    // After the last group the cycle returns to None, not to Group1.
    EXPECT_EQ(visitCycle(VisitGroup::Group4).group, VisitGroup::None);
}

TEST(DayRulesTest, LoadAsksTheDistanceOfTheChosenPlaceOnly)
{
    SheetTraits traits;
    traits.parts1 = QStringLiteral("3");
    traits.homeVisits = true;
    const QStringList items = {QStringLiteral("施術所"), QStringLiteral("北"), QStringLiteral("南")};
    QList<int> asked;
    // Records each item index it is called with, so the test can check which places were asked
    // about. Only item 2 (南) has a distance; the others get the default of 0 km.
    const PlaceDistance distance = [&asked](int item) {
        asked << item;
        return item == 2 ? Distance::ofKm(1.5) : Distance();
    };

    // The treatment code 2 and the group code 6 are chosen as edge cases: the first needs a second
    // set that these traits lack, the second lies outside the four groups.
    StoredDay day{2, 0, 0, QStringLiteral("南"), 6, 0};
    LoadedDay v = loadedDay(day, traits, items, distance);
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_EQ(v.施術FLG, TreatmentMark::FirstSet); // no second set
    EXPECT_TRUE(v.captionA.isEmpty());
    EXPECT_TRUE(v.visitVisible && v.visitTicked);
    EXPECT_EQ(v.visitGroup, VisitGroup::None); // ticked, but no group of the four

    // 北 is item 1, which has 0 km here, so the visit box goes away although the stored group is
    // still 6.
    day.前患家名 = QStringLiteral("北");
    v = loadedDay(day, traits, items, distance);
    EXPECT_EQ(v.placeIndex, 1);
    EXPECT_FALSE(v.visitVisible || v.visitTicked);

    // No list to look in: the place stays unchosen and no distance is asked.
    asked.clear();
    v = loadedDay(day, traits, {}, distance);
    EXPECT_EQ(v.placeIndex, -1);
    EXPECT_TRUE(asked.isEmpty());
}

TEST(StoredDayTest, OneReadingOfAStoredDay)
{
    const QStringList items = {QStringLiteral("施術所"), QStringLiteral("北"), QStringLiteral("南")};
    const PlaceDistance distance = [](int item) { return item == 1 ? Distance::ofWholeKm(2) : Distance(); };
    // The first flag stands for a second set of regions, the second for home visits, as the cases
    // that change them show.
    const DayReading plain{false, true};
    struct Case
    {
        const char *name;
        StoredDay day;
        DayReading reading;
        DecodedDay decoded;
    };
    const QString north = QStringLiteral("北"), south = QStringLiteral("南");
    // Members left out of an expected value take their defaults. In the case of a group at a place
    // with a distance, 北 is item 1 with 2 km, so the visit box is shown and ticked with Group3,
    // and the 7 is carried over unchanged.
    const Case cases[] = {
        {"untreated day carries nothing", {0, 2, 1, north, 3, 4}, plain, {}},
        {"2 without a second set is the first set", {2, 0, 0, {}, 0, 0}, plain, {true, TreatmentMark::FirstSet}},
        {"2 with a second set", {2, 0, 0, {}, 0, 0}, {true, true}, {true, TreatmentMark::SecondSet}},
        {"above 2 is the second set", {3, 0, 0, {}, 0, 0}, {true, true}, {true, TreatmentMark::SecondSet}},
        {"above 2 without a second set is the first", {3, 0, 0, {}, 0, 0}, plain, {true, TreatmentMark::FirstSet}},
        {"only 1 ticks 施術B; any 温罨 ticks", {1, 2, 2, {}, 0, 0}, plain, {true, TreatmentMark::FirstSet, false, true}},
        {"a group at a place with a distance", {1, 1, 0, north, 3, 7}, plain, {true, TreatmentMark::FirstSet, true, false, 1, true, true, VisitGroup::Group3, 7}},
        {"a group beyond 4 ticks the box without a group", {1, 0, 0, north, 5, 0}, plain, {true, TreatmentMark::FirstSet, false, false, 1, true, true, VisitGroup::None}},
        {"no group at a place without a distance", {1, 0, 0, south, 2, 0}, plain, {true, TreatmentMark::FirstSet, false, false, 2}},
        {"a place not among the items", {1, 0, 0, QStringLiteral("西"), 2, 0}, plain, {true, TreatmentMark::FirstSet}},
        {"no place without home visits", {1, 0, 0, north, 2, 0}, {false, false}, {true, TreatmentMark::FirstSet}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeStoredDay(c.day, c.reading, items, distance), c.decoded) << c.name;
}

} // namespace
} // namespace kb::days

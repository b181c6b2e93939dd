#include "sheet/days/dayrules.h"

#include <gtest/gtest.h>

namespace kb::days {
namespace {

TEST(DayRulesTest, SecondSetRuleAndVisitCaptions)
{
    struct Case
    {
        const char *flg;
        bool secondSet;
        const char *kept;
    };
    for (const Case &c : {Case{"2", false, "1"}, Case{"2", true, "2"}, Case{"1", false, "1"}, Case{"0", false, "0"}})
        EXPECT_EQ(firstTreatmentFlag(QString::fromUtf8(c.flg), c.secondSet), QString::fromUtf8(c.kept)) << c.flg;

    const std::pair<const char *, int> groups[] = {{"訪問", 0}, {"訪１", 1}, {"訪４", 4}, {"訪4", 0}, {"", 0}, {"訪５", 0}};
    for (const auto &[caption, group] : groups)
        EXPECT_EQ(visitGroupOf(QString::fromUtf8(caption)), group) << caption;
    EXPECT_EQ(visitGroupLook(2).group, 2);
    EXPECT_EQ(visitCycle(QStringLiteral("訪４")).group, 0);
}

TEST(DayRulesTest, LoadAsksTheDistanceOfTheChosenPlaceOnly)
{
    SheetTraits traits;
    traits.parts1 = QStringLiteral("3");
    traits.homeVisits = true;
    const QStringList items = {QStringLiteral("施術所"), QStringLiteral("北"), QStringLiteral("南")};
    QList<int> asked;
    const PlaceDistance distance = [&asked](int item) {
        asked << item;
        return item == 2 ? 1.5 : 0.0;
    };

    StoredDay day{2, 0, 0, QStringLiteral("南"), 6, 0};
    LoadedDay v = loadedDay(day, traits, items, distance);
    EXPECT_EQ(asked, QList<int>{2});
    EXPECT_EQ(v.施術FLG, QStringLiteral("1")); // no second set
    EXPECT_TRUE(v.captionA.isEmpty());
    EXPECT_TRUE(v.visitVisible && v.visitTicked);
    EXPECT_EQ(v.visitGroup, 0); // a ticked box, but no group beyond 4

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
    const PlaceDistance distance = [](int item) { return item == 1 ? 2.0 : 0.0; };
    const DayReading plain{false, true};
    struct Case
    {
        const char *name;
        StoredDay day;
        DayReading reading;
        DecodedDay decoded;
    };
    const QString north = QStringLiteral("北"), south = QStringLiteral("南");
    const Case cases[] = {
        {"untreated day carries nothing", {0, 2, 1, north, 3, 4}, plain, {}},
        {"2 without a second set is the first set", {2, 0, 0, {}, 0, 0}, plain, {true, 1}},
        {"2 with a second set", {2, 0, 0, {}, 0, 0}, {true, true}, {true, 2}},
        {"only 1 ticks 施術B; any 温罨 ticks", {1, 2, 2, {}, 0, 0}, plain, {true, 1, false, true}},
        {"a group at a place with a distance", {1, 1, 0, north, 3, 7}, plain, {true, 1, true, false, 1, true, true, 3, 7}},
        {"a group beyond 4 ticks the box without a group", {1, 0, 0, north, 5, 0}, plain, {true, 1, false, false, 1, true, true, 0}},
        {"no group at a place without a distance", {1, 0, 0, south, 2, 0}, plain, {true, 1, false, false, 2}},
        {"a place not among the items", {1, 0, 0, QStringLiteral("西"), 2, 0}, plain, {true, 1}},
        {"no place without home visits", {1, 0, 0, north, 2, 0}, {false, false}, {true, 1}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeStoredDay(c.day, c.reading, items, distance), c.decoded) << c.name;
}

} // namespace
} // namespace kb::days

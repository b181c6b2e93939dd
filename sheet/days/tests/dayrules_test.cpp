#include "sheet/days/dayrules.h"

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
    const Mark marks[] = {{-1, TreatmentMark::None, TreatmentMark::None},
                          {0, TreatmentMark::None, TreatmentMark::None},
                          {1, TreatmentMark::FirstSet, TreatmentMark::FirstSet},
                          {2, TreatmentMark::SecondSet, TreatmentMark::FirstSet},
                          {3, TreatmentMark::SecondSet, TreatmentMark::FirstSet}}; // priced as the second set
    for (const Mark &m : marks) {
        EXPECT_EQ(storedTreatmentMark(m.stored, true), m.withSecond) << m.stored;
        EXPECT_EQ(storedTreatmentMark(m.stored, false), m.withoutSecond) << m.stored;
        EXPECT_EQ(firstTreatmentFlag(m.withSecond, false), m.withoutSecond) << m.stored;
        EXPECT_EQ(firstTreatmentFlag(m.withSecond, true), m.withSecond) << m.stored;
    }

    // 同一算定 as stored: 1-4 a group the visit box shows, anything else none.
    const std::pair<int, const char *> groups[] = {{-1, "訪問"}, {0, "訪問"}, {1, "訪１"}, {4, "訪４"}, {5, "訪問"}};
    for (const auto &[stored, caption] : groups) {
        const VisitGroup g = storedVisitGroup(stored);
        EXPECT_EQ(visitGroupLook(g).caption, QString::fromUtf8(caption)) << stored;
        EXPECT_EQ(storedCode(g), stored >= 1 && stored <= 4 ? stored : 0) << stored;
    }
    EXPECT_EQ(visitCycle(VisitGroup::Group4).group, VisitGroup::None);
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
    EXPECT_EQ(v.施術FLG, TreatmentMark::FirstSet); // no second set
    EXPECT_TRUE(v.captionA.isEmpty());
    EXPECT_TRUE(v.visitVisible && v.visitTicked);
    EXPECT_EQ(v.visitGroup, VisitGroup::None); // ticked, but no group of the four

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

} // namespace
} // namespace kb::days

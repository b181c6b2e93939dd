/*
 * Tries the day checks mostly at the values where an answer flips. The scans run on months spelled
 * as pattern strings, which `cells` turns into day cells; the date checks share October 2024 as
 * the working month, and the practitioner check gets a list of names with gaps.
 */
#include "storedsheet/days/daychecks.h"

#include <gtest/gtest.h>

namespace kb::days {
namespace {

QList<DayCell> cells(const QString &pattern) // per day: '.' none, 'A', 'B', 'X' both
{
    QList<DayCell> list;
    for (QChar c : pattern) {
        DayCell d;
        d.施術A = c == u'A' || c == u'X';
        d.施術B = c == u'B' || c == u'X';
        list << d;
    }
    return list;
}

TEST(DayChecksTest, TreatedDaysAndDeformityWithinTheCountedCells)
{
    // Days 3 (A), 5 (B), 6 (both) and 8 (B) carry marks.
    const QList<DayCell> month = cells(QStringLiteral("..A.BX.B"));
    EXPECT_EQ(treatedSpan(month, 8).first, 3);
    EXPECT_EQ(treatedSpan(month, 8).last, 8);
    // A count of 7 cuts off day 8, so the last treated day is 6; the 99 below is clamped to the
    // eight cells.
    EXPECT_EQ(treatedSpan(month, 7).last, 6);
    EXPECT_EQ(treatedSpan(month, 99).last, 8);
    EXPECT_EQ(treatedSpan(cells(QStringLiteral("...")), 3).first, 0);
    // Index 4 is the 5th, the first day with B alone. The first four cells hold no B, hence
    // nullopt below.
    EXPECT_EQ(deformityWithoutMassage(month, 8), 4);
    EXPECT_EQ(deformityWithoutMassage(month, 4), std::nullopt);
}

TEST(DayChecksTest, MonthConditions)
{
    const QDate october(2024, 10, 1);
    using F = FirstVisitCheck;
    EXPECT_EQ(checkFirstVisit(QDate(2024, 10, 5), october, 3), F::TreatedBefore);
    EXPECT_EQ(checkFirstVisit(QDate(2024, 10, 5), october, 7), F::FirstDayDiffers);
    EXPECT_EQ(checkFirstVisit(QDate(2024, 10, 5), october, 5), F::Fine);
    // A first visit in September is not compared with October's days.
    EXPECT_EQ(checkFirstVisit(QDate(2024, 9, 30), october, 1), F::Fine);
    EXPECT_EQ(checkFirstVisit(QDate(2024, 10, 5), october, 0), F::Fine);
    EXPECT_EQ(checkFirstVisit(QDate(), october, 1), F::Fine);

    EXPECT_EQ(monthsAhead(october, QDate(2025, 6, 1)), 8);
    EXPECT_EQ(checkTallyMonth(8), TallyCheck::Fine);
    EXPECT_EQ(checkTallyMonth(9), TallyCheck::TooFarAhead);
    EXPECT_EQ(checkTallyMonth(monthsAhead(october, QDate(2024, 9, 1))), TallyCheck::Past);
    EXPECT_TRUE(returnToCurrentMonth(true, 0));
    EXPECT_FALSE(returnToCurrentMonth(true, 1));

    struct Consent
    {
        QDate date;
        int day;
        bool before, beyond;
    };
    // Each date serves as the start in one check and as the end in the other. The invalid date
    // shows the difference: as a start it refuses nothing, as an end it refuses the treated day.
    const Consent consents[] = {
        {QDate(2024, 10, 10), 9, true, false},  {QDate(2024, 10, 10), 10, false, false},
        {QDate(2024, 10, 10), 11, false, true},
        {QDate(2024, 11, 1), 31, true, false},  {QDate(2024, 9, 30), 1, false, true},
        {QDate(), 5, false, true},              {QDate(2024, 10, 10), 0, false, false},
    };
    for (const Consent &c : consents) {
        EXPECT_EQ(beforeConsentStart(october, c.date, c.day), c.before) << qPrintable(c.date.toString()) << c.day;
        EXPECT_EQ(beyondConsentEnd(october, c.date, c.day), c.beyond) << qPrintable(c.date.toString()) << c.day;
    }
}

TEST(DayChecksTest, CountsAndPractitioners)
{
    for (double ok : {1.0, 999.0})
        EXPECT_TRUE(validSubmissionCount(ok));
    for (double bad : {0.0, 0.5, 1000.0, -1.0})
        EXPECT_FALSE(validSubmissionCount(bad));

    std::array<QString, 9> names;
    // Only 0 and 2 have names, so 1 and 8 are refused below although they are in range.
    names[0] = QStringLiteral("院長");
    names[2] = QStringLiteral("二番");
    for (const char *known : {"", "9", "0", "2"})
        EXPECT_TRUE(practitionerKnown(QString::fromUtf8(known), names)) << known;
    // The full-width digits are one character long and pass the length test, but they lie above 8
    // in Unicode; 02 already fails on its length.
    for (const char *unknown : {"1", "8", "10", "x", "-1", "１", "２", "2.5", "02"})
        EXPECT_FALSE(practitionerKnown(QString::fromUtf8(unknown), names)) << unknown;
}

} // namespace
} // namespace kb::days

// The consent period: its end, the proposal and the two Enter rules.
#include "storedsheet/save/consentperiod.h"

#include <gtest/gtest.h>

using namespace kb::sheet;

namespace {

// Order matters: the proposal test expects index 1 for 平成 and 2 for 令和.
const QStringList eras{QStringLiteral("昭和"), QStringLiteral("平成"), QStringLiteral("令和")};
// The working month for the rule cases; a first visit in April 2024 therefore counts as an earlier
// month.
const QString may2024 = QStringLiteral("2024/05/01");

// Takes the parts as typed text, so that blanks and leading zeros can be tested.
EraDateFields reiwa(const char *y, const char *m, const char *d)
{
    return {QStringLiteral("令和"), QString::fromLatin1(y), QString::fromLatin1(m), QString::fromLatin1(d)};
}

// From October 2018 a start up to the 15th ends with the fifth month after it, a later start with
// the sixth: 15 May gives 31 October, 16 May gives 30 November. Before that it is the second and
// third month.
TEST(ConsentPeriodEnd, FollowsTheStartDayAndTheCutOver)
{
    // The dates sit on both sides of each boundary: 30 September and 1 October 2018 for the
    // cut-over, the 15th and 16th for the middle of the month. 31 August checks an end in a
    // shorter month.
    const struct { QDate start; QDate end; } cases[] = {
        {{2018, 9, 10}, {2018, 11, 30}}, {{2018, 9, 16}, {2018, 12, 31}}, {{2018, 9, 30}, {2018, 12, 31}},
        {{2018, 10, 1}, {2019, 3, 31}},  {{2018, 10, 16}, {2019, 4, 30}}, {{2024, 5, 15}, {2024, 10, 31}},
        {{2024, 5, 16}, {2024, 11, 30}}, {{2024, 8, 31}, {2025, 2, 28}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ConsentPeriodEnd(c.start), c.end) << c.start.toString(Qt::ISODate).toStdString();
}

TEST(ComposeEraDate, ReadsLeadingNumbersAndPadsMonthAndDay)
{
    // The year loses its leading zero while month and day are padded to two digits.
    EXPECT_EQ(ComposeEraDate(reiwa("06", "5", "12")), QStringLiteral("令和6/05/12"));
    // Blank parts still compose to a text with zeros, but that text is no date, as the next check
    // shows.
    EXPECT_EQ(ComposeEraDate(reiwa("", "", "")), QStringLiteral("令和0/00/00"));
    EXPECT_FALSE(eraFieldsDate(reiwa("", "", "")));
    EXPECT_EQ(eraFieldsDate(reiwa("6", "5", "12")), QDate(2024, 5, 12));
    // 平成 ended on 30 April 2019, so 10 May of year 31 lies past it. The default reading accepts
    // such a date; the strict one, asked for with true, refuses it.
    EXPECT_TRUE(eraFieldsDate({QStringLiteral("平成"), "31", "5", "10"}));
    EXPECT_FALSE(eraFieldsDate({QStringLiteral("平成"), "31", "5", "10"}, true));
}

TEST(ProposeConsentPeriod, KeepsTheTypedStartAndWritesTheEndInItsEra)
{
    // A start on 20 April 2019 is after the 15th, so the period ends on 31 October 2019, which is
    // in 令和 1 although the start is in 平成. The typed "04" must come back unchanged.
    const ConsentPeriodProposal p = ProposeConsentPeriod(
        1, {QStringLiteral("平成"), "31", "04", "20"}, QDate(2019, 4, 20), eras);
    EXPECT_EQ(p.fromEraIndex, 1);
    EXPECT_EQ(p.fromYear, "31");
    EXPECT_EQ(p.fromMonth, "04");
    EXPECT_EQ(p.fromDay, "20");
    EXPECT_EQ(p.toEraIndex, 2);
    EXPECT_EQ(p.toYear, "1");
    EXPECT_EQ(p.toMonth, "10");
    EXPECT_EQ(p.toDay, "31");

    // An end era missing from the list leaves the selector empty; the boxes are still filled.
    const ConsentPeriodProposal q = ProposeConsentPeriod(
        1, {QStringLiteral("平成"), "31", "4", "20"}, QDate(2019, 4, 20), QStringList{QStringLiteral("平成")});
    EXPECT_EQ(q.toEraIndex, -1);
    EXPECT_EQ(q.toYear, "1");
    EXPECT_EQ(q.toDay, "31");
}

// Holds one pair of dates and what each of the two Enter rules must answer to it. The expected
// focus is not listed because it follows from the message.
struct RuleCase
{
    const char *name;
    EraDateFields first;
    EraDateFields consent;
    ConsentMessage firstMessage;
    ConsentBase firstProposes;
    ConsentMessage consentMessage;
    ConsentBase consentProposes;
};

TEST(ConsentRules, DivideTheCasesBetweenFirstVisitAndConsent)
{
    const EraDateFields none = reiwa("", "", "");
    // With both dates valid, exactly one rule proposes a period. Consent on 12 April for a first
    // visit on 12 May is a full month old, so consent is the base; on 13 April it is not, and the
    // first visit is.
    const RuleCase cases[] = {
        {"no consent yet", reiwa("6", "5", "12"), none, ConsentMessage::None, ConsentBase::FirstVisit,
         ConsentMessage::Consent, ConsentBase::None},
        {"consent a month before", reiwa("6", "5", "12"), reiwa("6", "4", "12"), ConsentMessage::None,
         ConsentBase::None, ConsentMessage::None, ConsentBase::Consent},
        {"consent less than a month before", reiwa("6", "5", "12"), reiwa("6", "4", "13"), ConsentMessage::None,
         ConsentBase::FirstVisit, ConsentMessage::None, ConsentBase::None},
        {"first visit in an earlier month", reiwa("6", "4", "20"), reiwa("6", "4", "13"), ConsentMessage::None,
         ConsentBase::None, ConsentMessage::None, ConsentBase::Consent},
        {"first visit past its era", {QStringLiteral("平成"), "31", "5", "10"}, reiwa("6", "4", "12"),
         ConsentMessage::FirstVisitEra, ConsentBase::None, ConsentMessage::None, ConsentBase::Consent},
        {"empty first visit", none, reiwa("6", "4", "12"), ConsentMessage::FirstVisit, ConsentBase::None,
         ConsentMessage::FirstVisit, ConsentBase::None},
        {"partial consent is ignored by the first-visit rule", reiwa("6", "5", "12"), reiwa("6", "4", ""),
         ConsentMessage::None, ConsentBase::FirstVisit, ConsentMessage::Consent, ConsentBase::None},
        {"impossible consent date", reiwa("6", "5", "12"), reiwa("6", "2", "30"), ConsentMessage::Consent,
         ConsentBase::None, ConsentMessage::Consent, ConsentBase::None},
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ConsentRuleOutcome f = firstVisitDayEnter(c.first, c.consent, may2024);
        EXPECT_EQ(f.message, c.firstMessage);
        EXPECT_EQ(f.propose, c.firstProposes);
        // Without a message the focus moves on, to the doctor's name here and to the period's
        // start year in the consent rule. With one it returns to the year box of the date at
        // fault.
        if (f.message == ConsentMessage::None)
            EXPECT_EQ(f.focus, ConsentFocus::DoctorName);
        else
            EXPECT_EQ(f.focus, f.message == ConsentMessage::Consent ? ConsentFocus::ConsentYear
                                                                    : ConsentFocus::FirstVisitYear);
        const ConsentRuleOutcome s = consentDayEnter(c.first, c.consent, may2024);
        EXPECT_EQ(s.message, c.consentMessage);
        EXPECT_EQ(s.propose, c.consentProposes);
        if (s.message == ConsentMessage::None)
            EXPECT_EQ(s.focus, ConsentFocus::PeriodFromYear);
        else
            EXPECT_EQ(s.focus, s.message == ConsentMessage::Consent ? ConsentFocus::ConsentYear
                                                                    : ConsentFocus::FirstVisitYear);
    }
}

} // namespace

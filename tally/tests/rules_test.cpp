// The rules of a tally row that need no database: the prefecture and union
// tables, the burden classes, print orders, family names, claim targets and
// the first-treatment day.
#include "fees/storedfeesheet.h"
#include "tally/prefectures.h"
#include "tally/tallyrun.h"

#include <gtest/gtest.h>

using namespace kb::tally;

TEST(LateElderlyUnion, everyPrefectureHasAUnionNumberThatPassesTheCheckDigit)
{
    for (int k = 1; k <= 47; ++k) {
        const QString code = QStringLiteral("39%1").arg(k, 2, 10, QLatin1Char('0'));
        const LateElderlyUnion u = LateElderlyUnionByPrefecture(code);
        ASSERT_EQ(u.number.size(), 8) << code.toStdString();
        EXPECT_EQ(u.number.left(7), code + QStringLiteral("000"));
        EXPECT_EQ(insurerCheckDigit(u.number.left(7)), u.number.right(1).toInt()) << code.toStdString();
        EXPECT_EQ(u.name, PrefectureName(code.mid(2)));
        EXPECT_FALSE(u.name.isEmpty());
    }
    EXPECT_EQ(LateElderlyUnionByPrefecture(QStringLiteral("3901")).number, QStringLiteral("39010004"));
    EXPECT_EQ(LateElderlyUnionByPrefecture(QStringLiteral("3901")).name, QStringLiteral("北海道"));
    EXPECT_EQ(LateElderlyUnionByPrefecture(QStringLiteral("3947")).number, QStringLiteral("39470000"));
    EXPECT_EQ(LateElderlyUnionByPrefecture(QStringLiteral("3947")).name, QStringLiteral("沖縄県"));
}

TEST(LateElderlyUnion, aCodeOutsideTheTableKeepsTheCodeWithFourBlanks)
{
    for (const char *code : {"3900", "3948", "1339", "39", "", "39１3", "3913 "}) {
        const QString c = QString::fromUtf8(code);
        const LateElderlyUnion u = LateElderlyUnionByPrefecture(c);
        EXPECT_EQ(u.number, c + QStringLiteral("   \u3000")) << code;
        EXPECT_TRUE(u.name.isEmpty()) << code;
    }
}

TEST(PrefectureName, givesTheJisNameForExactTwoDigitCodesOnly)
{
    const std::pair<const char *, const char *> cases[] = {
        {"01", "北海道"}, {"13", "東京都"}, {"26", "京都府"}, {"27", "大阪府"}, {"39", "高知県"},
        {"47", "沖縄県"}, {"00", ""},       {"48", ""},       {"1", ""},        {" 1", ""},
        {"01 ", ""},      {"０１", ""},     {"", ""},
    };
    for (const auto &[code, name] : cases)
        EXPECT_EQ(PrefectureName(QString::fromUtf8(code)), QString::fromUtf8(name)) << code;
}

TEST(TallyRowRules, burdenCodesGiveTenthsAndAgeClass)
{
    struct Case { int code, tenths, ageFlag; };
    for (const Case &c : {Case{0, 1, 1}, Case{1, 3, 1}, Case{2, 3, 0}, Case{3, 2, 2}, Case{4, 2, 1}, Case{9, 0, 0},
                          Case{5, 0, 0}, Case{-1, 0, 0}}) {
        EXPECT_EQ(burdenClass(c.code).tenths, c.tenths) << c.code;
        EXPECT_EQ(burdenClass(c.code).ageFlag, c.ageFlag) << c.code;
    }
}

TEST(TallyRowRules, insuranceSystemsGivePrintOrder)
{
    const std::pair<const char *, int> cases[] = {
        {"老人保健", 5}, {"国民健保", 4}, {"退職者", 4}, {"健康保険協", 3}, {"健康保険組", 2},
        {"市町村共済", 1}, {"共済組合", 1}, {"労災", 9}, {"", 9}, {"国民健保 ", 9},
    };
    for (const auto &[system, order] : cases)
        EXPECT_EQ(printOrder(QString::fromUtf8(system)), order) << system;
}

TEST(TallyRowRules, familyFlagAndGivenName)
{
    struct Case { const char *relation, *name; int notHeadSelf; int flag; const char *given; };
    const Case cases[] = {
        {"本人", "岬野　太郎", 0, 0, ""},          // the insured person: never a given name
        {"本人", "岬野　太郎", 1, 0, ""},
        {"妻", "岬野　花子", 0, 1, "花子"},        // full-width blank
        {"妻", "岬野 花子", 0, 1, "花子"},         // half-width blank
        {"子", "岬野　春 子", 0, 1, "春 子"},      // the full-width blank is looked for first
        {"子", "岬野花子", 0, 1, ""},              // no blank
        {"子", "  岬野 花子  ", 0, 1, "花子"},     // half-width blanks around are trimmed
        {"妻", "岬野　花子", 1, 0, "花子"},        // a family member who is not head of household
        {"", "岬野　一二三四五六七八九十一二三四五六七八九十一", 0, 1,
         "一二三四五六七八九十一二三四五六七八九十"}, // at most 20 characters
    };
    for (const Case &c : cases) {
        const FamilyValues v = familyValues(QString::fromUtf8(c.relation), QString::fromUtf8(c.name), c.notHeadSelf);
        EXPECT_EQ(v.familyFlag, c.flag) << c.relation << " " << c.name;
        EXPECT_EQ(v.givenName, QString::fromUtf8(c.given)) << c.relation << " " << c.name;
    }
}

TEST(TallyRowRules, claimTargets)
{
    const QList<ClaimTarget> table = {{QStringLiteral("390021"), QStringLiteral("390021X"), QStringLiteral("汐見市国保")}};
    struct Case { const char *number, *name; int order; const char *target, *targetName, *prefecture; };
    const Case cases[] = {
        // National health insurance not in the table: the six digits and the insurer's name.
        {"390013", "岬野市", 4, "390013", "岬野市", "39"},
        // In the table: its claim target.
        {"390021", "汐見市", 4, "390021X", "汐見市国保", "39"},
        // A retirees' number (67 + six digits): its last six digits.
        {"67390012", "岬野市（退職者）", 4, "390012", "岬野市（退職者）", "39"},
        // A short NHI number is zero-padded first.
        {"13012", "ある町", 4, "013012", "ある町", "01"},
        // Late-elderly: the union of the prefecture, or the code and four blanks.
        {"39390015", "岬野市", 5, "39390000", "高知県", "39"},
        {"39490015", "どこか", 5, "3949   　", "", "49"},
        // Other systems keep the insurer.
        {"01390016", "協会岬野", 3, "01390016", "協会岬野", "39"},
        // A number that is not all digits stands as it is.
        {"A1390016", "記号付き", 2, "A1390016", "記号付き", "39"},
        {"", "空", 9, "", "空", ""},
    };
    for (const Case &c : cases) {
        const ClaimTargetValues v =
            claimTargetOf(QString::fromUtf8(c.number), QString::fromUtf8(c.name), c.order, table);
        EXPECT_EQ(v.number, QString::fromUtf8(c.target)) << c.number;
        EXPECT_EQ(v.name, QString::fromUtf8(c.targetName)) << c.number;
        EXPECT_EQ(v.prefecture, QString::fromUtf8(c.prefecture)) << c.number;
    }
}

TEST(TallyRowRules, firstTreatmentDayOnlyWithinTheVisitedMonth)
{
    const QDate october(2024, 10, 1);
    struct Case { const char *era; int y, m, d; int day; };
    const Case cases[] = {
        {"令和", 6, 10, 5, 5},   {"令和", 6, 10, 31, 31}, {"令和", 6, 9, 30, 0}, // another month
        {"平成", 36, 10, 5, 5},  // 平成36 is 2024 by the year count
        {"令和", 0, 0, 0, 0},    // no date
        {"", 6, 10, 5, 0},       // an era code that M_年号 does not list
        {"天保", 6, 10, 5, 0},
        {"令和", 6, 10, 32, 0}, {"令和", 6, 13, 1, 0}, // impossible dates
    };
    for (const Case &c : cases)
        EXPECT_EQ(kb::firstVisitDayInMonth(QString::fromUtf8(c.era), c.y, c.m, c.d, october), c.day)
            << c.era << c.y << "/" << c.m << "/" << c.d;
}

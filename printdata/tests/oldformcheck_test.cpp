// Which claim rows charge a visit the old forms have no line for, in which
// months the check applies, and what the person is told.
#include "printdata/oldformcheck.h"

#include "printdata/tests/demobuild.h"

#include <gtest/gtest.h>

namespace kb::test {
namespace {

// Gives each test an install and a work database of its own, so the rows one test claims are not
// there for the next.
class OldFormCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion ends SetUp here, so no work database is opened on an invalid install,
        // and the test body is not run.
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        work = install.openWork();
    }

    // A claim row and its treatment lines; `visitColumn` ("施術1訪問2金額")
    // charged `amount`, or none.
    void claim(const char *id, const char *name, const char *system, int welfare, const char *visitColumn = nullptr,
               const QVariant &amount = 0)
    {
        work.exec(QStringLiteral("INSERT INTO [R_レセプト](患者ID, 患者名, 保険制度, まる福種別) VALUES(?, ?, ?, ?)"),
                  U(id), U(name), U(system), welfare);
        // Every claim gets a clinic charge of 3200, so a row with no visit charge still has an
        // amount that must not count as one.
        work.exec(QStringLiteral("INSERT INTO [R_レセプト（施術内容）](患者ID, 施術1通所金額) VALUES(?, 3200)"), U(id));
        if (visitColumn) {
            // A column name cannot be bound as a parameter, so it is put into the text; a null
            // `amount` leaves the column NULL.
            work.exec(QStringLiteral("UPDATE [R_レセプト（施術内容）] SET [%1]=? WHERE 患者ID=?").arg(U(visitColumn)),
                      amount, U(id));
        }
    }

    // Declared before `work`, so that the database is destroyed first.
    TestInstall install{QDate(2024, 10, 1)};
    Database work;
};

TEST_F(OldFormCheckTest, RowsChargedAVisitByTheFormsSelection)
{
    // Stored ahead of 0001, though the expected lists run by patient number.
    claim("0003", "訪問 三郎", "国民健保", 0, "施術2訪問4金額", 2750);
    claim("0001", "訪問 一郎", " 国民健保 ", 3, "施術1訪問1金額", 16500);
    claim("0002", "通所 二郎", "国民健保", 3);                       // at the clinic only
    // Matches both 共済組合 and welfare 2..5, so only its NULL amount keeps it off those lists.
    claim("0004", "訪問 四郎", "共済組合", 2, "施術1訪問3金額", QVariant()); // no amount
    claim("0005", "訪問 五郎", "共済組合", 5, "施術2訪問1金額", 1800);
    // An empty selection takes every row; the welfare range includes both ends, as 0005 with
    // welfare 5 is listed for 2..5.
    const struct { const char *name; ClaimRowSelection rows; QStringList expected; } cases[] = {
        {"every row", {}, {U("0001 訪問 一郎"), U("0003 訪問 三郎"), U("0005 訪問 五郎")}},
        {"国民健保, blanks trimmed", {U("国民健保"), std::nullopt}, {U("0001 訪問 一郎"), U("0003 訪問 三郎")}},
        {"共済組合", {U("共済組合"), std::nullopt}, {U("0005 訪問 五郎")}},
        {"老人保健", {U("老人保健"), std::nullopt}, {}},
        {"welfare 2..5", {std::nullopt, std::pair{2, 5}}, {U("0001 訪問 一郎"), U("0005 訪問 五郎")}},
        {"welfare 1..1", {std::nullopt, std::pair{1, 1}}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(patientsWithVisitFees(work, c.rows), c.expected) << c.name;
}

TEST_F(OldFormCheckTest, OnlyTheOldFormInAMonthWithTheNewOneIsRefused)
{
    // The charged row stays the same for every case, so only style and month decide the outcome.
    claim("0001", "訪問 一郎", "国民健保", 0, "施術1訪問1金額", 16500);
    const struct { int style; const char *month; bool refused; } cases[] = {
        {0, "2026/12/01", true}, {0, "2024/10/01", true},  {1, "2026/12/01", false},
        {0, "2024/09/01", false}, {1, "2024/09/01", false}, {0, "", false},
    };
    for (const auto &c : cases) {
        const std::optional<PrintMessage> said = oldFormRefusal(work, c.style, U(c.month), U("まる福"));
        EXPECT_EQ(said.has_value(), c.refused) << c.style << " " << c.month;
        // The check that reads no rows must agree with the refusal.
        EXPECT_EQ(oldFormInNewFormMonth(c.style, U(c.month)), c.refused) << c.style << " " << c.month;
        if (said) {
            EXPECT_EQ(said->title, U("まる福（旧様式）"));
            EXPECT_EQ(said->icon, MsgIcon::Exclamation);
            EXPECT_TRUE(said->text.startsWith(U("旧様式のまる福には「施術・訪問」（訪問施術料）の欄がない")));
            EXPECT_TRUE(said->text.contains(U("新様式（令和6年10月施行様式）のまる福に記載します")));
            // With one patient the text ends at the name, with no line counting others.
            EXPECT_TRUE(said->text.endsWith(U("\n　0001 訪問 一郎")));
        }
    }
}

TEST_F(OldFormCheckTest, TheMessageListsTenPatientsAndCountsTheRest)
{
    QStringList patients;
    for (int i = 1; i <= 12; ++i)
        patients << QStringLiteral("%1 患者").arg(i, 4, 10, QLatin1Char('0'));
    const PrintMessage said = visitFeesOffOldFormMessage(U("レセプト"), patients, U("連続印刷"));
    EXPECT_EQ(said.title, U("連続印刷"));
    // Twelve patients less the ten listed leave 2, counted directly below the tenth.
    EXPECT_TRUE(said.text.contains(U("\n　0010 患者\n　ほか 2名"))) << qPrintable(said.text);
    EXPECT_FALSE(said.text.contains(U("0011")));
}

} // namespace
} // namespace kb::test

/*
 * Checks what a rollover resets in the new month and what it must carry over unchanged. Sheets are
 * seeded with every resettable field filled, the run builds the next month, and the new database
 * is read back as text rows. Seeding happens in an inner block, so that connection is closed
 * before the run copies the file; the last test does the opposite and keeps a write transaction
 * open during the run. Age calculation is also tested by itself, because the resets store the age
 * on the first day of the new month.
 */
#include "rollover/monthresets.h"
#include "common/age.h"
#include "rollover/tests/rolloverfixture.h"

#include <optional>

using namespace kb;
using kb::test::RolloverEnv;

namespace {

// Filled by position in braces, so the order of the fields matters to every caller.
struct SheetSeed
{
    const char *id;
    // Counts up by one in each rollover and goes from 999 back to 1.
    int receiptCount;
    // When it is 1, the month being closed becomes the previous issue date of the report; with 0
    // the old previous date stays.
    int reportFlag;
    int birthYear, birthMonth, birthDay; // 昭和
    // The age stored before the run. It survives only when the birth date is not a real date.
    int age;
};

// One sheet with its receipt, flag and report fields filled, and its card row.
void addSheet(Database &db, const SheetSeed &s)
{
    const QString id = QString::fromLatin1(s.id);
    // The resettable fields get values that are neither empty nor 0, so one the run forgot would
    // stand out.
    RolloverEnv::insert(db, QStringLiteral("E_受療者票"),
                        {{QStringLiteral("患者ID"), id},
                         {QStringLiteral("機関ID"), 1},
                         {QStringLiteral("集計月度"), QDate(2024, 4, 1)},
                         {QStringLiteral("レセプト回数"), s.receiptCount},
                         {QStringLiteral("生年月日（年号）"), 3},
                         {QStringLiteral("生年月日（年）"), s.birthYear},
                         {QStringLiteral("生年月日（月）"), s.birthMonth},
                         {QStringLiteral("生年月日（日）"), s.birthDay},
                         {QStringLiteral("年齢"), s.age},
                         {QStringLiteral("領収書（年号）"), 5},
                         {QStringLiteral("領収書（年）"), QStringLiteral("6")},
                         {QStringLiteral("領収書（月）"), QStringLiteral("4")},
                         {QStringLiteral("領収書（日）"), QStringLiteral("30")},
                         {QStringLiteral("領収書（材料代）"), 300},
                         {QStringLiteral("領収書（その他）"), 200},
                         {QStringLiteral("領収書（その他名）"), QStringLiteral("湿布")},
                         {QStringLiteral("領収書（備考）"), QStringLiteral("備考")},
                         {QStringLiteral("領収書（形式）"), 2},
                         {QStringLiteral("返戻FLG"), 1},
                         {QStringLiteral("初検料FLG"), 1}});
    // The previous issue is 令和5年11月, which differs from the 令和6年4月 a flagged sheet receives, so
    // the two outcomes can be told apart.
    RolloverEnv::insert(db, QStringLiteral("E_受療者票（傷病等）"),
                        {{QStringLiteral("患者ID"), id},
                         {QStringLiteral("施術報告書FLG"), s.reportFlag},
                         {QStringLiteral("施術報告書（平均）"), QStringLiteral("週2回")},
                         {QStringLiteral("交付日（年号）"), 5},
                         {QStringLiteral("交付日（年）"), 6},
                         {QStringLiteral("交付日（月）"), 4},
                         {QStringLiteral("交付日（日）"), 20},
                         {QStringLiteral("前回交付日（年号）"), 5},
                         {QStringLiteral("前回交付日（年）"), 5},
                         {QStringLiteral("前回交付日（月）"), 11}});
    RolloverEnv::insert(db, QStringLiteral("E_受療者票（保険証）"),
                        {{QStringLiteral("患者ID"), id}, {QStringLiteral("保険者番号"), QStringLiteral("01390012")}});
}

} // namespace

TEST(RolloverAges, FullYearsOnTheFirstDayOfTheMonth)
{
    struct Case
    {
        QDate birth;
        int age;
    } cases[] = {
        {QDate(1959, 6, 1), 65},  // the birthday on the first counts
        {QDate(1959, 6, 2), 64},
        {QDate(1959, 5, 31), 65},
        {QDate(2000, 2, 29), 24},
        {QDate(2024, 6, 2), -1},  // born after the day: floor, not truncation
    };
    // The year difference is lowered by one while the birthday is still ahead. For 2024-06-02 that
    // is 0 - 1 = -1, where truncation would give 0.
    for (const Case &c : cases)
        EXPECT_EQ(ageOn(c.birth, QDate(2024, 6, 1)), c.age) << qPrintable(c.birth.toString());
}

TEST(RolloverResets, SheetsEnterTheNewMonthClean)
{
    RolloverEnv env(QDate(2024, 4, 1));
    {
        Database db = env.install->openMonth();
        // 1959-05-01: 65 on 2024-05-01; 1959-05-02: still 64; 30 February: no date, age kept.
        addSheet(db, {"0001", 999, 1, 34, 5, 1, 64});
        // 998 goes to 999, the highest count, one step short of the wrap that 0001 shows.
        addSheet(db, {"0002", 998, 0, 34, 5, 2, 64});
        // A count of 0 becomes 1. The impossible birth date gives nothing to calculate from, so
        // the stored 50 must remain.
        addSheet(db, {"0003", 0, 1, 34, 2, 30, 50});
        // A calendar with treatment days, none for 0002 and 0003, one of a patient without a sheet.
        RolloverEnv::insert(db, QStringLiteral("E_受療者票（施術）"),
                            {{QStringLiteral("患者ID"), QStringLiteral("0001")}, {QStringLiteral("施術3"), 1},
                             {QStringLiteral("前患家名3"), QStringLiteral("自宅")}});
        // No sheet has this ID, so the row must not reach the new month.
        RolloverEnv::insert(db, QStringLiteral("E_受療者票（施術）"), {{QStringLiteral("患者ID"), QStringLiteral("0099")}});
        RolloverEnv::insert(db, QStringLiteral("E_受療者票（往療順）"),
                            {{QStringLiteral("患者ID"), QStringLiteral("0001")}, {QStringLiteral("往療順3"), 2}});
    }
    const rollover::RolloverOutcome outcome = env.run();
    ASSERT_TRUE(outcome.succeeded) << qPrintable(outcome.failure);

    Database db = env.install->openMonth(QDate(2024, 5, 1));
    // Read as text to fix the stored form of the date as well as its value.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [月度] FROM [M_管理]"))->toString(), QStringLiteral("2024-05-01"));
    // Counts 999, 998 and 0 give 1, 999 and 1. The receipt keeps its era code 5 and its 形式 2,
    // while the date parts, amounts and notes are emptied and both flags go to 0.
    EXPECT_EQ(RolloverEnv::queryRows(db, QStringLiteral("SELECT [患者ID],[集計月度],[レセプト回数],[年齢],[領収書（年号）],[領収書（年）],"
                                           "[領収書（月）],[領収書（日）],[領収書（材料代）],[領収書（その他）],"
                                           "[領収書（その他名）],[領収書（備考）],[領収書（形式）],[返戻FLG],[初検料FLG] "
                                           "FROM [E_受療者票] ORDER BY [患者ID]")),
              QStringList({QStringLiteral("0001|2024-05-01|1|65|5||||0|0|||2|0|0"),
                           QStringLiteral("0002|2024-05-01|999|64|5||||0|0|||2|0|0"),
                           QStringLiteral("0003|2024-05-01|1|50|5||||0|0|||2|0|0")}));
    // The flagged sheets get 令和6年4月 as their previous issue; every issue date is cleared.
    EXPECT_EQ(RolloverEnv::queryRows(db, QStringLiteral("SELECT [患者ID],[施術報告書FLG],[施術報告書（平均）],[交付日（年号）],[交付日（年）],"
                                           "[交付日（月）],[交付日（日）],[前回交付日（年号）],[前回交付日（年）],"
                                           "[前回交付日（月）] FROM [E_受療者票（傷病等）] ORDER BY [患者ID]")),
              QStringList({QStringLiteral("0001|0||0|0|0|0|5|6|4"), QStringLiteral("0002|0||0|0|0|0|5|5|11"),
                           QStringLiteral("0003|0||0|0|0|0|5|6|4")}));
    // One calendar row per sheet with the table's defaults (those of a row named
    // by 患者ID alone); the orphan is gone.
    const QStringList calendars = RolloverEnv::dumpTable(db, QStringLiteral("E_受療者票（施術）"));
    // Inserted only after the calendars were read, so this row is not among those compared.
    RolloverEnv::insert(db, QStringLiteral("E_受療者票（施術）"), {{QStringLiteral("患者ID"), QStringLiteral("9999")}});
    // Cutting the four characters of the ID 9999 leaves the defaults of the table as text. The
    // expected rows therefore follow the table definition and need no list of every day column.
    const QString defaults = RolloverEnv::dumpTable(db, QStringLiteral("E_受療者票（施術）")).last().mid(4);
    EXPECT_EQ(calendars, QStringList({QStringLiteral("0001") + defaults, QStringLiteral("0002") + defaults,
                                      QStringLiteral("0003") + defaults}));
    EXPECT_TRUE(RolloverEnv::dumpTable(db, QStringLiteral("E_受療者票（往療順）")).isEmpty());
}

TEST(RolloverResets, EraMissingFromTheMasterGivesCodeZero)
{
    RolloverEnv env(QDate(2024, 4, 1));
    {
        Database db = env.install->openMonth();
        addSheet(db, {"0001", 5, 1, 34, 5, 1, 64});
        // Removes the era the closing month belongs to, so the code for the previous issue date
        // cannot be looked up.
        db.exec(QStringLiteral("DELETE FROM [M_年号] WHERE [年号名]=?"), QStringLiteral("令和"));
    }
    ASSERT_TRUE(env.run().succeeded);
    Database db = env.install->openMonth(QDate(2024, 5, 1));
    // Only the code falls back to 0. Year 6 and month 4 are still written and the flag is still
    // cleared, so the gap in the master does not stop the run.
    EXPECT_EQ(RolloverEnv::queryRows(db, QStringLiteral("SELECT [前回交付日（年号）],[前回交付日（年）],[前回交付日（月）],[施術報告書FLG] "
                                           "FROM [E_受療者票（傷病等）]")),
              QStringList({QStringLiteral("0|6|4|0")}));
}

TEST(RolloverResets, EverythingElseGoesOverUnchanged)
{
    RolloverEnv env(QDate(2024, 4, 1), kb::test::TestInstall::Demo);
    // The tables a rollover changes on purpose are left out of both dumps. The fee tables stay in,
    // since May 2024 is not a renewal month.
    const QStringList changed = {QStringLiteral("M_管理"), QStringLiteral("E_受療者票"), QStringLiteral("E_受療者票（傷病等）"),
                                 QStringLiteral("E_受療者票（施術）"), QStringLiteral("E_受療者票（往療順）")};
    const QStringList before = env.dumpMonth(env.latest(), changed);
    // Makes sure that these tables have rows in the dump; without any, the comparison below would
    // say nothing about them.
    ASSERT_TRUE(before.filter(QStringLiteral("E_往療: ")).size() > 0);
    ASSERT_TRUE(before.filter(QStringLiteral("E_受療者票（人体図）: ")).size() > 0);
    ASSERT_TRUE(env.run().succeeded);
    EXPECT_EQ(env.dumpMonth(env.next(), changed), before);
    // The new month keeps the file's salt, so its key is derived once for every month.
    const auto salt = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
    };
    EXPECT_EQ(salt(env.install->monthDbPath(env.next())), salt(env.install->monthDbPath()));
    // M_管理 changes its month alone.
    Database oldDb = env.install->openMonth(env.latest());
    Database newDb = env.install->openMonth(env.next());
    QStringList control = RolloverEnv::dumpTable(oldDb, QStringLiteral("M_管理"));
    // Only the date is replaced in the old row, so a difference in any other column still fails
    // the comparison.
    control.first().replace(QStringLiteral("2024-04-01"), QStringLiteral("2024-05-01"));
    EXPECT_EQ(RolloverEnv::dumpTable(newDb, QStringLiteral("M_管理")), control);
}

TEST(RolloverResets, CopyTakesTheCommittedStateWhileAnotherProgramWrites)
{
    RolloverEnv env(QDate(2024, 4, 1));
    Database other = env.install->openMonth();
    // Held in an optional so the transaction can be ended at a chosen point while the connection
    // stays open.
    std::optional<WriteTransaction> write(std::in_place, other);
    // Not committed when the run starts, so the copy must not contain it.
    other.exec(QStringLiteral("UPDATE [M_管理] SET [県番号]='99'"));
    const rollover::RolloverOutcome outcome = env.run();
    // Ended only after the run, which has to succeed beside the open transaction, and before the
    // ASSERT that may leave the test.
    write.reset();
    ASSERT_TRUE(outcome.succeeded) << qPrintable(outcome.failure);
    Database db = env.install->openMonth(env.next());
    // 39 is the value committed before the other program's update; 99 would mean that the copy
    // took unfinished changes.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [県番号] FROM [M_管理]"))->toString(), QStringLiteral("39"));
}

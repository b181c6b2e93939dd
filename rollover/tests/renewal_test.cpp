/*
 * Checks which months renew the fee tables and what the rows hold afterwards. The helpers turn the
 * rows of each table into lines of text, split by 料金FLG into ordinary rows (0) and workers' rows
 * (1), so whole tables compare as string lists. June 2024 is tested through a full rollover,
 * comparing the old month's database with the new one; the other tests call renewFeeTables on an
 * open database and also check its return value. Old values are changed beforehand, so a row that
 * was renewed can be told from one that was left alone.
 */
#include "rollover/monthresets.h"
#include "rollover/tests/rolloverfixture.h"

using namespace kb;
using kb::test::RolloverEnv;

namespace {

// Joins the columns with a space, so an expected row reads as plain numbers.
QStringList rows(Database &db, const QString &sql)
{
    return RolloverEnv::queryRows(db, sql, u' ');
}

// Rows come in rowid order, not sorted by 部位数, so a renewal that wrote the right rows in another
// order would fail the comparison.
QStringList massageRows(Database &db, int flag)
{
    return rows(db, QStringLiteral("SELECT [部位数],[初回料金],[通所],[訪問1],[訪問2],[訪問3],[訪問4],[変形徒手料金],[温罨料金],"
                                   "[温電料金] FROM [M_マッサージ料金] WHERE [料金FLG]=%1 ORDER BY rowid")
                        .arg(flag));
}

QStringList acuRows(Database &db, int flag)
{
    return rows(db, QStringLiteral("SELECT [術数],[初回料金],[通所],[訪問1],[訪問2],[訪問3],[訪問4],[電療料金] "
                                   "FROM [M_鍼灸料金] WHERE [料金FLG]=%1 ORDER BY rowid")
                        .arg(flag));
}

// The distances are compared as text, so 4.0 must come back with its decimal.
QStringList visitRows(Database &db, int flag)
{
    return rows(db, QStringLiteral("SELECT [料金ID],[開始距離],[終了距離],[往療料金],[特別地域加算] "
                                   "FROM [M_往療料金] WHERE [料金FLG]=%1 ORDER BY rowid")
                        .arg(flag));
}

// Rows are joined with a semicolon, so a second row in M_管理 would show up in the comparison.
QString controlFees(Database &db)
{
    return rows(db, QStringLiteral("SELECT [施術報告書交付料],[往療基準距離] FROM [M_管理]")).join(u';');
}

// Everything a renewal could touch, with M_変形徒手料金 included although the renewals are expected to
// leave it alone.
QStringList feeTables(Database &db)
{
    return RolloverEnv::dumpTable(db, QStringLiteral("M_マッサージ料金")) + RolloverEnv::dumpTable(db, QStringLiteral("M_鍼灸料金"))
           + RolloverEnv::dumpTable(db, QStringLiteral("M_往療料金"))
           + RolloverEnv::dumpTable(db, QStringLiteral("M_変形徒手料金")) + QStringList{controlFees(db)};
}

} // namespace

TEST(RolloverRenewal, JuneRenewsTheOrdinaryRowsOnly)
{
    RolloverEnv env(QDate(2024, 5, 1));
    // Kept outside the block because they are compared with the June database after the May one
    // has been closed.
    QStringList workersBefore, deformityBefore;
    {
        Database db = env.install->openMonth();
        // An extra ordinary row goes; a workers' row of the practice's own stays.
        db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] ([料金FLG],[部位数],[通所]) VALUES (0,6,999)"));
        // 1234 is no fee of either set, so finding it again in June shows that the workers' row
        // was carried over and not rewritten.
        db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [通所]=1234 WHERE [料金FLG]=1 AND [部位数]=1"));
        // 460 and 9 differ from the 480 and 4 expected below, so those can only come from the
        // renewal.
        db.exec(QStringLiteral("UPDATE [M_管理] SET [施術報告書交付料]=460, [往療基準距離]=9"));
        workersBefore = massageRows(db, 1) + acuRows(db, 1) + visitRows(db, 1);
        deformityBefore = RolloverEnv::dumpTable(db, QStringLiteral("M_変形徒手料金"));
    }
    const rollover::RolloverOutcome outcome = env.run();
    ASSERT_TRUE(outcome.succeeded) << qPrintable(outcome.failure);

    Database db = env.install->openMonth(QDate(2024, 6, 1));
    // 通所 is 450 for each part, so three parts give 1350, and the four visit columns equal it. Five
    // rows also show that the extra row with six parts is gone.
    EXPECT_EQ(massageRows(db, 0), QStringList({
                                      QStringLiteral("1 0 450 450 450 450 450 470 180 300"),
                                      QStringLiteral("2 0 900 900 900 900 900 470 180 300"),
                                      QStringLiteral("3 0 1350 1350 1350 1350 1350 470 180 300"),
                                      QStringLiteral("4 0 1800 1800 1800 1800 1800 470 180 300"),
                                      QStringLiteral("5 0 2250 2250 2250 2250 2250 470 180 300"),
                                  }));
    EXPECT_EQ(acuRows(db, 0), QStringList({
                                  QStringLiteral("1 1950 1610 1610 1610 1610 1610 100"),
                                  QStringLiteral("2 2230 1770 1770 1770 1770 1770 100"),
                              }));
    // In June the farther distance still costs more, 2550 against 2300, and no regional addition
    // is set.
    EXPECT_EQ(visitRows(db, 0), QStringList({
                                    QStringLiteral("1 0.1 4.0 2300 0"),
                                    QStringLiteral("2 4.1 16.0 2550 0"),
                                }));
    EXPECT_EQ(controlFees(db), QStringLiteral("480 4"));
    // Covers all three tables with workers' rows and includes the 1234 written above.
    EXPECT_EQ(massageRows(db, 1) + acuRows(db, 1) + visitRows(db, 1), workersBefore);
    EXPECT_EQ(RolloverEnv::dumpTable(db, QStringLiteral("M_変形徒手料金")), deformityBefore);
}

TEST(RolloverRenewal, OctoberRenewsBothFeeSets)
{
    RolloverEnv env(QDate(2024, 9, 1));
    Database db = env.install->openMonth();
    // This extra workers' row must disappear: unlike June, October replaces the rows of both
    // flags.
    db.exec(QStringLiteral("INSERT INTO [M_往療料金] ([料金FLG],[料金ID]) VALUES (1,3)"));
    const QStringList deformityBefore = RolloverEnv::dumpTable(db, QStringLiteral("M_変形徒手料金"));
    // Called directly on the September database, so the rows change in place and no new month is
    // built.
    ASSERT_TRUE(rollover::renewFeeTables(db, QDate(2024, 10, 1)));

    // The visit columns are now 通所 plus 2300, 1150, 460 and 150. One part gives 450 + 2300 = 2750,
    // five parts 2250 + 2300 = 4550.
    EXPECT_EQ(massageRows(db, 0), QStringList({
                                      QStringLiteral("1 0 450 2750 1600 910 600 470 180 300"),
                                      QStringLiteral("2 0 900 3200 2050 1360 1050 470 180 300"),
                                      QStringLiteral("3 0 1350 3650 2500 1810 1500 470 180 300"),
                                      QStringLiteral("4 0 1800 4100 2950 2260 1950 470 180 300"),
                                      QStringLiteral("5 0 2250 4550 3400 2710 2400 470 180 300"),
                                  }));
    // The same four additions apply here: 1610 + 2300 = 3910 and 1770 + 150 = 1920.
    EXPECT_EQ(acuRows(db, 0), QStringList({
                                  QStringLiteral("1 1950 1610 3910 2760 2070 1760 100"),
                                  QStringLiteral("2 2230 1770 4070 2920 2230 1920 100"),
                              }));
    // Both distances now cost the same 2300, and the regional addition is 250.
    EXPECT_EQ(visitRows(db, 0), QStringList({
                                    QStringLiteral("1 0.1 4.0 2300 250"),
                                    QStringLiteral("2 4.1 16.0 2300 250"),
                                }));
    // The workers' massage fees do not grow with the number of parts, so the five rows differ in
    // their first column alone.
    const QString workersMassage = QStringLiteral(" 0 3000 5760 4380 3550 3180 470 205 553");
    EXPECT_EQ(massageRows(db, 1), QStringList({QStringLiteral("1") + workersMassage, QStringLiteral("2") + workersMassage,
                                               QStringLiteral("3") + workersMassage, QStringLiteral("4") + workersMassage,
                                               QStringLiteral("5") + workersMassage}));
    // The workers' additions are 2760, 1380, 550 and 180: 3000 + 2760 = 5760 and 4230 + 180 =
    // 4410.
    EXPECT_EQ(acuRows(db, 1), QStringList({
                                  QStringLiteral("1 3150 3000 5760 4380 3550 3180 553"),
                                  QStringLiteral("2 3350 4230 6990 5610 4780 4410 553"),
                              }));
    EXPECT_EQ(visitRows(db, 1), QStringList({
                                    QStringLiteral("1 0.1 4.0 2760 300"),
                                    QStringLiteral("2 4.1 16.0 2760 300"),
                                }));
    // The base distance goes to 16, where the June renewal sets 4.
    EXPECT_EQ(controlFees(db), QStringLiteral("480 16"));
    EXPECT_EQ(RolloverEnv::dumpTable(db, QStringLiteral("M_変形徒手料金")), deformityBefore);

    // Renewing again gives the same rows.
    const QStringList once = feeTables(db);
    // Returns true the second time too, so the result tells that the month has a renewal, not that
    // rows changed.
    ASSERT_TRUE(rollover::renewFeeTables(db, QDate(2024, 10, 1)));
    EXPECT_EQ(feeTables(db), once);
}

TEST(RolloverRenewal, OtherMonthsChangeNoFeeRow)
{
    RolloverEnv env(QDate(2024, 3, 1));
    Database db = env.install->openMonth();
    // Values that no renewal writes, so a stray update of M_管理 would show.
    db.exec(QStringLiteral("UPDATE [M_管理] SET [施術報告書交付料]=460, [往療基準距離]=9"));
    const QStringList before = feeTables(db);
    // The months on either side of the two renewals, and June and October of the following year,
    // which show that the year counts as well as the month.
    for (const QDate &month : {QDate(2024, 5, 1), QDate(2024, 7, 1), QDate(2024, 9, 1), QDate(2024, 11, 1),
                               QDate(2025, 6, 1), QDate(2025, 10, 1)}) {
        EXPECT_FALSE(rollover::renewFeeTables(db, month)) << qPrintable(month.toString());
        // Compared after each month, so a failure names the month that changed something.
        EXPECT_EQ(feeTables(db), before) << qPrintable(month.toString());
    }
}

// The 2024/10 migration on month databases at the layout before 2024/10,
// table-driven over database months: the visit groups, the acupuncture codes,
// the receipt names, the fee tables and their rows of the month, a second run
// and a database already at today's layout.

#include "common/agentdefaults.h"
#include "common/monthdb.h"
#include "schema/schema.h"
#include "testsupport/testsupport.h"
#include "updater/layoutcheck.h"
#include "updater/migration.h"
#include "updater/tests/dump.h"
#include "updater/tests/fixtures.h"
#include "updater/updaterun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kb::updater {
namespace {

using kb::test::column;
using test::addSheet;

// Builds month databases at an older layout, runs one migration step on them and compares the
// resulting rows by SQL. A test calls create(), which opens the file and stores the month, fills
// rows with addSheet and direct statements, then calls migrate(), which commits the step in a
// transaction of its own, and reads single columns back with values(). These methods share db and
// month, so migrate() needs a create() before it, or a test that opens db and sets month itself.
// The last two tests close db and hand the file path to migrateMonthDatabase, which runs the whole
// chain of steps.
class Migrate20241001Test : public ::testing::Test
{
protected:
    // A fresh database of `month` at the layout before 2024/10.
    void create(const QDate &month)
    {
        // Tests that loop over months call create() repeatedly on the same connection, so the file
        // of the round before is let go first.
        db.close();
        // The month makes the file name, so 2024/10 becomes 202410.dat and the months of one test
        // do not share a file.
        path = dir.filePath(QStringLiteral("%1.dat").arg(month.toString(QStringLiteral("yyyyMM"))));
        db.open(path, kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
        test::createMonthBefore20241001(db, month);
        // The parameter hides the field of the same name. migrate() reads the field, so it must be
        // set here.
        this->month = month;
    }

    void migrate()
    {
        // The step gets the transaction through the context, and the commit is left to the caller.
        // The whole run does the same work inside migrateMonthDatabase instead.
        kb::WriteTransaction tx(db);
        MigrationContext context(tx, month);
        MigrateBefore20241001(context);
        tx.commit();
    }

    // One string per row, in the order of the query. Expectations that list several rows therefore
    // need an ORDER BY in the SQL.
    QStringList values(const QString &sql) { return column(db, sql); }

    // Declared before db, so it is destroyed after it: the connection is gone before the folder
    // and its files are deleted.
    QTemporaryDir dir;
    kb::Database db;
    QString path;
    QDate month;
};

// In October 2024 a day without a group gets group 1 when its visit has a distance, 0 when it has
// none, and keeps a group it already had. The distance comes from the sheet for the clinic's own
// name and from E_往療 for any other place.
TEST_F(Migrate20241001Test, VisitGroupsOf202410FollowEachVisitsOwnDistance)
{
    create(QDate(2024, 10, 1));
    // Sheet order matters: a look-up that finds nothing must not inherit the
    // distance of the visit before it.
    addSheet(db, QStringLiteral("A"), {{QStringLiteral("施術所距離"), 2.5}});
    // D stands directly after A, whose distance is 2.5. If the look-up kept that value, D would
    // wrongly come out as group 1.
    addSheet(db, QStringLiteral("D"));
    addSheet(db, QStringLiteral("B"), {{QStringLiteral("施術所距離"), 2.5}});
    addSheet(db, QStringLiteral("C"));
    addSheet(db, QStringLiteral("E"));
    db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [前患家名5]='施術所' WHERE [患者ID] IN ('A', 'B')"));
    // B has the same distance as A, which would give group 1. The 3 already entered has to
    // survive.
    db.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定5]=3 WHERE [患者ID]='B'"));
    db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [前患家名5]='田中宅' WHERE [患者ID]='C'"));
    // C's place is found, but at distance 0, which must give group 0 just like a place that is not
    // found.
    db.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID], [行], [前患家名], [距離]) VALUES ('C', 1, '田中宅', 0)"));
    // No row of E_往療 carries this place name, so the look-up for D comes back empty.
    db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [前患家名5]='どこか' WHERE [患者ID]='D'"));
    // The apostrophe would end a quoted SQL literal. E reaches group 1 only if the migration's own
    // look-up copes with such a name too.
    db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [前患家名5]=? WHERE [患者ID]='E'"), QStringLiteral("O'Neil宅"));
    db.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID], [行], [前患家名], [距離]) VALUES ('E', 1, ?, 3.0)"),
            QStringLiteral("O'Neil宅"));
    migrate();
    // Read in patient order, not insertion order: A 2.5 gives 1, B keeps 3, C at 0 gives 0, D
    // unknown gives 0, E at 3.0 gives 1.
    EXPECT_EQ(values(QStringLiteral("SELECT [同一算定5] FROM [E_受療者票（往療順）] ORDER BY [患者ID]")),
              (QStringList{"1", "3", "0", "0", "1"}));
}

// A distance is taken as its tenth, as every program charges it: a stored
// 0.04 km is 0.0 and stays a visit without a group, 0.05 is 0.1.
TEST_F(Migrate20241001Test, VisitGroupsOf202410TakeEachDistanceAsItsTenth)
{
    struct Case
    {
        // A variant, so that NULL and a number stored as text can be bound as well as plain
        // numbers.
        QVariant stored;
        const char *group;
    };
    // Rounding goes by size, whatever the sign: 0.049 becomes 0.0 and has no group, while -0.05
    // becomes -0.1, which is not zero and so gets group 1. NULL counts as 0, and the text 0.04 is
    // read as a number.
    const Case cases[] = {{0.04, "0"}, {0.049, "0"}, {-0.04, "0"}, {0.0, "0"}, {QVariant(), "0"},
                          {0.05, "1"}, {0.1, "1"},   {-0.05, "1"}, {QStringLiteral("0.04"), "0"}};
    create(QDate(2024, 10, 1));
    QStringList expected;
    int n = 0;
    for (const Case &c : cases) {
        // Each distance once as the clinic's and once as a place's.
        const QString atClinic = QStringLiteral("C%1").arg(n, 2, 10, QLatin1Char('0'));
        // The counter moves on here, after both names have used it, so case 0 gives C00 and P00.
        // The padding to two digits keeps the text order equal to the case order, which the
        // comparison below relies on.
        const QString atPlace = QStringLiteral("P%1").arg(n++, 2, 10, QLatin1Char('0'));
        // Only the C sheet carries a distance of its own. The P sheet has to get its distance from
        // the E_往療 row.
        addSheet(db, atClinic, {{QStringLiteral("施術所距離"), c.stored}});
        addSheet(db, atPlace);
        db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [前患家名5]='施術所' WHERE [患者ID]=?"), atClinic);
        db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [前患家名5]='田中宅' WHERE [患者ID]=?"), atPlace);
        db.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID], [行], [前患家名], [距離]) VALUES (?, 1, '田中宅', ?)"),
                atPlace, c.stored);
        expected << QString::fromLatin1(c.group);
    }
    migrate();
    // Both series are compared with the same list, since the rounding must not depend on where the
    // distance came from. Joined to one string, a failure shows the whole series at once.
    for (const char *which : {"C", "P"}) {
        const QString groups = QStringLiteral("SELECT [同一算定5] FROM [E_受療者票（往療順）] WHERE [患者ID] LIKE '%1%' "
                                              "ORDER BY [患者ID]").arg(QLatin1String(which));
        EXPECT_EQ(values(groups).join(u' ').toStdString(), expected.join(u' ').toStdString()) << which;
    }
}

// Outside October 2024 distances play no part: mark 1 becomes group 2, and 0, 2, 3 and 4 stay as
// they are.
TEST_F(Migrate20241001Test, OldVisitMarksBecomeGroupTwoInOtherMonths)
{
    // One month on each side of October 2024, so that the special rule is shown to apply to that
    // month alone.
    for (const QDate &m : {QDate(2024, 9, 1), QDate(2024, 11, 1)}) {
        SCOPED_TRACE(qPrintable(m.toString()));
        create(m);
        addSheet(db, QStringLiteral("A"));
        // Days 1 to 5 hold each value from 0 to 4 once, and day 31 checks that the conversion
        // reaches the last column. The days read 0, 1, 2, 3, 4, 1 before and 0, 2, 2, 3, 4, 2
        // after.
        db.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定1]=0, [同一算定2]=1, [同一算定3]=2, "
                               "[同一算定4]=3, [同一算定5]=4, [同一算定31]=1"));
        migrate();
        EXPECT_EQ(values(QStringLiteral("SELECT [同一算定1] || [同一算定2] || [同一算定3] || [同一算定4] || [同一算定5] || "
                                        "[同一算定31] FROM [E_受療者票（往療順）]")),
                  QStringList{"022342"});
    }
}

// The new code depends on the treatment type as well as on the old code: with type 1, 4 becomes 2
// and 6 becomes 3, while with type 0 a 2 becomes 1.
TEST_F(Migrate20241001Test, AcupunctureCodesAndMoxibustionDays)
{
    create(QDate(2024, 8, 1));
    addSheet(db, QStringLiteral("moxa"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 4}});
    addSheet(db, QStringLiteral("both"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 6}});
    addSheet(db, QStringLiteral("massage"), {{QStringLiteral("施術種別"), 0}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 2}});
    // Every sheet gets the same day marks, so differences in the result can come only from the
    // codes.
    db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [施術3]=1, [施術10]=2"));
    migrate();
    kb::Statement st = db.prepare(QStringLiteral(
        "SELECT E.[患者ID], E.[鍼灸施術内容ｺｰﾄﾞ], S.[施術3], S.[施術10], S.[施術B3], S.[施術B10] "
        "FROM [E_受療者票] E JOIN [E_受療者票（施術）] S ON S.[患者ID]=E.[患者ID] ORDER BY E.[患者ID]"));
    QStringList rows;
    while (st.step())
        rows << QStringLiteral("%1:%2 %3%4 %5%6").arg(st.text(0), st.text(1), st.text(2), st.text(3), st.text(4), st.text(5));
    // Each row reads code, marks in the first set of days, marks in the B set. For both the marks
    // 1 and 2 are copied to the B days, for massage they stay where they were, and for moxa they
    // move and leave 0 behind.
    EXPECT_EQ(rows, (QStringList{"both:3 12 12", "massage:1 12 00", "moxa:2 00 12"}));
    // The code table is rewritten to match the new codes, so that 1, 2 and 3 each have a name.
    EXPECT_EQ(values(QStringLiteral("SELECT [鍼灸施術ｺｰﾄﾞ] || [鍼灸施術名] FROM [M_鍼灸施術] ORDER BY 1")),
              (QStringList{"1鍼", "2灸", "3鍼・灸"}));
}

TEST_F(Migrate20241001Test, ReceiptNamesAndWorkCauseAndAgent)
{
    create(QDate(2024, 10, 1));
    // An amount of 300 gives the receipt a name, and an amount of 0 leaves the name empty.
    addSheet(db, QStringLiteral("A"), {{QStringLiteral("領収書（その他）"), 300}});
    addSheet(db, QStringLiteral("B"), {{QStringLiteral("領収書（その他）"), 0}});
    // Cause 1 is the one that gets the text 不詳. Cause 2 shows that the text is not given to every
    // row.
    db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [発病原因]=CASE [患者ID] WHEN 'A' THEN 1 ELSE 2 END"));
    db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID], [代理人名]) VALUES (1, '前の代理人'), (2, NULL)"));
    migrate();
    EXPECT_EQ(values(QStringLiteral("SELECT [領収書（その他名）] FROM [E_受療者票] ORDER BY [患者ID]")),
              (QStringList{"その他", ""}));
    EXPECT_EQ(values(QStringLiteral("SELECT [業務上その他] FROM [E_受療者票（傷病等）] ORDER BY [患者ID]")),
              (QStringList{"不詳", ""}));
    // The expected text comes from the shared default. The check of its first line keeps the
    // comparison below from passing on an empty default.
    const QString agent = kb::defaultAgent().agentText();
    EXPECT_TRUE(agent.startsWith(QStringLiteral("一般社団法人 岬野療術連盟\r\n")));
    // An agent entered earlier and a NULL are both replaced by the default.
    EXPECT_EQ(values(QStringLiteral("SELECT [代理人名] FROM [M_機関] ORDER BY [機関ID]")), (QStringList{agent, agent}));
}

// For May 2024 the stored prices are kept: each old price is spread over the visit columns of the
// new layout, and the fee of the separate table M_変形徒手料金 moves into the massage rows.
TEST_F(Migrate20241001Test, PricesBefore202406AreCarriedIntoTheVisitCountLayout)
{
    create(QDate(2024, 5, 1));
    // 900 and 790 differ from the prices of the fixture, so finding them afterwards proves that
    // they were carried over and not written from a table.
    db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [料金]=900 WHERE [料金FLG]=0 AND [部位数]=2"));
    db.exec(QStringLiteral("UPDATE [M_変形徒手料金] SET [料金]=? WHERE [料金FLG]=1 AND [肢数]=1"), 790);
    migrate();
    EXPECT_FALSE(db.columnNames(QStringLiteral("M_鍼灸料金")).contains(QStringLiteral("鍼灸施術ｺｰﾄﾞ")));
    EXPECT_FALSE(db.columnNames(QStringLiteral("M_マッサージ料金")).contains(QStringLiteral("料金")));
    // In insertion order. For flag 0 and count 1 the price 1550 appears alike in the columns for
    // attendance, one visit and four visits.
    EXPECT_EQ(values(QStringLiteral("SELECT [料金FLG] || ',' || [術数] || ',' || [初回料金] || ',' || [通所] || ',' || [訪問1] "
                                    "|| ',' || [訪問4] || ',' || [電療料金] FROM [M_鍼灸料金] ORDER BY rowid")),
              (QStringList{"0,1,1780,1550,1550,1550,34", "0,2,1860,1610,1610,1610,34", "1,1,2980,2940,2940,2940,550",
                           "1,2,2980,4070,4070,4070,550"}));
    // The 900 fills the attendance and visit columns alike, and the 790 stored for one limb turns
    // up in the row for two body parts of flag 1.
    EXPECT_EQ(values(QStringLiteral("SELECT [料金FLG] || ',' || [部位数] || ',' || [通所] || ',' || [訪問1] || ',' || [訪問4] "
                                    "|| ',' || [変形徒手料金] FROM [M_マッサージ料金] WHERE [部位数]=2 ORDER BY [料金FLG]")),
              (QStringList{"0,2,900,900,900,450", "1,2,2940,2940,2940,790"}));
    // The key went with the old columns.
    EXPECT_NO_THROW(db.exec(QStringLiteral("INSERT INTO [M_鍼灸料金] ([料金FLG], [術数]) VALUES (0, 1)")));
}

TEST_F(Migrate20241001Test, FeeRowsOfTheMonth)
{
    struct Case
    {
        QDate month;
        int massageVisit1; // 料金FLG 0, 部位数 1
        int baseDistance;
    };
    // June 2024 has its own amounts. October 2024 and March 2025 share theirs, which shows that
    // the later values go on past the month they start in.
    for (const Case &c : {Case{QDate(2024, 6, 1), 450, 4}, Case{QDate(2024, 10, 1), 2750, 16},
                          Case{QDate(2025, 3, 1), 2750, 16}}) {
        SCOPED_TRACE(qPrintable(c.month.toString()));
        create(c.month);
        // Without column names, so the values must match the six columns of the old table in
        // order. The row for six body parts has no place among the new rows and has to disappear.
        db.exec(QStringLiteral("INSERT INTO [M_マッサージ料金] VALUES (0, 6, 0, 2700, 125, 160)"));
        migrate();
        EXPECT_EQ(values(QStringLiteral("SELECT [訪問1] FROM [M_マッサージ料金] WHERE [料金FLG]=0 AND [部位数]=1")),
                  QStringList{QString::number(c.massageVisit1)});
        EXPECT_EQ(values(QStringLiteral("SELECT count(*) FROM [M_マッサージ料金] WHERE [部位数]=6")), QStringList{"0"});
        // The report fee is 480 in all three months. Only the base distance changes, from 4 to 16.
        EXPECT_EQ(values(QStringLiteral("SELECT [往療基準距離] || ',' || [施術報告書交付料] FROM [M_管理]")),
                  QStringList{QStringLiteral("%1,480").arg(c.baseDistance)});
    }
}

// The migration and the schema write the fee rows of a month independently;
// for every month from 2024/06 on they must agree.
TEST_F(Migrate20241001Test, FeeRowsEqualThoseOfANewMonthDatabase)
{
    // Sorted by key, so a different order of insertion does not count as a difference. Of M_管理
    // only the two columns that hold fee data are compared.
    const QString tables[] = {QStringLiteral("SELECT * FROM [M_マッサージ料金] ORDER BY [料金FLG], [部位数]"),
                              QStringLiteral("SELECT * FROM [M_鍼灸料金] ORDER BY [料金FLG], [術数]"),
                              QStringLiteral("SELECT * FROM [M_往療料金] ORDER BY [料金FLG], [料金ID]"),
                              QStringLiteral("SELECT [施術報告書交付料], [往療基準距離] FROM [M_管理]")};
    // Turns each row into name=value cells joined by commas, so a renamed or moved column fails
    // the comparison just as a different amount does.
    auto rows = [](kb::Database &d, const QString &sql) {
        QStringList out;
        kb::Statement st = d.prepare(sql);
        while (st.step()) {
            QStringList cells;
            for (int i = 0; i < st.columnCount(); ++i)
                cells << st.columnName(i) + u'=' + st.money(i).toString();
            out << cells.join(u',');
        }
        return out;
    };
    for (const QDate &m : {QDate(2024, 6, 1), QDate(2024, 9, 1), QDate(2024, 10, 1), QDate(2025, 3, 1)}) {
        SCOPED_TRACE(qPrintable(m.toString()));
        create(m);
        migrate();
        kb::Database fresh;
        // The prefix keeps this file apart from the one create() made for the same month in the
        // same folder.
        fresh.open(dir.filePath(QStringLiteral("fresh%1.dat").arg(m.toString(QStringLiteral("yyyyMM")))),
                   kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createMonthDatabase(fresh, m);
        for (const QString &sql : tables)
            EXPECT_EQ(rows(db, sql), rows(fresh, sql)) << qPrintable(sql);
    }
}

// A first run turns the old values into new ones that look like old ones, so a second run has to
// recognise the new layout and leave them alone.
TEST_F(Migrate20241001Test, SecondRunChangesNothing)
{
    create(QDate(2024, 5, 1));
    addSheet(db, QStringLiteral("A"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 4}});
    db.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定2]=1"));
    db.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET [施術3]=1"));
    db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID]) VALUES (1)"));
    migrate();
    // Values entered since: a visit group 1, a price of the user's.
    db.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定7]=1"));
    // If the second run carried prices over or wrote the fee rows again, this 1234 would be lost.
    // Likewise the group 1 entered above would turn into 2.
    db.exec(QStringLiteral("UPDATE [M_鍼灸料金] SET [通所]=1234 WHERE [料金FLG]=0 AND [術数]=1"));
    // Taken after the edits, so the comparison covers them along with everything the first run
    // wrote.
    const QString once = test::logicalDump(db);
    migrate();
    EXPECT_EQ(test::logicalDump(db), once);
}

TEST_F(Migrate20241001Test, TodaysLayoutKeepsItsRowsGroupsAndCodes)
{
    db.open(dir.filePath(QStringLiteral("today.dat")), kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
    // create() is not used here, so the month that migrate() reads has to be set by hand.
    month = QDate(2024, 8, 1);
    kb::schema::createMonthDatabase(db, month);
    // Code 2 is also a valid old code, so only the layout can tell the migration that there is
    // nothing to convert.
    addSheet(db, QStringLiteral("A"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 2},
                                       {QStringLiteral("福祉施術所名FLG"), 1}});
    db.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定3]=1"));
    db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [訪問2]=9999 WHERE [料金FLG]=0 AND [部位数]=1"));
    // All values of the column in one string, including the 9999. It is read before the migration
    // to compare with afterwards.
    const QString fees = values(QStringLiteral("SELECT group_concat([訪問2]) FROM [M_マッサージ料金]")).join(u',');
    migrate();
    EXPECT_EQ(values(QStringLiteral("SELECT group_concat([訪問2]) FROM [M_マッサージ料金]")).join(u','), fees);
    EXPECT_EQ(values(QStringLiteral("SELECT [同一算定3] FROM [E_受療者票（往療順）]")), QStringList{"1"});
    EXPECT_EQ(values(QStringLiteral("SELECT [鍼灸施術内容ｺｰﾄﾞ] FROM [E_受療者票]")), QStringList{"2"});
    EXPECT_EQ(db.columnNames(QStringLiteral("M_鍼灸料金")), kb::schema::monthTableColumnsOf(QStringLiteral("M_鍼灸料金")));
}

// The whole run from version 20221001: the layout check afterwards only
// reorders the two tables whose appended column belongs elsewhere.
TEST_F(Migrate20241001Test, RunFrom20221001EndsAtTodaysLayout)
{
    create(QDate(2024, 9, 1));
    // migrateMonthDatabase opens the file by its path, so the test's own connection is closed
    // first.
    db.close();
    QStringList migrations;
    DatabaseHooks hooks;
    // Records the name of each step as it is about to run, which gives the order as well as the
    // choice of steps.
    hooks.beforeMigration = [&](kb::Database &, const QString &, const QString &name) { migrations << name; };
    const DatabaseOutcome outcome = migrateMonthDatabase(path, 20221001, hooks);
    ASSERT_TRUE(outcome.ok) << qPrintable(outcome.message);
    EXPECT_EQ(migrations, (QStringList{"MigrateBefore20241001", "MigrateBefore20241003", "MigrateAlways"}));
    db.open(path, kb::databasePassword());
    // Compares the column lists as ordered lists, so a column in the wrong position fails too.
    for (const kb::schema::TableColumns &t : kb::schema::monthTableColumns())
        EXPECT_EQ(db.columnNames(t.table), t.columns) << qPrintable(t.table);
    // These four views must not exist at the end of the run.
    EXPECT_EQ(values(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='view' AND name IN "
                                    "('Q_集計表（往療日報）', 'Q_集計表（日別）', 'Q_一括出力（レセプト患家）', "
                                    "'Q_一括出力（施術録_裏面）')")),
              QStringList{"0"});
    EXPECT_EQ(values(QStringLiteral("SELECT [続柄名] FROM [M_続柄] WHERE [続柄ｺｰﾄﾞ]=7")), QStringList{"家族"});
}

TEST_F(Migrate20241001Test, DiskFullMidMigrationLeavesTheDatabaseUnchanged)
{
    create(QDate(2024, 10, 1));
    // Fifty sheets give the migration enough rows to rewrite that it needs more than the two spare
    // pages allowed below.
    for (int i = 0; i < 50; ++i)
        addSheet(db, QStringLiteral("P%1").arg(i));
    // Removes free pages from the file. Otherwise the migration could fill those and never reach
    // the limit.
    db.execScript(QStringLiteral("VACUUM"));
    db.close();
    const QString before = test::logicalDump(path);
    DatabaseHooks hooks;
    hooks.beforeMigration = [](kb::Database &d, const QString &, const QString &name) {
        if (name == QLatin1String("MigrateBefore20241001")) {
            // SQLite keeps this limit per connection and does not store it in the file, so it has
            // to be set on the connection that migrates, which the hook receives. Two pages above
            // the present size let the work begin and then fail part way.
            const qint64 pages = d.scalar(QStringLiteral("PRAGMA page_count"))->toLongLong();
            d.scalar(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 2));
        }
    };
    const DatabaseOutcome outcome = migrateMonthDatabase(path, 20221001, hooks);
    EXPECT_FALSE(outcome.ok);
    // The dump is equal to the one before, so the changes made up to the failure were rolled back.
    EXPECT_EQ(test::logicalDump(path), before);
}

} // namespace
} // namespace kb::updater

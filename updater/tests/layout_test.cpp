// The layout check: a database of today's layout passes unchanged; missing
// columns are added, a changed column order rebuilt with the rows kept, a
// stray column fails; views are created, replaced or left alone; every view
// of today's set must prepare.

#include "common/monthdb.h"
#include "schema/schema.h"
#include "updater/layoutcheck.h"
#include "updater/migration.h"
#include "updater/tests/dump.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kb::updater {
namespace {

// Damages one part of a freshly created month database by SQL, runs the layout check on it, and
// compares both the report and the database itself with today's definitions. SetUp builds the
// intact database, the tests alter it through the shared handle, and check() then runs checkLayout
// and validateViews in one transaction. The stray-column and broken-view tests call those
// functions directly, because there the failure itself is the result. The form style test needs no
// month database and opens its own file.
class LayoutCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db.open(dir.filePath(QStringLiteral("ケルボラ.dat")), kb::databasePassword(),
                kb::Database::OpenMode::ReadWriteCreate);
        kb::schema::createMonthDatabase(db, QDate(2024, 10, 1));
    }

    LayoutReport check()
    {
        // The commit comes last, so an exception from the check or from a view that does not
        // prepare leaves before anything is committed.
        kb::WriteTransaction tx(db);
        LayoutReport report = checkLayout(db, kb::schema::monthTableDeclarations(), kb::schema::monthViewDefinitions());
        validateViews(db, kb::schema::monthViewDefinitions());
        tx.commit();
        return report;
    }

    // Declared before db: members are destroyed in reverse order, so the database handle goes
    // before the folder that holds its file.
    QTemporaryDir dir;
    kb::Database db;
};

TEST_F(LayoutCheckTest, TodaysLayoutPassesUnchanged)
{
    const QString before = test::logicalDump(db);
    const LayoutReport report = check();
    EXPECT_TRUE(report.addedColumns.isEmpty());
    EXPECT_TRUE(report.rebuiltTables.isEmpty());
    EXPECT_TRUE(report.createdViews.isEmpty());
    EXPECT_TRUE(report.replacedViews.isEmpty());
    EXPECT_EQ(test::logicalDump(db), before);
}

TEST_F(LayoutCheckTest, MissingAndSwappedColumnsComeBackInTodaysOrderWithTheRows)
{
    // E_往療 without 特別地域FLG, with 住所 and 距離 swapped; two rows.
    db.execScript(QStringLiteral(
        "DROP TABLE [E_往療];"
        "CREATE TABLE [E_往療] ([患者ID] TEXT, [行] INTEGER, [往療ID] TEXT, [前患家名] TEXT, [距離] DOUBLE, [住所] TEXT,"
        " [ﾚｾﾌﾟﾄ患家名] TEXT DEFAULT '', PRIMARY KEY ([患者ID], [行]));"));
    // Both rows share 患者ID and differ in 行, so they fit the two-column key that the last
    // expectation tests.
    db.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID], [行], [往療ID], [前患家名], [距離], [住所], [ﾚｾﾌﾟﾄ患家名]) "
                           "VALUES (?, 1, 'A', '施術所', 2.5, '岬野市1', '本人宅'), (?, 2, 'B', 'X', 0.0, '汐見市', '')"),
            QStringLiteral("P1"), QStringLiteral("P1"));
    const LayoutReport report = check();
    EXPECT_EQ(report.addedColumns, QStringList{QStringLiteral("E_往療.特別地域FLG")});
    EXPECT_EQ(report.rebuiltTables, QStringList{QStringLiteral("E_往療")});
    EXPECT_EQ(db.columnNames(QStringLiteral("E_往療")), kb::schema::monthTableColumnsOf(QStringLiteral("E_往療")));
    // The old table had 距離 before 住所. A copy by position would put 2.5 into 住所; a copy by name
    // keeps 岬野市1 and 2.5 apart. The added flag must read as 0.
    kb::Statement st = db.prepare(QStringLiteral(
        "SELECT [行], [住所], [距離], [特別地域FLG], [ﾚｾﾌﾟﾄ患家名] FROM [E_往療] ORDER BY [行]"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(1), QStringLiteral("岬野市1"));
    EXPECT_DOUBLE_EQ(st.real(2), 2.5);
    EXPECT_EQ(st.integer(3), 0);
    EXPECT_EQ(st.text(4), QStringLiteral("本人宅"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(1), QStringLiteral("汐見市"));
    EXPECT_FALSE(st.step());
    // The key came back with today's declaration.
    EXPECT_THROW(db.exec(QStringLiteral("INSERT INTO [E_往療] ([患者ID], [行]) VALUES ('P1', 1)")), kb::DbError);
}

TEST_F(LayoutCheckTest, StrayColumnFailsNamingTableAndColumn)
{
    db.execScript(QStringLiteral("ALTER TABLE [M_続柄] ADD COLUMN [旧名] TEXT"));
    // The transaction is opened here, not through check(), so that the exception can be caught
    // while it is still open. The last expectation then shows that the failed check has not
    // dropped the column.
    kb::WriteTransaction tx(db);
    try {
        checkLayout(db, kb::schema::monthTableDeclarations(), kb::schema::monthViewDefinitions());
        FAIL() << "a stray column passed";
    } catch (const MigrationFailure &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("M_続柄")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("旧名")));
    }
    EXPECT_TRUE(db.columnNames(QStringLiteral("M_続柄")).contains(QStringLiteral("旧名")));
}

TEST_F(LayoutCheckTest, ViewsAreCreatedOrReplacedAndForeignViewsStay)
{
    // One view missing, one with a different text and one that today's set does not know: the
    // three cases the report must tell apart.
    db.execScript(QStringLiteral("DROP VIEW [Q_集計表];"
                                 "DROP VIEW [Q_施術者]; CREATE VIEW [Q_施術者] AS SELECT 1 AS x;"
                                 "CREATE VIEW [Q_独自] AS SELECT [患者ID] FROM [E_受療者票];"));
    const LayoutReport report = check();
    EXPECT_EQ(report.createdViews, QStringList{QStringLiteral("Q_集計表")});
    EXPECT_EQ(report.replacedViews, QStringList{QStringLiteral("Q_施術者")});
    EXPECT_TRUE(db.tableExists(QStringLiteral("Q_独自")));
    // SQLite stores the text of the CREATE VIEW statement, so the replaced view can be compared
    // with its definition as a string.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name='Q_施術者'"))->toString(),
              kb::schema::monthViewSql(QStringLiteral("Q_施術者")));
}

TEST_F(LayoutCheckTest, AViewNamingAMissingColumnFailsToPrepare)
{
    db.execScript(QStringLiteral("DROP TABLE [M_年号]; CREATE TABLE [M_年号] ([年号ｺｰﾄﾞ] INTEGER, [年号名] TEXT);"));
    // The layout check puts the columns back, so break the view behind it.
    EXPECT_NO_THROW(check());
    // SQLite accepts a view on a column that does not exist and reports it when a query on the
    // view is prepared. validateViews is called alone because check() would first replace the
    // altered view.
    db.execScript(QStringLiteral("DROP VIEW [Q_施術者]; CREATE VIEW [Q_施術者] AS SELECT [無い列] FROM [M_管理];"));
    EXPECT_THROW(validateViews(db, kb::schema::monthViewDefinitions()), kb::DbError);
}

TEST(FormStyleLayoutTest, MissingColumnIsAdded)
{
    QTemporaryDir dir;
    kb::Database db;
    db.open(dir.filePath(QStringLiteral("様式設定.mdb")), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE [M_様式設定] ([ID] INTEGER PRIMARY KEY, [施術録（表面）] INTEGER DEFAULT 0);"
                                 "INSERT INTO [M_様式設定] VALUES (0, 1);"));
    kb::WriteTransaction tx(db);
    // The form style database is checked with an empty view list. Its one row must keep the stored
    // 1, and the added column must read 0.
    const LayoutReport report = checkLayout(db, kb::schema::formStyleTableDeclarations(), {});
    tx.commit();
    EXPECT_EQ(db.columnNames(QStringLiteral("M_様式設定")), kb::schema::formStyleTableColumns().first().columns);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [施術録（表面）] FROM [M_様式設定]"))->toInt(), 1);
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT [ﾚｾﾌﾟﾄ様式] FROM [M_様式設定]"))->toInt(), 0);
    EXPECT_FALSE(report.addedColumns.isEmpty());
}

} // namespace
} // namespace kb::updater

// The migrations of 2019/05 to 2022/10, each alone on the layout just before
// it with its edge cases; the chain from the oldest layout to today's; the
// whole run on today's layout at version 0; the failures of each error mode.

#include "common/agentdefaults.h"
#include "common/monthdb.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "schema/schema.h"
#include "testsupport/testsupport.h"
#include "updater/layoutcheck.h"
#include "updater/migration.h"
#include "updater/tests/dump.h"
#include "updater/tests/fixtures.h"
#include "updater/updaterun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

namespace kb::updater {
namespace {

using kb::test::column;
using test::addSheet;

// Runs migrations on databases built at earlier layouts and reads the results back by SQL. In the
// fixture tests createBefore builds the file and remembers its month, migrate runs one named step
// with that month, and values reads the outcome; the chain test runs the whole table of steps
// itself, followed by the layout check. Where prices or other values depend on the month, a month
// before the change and the first month with it are tried in turn. The last two tests work on
// whole installations, through migrateMonthDatabases and runUpdate.
class OlderMigrationsTest : public ::testing::Test
{
protected:
    // A database of `month` at the layout just before `migration`.
    void createBefore(const QString &migration, const QDate &month)
    {
        // The same handle serves several databases within one test, so the previous one is closed
        // first. A file left under the same name is removed so that the fixture starts from an
        // empty database.
        db.close();
        path = dir.filePath(QStringLiteral("%1-%2.dat").arg(migration, month.toString(QStringLiteral("yyyyMM"))));
        QFile::remove(path);
        db.open(path, kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
        test::createMonthBefore(db, month, migration);
        // migrate passes this month to the context, and the migrations decide by it which prices
        // apply. createBefore must therefore run before migrate.
        this->month = month;
    }

    // Runs the migration of that name alone in a transaction.
    void migrate(const QString &name)
    {
        kb::WriteTransaction tx(db);
        MigrationContext context(tx, month);
        // The step is looked up by name and its neighbours are left out, so a result can be put
        // down to this one migration. A name that is not in the table runs no step.
        for (const MigrationStep &step : migrationTable()) {
            if (step.name == name)
                step.run(context);
        }
        tx.commit();
    }

    // The queries join several columns with || into one text per row. In SQLite a Null operand
    // makes the whole text Null, so an expected text also shows that none of the joined columns is
    // Null.
    QStringList values(const QString &sql) { return column(db, sql); }

    // Declared before db so that the database handle is destroyed before the folder is removed.
    QTemporaryDir dir;
    kb::Database db;
    QString path;
    QDate month;
};

TEST_F(OlderMigrationsTest, Era令和AndTheMovedDates)
{
    struct Case
    {
        QDate month;
        QString eras;       // 年号ｺｰﾄﾞ:使用FLG/集計FLG of 3, 4, 5
        QString controlEra; // M_管理.年号ｺｰﾄﾞ
        QStringList receipts; // 年号/年/月 of sheets A (31/6), B (31/10), C (31/4)
    };
    // In a month database of 2019/04 the era 平成 (4) keeps the flags 1/1 and the receipts stay as
    // they are. From 2019/05 令和 (5) takes those flags and the receipts get era 5: 31/6 becomes 1/6
    // and 31/10 becomes 1/10, while the April receipt keeps the year 31.
    const Case cases[] = {
        {QDate(2019, 4, 1), "3:3/0 4:1/1 5:2/2", "4", {"4/31/6", "4/31/10", "4/31/4"}},
        {QDate(2019, 5, 1), "3:3/0 4:2/2 5:1/1", "5", {"5/1/6", "5/1/10", "5/31/4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.month.toString()));
        createBefore(QStringLiteral("MigrateBefore20190501"), c.month);
        // The receipt months are given as text. As text "10" sorts before "5", so sheet B would
        // show a comparison that is not made by number.
        for (const auto &[id, receiptMonth] : {std::pair{"A", "6"}, std::pair{"B", "10"}, std::pair{"C", "4"}})
            addSheet(db, QString::fromLatin1(id),
                     {{QStringLiteral("領収書（年号）"), 4}, {QStringLiteral("領収書（年）"), QStringLiteral("31")},
                      {QStringLiteral("領収書（月）"), QString::fromLatin1(receiptMonth)}});
        // A consent period ending 平成31年6月30日; a first treatment in 平成31年4月.
        db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [同意要加療期間年月日_至（年号）]=4, [同意要加療期間年月日_至（年）]=31, "
                               "[同意要加療期間年月日_至（月）]=6, [同意要加療期間年月日_至（日）]=30, [初療年月日（年号）]=4, "
                               "[初療年月日（年）]=31, [初療年月日（月）]=4, [初療年月日（日）]=1 WHERE [患者ID]='A'"));
        migrate(QStringLiteral("MigrateBefore20190501"));
        // The rows are sorted in a subquery because group_concat has no order of its own here; the
        // expected text depends on the order of the era codes.
        EXPECT_EQ(values(QStringLiteral("SELECT group_concat([年号ｺｰﾄﾞ] || ':' || [使用FLG] || '/' || [集計FLG], ' ') FROM "
                                        "(SELECT * FROM [M_年号] WHERE [年号ｺｰﾄﾞ]>=3 ORDER BY [年号ｺｰﾄﾞ])")),
                  QStringList{c.eras});
        EXPECT_EQ(values(QStringLiteral("SELECT [開始西暦] || [年号名] FROM [M_年号] WHERE [年号ｺｰﾄﾞ]=5")), QStringList{"2018令和"});
        EXPECT_EQ(values(QStringLiteral("SELECT [年号ｺｰﾄﾞ] FROM [M_管理]")), QStringList{c.controlEra});
        EXPECT_EQ(values(QStringLiteral("SELECT [領収書（年号）] || '/' || [領収書（年）] || '/' || [領収書（月）] FROM [E_受療者票] "
                                        "ORDER BY [患者ID]")),
                  c.receipts);
        // Expected alike for both months: these dates move by their own value, not by the month of
        // the database. 31/6/30 becomes 1/6/30 of era 5, and 31/4 stays in era 4.
        EXPECT_EQ(values(QStringLiteral("SELECT [同意要加療期間年月日_至（年号）] || '/' || [同意要加療期間年月日_至（年）] || '/' || "
                                        "[同意要加療期間年月日_至（月）] || '/' || [同意要加療期間年月日_至（日）] || ' ' || "
                                        "[初療年月日（年号）] || '/' || [初療年月日（年）] || '/' || [初療年月日（月）] "
                                        "FROM [E_受療者票（傷病等）] WHERE [患者ID]='A'")),
                  QStringList{"5/1/6/30 4/31/4"});
    }
}

TEST_F(OlderMigrationsTest, NewSheetColumnsAreFilledFromTheOldData)
{
    createBefore(QStringLiteral("MigrateBefore20190501"), QDate(2019, 6, 1));
    // Reason code 2 must set the second of the three new flags, which gives 010 below.
    addSheet(db, QStringLiteral("A"), {{QStringLiteral("往療理由ｺｰﾄﾞ"), 2}});
    db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [経過等1]='A', [経過等2]='B'"));
    db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID], [施術者登録番号]) VALUES (1, '登1'), (2, '登2')"));
    db.exec(QStringLiteral("INSERT INTO [M_印刷設定] ([保険者番号]) VALUES ('999999')"));
    migrate(QStringLiteral("MigrateBefore20190501"));
    EXPECT_EQ(values(QStringLiteral("SELECT [往療理由1] || [往療理由2] || [往療理由3] FROM [E_受療者票]")), QStringList{"010"});
    // The two parts of the progress notes are joined in the first column, A and B to AB, and the
    // second is left as empty text.
    EXPECT_EQ(values(QStringLiteral("SELECT [経過等1] || '|' || [経過等2] FROM [E_受療者票（傷病等）]")), QStringList{"AB|"});
    EXPECT_EQ(values(QStringLiteral("SELECT [登録記号番号] || [往療施術者名8] FROM [M_機関] ORDER BY [機関ID]")),
              (QStringList{"登1", "登2"}));
    // The two new columns both read 0 on a row that was there before the migration.
    EXPECT_EQ(values(QStringLiteral("SELECT [施術者番号] || [総括票] FROM [M_印刷設定] WHERE [保険者番号]='999999'")),
              QStringList{"00"});
    // A number entered since is kept on a second run.
    db.exec(QStringLiteral("UPDATE [M_機関] SET [登録記号番号]='' WHERE [機関ID]=2"));
    // The flags now disagree with the reason code, which is still 2. Deriving them again would
    // bring back the second flag, so 100 after the second run shows that the existing flags were
    // left alone.
    db.exec(QStringLiteral("UPDATE [E_受療者票] SET [往療理由1]=1, [往療理由2]=0"));
    migrate(QStringLiteral("MigrateBefore20190501"));
    // The old column still holds 登2, yet the emptied number stays empty: the second run does not
    // copy it again.
    EXPECT_EQ(values(QStringLiteral("SELECT [登録記号番号] FROM [M_機関] ORDER BY [機関ID]")), (QStringList{"登1", ""}));
    EXPECT_EQ(values(QStringLiteral("SELECT [往療理由1] || [往療理由2] || [往療理由3] FROM [E_受療者票]")), QStringList{"100"});
}

TEST_F(OlderMigrationsTest, SpecialFeeRateAndThePricesOf201910)
{
    for (const auto &[m, rate] : {std::pair{QDate(2019, 6, 1), "2"}, std::pair{QDate(2019, 7, 1), "2.5"}}) {
        createBefore(QStringLiteral("MigrateBefore20190701"), m);
        migrate(QStringLiteral("MigrateBefore20190701"));
        // SQLite turns the real number 2 into the text 2.0; the %g format gives 2 and 2.5.
        EXPECT_EQ(values(QStringLiteral("SELECT printf('%g', [特別会費率]) FROM [M_管理]")), QStringList{QString::fromLatin1(rate)});
        // Counting the rows makes SQLite prepare and run the view, which a look at its name alone
        // would not do.
        EXPECT_TRUE(db.scalar(QStringLiteral("SELECT count(*) FROM [Q_施術者]")).has_value());
    }
    const QString deformity = QStringLiteral("SELECT group_concat([料金FLG] || ':' || [初回料金] || '/' || [料金], ' ') FROM "
                                             "(SELECT * FROM [M_変形徒手料金] ORDER BY [料金FLG], [肢数])");
    createBefore(QStringLiteral("MigrateBefore20191001"), QDate(2019, 9, 1));
    // A price of 1 serves as a marker. In 2019/09 it must survive the migration; in 2019/10 it
    // must be overwritten.
    db.exec(QStringLiteral("UPDATE [M_変形徒手料金] SET [料金]=1"));
    const QStringList before = values(deformity);
    migrate(QStringLiteral("MigrateBefore20191001"));
    EXPECT_EQ(values(deformity), before);
    // The view is expected although the month is before the price change: the month decides about
    // the prices, not about the layout.
    EXPECT_TRUE(db.tableExists(QStringLiteral("Q_M主治者（同意患者）")));

    createBefore(QStringLiteral("MigrateBefore20191001"), QDate(2019, 10, 1));
    db.exec(QStringLiteral("UPDATE [M_変形徒手料金] SET [料金]=1"));
    migrate(QStringLiteral("MigrateBefore20191001"));
    // The price grows by 790 for each limb: 790, 1580, 2370, 3160. The first-visit price of 2910
    // belongs to the rows with 料金FLG 1, and those with 0 have 0.
    EXPECT_EQ(values(deformity), QStringList{"0:0/790 0:0/1580 0:0/2370 0:0/3160 1:2910/790 1:2910/1580 1:2910/2370 1:2910/3160"});
    // DISTINCT folds equal rows together, so a single result means that the rows with this flag
    // share the same three prices.
    EXPECT_EQ(values(QStringLiteral("SELECT DISTINCT [初回料金] || '/' || [温罨料金] || '/' || [温電料金] FROM [M_マッサージ料金] "
                                    "WHERE [料金FLG]=1")),
              QStringList{"2910/130/550"});
}

TEST_F(OlderMigrationsTest, CareLevelEraClearingAndThePricesOf202012)
{
    for (const auto &[m, fee] : {std::pair{QDate(2020, 11, 1), "300"}, std::pair{QDate(2020, 12, 1), "460"}}) {
        SCOPED_TRACE(qPrintable(m.toString()));
        createBefore(QStringLiteral("MigrateBefore20201201"), m);
        // 300 is the value before the change; it must stay in 2020/11 and become 460 in 2020/12.
        db.exec(QStringLiteral("UPDATE [M_管理] SET [施術報告書交付料]=300"));
        addSheet(db, QStringLiteral("S"));
        addSheet(db, QStringLiteral("H"));
        // Both sheets get the same year, month and day and differ in the era alone: 3 for S and 4
        // for H.
        db.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET [初療年月日（年号）]=CASE [患者ID] WHEN 'S' THEN 3 ELSE 4 END, "
                               "[初療年月日（年）]=63, [初療年月日（月）]=2, [初療年月日（日）]=3"));
        migrate(QStringLiteral("MigrateBefore20201201"));
        EXPECT_EQ(values(QStringLiteral("SELECT [施術報告書交付料] FROM [M_管理]")), QStringList{QString::fromLatin1(fee)});
        // H sorts before S. Era 4 is kept and era 3 is cleared to 0 with the year 63 left in
        // place, in both months. The new column adds nothing to the text, so it is empty and not
        // Null.
        EXPECT_EQ(values(QStringLiteral("SELECT [初療年月日（年号）] || '/' || [初療年月日（年）] || [施術報告書（平均）] FROM "
                                        "[E_受療者票（傷病等）] ORDER BY [患者ID]")),
                  (QStringList{"4/63", "0/63"}));
        EXPECT_EQ(values(QStringLiteral("SELECT [要介護度] || [初検料FLG] FROM [E_受療者票] ORDER BY [患者ID]")),
                  (QStringList{"0", "0"}));
    }
}

TEST_F(OlderMigrationsTest, LimbFlagsAndTheWorkersPricesOf202102)
{
    createBefore(QStringLiteral("MigrateBefore20210301"), QDate(2021, 1, 1));
    // Marker prices 1 and 2 again. The name of this migration says 2021/03, but its prices apply
    // from 2021/02, so January and February are the months to compare.
    db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [初回料金]=1, [温罨料金]=2 WHERE [料金FLG]=1"));
    for (const auto &[id, limbs] : {std::pair{"n3", 3}, std::pair{"n4", 4}, std::pair{"n0", 0}, std::pair{"n2", 2}})
        addSheet(db, QString::fromLatin1(id), {{QStringLiteral("変形徒手肢数"), limbs}});
    // The first run adds the four limb columns; the update that follows names them and could not
    // run before it.
    migrate(QStringLiteral("MigrateBefore20210301"));
    // A sheet with 2 limbs and only the right lower limb set, as a later entry leaves it.
    db.exec(QStringLiteral("UPDATE [E_受療者票] SET [変形徒手（右上肢）]=0, [変形徒手（左上肢）]=0, [変形徒手（右下肢）]=1 "
                           "WHERE [患者ID]='n2'"));
    migrate(QStringLiteral("MigrateBefore20210301"));
    // The digits stand for right upper, left upper, right lower and left lower limb. Three limbs
    // give 1110 and four give 1111. For n2 the second run sets the two upper limbs and keeps the
    // lower one entered by hand, so three flags stand beside a limb count of 2.
    EXPECT_EQ(values(QStringLiteral("SELECT [患者ID] || ':' || [変形徒手（右上肢）] || [変形徒手（左上肢）] || [変形徒手（右下肢）] || "
                                    "[変形徒手（左下肢）] FROM [E_受療者票] ORDER BY [患者ID]")),
              (QStringList{"n0:0000", "n2:1110", "n3:1110", "n4:1111"}));
    const QString workers = QStringLiteral("SELECT DISTINCT [初回料金] || '/' || [温罨料金] FROM [M_マッサージ料金] WHERE [料金FLG]=1");
    EXPECT_EQ(values(workers), QStringList{"1/2"});

    createBefore(QStringLiteral("MigrateBefore20210301"), QDate(2021, 2, 1));
    migrate(QStringLiteral("MigrateBefore20210301"));
    EXPECT_EQ(values(workers), QStringList{"2970/130"});
    // Without DISTINCT the list also shows that there are two such rows, both changed.
    EXPECT_EQ(values(QStringLiteral("SELECT [往療料金] FROM [M_往療料金] WHERE [料金FLG]=1 ORDER BY [料金ID]")),
              (QStringList{"2760", "2760"}));
}

TEST_F(OlderMigrationsTest, DelegationFlagAndTheOneLineAgent)
{
    const kb::DefaultAgent agent = kb::defaultAgent();
    // The expected text is the agent's name and representative joined by a full-width space. It is
    // built from defaultAgent, so the test follows a change of the default agent.
    const QString oneLine = agent.name + QStringLiteral("　") + agent.representative;
    // The agent is replaced from 2020/07 on, a year before the date in the name of the migration.
    // In 2020/06 the name entered before must stay.
    for (const auto &[m, expected] : {std::pair{QDate(2020, 6, 1), QStringLiteral("前の代理人")}, std::pair{QDate(2020, 7, 1), oneLine}}) {
        createBefore(QStringLiteral("MigrateBefore20210701"), m);
        // The new flag needs a sheet to be read from; without one the query would return no row.
        addSheet(db, QStringLiteral("A"));
        db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID], [代理人名]) VALUES (1, '前の代理人')"));
        migrate(QStringLiteral("MigrateBefore20210701"));
        EXPECT_EQ(values(QStringLiteral("SELECT [代理人名] FROM [M_機関]")), QStringList{expected});
        EXPECT_EQ(values(QStringLiteral("SELECT [委任欄氏名FLG] FROM [E_受療者票]")), QStringList{"0"});
    }
}

TEST_F(OlderMigrationsTest, ThePricesOf2022)
{
    // One text for the six codes in code order, separated by the commas that group_concat puts in
    // by default.
    const QString electric = QStringLiteral("SELECT group_concat([電気料金]) FROM (SELECT * FROM [M_鍼灸料金] WHERE [料金FLG]=0 "
                                            "ORDER BY [鍼灸施術ｺｰﾄﾞ])");
    createBefore(QStringLiteral("MigrateBefore20220601"), QDate(2022, 5, 1));
    db.exec(QStringLiteral("UPDATE [M_鍼灸料金] SET [電気料金]=7"));
    // The view must be missing beforehand, or finding it after the migration would prove nothing.
    ASSERT_FALSE(db.tableExists(QStringLiteral("Q_状態記入書・頻回確認（16回以上）")));
    migrate(QStringLiteral("MigrateBefore20220601"));
    EXPECT_EQ(values(electric), QStringList{"7,7,7,7,7,7"});
    EXPECT_TRUE(db.tableExists(QStringLiteral("Q_状態記入書・頻回確認（16回以上）")));

    createBefore(QStringLiteral("MigrateBefore20220601"), QDate(2022, 6, 1));
    db.exec(QStringLiteral("UPDATE [M_鍼灸料金] SET [電気料金]=7"));
    migrate(QStringLiteral("MigrateBefore20220601"));
    // The codes run from 1 to 6: the even ones get 34 and the odd ones 0, each replacing the
    // marker 7.
    EXPECT_EQ(values(electric), QStringList{"0,34,0,34,0,34"});
    EXPECT_EQ(values(QStringLiteral("SELECT [施術報告書交付料] FROM [M_管理]")), QStringList{"480"});

    const QString workers = QStringLiteral("SELECT DISTINCT [初回料金] || '/' || [温罨料金] FROM [M_マッサージ料金] WHERE [料金FLG]=1");
    createBefore(QStringLiteral("MigrateBefore20221001"), QDate(2022, 9, 1));
    // The same markers in 2022/09 and 2022/10: kept in the first month, replaced by 2980 and 150
    // in the second.
    db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [初回料金]=1, [温罨料金]=2 WHERE [料金FLG]=1"));
    migrate(QStringLiteral("MigrateBefore20221001"));
    EXPECT_EQ(values(workers), QStringList{"1/2"});
    createBefore(QStringLiteral("MigrateBefore20221001"), QDate(2022, 10, 1));
    db.exec(QStringLiteral("UPDATE [M_マッサージ料金] SET [初回料金]=1, [温罨料金]=2 WHERE [料金FLG]=1"));
    migrate(QStringLiteral("MigrateBefore20221001"));
    EXPECT_EQ(values(workers), QStringList{"2980/150"});
}

// Describes each table column as one line of table, name, type, default value and position in the
// key, fields 1, 2, 4 and 5 of table_info. The lines keep the column order within a table, so two
// layouts that differ in order alone compare as different.
QStringList tableLayout(kb::Database &db)
{
    QStringList layout;
    kb::Statement tables = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"));
    while (tables.step()) {
        kb::Statement info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(kb::quoteIdentifier(tables.text(0))));
        while (info.step())
            layout << QStringLiteral("%1.%2 %3 %4 %5").arg(tables.text(0), info.text(1), info.text(2), info.text(4), info.text(5));
    }
    return layout;
}

// The oldest layout, every migration and the layout check end at exactly
// today's layout; the check adds no column and only reorders the two tables
// whose appended column belongs elsewhere.
TEST_F(OlderMigrationsTest, ChainFromTheOldestLayoutEndsAtTodaysLayout)
{
    createBefore(QStringLiteral("MigrateBefore20190501"), QDate(2024, 10, 1));
    // An old acupuncture code that the 2024/10 migration has to convert: 5 becomes 3, as read at
    // the end.
    addSheet(db, QStringLiteral("A"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 5}});
    kb::WriteTransaction tx(db);
    MigrationContext context(tx, month);
    QStringList layoutBefore20241001;
    for (const MigrationStep &step : migrationTable()) {
        // The snapshot has to be taken before the step runs; it is the layout that the hand-made
        // database is compared with at the end.
        if (step.name == QLatin1String("MigrateBefore20241001"))
            layoutBefore20241001 = tableLayout(db);
        step.run(context);
    }
    // The check runs after the last migration in the same transaction. What it still had to repair
    // appears in its report, so the empty lists below show that the migrations themselves brought
    // the tables, columns and views.
    const LayoutReport report = checkLayout(db, kb::schema::monthTableDeclarations(), kb::schema::monthViewDefinitions());
    validateViews(db, kb::schema::monthViewDefinitions());
    tx.commit();

    EXPECT_EQ(report.addedColumns, QStringList());
    // Compared as sets because the order in which the two tables are rebuilt does not matter.
    EXPECT_EQ(QSet<QString>(report.rebuiltTables.begin(), report.rebuiltTables.end()),
              (QSet<QString>{QStringLiteral("E_往療"), QStringLiteral("E_受療者票（傷病等）")}));
    EXPECT_EQ(report.createdTables, QStringList());
    EXPECT_EQ(report.createdViews, QStringList());
    EXPECT_EQ(report.replacedViews, QStringList());
    for (const kb::schema::TableColumns &t : kb::schema::monthTableColumns())
        EXPECT_EQ(db.columnNames(t.table), t.columns) << qPrintable(t.table);
    // A view that is missing yields no value; value_or turns that into an empty text, so the
    // comparison fails and the test goes on to the next view.
    for (const kb::schema::ViewDefinition &v : kb::schema::monthViewDefinitions())
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='view' AND name=?"), v.name)
                      .value_or(QVariant())
                      .toString(),
                  v.createSql);
    EXPECT_EQ(values(QStringLiteral("SELECT count(*) FROM [M_鍼灸施術]")), QStringList{"3"});
    EXPECT_EQ(values(QStringLiteral("SELECT [続柄名] FROM [M_続柄] WHERE [続柄ｺｰﾄﾞ]=7")), QStringList{"家族"});
    EXPECT_EQ(values(QStringLiteral("SELECT [年号名] FROM [M_年号] WHERE [年号ｺｰﾄﾞ]=5")), QStringList{"令和"});
    EXPECT_EQ(values(QStringLiteral("SELECT [鍼灸施術内容ｺｰﾄﾞ] FROM [E_受療者票]")), QStringList{"3"});

    // The hand-made layout before 2024/10 is the one the chain reaches.
    kb::Database handMade;
    handMade.open(dir.filePath(QStringLiteral("hand.dat")), kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
    test::createMonthBefore20241001(handMade, month);
    // The fixture states by hand what the chain arrives at. If a migration before 2024/10 changes
    // a table, this comparison fails until the fixture follows. Views and rows are not part of it.
    EXPECT_EQ(tableLayout(handMade), layoutBefore20241001);
}

// An installation of today's layout whose version key is lost runs every
// migration: nothing of the practice's changes but Null texts and flags
// filled with '' or 0.
TEST(OlderMigrationsRunTest, VersionZeroOnTodaysLayoutKeepsThePracticesData)
{
    kb::test::TestInstall install(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    // Without the version file no installed version is found, so the run starts from the first
    // migration although the layout is already today's.
    QFile::remove(install.versionIniPath());
    QStringList paths;
    for (const QString &folder : QDir(install.dataFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        paths << install.dataFolder() + u'/' + folder + QStringLiteral("/ケルボラ.dat");
    // The demo installation has three month folders; the count of migrations below depends on
    // this.
    ASSERT_EQ(paths.size(), 3);
    QStringList before;
    for (const QString &p : paths)
        before << test::logicalDump(p);
    QStringList ran;
    DatabaseHooks hooks;
    // The hook is called before each migration of each month, so 33 calls over three months come
    // to eleven steps per month.
    hooks.beforeMigration = [&](kb::Database &, const QString &, const QString &name) { ran << name; };
    const DatabaseOutcome outcome = migrateMonthDatabases(install.root(), readInstalledVersion(install.root()), hooks);
    ASSERT_TRUE(outcome.ok) << qPrintable(outcome.message);
    EXPECT_EQ(ran.size(), 33);
    for (int i = 0; i < paths.size(); ++i) {
        const QStringList a = before[i].split(u'\n'), b = test::logicalDump(paths[i]).split(u'\n');
        // Equal line counts mean that no row was added or lost. This must be asserted before the
        // loop, which reads both lists by the same index.
        ASSERT_EQ(a.size(), b.size()) << qPrintable(paths[i]);
        for (int line = 0; line < a.size(); ++line) {
            if (a[line] == b[line])
                continue;
            const QStringList ca = a[line].split(u'|'), cb = b[line].split(u'|');
            ASSERT_EQ(ca.size(), cb.size()) << qPrintable(a[line]);
            for (int cell = 0; cell < ca.size(); ++cell) {
                if (ca[cell] != cb[cell]) {
                    // The cells of a dump carry the type before the value. The one difference let
                    // through is a Null that became an empty text or the integer 0; a changed
                    // value, or a Null filled with anything else, fails.
                    EXPECT_TRUE(ca[cell] == QLatin1String("<null>")
                                && (cb[cell] == QLatin1String("QString:") || cb[cell] == QLatin1String("qlonglong:0")))
                        << qPrintable(a[line]) << "\n" << qPrintable(b[line]);
                }
            }
        }
    }
}

// Months A, B, C from version 0: B fails under a trigger; the program ends for
// the era master (stop and end) and the run stops for the 2022/06 prices (run
// handler). B equals its dump, A is migrated, C untouched.
TEST(OlderMigrationsRunTest, FailuresRollTheMonthBackUnderEitherMode)
{
    struct Case
    {
        const char *trigger;
        RunOutcome outcome;
    };
    // The first trigger blocks any update of the era master. The second waits for the new price
    // 125, because earlier migrations update the same table with other prices and would otherwise
    // run into it first.
    const Case cases[] = {
        {"CREATE TRIGGER [era_locked] BEFORE UPDATE ON [M_年号] BEGIN SELECT RAISE(ABORT, 'era locked'); END", RunOutcome::Ended},
        {"CREATE TRIGGER [price_locked] BEFORE UPDATE ON [M_マッサージ料金] WHEN NEW.[温罨料金]=125 "
         "BEGIN SELECT RAISE(ABORT, 'price locked'); END",
         RunOutcome::Stopped},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger);
        // The installation brings the month database of 2022/07 with it; the two months before it
        // are built below at an earlier layout.
        kb::test::TestInstall install(QDate(2022, 7, 1));
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        QFile::remove(install.versionIniPath());
        const QDate a(2022, 5, 1), b(2022, 6, 1), cMonth(2022, 7, 1);
        for (const QDate &m : {a, b}) {
            QDir().mkpath(install.monthFolder(m));
            kb::Database db;
            db.open(install.monthDbPath(m), kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
            test::createMonthBefore(db, m, QStringLiteral("MigrateBefore20220601"));
            // The trigger exists in the middle month alone, so the month before it can be migrated
            // and the one after it must not be reached.
            if (m == b)
                db.execScript(QString::fromUtf8(c.trigger));
        }
        // The dump of B is taken after the trigger was created. In the price case several
        // migrations have already run on B when it fails, so an equal dump afterwards means that
        // those were undone as well.
        const QString dumpB = test::logicalDump(install.monthDbPath(b));
        const QString dumpC = test::logicalDump(install.monthDbPath(cMonth));
        MessageService::reset();
        // The responder answers the error message in place of a user; without it the run would
        // have no one to press the button.
        MessageService::setScripted(true);
        MessageService::setResponder([](const MessageRequest &) { return MsgResult::Ok; });
        RunSettings s;
        s.installFolder = install.root();
        s.updaterFolder = install.root() + QStringLiteral("/no-update");
        EXPECT_EQ(runUpdate(s), c.outcome);
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
        // Both triggers raise a text that ends in locked. Finding it in the message shows that the
        // run failed at the trigger and that the database's own text reaches the user.
        EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("locked")));
        EXPECT_EQ(test::logicalDump(install.monthDbPath(b)), dumpB);
        EXPECT_EQ(test::logicalDump(install.monthDbPath(cMonth)), dumpC);
        kb::Database migrated;
        migrated.open(install.monthDbPath(a), kb::databasePassword());
        // The column 料金 belongs to the fee table before 2024/10. Its absence shows that A was
        // taken through that migration and stayed migrated although the run failed on B.
        EXPECT_FALSE(migrated.columnNames(QStringLiteral("M_マッサージ料金")).contains(QStringLiteral("料金")));
        // The message service is shared by the whole program, so the scripted answers are removed
        // before the next case or test.
        MessageService::reset();
    }
}

} // namespace
} // namespace kb::updater

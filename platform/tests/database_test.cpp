#include "platform/database.h"
#include "platform/dbfailure.h"
#include "platform/statementwatch.h"

#include <QDir>
#include <QTemporaryDir>

#include <optional>

#include <thread>

#include <gtest/gtest.h>

using namespace kb;

namespace {

TEST(Database, BoundValuesRoundTripInTheirStoredForms)
{
    Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE [T_値] (名前 TEXT, 金額 CURRENCY, 日付 DATE, 数 INTEGER)"));
    const QString tricky = QStringLiteral("O'Brien'); DROP TABLE T_値; --");
    db.exec(QStringLiteral("INSERT INTO [T_値] VALUES (?, ?, ?, ?)"), tricky, *Money::parse(QStringLiteral("1234.5678")),
            QDate(2024, 10, 1), 7);
    db.exec(QStringLiteral("INSERT INTO [T_値] VALUES (?, ?, ?, ?)"), QStringLiteral("整数"), Money::fromYen(4410),
            QDate(), nullptr);

    Statement st = db.prepare(QStringLiteral("SELECT 名前, 金額, 日付, 数, typeof(金額) FROM [T_値] ORDER BY rowid"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), tricky);
    EXPECT_EQ(st.money(1).toString(), QStringLiteral("1234.5678"));
    EXPECT_EQ(st.date(2), QDate(2024, 10, 1));
    EXPECT_EQ(st.text(QStringLiteral("日付")), QStringLiteral("2024-10-01"));
    EXPECT_EQ(st.integer(3), 7);
    EXPECT_EQ(st.columnDeclType(1), QStringLiteral("CURRENCY"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.money(1), Money::fromYen(4410));
    EXPECT_EQ(st.text(4), QStringLiteral("integer"));
    EXPECT_FALSE(st.date(2).isValid());
    EXPECT_TRUE(st.isNull(3));
    EXPECT_FALSE(st.step());
    EXPECT_THROW(st.text(QStringLiteral("無い列")), DbError);
}

// A column read by name is the first of that name, whatever the case, in a
// statement moved to another and in one prepared again after its table
// gained a column.
TEST(Database, AColumnByNameIsTheFirstOfThatName)
{
    Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE [T_a] (ID INTEGER, 名前 TEXT); CREATE TABLE [T_b] (ID INTEGER, 名前 TEXT);"
                                 "INSERT INTO [T_a] VALUES (1, 'a'); INSERT INTO [T_b] VALUES (1, 'b');"));
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [T_a] INNER JOIN [T_b] ON T_a.ID = T_b.ID"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(QStringLiteral("名前")), QStringLiteral("a"));
    EXPECT_EQ(st.columnIndex(QStringLiteral("id")), 0);
    EXPECT_EQ(st.columnIndex(QStringLiteral("無い列")), -1);
    Statement moved = std::move(st);
    EXPECT_EQ(moved.text(QStringLiteral("名前")), QStringLiteral("a"));

    Statement all = db.prepare(QStringLiteral("SELECT * FROM [T_a]"));
    ASSERT_TRUE(all.step());
    EXPECT_EQ(all.columnIndex(QStringLiteral("追加")), -1);
    all.reset();
    db.execScript(QStringLiteral("ALTER TABLE [T_a] ADD COLUMN 追加 TEXT DEFAULT 'x'"));
    ASSERT_TRUE(all.step());
    EXPECT_EQ(all.text(QStringLiteral("追加")), QStringLiteral("x"));
}

TEST(Database, TransactionRollsBackUnlessCommitted)
{
    Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    {
        WriteTransaction tx(db);
        db.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 0);
    {
        WriteTransaction tx(db);
        db.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        tx.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 1);
    EXPECT_FALSE(db.inTransaction());
}

// A transaction begun inside another of its kind joins it: its commit leaves
// the outer one open, its rollback undoes its own rows only, and the outer
// rollback all. A step (Savepoint) is such a part of a write.
TEST(Database, TransactionInsideAnotherJoinsIt)
{
    Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    const auto rows = [&] { return db.scalar(QStringLiteral("SELECT group_concat(v) FROM t"))->toString(); };
    {
        WriteTransaction outer(db);
        EXPECT_EQ(outer.kind(), TransactionKind::Write);
        db.exec(QStringLiteral("INSERT INTO t VALUES (1)"));
        {
            WriteTransaction kept(db);
            db.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
            kept.commit();
        }
        EXPECT_TRUE(db.inTransaction());
        {
            Savepoint dropped(db);
            db.exec(QStringLiteral("INSERT INTO t VALUES (3)"));
        }
        EXPECT_TRUE(outer.isOpen());
        EXPECT_EQ(rows(), QStringLiteral("1,2"));
        outer.commit();
        EXPECT_FALSE(outer.isOpen());
    }
    EXPECT_EQ(rows(), QStringLiteral("1,2"));
    {
        WriteTransaction outer(db);
        WriteTransaction inner(db);
        db.exec(QStringLiteral("INSERT INTO t VALUES (4)"));
        inner.commit();
    }
    EXPECT_EQ(rows(), QStringLiteral("1,2"));
    EXPECT_FALSE(db.inTransaction());
    {
        ReadTransaction outer(db);
        ReadTransaction inner(db);
        EXPECT_EQ(rows(), QStringLiteral("1,2"));
        inner.commit();
        EXPECT_TRUE(db.inTransaction());
    }
    EXPECT_FALSE(db.inTransaction());
}

// A transaction of another kind than the one open is refused at its start,
// and the one open goes on as it was: a write inside a read (which would take
// no lock), a read inside a write, anything inside a transaction no guard
// began, and a step with no write open around it (which would run and commit
// on its own).
TEST(Database, TransactionOfAnotherKindIsRefused)
{
    enum class Guard { Read, Write, Step };
    struct Case
    {
        const char *name;
        std::optional<Guard> outer; // none: a plain BEGIN
        std::optional<Guard> inner; // none: no outer transaction at all, a step alone
    };
    const Case cases[] = {
        {"write inside read", Guard::Read, Guard::Write},
        {"read inside write", Guard::Write, Guard::Read},
        {"write inside a plain BEGIN", std::nullopt, Guard::Write},
        {"read inside a plain BEGIN", std::nullopt, Guard::Read},
        {"step inside read", Guard::Read, Guard::Step},
        {"step inside a plain BEGIN", std::nullopt, Guard::Step},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.db"));
    {
        Database make;
        make.open(path, std::nullopt, Database::OpenMode::ReadWriteCreate);
        make.execScript(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    }
    const auto begin = [](Database &db, Guard guard) {
        switch (guard) {
        case Guard::Read: ReadTransaction(db).commit(); break;
        case Guard::Write: WriteTransaction(db).commit(); break;
        case Guard::Step: Savepoint(db).commit(); break;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Database db;
        db.open(path);
        std::optional<ReadTransaction> outerRead;
        std::optional<WriteTransaction> outerWrite;
        if (c.outer == Guard::Read)
            outerRead.emplace(db);
        else if (c.outer == Guard::Write)
            outerWrite.emplace(db);
        else
            db.execScript(QStringLiteral("BEGIN"));
        if (outerWrite)
            db.exec(QStringLiteral("INSERT INTO t VALUES (2)"));
        try {
            begin(db, *c.inner);
            ADD_FAILURE() << "joined";
        } catch (const DbError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("トランザクションは始められません。"))) << qPrintable(e.message());
        }
        EXPECT_TRUE(db.inTransaction());
        if (outerWrite) {
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 2);
            outerWrite->rollback();
        } else if (outerRead) {
            outerRead->commit();
        } else {
            db.execScript(QStringLiteral("ROLLBACK"));
        }
        EXPECT_FALSE(db.inTransaction());
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM t"))->toInt(), 1);
        // The connection begins either kind afresh; a step still needs a write around it.
        if (c.inner == Guard::Step) {
            EXPECT_THROW(begin(db, Guard::Step), DbError);
            EXPECT_FALSE(db.inTransaction());
        } else {
            begin(db, *c.inner);
        }
    }
}

// A sole connection's write is named as what it is, joins its own kind, and
// takes no lock of an attached file it does not touch: another program writes
// that file while it is open. A write of any other connection holds every
// attached file from its start.
TEST(Database, SoleConnectionsWriteLocksOnlyWhatItWrites)
{
    QTemporaryDir dir;
    const QString shared = dir.filePath(QStringLiteral("様式設定.mdb"));
    {
        Database make;
        make.open(shared, std::nullopt, Database::OpenMode::ReadWriteCreate);
        make.execScript(QStringLiteral("CREATE TABLE s (v INTEGER); INSERT INTO s VALUES (1);"));
    }
    for (const bool sole : {true, false}) {
        SCOPED_TRACE(sole ? "sole" : "shared");
        Database own;
        own.open(dir.filePath(sole ? QStringLiteral("own.mdb") : QStringLiteral("other.mdb")), std::nullopt,
                 Database::OpenMode::ReadWriteCreate);
        own.execScript(QStringLiteral("CREATE TABLE w (v INTEGER)"));
        own.setSoleConnection(sole);
        own.attach(shared, QStringLiteral("style"));
        WriteTransaction write(own);
        EXPECT_EQ(write.kind(), sole ? TransactionKind::SoleConnectionWrite : TransactionKind::Write);
        own.exec(QStringLiteral("INSERT INTO w VALUES (1)"));
        {
            WriteTransaction joined(own);
            own.exec(QStringLiteral("INSERT INTO w VALUES (2)"));
            joined.commit();
        }

        Database other;
        other.open(shared);
        setBusyWaitLimit(50);
        if (sole) {
            other.exec(QStringLiteral("UPDATE s SET v = 3"));
        } else {
            EXPECT_THROW(other.exec(QStringLiteral("UPDATE s SET v = 3")), DbError);
        }
        setBusyWaitLimit(BusyWaitLimitMs);
        write.commit();
        EXPECT_EQ(own.firstColumnTexts(QStringLiteral("SELECT v FROM w ORDER BY v")),
                  (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

        // What another program holds is named: for a sole connection the
        // shared file, never its own, which nobody else opens.
        other.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
        setBusyWaitLimit(50);
        try {
            own.firstColumnTexts(QStringLiteral("SELECT v FROM s"));
            ADD_FAILURE() << "a held file was read";
        } catch (const DbError &e) {
            const QString named = QDir::toNativeSeparators(sole ? shared : own.path());
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("ほかのプログラムがデータ（%1）").arg(named)))
                << qPrintable(e.message());
        }
        setBusyWaitLimit(BusyWaitLimitMs);
        other.execScript(QStringLiteral("ROLLBACK"));
    }
}

TEST(Database, EngineErrorsCarryTheEngineText)
{
    Database db;
    db.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    try {
        db.exec(QStringLiteral("INSERT INTO missing VALUES (1)"));
        FAIL() << "no error";
    } catch (const DbError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("no such table"))) << e.message().toStdString();
    }
    EXPECT_FALSE(db.scalar(QStringLiteral("SELECT 1 WHERE 0")).has_value());
}

// A watch looks in on a long statement as it runs and stops it when asked;
// only that stop counts as an interrupt, and nothing looks once it has gone.
TEST(Database, StatementWatchStopsALongStatementWhenAsked)
{
    QTemporaryDir dir;
    Database db;
    db.open(dir.filePath(QStringLiteral("watch.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    const QString counting = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<200000) SELECT COUNT(*) FROM n");
    int looks = 0;
    bool stop = false;
    {
        const StatementWatch watch({&db, nullptr}, 100, [&] { return ++looks >= 5 && stop; });
        try {
            db.execScript(QStringLiteral("SELECT * FROM [no such table]"));
            ADD_FAILURE() << "no error";
        } catch (const DbError &e) {
            EXPECT_FALSE(wasInterrupted(e)) << e.what();
        }
        EXPECT_EQ(db.scalar(counting)->toInt(), 200000);
        EXPECT_GT(looks, 5);
        looks = 0;
        stop = true;
        try {
            db.scalar(counting);
            ADD_FAILURE() << "the statement ran to its end";
        } catch (const DbError &e) {
            EXPECT_TRUE(wasInterrupted(e)) << e.what();
        }
        EXPECT_EQ(looks, 5);
    }
    looks = 0;
    EXPECT_EQ(db.scalar(counting)->toInt(), 200000);
    EXPECT_EQ(looks, 0);
}

TEST(Database, EncryptedFileNeedsItsPasswordAndReopensFromTheKeyCache)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ケルボラ.dat"));
    {
        Database db;
        db.open(path, QStringLiteral("Talvin"), Database::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE [M_管理] (月度 DATE); INSERT INTO [M_管理] VALUES ('2024-10-01');"));
    }
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray bytes = raw.readAll();
    // Neither the SQLite header nor the table's name can be read from the file.
    EXPECT_FALSE(bytes.contains("SQLite format 3"));
    EXPECT_FALSE(bytes.contains(QStringLiteral("M_管理").toUtf8()));

    Database wrong;
    EXPECT_FALSE(wrong.tryOpen(path, QStringLiteral("wrong")));
    EXPECT_FALSE(wrong.lastError().isEmpty());
    EXPECT_FALSE(wrong.isOpen());

    Database plain;
    EXPECT_FALSE(plain.tryOpen(path));

    // A copy of the month (as the roll-over makes) shares the salt and so the cached key.
    const QString copy = dir.filePath(QStringLiteral("copy.dat"));
    ASSERT_TRUE(QFile::copy(path, copy));
    for (const QString &p : {path, copy}) {
        Database db;
        db.open(p, QStringLiteral("Talvin"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT 月度 FROM [M_管理]"))->toString(), QStringLiteral("2024-10-01"));
    }
    Database::clearKeyCache();
    Database again;
    again.open(copy, QStringLiteral("Talvin"));
    EXPECT_TRUE(again.tableExists(QStringLiteral("M_管理")));
}

// A key remembered ahead in a worker thread is the one the opening uses: the
// file opens with it, a wrong password is still refused, and files without a
// salt (plain, empty, missing) remember nothing.
TEST(Database, KeyRememberedAheadInAWorkerOpensTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ケルボラ.dat"));
    const QString plainPath = dir.filePath(QStringLiteral("plain.db"));
    for (const auto &[file, password] : {std::pair{path, std::optional(QStringLiteral("Talvin"))},
                                         std::pair{plainPath, std::optional<QString>()}}) {
        Database db;
        db.open(file, password, Database::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE [M_管理] (月度 DATE);"));
    }
    const QString emptyPath = dir.filePath(QStringLiteral("empty.dat"));
    QFile(emptyPath).open(QIODevice::WriteOnly);
    Database::clearKeyCache();

    std::thread worker([&] {
        for (const QString &p : {path, plainPath, emptyPath, dir.filePath(QStringLiteral("missing.dat"))})
            Database::rememberKey(p, QStringLiteral("Talvin"));
    });
    worker.join();
    EXPECT_TRUE(Database::keyRemembered(path, QStringLiteral("Talvin")));
    EXPECT_FALSE(Database::keyRemembered(path, QStringLiteral("wrong")));
    for (const QString &p : {plainPath, emptyPath, dir.filePath(QStringLiteral("missing.dat"))})
        EXPECT_FALSE(Database::keyRemembered(p, QStringLiteral("Talvin"))) << p.toStdString();

    Database db;
    db.open(path, QStringLiteral("Talvin"));
    EXPECT_TRUE(db.tableExists(QStringLiteral("M_管理")));
    Database wrong;
    EXPECT_FALSE(wrong.tryOpen(path, QStringLiteral("wrong")));
}

TEST(Database, MissingFileIsAnErrorUnlessCreating)
{
    QTemporaryDir dir;
    Database db;
    EXPECT_FALSE(db.tryOpen(dir.filePath(QStringLiteral("none.dat")), QStringLiteral("Talvin")));
    EXPECT_TRUE(db.lastError().contains(QStringLiteral("none.dat")));
}

TEST(Database, AttachesAPlainFileBesideAnEncryptedOne)
{
    QTemporaryDir dir;
    const QString postal = dir.filePath(QStringLiteral("郵便番号.mdb"));
    {
        Database p;
        p.open(postal, std::nullopt, Database::OpenMode::ReadWriteCreate);
        p.execScript(QStringLiteral("CREATE TABLE [M_郵便番号] (郵便番号 TEXT); INSERT INTO [M_郵便番号] VALUES ('100-0001');"));
    }
    Database work;
    work.open(dir.filePath(QStringLiteral("Work.mdb")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    work.attach(postal, QStringLiteral("postal"));
    EXPECT_EQ(work.scalar(QStringLiteral("SELECT 郵便番号 FROM [M_郵便番号]"))->toString(), QStringLiteral("100-0001"));
    EXPECT_EQ(work.columnNames(QStringLiteral("M_郵便番号"), QStringLiteral("postal")), QStringList{QStringLiteral("郵便番号")});
}

TEST(StoredForms, DatesParseBothSeparatorsAndRejectNonDates)
{
    EXPECT_EQ(dateFromStored(QStringLiteral("2024/09/30")), QDate(2024, 9, 30));
    EXPECT_EQ(dateFromStored(QStringLiteral("2024-09-30 00:00:00")), QDate(2024, 9, 30));
    EXPECT_FALSE(dateFromStored(QStringLiteral("2023-02-30")).isValid());
    EXPECT_FALSE(dateFromStored(QStringLiteral("")).isValid());
    EXPECT_EQ(dateToStored(QDate(2019, 5, 1)), QStringLiteral("2019-05-01"));
}

} // namespace

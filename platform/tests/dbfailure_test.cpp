// What the user is told when another program holds a database, or when the
// file is damaged, and the wait shown meanwhile.
#include "platform/database.h"
#include "platform/dbfailure.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace kb;

class DbFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("ケルボラ.dat"));
        Database db;
        db.open(path, QStringLiteral("Talvin"), Database::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
        // Enough rows that a cut file loses pages of the table.
        db.execScript(QStringLiteral("CREATE TABLE big (v TEXT);"));
        WriteTransaction tx(db);
        for (int i = 0; i < 200; ++i)
            db.exec(QStringLiteral("INSERT INTO big VALUES (?)"), QString(100, QChar(u'あ' + i % 50)));
        tx.commit();
    }
    void TearDown() override
    {
        setBusyWaitLimit(BusyWaitLimitMs);
        setBusyWaitHook({});
        QCoreApplication::processEvents();
    }

    // Another program in the middle of writing the file.
    void holdTheFile(Database &other)
    {
        other.open(path, QStringLiteral("Talvin"));
        other.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
    }

    QTemporaryDir dir;
    QString path;
};

TEST_F(DbFailureTest, HeldFileIsWaitedForThenSaidInJapanese)
{
    Database db;
    db.open(path, QStringLiteral("Talvin"));
    Database other;
    holdTheFile(other);

    setBusyWaitLimit(100);
    int looks = 0;
    setBusyWaitHook([&] { ++looks; });
    try {
        db.exec(QStringLiteral("UPDATE t SET v = 2"));
        FAIL() << "a held file was written";
    } catch (const DbError &e) {
        EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Busy);
        // Said in Japanese alone: the engine's English stays out of the box.
        EXPECT_EQ(e.message(), QStringLiteral("ほかのプログラムがデータ（%1）を使用しているため、処理できませんでした。\r\n"
                                              "しばらく待ってから、もう一度実行してください。")
                                   .arg(QDir::toNativeSeparators(path)));
        EXPECT_EQ(e.engineText(), QStringLiteral("database is locked"));
    }
    EXPECT_GT(looks, 1);

    // A file let go during the wait is written without a word.
    setBusyWaitLimit(5000);
    setBusyWaitHook([&] {
        if (other.inTransaction())
            other.execScript(QStringLiteral("COMMIT"));
    });
    db.exec(QStringLiteral("UPDATE t SET v = 3"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT v FROM t"))->toInt(), 3);
}

// Another program holds the file for the whole wait. The waiting program
// takes no events: nothing typed, no timer and no queued call runs in the
// middle of the statement. What it shows meanwhile is its view's: the view
// hears of the wait's beginning with the files waited for, of each later
// look, and of its end once the statement has returned, before its failure
// is said with the same message as ever.
TEST_F(DbFailureTest, WaitTakesNoEventsAndTellsItsViewWhatItWaitsFor)
{
    const QString work = dir.filePath(QStringLiteral("Work.mdb"));
    {
        Database make;
        make.open(work, std::nullopt, Database::OpenMode::ReadWriteCreate);
        make.execScript(QStringLiteral("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1);"));
    }
    Database db;
    db.open(work);
    QProcess holder;
    holder.start(QStringLiteral(LOCK_HOLDER), {work, QStringLiteral("write")});
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held"));

    QWidget window;
    auto *typed = new QLineEdit(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    typed->setFocus();
    QCoreApplication::processEvents();

    bool queuedRan = false;
    QMetaObject::invokeMethod(&window, [&] { queuedRan = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &window, [&] { queuedRan = true; });
    QCoreApplication::postEvent(typed, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a")));

    QStringList heard;
    int ticks = 0;
    setBusyWaitView({[&](const QString &waitedFor) { heard << QStringLiteral("begin ") + waitedFor; },
                     [&] { ++ticks; }, [&] { heard << QStringLiteral("end"); }});
    setBusyWaitLimit(300);
    bool tookEvents = false;
    setBusyWaitHook([&] { tookEvents = tookEvents || queuedRan || !typed->text().isEmpty(); });
    try {
        db.exec(QStringLiteral("UPDATE t SET v = 2"));
        FAIL() << "a held file was written";
    } catch (const DbError &e) {
        EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Busy);
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("ほかのプログラムがデータ（%1）を使用しているため").arg(QDir::toNativeSeparators(work))));
        EXPECT_EQ(heard, QStringList({QStringLiteral("begin ") + work, QStringLiteral("end")}));
    }
    EXPECT_GT(ticks, 5);
    EXPECT_FALSE(tookEvents);
    EXPECT_FALSE(queuedRan);

    // A statement that does not wait shows nothing.
    heard.clear();
    Database other;
    other.open(dir.filePath(QStringLiteral("other.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    other.execScript(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    EXPECT_TRUE(heard.isEmpty());
    setBusyWaitView({});

    // The events of the wait come after it, in their order.
    QCoreApplication::processEvents();
    EXPECT_TRUE(queuedRan);
    EXPECT_EQ(typed->text(), QStringLiteral("a"));
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
    EXPECT_EQ(holder.exitCode(), 0);
}

// The limit is time on the clock: on a loaded machine, where each look at
// the lock takes longer than its pause, the wait still ends at the limit. A
// transaction's start waits as a statement does.
TEST_F(DbFailureTest, TheWaitEndsAtTheLimitOnTheClock)
{
    Database db;
    db.open(path, QStringLiteral("Talvin"));
    Database other;
    holdTheFile(other);
    setBusyWaitLimit(300);
    setBusyWaitHook([] { QThread::msleep(40); });
    QElapsedTimer clock;
    clock.start();
    try {
        WriteTransaction tx(db);
        FAIL() << "a held file was written";
    } catch (const DbError &e) {
        EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Busy);
    }
    // Counted in looks (10 ms each) it would have waited 30 looks of 50 ms.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 1200);
}

TEST_F(DbFailureTest, DamagedFilesNameTheFileAndWhatToDo)
{
    // Cut short: the pages of the table are gone.
    QFile file(path);
    ASSERT_TRUE(file.resize(file.size() / 2));
    try {
        Database db;
        db.open(path, QStringLiteral("Talvin"));
        db.firstColumnTexts(QStringLiteral("SELECT v FROM big"));
        FAIL() << "a cut file read whole";
    } catch (const DbError &e) {
        EXPECT_NE(engineFailureKind(e.code()), EngineFailure::Other) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("ケルボラ.dat"))) << qPrintable(e.message());
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("バックアップからファイルを戻してください。")))
            << qPrintable(e.message());
    }

    // Damaged in the middle, the length kept: SQLCipher finds the pages that
    // fail their check when they are read.
    const QByteArray whole = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    for (const qint64 offset : {whole.size() / 2, whole.size() / 3 + 100, whole.size() * 3 / 4}) {
        SCOPED_TRACE(offset);
        QByteArray damaged = whole;
        QRandomGenerator random{quint32(offset)}; // the same damage every run
        for (int i = 0; i < 64; ++i)
            damaged[offset + i] = char(random.bounded(256));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        try {
            Database db;
            db.open(path, QStringLiteral("Talvin"));
            db.firstColumnTexts(QStringLiteral("SELECT v FROM big"));
            FAIL() << "a damaged file read whole";
        } catch (const DbError &e) {
            EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Damaged) << qPrintable(e.message());
            EXPECT_EQ(e.message(), QStringLiteral("データベースファイル（%1）が壊れています。\r\n"
                                                  "バックアップからファイルを戻してください。")
                                       .arg(QDir::toNativeSeparators(path)));
            EXPECT_FALSE(e.engineText().isEmpty());
        }
    }

    // Not a database at all.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(4096, 'x'));
    file.close();
    Database db;
    EXPECT_FALSE(db.tryOpen(path, QStringLiteral("Talvin")));
    EXPECT_TRUE(db.lastError().startsWith(QStringLiteral("ファイル（"))) << qPrintable(db.lastError());
    EXPECT_TRUE(db.lastError().endsWith(QStringLiteral("バックアップからファイルを戻してください。")))
        << qPrintable(db.lastError());

    // Failures the user cannot mend keep the engine's text alone.
    Database memory;
    memory.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
    try {
        memory.exec(QStringLiteral("INSERT INTO missing VALUES (1)"));
        FAIL();
    } catch (const DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("no such table: missing"));
    }
}

// A full disk and a file that may not be written, as the engine meets them.
TEST_F(DbFailureTest, FullAndReadOnlyFilesAreSaidInJapanese)
{
    const QString file = QDir::toNativeSeparators(path);
    {
        Database db;
        db.open(path, QStringLiteral("Talvin"));
        // The file may grow no further: the engine's own "full".
        db.execScript(QStringLiteral("PRAGMA max_page_count = %1").arg(db.scalar(QStringLiteral("PRAGMA page_count"))->toInt()));
        try {
            db.exec(QStringLiteral("INSERT INTO big SELECT v FROM big"));
            FAIL() << "a full file grew";
        } catch (const DbError &e) {
            EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Full);
            EXPECT_EQ(e.message(), QStringLiteral("ディスクの空き容量が足りないため、データ（%1）に書き込めませんでした。\r\n"
                                                  "不要なファイルを削除して空き容量を増やしてから、もう一度実行してください。")
                                       .arg(file));
        }
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT count(*) FROM big"))->toInt(), 200);
    }
    Database db;
    db.open(path, QStringLiteral("Talvin"), Database::OpenMode::ReadOnly);
    try {
        db.exec(QStringLiteral("UPDATE t SET v = 2"));
        FAIL() << "a read-only file was written";
    } catch (const DbError &e) {
        EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::ReadOnly);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("データ（%1）に書き込めません。").arg(file))) << qPrintable(e.message());
        EXPECT_EQ(e.engineText(), QStringLiteral("attempt to write a readonly database"));
    }
}

// A connection reads attached files too (the work database reaches the postal
// and form-style masters so): the damaged one is the one named.
TEST_F(DbFailureTest, DamagedAttachedFileIsTheOneNamed)
{
    const QString work = dir.filePath(QStringLiteral("Work.mdb"));
    const QString postal = dir.filePath(QStringLiteral("郵便番号.mdb"));
    {
        Database master;
        master.open(postal, std::nullopt, Database::OpenMode::ReadWriteCreate);
        master.execScript(QStringLiteral("CREATE TABLE [M_郵便番号] ([郵便番号] TEXT, [住所] TEXT);"));
        WriteTransaction tx(master);
        for (int i = 0; i < 300; ++i)
            master.exec(QStringLiteral("INSERT INTO [M_郵便番号] VALUES (?, ?)"), QString::number(7900000 + i),
                        QStringLiteral("岬野県岬野市本町%1丁目").arg(i));
        tx.commit();
    }
    QFile file(postal);
    ASSERT_GT(file.size(), 4 * 4096);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(3 * 4096));
    file.write(QByteArray(4096, '\x5a'));
    file.close();

    Database db;
    db.open(work, std::nullopt, Database::OpenMode::ReadWriteCreate);
    db.execScript(QStringLiteral("CREATE TABLE [W_一覧] (v TEXT);"));
    db.attach(postal, QStringLiteral("postal"));
    try {
        db.firstColumnTexts(QStringLiteral("SELECT [住所] FROM [M_郵便番号]"));
        FAIL() << "a damaged master read whole";
    } catch (const DbError &e) {
        EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Damaged) << qPrintable(e.message());
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("データベースファイル（%1）が壊れています。").arg(QDir::toNativeSeparators(postal))))
            << qPrintable(e.message());
    }
    // The work database itself still reads.
    EXPECT_EQ(db.firstColumnTexts(QStringLiteral("SELECT v FROM [W_一覧]")), QStringList());
}

// A file deleted, or replaced by another, while a connection holds it open:
// the connection still reads the file it opened, and a write to it is refused
// with a Japanese cause naming that file (the main one or an attached one).
TEST_F(DbFailureTest, FileReplacedUnderTheConnectionIsSaidInJapanese)
{
    const QString work = dir.filePath(QStringLiteral("Work.mdb"));
    const QString style = dir.filePath(QStringLiteral("様式設定.mdb"));
    const QString copy = dir.filePath(QStringLiteral("ZWork.mdb"));
    struct Case
    {
        const char *name;
        QString file;
        bool replace; // false: deleted only
        const char *write;
    };
    const Case cases[] = {
        {"work database replaced", work, true, "INSERT INTO [W_一覧] VALUES ('x')"},
        {"work database deleted", work, false, "INSERT INTO [W_一覧] VALUES ('x')"},
        {"attached database replaced", style, true, "UPDATE [M_様式設定] SET v=2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(work);
        QFile::remove(style);
        Database db;
        db.open(work, std::nullopt, Database::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE [W_一覧] (v TEXT); INSERT INTO [W_一覧] VALUES ('kept');"));
        {
            Database master;
            master.open(style, std::nullopt, Database::OpenMode::ReadWriteCreate);
            master.execScript(QStringLiteral("CREATE TABLE [M_様式設定] (v INTEGER); INSERT INTO [M_様式設定] VALUES (1);"));
        }
        db.attach(style, QStringLiteral("formstyle"));

        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(c.file, copy));
        ASSERT_TRUE(QFile::remove(c.file));
        if (c.replace) {
            ASSERT_TRUE(QFile::copy(copy, c.file));
        }

        EXPECT_EQ(db.firstColumnTexts(QStringLiteral("SELECT v FROM [W_一覧]")), QStringList{QStringLiteral("kept")});
        try {
            db.exec(QString::fromUtf8(c.write));
            ADD_FAILURE() << "a write reached a file no longer in its place";
        } catch (const DbError &e) {
            EXPECT_EQ(engineFailureKind(e.code()), EngineFailure::Replaced) << qPrintable(e.message());
            EXPECT_TRUE(e.message().startsWith(
                QStringLiteral("ファイル（%1）が、このプログラムの使用中に削除されたか、別のファイルに置き換えられました。")
                    .arg(QDir::toNativeSeparators(c.file))))
                << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QStringLiteral("このプログラムを終了してから、もう一度起動してください。")));
        }
    }
}

// The failures a user can act on are said in Japanese alone, naming the file;
// the engine's text is kept beside for the record and shown only where
// nothing better is known. SQLCipher reports a page that fails its check as
// SQLITE_ERROR without a text of its own, and a schema read from such a page
// as a malformed schema: both are damage, as SQLITE_CORRUPT is.
TEST(EngineFailureKind, FailuresTheUserCanActOnAreSaidInJapanese)
{
    struct Case
    {
        int code;
        QString text;
        EngineFailure kind;
    };
    const Case cases[] = {
        {SQLITE_FULL, QStringLiteral("database or disk is full"), EngineFailure::Full},
        {SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"), EngineFailure::ReadOnly},
        {SQLITE_IOERR, QStringLiteral("disk I/O error"), EngineFailure::DiskError},
        {SQLITE_CANTOPEN, QStringLiteral("unable to open database file"), EngineFailure::CannotOpen},
        {SQLITE_ERROR, engineCodeText(SQLITE_ERROR), EngineFailure::Damaged},
        {SQLITE_ERROR, QStringLiteral("malformed database schema (Q_一括出力) - near \">=\": syntax error"),
         EngineFailure::Damaged},
        {SQLITE_CORRUPT, QStringLiteral("database disk image is malformed"), EngineFailure::Damaged},
        {SQLITE_NOTADB, QStringLiteral("file is encrypted or is not a database"), EngineFailure::NotADatabase},
        {SQLITE_BUSY, QStringLiteral("database is locked"), EngineFailure::Busy},
        {SQLITE_ERROR, QStringLiteral("no such table: missing"), EngineFailure::Other},
        {SQLITE_ERROR, QStringLiteral("near \"SELEC\": syntax error"), EngineFailure::Other},
        {SQLITE_CONSTRAINT, QStringLiteral("UNIQUE constraint failed: t.v"), EngineFailure::Other},
    };
    const QString path = QStringLiteral("/data/202410/ケルボラ.dat");
    for (const Case &c : cases) {
        SCOPED_TRACE(qPrintable(c.text));
        EXPECT_EQ(engineFailureKind(c.code, c.text), c.kind);
        const DbError e = engineError(c.code, c.text, path);
        EXPECT_EQ(engineFailureKind(e.code()), c.kind); // the kind survives in the code alone
        EXPECT_EQ(e.engineText(), c.text);
        if (c.kind == EngineFailure::Other) {
            EXPECT_EQ(e.message(), c.text);
        } else {
            EXPECT_TRUE(e.message().contains(QDir::toNativeSeparators(path))) << qPrintable(e.message());
            // Japanese throughout: no word of the engine's English.
            QString words = e.message();
            words.remove(QDir::toNativeSeparators(path));
            EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << qPrintable(e.message());
        }
    }
}

} // namespace

/*
 * Exercises opening the month and work databases, reading the control row and choosing the current
 * institution, all on files built in temporary folders. The control row holds the institution's
 * ID, and the view joins on it, so changing that one value changes what every connection reads
 * from the view. Several tests open a second connection to stand for another running program.
 * Failures are checked by their message, which should name the file, while the engine's own text
 * stays apart. The busy wait limit outlives a single connection, so tests that shorten it put it
 * back.
 */
#include "common/monthdb.h"

#include "common/apppaths.h"
#include "platform/dbfailure.h"
#include "platform/installsettings.h"
#include "platform/messageservice.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Gives each test a fresh install folder with one month, 202403, and a settings folder of its own,
// so no test sees what another wrote.
class MonthDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A temporary folder that could not be made has an unusable path, and everything below
        // would then work in the wrong place.
        ASSERT_TRUE(m_install.isValid());
        ASSERT_TRUE(m_settings.isValid());
        // Keep the system settings of the test away from the user's own.
        for (auto scope : {QSettings::UserScope, QSettings::SystemScope}) {
            // Both formats and both scopes are redirected, because a setting written by a test
            // would otherwise stay on the machine and change later runs.
            QSettings::setPath(QSettings::NativeFormat, scope, m_settings.path());
            QSettings::setPath(QSettings::IniFormat, scope, m_settings.path());
        }
        QDir root(m_install.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("Exe")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("Data/202403")));
        // The month path is derived from the application paths, so these have to be set before the
        // database is created.
        kb::setApplicationPaths(m_install.path());
        createMonthDatabase(kb::monthDatabasePath(QStringLiteral("202403")), QStringLiteral("Talvin"));
        kb::MessageService::reset();
        kb::MessageService::setScripted(true);
    }

    // Builds a month with one control row, pointing at institution 1, and two institutions. The
    // inner join on 機関ID makes the view show just the institution the control row names, or no row
    // when that ID does not exist.
    static void createMonthDatabase(const QString &path, const QString &password)
    {
        kb::Database db;
        db.open(path, password, kb::Database::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral(
            "CREATE TABLE [M_管理] ([機関ID] INTEGER, [月度] DATE, [最大距離] INTEGER, [県番号] TEXT,"
            " [会社名1] TEXT, [会社名2] TEXT, [年号ｺｰﾄﾞ] INTEGER, [往療基準距離] INTEGER,"
            " [往療料印刷FLG] INTEGER, [施術報告書交付料] CURRENCY, [特別会費率] SINGLE);"
            "INSERT INTO [M_管理] VALUES (1, '2024-03-01', 16, '38', '岬野療術連盟', '', 5, 16, 0, 480, 2.5);"
            "CREATE TABLE [M_機関] ([機関ID] INTEGER, [施術者名] TEXT, [施術所名] TEXT);"
            "INSERT INTO [M_機関] VALUES (1, '山田太郎', '山田治療院');"
            "INSERT INTO [M_機関] VALUES (2, '鈴木花子', '鈴木はり院');"
            "CREATE VIEW [Q_施術者] AS SELECT M_機関.*, M_管理.月度, M_管理.最大距離, M_管理.県番号,"
            " M_管理.会社名1, M_管理.会社名2, M_管理.年号ｺｰﾄﾞ, M_管理.往療基準距離, M_管理.往療料印刷FLG,"
            " M_管理.施術報告書交付料, M_管理.特別会費率"
            " FROM M_管理 INNER JOIN M_機関 ON M_管理.機関ID = M_機関.機関ID;"));
    }

    // Holds the Exe and Data folders; QTemporaryDir removes them when the fixture is destroyed.
    QTemporaryDir m_install;
    QTemporaryDir m_settings;
};

TEST_F(MonthDbTest, PasswordDefaultsAndSetting)
{
    // Nothing has been written yet, so this is the built-in default; once the setting exists it
    // takes precedence.
    EXPECT_EQ(kb::databasePassword(), QStringLiteral("Talvin"));
    ASSERT_TRUE(kb::writeSystemSetting(QStringLiteral("DatabasePassword"), QStringLiteral("Other")));
    EXPECT_EQ(kb::databasePassword(), QStringLiteral("Other"));
}

TEST_F(MonthDbTest, OpensTheMonthAndReadsTheControlRow)
{
    // Only the year and month of the date count: 1 March 2024 gives the folder 202403, the same as
    // the text form used below.
    EXPECT_EQ(kb::monthDatabasePath(QDate(2024, 3, 1)), m_install.path() + QStringLiteral("/Data/202403/ケルボラ.dat"));
    kb::Database db;
    kb::openMonthDatabase(db, QStringLiteral("202403"));
    const auto row = kb::readControlRow(db);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->機関ID, 1);
    EXPECT_EQ(row->月度, QDate(2024, 3, 1));
    EXPECT_EQ(row->最大距離, 16);
    EXPECT_EQ(row->県番号, QStringLiteral("38"));
    EXPECT_EQ(row->年号ｺｰﾄﾞ, 5);
    // The amount is compared as Money, so 480 in the currency column has to read as exactly 480
    // yen.
    EXPECT_EQ(row->施術報告書交付料, kb::Money::fromYen(480));
    EXPECT_FLOAT_EQ(row->特別会費率, 2.5f);

    // With the table still there but its row gone, the result is an empty optional and not an
    // exception.
    db.execScript(QStringLiteral("DELETE FROM [M_管理]"));
    EXPECT_FALSE(kb::readControlRow(db).has_value());
}

TEST_F(MonthDbTest, OpenFailuresAreClear)
{
    kb::Database db;
    try {
        // SetUp made only 202403, so this month has neither folder nor file. FAIL() returns from
        // the test if the open succeeds.
        kb::openMonthDatabase(db, QStringLiteral("202404"));
        FAIL() << "a month without its file opened";
    } catch (const kb::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("月度データベースが見つかりません。"))) << e.message().toStdString();
    }
    // The text becomes part of a path, so one that is not a month has to be refused, including one
    // that climbs out of the data folder.
    EXPECT_THROW(kb::openMonthDatabase(db, QStringLiteral("../../x")), kb::DbError);
    EXPECT_THROW(kb::openMonthDatabase(db, QStringLiteral("NG")), kb::DbError);

    const QString secret = QStringLiteral("Wr0ngSecret");
    // The file keeps the password it was created with; only the setting changes, so the next open
    // uses the wrong key.
    ASSERT_TRUE(kb::writeSystemSetting(QStringLiteral("DatabasePassword"), secret));
    try {
        kb::openMonthDatabase(db, QStringLiteral("202403"));
        FAIL() << "a wrong password opened the month";
    } catch (const kb::DbError &e) {
        // The cause names the file and the setting to check, never a password.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("月度データベース（"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("202403")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("（DatabasePassword）")));
        EXPECT_FALSE(e.message().contains(QStringLiteral("file is encrypted or is not a database")));
        // The engine's text is still available to the caller through its own accessor, although
        // the message leaves it out.
        EXPECT_EQ(e.engineText(), QStringLiteral("file is encrypted or is not a database"));
        EXPECT_FALSE(e.message().contains(secret));
        EXPECT_FALSE(e.message().contains(QStringLiteral("Talvin")));
    }
    // One Database object went through all the failed opens, and none may leave it half open.
    EXPECT_FALSE(db.isOpen());
}

// A damaged month or work database is said in Japanese, naming the file and
// what to do, without the engine's English text.
TEST_F(MonthDbTest, DamagedFilesAreSaidInJapanese)
{
    const QString month = kb::monthDatabasePath(QStringLiteral("202403"));
    // The intact bytes are kept in memory, because each case overwrites the file and the second is
    // cut from the original.
    const QByteArray whole = [&] {
        QFile f(month);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    // An unreadable file would give no bytes, and the cut case would then test an empty file
    // instead of a damaged one.
    ASSERT_FALSE(whole.isEmpty());
    struct Case
    {
        const char *name;
        QByteArray content;
        QString start;   // the message starts so
        QString engine;  // the engine's text, kept out of the message ("" for none)
    };
    // The first case fills 4096 bytes with a letter, so there is no valid content at all. The
    // second keeps the first half of a real file; its empty start and engine text leave those two
    // points unchecked, since every text starts with an empty one.
    const Case cases[] = {
        {"not a database", QByteArray(4096, 'x'), QStringLiteral("月度データベース（"),
         QStringLiteral("file is encrypted or is not a database")},
        {"cut short", whole.left(whole.size() / 2), QString(), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the file, and so flushes it, before the database opens it.
            QFile f(month);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        try {
            // Damage may show only when a page is read, so opening, the control row and a table
            // read all stand in the same try block.
            kb::Database db;
            kb::openMonthDatabase(db, QStringLiteral("202403"));
            kb::readControlRow(db);
            db.firstColumnTexts(QStringLiteral("SELECT [施術者名] FROM [M_機関]"));
            FAIL() << "the damaged month read";
        } catch (const kb::DbError &e) {
            const QString text = e.message();
            EXPECT_TRUE(text.contains(QStringLiteral("ケルボラ.dat"))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("バックアップからファイルを戻してください。"))) << qPrintable(text);
            EXPECT_TRUE(text.startsWith(c.start)) << qPrintable(text);
            EXPECT_FALSE(text.contains(QStringLiteral("no such table"))) << qPrintable(text);
            if (!c.engine.isEmpty()) {
                EXPECT_FALSE(text.contains(c.engine)) << qPrintable(text);
                EXPECT_EQ(e.engineText(), c.engine);
            }
            EXPECT_FALSE(text.contains(QStringLiteral("Talvin")));
        }
    }
    QFile empty(month);
    // Resizing by name works without opening the file. Zero bytes need a case of their own,
    // because SQLite takes an empty file for a new database and would open it.
    ASSERT_TRUE(empty.resize(0));
    try {
        kb::Database db;
        kb::openMonthDatabase(db, QStringLiteral("202403"));
        FAIL();
    } catch (const kb::DbError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("月度データベース（%1）が空です（0バイト）。\r\n"
                                              "バックアップからファイルを戻してください。")
                                   .arg(QDir::toNativeSeparators(month)));
    }
    EXPECT_EQ(QFileInfo(month).size(), 0); // nothing was written into it
}

TEST_F(MonthDbTest, SelectingTheInstitution)
{
    kb::Database db;
    kb::openMonthDatabase(db, QStringLiteral("202403"));
    // The call writes the ID into the control row and returns the view's row, which carries the
    // institution's columns together with those of the month.
    const auto second = kb::selectCurrentInstitution(db, 2);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->value(QStringLiteral("施術者名")).toString(), QStringLiteral("鈴木花子"));
    EXPECT_EQ(second->value(QStringLiteral("月度")).toString(), QStringLiteral("2024-03-01"));
    EXPECT_EQ(kb::readControlRow(db)->機関ID, 2);

    // An ID that names no institution leaves the view empty.
    EXPECT_FALSE(kb::selectCurrentInstitution(db, 99).has_value());
    // The unknown ID is stored all the same: the empty result reports the missing institution but
    // does not restore the previous one.
    EXPECT_EQ(kb::readControlRow(db)->機関ID, 99);
}

// A program that starts while another holds the month's write lock (a tally,
// a roll-over) starts at once when its institution is already the current one;
// only a change of institution has to wait for the lock.
TEST_F(MonthDbTest, SelectingTheCurrentInstitutionWritesNothing)
{
    // Makes institution 2 the current one, so that selecting it again below has nothing to change.
    kb::Database first;
    kb::openMonthDatabase(first, QStringLiteral("202403"));
    ASSERT_TRUE(kb::selectCurrentInstitution(first, 2).has_value());

    kb::Database writer;
    kb::openMonthDatabase(writer, QStringLiteral("202403"));
    kb::WriteTransaction held(writer);
    // Setting a column to itself changes no data, but it is a write and so makes this connection
    // take the lock.
    writer.exec(QStringLiteral("UPDATE [M_機関] SET [施術者名]=[施術者名]"));
    // A short limit makes the refused change fail quickly instead of waiting out the normal one.
    kb::setBusyWaitLimit(50);
    kb::Database starting;
    kb::openMonthDatabase(starting, QStringLiteral("202403"));
    std::optional<QVariantMap> same;
    // Institution 2 is already current, so the call only reads, and reading is possible beside the
    // other connection's uncommitted write.
    EXPECT_NO_THROW(same = kb::selectCurrentInstitution(starting, 2));
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->value(QStringLiteral("施術者名")).toString(), QStringLiteral("鈴木花子"));
    try {
        // Institution 1 differs from the stored 2, so this call has to write and meets the held
        // lock.
        kb::selectCurrentInstitution(starting, 1);
        ADD_FAILURE() << "a change of institution wrote beside another program's write";
    } catch (const kb::DbError &e) {
        EXPECT_EQ(kb::engineFailureKind(e.code()), kb::EngineFailure::Busy) << qPrintable(e.message());
    }
    // Later tests in the same process share the limit, so it goes back before the lock is
    // released.
    kb::setBusyWaitLimit(5000);
    held.rollback();

    // Once the lock is free the change is written.
    ASSERT_TRUE(kb::selectCurrentInstitution(starting, 1).has_value());
    // The first connection reads 1 although it selected 2 itself, because the choice lives in the
    // file and not in the connection.
    EXPECT_EQ(kb::readControlRow(first)->機関ID, 1);
}

TEST_F(MonthDbTest, TheLastStartedProgramDecidesTheViews)
{
    kb::Database first, second;
    kb::openMonthDatabase(first, QStringLiteral("202403"));
    // The returned map holds values and not a live query, so a later change of the control row
    // cannot reach it.
    const auto copied = kb::selectCurrentInstitution(first, 1);
    ASSERT_TRUE(copied.has_value());

    kb::openMonthDatabase(second, QStringLiteral("202403"));
    ASSERT_TRUE(kb::selectCurrentInstitution(second, 2).has_value());

    // The first program keeps what it copied; its view reads follow the second.
    EXPECT_EQ(copied->value(QStringLiteral("施術者名")).toString(), QStringLiteral("山田太郎"));
    EXPECT_EQ(first.scalar(QStringLiteral("SELECT 施術者名 FROM [Q_施術者]"))->toString(), QStringLiteral("鈴木花子"));
}

TEST_F(MonthDbTest, WorkDatabaseReachesItsLinkedTables)
{
    const QString exe = m_install.path() + QStringLiteral("/Exe/");
    {
        // The three files are made in a block of their own, so their connections are closed before
        // openWorkDatabase() opens the files.
        kb::Database work, postal, style;
        work.open(exe + QStringLiteral("Work.mdb"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        work.execScript(QStringLiteral("CREATE TABLE [W_往療] (行 INTEGER);"));
        postal.open(exe + QStringLiteral("郵便番号.mdb"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        postal.execScript(QStringLiteral("CREATE TABLE [M_郵便番号] ([郵便番号] TEXT, [住所] TEXT);"
                                         "INSERT INTO [M_郵便番号] VALUES ('790-0001', '岬野県岬野市一番町');"));
        style.open(exe + QStringLiteral("様式設定.mdb"), std::nullopt, kb::Database::OpenMode::ReadWriteCreate);
        style.execScript(QStringLiteral("CREATE TABLE [M_様式設定] ([ID] INTEGER, [領収書] INTEGER);"
                                        "INSERT INTO [M_様式設定] VALUES (0, 1);"));
    }
    kb::Database db;
    kb::openWorkDatabase(db);
    // The table lives in another file, yet the query names it without a schema, as if it were part
    // of Work.mdb.
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT 住所 FROM [M_郵便番号] WHERE 郵便番号=?"), QStringLiteral("790-0001"))
                  ->toString(),
              QStringLiteral("岬野県岬野市一番町"));
    // The linked tables can be written as well as read.
    db.exec(QStringLiteral("UPDATE [M_様式設定] SET 領収書=0"));
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT 領収書 FROM [M_様式設定]"))->toInt(), 0);
    EXPECT_TRUE(db.tableExists(QStringLiteral("W_往療")));
    // Scratch Work.mdb skips the disk flush; the settings of 様式設定.mdb do not.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA main.synchronous"))->toInt(), 0);
    // SQLite reports 0 for OFF and 2 for FULL, and keeps the value for each attached database
    // separately.
    EXPECT_EQ(db.scalar(QStringLiteral("PRAGMA formstyle.synchronous"))->toInt(), 2);
    db.close();

    // The connection above is closed first, so the file is no longer in use when it is removed.
    QFile::remove(exe + QStringLiteral("様式設定.mdb"));
    EXPECT_THROW(kb::openWorkDatabase(db), kb::DbError);
    EXPECT_FALSE(QFile::exists(exe + QStringLiteral("様式設定.mdb"))); // not created empty

    // An emptied Work.mdb is named, with the way to have it made again.
    QFile work(exe + QStringLiteral("Work.mdb"));
    // The linked settings file is still missing here, so the message also shows that an empty
    // Work.mdb is reported ahead of it.
    ASSERT_TRUE(work.resize(0));
    try {
        kb::openWorkDatabase(db);
        FAIL() << "an empty Work.mdb opened";
    } catch (const kb::DbError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("ワークデータベース（"))) << qPrintable(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("Work.mdb）が空です（0バイト）。")));
        EXPECT_TRUE(e.message().contains(QStringLiteral("メニュー（ケルボラ）を起動し直すと作り直されます。")));
    }
}

TEST(ControlRowFault, BracketStyles)
{
    // The style changes only the marks around the table's name; the rest of the text stays the
    // same in all three.
    EXPECT_EQ(kb::controlRowFaultText(kb::BracketStyle::Square),
              QStringLiteral("[管理マスタ]に不備があります。\r\nプログラムを起動できません。"));
    EXPECT_EQ(kb::controlRowFaultText(kb::BracketStyle::Corner),
              QStringLiteral("『管理マスタ』に不備があります。\r\nプログラムを起動できません。"));
    EXPECT_EQ(kb::controlRowFaultText(kb::BracketStyle::None),
              QStringLiteral("管理マスタに不備があります。\r\nプログラムを起動できません。"));
    // This test has no fixture, so it prepares the message service itself. Scripted mode lets the
    // box be examined afterwards through lastShown() without a user to answer it.
    kb::MessageService::reset();
    kb::MessageService::setScripted(true);
    kb::showControlRowFault(kb::BracketStyle::Corner);
    EXPECT_EQ(kb::MessageService::lastShown().title, QStringLiteral("管理マスタ 不正"));
    EXPECT_EQ(kb::MessageService::lastShown().icon, kb::MsgIcon::Critical);
}

} // namespace

// A month that will not open is named once in its box, whether the cause
// names it (another program holding it) or not.
TEST_F(MonthDbTest, MonthThatWillNotOpenIsNamedOnce)
{
    // The message shows paths with native separators, so the count below has to look for the same
    // form.
    const QString file = QDir::toNativeSeparators(kb::monthDatabasePath(QStringLiteral("202403")));
    kb::Database holder;
    kb::openMonthDatabase(holder, QStringLiteral("202403"));
    // An exclusive transaction takes its lock at once, without a write first, and here it keeps
    // the second connection from opening the month.
    holder.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
    kb::setBusyWaitLimit(50);
    try {
        kb::Database starting;
        kb::openMonthDatabase(starting, QStringLiteral("202403"));
        ADD_FAILURE() << "a month held by another program opened";
    } catch (const kb::DbError &e) {
        EXPECT_EQ(kb::engineFailureKind(e.code()), kb::EngineFailure::Busy);
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("月度データベースを開けません。\r\nほかのプログラムがデータ（")))
            << qPrintable(e.message());
        // Both the opening sentence and the cause could name the file; exactly one of them may.
        EXPECT_EQ(e.message().count(file), 1) << qPrintable(e.message());
    }
    // The limit goes back for the tests that run after this one.
    kb::setBusyWaitLimit(5000);
}

// The database run of the updater stopped after each month in turn and run
// again: every month must end as an uninterrupted run leaves it, whatever
// the months before it went through.

#include "common/monthdb.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "testsupport/testsupport.h"
#include "updater/migration.h"
#include "updater/tests/dump.h"
#include "updater/tests/fixtures.h"
#include "updater/updaterun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kb::updater {
namespace {

using test::addSheet;
using test::logicalDump;

// Runs a statement that names columns of a later layout; on a layout that
// does not have them yet it is skipped.
void whereTheLayoutHasIt(kb::Database &db, const QString &sql)
{
    try {
        db.execScript(sql);
    } catch (const kb::DbError &) {
    }
}

// Sheets that give every migration something to do: old acupuncture codes
// with moxibustion days, limb counts, visit reasons, dates of 平成31 May,
// progress notes in two parts, visits from the clinic and from a home with
// and without a distance, and old visit marks.
void fillMonth(kb::Database &db)
{
    addSheet(db, QStringLiteral("0001"),
             {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 4}, {QStringLiteral("施術所距離"), 2.5},
              {QStringLiteral("往療理由ｺｰﾄﾞ"), 2}, {QStringLiteral("変形徒手肢数"), 3}});
    addSheet(db, QStringLiteral("0002"),
             {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 6}, {QStringLiteral("領収書（年号）"), 4},
              {QStringLiteral("領収書（年）"), QStringLiteral("31")}, {QStringLiteral("領収書（月）"), QStringLiteral("6")}});
    addSheet(db, QStringLiteral("0003"), {{QStringLiteral("施術種別"), 2}, {QStringLiteral("変形徒手肢数"), 4}});
    db.execScript(QStringLiteral(
        "UPDATE [E_受療者票（施術）] SET [施術3]=1, [施術9]=1, [前患家名3]='施術所', [前患家名9]='田中宅' WHERE [患者ID]='0001';"
        "UPDATE [E_受療者票（施術）] SET [施術5]=1, [前患家名5]='鈴木宅' WHERE [患者ID]='0002';"
        "UPDATE [E_受療者票（施術）] SET [施術7]=1, [前患家名7]='どこか' WHERE [患者ID]='0003';"
        "INSERT INTO [E_往療] ([患者ID], [行], [前患家名], [距離]) VALUES ('0001', 1, '田中宅', 3.5), ('0002', 1, '鈴木宅', 0);"
        "UPDATE [E_受療者票（傷病等）] SET [経過等1]='前半', [経過等2]='後半', [初療年月日（年号）]=4,"
        " [初療年月日（年）]=31, [初療年月日（月）]=5 WHERE [患者ID]='0001';"
        "UPDATE [E_受療者票（保険証）] SET [有効期限（年号）]=4, [有効期限（年）]=31, [有効期限（月）]=7 WHERE [患者ID]='0002';"));
    whereTheLayoutHasIt(db, QStringLiteral("INSERT INTO [M_機関] ([機関ID]) VALUES (1)"));
    db.execScript(QStringLiteral("UPDATE [M_機関] SET [施術者登録番号]='A-123'"));
    whereTheLayoutHasIt(db, QStringLiteral("UPDATE [E_受療者票（往療順）] SET [同一算定3]=1, [同一算定9]=1, [同一算定5]=1"));
}

void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(file, target)) << qPrintable(target);
    }
}

struct Layout
{
    const char *name;
    void (*create)(kb::Database &, const QDate &);
    const char *version;
    QList<QDate> months;
};

TEST(UpdaterInterruptedRunTest, EveryMonthEndsAsAnUninterruptedRunLeavesIt)
{
    const QList<Layout> layouts = {
        // Months on either side of the dates the migrations decide by.
        {"oldest", &test::createMonthOldest, "NG",
         {QDate(2019, 4, 1), QDate(2020, 12, 1), QDate(2022, 6, 1), QDate(2024, 5, 1), QDate(2024, 10, 1)}},
        {"before 2024/10", &test::createMonthBefore20241001, "20221001",
         {QDate(2024, 5, 1), QDate(2024, 9, 1), QDate(2024, 10, 1), QDate(2024, 11, 1)}},
    };
    for (const Layout &layout : layouts) {
        SCOPED_TRACE(layout.name);
        kb::test::TestInstall install(layout.months.last());
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(kb::ini::writeProfileString(QStringLiteral("SYSTEM"), QStringLiteral("VERSION"),
                                                QString::fromLatin1(layout.version), install.versionIniPath()));
        QStringList paths;
        for (const QDate &month : layout.months) {
            const QString path = install.monthDbPath(month);
            QDir().mkpath(install.monthFolder(month));
            QFile::remove(path);
            kb::Database db;
            db.open(path, kb::databasePassword(), kb::Database::OpenMode::ReadWriteCreate);
            layout.create(db, month);
            fillMonth(db);
            paths << path;
        }
        QTemporaryDir pristine;
        copyFolder(install.dataFolder(), pristine.path());

        // Every run reads the installed version afresh, as the program does.
        const auto run = [&](const QString &stopAt) {
            DatabaseHooks hooks;
            hooks.beforeMigration = [&](kb::Database &, const QString &path, const QString &) {
                if (path == stopAt)
                    throw MigrationFailure(QStringLiteral("injected between months"), ErrorMode::RunHandler);
            };
            return migrateMonthDatabases(install.root(), readInstalledVersion(install.root()), hooks);
        };
        ASSERT_TRUE(run(QString()).ok);
        QStringList reference;
        for (const QString &path : paths)
            reference << logicalDump(path);

        // Stopped before month k: months 0..k-1 are migrated, the rest as they were.
        for (int k = 1; k < paths.size(); ++k) {
            SCOPED_TRACE(qPrintable(QStringLiteral("stopped before %1").arg(layout.months[k].toString(u"yyyyMM"))));
            copyFolder(pristine.path(), install.dataFolder());
            const DatabaseOutcome first = run(paths[k]);
            ASSERT_FALSE(first.ok);
            ASSERT_EQ(first.failedPath, paths[k]);
            EXPECT_EQ(logicalDump(paths[k]), logicalDump(pristine.path() + u'/' + QDir(install.dataFolder()).relativeFilePath(paths[k])));

            ASSERT_TRUE(run(QString()).ok);
            for (int m = 0; m < paths.size(); ++m)
                EXPECT_EQ(logicalDump(paths[m]), reference[m]) << qPrintable(layout.months[m].toString(u"yyyyMM"));
        }
    }
}

} // namespace
} // namespace kb::updater

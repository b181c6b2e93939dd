#include "report/printworktables.h"
#include "common/apppaths.h"
#include "platform/database.h"
#include "common/printfolders.h"
#include "platform/ownerfiles.h"
#include "platform/processes.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace kb {
namespace {

// The environment variable that makes this test program the child that holds
// a print open until it is killed, and the install folder it prints in.
constexpr char ChildInstall[] = "KB_PRINT_CHILD_INSTALL";

// An installation of its own (Work.mdb and its template ZWork.mdb in Exe/) and
// a temporary folder of its own, set as TMPDIR while the test runs.
class PrintWorkTablesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_install.isValid() && m_temp.isValid());
        makeInstall(m_install.path());
        m_savedTemp = qgetenv("TMPDIR");
        setTemp(m_temp.path());
    }
    void TearDown() override
    {
        for (const QString &mount : std::as_const(m_mounts))
            unmount(mount);
        qputenv("TMPDIR", m_savedTemp);
    }

    static void makeInstall(const QString &root)
    {
        QDir().mkpath(root + QStringLiteral("/Exe"));
        setApplicationPaths(root + u'/');
        QFile::remove(PrintWorkTables::templatePath());
        QFile::remove(appPaths().WorkDbPath);
        Database z;
        z.open(PrintWorkTables::templatePath(), std::nullopt, Database::OpenMode::ReadWriteCreate);
        z.execScript(QStringLiteral("CREATE TABLE [R_明細] (患者ID TEXT, 金額 CURRENCY);"
                                    "CREATE VIEW [Q_明細] AS SELECT 患者ID FROM [R_明細];"));
        z.close();
        QFile::copy(PrintWorkTables::templatePath(), appPaths().WorkDbPath);
    }
    static void setTemp(const QString &folder) { qputenv("TMPDIR", QFile::encodeName(folder)); }
    QString installExe() const { return m_install.path() + QStringLiteral("/Exe"); }

    static QStringList printFolders(const QString &parent)
    {
        return QDir(parent).entryList({QStringLiteral("kerbora-print-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    static QString folderOf(PrintWorkTables &tables) { return QFileInfo(tables.work().path()).absolutePath(); }

    // A file system mounted over `folder` while the test runs: a tmpfs with
    // `options`, or with `bindReadOnly` the folder itself again, read-only
    // (which binds the super-user too). False where this process may not
    // mount, and the test is then skipped.
    bool mountOver(const QString &folder, const char *options, bool bindReadOnly = false)
    {
#ifdef Q_OS_LINUX
        const QByteArray path = QFile::encodeName(folder);
        const bool made = bindReadOnly
                              ? ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0
                                    && ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                               nullptr) == 0
                              : ::mount("tmpfs", path.constData(), "tmpfs", 0, options) == 0;
        if (made)
            m_mounts.append(folder);
        return made;
#else
        Q_UNUSED(folder) Q_UNUSED(options) Q_UNUSED(bindReadOnly)
        return false;
#endif
    }
    static void unmount(const QString &folder)
    {
#ifdef Q_OS_LINUX
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
#endif
    }
    // Fills the file system of `folder` to its last byte.
    static void fill(const QString &folder)
    {
        QFile f(folder + QStringLiteral("/filler"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (f.write(block) == block.size() && f.flush()) {
        }
    }

    QTemporaryDir m_install;
    QTemporaryDir m_temp;
    QByteArray m_savedTemp;
    QStringList m_mounts;
};

int rows(Database &db)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM [R_明細]"))->toInt();
}

// A print leaves no rows behind, and the program's next print takes the
// emptied copy instead of copying and opening the template again; a print
// made while another is open has a copy of its own; a template rewritten
// meanwhile (the set-up's refresh) is copied afresh.
TEST_F(PrintWorkTablesTest, TheNextPrintTakesTheEmptiedCopyAndANewTemplateIsCopiedAfresh)
{
    QString first;
    {
        PrintWorkTables tables;
        first = tables.work().path();
        EXPECT_TRUE(first.startsWith(m_temp.path() + QStringLiteral("/kerbora-print-"))) << qPrintable(first);
        tables.work().exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0001', 1500)"));
    }
    EXPECT_EQ(printFolders(m_temp.path()).size(), 1);
    {
        PrintWorkTables tables;
        EXPECT_EQ(tables.work().path(), first);
        EXPECT_EQ(rows(tables.work()), 0);
        tables.work().exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0002', 2000)"));
        {
            PrintWorkTables nested;
            EXPECT_NE(nested.work().path(), first);
            EXPECT_EQ(rows(nested.work()), 0);
        }
        EXPECT_EQ(rows(tables.work()), 1);
    }
    EXPECT_EQ(printFolders(m_temp.path()).size(), 1);
    {
        Database z;
        z.open(PrintWorkTables::templatePath());
        z.execScript(QStringLiteral("CREATE TABLE [R_追加] (患者ID TEXT)"));
    }
    {
        PrintWorkTables tables;
        EXPECT_NE(tables.work().path(), first);
        EXPECT_EQ(rows(tables.work()), 0);
        EXPECT_NO_THROW(tables.work().exec(QStringLiteral("INSERT INTO [R_追加] VALUES ('0003')")));
    }
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(printFolders(m_temp.path()).size(), 1);
}

// A program makes the copy ahead once its window is drawn: its first print
// then takes it, open, and a second making keeps the same copy.
TEST_F(PrintWorkTablesTest, ACopyMadeAheadServesTheFirstPrint)
{
    makeInstall(m_install.path()); // a template no copy was made from
    PrintWorkTables::makeAhead(nullptr);
    const QStringList made = printFolders(m_temp.path());
    ASSERT_EQ(made.size(), 1);
    PrintWorkTables::makeAhead(nullptr);
    EXPECT_EQ(printFolders(m_temp.path()), made);
    PrintWorkTables tables;
    EXPECT_EQ(QFileInfo(folderOf(tables)).fileName(), made.first());
    // Meanwhile none is made: the print's own is kept when it ends.
    PrintWorkTables::makeAhead(nullptr);
    EXPECT_EQ(printFolders(m_temp.path()), made);
}

// The temporary folder cannot take the copy: it is missing (never "/"
// instead), read-only or full. The copy goes beside Work.mdb, owner-only.
// When that folder cannot either, the message names both and why, a missing
// temporary folder by the name it was set to.
TEST_F(PrintWorkTablesTest, ACopyTheTemporaryFolderCannotTakeGoesBesideWorkMdb)
{
    const QString missing = m_temp.path() + QStringLiteral("/無い");
    setTemp(missing);
    {
        PrintWorkTables tables;
        EXPECT_EQ(QFileInfo(folderOf(tables)).absolutePath(), installExe());
        EXPECT_EQ(QFileInfo(folderOf(tables)).permissions() & 0x0077, 0);
    }
    setTemp(QStringLiteral("/"));
    {
        makeInstall(m_install.path()); // a new template: a fresh copy
        PrintWorkTables tables;
        EXPECT_EQ(QFileInfo(folderOf(tables)).absolutePath(), installExe());
    }
    EXPECT_TRUE(printFolders(QStringLiteral("/")).isEmpty());

    const QString full = m_temp.path() + QStringLiteral("/full");
    const QString readOnly = m_temp.path() + QStringLiteral("/readonly");
    QDir().mkpath(full);
    QDir().mkpath(readOnly);
    if (!mountOver(full, "size=64k") || !mountOver(readOnly, "size=1m,ro"))
        GTEST_SKIP() << "this process may not mount a file system";
    fill(full);

    struct Case
    {
        QString temp;
        const char *reason;
    };
    for (const Case &c : {Case{missing, "フォルダがありません"}, Case{full, "空き容量が足りません"},
                          Case{readOnly, "読み取り専用です"}}) {
        setTemp(c.temp);
        makeInstall(m_install.path());
        {
            PrintWorkTables tables;
            EXPECT_EQ(QFileInfo(folderOf(tables)).absolutePath(), installExe()) << c.reason;
            tables.work().exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0001', 1500)"));
            EXPECT_EQ(rows(tables.work()), 1);
        }

        // The installation cannot take it either: nothing is made, and the
        // message says where it was tried and why.
        makeInstall(m_install.path());
        ASSERT_TRUE(mountOver(installExe(), nullptr, true));
        try {
            PrintWorkTables tables;
            ADD_FAILURE() << "made in " << qPrintable(tables.work().path());
        } catch (const DbError &e) {
            const QString text = e.message();
            EXPECT_TRUE(text.startsWith(QStringLiteral("印刷用のワークデータベースを作成できるフォルダがありません。")))
                << qPrintable(text);
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(c.temp) + QStringLiteral("：")
                                      + QString::fromUtf8(c.reason)))
                << qPrintable(text);
            EXPECT_TRUE(text.contains(QDir::toNativeSeparators(installExe()) + QStringLiteral("：読み取り専用です")))
                << qPrintable(text);
            // Every line after the first names its folder.
            for (const QString &line : text.split(QStringLiteral("\r\n")).mid(1))
                EXPECT_FALSE(line.startsWith(QStringLiteral("："))) << qPrintable(text);
        }
        unmount(installExe());
        m_mounts.removeAll(installExe());
        EXPECT_TRUE(printFolders(c.temp).isEmpty());
    }
}

// A temporary folder too small for a large print, though it takes the copy:
// the copy goes where there is room.
TEST_F(PrintWorkTablesTest, ATemporaryFolderTooSmallForALargePrintIsPassedOver)
{
    const QString small = m_temp.path() + QStringLiteral("/small");
    QDir().mkpath(small);
    if (!mountOver(small, "size=1m"))
        GTEST_SKIP() << "this process may not mount a file system";
    setTemp(small);
    PrintWorkTables tables;
    EXPECT_EQ(QFileInfo(folderOf(tables)).absolutePath(), installExe());
}

// A print that fails for room on a small temporary folder, the only one that
// takes its copy, removes the copy and its folder as it fails: the room is
// free again before the message is shown, not when the program ends, and no
// copy is made ahead there (as a program does once its window is drawn)
// while the message is up. The next print makes a copy afresh.
TEST_F(PrintWorkTablesTest, ACopyWhosePrintFailedForRoomGoesAtOnce)
{
    const QString small = m_temp.path() + QStringLiteral("/small");
    QDir().mkpath(small);
    if (!mountOver(small, "size=512k") || !mountOver(installExe(), nullptr, true))
        GTEST_SKIP() << "this process may not mount a file system";
    setTemp(small);
    const qint64 room = folderRoom(small);

    WorkTablePrint print;
    QString copy;
    print.fill = [&copy](Database &work) {
        copy = work.path();
        // A builder's one transaction, rolled back when the disk is full: the
        // tables are empty again, but the copy's files hold the room.
        WriteTransaction tx(work);
        for (int i = 0; i < 1000; ++i)
            work.exec(QStringLiteral("INSERT INTO [R_明細] SELECT hex(randomblob(500)), 1 FROM "
                                     "(WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n LIMIT 50) "
                                     "SELECT x FROM n)"));
        tx.commit();
    };
    print.report = [](Database &) { return ReportRequest(); };
    try {
        preparePrint(print);
        ADD_FAILURE() << "the fill never ran out of room";
    } catch (const DbError &e) {
        EXPECT_EQ(e.code() & 0xFF, SQLITE_FULL) << qPrintable(e.message());
        EXPECT_TRUE(copy.startsWith(small + QStringLiteral("/kerbora-print-"))) << qPrintable(copy);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(copy).absolutePath()));
        EXPECT_TRUE(printFolders(small).isEmpty());
        EXPECT_EQ(folderRoom(small), room);
    }
    PrintWorkTables::makeAhead(nullptr);
    EXPECT_TRUE(printFolders(small).isEmpty());
    EXPECT_EQ(folderRoom(small), room);

    print.fill = [](Database &work) { work.exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0001', 1500)")); };
    print.checkedTable = QStringLiteral("R_明細");
    EXPECT_FALSE(preparePrint(print).noData);
    EXPECT_EQ(printFolders(small).size(), 1);
}

// Programs killed in the middle of a print leave their folders; the next
// print removes those, and never the folder of a print still running.
TEST_F(PrintWorkTablesTest, TheNextPrintRemovesTheFoldersOfKilledPrintsOnly)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "the processes are killed with SIGKILL";
#else
    auto start = [this](QProcess &child) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildInstall), m_install.path());
        env.insert(QStringLiteral("TMPDIR"), m_temp.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=PrintWorkTablesChild.DISABLED_HoldsAPrintUntilKilled")});
        for (int i = 0; i < 200; ++i) {
            while (child.canReadLine()) {
                const QString line = QString::fromUtf8(child.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("folder=")))
                    return line.mid(7);
            }
            child.waitForReadyRead(100);
        }
        return QString();
    };
    QProcess killed1, killed2, running;
    const QString folder1 = start(killed1);
    const QString folder2 = start(killed2);
    const QString runningFolder = start(running);
    ASSERT_FALSE(folder1.isEmpty());
    ASSERT_FALSE(folder2.isEmpty());
    ASSERT_FALSE(runningFolder.isEmpty());
    for (QProcess *p : {&killed1, &killed2}) {
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished();
    }
    EXPECT_TRUE(QFileInfo::exists(folder1 + QStringLiteral("/Work.mdb")));
    EXPECT_EQ(printFolders(m_temp.path()).size(), 3);

    QString mine;
    {
        PrintWorkTables tables;
        mine = folderOf(tables);
        EXPECT_FALSE(QFileInfo::exists(folder1));
        EXPECT_FALSE(QFileInfo::exists(folder2));
        EXPECT_TRUE(QFileInfo::exists(runningFolder + QStringLiteral("/Work.mdb")));
        // Nor is this program's own copy taken for ended, in use or kept.
        EXPECT_EQ(PrintWorkTables::removeEndedPrints(), 0);
        EXPECT_TRUE(QFileInfo::exists(mine));
    }
    EXPECT_EQ(PrintWorkTables::removeEndedPrints(), 0);
    EXPECT_TRUE(QFileInfo::exists(mine));

    ::kill(pid_t(running.processId()), SIGKILL);
    running.waitForFinished();
    EXPECT_EQ(PrintWorkTables::removeEndedPrints(), 1);
    EXPECT_FALSE(QFileInfo::exists(runningFolder));
    EXPECT_EQ(printFolders(m_temp.path()), QStringList{QFileInfo(mine).fileName()});
#endif
}

// A program killed at each step of a print, from the making of its folder
// to its removal as the program ends, leaves what it had made; the clean-up
// every program's start runs (removeEndedPrintFolders) removes it, and never
// the folder of a print still running: one in the middle of its print, and
// one held at the same step as the killed one (the folder of one held as it
// removes its own, empty and without its lock by then, may go).
TEST_F(PrintWorkTablesTest, WhatAPrintKilledAtAnyStepLeftGoesAtTheNextStartAndNoRunningPrintsFolder)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "the processes are killed with SIGKILL";
#else
    struct Stop
    {
        const char *variable;
        const char *point;
    };
    const char *const Scratch = "KERBORA_SCRATCH_STOP_AT";
    const char *const Print = "KERBORA_PRINT_STOP_AT";
    const Stop stops[] = {{Scratch, "scratch-made"},    {Scratch, "scratch-lock-made"}, {Scratch, "scratch-locked"},
                          {Scratch, "scratch-named"},   {Print, "print-copied"},        {Print, "print-opened"},
                          {Print, "print-filled"},      {Print, "print-read"},          {Print, "print-kept"},
                          {Scratch, "scratch-emptied"}, {Scratch, "scratch-unlocked"}};
    auto start = [this](QProcess &child, const char *childTest, const char *variable, const QString &point) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(ChildInstall), m_install.path());
        env.insert(QStringLiteral("TMPDIR"), m_temp.path());
        if (variable)
            env.insert(QString::fromLatin1(variable), point);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=PrintWorkTablesChild.") + QLatin1String(childTest)});
    };
    // Every entry of a print's name in the temporary folder, those being made too.
    auto entries = [this] {
        return QDir(m_temp.path())
            .entryList({QStringLiteral("*kerbora-print-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    auto reap = [](QProcess &child) {
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
    };

    QProcess running;
    start(running, "DISABLED_HoldsAPrintUntilKilled", nullptr, QString());
    const QDeadlineTimer printing(120000);
    bool inPrint = false;
    while (!inPrint && running.waitForReadyRead(int(printing.remainingTime()))) {
        while (running.canReadLine())
            inPrint = inPrint || running.readLine().startsWith("folder=");
    }
    ASSERT_TRUE(inPrint);
    const QStringList runningOnly = entries();
    ASSERT_EQ(runningOnly.size(), 1);

    for (const Stop &stop : stops) {
        SCOPED_TRACE(stop.point);
        const QString point = QLatin1String(stop.point);
        QProcess held;
        start(held, "DISABLED_PrintsAndEnds", stop.variable, point + QStringLiteral(":stop"));
        ASSERT_TRUE(held.waitForStarted());
        const QDeadlineTimer limit(120000);
        while (!processStopped(held.processId()) && held.state() == QProcess::Running && !limit.hasExpired())
            QThread::msleep(20);
        ASSERT_TRUE(processStopped(held.processId()));
        const QStringList withHeld = entries();

        QProcess killed;
        start(killed, "DISABLED_PrintsAndEnds", stop.variable, point);
        ASSERT_TRUE(killed.waitForFinished(120000));
        EXPECT_EQ(killed.exitStatus(), QProcess::CrashExit) << killed.readAllStandardError().toStdString();
        QStringList left = entries();
        for (const QString &entry : withHeld)
            left.removeAll(entry);
        EXPECT_EQ(left.size(), 1) << "left by the killed print: " << qPrintable(left.join(u' '));

        EXPECT_EQ(removeEndedPrintFolders(), 1);
        EXPECT_EQ(entries(), point == QLatin1String("scratch-unlocked") ? runningOnly : withHeld);

        reap(held);
        removeEndedPrintFolders();
        EXPECT_EQ(entries(), runningOnly);
    }
    reap(running);
    EXPECT_EQ(removeEndedPrintFolders(), 1);
    EXPECT_EQ(entries(), QStringList());
#endif
}

// A link under a print's name, in the temporary folder or beside Work.mdb,
// leads the next print nowhere: what it points to stays whole.
TEST_F(PrintWorkTablesTest, ALinkUnderAPrintsNameRemovesNothingItPointsTo)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "the links are symbolic links";
#else
    const QString target = m_install.path() + QStringLiteral("/target");
    QDir().mkpath(target);
    for (const QString &name : {QStringLiteral("lock"), QStringLiteral("Work.mdb")}) {
        QFile file(target + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    for (const QString &parent : {m_temp.path(), installExe()}) {
        ASSERT_TRUE(QFile::link(target, parent + QStringLiteral("/kerbora-print-link")));
        ASSERT_TRUE(QFile::link(target, parent + QStringLiteral("/.kerbora-print-link")));
    }
    EXPECT_EQ(PrintWorkTables::removeEndedPrints(), 0);
    { PrintWorkTables tables; }
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/lock")));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Work.mdb")));
#endif
}

// Whether this program runs as a child of the tests above, in the install
// folder they give it (which it then takes).
bool inChildInstall()
{
    const QString install = qEnvironmentVariable(ChildInstall);
    if (!install.isEmpty())
        setApplicationPaths(install + u'/');
    return !install.isEmpty();
}

// The child of the test above: in the middle of a print until it is killed.
TEST(PrintWorkTablesChild, DISABLED_HoldsAPrintUntilKilled)
{
    if (!inChildInstall())
        GTEST_SKIP();
    PrintWorkTables tables;
    tables.work().exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0001', 1500)"));
    std::printf("folder=%s\n", qPrintable(QFileInfo(tables.work().path()).absolutePath()));
    std::fflush(stdout);
    QThread::sleep(60);
}

// The child of the killed prints above: one print from its folder's making
// to the removal of its kept copy as the program ends.
TEST(PrintWorkTablesChild, DISABLED_PrintsAndEnds)
{
    if (!inChildInstall())
        GTEST_SKIP();
    WorkTablePrint print;
    print.fill = [](Database &work) { work.exec(QStringLiteral("INSERT INTO [R_明細] VALUES ('0001', 1500)")); };
    print.checkedTable = QStringLiteral("R_明細");
    print.report = [](Database &) { return ReportRequest(); };
    preparePrint(print);
    PrintWorkTables::closeKept();
}

} // namespace
} // namespace kb

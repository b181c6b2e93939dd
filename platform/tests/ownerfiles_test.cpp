#include "platform/database.h"
#include "platform/ownerfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace kb;

namespace {

#ifdef Q_OS_UNIX

constexpr QFileDevice::Permissions Others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

bool ownerOnly(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && (info.permissions() & Others) == 0 && info.permissions().testFlag(QFileDevice::ReadOwner);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Under the umask of a usual session (022) every file below would be
// readable by all; the helpers and the database make them the owner's only.
class OwnerFilesTest : public ::testing::Test
{
protected:
    void SetUp() override { m_umask = ::umask(022); }
    void TearDown() override { ::umask(m_umask); }

    QTemporaryDir dir;
    mode_t m_umask = 0;
};

TEST_F(OwnerFilesTest, ADatabaseMadeByOpenAndItsJournalAreTheOwnersOnly)
{
    for (const std::optional<QString> &password : {std::optional<QString>(), std::optional<QString>(QStringLiteral("鍵"))}) {
        SCOPED_TRACE(password ? "encrypted" : "plain");
        const QString path = dir.filePath(password ? QStringLiteral("m.dat") : QStringLiteral("w.mdb"));
        Database db;
        db.open(path, password, Database::OpenMode::ReadWriteCreate);
        EXPECT_TRUE(ownerOnly(path));
        db.execScript(QStringLiteral("CREATE TABLE t (a TEXT)"));
        {
            WriteTransaction tx(db);
            db.exec(QStringLiteral("INSERT INTO t VALUES (?)"), QStringLiteral("患者名"));
            // The rollback journal exists while the write is open.
            EXPECT_TRUE(ownerOnly(path + QStringLiteral("-journal")));
            tx.commit();
        }
        EXPECT_TRUE(ownerOnly(path));
    }
}

TEST_F(OwnerFilesTest, CopiesFoldersAndPreparedFilesAreTheOwnersOnly)
{
    const QString source = dir.filePath(QStringLiteral("source"));
    writeFile(source, "rows");
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    const QString copy = dir.filePath(QStringLiteral("copy"));
    ASSERT_TRUE(copyOwnerOnly(source, copy));
    EXPECT_TRUE(ownerOnly(copy));
    EXPECT_EQ(readFile(copy), QByteArray("rows"));
    QString why;
    EXPECT_FALSE(copyOwnerOnly(source, copy, &why)) << "an existing target is not replaced";
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(copyOwnerOnly(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("copy2"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("copy2"))));

    // An existing file is tightened and keeps its bytes; a new one is made empty.
    ASSERT_TRUE(prepareOwnerOnlyFile(source));
    EXPECT_TRUE(ownerOnly(source));
    EXPECT_EQ(readFile(source), QByteArray("rows"));
    const QString pdf = dir.filePath(QStringLiteral("new.pdf"));
    ASSERT_TRUE(prepareOwnerOnlyFile(pdf));
    EXPECT_TRUE(ownerOnly(pdf));
    EXPECT_FALSE(prepareOwnerOnlyFile(dir.filePath(QStringLiteral("no/such/folder.pdf"))));

    const QString folder = dir.filePath(QStringLiteral("Data/202410"));
    ASSERT_TRUE(makeOwnerOnlyFolder(folder));
    EXPECT_TRUE(ownerOnly(folder));
    EXPECT_TRUE(QFileInfo(folder).permissions().testFlag(QFileDevice::ExeOwner));
    EXPECT_FALSE(makeOwnerOnly(dir.filePath(QStringLiteral("none"))));
}

// A copy that fails says why in the practice's words, from the error of the
// call that failed (a full drive is injected: no test can fill a real one),
// and leaves no part of itself behind.
TEST_F(OwnerFilesTest, ACopyThatFailsNamesItsCauseAndLeavesNoPart)
{
    const QString source = dir.filePath(QStringLiteral("source"));
    writeFile(source, QByteArray(3 << 20, 'x'));
    const QString copy = dir.filePath(QStringLiteral("copy"));
    const struct
    {
        const char *what;
        QString from;
        int fault;
        const char *said;
    } cases[] = {
        {"a full drive", source, ENOSPC, "ドライブの空き容量が足りません。空きのあるドライブを使うか、要らないファイルを消してください"},
        {"a read-only drive", source, EROFS, "読み取り専用のドライブです。書き込めるドライブを使ってください"},
        {"a missing source", dir.filePath(QStringLiteral("none")), 0, "ありません"},
        {"a folder as the source", dir.path(), 0, "フォルダです"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setFileFaultForTests([&](const QString &path, bool writing) { return writing && path == copy ? c.fault : 0; });
        QString why;
        EXPECT_FALSE(copyOwnerOnly(c.from, copy, &why));
        setFileFaultForTests({});
        EXPECT_EQ(why, QString::fromUtf8(c.said));
        EXPECT_FALSE(QFileInfo::exists(copy));
    }
    EXPECT_EQ(fileErrorText(EACCES), QStringLiteral("読み書きが許可されていません。このユーザーが読み書きできるようにしてください"));
    EXPECT_EQ(fileErrorText(ENOTTY), QStringLiteral("読み書きできません（エラー番号 %1）").arg(ENOTTY));

    // Synced: every file and folder of a tree, and the folder that holds it.
    ASSERT_TRUE(makeOwnerOnlyFolder(dir.filePath(QStringLiteral("tree/Data/202410"))));
    writeFile(dir.filePath(QStringLiteral("tree/Data/202410/ケルボラ.dat")), "month");
    EXPECT_EQ(syncTreeToDisk(dir.filePath(QStringLiteral("tree"))), QString());
    EXPECT_EQ(syncTreeToDisk(dir.filePath(QStringLiteral("gone"))), dir.filePath(QStringLiteral("gone")));
}

// What a print's folder holds and what lies around it, all in real files and
// real links: files that a link reaches from every place it can stand, and
// folders the cleanup may or may not take.
class ScratchCleanupTest : public OwnerFilesTest
{
protected:
    static constexpr char Prefix[] = "kerbora-print-";

    QString path(const QString &name) const { return dir.filePath(name); }

    // A folder and a file outside every print, which the links point to: the
    // folder looks like an ended print of an older build (a lock file, no one
    // holding it, older than an hour), so that a cleanup that follows a link
    // takes it.
    void makeTargets()
    {
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("target/sub"))));
        for (const QString &file : targetFiles())
            writeFile(path(file), "keep");
        age(path(QStringLiteral("target")));
    }
    static QStringList targetFiles()
    {
        return {QStringLiteral("target/lock"), QStringLiteral("target/Work.mdb"), QStringLiteral("target/sub/患者.txt"),
                QStringLiteral("target.txt")};
    }
    void expectTargetsWhole() const
    {
        for (const QString &file : targetFiles())
            EXPECT_EQ(readFile(path(file)), QByteArray("keep")) << qPrintable(file);
    }

    // A print's folder as a killed program leaves it: owner-only, with its
    // lock file, which no process holds.
    static void makeEndedPrint(const QString &folder)
    {
        ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0) << qPrintable(folder);
        writeFile(folder + QStringLiteral("/lock"), QByteArray());
        writeFile(folder + QStringLiteral("/Work.mdb"), "rows");
    }
    static void link(const QString &target, const QString &at)
    {
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0)
            << qPrintable(at);
    }
    // Sets the time of the folder (or of what a link points to) two hours back.
    static void age(const QString &entry)
    {
        const timespec back{time_t(QDateTime::currentSecsSinceEpoch() - 7200), 0};
        const timespec times[2] = {back, back};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(entry).constData(), times, 0), 0) << qPrintable(entry);
    }
    // The entry itself is there, a link whether or not what it points to is.
    static bool present(const QString &entry)
    {
        struct stat st;
        return ::lstat(QFile::encodeName(entry).constData(), &st) == 0;
    }
};

// In the temporary folder and beside Work.mdb (where a print's copy goes when
// the temporary folder cannot take it), the names of prints are planted as
// links to a folder with files, as a file, as a print's folder whose lock is
// a link, and as an ended print's folder with links inside pointing out. The
// cleanup removes the ended folders only, and no file anything points to.
TEST_F(ScratchCleanupTest, NoLinkIsFollowedAndOnlyFoldersThePrintsMadeGo)
{
    makeTargets();
    const QString target = path(QStringLiteral("target"));
    const QString targetFile = path(QStringLiteral("target.txt"));
    const QString temp = path(QStringLiteral("tmp"));
    const QString beside = path(QStringLiteral("install/Exe"));
    for (const QString &parent : {temp, beside}) {
        SCOPED_TRACE(qPrintable(parent));
        ASSERT_TRUE(QDir().mkpath(parent));
        writeFile(parent + QStringLiteral("/Work.mdb"), "work");
        const QString at = parent + QLatin1Char('/') + QLatin1String(Prefix);

        link(target, at + QStringLiteral("link"));
        link(target, parent + QStringLiteral("/.") + QLatin1String(Prefix) + QStringLiteral("link"));
        link(targetFile, at + QStringLiteral("file-link"));
        writeFile(at + QStringLiteral("file"), "a file of that name");

        const QString lockLinked = at + QStringLiteral("lock-link");
        ASSERT_EQ(::mkdir(QFile::encodeName(lockLinked).constData(), 0700), 0);
        link(target + QStringLiteral("/lock"), lockLinked + QStringLiteral("/lock"));
        writeFile(lockLinked + QStringLiteral("/Work.mdb"), "rows");

        const QString ended = at + QStringLiteral("ended");
        makeEndedPrint(ended);
        link(target, ended + QStringLiteral("/folder-link"));
        link(targetFile, ended + QStringLiteral("/file-link"));
        ASSERT_TRUE(QDir().mkpath(ended + QStringLiteral("/inner")));
        link(target, ended + QStringLiteral("/inner/folder-link"));

        // One still being made by a process killed before it was named, long ago.
        const QString unnamed = parent + QStringLiteral("/.") + QLatin1String(Prefix) + QStringLiteral("unnamed");
        ASSERT_EQ(::mkdir(QFile::encodeName(unnamed).constData(), 0700), 0);
        link(target, unnamed + QStringLiteral("/folder-link"));
        age(unnamed);

        ScratchFolder running;
        ASSERT_TRUE(running.make(parent, QLatin1String(Prefix)));
        writeFile(running.filePath(QStringLiteral("Work.mdb")), "rows");

        EXPECT_EQ(removeEndedScratchFolders(parent, QLatin1String(Prefix)), 2);
        expectTargetsWhole();
        EXPECT_FALSE(present(ended));
        EXPECT_FALSE(present(unnamed));
        for (const QString &left : {at + QStringLiteral("link"), at + QStringLiteral("file-link"),
                                    parent + QStringLiteral("/.") + QLatin1String(Prefix) + QStringLiteral("link"),
                                    lockLinked + QStringLiteral("/Work.mdb"), running.filePath(QStringLiteral("lock")),
                                    running.filePath(QStringLiteral("Work.mdb"))})
            EXPECT_TRUE(present(left)) << qPrintable(left);
        EXPECT_EQ(readFile(at + QStringLiteral("file")), QByteArray("a file of that name"));
        EXPECT_EQ(readFile(parent + QStringLiteral("/Work.mdb")), QByteArray("work"));

        // Nothing changes at the next start either.
        EXPECT_EQ(removeEndedScratchFolders(parent, QLatin1String(Prefix)), 0);
        expectTargetsWhole();
    }
}

// A print's own folder, swapped for a link while it runs (in a folder others
// may write to), is not emptied through the link when the print ends; links
// inside its real folder go themselves.
TEST_F(ScratchCleanupTest, APrintRemovesItsOwnFolderOnlyAndThroughNoLink)
{
    makeTargets();
    const QString target = path(QStringLiteral("target"));
    {
        ScratchFolder print;
        ASSERT_TRUE(print.make(dir.path(), QLatin1String(Prefix)));
        link(target, print.filePath(QStringLiteral("folder-link")));
        link(path(QStringLiteral("target.txt")), print.filePath(QStringLiteral("file-link")));
        const QString folder = print.path();
        print.remove();
        EXPECT_FALSE(present(folder));
        expectTargetsWhole();
    }
    QString moved;
    QString swapped;
    {
        ScratchFolder print;
        ASSERT_TRUE(print.make(dir.path(), QLatin1String(Prefix)));
        swapped = print.path();
        moved = path(QStringLiteral("moved"));
        ASSERT_TRUE(QDir().rename(swapped, moved));
        link(target, swapped);
    }
    expectTargetsWhole();
    EXPECT_TRUE(present(swapped));
    EXPECT_TRUE(present(moved + QStringLiteral("/lock")));
}

// A folder of a print's name that another user owns is left as it is, even
// with a lock file anyone may write, ended and long unused.
TEST_F(ScratchCleanupTest, AnotherUsersFolderIsLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the super-user can give a folder to another user";
    constexpr uid_t Nobody = 65534;
    const QString parent = path(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(parent));
    const QString named = parent + QLatin1Char('/') + QLatin1String(Prefix) + QStringLiteral("foreign");
    const QString unnamed = parent + QStringLiteral("/.") + QLatin1String(Prefix) + QStringLiteral("foreign");
    for (const QString &folder : {named, unnamed}) {
        makeEndedPrint(folder);
        for (const QString &entry : {folder + QStringLiteral("/lock"), folder + QStringLiteral("/Work.mdb"), folder}) {
            ASSERT_EQ(::chown(QFile::encodeName(entry).constData(), Nobody, Nobody), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(entry).constData(), entry == folder ? 0700 : 0666), 0);
        }
        age(folder);
    }
    EXPECT_EQ(removeEndedScratchFolders(parent, QLatin1String(Prefix)), 0);
    for (const QString &folder : {named, unnamed}) {
        EXPECT_EQ(readFile(folder + QStringLiteral("/Work.mdb")), QByteArray("rows")) << qPrintable(folder);
        EXPECT_TRUE(present(folder + QStringLiteral("/lock")));
    }
}

#endif

} // namespace

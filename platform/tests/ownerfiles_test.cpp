#include "platform/database.h"
#include "platform/ownerfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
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

#endif

} // namespace

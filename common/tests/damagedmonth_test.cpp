// A month file damaged in the middle, as a disk or a copy damages it: every
// program opens its month with openMonthDatabase and then reads the control
// row and its institution; whichever of these meets the damage names the file
// in Japanese and says what to do; the engine's own text stays out of the box.
#include "common/apppaths.h"
#include "common/monthdb.h"
#include "platform/dbfailure.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr qint64 PageSize = 1024; // the page of an encrypted month

QByteArray noise(qint64 size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

bool overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite) || !f.seek(offset))
        return false;
    return f.write(bytes) == bytes.size();
}

qint64 rootPage(kb::Database &month, const QString &table)
{
    return month.scalar(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name=?"), table)->toLongLong();
}

TEST(DamagedMonth, EveryStartReadNamesTheFileAndWhatToDo)
{
    kb::test::TestInstall install(QDate(2024, 10, 1), kb::test::TestInstall::Demo);
    ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
    kb::setApplicationPaths(install.root());
    const QString path = install.monthDbPath();
    QFile original(path);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray whole = original.readAll();
    original.close();
    qint64 controlPage = 0, institutionPage = 0;
    {
        kb::Database month = install.openMonth();
        controlPage = rootPage(month, QStringLiteral("M_管理"));
        institutionPage = rootPage(month, QStringLiteral("M_機関"));
    }
    const qint64 pages = whole.size() / PageSize;
    ASSERT_GT(pages, 120);

    struct Case
    {
        const char *name;
        qint64 offset;
        qint64 size;
    };
    // The middle pages hold the schema of the views (read at every open); the
    // engine reports them as a plain SQL error or a malformed schema.
    const Case cases[] = {
        {"64 bytes in the middle", 89 * PageSize, 64},
        {"page 50", 49 * PageSize, PageSize},
        {"page 90", 89 * PageSize, PageSize},
        {"page 122", 121 * PageSize, PageSize},
        {"the control row's page", (controlPage - 1) * PageSize, PageSize},
        {"the institutions' page", (institutionPage - 1) * PageSize, PageSize},
    };
    const QString named = QStringLiteral("（%1）が壊れています。\r\nバックアップからファイルを戻してください。")
                              .arg(QDir::toNativeSeparators(path));
    QStringList engineTexts;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(overwrite(path, 0, whole));
        ASSERT_TRUE(overwrite(path, c.offset, noise(c.size, quint32(c.offset))));
        try {
            kb::Database month;
            kb::openMonthDatabase(month, install.month());
            ASSERT_TRUE(kb::readControlRow(month).has_value());
            kb::selectCurrentInstitution(month, 1);
            FAIL() << "the damaged month started";
        } catch (const kb::DbError &e) {
            EXPECT_EQ(kb::engineFailureKind(e.code()), kb::EngineFailure::Damaged) << qPrintable(e.message());
            EXPECT_TRUE(e.message().endsWith(named)) << qPrintable(e.message());
            EXPECT_FALSE(e.engineText().isEmpty());
            EXPECT_FALSE(e.message().contains(e.engineText())) << qPrintable(e.message());
            engineTexts << e.engineText();
        }
    }
    // Not only the engine's code for damage: some of these come as a plain
    // SQL error (a malformed schema, or no text of its own).
    EXPECT_FALSE(engineTexts.filter(QRegularExpression(QStringLiteral("malformed database schema|^%1$")
                                                           .arg(QRegularExpression::escape(kb::engineCodeText(1)))))
                     .isEmpty())
        << qPrintable(engineTexts.join(u'|'));
}

} // namespace

#include "fees/frequentvisits.h"
#include "fees/tests/feefixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::test;

namespace {

const QString kPassword = QStringLiteral("test-password");

// Month databases under a data folder; each holds a stand-in for the view with
// the three columns the look-back reads.
class FrequentVisits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        data = dir.filePath(QStringLiteral("Data"));
        QDir().mkpath(data);
        Database t;
        t.open(dir.filePath(QStringLiteral("template.dat")), kPassword, Database::OpenMode::ReadWriteCreate);
        t.execScript(QStringLiteral(
            "CREATE TABLE [Q_状態記入書・頻回確認（16回以上）](患者名 TEXT, 生年月日 TEXT, 実日数 INTEGER)"));
    }
    // Adds a month (yyyymm) whose sheets are the given (name, birth, days).
    void month(const char *yyyymm, std::vector<std::tuple<QString, QString, int>> sheets)
    {
        const QString folder = data + QLatin1Char('/') + QString::fromLatin1(yyyymm);
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/ケルボラ.dat");
        ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("template.dat")), path));
        Database db;
        db.open(path, kPassword);
        for (const auto &[name, birth, days] : sheets)
            db.exec(QStringLiteral("INSERT INTO [Q_状態記入書・頻回確認（16回以上）] VALUES(?,?,?)"), name, birth, days);
    }
    void monthOf(const char *yyyymm, int days) { month(yyyymm, {{kName, kBirth, days}}); }
    QStringList foundMonths()
    {
        QStringList out;
        for (const FrequentMonth &m : s.FrequentMonths)
            out << (m.eraName.isEmpty() ? QString() : m.eraName + m.eraYear + QLatin1Char('/') + m.month);
        return out;
    }
    void find(const QString &start) { FindFrequentVisitMonths(s, data, kPassword, kName, kBirth, start); }

    const QString kName = QStringLiteral("岬野 花子");
    const QString kBirth = QStringLiteral("1940/04/01");
    QTemporaryDir dir;
    QString data;
    FeeCalcState s = freshState(QStringLiteral("2024/10/01"));
};

TEST_F(FrequentVisits, FillsSlotsFromTheEnd)
{
    monthOf("202408", 16);
    monthOf("202407", 15);
    monthOf("202406", 20);
    monthOf("202405", 31);
    monthOf("202410", 31); // the current month is never examined
    find(QStringLiteral("2024/03/15"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "令和6/5", "令和6/6", "令和6/8"}));
}

TEST_F(FrequentVisits, SpanFromStartAndAtMost24Months)
{
    monthOf("202403", 16); // the start month is examined
    monthOf("202402", 16); // before the start
    find(QStringLiteral("2024/03/31"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/3"}));

    find(QStringLiteral("2024/10/20")); // start in the current month: nothing
    EXPECT_EQ(foundMonths(), QStringList(5, QString()));

    monthOf("202210", 16); // 24 months back
    monthOf("202209", 16); // 25 months back
    find(QStringLiteral("2019/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "令和4/10", "令和6/2", "令和6/3"}));

    find(QStringLiteral("not a date"));
    EXPECT_EQ(foundMonths(), QStringList(5, QString()));
}

TEST_F(FrequentVisits, StopsAtFiveMostRecent)
{
    for (const char *m : {"202409", "202408", "202407", "202406", "202405", "202404"})
        monthOf(m, 16);
    find(QStringLiteral("2023/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"令和6/5", "令和6/6", "令和6/7", "令和6/8", "令和6/9"}));
}

TEST_F(FrequentVisits, NamesakeListedFirstDoesNotHideThePatient)
{
    month("202409", {{kName, QStringLiteral("1950/01/01"), 20}, {kName, kBirth, 18}});
    month("202408", {{kName, QStringLiteral("1950/01/01"), 20}});
    // A name with an apostrophe is a value like any other.
    month("202407", {{QStringLiteral("O'Hara"), kBirth, 20}});
    find(QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/9"}));
    FindFrequentVisitMonths(s, data, kPassword, QStringLiteral("O'Hara"), kBirth, QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/7"}));
}

TEST_F(FrequentVisits, DamagedMonthIsAnErrorKeepingSlotsFound)
{
    monthOf("202409", 16);
    QDir().mkpath(data + QStringLiteral("/202408"));
    QFile bad(data + QStringLiteral("/202408/ケルボラ.dat"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    EXPECT_THROW(find(QStringLiteral("2024/01/01")), DbError);
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/9"}));
}

} // namespace

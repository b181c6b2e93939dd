#include "common/apppaths.h"
#include "common/eradate.h"
#include "common/monthdb.h"
#include "fees/frequentvisits.h"
#include "fees/tests/feefixture.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::test;

namespace {

struct Sheet
{
    QString name;
    QDate birth;
    int days; // treated on days 1..days
};

// An installation of October 2024 whose earlier month databases are made by the
// set-up tool's builder and read through the real view of treatment days. The
// look-back finds them as the programs do: by the install folder's data folder
// and the password setting.
class FrequentVisits : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_FALSE(GetApplicationPath().isEmpty());
    }
    void TearDown() override { appPaths() = AppPaths(); }

    // Adds the sheets to the month database of yyyymm, making it first when the
    // installation has none for that month.
    void month(int yyyymm, const std::vector<Sheet> &sheets)
    {
        const QDate m(yyyymm / 100, yyyymm % 100, 1);
        if (!QFileInfo::exists(install.monthDbPath(m)))
            install.addMonth(m);
        Database db = install.openMonth(m);
        qint64 n = db.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票]"))->toLongLong();
        for (const Sheet &sheet : sheets) {
            const QString id = QStringLiteral("%1").arg(++n, 4, 10, QLatin1Char('0'));
            const Era *era = eraOf(sheet.birth);
            ASSERT_NE(era, nullptr);
            db.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID, 患者名, 生年月日（年号）, 生年月日（年）,"
                                   " 生年月日（月）, 生年月日（日）) VALUES(?,?,?,?,?,?)"),
                    id, sheet.name, era->number, sheet.birth.year() - era->offset, sheet.birth.month(),
                    sheet.birth.day());
            QString columns = QStringLiteral("患者ID");
            QString values = QStringLiteral("?");
            for (int d = 1; d <= sheet.days; ++d) {
                columns += QStringLiteral(", 施術%1").arg(d);
                values += QStringLiteral(", 1");
            }
            db.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）](%1) VALUES(%2)").arg(columns, values), id);
        }
    }
    void monthOf(int yyyymm, int days) { month(yyyymm, {{kName, kBirthDate, days}}); }
    QStringList foundMonths()
    {
        QStringList out;
        for (const FrequentMonth &m : s.FrequentMonths)
            out << (m.eraName.isEmpty() ? QString() : m.eraName + m.eraYear + QLatin1Char('/') + m.month);
        return out;
    }
    void find(const QString &start) { FindFrequentVisitMonths(s, kName, kBirth, start); }

    const QString kName = QStringLiteral("岬野 花子");
    const QDate kBirthDate = QDate(1940, 4, 1);
    const QString kBirth = QStringLiteral("1940/04/01");
    TestInstall install{QDate(2024, 10, 1)};
    FeeCalcState s = freshState(QStringLiteral("2024/10/01"));
};

TEST_F(FrequentVisits, FillsSlotsFromTheEnd)
{
    monthOf(202408, 16);
    monthOf(202407, 15);
    monthOf(202406, 20);
    monthOf(202405, 31);
    monthOf(202410, 31); // the current month is never examined
    find(QStringLiteral("2024/03/15"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "令和6/5", "令和6/6", "令和6/8"}));
}

TEST_F(FrequentVisits, SpanFromStartAndAtMost24Months)
{
    monthOf(202403, 16); // the start month is examined
    monthOf(202402, 16); // before the start
    find(QStringLiteral("2024/03/31"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/3"}));

    find(QStringLiteral("2024/10/20")); // start in the current month: nothing
    EXPECT_EQ(foundMonths(), QStringList(5, QString()));

    monthOf(202210, 16); // 24 months back
    monthOf(202209, 16); // 25 months back
    find(QStringLiteral("2019/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "令和4/10", "令和6/2", "令和6/3"}));

    find(QStringLiteral("not a date"));
    EXPECT_EQ(foundMonths(), QStringList(5, QString()));
}

TEST_F(FrequentVisits, StopsAtFiveMostRecent)
{
    for (int m : {202409, 202408, 202407, 202406, 202405, 202404})
        monthOf(m, 16);
    find(QStringLiteral("2023/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"令和6/5", "令和6/6", "令和6/7", "令和6/8", "令和6/9"}));
}

TEST_F(FrequentVisits, NamesakeListedFirstDoesNotHideThePatient)
{
    month(202409, {{kName, QDate(1950, 1, 1), 20}, {kName, kBirthDate, 18}});
    month(202408, {{kName, QDate(1950, 1, 1), 20}});
    // A name with an apostrophe is a value like any other.
    month(202407, {{QStringLiteral("O'Hara"), kBirthDate, 20}});
    find(QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/9"}));
    // The same search with the folder and password given.
    FindFrequentVisitMonths(s, install.dataFolder(), databasePassword(), QStringLiteral("O'Hara"), kBirth,
                            QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/7"}));
}

TEST_F(FrequentVisits, OneFinderServesPatientAfterPatient)
{
    const QString other = QStringLiteral("汐見 一郎");
    month(202409, {{kName, kBirthDate, 16}, {other, kBirthDate, 20}});
    month(202408, {{other, kBirthDate, 16}});
    FrequentVisitFinder finder(install.dataFolder(), databasePassword());
    finder.find(s, kName, kBirth, QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/9"}));
    finder.find(s, other, kBirth, QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "令和6/8", "令和6/9"}));
    // A month written after the finder looked is read as it stands now.
    month(202407, {{kName, kBirthDate, 16}});
    finder.find(s, kName, kBirth, QStringLiteral("2024/01/01"));
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "令和6/7", "令和6/9"}));
}

TEST_F(FrequentVisits, DamagedMonthIsAnErrorKeepingSlotsFound)
{
    monthOf(202409, 16);
    QDir().mkpath(install.monthFolder(QDate(2024, 8, 1)));
    QFile bad(install.monthDbPath(QDate(2024, 8, 1)));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(4096, 'x'));
    bad.close();
    EXPECT_THROW(find(QStringLiteral("2024/01/01")), DbError);
    EXPECT_EQ(foundMonths(), (QStringList{"", "", "", "", "令和6/9"}));
}

} // namespace

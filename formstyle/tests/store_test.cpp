// The form-style row, the print flags and the start-up values.
#include "common/apppaths.h"
#include "formstyle/formstylestore.h"
#include "platform/messageservice.h"
#include "platform/profileini.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::formstyle;

namespace {

// GoogleTest builds a new fixture object for each test, so every test here works on its own
// TestInstall, and rows or INI keys changed by one test are not passed on through this member.
class StoreTest : public ::testing::Test, public test::ScriptedProgram
{
protected:
    // The install is constructed in the initialiser list, so it is in place before
    // GetApplicationPath() runs in the body.
    StoreTest() : install(QDate(2024, 10, 1), test::TestInstall::Demo) { GetApplicationPath(); }

    QString iniValue(const char *section, const char *key)
    {
        // NG is passed as the fallback. No test here expects it, so a key that was not written
        // cannot pass for a stored 0 or 1.
        QString value;
        ini::getProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("NG"), value, 20,
                              install.marginIniPath());
        return value;
    }
    void writeMarginIni(const QByteArray &text)
    {
        // Truncate replaces the whole file, so a section left out of the text is really missing
        // afterwards. The QFile closes when the helper returns, which flushes the text before a
        // reader opens the file.
        QFile file(install.marginIniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    test::TestInstall install;
};

// The table's column defaults store the old claim and consent forms; the row
// made for an empty table holds the choices given, whatever those defaults.
TEST_F(StoreTest, EmptyTableGetsTheRowIdZeroHoldingTheShownChoices)
{
    Database work = install.openWork();
    // Joins ID and the thirteen columns into one string per row. A Null in any column turns the
    // whole string into Null, so it fails the comparison as well.
    const QString rowSql = QStringLiteral(
        "SELECT ID||','||[施術録（表面）]||','||[施術録（裏面）]||','||まる福||','||老人保健||','||国民健保||','||"
        "退職者||','||市町村共済||','||健康保険協||','||健康保険組||','||共済組合||','||同意書||','||ﾚｾﾌﾟﾄ様式||','||"
        "領収書 FROM [M_様式設定]");
    FormStyleRow odd;
    odd.国民健保 = 1;
    odd.共済組合 = 1;
    odd.同意書 = 0;
    odd.領収書 = 1;
    // The first case is the default row, where 同意書 and ﾚｾﾌﾟﾄ様式 are 1. The second differs from it
    // in four places: 国民健保 is the sixth value, 共済組合 the eleventh, 同意書 the twelfth and 領収書 the
    // last.
    const std::pair<FormStyleRow, QString> cases[] = {
        {FormStyleRow{}, QStringLiteral("0,0,0,0,0,0,0,0,0,0,0,1,1,0")},
        {odd, QStringLiteral("0,0,0,0,0,1,0,0,0,0,1,0,1,1")},
    };
    for (const auto &[shown, stored] : cases) {
        // Emptying the table first sends both cases down the creating path.
        work.exec(QStringLiteral("DELETE FROM [M_様式設定]"));
        // An empty result means that no row was found and one was made from the choices passed in.
        EXPECT_FALSE(readOrCreateFormStyle(work, shown).has_value());
        EXPECT_EQ(test::column(work, rowSql), QStringList{stored});
        // Read back as it was given, and a second start inserts nothing.
        EXPECT_EQ(readOrCreateFormStyle(work, FormStyleRow{}), shown);
        EXPECT_EQ(test::column(work, rowSql), QStringList{stored});
    }
}

TEST_F(StoreTest, UpdateWritesEveryColumnOfEveryRow)
{
    Database work = install.openWork();
    // The row passed below sets neither of these columns, yet both must come back as 0.
    work.exec(QStringLiteral("UPDATE [M_様式設定] SET [施術録（表面）]=1, [施術録（裏面）]=1"));
    // A second row with another ID shows that the update is not limited to ID 0. Its 国民健保 must
    // fall from 1 to 0.
    work.exec(QStringLiteral("INSERT INTO [M_様式設定](ID, 国民健保) VALUES(7, 1)"));
    FormStyleRow row;
    row.老人保健 = 1;
    row.まる福 = 1;
    row.同意書 = 0;
    row.領収書 = 1;
    updateFormStyle(work, row);
    // One string for each of the two rows. The ones are まる福, 老人保健, ﾚｾﾌﾟﾄ様式 (left at its default)
    // and 領収書.
    const QStringList expected(2, QStringLiteral("0,0,1,1,0,0,0,0,0,0,0,1,1"));
    EXPECT_EQ(test::column(work, QStringLiteral(
                                     "SELECT [施術録（表面）]||','||[施術録（裏面）]||','||まる福||','||老人保健||','||国民健保||','||"
                                     "退職者||','||市町村共済||','||健康保険協||','||健康保険組||','||共済組合||','||同意書||','||"
                                     "ﾚｾﾌﾟﾄ様式||','||領収書 FROM [M_様式設定] ORDER BY ID")),
              expected);
    EXPECT_EQ(readOrCreateFormStyle(work, FormStyleRow{}), row);
}

TEST_F(StoreTest, PrintFlagsReadAndWrittenInOrder)
{
    writeMarginIni("[申請者名]\r\nPRINT=1\r\n[期末繰越]\r\nPRINT=2\r\n");
    const PrintFlags read = readPrintFlags();
    EXPECT_TRUE(read.申請者名);
    EXPECT_FALSE(read.期末繰越); // only 1 counts as set
    EXPECT_FALSE(read.まる福施術所名);
    // The missing key shows its box and is created as "0".
    ASSERT_EQ(MessageService::shown().size(), 1);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(まる福施術所名-PRINT)"));
    EXPECT_EQ(iniValue("まる福施術所名", "PRINT"), QStringLiteral("0"));

    // The values stand in the order 申請者名, まる福施術所名, 期末繰越. Each differs from what the file held, so
    // a skipped write would show.
    writePrintFlags({false, true, true});
    EXPECT_EQ(iniValue("申請者名", "PRINT"), QStringLiteral("0"));
    EXPECT_EQ(iniValue("まる福施術所名", "PRINT"), QStringLiteral("1"));
    EXPECT_EQ(iniValue("期末繰越", "PRINT"), QStringLiteral("1"));
}

TEST_F(StoreTest, MonthRoundingModeIsAWholeNumberAndOneWhenNegative)
{
    // A fraction is rounded, not cut off: 1.6 gives 2. Text that is no number gives 0, while a
    // negative number gives 1.
    const struct { const char *stored; int mode; } cases[] = {{"0", 0}, {"1", 1}, {"2", 2}, {"-1", 1}, {"1.6", 2}, {"x", 0}};
    for (const auto &c : cases) {
        ini::writeProfileString(QStringLiteral("保険請求端数処理"), QStringLiteral("MONTH"), QString::fromUtf8(c.stored),
                                install.marginIniPath());
        EXPECT_EQ(readMonthRoundingMode(), c.mode) << c.stored;
    }
}

TEST_F(StoreTest, StartupValuesOfTheCurrentInstitution)
{
    Database month = install.openMonth();
    // A Null column has to arrive as an empty string, not stop the load.
    month.exec(QStringLiteral("UPDATE [M_機関] SET FAX番号 = NULL"));
    const std::optional<StartupValues> v = loadStartupValues(month, 1);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->month, QDate(2024, 10, 1));
    EXPECT_EQ(v->施術所名, QStringLiteral("みさきの鍼灸マッサージ院"));
    EXPECT_EQ(v->施術者名, QStringLiteral("浜田 健一"));
    EXPECT_EQ(v->機関ｺｰﾄﾞ, QStringLiteral("3900123"));
    EXPECT_EQ(v->郵便番号, QStringLiteral("780-0011"));
    EXPECT_TRUE(v->FAX番号.isEmpty());
    // An ID that names no institution is stored, and gives no row.
    EXPECT_FALSE(loadStartupValues(month, 99).has_value());
    // The ID is written to M_管理 even though the lookup fails, so a caller that gets no row still
    // finds the control row changed to 99.
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT 機関ID FROM [M_管理]"))->toLongLong(), 99);
}

} // namespace

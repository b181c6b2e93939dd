/*
 * Tests the home-visit fee window against what it stores: the distance bands, the report fee and
 * the two rounding modes. A test first puts rows into the month database and keys into the margin
 * INI file, then starts the window, changes cells or lists, and saves; the results are read back
 * from the table and the INI file. Two tests also load the same bands through LoadUnitPrices, so
 * that the screen and the fee calculation cannot drift apart. The order matters, since the window
 * takes its values at the start and a completed save ends it.
 */
#include "feetablesenv.h"

#include "fees/feecalc.h"
#include "masters/feetables/feetableprogram.h"
#include "masters/feetables/feetablestore.h"
#include "platform/profileini.h"

#include <QComboBox>

namespace {

using namespace kb;
using namespace kb::feetables;
using kb::test::focusName;

// Reading by rowid shows the order in which the save wrote the rows, so the tests check that order
// too. Whole distances come back without a decimal: 4.0 reads as 4.
const QString BandRows = QStringLiteral(
    "SELECT 料金FLG, 料金ID, 開始距離, 終了距離, 往療料金, 特別地域加算 FROM [M_往療料金] ORDER BY rowid");
// The margin INI section with the keys DAY and MONTH, one for each rounding list.
const QString Section = QStringLiteral("保険請求端数処理");

// One row of the table in its column order. The fee is in yen and is bound as Money; the addition
// goes in as a plain number.
struct Band
{
    int flag, id;
    double from, to;
    int fee, special;
};

// The window is not started by a SetUp, because each test has to prepare the table and the INI
// file first and then call start().
class HomeVisit : public ::testing::Test
{
protected:
    // Replaces the whole table; an empty list leaves it empty. The INSERT names no columns, so the
    // values must keep the table's column order, and the list order becomes the rowid order.
    void setBands(const QList<Band> &bands)
    {
        Database db = env.db();
        db.exec(QStringLiteral("DELETE FROM [M_往療料金]"));
        for (const Band &b : bands)
            db.exec(QStringLiteral("INSERT INTO [M_往療料金] VALUES (?,?,?,?,?,?)"), b.flag, b.id, b.from, b.to,
                    Money::fromYen(b.fee), b.special);
    }
    void setRounding(const QString &day, const QString &month)
    {
        ini::writeProfileString(Section, QStringLiteral("DAY"), day, env.install->marginIniPath());
        ini::writeProfileString(Section, QStringLiteral("MONTH"), month, env.install->marginIniPath());
    }
    // The default tells a missing key from one with an empty value.
    QString rounding(const QString &key)
    {
        QString v;
        ini::getProfileString(Section, key, QStringLiteral("<none>"), v, 20, env.install->marginIniPath());
        return v;
    }
    QString text(const char *cell) { return window->cell(QString::fromUtf8(cell))->text(); }
    // A failed ASSERT here only leaves this helper, and window is then null for the rest of the
    // test.
    void start()
    {
        window = env.start(homeVisitProgram());
        ASSERT_NE(window, nullptr);
    }
    // Earlier boxes are cleared so that the counts in a test begin with this save's question,
    // which the queued Ok answers.
    void save()
    {
        MessageService::clearShown();
        MessageService::queueAnswer(MsgResult::Ok);
        window->データ登録();
    }

    test::FeeTablesEnv env;
    FeeTableWindow *window = nullptr;
};

// The full round trip: what is loaded, shown and saved untouched must come back as the same rows,
// and the fee calculation must read the same values from them.
TEST_F(HomeVisit, LoadsTheBandsAndSavesThemBackUnchanged)
{
    setBands({{0, 1, 0.1, 4.0, 2300, 250}, {0, 2, 4.1, 16.0, 2300, 250},
              {1, 1, 0.1, 4.0, 2400, 0}, {1, 2, 4.1, 16.0, 2500, 0}});
    env.db().exec(QStringLiteral("UPDATE [M_管理] SET 施術報告書交付料=?"), Money::fromYen(3000));
    // The modes are list positions: 0 shows 切捨 and 2 shows 四捨五入.
    setRounding(QStringLiteral("0"), QStringLiteral("2"));
    start();
    window->cell(QStringLiteral("料金_1"))->setFocus(); // the first cell back in its display form
    EXPECT_EQ(text("開始距離_0"), QStringLiteral("0.1"));
    EXPECT_EQ(text("終了距離_0"), QStringLiteral("4.0"));
    EXPECT_EQ(text("料金_0"), QStringLiteral("2,300"));
    EXPECT_EQ(text("開始距離_1"), QStringLiteral("4.1"));
    EXPECT_EQ(text("終了距離_1"), QStringLiteral("16.0"));
    EXPECT_EQ(text("特別地域"), QStringLiteral("250"));
    // The loaded 0 is shown as long as the cell has not been entered.
    EXPECT_EQ(text("労災_特別地域"), QStringLiteral("0"));
    EXPECT_EQ(text("交付料"), QStringLiteral("3,000"));
    EXPECT_EQ(window->list(QStringLiteral("端数処理日"))->currentText(), QStringLiteral("切捨"));
    EXPECT_EQ(window->list(QStringLiteral("端数処理月"))->currentText(), QStringLiteral("四捨五入"));
    // A 0 addition empties on focus and is saved as 0 without a message.
    window->cell(QStringLiteral("労災_特別地域"))->setFocus();
    EXPECT_EQ(text("労災_特別地域"), QString());
    save();
    EXPECT_EQ(env.rows(BandRows), QStringList({QStringLiteral("0|1|0.1|4|2300|250"), QStringLiteral("0|2|4.1|16|2300|250"),
                                               QStringLiteral("1|1|0.1|4|2400|0"), QStringLiteral("1|2|4.1|16|2500|0")}));
    EXPECT_EQ(env.rows(QStringLiteral("SELECT 施術報告書交付料 FROM [M_管理]")), QStringList{QStringLiteral("3000")});
    EXPECT_EQ(rounding(QStringLiteral("DAY")), QStringLiteral("0"));
    EXPECT_EQ(rounding(QStringLiteral("MONTH")), QStringLiteral("2"));
    // Just the question and the success box: the emptied addition raised no message.
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("正常に登録されました\r\n単価表を終了します"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("登録"));
    EXPECT_TRUE(window->hasEnded());

    // The fee calculation reads the bands and the addition back.
    Database db = env.db();
    // Flag 0 picks the ordinary bands. 4.1 km must arrive as 41 tenths and 16.0 as 16 whole
    // kilometres.
    FeeCalcState s;
    s.料金FLG = 0;
    s.往療種別 = 1;
    LoadUnitPrices(s, db);
    ASSERT_EQ(s.DistanceBandCount, 2);
    EXPECT_EQ(s.DistanceBands[1].開始距離, Distance::ofTenths(41));
    EXPECT_EQ(s.DistanceBands[1].終了距離, Distance::ofWholeKm(16));
    EXPECT_EQ(s.DistanceBands[0].往療料金, Money::fromYen(2300));
    EXPECT_EQ(s.特別地域加算, Money::fromYen(250));
}

// The band ends stand as the fee calculation reads them: each as its tenth,
// whatever digits or text the column holds.
TEST_F(HomeVisit, BandEndsShowTheTenthsTheFeesAreChargedBy)
{
    // Values on both sides of the rounding limit: 0.05 becomes 0.1 and 4.05 becomes 4.1, while
    // 4.049 falls to 4.0, 16.04 to 16.0 and 0.04 to nothing.
    setBands({{0, 1, 0.05, 4.049, 2300, 250}, {0, 2, 4.05, 16.04, 2550, 250}, {1, 1, 0.04, 4.0, 2400, 0}});
    // The column can also hold text; its leading number counts, so 4.05km is read as 4.1.
    env.db().exec(QStringLiteral("UPDATE [M_往療料金] SET 終了距離='4.05km' WHERE 料金FLG=1"));
    start();
    window->cell(QStringLiteral("料金_1"))->setFocus();
    Database db = env.db();
    // Both sets are compared cell by cell with the calculation's bands, the 労災 cells under their
    // prefix.
    for (const int flag : {0, 1}) {
        FeeCalcState s;
        s.料金FLG = flag;
        s.往療種別 = 1;
        LoadUnitPrices(s, db);
        const QString prefix = flag == 0 ? QString() : QStringLiteral("労災_");
        for (int row = 0; row < s.DistanceBandCount; ++row) {
            SCOPED_TRACE(qPrintable(prefix + QString::number(row)));
            const DistanceBand &b = s.DistanceBands[row];
            // A distance of zero is shown as an empty cell, not as 0.0.
            const auto shown = [](Distance d) { return d == Distance() ? QString() : d.text(); };
            EXPECT_EQ(window->cell(prefix + QStringLiteral("開始距離_%1").arg(row))->text(), shown(b.開始距離));
            EXPECT_EQ(window->cell(prefix + QStringLiteral("終了距離_%1").arg(row))->text(), shown(b.終了距離));
        }
    }
    // The comparison above would also pass if both sides rounded wrongly in the same way, so the
    // results are fixed here as well.
    EXPECT_EQ(text("開始距離_0"), QStringLiteral("0.1"));
    EXPECT_EQ(text("終了距離_0"), QStringLiteral("4.0"));
    EXPECT_EQ(text("開始距離_1"), QStringLiteral("4.1"));
    EXPECT_EQ(text("終了距離_1"), QStringLiteral("16.0"));
    EXPECT_EQ(text("労災_開始距離_0"), QString()); // 0.04 is no distance
    EXPECT_EQ(text("労災_終了距離_0"), QStringLiteral("4.1"));
}

TEST_F(HomeVisit, BandsByDistanceRenumberedWithTheFirstBandsAddition)
{
    // Three ordinary rows, stored out of order with 料金ID 2 on the smaller
    // distance and two additions; the 労災 set has one row only.
    setBands({{0, 1, 4.1, 16.0, 2300, 300}, {0, 2, 0.1, 4.0, 1800, 250}, {0, 3, 16.1, 30.0, 2900, 400},
              {1, 1, 0.1, 4.0, 2400, 100}});
    // The rows are shown by starting distance, whatever their 料金ID: the band from 0.1 with 1,800
    // comes first and brings its addition of 250 along. The grid has no place for the third band.
    start();
    window->cell(QStringLiteral("料金_1"))->setFocus();
    EXPECT_EQ(text("開始距離_0"), QStringLiteral("0.1"));
    EXPECT_EQ(text("料金_0"), QStringLiteral("1,800"));
    EXPECT_EQ(text("開始距離_1"), QStringLiteral("4.1"));
    EXPECT_EQ(text("特別地域"), QStringLiteral("250"));
    // The 労災 set has no second row, so those cells stay empty.
    EXPECT_EQ(text("労災_開始距離_1"), QString());
    EXPECT_EQ(text("労災_料金_1"), QString());

    // The missing fee is refused until it is given.
    save();
    // The save stops at the missing fee and puts the focus on its cell; the window stays open for
    // a second try.
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("料金が設定されていません。確認してください。"));
    EXPECT_EQ(focusName(), QStringLiteral("労災_料金_1"));
    window->cell(QStringLiteral("労災_料金_1"))->setText(QStringLiteral("2600"));
    save();
    // Numbers run from 1 again in each set, both bands carry the first one's addition, and the
    // third ordinary band is gone. The added 労災 band keeps its empty distances as 0.
    EXPECT_EQ(env.rows(BandRows), QStringList({QStringLiteral("0|1|0.1|4|1800|250"), QStringLiteral("0|2|4.1|16|2300|250"),
                                               QStringLiteral("1|1|0.1|4|2400|100"), QStringLiteral("1|2|0|0|2600|100")}));
}

// With no rows to load, the save still writes two bands per set. Empty distances and additions are
// stored as 0.
TEST_F(HomeVisit, AnEmptyTableIsWrittenWithZeroDistances)
{
    setBands({});
    start();
    EXPECT_EQ(text("特別地域"), QString());
    // All four fees are filled in because a missing one would stop the save.
    test::fill(window, {{QStringLiteral("料金_0"), QStringLiteral("1")}, {QStringLiteral("料金_1"), QStringLiteral("2")},
                        {QStringLiteral("労災_料金_0"), QStringLiteral("3")},
                        {QStringLiteral("労災_料金_1"), QStringLiteral("4")}});
    save();
    EXPECT_EQ(env.rows(BandRows), QStringList({QStringLiteral("0|1|0|0|1|0"), QStringLiteral("0|2|0|0|2|0"),
                                               QStringLiteral("1|1|0|0|3|0"), QStringLiteral("1|2|0|0|4|0")}));
}

// Shows how a stored mode becomes a list entry and which number goes back, with and without a new
// choice.
TEST_F(HomeVisit, RoundingModesAreShownAndWrittenAsListPositions)
{
    struct Case
    {
        QString storedDay, storedMonth;
        QString shownDay, shownMonth;
        int chooseDay, chooseMonth; // -1: leave the list as shown
        QString writtenDay, writtenMonth;
    };
    // The first case goes from 1 and 1 to the chosen 2 and 0. The second stores numbers outside
    // the list: -1 is shown as 切上 and 5 as 四捨五入, and an untouched save writes them back as 1 and
    // 2.
    const QList<Case> cases = {
        {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("切上"), QStringLiteral("切上"), 2, 0,
         QStringLiteral("2"), QStringLiteral("0")},
        {QStringLiteral("-1"), QStringLiteral("5"), QStringLiteral("切上"), QStringLiteral("四捨五入"), -1, -1,
         QStringLiteral("1"), QStringLiteral("2")},
    };
    for (const Case &c : cases) {
        // A completed save ends the window, so each case runs on its own installation; the
        // fixture's own is not used.
        test::FeeTablesEnv local;
        ini::writeProfileString(Section, QStringLiteral("DAY"), c.storedDay, local.install->marginIniPath());
        ini::writeProfileString(Section, QStringLiteral("MONTH"), c.storedMonth, local.install->marginIniPath());
        FeeTableWindow *w = local.start(homeVisitProgram());
        ASSERT_NE(w, nullptr);
        QComboBox *day = w->list(QStringLiteral("端数処理日"));
        QComboBox *month = w->list(QStringLiteral("端数処理月"));
        EXPECT_EQ(day->currentText(), c.shownDay);
        EXPECT_EQ(month->currentText(), c.shownMonth);
        if (c.chooseDay >= 0)
            day->setCurrentIndex(c.chooseDay);
        if (c.chooseMonth >= 0)
            month->setCurrentIndex(c.chooseMonth);
        MessageService::queueAnswer(MsgResult::Ok);
        w->データ登録();
        // Without this check a refused save would show up only as a wrong INI value.
        ASSERT_TRUE(w->hasEnded());
        QString v;
        ini::getProfileString(Section, QStringLiteral("DAY"), QString(), v, 20, local.install->marginIniPath());
        EXPECT_EQ(v, c.writtenDay);
        ini::getProfileString(Section, QStringLiteral("MONTH"), QString(), v, 20, local.install->marginIniPath());
        EXPECT_EQ(v, c.writtenMonth);
    }
}

// With the margin file emptied, the start-up reports each key with its own box, creates it and
// goes on, with no fatal end.
TEST_F(HomeVisit, MissingRoundingKeysAreCreatedAndShowTruncation)
{
    QFile margin(env.install->marginIniPath());
    ASSERT_TRUE(margin.open(QIODevice::WriteOnly | QIODevice::Truncate));
    margin.close();
    start();
    ASSERT_EQ(MessageService::shown().size(), 2);
    EXPECT_EQ(MessageService::shown()[0].text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(保険請求端数処理-DAY)"));
    EXPECT_EQ(MessageService::shown()[1].text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(保険請求端数処理-MONTH)"));
    EXPECT_EQ(window->list(QStringLiteral("端数処理日"))->currentText(), QStringLiteral("切捨"));
    EXPECT_EQ(rounding(QStringLiteral("MONTH")), QStringLiteral("0"));
    EXPECT_EQ(env.fatalExits, 0);
}

// The two INI writes come after the database commit, so their failure can no longer undo the save:
// each is reported, then the success box follows and the window ends.
TEST_F(HomeVisit, AFailedIniWriteAfterTheCommitStillEndsWithSuccess)
{
    start();
    window->cell(QStringLiteral("交付料"))->setText(QStringLiteral("0"));
    // The INI file turns into a folder: both writes fail.
    ASSERT_TRUE(QFile::remove(env.install->marginIniPath()));
    // A folder of the same name cannot be opened as a file, so neither key can be written.
    ASSERT_TRUE(QDir().mkpath(env.install->marginIniPath()));
    save();
    const QList<MessageRequest> shown = MessageService::shown();
    // In order: the question, the failure for DAY, the failure for MONTH, the success box.
    ASSERT_EQ(shown.size(), 4);
    EXPECT_EQ(shown[1].text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(保険請求端数処理-DAY)"));
    EXPECT_EQ(shown[2].text, QStringLiteral("INIファイル初期化に失敗しました。\r\n(保険請求端数処理-MONTH)"));
    EXPECT_EQ(shown[3].title, QStringLiteral("登録"));
    EXPECT_TRUE(window->hasEnded());
    // The report fee of 0 is valid and saved.
    EXPECT_EQ(env.rows(QStringLiteral("SELECT 施術報告書交付料 FROM [M_管理]")), QStringList{QStringLiteral("0")});
}

// A NULL addition is not read as 0: the start-up ends the program, and its box names the column.
TEST_F(HomeVisit, ANullAdditionEndsTheStartUp)
{
    setBands({{0, 1, 0.1, 4.0, 2300, 0}});
    // Set afterwards, because the int in Band cannot hold a NULL.
    env.db().exec(QStringLiteral("UPDATE [M_往療料金] SET 特別地域加算=NULL"));
    EXPECT_EQ(env.start(homeVisitProgram()), nullptr);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("特別地域加算")));
    EXPECT_EQ(env.fatalExits, 1);
}

} // namespace

// The record front page, receipt, consent form, home-visit breakdown and
// condition statement: their text rules as tables, then whole builds on the
// demo month of a fresh installation and the work views on small fixtures.
#include "fees/storedfeesheet.h"
#include "printdata/claimdata.h"
#include "printdata/conditionreportdata.h"
#include "printdata/documentdata.h"
#include "printdata/printdatacontext.h"
#include "printdata/receiptcheck.h"
#include "printdata/recordbackdata.h"
#include "printdata/recordfrontdata.h"
#include "printdata/sheetvaluecheck.h"

#include "common/eradate.h"
#include "printdata/tests/demobuild.h"
#include "schema/schema.h"
#include "storedsheet/storedcodes.h"

#include <QDir>
#include <QFile>

using namespace kb;

namespace {

using namespace kb::test;

// One row of a table by column name, every value as text.
QHash<QString, QString> rowOf(Database &db, const QString &table, const QString &id)
{
    // The table name is put into the text because SQL cannot bind it; the ID is bound. An ID
    // without a row gives an empty hash, so callers check isEmpty() before they trust single
    // values: a column name that is not in the hash reads as an empty QString and would pass a
    // comparison with QString().
    Statement st = db.prepare(QStringLiteral("SELECT * FROM [%1] WHERE 患者ID=?").arg(table));
    st.bind(1, id);
    QHash<QString, QString> row;
    if (st.step()) {
        for (int i = 0; i < st.columnCount(); ++i)
            row.insert(st.columnName(i), st.text(i));
    }
    return row;
}

TEST(FrontText, DateTexts)
{
    // A zero month or day leaves blanks in front of its unit, so the printed form keeps its shape;
    // only when year, month and day are all zero does the whole text become empty.
    EXPECT_EQ(fronttext::partText(45, 3, 12), U("45年 3月 12日"));
    EXPECT_EQ(fronttext::partText(45, 0, 0), U("45年  月  日"));
    EXPECT_EQ(fronttext::partText(0, 0, 0), QString());
    EXPECT_EQ(fronttext::eraPartText(U("平成"), 30, 4, 0), U("平成 30年 4月  日"));
    EXPECT_EQ(fronttext::eraPartText(U("平成"), 0, 0, 0), QString());
    // Each number takes three places here: two blanks before one digit, one blank before two. So
    // 5/4/10 and 12/11/30 give texts of equal length.
    EXPECT_EQ(fronttext::paddedDate(U("令和"), 5, 4, 10), U("令和  5年  4月 10日"));
    EXPECT_EQ(fronttext::paddedDate(U("令和"), 12, 11, 30), U("令和 12年 11月 30日"));
    EXPECT_EQ(fronttext::paddedDate(U("令和"), 0, 0, 0), QString());
    // The parts arrive as stored text. Each is trimmed, and a blank part drops out together with
    // its unit: a blank month and day leave 令和5年, with no stray 月 or 日.
    EXPECT_EQ(fronttext::onsetText(U(" 令和 "), U("5"), U(""), U(" ")), U("令和5年"));
    EXPECT_EQ(fronttext::onsetText(U("令和"), U("5"), U("4"), U("1")), U("令和5年4月1日"));
    EXPECT_EQ(fronttext::onsetText(QString(), QString(), QString(), QString()), QString());
    EXPECT_EQ(fronttext::firstTreatmentText(U("令和"), 5, 4, 1), U("令和5年4月1日"));
    // Unlike the other date texts, this one has no empty form: zeros are printed as numbers.
    EXPECT_EQ(fronttext::firstTreatmentText(QString(), 0, 0, 0), U("0年0月0日"));
    // The separator stands only between names that are present, so an empty name in the middle or
    // at either end leaves no doubled or dangling 、.
    EXPECT_EQ(fronttext::diseaseNames(U("腰痛症"), QString(), U("五十肩")), U("腰痛症、五十肩"));
    EXPECT_EQ(fronttext::diseaseNames(QString(), U("神経痛"), QString()), U("神経痛"));
}

TEST(FrontText, BurdenTenthsOfTheStoredCodes)
{
    // Stored code and tenths are different scales: 0 stands for one tenth, 1 and 2 for three, 3
    // and 4 for two. A code outside 0 to 4 gives 0 tenths, not a default share. The front page
    // tests below rely on this: a stored 3 prints as 2, and a Null, read as 0, prints as 1.
    const std::pair<int, int> cases[] = {{0, 1}, {1, 3}, {2, 3}, {3, 2}, {4, 2}, {9, 0}, {-1, 0}};
    for (const auto &[stored, tenths] : cases)
        EXPECT_EQ(sheet::burdenTenths(sheet::burdenOfCode(stored)), tenths) << stored;
}

// The front page's flags of a stored sheet, read as its fees read it: the
// limbs marked are the ticked ones whatever count is stored.
TEST(FrontText, TreatmentFlagsFollowTheKindAndTheCharge)
{
    struct Case
    {
        // `content` picks needle and moxa: 1 is 鍼, 2 is 灸, 3 is both, and 0 also marks both when
        // an electric treatment is stored. `regions` and `hot` belong to massage and `content` and
        // `electro` to acupuncture, so each kind must ignore the other's values even when they are
        // filled.
        int kind, content;
        // One digit for each electric treatment, in the order 電気針, 電気温灸器, 電気光線器具. A shorter text
        // counts from the right: "1" is read like "001" and marks 電気光線器具, while "100" marks 電気針.
        const char *electro;
        int regions, hot, limbCount;
        std::array<qint64, 4> limbs;
        std::array<int, 8> flags; // 鍼 灸 ﾏｯｻｰｼﾞ 温罨法等 電気針 電気温灸器 電気光線器具 変形徒手
        std::array<int, 4> marked;
    };
    // The second limb is left out on purpose, so that the marks must keep their positions: a plain
    // count of three could not produce {1, 0, 1, 1}.
    const std::array<qint64, 4> ticked = {1, 0, 1, 1};
    // The first row stores massage values on an acupuncture sheet, and the fifth stores
    // acupuncture values on a massage sheet; none of them may show. In the last row the hot
    // treatment code 3 counts as none, so its flag is 0, while the code 2 in the fifth row is
    // passed on as 2.
    const Case cases[] = {
        {1, 1, "101", 3, 1, 2, ticked, {1, 0, 0, 0, 1, 0, 1, 0}, {}},
        {1, 2, "1", 0, 0, 0, {}, {0, 1, 0, 0, 0, 0, 1, 0}, {}},
        {1, 3, "010", 0, 0, 0, {}, {1, 1, 0, 0, 0, 1, 0, 0}, {}},
        {1, 0, "100", 0, 0, 0, {}, {1, 1, 0, 0, 1, 0, 0, 0}, {}}, // no content: the electric treatment still counts
        {0, 3, "111", 2, 2, 2, ticked, {0, 0, 1, 2, 0, 0, 0, 1}, {1, 0, 1, 1}},
        {0, 0, "", 2, 1, 2, {}, {0, 0, 1, 1, 0, 0, 0, 0}, {}},             // a count without a limb ticked
        {0, 0, "", 1, 3, 0, {0, 1, 2, 1}, {0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 0, 1}}, // limbs without a count; 2 is no tick
    };
    for (const Case &c : cases) {
        sheet::StoredSheetCodes codes;
        codes.施術種別 = c.kind;
        codes.鍼灸施術内容ｺｰﾄﾞ = c.content;
        codes.鍼灸電療 = QString::fromUtf8(c.electro);
        codes.ﾏｯｻｰｼﾞ部位数 = c.regions;
        codes.温罨法等 = c.hot;
        codes.変形徒手 = c.limbs;
        // The flags are taken from the fee sheet made of the codes, not from the codes themselves.
        // That way the front page and the fees cannot disagree about a code such as hot treatment
        // 3 or a limb stored as 2.
        const TreatmentFlags f =
            treatmentFlags(sheet::storedFeeSheet(codes, sheet::Burden::OneTenth, QDate(2024, 10, 1)));
        const std::array<int, 8> got = {f.鍼FLG, f.灸FLG, f.ﾏｯｻｰｼﾞFLG, f.温罨法等, f.電気針FLG,
                                        f.電気温灸器FLG, f.電気光線器具FLG, f.変形徒手FLG};
        EXPECT_EQ(got, c.flags) << c.kind << " " << c.content << " " << c.electro;
        EXPECT_EQ(f.変形徒手, c.marked) << c.kind << " " << c.limbCount;
    }
}

TEST(Breakdown, BlankLinesFillThePage)
{
    // A page holds 15 lines, and the blanks fill the last page that was begun: 16 rows need 30
    // lines, so 14 are blank. Full pages get none, with one exception: 0 rows still give 15,
    // because a header without visits prints one empty page.
    const std::pair<int, int> cases[] = {{0, 15}, {7, 8}, {14, 1}, {15, 0}, {16, 14}, {30, 0}, {31, 14}};
    for (const auto &[rows, blanks] : cases)
        EXPECT_EQ(breakdownBlankLines(rows), blanks) << rows;
}

TEST(Condition, RegionMarksCountOnlyOne)
{
    // Fourteen body areas, front and back, are gathered into five marks. An area counts only when
    // it holds exactly 1; other values, also nonzero ones, leave its mark at 0.
    std::array<int, 14> areas{};
    EXPECT_EQ(regionMarks(areas), (std::array<int, 5>{0, 0, 0, 0, 0}));
    areas[10] = 1; // 後腰
    EXPECT_EQ(regionMarks(areas), (std::array<int, 5>{1, 0, 0, 0, 0}));
    areas = {};
    areas[0] = 2;  // 前右腕 2: no mark
    areas[11] = -1; // 後左肩 -1: no mark
    areas[7] = 1;  // 後右足
    areas[4] = 1;  // 前左足
    // Only the two foot areas count here, one from the back and one from the front, and they set
    // the last two marks. The 2 in an arm and the -1 in a shoulder leave theirs empty.
    EXPECT_EQ(regionMarks(areas), (std::array<int, 5>{0, 0, 0, 1, 1}));
    areas = {};
    areas[5] = 1;  // 後右肩
    areas[12] = 1; // 後左腕
    // Shoulder and arm set two separate marks, and the side does not matter: one area is on the
    // right, the other on the left.
    EXPECT_EQ(regionMarks(areas), (std::array<int, 5>{0, 1, 1, 0, 0}));
}

class DocumentBuildTest : public DemoBuildTest
{
protected:
    // Removes the patient's treatment days, which takes the sheet out of a batch although its flag
    // stays set. Both series, 施術1 to 施術31 and 施術B1 to 施術B31, must be zeroed, since a day can be
    // held in either. The first column is written before the loop so that the others can each
    // begin with a comma.
    void clearDays(const QString &id)
    {
        QString sets = QStringLiteral("施術1=0");
        for (int d = 2; d <= 31; ++d)
            sets += QStringLiteral(", 施術%1=0").arg(d);
        for (int d = 1; d <= 31; ++d)
            sets += QStringLiteral(", 施術B%1=0").arg(d);
        month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET %1 WHERE 患者ID=?").arg(sets), id);
    }
    // Reads the work database, where the build leaves its rows; the tests change their input in
    // the month database. Call it again after each build, since the returned hash is a copy.
    QHash<QString, QString> front(const QString &id) { return rowOf(work, U("R_施術録（表面）"), id); }

    const QString p1 = QStringLiteral("0001");
};

TEST_F(DocumentBuildTest, FrontPageBlanksWhatDoesNotApplyAndNamesTheBlanks)
{
    // Values are stored that must not print: welfare numbers under welfare kind 0, and 老保 place
    // names under insurance code 2. They stay in the month database, so the second half of the
    // test can bring them back by changing the two codes alone.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET まる福種別=0, （まる福）福祉番号='W1', （まる福）受給者番号='R1',"
                              " （老保）都道府県名='県', （老保）市町村名='市', 負担割合=3, 続柄='妻', 保険種別ｺｰﾄﾞ=2"
                              " WHERE 患者ID=?"),
               p1);
    // One Null and one empty text: the address is replaced by the 同左 note, while the postal code
    // stays empty and gets no 〒 sign.
    month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET 患者住所=NULL, 患者郵便番号='' WHERE 患者ID=?"), p1);
    // The first visit, era code 5 with 6/10/7, falls in the month of the fixture, 2024/10. That is
    // what makes 今月初療日 the day, 7.
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 傷病名='腰痛症', 傷病名（その他）='', "
                              "傷病名（付記）='五十肩', 初療年月日（年号）=5, 初療年月日（年）=6, 初療年月日（月）=10, "
                              "初療年月日（日）=7, 同意年月日（年号）=5, 同意年月日（年）=5, 同意年月日（月）=4, "
                              "同意年月日（日）=10 WHERE 患者ID=?"),
               p1);
    // A massage sheet with a second region count prints its second chart.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 施術種別=0, ﾏｯｻｰｼﾞ部位数=3, ﾏｯｻｰｼﾞ部位数2=2 WHERE 患者ID=?"), p1);
    // One area of each chart is set, and the same arm is left at 0 in the first chart, so a mix-up
    // of 前右腕 and 前右腕2 would show.
    month.exec(QStringLiteral("UPDATE [E_受療者票（人体図）] SET 後腰=1, 前右腕2=1 WHERE 患者ID=?"), p1);

    BuildRecordFrontData(ctx, p1);

    auto row = front(p1);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[U("（まる福）福祉番号")], QString());
    EXPECT_EQ(row[U("（まる福）受給者番号")], QString());
    EXPECT_EQ(row[U("保険制度")], U("国民健保"));
    EXPECT_EQ(row[U("続柄")], U("妻"));
    EXPECT_EQ(row[U("（老保）都道府県名")], QString());
    EXPECT_EQ(row[U("（老保）市町村名")], QString());
    // This is the share in tenths, not the stored code 3.
    EXPECT_EQ(row[U("負担割数")], U("2"));
    EXPECT_EQ(row[U("同意区別")], U("0"));
    EXPECT_EQ(row[U("患者住所")], U("\r\n　　　　（同左）"));
    EXPECT_EQ(row[U("患者郵便番号")], QString());
    EXPECT_EQ(row[U("傷病名")], U("腰痛症、五十肩"));
    EXPECT_EQ(row[U("初療年月日（表示）")], U("令和6年10月7日"));
    EXPECT_EQ(row[U("今月初療日")], U("7"));
    EXPECT_EQ(row[U("同意年月日（表示）")], U("令和  5年  4月 10日"));
    EXPECT_EQ(row[U("処理年月")], U("202410"));
    const QHash<QString, QString> chart = rowOf(work, U("R_施術録（人体図）"), p1);
    EXPECT_EQ(chart[U("後腰")], U("1"));
    EXPECT_EQ(chart[U("前右腕2")], U("1"));
    EXPECT_EQ(chart[U("前右腕")], U("0"));
    // The steps report in this order and the last, empty text clears the display. The fixture only
    // appends to `progress`, so the comparison has to come before the second build adds its own
    // texts.
    EXPECT_EQ(progress, QStringList({U("※※　[施術録（表）集計] ワークテーブル クリア中　※※"),
                                     U("※※　[施術録（表）集計] 印刷データ　抽出中　※※"),
                                     U("※※　[施術録（表）集計] 人体図印刷データ　抽出中　※※"), QString()}));

    // Old age, welfare, an address and a postal code; a first visit the month before.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET まる福種別=2, 保険種別ｺｰﾄﾞ=1 WHERE 患者ID=?"), p1);
    month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET 患者住所='岬野市1', 患者郵便番号='123-4567' "
                              "WHERE 患者ID=?"),
               p1);
    // Only the month is moved, to 9. The day is still 7, but the first visit is no longer in the
    // processed month, so 今月初療日 must become 0.
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 初療年月日（月）=9 WHERE 患者ID=?"), p1);
    BuildRecordFrontData(ctx, p1);
    row = front(p1);
    EXPECT_EQ(row[U("（まる福）福祉番号")], U("W1"));
    EXPECT_EQ(row[U("患者住所")], U("岬野市1"));
    EXPECT_EQ(row[U("患者郵便番号")], U("〒123-4567"));
    EXPECT_EQ(row[U("今月初療日")], U("0"));
    // Nothing changed the stored 妻. Under insurance code 1 the page prints 本人 whatever
    // relationship is stored; under code 2 it printed the stored text.
    EXPECT_EQ(row[U("続柄")], U("本人"));
    EXPECT_EQ(row[U("（老保）都道府県名")], U("県"));
    EXPECT_EQ(row[U("（老保）市町村名")], U("市"));
}

TEST_F(DocumentBuildTest, FrontPageSurvivesBadStoredData)
{
    // An impossible first-visit date, Null numbers and texts.
    month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 初療年月日（年）=6, 初療年月日（月）=10, "
                              "初療年月日（日）=32, 傷病名=NULL WHERE 患者ID=?"),
               p1);
    // Null numbers are read as 0, which for the burden code means one tenth, not none. The doubled
    // quote stores a single apostrophe, and it must reach the work table unchanged, which a name
    // pasted into SQL text would not.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 負担割合=NULL, 施術種別=NULL, ﾏｯｻｰｼﾞ部位数=NULL, "
                              "患者名='O''Brien' WHERE 患者ID=?"),
               p1);
    BuildRecordFrontData(ctx, p1);
    const auto row = front(p1);
    ASSERT_FALSE(row.isEmpty());
    EXPECT_EQ(row[U("今月初療日")], U("0"));
    EXPECT_EQ(row[U("負担割数")], U("1"));
    EXPECT_EQ(row[U("施術種別")], U("0"));
    EXPECT_EQ(row[U("患者名")], U("O'Brien"));
}

TEST_F(DocumentBuildTest, FrontPageSelection)
{
    // Takes the patients the batch view would print in the demo month, so that removing the days
    // of one of them is the only reason for that one to drop out. The order by ID makes the list
    // comparable with the ordered results below.
    const QStringList demoBatch = column(month, QStringLiteral(
        "SELECT 患者ID FROM [Q_一括出力（施術録_表面）] WHERE 一括出力FLG=1 AND 実日数>0 ORDER BY 患者ID"));
    // The test uses the entries 0 to 2, so fewer than three must end it here.
    ASSERT_GE(demoBatch.size(), 3);
    markBatch(demoBatch.mid(0, 3));
    clearDays(demoBatch[2]);
    // An empty ID means the batch: the flag and at least one treatment day are both needed. Three
    // sheets are flagged and the third has no days, so two are written, to the front page table
    // and the chart table alike.
    BuildRecordFrontData(ctx, QString());
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_施術録（表面）] ORDER BY 患者ID")), demoBatch.mid(0, 2));
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_施術録（人体図）] ORDER BY 患者ID")),
              demoBatch.mid(0, 2));

    // One patient: written without batch flag and days; an unknown one empties both.
    BuildRecordFrontData(ctx, demoBatch[2]);
    // The list holds this patient alone, so the two rows of the batch before it are gone: each
    // build replaces the rows of the last.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_施術録（表面）]")), QStringList{demoBatch[2]});
    BuildRecordFrontData(ctx, QStringLiteral("9999"));
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_施術録（表面）]")), QStringList());
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_施術録（人体図）]")), QStringList());
}

TEST_F(DocumentBuildTest, ReceiptAsksForTheDateOnEveryRowAndReadsNullAmountsAsZero)
{
    // Three sheets are flagged, but 0003 loses its days in the next line, so the batch has two
    // rows and the question must be asked twice.
    markBatch({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    clearDays(QStringLiteral("0003"));
    // There is no WHERE: each sheet gets the same date and amounts, so a difference between the
    // rows can only come from the answers to the question.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 領収書（年号）=5, 領収書（年）='6', 領収書（月）='10', "
                              "領収書（日）='31', 領収書（材料代）=NULL, 領収書（その他）=150, 領収書（その他名）=NULL"));
    int asked = 0;
    // Answers yes to the first question only. With the rows built in order of ID, 0001 leaves out
    // its date and 0002 prints it.
    ctx.omitReceiptDate = [&asked] { return ++asked == 1; };

    BuildReceiptData(ctx, QString());

    EXPECT_EQ(asked, 2);
    Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_レセプト（領収書）] ORDER BY 患者ID"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("0001"));
    // Leaving out the date clears year, month and day but keeps the era name, so that the rest can
    // be filled in by hand.
    EXPECT_EQ(st.text(1), U("令和"));
    EXPECT_EQ(QStringList({st.text(2), st.text(3), st.text(4)}), QStringList({"", "", ""}));
    // The Null material cost has to be stored as a real zero. Null and amount are checked apart,
    // so that a Null which merely reads as zero money would not pass.
    EXPECT_FALSE(st.isNull(5));
    EXPECT_EQ(st.money(5), Money());
    EXPECT_EQ(st.text(6), QString());
    EXPECT_EQ(st.money(7), Money::fromYen(150));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(0), QStringLiteral("0002"));
    EXPECT_EQ(QStringList({st.text(2), st.text(3), st.text(4)}), QStringList({"6", "10", "31"}));
    EXPECT_FALSE(st.step());

    // One patient without treatment days still gets the row.
    ctx.omitReceiptDate = nullptr;
    // Without a callback nothing is asked and the date is printed, here day 31.
    BuildReceiptData(ctx, QStringLiteral("0003"));
    EXPECT_EQ(column(work, QStringLiteral("SELECT 日 FROM [R_レセプト（領収書）]")), QStringList{"31"});
}

// A stored receipt value no receipt prints as it stands refuses the receipt
// print, naming the patient, the box and the value; the date only where the
// receipt prints it; a welfare patient's own share below zero or with a
// fraction likewise.
TEST_F(DocumentBuildTest, ReceiptValuesNoReceiptPrintsAreNamedWithTheirPatient)
{
    markBatch({QStringLiteral("0001"), QStringLiteral("0002")});
    // Each row changes only patient 0002. The day is judged within its month, so 2/30 names the
    // day although 30 alone is in range, and 13/45 passes when `withDate` is false because the
    // receipt does not print it.
    struct Case
    {
        const char *set; // of patient 0002's sheet
        bool withDate;
        const char16_t *share; // 0002's welfare own share in the claim rows, or null
        const char16_t *named; // the box named, or null: printed
        const char16_t *value = nullptr; // the value named with it
    };
    const Case cases[] = {
        {"領収書（材料代）=-500", true, nullptr, u"[材料代]を確認してください。", u"-500"},
        {"領収書（その他）=12.5", true, nullptr, u"[その他]を確認してください。", u"12.5"},
        {"領収書（月）='13'", true, nullptr, u"[月]を確認してください。", u"13"},
        {"領収書（月）='2', 領収書（日）='30'", true, nullptr, u"[日]を確認してください。", u"30"},
        {"領収書（月）='13', 領収書（日）='45'", false, nullptr, nullptr},
        {"領収書（材料代）=300, 領収書（その他）=150", true, nullptr, nullptr},
        {"領収書（材料代）=0", true, u"-500", u"[自己負担額]を確認してください。", u"-500"},
        {"領収書（材料代）=0", true, u"500.5", u"[自己負担額]を確認してください。", u"500.5"},
        {"領収書（材料代）=0", true, u"500", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.set);
        // Puts back a printable date and Null amounts on each sheet, so that a case starts without
        // the values of the one before it.
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET 領収書（年号）=5, 領収書（年）='8', 領収書（月）='12', "
                                  "領収書（日）='1', 領収書（材料代）=NULL, 領収書（その他）=NULL"));
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET %1 WHERE 患者ID='0002'").arg(QString::fromUtf8(c.set)));
        // The check reads the month database and the rows of both builds. The own share is
        // therefore changed after them; a later build would write the calculated share over it.
        BuildClaimData(ctx, QString());
        BuildReceiptData(ctx, QString());
        if (c.share) {
            // Makes 0002 a welfare patient with a total of 4000, so that the own share is the
            // amount to be judged. Cases without a share keep the claim row as it was built.
            Statement share = work.prepare(
                QStringLiteral("UPDATE [R_レセプト] SET まる福種別=1, 施術総料金=4000, 自己負担額=? WHERE 患者ID='0002'"));
            share.bind(1, Money::fromDouble(QString::fromUtf16(c.share).toDouble()));
            share.exec();
        }

        const std::optional<PrintMessage> refused = receiptRefusal(month, work, c.withDate);

        if (!c.named) {
            // The text after << is evaluated only if the expectation fails, that is when `refused`
            // holds a message; on a pass the empty optional is not touched.
            EXPECT_FALSE(refused) << qPrintable(refused->text);
            continue;
        }
        ASSERT_TRUE(refused);
        // The patient's name follows the ID, so only the beginning is compared; the box and the
        // value are looked for separately.
        EXPECT_TRUE(refused->text.startsWith(QStringLiteral("【領収書】\r\n患者：0002 "))) << qPrintable(refused->text);
        EXPECT_TRUE(refused->text.contains(QString::fromUtf16(c.named))) << qPrintable(refused->text);
        EXPECT_TRUE(refused->text.contains(QString::fromUtf16(c.value))) << qPrintable(refused->text);
    }
}

// The stored sheet's まる福 amount and kind, as every print path looks at
// them before it builds: an amount no box takes (below zero, with a fraction,
// past its four places) is named with the patient where the sheet charges it
// (a welfare kind and 自己負担 額), and never where it does not; a kind that
// is none of the list's is named before all; so is a day's code no choice of
// its box stands for (施術 12, 施術B 2, 温罨 5, 同一算定 7, a text), with its
// day; the batch names its first such patient by ID, and leaves out a patient
// who is not in the batch.
TEST_F(DocumentBuildTest, AStoredWelfareAmountNoBoxTakesIsNamedWithItsPatient)
{
    // Patient 0004 is left out of the batch but gets the same bad values below, which shows that
    // the batch does not judge sheets it will not print.
    markBatch({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    const QString name2 = month.scalar(QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID='0002'"))
                              ->toString()
                              .trimmed();
    const QString amount = QStringLiteral("（まる福・まる障）[自己負担額]を確認してください。");
    const QString amountTitle = QStringLiteral("（まる福）自己負担額 不正");
    const QString kind = QStringLiteral("[まる福種別]を確認してください。");
    const QString kindTitle = QStringLiteral("まる福種別　不正");
    const QString days = QStringLiteral("E_受療者票（施術）");
    const QString orders = QStringLiteral("E_受療者票（往療順）");
    // The day is fixed at 3 because the day cases below all change the column of day 3.
    const auto dayCheck = [](const char *column) {
        return QStringLiteral("[%1]を確認してください。（3日）").arg(QString::fromUtf8(column));
    };
    const QString treatment = dayCheck("施術"), second = dayCheck("施術B"), third = dayCheck("温罨"), group = dayCheck("同一算定");
    const QString treatmentTitle = QStringLiteral("施術　不正"), secondTitle = QStringLiteral("施術B　不正"),
                  thirdTitle = QStringLiteral("温罨　不正"), groupTitle = QStringLiteral("同一算定　不正");
    // Where two values are bad the order counts: kind 9 with amount -500 must name the 9. The case
    // 同一算定3=4, 往療順3=9 has to print, so the 9 in the visiting order is no fault of that table's
    // row. `check` and `title` refer to the strings above, which outlive the table.
    const struct
    {
        const char *set; // of patient 0002's sheet
        const char16_t *named; // the value named, or null: it prints
        const QString &check, &title;
        QString table = QStringLiteral("E_受療者票"); // the row of `set`
    } cases[] = {
        {"まる福種別=3, （まる福）自己負担=2, （まる福）自己負担額=-500", u"-500", amount, amountTitle},
        {"まる福種別=3, （まる福）自己負担=2, （まる福）自己負担額=500.5", u"500.5", amount, amountTitle},
        {"まる福種別=3, （まる福）自己負担=2, （まる福）自己負担額=12345", u"12345", amount, amountTitle},
        {"まる福種別=3, （まる福）自己負担=2, （まる福）自己負担額=500", nullptr, amount, amountTitle},
        {"まる福種別=3, （まる福）自己負担=1, （まる福）自己負担額=-500", nullptr, amount, amountTitle},
        {"まる福種別=0, （まる福）自己負担=2, （まる福）自己負担額=-500", nullptr, amount, amountTitle},
        // A welfare kind the list has no kind of (0 none, 1–5) would be
        // charged and printed as none.
        {"まる福種別=5", nullptr, kind, kindTitle},
        {"まる福種別=NULL", nullptr, kind, kindTitle},
        {"まる福種別=-1", nullptr, kind, kindTitle}, // the list left without a choice
        {"まる福種別=6", u"6", kind, kindTitle},
        {"まる福種別=9, （まる福）自己負担=2, （まる福）自己負担額=-500", u"9", kind, kindTitle},
        // A day's stored code no choice of its box stands for would be
        // charged as the choice the box shows, or as none.
        {"施術3=12", u"12", treatment, treatmentTitle, days},
        {"施術B3=2", u"2", second, secondTitle, days},
        {"施術B3='a'", u"a", second, secondTitle, days},
        {"温罨3=5", u"5", third, thirdTitle, days},
        {"温罨3=1.5", u"1.5", third, thirdTitle, days},
        {"同一算定3=7", u"7", group, groupTitle, orders},
        {"同一算定3=-1", u"-1", group, groupTitle, orders},
        {"同一算定3=4, 往療順3=9", nullptr, group, groupTitle, orders},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        // The cases touch three tables, so all three are reset first. Otherwise the 12 of one case
        // would still be refused in the next and hide its result.
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET まる福種別=0, （まる福）自己負担=0, （まる福）自己負担額=0"));
        month.exec(QStringLiteral("UPDATE [E_受療者票（施術）] SET 施術3=0, 施術B3=0, 温罨3=0"));
        month.exec(QStringLiteral("UPDATE [E_受療者票（往療順）] SET 同一算定3=0, 往療順3=0"));
        month.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE 患者ID IN ('0002', '0004')").arg(c.table, QString::fromUtf8(c.set)));
        // The same sheet is judged alone by its ID and then in the batch by an empty selection;
        // both must give the same text and title.
        for (const QString &selection : {QStringLiteral("0002"), QString()}) {
            const std::optional<PrintMessage> refused = storedSheetRefusal(month, {selection});
            if (!c.named) {
                EXPECT_FALSE(refused) << qPrintable(refused->text);
                continue;
            }
            ASSERT_TRUE(refused);
            // The whole text is compared: patient and name, an empty line, the box to check, then
            // the value as it is stored, so 1.5 is not shown rounded and a letter is shown as
            // such.
            EXPECT_EQ(refused->text, QStringLiteral("患者：0002 ") + name2 + QStringLiteral("\r\n\r\n") + c.check
                                         + QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）")
                                               .arg(QString::fromUtf16(c.named)));
            EXPECT_EQ(refused->title, c.title);
        }
        // 0004 holds the same, outside the batch: its own print is refused,
        // the batch's is not.
        if (c.named) {
            // The text before the first = is the first column the case sets, and zeroing it is
            // enough to clear 0002. For 施術3=12 that removes the code itself; for the amount cases
            // it sets まる福種別 to 0, and an amount that is not charged is not judged.
            const QString column = QString::fromUtf8(c.set).section(u'=', 0, 0);
            month.exec(QStringLiteral("UPDATE [%1] SET %2=0 WHERE 患者ID='0002'").arg(c.table, column));
            EXPECT_TRUE(storedSheetRefusal(month, {QStringLiteral("0004")}));
            EXPECT_FALSE(storedSheetRefusal(month, {QString()}));
        }
    }
}

// A whole month's print passes over the sheets whose boxes hold what their
// choices store after one look at every sheet: for every coded column, the
// まる福 amount and a place's flag, a sheet holding anything else is judged as
// a print of its patient alone judges it, whatever the value's form.
TEST_F(DocumentBuildTest, TheBatchJudgesEveryStoredCodeAsAPrintOfItsPatient)
{
    markBatch({QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003")});
    // Tries one change on 0002, judges it both ways and takes it back. The return value is the
    // verdict of the single print; agreement with the batch, in verdict and in text, is checked
    // inside, so calls that ignore the result still test something.
    const auto judged = [&](const QString &table, const QString &set) {
        month.exec(QStringLiteral("SAVEPOINT 試し"));
        month.exec(QStringLiteral("UPDATE [%1] SET %2 WHERE 患者ID='0002'").arg(table, set));
        const std::optional<PrintMessage> alone = storedSheetRefusal(month, {QStringLiteral("0002")});
        const std::optional<PrintMessage> batch = storedSheetRefusal(month, {QString()});
        // ROLLBACK TO undoes the change but leaves the savepoint open; RELEASE then removes it.
        // Without the second step each call would nest one savepoint deeper.
        month.exec(QStringLiteral("ROLLBACK TO 試し"));
        month.exec(QStringLiteral("RELEASE 試し"));
        EXPECT_EQ(alone.has_value(), batch.has_value()) << qPrintable(table + u' ' + set);
        if (alone && batch) {
            EXPECT_EQ(alone->text, batch->text);
        }
        return alone.has_value();
    };
    const QString kind = month.scalar(QStringLiteral("SELECT 施術種別 FROM [E_受療者票] WHERE 患者ID='0002'"))->toString();
    // The columns come from the program's own list, so a coded column added there is tested here
    // without a new case.
    for (const sheet::CodedColumn &c : sheet::codedColumns()) {
        // The flag that puts the sheet in the batch: any other value leaves it out.
        if (c.column == u"一括出力FLG")
            continue;
        SCOPED_TRACE(qPrintable(c.table + u' ' + c.column));
        // Without exactly one row the UPDATE would change nothing, and both ways would agree on an
        // untouched sheet.
        ASSERT_TRUE(month.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE 患者ID='0002'").arg(c.table))->toInt() == 1);
        // Becomes true when at least one of the values is refused. Not each of them has to be:
        // 1.0, for one, can be read as a valid 1.
        bool refused = false;
        // Different forms of a value, not just different numbers: a letter, a fraction, a
        // full-width digit, numbers far out of range, a text with a leading blank and a whole
        // number stored as a fraction. A quick look in SQL and a reading in C++ could easily
        // disagree on these.
        for (const char *value : {"'a'", "1.5", "'１'", "99", "-7", "' 1'", "1.0"}) {
            SCOPED_TRACE(value);
            // `judged` stands before the || on purpose. The other way round, the first refusal
            // would skip the remaining values and their comparison of single print and batch.
            refused = judged(c.table, QStringLiteral("[%1]=%2").arg(c.column, QString::fromUtf8(value))) || refused;
        }
        // What its choices store prints.
        for (const QString &value : {QStringLiteral("NULL"), QString::number(c.codes.value(0, 0))})
            EXPECT_FALSE(judged(c.table, QStringLiteral("[%1]=%2").arg(c.column, value))) << qPrintable(value);
        // Second chart columns are passed over here because this sheet prints no second chart, and
        // acupuncture columns are passed over on a massage sheet (kind 0). Any other column must
        // refuse at least one of the bad values, so a column that nobody checks fails the test.
        const bool judgedAlways = !c.secondChart && !(c.acupunctureOnly && kind == u"0");
        EXPECT_EQ(refused, judgedAlways);
    }
    // The second body chart holds something only on a massage sheet with a
    // second region count: a box's code no choice stands for is refused
    // there, and passed over on an acupuncture sheet, which prints no second set.
    for (const int kindCode : {0, 1}) {
        SCOPED_TRACE(kindCode);
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET 施術種別=?, ﾏｯｻｰｼﾞ部位数2=2 WHERE 患者ID='0002'"), kindCode);
        EXPECT_EQ(judged(QStringLiteral("E_受療者票（人体図）"), QStringLiteral("[前右腕2]=3")), kindCode == 0);
    }
    // Puts the kind back and takes the second region count away, so that the cases below run on
    // the sheet as it was.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 施術種別=?, ﾏｯｻｰｼﾞ部位数2=0 WHERE 患者ID='0002'"), kind.toInt());
    // The まる福 amount where the sheet charges it, and a place's flag on a
    // sheet with home visits.
    for (const char *value : {"-500", "500.5", "12345", "'５００'", "'500'", "500"})
        judged(QStringLiteral("E_受療者票"), QStringLiteral("まる福種別=3, （まる福）自己負担=2, （まる福）自己負担額=%1").arg(QString::fromUtf8(value)));
    // The loop above only compares single print and batch, which would also agree if neither
    // refused anything. This line makes sure that a charged amount of -500 is refused.
    EXPECT_TRUE(judged(QStringLiteral("E_受療者票"), QStringLiteral("まる福種別=3, （まる福）自己負担=2, （まる福）自己負担額=-500")));
    // REPLACE makes the test independent of a first visit row the demo data may already hold.
    month.exec(QStringLiteral("INSERT OR REPLACE INTO [E_往療] ([患者ID],[行],[前患家名],[距離],[特別地域FLG]) VALUES ('0002', 1, '山田', 2.5, 0)"));
    for (const char *value : {"2", "1.5", "'a'", "1", "NULL"})
        judged(QStringLiteral("E_往療"), QStringLiteral("[特別地域FLG]=%1").arg(QString::fromUtf8(value)));
    // From here on the sheet has home visits, so the place's flag must be judged: 2 is refused and
    // 1 prints. The loop above ran with the visit kind the demo sheet had and checked agreement
    // only.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 往療種別=1 WHERE 患者ID='0002'"));
    EXPECT_TRUE(judged(QStringLiteral("E_往療"), QStringLiteral("[特別地域FLG]=2")));
    EXPECT_FALSE(judged(QStringLiteral("E_往療"), QStringLiteral("[特別地域FLG]=1")));
}

TEST_F(DocumentBuildTest, ConsentFollowsTheFlags)
{
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 生年月日（年号）=3, 生年月日（年）=45, 生年月日（月）=3, "
                              "生年月日（日）=12 WHERE 患者ID=?"),
               p1);
    // The treatment kind is read from the sheet, since the form must carry it in each of the four
    // combinations, also where the patient block is left blank.
    const QString kind = month.scalar(QStringLiteral("SELECT 施術種別 FROM [E_受療者票] WHERE 患者ID='0001'"))
                             ->toString();
    struct Case
    {
        int patient, clinic;
    };
    for (const Case c : {Case{1, 1}, Case{0, 1}, Case{1, 0}, Case{0, 0}}) {
        // Only the patient and the clinic flag vary; the two between them stay 0, and their
        // columns are expected empty in each round.
        BuildConsentData(ctx, p1, c.patient, 0, 0, c.clinic);
        Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_同意書]"));
        ASSERT_TRUE(st.step());
        // The checks below go by column position, so a changed table layout should stop the test
        // here rather than shift them.
        ASSERT_EQ(st.columnCount(), 36);
        EXPECT_EQ(st.text(0), p1);
        EXPECT_EQ(st.text(8), kind);
        // Column 11 is the one among 9 to 29 that is not blank: it holds -1, which is why the
        // loops leave it out.
        EXPECT_EQ(st.integer(11), -1);
        for (int i : {9, 10})
            EXPECT_EQ(st.text(i), QString()) << i;
        for (int i = 12; i < 30; ++i)
            EXPECT_EQ(st.text(i), QString()) << i;
        if (c.patient == 1) {
            EXPECT_FALSE(st.text(1).isEmpty());
            EXPECT_EQ(QStringList({st.text(2), st.text(3), st.text(4), st.text(5)}),
                      QStringList({"3", "45", "3", "12"}));
        } else {
            // Column 2, the era code, is missing from this list because it is a number: a blank
            // patient block stores 0 there, not an empty text.
            EXPECT_EQ(QStringList({st.text(1), st.text(3), st.text(4), st.text(5), st.text(6), st.text(7)}),
                      QStringList(6, QString()));
            EXPECT_EQ(st.integer(2), 0);
        }
        if (c.clinic == 1) {
            EXPECT_EQ(st.text(31), ctx.CurrentInstitution.施術所名);
            EXPECT_EQ(st.text(34), ctx.CurrentInstitution.所在地);
        } else {
            // Columns 30 to 35 are the clinic's block, and without the clinic flag it is blank as
            // a whole.
            for (int i = 30; i < 36; ++i)
                EXPECT_EQ(st.text(i), QString()) << i;
        }
        EXPECT_FALSE(st.step());
    }

    // A Null patient block reads as "" and 0; an unknown patient leaves no row.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名=NULL, 生年月日（年号）=NULL WHERE 患者ID=?"), p1);
    BuildConsentData(ctx, p1, 1, 0, 0, 1);
    // In SQL a Null on either side of || makes the whole result Null. The text "0/" therefore
    // shows that neither the era nor the name was stored as Null.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 年号 || '/' || 患者名 FROM [R_同意書]")), QStringList{"0/"});
    BuildConsentData(ctx, QStringLiteral("9999"), 1, 0, 0, 1);
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_同意書]")), QStringList());
}

class BreakdownTest : public DocumentBuildTest
{
protected:
    void SetUp() override
    {
        // The base must run first, because it opens the month database these queries read. A sheet
        // whose 往療種別 is Null is in neither list, since Null matches neither comparison.
        DocumentBuildTest::SetUp();
        visiting = column(month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] WHERE 往療種別=1 ORDER BY 患者ID"));
        other = column(month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] WHERE 往療種別<>1 ORDER BY 患者ID"));
        ASSERT_FALSE(visiting.isEmpty());
        ASSERT_FALSE(other.isEmpty());
    }
    // Day rows as the fee calculation leaves them: 日付, place, address, visit flag, practitioner.
    void dayRows(const QString &id, int count, const QString &place = U("施術所"), int visitFlag = 1,
                 const QVariant &practitioner = 0)
    {
        // Writes straight into the table the breakdown reads, so a test can choose place, flag and
        // practitioner without running the fee calculation. Existing rows have to be deleted
        // first, or the numbers starting at 1 would mix with them.
        for (int g = 1; g <= count; ++g) {
            work.exec(QStringLiteral("INSERT INTO [R_施術録（裏面）M] (患者ID,行,日付,往療名,往療住所,往療距離,訪問FLG,"
                                     "施術者番号) VALUES(?,?,?,?,?,?,?,?)"),
                      id, g, QStringLiteral("10/%1").arg(g), place, U("岬野市2-1"), 2.5, visitFlag, practitioner);
        }
    }
    QStringList mRows(const QString &id)
    {
        // Each row becomes "number|date|practitioner|origin|flag", so a blank line reads as its
        // number followed by four bars.
        Statement st = work.prepare(QStringLiteral(
            "SELECT 行, 日付, 担当施術者名, 出発地, 複数訪問FLG FROM [R_往療内訳表M] WHERE 患者ID=? ORDER BY 行"));
        st.bind(1, id);
        QStringList out;
        while (st.step())
            out << QStringLiteral("%1|%2|%3|%4|%5").arg(st.text(0), st.text(1), st.text(2), st.text(3), st.text(4));
        return out;
    }

    QStringList visiting, other;
};

TEST_F(BreakdownTest, VisitRowsBlankRowsAndHeaders)
{
    const QString v = visiting.first();
    // The reason text is stored but its box 往療理由3 is off, so the header must leave it empty.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 往療理由3=0, 往療理由='独自' WHERE 患者ID=?"), v);
    // An address of blanks only counts as missing. The header then takes 住所, without the blanks
    // around it.
    month.exec(QStringLiteral("UPDATE [E_受療者票（保険証）] SET 患者住所='   ', 住所=' 岬野市3 ' WHERE 患者ID=?"), v);
    work.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M]"));
    ctx.CurrentInstitution.保健所登録区分 = 0;
    // Seven visits leave eight lines of the page to fill. The other patient's rows must not
    // appear, as only one patient is asked for.
    dayRows(v, 7);
    dayRows(other.first(), 3); // a place on a sheet without home visits

    BuildVisitBreakdownData(ctx, v);

    const auto header = rowOf(work, U("R_往療内訳表H"), v);
    EXPECT_EQ(header[U("往療理由")], QString());
    EXPECT_EQ(header[U("住所")], U("岬野市3"));
    const QStringList rows = mRows(v);
    ASSERT_EQ(rows.size(), 15);
    // Practitioner number 0 gives the name of a default practitioner, and visit flag 1 is a single
    // visit, hence the 0 at the end.
    EXPECT_EQ(rows.first(), U("1|10/1|浜田 健一|施術所|0"));
    // Blank lines are numbered from 51 on, whatever the count of visits, which sorts them behind
    // the visits on this page: eight of them run from 51 to 58.
    EXPECT_EQ(rows[7], U("51||||"));
    EXPECT_EQ(rows.last(), U("58||||"));
    EXPECT_EQ(mRows(other.first()), QStringList());
    EXPECT_EQ(column(work, QStringLiteral("SELECT COUNT(*) FROM [R_往療内訳表H]")), QStringList{"1"});
}

TEST_F(BreakdownTest, PractitionerOriginAndMultipleVisits)
{
    const QString v = visiting.first();
    work.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M]"));
    struct Case
    {
        QVariant practitioner;
        QString place;
        int visitFlag;
        int homeClinic;
        QString expected; // 担当施術者名|出発地|複数訪問FLG
    };
    // Null and 0 both give the default practitioner, 2 is looked up, and an unknown 9 leaves the
    // name empty. The clinic as origin turns into 施術者宅 when 保健所登録区分 is 1, and 前の患家 is replaced by
    // the address in the row. Visit flags 2 and 3 mark several visits, 0 and 1 do not.
    const Case cases[] = {
        {QVariant(), U("施術所"), 1, 1, U("浜田 健一|施術者宅|0")},
        {2, U("前の患家"), 3, 0, U("岡本 誠|岬野市2-1|1")},
        {9, U("施術所"), 2, 0, U("|施術所|1")},
        {0, U("施術所"), 0, 0, U("浜田 健一|施術所|0")},
    };
    for (const Case &c : cases) {
        work.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M]"));
        dayRows(v, 1, c.place, c.visitFlag, c.practitioner);
        ctx.CurrentInstitution.保健所登録区分 = c.homeClinic;
        BuildVisitBreakdownData(ctx, v);
        const QStringList rows = mRows(v);
        ASSERT_EQ(rows.size(), 15);
        // Cuts off the row number and the date, leaving the three fields the case describes.
        EXPECT_EQ(rows.first().section(QLatin1Char('|'), 2), c.expected);
    }
}

TEST_F(BreakdownTest, BatchFromTheFeeRowsFillsEveryPatientsPages)
{
    markBatch(visiting);
    // The order matters: this build writes the day rows from which the breakdown takes its visits.
    BuildRecordBackData(ctx, QString());
    BuildVisitBreakdownData(ctx, QString());

    const QStringList headers = column(work, QStringLiteral("SELECT 患者ID FROM [R_往療内訳表H] ORDER BY 患者ID"));
    ASSERT_FALSE(headers.isEmpty());
    for (const QString &id : headers) {
        const QStringList rows = mRows(id);
        // With the blanks added, each patient fills whole pages. Zero rows would also pass this
        // test, so the next line rules them out.
        EXPECT_EQ(rows.size() % 15, 0) << qPrintable(id);
        EXPECT_FALSE(rows.isEmpty());
    }
    // A header without any visit row gets one page of blank lines.
    work.exec(QStringLiteral("DELETE FROM [R_施術録（裏面）M] WHERE 患者ID=?"), headers.first());
    // Only the day rows were removed, not the sheet's visit kind, so the header is still written
    // and the page consists of the blanks 51 to 65.
    BuildVisitBreakdownData(ctx, headers.first());
    const QStringList rows = mRows(headers.first());
    ASSERT_EQ(rows.size(), 15);
    EXPECT_EQ(rows.first(), U("51||||"));
    EXPECT_EQ(rows.last(), U("65||||"));
}

class ConditionBuildTest : public DocumentBuildTest
{
protected:
    void SetUp() override
    {
        DocumentBuildTest::SetUp();
        // A name of its own, so that only the sheets added here are found
        // in the earlier months; first treatment well over a year back.
        month.exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名=?, 生年月日（年号）=3, 生年月日（年）=15, "
                                  "生年月日（月）=4, 生年月日（日）=1 WHERE 患者ID=?"),
                   kName, p1);
        month.exec(QStringLiteral("UPDATE [E_受療者票（傷病等）] SET 初療年月日（年号）=5, 初療年月日（年）=4, "
                                  "初療年月日（月）=1, 初療年月日（日）=10 WHERE 患者ID=?"),
                   p1);
    }
    // A sheet of the patient treated on `days` days in an earlier month.
    void earlierMonth(const QDate &m, int days)
    {
        // A month may be asked for twice, or be there already; adding it again is skipped so that
        // its contents stay.
        if (!QFile::exists(install.monthDbPath(m)))
            install.addMonth(m);
        Database db = install.openMonth(m);
        // April gives 8004, an ID unlike the patient's own 0001. The look-back can therefore find
        // the sheet only by name and birth date, which must be the same here as in SetUp.
        const QString id = QStringLiteral("8%1").arg(m.month(), 3, 10, QLatin1Char('0'));
        db.exec(QStringLiteral("INSERT INTO [E_受療者票](患者ID, 患者名, 生年月日（年号）, 生年月日（年）, 生年月日（月）,"
                               " 生年月日（日）) VALUES(?,?,3,15,4,1)"),
                id, kName);
        QString columns = QStringLiteral("患者ID"), values = QStringLiteral("?");
        for (int d = 1; d <= days; ++d) {
            columns += QStringLiteral(", 施術%1").arg(d);
            values += QStringLiteral(", 1");
        }
        db.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）](%1) VALUES(%2)").arg(columns, values), id);
    }
    QStringList frequentTexts()
    {
        // Columns 33 to 47 hold five months of era, year and month. A missing row gives an empty
        // list, while a row without earlier months gives fifteen empty texts, so the two cases
        // stay apart.
        Statement st = work.prepare(QStringLiteral("SELECT * FROM [R_レセプト（状態記入書）] WHERE 患者ID=?"));
        st.bind(1, p1);
        QStringList out;
        if (st.step()) {
            for (int i = 33; i < 48; ++i)
                out << st.text(i);
        }
        return out;
    }
    void buildOne()
    {
        // The condition statement reads the rows the two builds before it leave in the work
        // database, so a change to the month shows only after all three have run.
        BuildRecordFrontData(ctx, p1);
        BuildClaimData(ctx, p1);
        BuildConditionReportData(ctx, p1);
    }

    const QString kName = U("頻回 試験子");
};

TEST_F(ConditionBuildTest, FiveEarlierMonthsAreWrittenFourAreNot)
{
    // Four months with 16 treatment days count, and May with 15 falls just short. With fewer than
    // five such months nothing is written, not even the four.
    for (int m = 6; m <= 9; ++m)
        earlierMonth(QDate(2024, m, 1), 16);
    earlierMonth(QDate(2024, 5, 1), 15);
    buildOne();
    EXPECT_EQ(frequentTexts(), QStringList(15, QString()));

    // April makes the fifth month. The five need not follow one another: May is still passed over,
    // and the list runs from the oldest to the newest.
    earlierMonth(QDate(2024, 4, 1), 20);
    buildOne();
    EXPECT_EQ(frequentTexts(), QStringList({U("令和"), "6", "4", U("令和"), "6", "6", U("令和"), "6", "7",
                                            U("令和"), "6", "8", U("令和"), "6", "9"}));

    const auto row = rowOf(work, U("R_レセプト（状態記入書）"), p1);
    EXPECT_EQ(row[U("患者名")], kName);
    EXPECT_EQ(row[U("生年月日")], U("15年 4月 1日生"));
    // This text comes from the claim data and pads only the year and the month; the front page's
    // dates are spaced differently.
    EXPECT_EQ(row[U("初療年月日")], U("令和  4年 1月10日"));
    EXPECT_EQ(row[U("施術月")], U("10"));
    EXPECT_EQ(row[U("施術者名")], ctx.CurrentInstitution.施術者名);
    EXPECT_EQ(row[U("申請日_年号")], U("令和"));
    EXPECT_EQ(row[U("申請日")].size(), 6);
    EXPECT_EQ(row[U("施術日数")],
              month.scalar(QStringLiteral("SELECT 実日数 FROM [Q_一括出力（患者）] WHERE 患者ID='0001'"))->toString());

    // Without a valid birth date the look-back is skipped.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 生年月日（年）=0, 生年月日（月）=0, 生年月日（日）=0 "
                              "WHERE 患者ID=?"),
               p1);
    // The five earlier months are still there, so the empty texts come from the missing birth date
    // alone. They also show that the months of the last build are not left standing.
    buildOne();
    EXPECT_EQ(frequentTexts(), QStringList(15, QString()));
}

TEST_F(ConditionBuildTest, AnUnreadableMonthEndsTheBuildAndKeepsTheLastRows)
{
    // Leaves a good row behind, whose survival is checked at the end.
    buildOne();
    ASSERT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_レセプト（状態記入書）]")), QStringList{p1});

    const QDate broken(2024, 7, 1);
    QDir().mkpath(install.monthFolder(broken));
    QFile file(install.monthDbPath(broken));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file exists under the month's name but is no database, so the look-back finds the month
    // and fails on reading it.
    file.write(QByteArray(4096, 'x'));
    file.close();
    // The new name would show if the failed build had already replaced the row. The claim row is
    // rebuilt with it, so the name is really waiting in the source.
    month.exec(QStringLiteral("UPDATE [E_受療者票] SET 患者名='changed' WHERE 患者ID=?"), p1);
    BuildClaimData(ctx, p1);
    EXPECT_THROW(BuildConditionReportData(ctx, p1), DbError);
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者名 FROM [R_レセプト（状態記入書）]")), QStringList{kName});
}

TEST_F(ConditionBuildTest, BatchListsThePatientsOfTheWorkTable)
{
    // The flags choose the sheets for the first three builds only. The condition statement takes
    // its batch from its own work table, so with that table empty it writes nothing.
    markBatch({p1, QStringLiteral("0002"), QStringLiteral("0003")});
    BuildRecordFrontData(ctx, QString());
    BuildClaimData(ctx, QString());
    BuildRecordBackData(ctx, QString());
    BuildConditionReportData(ctx, QString());
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [R_レセプト（状態記入書）]")), QStringList());

    // 0002 is flagged and has its claim and front rows but is not in the list, so it gets no
    // statement.
    work.exec(QStringLiteral("INSERT INTO [W_一括出力・状態記入書] VALUES('0001'),('0003')"));
    BuildConditionReportData(ctx, QString());
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID || ':' || 施術月 FROM [R_レセプト（状態記入書）] "
                                          "ORDER BY 患者ID")),
              QStringList({"0001:10", "0003:10"}));

    // A patient without a source row leaves the table empty.
    BuildConditionReportData(ctx, QStringLiteral("9999"));
    EXPECT_EQ(column(work, QStringLiteral("SELECT COUNT(*) FROM [R_レセプト（状態記入書）]")), QStringList{"0"});
}

// The work views on small fixtures of the work tables alone.
class WorkViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The database lives in memory and is new for each test, so the views see only the rows a
        // test puts in.
        work.open(QStringLiteral(":memory:"), std::nullopt, Database::OpenMode::ReadWriteCreate);
        schema::createWorkTemplate(work);
    }
    void claim(const QString &id, const QVariantHash &values)
    {
        // Names and values are collected in two passes over the same unchanged hash. Both passes
        // run in the same order, which is what keeps each value with its column. The brackets are
        // needed for names with full-width parentheses.
        QStringList names = {QStringLiteral("患者ID")};
        QString marks = QStringLiteral("?");
        for (auto it = values.begin(); it != values.end(); ++it) {
            names << QStringLiteral("[%1]").arg(it.key());
            marks += QStringLiteral(",?");
        }
        Statement st = work.prepare(
            QStringLiteral("INSERT INTO [R_レセプト] (%1) VALUES(%2)").arg(names.join(QLatin1Char(',')), marks));
        st.bind(1, id);
        // Parameter 1 is the ID, so the counter is raised before each bind and the values start at
        // 2.
        int i = 1;
        for (auto it = values.begin(); it != values.end(); ++it)
            st.bind(++i, it.value());
        st.exec();
    }
    Database work;
};

TEST_F(WorkViewTest, BreakdownRowCounts)
{
    for (const char *id : {"0001", "0002"})
        work.exec(QStringLiteral("INSERT INTO [R_往療内訳表H] (患者ID) VALUES(?)"), U(id));
    for (int g = 1; g <= 3; ++g)
        work.exec(QStringLiteral("INSERT INTO [R_往療内訳表M] (患者ID,行) VALUES('0001',?)"), g);
    work.exec(QStringLiteral("INSERT INTO [R_往療内訳表M] (患者ID,行) VALUES('0003',1)"));
    // A header without lines is counted as 0, not left out, while lines without a header, those of
    // 0003, give no row.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID || ':' || 件数 FROM [Q_一括出力（往療内訳表）行数] "
                                          "ORDER BY 患者ID")),
              QStringList({"0001:3", "0002:0"}));
}

TEST_F(WorkViewTest, ReceiptTotals)
{
    claim(QStringLiteral("0001"), {{U("施術総料金"), 6000}, {U("一部負担額"), 1200}, {U("自己負担額"), 1200}});
    claim(QStringLiteral("0003"), {{U("施術総料金"), 6000}, {U("一部負担額"), 1800}, {U("まる福種別"), 2},
                                   {U("自己負担額"), 500}});
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（領収書）] (患者ID,材料代,その他) VALUES('0001',300,NULL)"));
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（領収書）] (患者ID,材料代,その他) VALUES('0002',NULL,NULL)"));
    work.exec(QStringLiteral("INSERT INTO [R_レセプト（領収書）] (患者ID,材料代,その他) VALUES('0003',0,100)"));
    // The total is share plus other amounts: 1200 + 300 = 1500. For the welfare patient 0003 the
    // own share of 500 counts, not the 1800, so the total is 600. 0002 has no claim row and gets
    // zeros, and a Null cost also adds as 0.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID || ':' || 負担額 || ':' || その他額 || ':' || 合計額 "
                                          "FROM [Q_一括出力（領収書）合計額] ORDER BY 患者ID")),
              QStringList({"0001:1200:300:1500", "0002:0:0:0", "0003:500:100:600"}));
}

TEST_F(WorkViewTest, ConditionSourceFromTheClaimAndFrontRows)
{
    // The displayed disease text joins the standard name, the other name and the note. The view
    // has to take the last two off again, since the form prints them in boxes of their own: 腰痛症 is
    // left of 腰痛症、神経痛、右.
    claim(QStringLiteral("0001"), {{U("患者名"), U("岬 花子")},
                                   {U("生年月日（年号）"), 3},
                                   {U("生年月日（表示）"), U("15年 4月 1日生")},
                                   {U("制度FLG"), 2},
                                   {U("傷病名（表示）"), U("腰痛症、神経痛、右")},
                                   {U("腰痛症FLG"), 1},
                                   {U("その他FLG"), 1},
                                   {U("傷病名（その他）"), U("神経痛")},
                                   {U("傷病名（付記）"), U("右")},
                                   {U("初療年月日（表示）"), U("令和  5年 4月 1日")},
                                   {U("生年月日（西暦）"), U("1940/04/01")},
                                   {U("初療年月日（西暦）"), U("2023/04/01")},
                                   {U("施術日数"), 18},
                                   {U("終了日（年号）"), U("令和")},
                                   {U("終了日（和暦）"), U("061031")},
                                   {U("施術者名"), U("浜田 健一")}});
    // Only the other name and only the note; and a claim row without front or chart rows.
    claim(QStringLiteral("0002"), {{U("傷病名（表示）"), U("神経痛、右")},
                                   {U("傷病名（その他）"), U("神経痛")},
                                   {U("傷病名（付記）"), U("右")}});
    // With nothing but a note in the displayed text, the standard name must come out empty,
    // without a separator left over.
    claim(QStringLiteral("0003"), {{U("傷病名（表示）"), U("右")}, {U("傷病名（付記）"), U("右")}});
    // The stored reason has blanks around it, which the view trims.
    work.exec(QStringLiteral("INSERT INTO [R_施術録（表面）] (患者ID,状態記入書（必要な理由）,鍼FLG,灸FLG,ﾏｯｻｰｼﾞFLG,"
                             "変形徒手FLG) VALUES('0001',' 歩行困難 ',1,0,0,0)"));
    work.exec(QStringLiteral("INSERT INTO [R_施術録（人体図）] (患者ID,後腰,前右腕2) VALUES('0001',1,1)"));

    Statement st = work.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（状態記入書／個別）] WHERE 患者ID=?"));
    st.bind(1, QStringLiteral("0001"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.text(QStringLiteral("生年月日")), U("15年 4月 1日生"));
    EXPECT_EQ(st.integer(QStringLiteral("制度別")), 2);
    EXPECT_EQ(st.text(QStringLiteral("傷病名")), U("腰痛症"));
    EXPECT_EQ(st.integer(QStringLiteral("@傷病種別5")), 1);
    EXPECT_EQ(st.integer(QStringLiteral("@傷病種別7")), 1);
    EXPECT_EQ(st.text(QStringLiteral("@傷病種別名7")), U("神経痛"));
    EXPECT_EQ(st.text(QStringLiteral("@傷病名付記")), U("右"));
    EXPECT_EQ(st.text(QStringLiteral("初療年月日")), U("令和  5年 4月 1日"));
    EXPECT_EQ(st.text(QStringLiteral("状態記入書")), U("歩行困難"));
    EXPECT_EQ(st.integer(QStringLiteral("後腰")), 1);
    EXPECT_EQ(st.integer(QStringLiteral("はりFLG")), 1);
    EXPECT_EQ(st.text(QStringLiteral("申請日_年号")), U("令和"));
    // The application date is the end date of the claim, era and digits alike; no separate date is
    // stored for it.
    EXPECT_EQ(st.text(QStringLiteral("申請日")), QStringLiteral("061031"));
    EXPECT_EQ(st.text(QStringLiteral("初療年月日（西暦）")), QStringLiteral("2023/04/01"));

    // No Null number, whatever is missing.
    Statement all = work.prepare(QStringLiteral("SELECT * FROM [Q_一括出力（状態記入書／個別）] ORDER BY 患者ID"));
    QStringList names;
    while (all.step()) {
        names << all.text(QStringLiteral("患者ID")) + QLatin1Char(':') + all.text(QStringLiteral("傷病名"));
        // 0002 and 0003 have no front or chart row, yet they must appear, with each column filled
        // by a default.
        for (int i = 0; i < all.columnCount(); ++i)
            EXPECT_FALSE(all.isNull(i)) << qPrintable(all.columnName(i));
    }
    EXPECT_EQ(names, QStringList({U("0001:腰痛症"), U("0002:"), U("0003:")}));

    // The batch view lists the patients of W_一括出力・状態記入書 once each.
    work.exec(QStringLiteral("INSERT INTO [W_一括出力・状態記入書] VALUES('0002'),('0002'),('0009')"));
    // 0002 is listed twice and appears once; 0009 has no claim row and drops out.
    EXPECT_EQ(column(work, QStringLiteral("SELECT 患者ID FROM [Q_一括出力（状態記入書）]")), QStringList{"0002"});

    // The one-patient read filters the claim rows before anything else.
    Statement detail = work.prepare(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT * FROM [Q_一括出力（状態記入書／個別）] WHERE 患者ID='0001'"));
    QString text;
    // Column 3 of SQLite's query plan holds the readable description of each step.
    while (detail.step())
        text += detail.text(3) + QLatin1Char('\n');
    // The ID must reach the claim table through an index even though the query goes through a
    // view. A temporary B-tree would mean that the view sorts or groups rows first, which grows
    // slow when patients are read one by one.
    EXPECT_TRUE(text.contains(QStringLiteral("USING INDEX"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("TEMP B-TREE"))) << qPrintable(text);
}

} // namespace

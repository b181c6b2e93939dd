// The rules of the claim row, on the composer alone: each table gives the
// sheet, kind, settings and fee values that a rule reads and the columns it writes.
#include "printdata/claimrow.h"

#include "fees/feecalc.h"
#include "platform/database.h"
#include "schema/schema.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace kb;

// GoogleTest finds PrintTo by argument-dependent lookup. QString lives in the global namespace, so
// this overload must stay there too, outside the anonymous namespace below. A failed comparison
// then shows the text in quotes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Column names and expected texts are UTF-8 literals. U("") compares equal to QString(), so the
// tables can write "" for a column that stays empty.
QString U(const char *utf8) { return QString::fromUtf8(utf8); }

// GoogleTest builds a new fixture for each test, so changes to `in` and `fees` end with that test.
// Within one test they last from case to case, so a table loop has to set each input that its
// cases vary.
class ClaimRowTest : public ::testing::Test
{
protected:
    // The starting claim is one for October 2024, treated from the 3rd to the 24th, with a first
    // visit in April and a plain outcome code of 1. The amounts agree with each other: three
    // tenths of 19600 yen is 5880. Tests change single values from here, so a new default here can
    // shift expectations in many tables.
    void SetUp() override
    {
        fees.CurrentMonth = QStringLiteral("2024/10/01");
        // This stands before the assignments so that it cannot undo the values they set.
        fees.clearPatientInputs();
        fees.施術種別 = 0;
        fees.ﾏｯｻｰｼﾞ部位数 = 2;
        fees.BurdenTenths = 3;
        fees.FirstTreatmentDay = 3;
        fees.LastTreatmentDay = 24;
        fees.施術日数 = 8;
        fees.施術総料金 = Money::fromYen(19600);
        fees.一部負担額 = Money::fromYen(5880);
        fees.自己負担額 = Money::fromYen(5880);

        ClaimSheetValues &s = in.sheet;
        s.患者ID = QStringLiteral("0001");
        s.患者名 = U("岬 花子");
        s.ﾌﾘｶﾞﾅ = U("ミサキ ハナコ");
        s.続柄 = U("本人");
        // This is a code, not the share in tenths. PersonAndBurdenCodes expects 負担区分 4 for code 2,
        // while the column 負担割合 shows the 3 from fees.BurdenTenths.
        s.負担割合 = 2;
        s.生年年号名 = U("昭和");
        s.生年月日年 = 25;
        s.生年月日月 = 4;
        s.生年月日日 = 1;
        s.保険者番号 = QStringLiteral("390013");
        s.保険者名 = U("岬野市");
        s.被保険者名 = U("岬 太郎");
        s.郵便番号 = QStringLiteral("780-0011");
        s.住所 = U("岬野県岬野市緑町１－２");
        s.初療年月日年号名 = U("令和");
        s.初療年月日年 = 6;
        s.初療年月日月 = 4;
        s.初療年月日日 = 3;
        s.転帰 = 1;
        // The values are positional, so a change in the member order changes their meaning. The
        // sixth value, left out here, is the name that OldAgeInsuranceNamesThePatient expects in
        // 保険種別名.
        in.kind = {U("国民健保"), 0, 0, 1, 1};

        ClaimPracticeValues &p = in.practice;
        p.施術所名 = U("みさきの鍼灸マッサージ院");
        p.施術者名 = U("浜田 健一");
        p.郵便番号 = QStringLiteral("780-0011");
        p.所在地 = U("岬野県岬野市桜ケ丘２－５－８");
        // The numbers before the names are codes that become words in the account text: this
        // account reads 岬野銀行, 桜ケ丘支店, 普通, as AccountTextWordsAndSpacing shows.
        p.account = {1, U("岬野"), 1, U("桜ケ丘"), 2, U("浜田 健一"), U("ハマダ ケンイチ"), QStringLiteral("1234567")};
        p.agentAccount = {1, U("岬野"), 2, U("本店"), 1, U("岬野療術連盟"), U("ミサキノ"), QStringLiteral("7654321")};
        p.agent = {U("岬野療術連盟"), QStringLiteral("780-0003"), U("岬野県岬野市県庁通５－１")};
        p.登録記号番号 = U("契約39-0012345");
        p.免許番号鍼 = U("第012345号");
        p.免許番号灸 = U("第012346号");
        p.免許番号ﾏｯｻｰｼﾞ = U("第045678号");

        // The input holds a pointer to the fixture's own fee state, so a test can change `fees`
        // after SetUp and the next compose() sees the new values.
        in.fees = &fees;
        // The month is held both here and in fees.CurrentMonth. Tests that move the claim to
        // another month set the two together.
        in.currentMonth = QStringLiteral("2024/10/01");
        in.practitionerNames = {U("浜田 健一"), U("浜田 美咲"), U("岡本 誠")};
        in.prefectureNumber = QStringLiteral("39");
    }

    // Each call composes a new row from the present inputs, so a row taken earlier does not follow
    // later changes to `in`. The stored-sheet options are the default; cases for the screen pass
    // their own.
    ComposedClaim compose(const ClaimRowOptions &options = ClaimRowOptions::storedSheet()) const
    {
        return composeClaimRow(in, options);
    }
    // A column without a value fails here even where empty text is expected, since an invalid
    // QVariant would also turn into an empty string. EXPECT is used because ASSERT macros can't be
    // used in a function that returns a value.
    QString text(const ClaimRow &row, const char *column) const
    {
        const QVariant v = row[U(column)];
        EXPECT_TRUE(v.isValid()) << column;
        return v.toString();
    }
    // toLongLong gives 0 for an invalid value as well, so an expected 0 does not prove that the
    // column was filled. EveryPositionIsFilledWithTheTypeOfItsColumn checks that separately.
    qint64 number(const ClaimRow &row, const char *column) const { return row[U(column)].toLongLong(); }

    FeeCalcState fees;
    ClaimRowInput in;
};

TEST_F(ClaimRowTest, EveryPositionIsFilledWithTheTypeOfItsColumn)
{
    // One yen is 10000 raw units. The half yen shows that column 95 carries the Money value
    // itself, neither rounded nor turned into a whole number.
    fees.自己負担額 = Money::fromRaw(58805000); // 5880.5 yen
    const ClaimRow row = compose().row;
    // Positions count from 1, which leaves 0 free as the answer of claimColumnPosition for an
    // unknown name.
    for (int i = 1; i <= ClaimColumnCount; ++i)
        EXPECT_TRUE(row.at(i).isValid()) << i;
    EXPECT_EQ(row.at(95).value<Money>(), Money::fromRaw(58805000));
    EXPECT_EQ(row.at(125).toLongLong(), 202410);
    EXPECT_EQ(claimColumnPosition(U("福祉施術所名FLG")), 151);
    EXPECT_EQ(claimColumnPosition(U("施術開始日")), 88);
    EXPECT_EQ(claimColumnPosition(U("無い列")), 0);
}

// The row is filled by position, so the name list has to match the work table in both order and
// length. A column added to or moved in one of them must change in the other as well.
TEST_F(ClaimRowTest, ColumnNamesAreTheWorkTablesInOrder)
{
    // Locals are destroyed in reverse order, so the database object goes before the directory that
    // holds its file is removed.
    QTemporaryDir dir;
    Database work;
    work.open(dir.filePath(QStringLiteral("work.db")), std::nullopt, Database::OpenMode::ReadWriteCreate);
    schema::createWorkTemplate(work);
    const QStringList table = work.columnNames(QStringLiteral("R_レセプト"));
    const auto &names = claimColumnNames();
    // The size is asserted first because the loop indexes `table` up to ClaimColumnCount and would
    // run past the end of a shorter list.
    ASSERT_EQ(table.size(), ClaimColumnCount);
    for (int i = 0; i < ClaimColumnCount; ++i)
        EXPECT_EQ(names[std::size_t(i)], table[i]) << "position " << i + 1;
}

// The numbers beside the fields are column positions, counted from 1. The date texts are era year,
// month and day in two digits each: 060920 is the 20th of September in 令和6.
struct PeriodCase
{
    const char *month;
    int outcome;
    int firstVisitMonth, firstVisitDay;   // of 令和6; 0 0 for an unset date
    int firstTreated, lastTreated;
    const char *start;                     // 88
    const char *end;                       // 90
    const char *endEra;                    // 98
    const char *endDate;                   // 99
    int visitDay;                          // 84
};

// The period starts on the 1st, unless the first visit falls in the claim month; then it starts on
// the first treated day. Outcomes 2 and 3 end it on the last treated day, while 0 and 1 run to the
// end of the month. So a visit on October 3rd, treated from the 7th with outcome 1, gives 061007
// to 061031.
TEST_F(ClaimRowTest, ClaimPeriodFollowsTheOutcomeAndTheFirstVisit)
{
    const PeriodCase cases[] = {
        // 治癒 on the 20th of a 30-day month; none and 継続 run to the 30th.
        {"2024/09/01", 2, 4, 3, 2, 20, "060901", "060920", "令和", "060920", 0},
        {"2024/09/01", 0, 4, 3, 2, 20, "060901", "060930", "令和", "060930", 0},
        {"2024/09/01", 1, 4, 3, 2, 20, "060901", "060930", "令和", "060930", 0},
        // A leap February.
        {"2024/02/01", 1, 4, 3, 5, 26, "060201", "060229", "令和", "060229", 0},
        // First visit on the 12th of the month with treatments from the 12th.
        {"2024/10/01", 3, 10, 12, 12, 28, "061012", "061028", "令和", "061028", 12},
        // First visit this month, first treated day later: from the treated day.
        {"2024/10/01", 1, 10, 3, 7, 28, "061007", "061031", "令和", "061031", 3},
        // No treated day: the period columns stay empty.
        {"2024/10/01", 2, 10, 3, 0, 0, "", "", "", "", 3},
        // An unset and an impossible first-visit date give no first-visit day.
        {"2024/10/01", 1, 0, 0, 4, 28, "061001", "061031", "令和", "061031", 0},
        {"2024/02/01", 1, 2, 30, 4, 28, "060201", "060229", "令和", "060229", 0},
    };
    for (const PeriodCase &c : cases) {
        SCOPED_TRACE(std::string(c.month) + " outcome " + std::to_string(c.outcome) + " first "
                     + std::to_string(c.firstVisitMonth) + "/" + std::to_string(c.firstVisitDay));
        in.currentMonth = fees.CurrentMonth = QString::fromUtf8(c.month);
        in.sheet.転帰 = c.outcome;
        // Month 0 in a case also sets the year to 0, which makes the whole date unset. The case
        // with February 30th keeps year 6 and tests a date that is filled in but does not exist.
        in.sheet.初療年月日年 = c.firstVisitMonth == 0 ? 0 : 6;
        in.sheet.初療年月日月 = c.firstVisitMonth;
        in.sheet.初療年月日日 = c.firstVisitDay;
        // The fee state must agree with the sheet's date: it holds the visit's day when that date
        // is real and lies in the claim month, otherwise 0.
        fees.FirstVisitDay = c.visitDay;
        fees.FirstTreatmentDay = c.firstTreated;
        fees.LastTreatmentDay = c.lastTreated;
        const ClaimRow row = compose().row;
        // Without a treated day the eras stay empty along with the dates, so no era is printed
        // beside a blank date.
        const QString era = c.firstTreated ? U("令和") : QString();
        EXPECT_EQ(number(row, "今月初療日"), c.visitDay);
        EXPECT_EQ(text(row, "施術開始日（年号）"), era);
        EXPECT_EQ(text(row, "施術開始日"), U(c.start));
        EXPECT_EQ(text(row, "施術終了日（年号）"), era);
        EXPECT_EQ(text(row, "施術終了日"), U(c.end));
        EXPECT_EQ(text(row, "終了日（年号）"), U(c.endEra));
        EXPECT_EQ(text(row, "終了日（和暦）"), U(c.endDate));
    }
}

// `burden` is the sheet's code and `notHead` its 世帯主でない本人FLG. The two flags after them belong to
// the insurance kind.
struct PersonCase
{
    int burden;
    const char *relation;
    int notHead;
    int systemFlag;
    int oldAgeFlag;
    bool screen;
    int family;    // 14
    int personCode; // 15
    int burdenCode; // 150 (0 from the screen)
};

// The family flag and the person code follow different rules. For 家族 with burden code 2,
// 世帯主でない本人FLG clears the flag and also turns person code 6 into 2, whereas 制度FLG 3 clears the flag
// on the stored sheet but leaves the code at 6. Burden codes outside the known ones, such as 7,
// give 0 in both code columns.
TEST_F(ClaimRowTest, PersonAndBurdenCodes)
{
    const PersonCase cases[] = {
        {2, "本人", 0, 0, 0, false, 0, 2, 4},
        {2, "家族", 0, 0, 0, false, 1, 6, 4},
        {2, "家族", 1, 0, 0, false, 0, 2, 4},
        {2, "家族", 0, 3, 0, false, 0, 6, 4},
        {1, "家族", 0, 0, 0, false, 1, 0, 3},
        {0, "本人", 0, 0, 0, false, 0, 8, 1},
        {4, "本人", 0, 0, 0, false, 0, 8, 2},
        {3, "本人", 0, 0, 0, false, 0, 4, 5},
        {9, "本人", 0, 0, 0, false, 0, 0, 9},
        {7, "本人", 0, 0, 0, false, 0, 0, 0},
        // The screen exempts old-age insurance from the family flag, not 制度FLG 3.
        {2, "家族", 0, 0, 1, true, 0, 6, 0},
        {2, "家族", 0, 3, 0, true, 1, 6, 0},
    };
    for (const PersonCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.burden) + c.relation + std::to_string(c.notHead) + " system "
                     + std::to_string(c.systemFlag) + (c.screen ? " screen" : ""));
        in.sheet.負担割合 = c.burden;
        in.sheet.続柄 = U(c.relation);
        in.sheet.世帯主でない本人FLG = c.notHead;
        in.kind.制度FLG = c.systemFlag;
        in.kind.老人保健FLG = c.oldAgeFlag;
        const ClaimRow row = compose(c.screen ? ClaimRowOptions::screen() : ClaimRowOptions::storedSheet()).row;
        EXPECT_EQ(number(row, "家族FLG"), c.family);
        EXPECT_EQ(number(row, "本人家族区分"), c.personCode);
        EXPECT_EQ(number(row, "負担区分"), c.burdenCode);
        EXPECT_EQ(number(row, "負担割合"), 3); // always the fee calculation's tenths
    }
}

// For old-age insurance the patient counts as the insured person: the relation prints as 本人 and
// the display name is the patient's, though the sheet says 家族. The plain column 被保険者名 still keeps
// the sheet's 岬 太郎.
TEST_F(ClaimRowTest, OldAgeInsuranceNamesThePatient)
{
    in.sheet.続柄 = U("家族");
    in.sheet.老保都道府県名 = U("岬野県");
    in.sheet.老保市町村名 = U("岬野市");
    in.kind = {U("老人保健"), 0, 1, 1, 1, U("後期高齢者")};
    ClaimRow row = compose().row;
    // The kind prints as the sheet names it; the system stays for the form's choice.
    EXPECT_EQ(text(row, "保険種別名"), U("後期高齢者"));
    EXPECT_EQ(text(row, "保険制度"), U("老人保健"));
    EXPECT_EQ(text(row, "続柄名"), U("本人"));
    EXPECT_EQ(text(row, "被保険者名（表示）"), U("岬 花子"));
    EXPECT_EQ(text(row, "被保険者ｶﾅ（表示）"), U("ミサキ ハナコ"));
    EXPECT_EQ(text(row, "被保険者名"), U("岬 太郎"));
    EXPECT_EQ(text(row, "（老保）都道府県名"), U("岬野県"));
    EXPECT_EQ(text(row, "（老保）市町村名"), U("岬野市"));

    // The sheet's 老保 fields stay filled while the kind changes, which shows that they are used
    // just for old-age insurance. The insurer is renamed because its earlier name, 岬野市, equals
    // 老保市町村名 and could not show which field the town came from.
    in.kind = {U("国民健保"), 0, 0, 1, 1};
    in.sheet.保険者名 = U("汐見市");
    row = compose().row;
    EXPECT_EQ(text(row, "続柄名"), U("家族"));
    EXPECT_EQ(text(row, "被保険者名（表示）"), U("岬 太郎"));
    EXPECT_EQ(text(row, "（老保）都道府県名"), QString());
    EXPECT_EQ(text(row, "（老保）市町村名"), U("汐見市"));
}

// The previous report's era goes with its year, only when a report is issued
// this month and the previous year is given.
TEST_F(ClaimRowTest, PreviousReportEra)
{
    in.sheet.前回交付年号名 = U("令和");
    in.sheet.前回交付日年 = 6;
    in.sheet.前回交付日月 = 11;
    const struct
    {
        int issued, year;
        const char *era;
    } cases[] = {{1, 6, "令和"}, {0, 6, ""}, {1, 0, ""}};
    // The sheet's era is 令和 in all three cases, so an empty result comes from the rule and not
    // from missing input. With no report issued the year is also written as 0, although the sheet
    // holds 6.
    for (const auto &c : cases) {
        in.sheet.施術報告書FLG = c.issued;
        in.sheet.前回交付日年 = c.year;
        const ClaimRow row = compose().row;
        EXPECT_EQ(text(row, "前回交付年号名"), U(c.era)) << c.issued << " " << c.year;
        EXPECT_EQ(number(row, "前回交付日（年）"), c.issued ? c.year : 0);
    }
}

// A name of up to 16 characters is widened to full-width forms and spaced out with full-width
// spaces; a longer one is put between the brackets unspaced. An empty name gives empty text,
// without brackets.
TEST_F(ClaimRowTest, InsurerDisplay)
{
    // This name has 15 characters. Adding 殿 makes 16, the longest that is still spaced, and 殿様
    // makes 17, the first that is not. The assertion keeps both cases on their sides of that
    // limit.
    const QString sixteen = U("岬野県後期高齢者医療広域連合長");
    ASSERT_EQ(sixteen.size(), 15);
    const struct { QString name, display; } cases[] = {
        {U("岬野市"), U("（　岬　野　市　）")},
        {sixteen + U("殿"), U("（　岬　野　県　後　期　高　齢　者　医　療　広　域　連　合　長　殿　）")},
        {sixteen + U("殿様"), U("（　") + sixteen + U("殿様　）")},
        {U("ｻﾞｲﾀｸ 12"), U("（　ザ　イ　タ　ク　　　１　２　）")},
        // A kanji beyond the basic plane is one character, never cut apart.
        {U("𠮷野市"), U("（　𠮷　野　市　）")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        in.sheet.保険者名 = c.name;
        EXPECT_EQ(text(compose().row, "保険者名（表示）"), c.display) << c.name.toStdString();
    }
}

// The two day counts decide whether a １術 line is written; the number itself does not appear in the
// text.
struct DescriptionCase
{
    const char *month;
    int kind;
    int needleOnly, moxaOnly;
    const char *text;
    bool screen;
    const char *full, *lead;
};

// From October 2024, treatment kind 1 puts a line ending in \r before the text for each art with
// days of its own. ★★ is then removed wherever it occurs, and the lead is what stands before the
// first one: 前段★★後段★★末尾 gives 前段後段末尾 and 前段. Without a marker the lead is the whole text. The
// screen trims the outer spaces, the stored sheet keeps them.
TEST_F(ClaimRowTest, DescriptionSplitsAtTheMarkerAndNamesOneArtDays)
{
    const DescriptionCase cases[] = {
        {"2024/09/01", 1, 3, 2, "腰痛", false, "腰痛", "腰痛"},
        {"2024/10/01", 1, 3, 2, "腰痛", false, "１術：はり\r１術：きゅう\r腰痛", "１術：はり\r１術：きゅう\r腰痛"},
        {"2024/10/01", 1, 0, 2, "", false, "１術：きゅう\r", "１術：きゅう\r"},
        {"2024/10/01", 0, 3, 2, "腰痛", false, "腰痛", "腰痛"},
        {"2024/10/01", 0, 0, 0, "★★以下略", false, "以下略", ""},
        {"2024/10/01", 0, 0, 0, "前段★★後段★★末尾", false, "前段後段末尾", "前段"},
        {"2024/10/01", 0, 0, 0, " 前段★★後段 ", false, " 前段後段 ", " 前段"},
        {"2024/10/01", 0, 0, 0, " 前段★★後段 ", true, "前段後段", "前段"},
    };
    for (const DescriptionCase &c : cases) {
        SCOPED_TRACE(std::string(c.month) + " " + c.text);
        in.currentMonth = fees.CurrentMonth = U(c.month);
        fees.施術種別 = c.kind;
        fees.NeedleOnlyDays = c.needleOnly;
        fees.MoxaOnlyDays = c.moxaOnly;
        in.sheet.ﾚｾﾌﾟﾄ摘要 = U(c.text);
        const ClaimRow row = compose(c.screen ? ClaimRowOptions::screen() : ClaimRowOptions::storedSheet()).row;
        EXPECT_EQ(text(row, "ﾚｾﾌﾟﾄ摘要"), U(c.full));
        EXPECT_EQ(text(row, "ﾚｾﾌﾟﾄ摘要（前段）"), U(c.lead));
    }
}

// Payer and delegation come in two pairs because the insurer's settings, when present, take the
// place of the kind's codes.
struct DelegationCase
{
    const char *name;
    int kindPayer, kindDelegation;
    int settingPayer, settingDelegation; // -1: the insurer has no print-settings row
    const char *insurer;
    const char *delegate;
    int delegationCode;   // 96
    int reimbursement;    // 97, 137
    const char *bank;     // 112, "" for the blank account
    const char *receiver; // 128
};

// The two sources number delegation differently: 1 from the kind names the practitioner and gives
// code 1, but 1 from the settings names the agent and gives code 2. Likewise 4 means reimbursement
// in both, yet 委任区分 becomes 4 from the kind and 0 from the settings. Payer 3 leaves the account
// blank when the insurer is in the practice's prefecture, read from the first two digits of 390013
// or the third and fourth of 06390012.
TEST_F(ClaimRowTest, DelegationAndAccountFollowTheInsurersPrintSettings)
{
    const DelegationCase cases[] = {
        {"kind codes", 1, 1, -1, -1, "390013", "", 1, 0, "岬野", "浜田 健一"},
        {"agent by kind", 2, 2, -1, -1, "390013", "", 2, 0, "岬野", "岬野療術連盟"},
        {"settings replace the kind", 1, 1, 1, 1, "390013", "", 2, 0, "岬野", "岬野療術連盟"},
        {"settings: no account, nobody", 1, 1, 2, 2, "390013", "", 0, 0, "", ""},
        {"settings: the delegate", 1, 1, 0, 3, "390013", "岬 一郎", 3, 0, "岬野", "岬 一郎"},
        {"reimbursement", 1, 1, 0, 4, "390013", "", 0, 1, "岬野", ""},
        {"kind code 9 without a delegate", 1, 9, -1, -1, "390013", "", 1, 0, "岬野", "浜田 健一"},
        {"kind code 9 with a delegate", 1, 9, -1, -1, "390013", "岬 一郎", 3, 0, "岬野", "岬 一郎"},
        {"kind reimbursement without settings", 1, 4, -1, -1, "390013", "", 4, 1, "岬野", ""},
        {"payer 3, insurer of this prefecture", 3, 1, -1, -1, "390013", "", 1, 0, "", "浜田 健一"},
        {"payer 3, 8-digit insurer of this prefecture", 3, 1, -1, -1, "06390012", "", 1, 0, "", "浜田 健一"},
        {"payer 3, insurer of another prefecture", 3, 1, -1, -1, "270017", "", 1, 0, "岬野", "浜田 健一"},
        {"unknown payer", 5, 1, -1, -1, "390013", "", 1, 0, "", "浜田 健一"},
    };
    for (const DelegationCase &c : cases) {
        SCOPED_TRACE(c.name);
        in.kind.ﾚｾﾌﾟﾄ支払機関 = c.kindPayer;
        in.kind.ﾚｾﾌﾟﾄ代理人 = c.kindDelegation;
        // The settings of the case before must go first, or they would still replace the kind's
        // codes in a case that has none.
        in.printSetting.reset();
        if (c.settingPayer >= 0)
            in.printSetting = ClaimPrintSetting{c.settingPayer, c.settingDelegation, 0};
        in.sheet.保険者番号 = U(c.insurer);
        // Postcode and address are given in each case, so it is the empty name alone that marks a
        // missing delegate; kind code 9 then falls back to the practitioner.
        in.practice.delegate = {U(c.delegate), QStringLiteral("780-0099"), U("岬野市")};
        const ComposedClaim claim = compose();
        const ClaimRow &row = claim.row;
        EXPECT_EQ(number(row, "委任区分"), c.delegationCode);
        EXPECT_EQ(claim.reimbursement, c.reimbursement);
        EXPECT_EQ(number(row, "償還FLG"), c.reimbursement);
        EXPECT_EQ(number(row, "償還FLG２"), c.reimbursement);
        EXPECT_EQ(text(row, "金融機関名"), U(c.bank));
        EXPECT_EQ(number(row, "口座印字FLG"), *c.bank ? 1 : 0);
        EXPECT_EQ(text(row, "委任先名"), U(c.receiver));
        // The address in the delegation block is the one on the patient's sheet, not the
        // receiver's, and is written just when somebody receives the payment.
        const bool receives = *c.receiver != 0;
        EXPECT_EQ(text(row, "委任欄住所"), receives ? in.sheet.住所 : QString());
        // The display text depends on reimbursement, not on the bank columns. A reimbursement
        // claim can still carry 岬野 in 金融機関名 while this text is empty.
        EXPECT_EQ(text(row, "口座（表示）").isEmpty(), c.reimbursement == 1);
    }
}

TEST_F(ClaimRowTest, ReimbursementClearsTheNumberFlag)
{
    // The third setting asks for the number box and the second for reimbursement, which wins. The
    // second half of the test keeps the request and drops the reimbursement, so the flag returns
    // to 1.
    in.printSetting = ClaimPrintSetting{0, 4, 1};
    ClaimRow row = compose().row;
    EXPECT_EQ(number(row, "委任区分"), 0);
    for (const char *column : {"委任欄住所", "委任欄氏名", "委任先名", "委任先郵便番号", "委任先住所", "口座（表示）"})
        EXPECT_EQ(text(row, column), QString()) << column;
    EXPECT_EQ(number(row, "番号欄FLG"), 0);

    in.printSetting = ClaimPrintSetting{0, 0, 1};
    row = compose().row;
    EXPECT_EQ(number(row, "番号欄FLG"), 1);
}

// Either flag is enough by itself. The name written is that of the insured person, 岬 太郎, not the
// patient's.
TEST_F(ClaimRowTest, ApplicantNameNeedsTheSheetFlagOrTheSetting)
{
    const struct { int sheetFlag, setting; const char *name; } cases[] = {
        {0, 0, ""}, {1, 0, "岬 太郎"}, {0, 1, "岬 太郎"}};
    for (const auto &c : cases) {
        in.sheet.委任欄氏名FLG = c.sheetFlag;
        in.applicantNamePrint = c.setting;
        EXPECT_EQ(text(compose().row, "委任欄氏名"), U(c.name)) << c.sheetFlag << c.setting;
    }
}

// Bank, branch and account type are codes turned into words. A code without a word adds nothing
// but leaves its separators, so the last case has three spaces before the number: two after the
// branch and one after the missing type. The stored sheet puts two spaces between bank and branch,
// the screen one.
TEST_F(ClaimRowTest, AccountTextWordsAndSpacing)
{
    EXPECT_EQ(text(compose().row, "口座（表示）"),
              U("岬野銀行  桜ケ丘支店  普通 1234567\r\n浜田 健一  ハマダ ケンイチ"));
    EXPECT_EQ(text(compose(ClaimRowOptions::screen()).row, "口座（表示）"),
              U("岬野銀行 桜ケ丘支店  普通 1234567\r\n浜田 健一  ハマダ ケンイチ"));
    in.practice.account = {4, U("岬野"), 4, U("港"), 4, U("浜田"), U("ハマダ"), QStringLiteral("1")};
    EXPECT_EQ(text(compose().row, "口座（表示）"), U("岬野信用組合  港営業部  別段 1\r\n浜田  ハマダ"));
    in.practice.account = {5, U("岬野"), 0, U("港"), 9, U("浜田"), U("ハマダ"), QStringLiteral("1")};
    EXPECT_EQ(text(compose().row, "口座（表示）"), U("岬野  港   1\r\n浜田  ハマダ"));
}

// `kind` and `content` choose which licence numbers apply; `numberSetting` is the insurer's third
// print setting, which turns on the number boxes.
struct NumberCase
{
    const char *registration;
    int numberSetting;
    int kind, content;
    const char *second, *first;            // 103, 104
    const char *box1, *box2;               // 134, 135
    int boxFlag;                           // 136
};

// With the setting off, a registration number takes the place of the licences. With it on, the
// registration moves to box 1 and the licences return to their columns and to box 2. Kind 0 uses
// the massage licence; kind 1 uses needle, moxa or both for content 1, 2 and 3. For both, the
// needle number goes to 施術者記号番号２ and the moxa number to 施術者記号番号, and box 2 joins them with a
// space.
TEST_F(ClaimRowTest, PractitionerNumbers)
{
    const NumberCase cases[] = {
        {"契約39-0012345", 0, 0, 0, "", "契約39-0012345", "", "契約39-0012345", 0},
        {"契約39-0012345", 0, 1, 3, "", "契約39-0012345", "", "契約39-0012345", 0},
        {"", 0, 0, 0, "", "第045678号", "", "", 0},
        {"", 0, 1, 1, "", "第012345号", "", "", 0},
        {"", 0, 1, 2, "", "第012346号", "", "", 0},
        {"", 0, 1, 3, "第012345号", "第012346号", "", "", 0},
        {"契約39-0012345", 1, 1, 3, "第012345号", "第012346号", "契約39-0012345", "第012345号 第012346号", 1},
        {"契約39-0012345", 1, 1, 1, "", "第012345号", "契約39-0012345", "第012345号", 1},
    };
    for (const NumberCase &c : cases) {
        SCOPED_TRACE(std::string(c.registration) + " setting " + std::to_string(c.numberSetting) + " kind "
                     + std::to_string(c.kind) + "/" + std::to_string(c.content));
        in.practice.登録記号番号 = U(c.registration);
        in.printSetting = ClaimPrintSetting{0, 0, c.numberSetting};
        fees.施術種別 = c.kind;
        fees.鍼灸施術内容ｺｰﾄﾞ = c.content;
        const ClaimRow row = compose().row;
        EXPECT_EQ(text(row, "施術者記号番号２"), U(c.second));
        EXPECT_EQ(text(row, "施術者記号番号"), U(c.first));
        EXPECT_EQ(text(row, "番号欄１"), U(c.box1));
        EXPECT_EQ(text(row, "番号欄２"), U(c.box2));
        EXPECT_EQ(number(row, "番号欄FLG"), c.boxFlag);
    }
}

// Without 制度FLG 3, 394012 becomes 390011, but the same ending under prefecture 27 or in an
// eight-digit number is left alone. With the flag, the results match a number padded to eight
// digits whose last four are then zeroed: 394012, 00394012, 00390000.
TEST_F(ClaimRowTest, InsurerNumberForTotals)
{
    const struct { const char *number; int systemFlag; const char *totals; } cases[] = {
        {"394012", 0, "390011"}, {"390013", 0, "390013"}, {"274012", 0, "274012"},
        {"39394012", 0, "39394012"}, {"31390012", 3, "31390000"}, {"394012", 3, "00390000"},
    };
    for (const auto &c : cases) {
        in.sheet.保険者番号 = U(c.number);
        in.kind.制度FLG = c.systemFlag;
        EXPECT_EQ(text(compose().row, "集計用保険者番号"), U(c.totals)) << c.number << " " << c.systemFlag;
    }
    // The inputs of the last case are still set and gave 00390000 for the stored sheet, so the
    // empty text comes from the screen options.
    EXPECT_EQ(text(compose(ClaimRowOptions::screen()).row, "集計用保険者番号"), QString());
}

// Each date has its own layout, so the spaces in the expected texts matter. A birth day follows
// one fixed space, giving " 1" and " 30", while consent dates pad each number to two places, as in
// " 6年10月 1日". Western years come from the era: 昭和25 is 1950 and 令和6 is 2024.
TEST_F(ClaimRowTest, DateTexts)
{
    in.sheet.被保険者生年月日年 = 22;
    in.sheet.被保険者生年月日月 = 11;
    in.sheet.同意年月日 = {U("令和"), 6, 10, 1};
    // Just the start of this period is set; its end stays unset and has to give an empty era and
    // text below.
    in.sheet.同意要加療期間年月日_自 = {U("令和"), 6, 10, 1};
    ClaimRow row = compose().row;
    EXPECT_EQ(text(row, "生年月日（表示）"), U("25年 4月 1日生"));
    EXPECT_EQ(text(row, "生年月日（西暦）"), U("1950/04/01"));
    EXPECT_EQ(text(row, "被保険者生年月日（表示）"), U("22 年 11 月   日生"));
    EXPECT_EQ(text(row, "初療年月日（表示）"), U("令和  6年 4月 3日"));
    EXPECT_EQ(text(row, "初療年月日（西暦）"), U("2024/04/03"));
    EXPECT_EQ(text(row, "同意年月日（年号名）"), U("令和"));
    EXPECT_EQ(text(row, "同意年月日（表示）"), U(" 6年10月 1日"));
    EXPECT_EQ(text(row, "同意要加療期間年月日_至（年号名）"), QString());
    EXPECT_EQ(text(row, "同意要加療期間年月日_至（表示）"), QString());

    // Unset dates; a birth date that does not exist.
    in.sheet.生年月日年 = 25;
    // February 30th still prints as it was entered, but has no western date, so that column stays
    // empty.
    in.sheet.生年月日月 = 2;
    in.sheet.生年月日日 = 30;
    in.sheet.被保険者生年月日年 = in.sheet.被保険者生年月日月 = 0;
    in.sheet.初療年月日年号名.clear();
    // An unset first visit still prints its zeros in the display text, whereas the insured
    // person's unset birth date gives an empty one.
    in.sheet.初療年月日年 = in.sheet.初療年月日月 = in.sheet.初療年月日日 = 0;
    row = compose().row;
    EXPECT_EQ(text(row, "生年月日（表示）"), U("25年 2月 30日生"));
    EXPECT_EQ(text(row, "生年月日（西暦）"), QString());
    EXPECT_EQ(text(row, "被保険者生年月日（表示）"), QString());
    EXPECT_EQ(text(row, "初療年月日（表示）"), U("  0年 0月 0日"));
    EXPECT_EQ(text(row, "初療年月日（西暦）"), QString());
    EXPECT_EQ(number(row, "今月初療日"), 0);
}

// The outer spaces in the inputs are deliberate: they do not stop 汐見市FLG from being set, yet they
// stay in the joined disease text. The sheet writes 頚腕 and the column 頸腕, so the match has to
// accept both forms of the character.
TEST_F(ClaimRowTest, WelfareDiseasesAndHomeVisitReasons)
{
    in.sheet.まる福種別 = 0;
    in.sheet.まる福福祉番号 = QStringLiteral("81390020");
    in.sheet.まる福市町村名 = U(" 汐見市 ");
    in.sheet.傷病名 = U(" 腰痛症・頚腕症候群 ");
    in.sheet.傷病名その他 = U("五十肩");
    in.sheet.傷病名付記 = U("両側");
    in.sheet.往療種別 = 1;
    in.sheet.往療理由 = U("歩行困難");
    in.sheet.往療理由1 = 1;
    ClaimRow row = compose().row;
    EXPECT_EQ(text(row, "（まる福）福祉番号"), QString());
    EXPECT_EQ(text(row, "（まる福）市町村名"), QString());
    // The town still sets this flag although 種別 0 keeps the welfare number and town out of their
    // own columns.
    EXPECT_EQ(number(row, "汐見市FLG"), 1);
    EXPECT_EQ(text(row, "傷病名（表示）"), U(" 腰痛症・頚腕症候群 、五十肩、両側"));
    EXPECT_EQ(text(row, "傷病名２"), text(row, "傷病名（表示）"));
    EXPECT_EQ(number(row, "腰痛症FLG"), 1);
    EXPECT_EQ(number(row, "頸腕症候群FLG"), 1);
    EXPECT_EQ(number(row, "五十肩FLG"), 0); // only in the other-diseases field
    EXPECT_EQ(number(row, "その他FLG"), 1);
    EXPECT_EQ(text(row, "往療理由"), QString()); // the free text needs reason 3
    EXPECT_EQ(number(row, "往療理由1"), 1);
    EXPECT_EQ(text(compose(ClaimRowOptions::screen()).row, "往療理由"), U("歩行困難"));

    in.sheet.まる福種別 = 2;
    in.sheet.往療理由3 = 1;
    // Reason 3 is now set and would let the free text through, but home-visit kind 0 clears the
    // text and the reason flags checked here.
    in.sheet.往療種別 = 0;
    row = compose().row;
    EXPECT_EQ(text(row, "（まる福）福祉番号"), QStringLiteral("81390020"));
    EXPECT_EQ(text(row, "往療理由"), QString());
    EXPECT_EQ(number(row, "往療理由1"), 0);
}

// List index and name index go together, so list 1 belongs to 浜田 美咲. The comma that ends each list
// is replaced by 日, each person's entry ends with \r, and the longer list is broken by another \r
// after "9,". The first practitioner has no entry in this text.
TEST_F(ClaimRowTest, FurtherPractitionersDaysAreWrapped)
{
    fees.PractitionerDayLists[1] = QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,");
    fees.PractitionerDayLists[2] = QStringLiteral("12,");
    const QString days = text(compose().row, "往療施術者別施術日");
    EXPECT_EQ(days, U("浜田 美咲：1,2,3,4,5,6,7,8,9,\r10,11日\r岡本 誠：12日\r"));
}

} // namespace

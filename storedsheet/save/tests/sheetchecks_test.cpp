/*
 * Runs the save's checks over sheets built from one snapshot that passes, each case spoiling or
 * adjusting a few fields and stating what the checks must answer. A snapshot is parsed, then
 * runStages takes the parsed sheet through up to five stages in order, applies the effects of each
 * stage before the next, and stops at the first failure. The refusal tables share one
 * parameterised body that compares stage, box, window and field. The remaining tests look at what
 * that body cannot show: questions answered Yes or No, values worked out on the way, changes left
 * in the sheet, and the texts and defaults for distances and receipts.
 */
#include "storedsheet/save/sheetchecks.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/tests/sheetfixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kb::sheet::test {
namespace {

// A massage sheet of October 2024 (令和6) that passes every stage: three
// regions and the chart to match, first visit 2024/05/07 with its consent
// period to 2024/10/31, treatment on the 3rd and the 10th.
SheetSnapshot validSheet()
{
    // The cases rely on these values agreeing with one another, so a change here can make a case
    // fail at an earlier stage than the one it names. Text fields hold what a box would hold, and
    // parsing comes later in the helpers.
    SheetSnapshot s;
    s.CurrentMonth = QStringLiteral("2024/10/01");
    // The receipt test treats era code 5 with year 6 as 2024, so 5 is 令和 here and fits the working
    // month above.
    s.CurrentEraCode = 5;
    s.最大距離 = 16;
    // Only number 0 is given a name, and the treated days below carry number 0.
    // PractitionerWithoutName depends on number 3 staying unnamed.
    s.PractitionerNames[0] = QStringLiteral("本院 太郎");
    MainValues &m = s.main;
    m.患者ID = QStringLiteral("0001");
    m.患者名 = QStringLiteral("山田 花子");
    m.年号 = QStringLiteral("昭和");
    m.年 = QStringLiteral("25");
    m.月 = QStringLiteral("10");
    m.日 = QStringLiteral("15");
    m.まる福 = 0;
    m.Opt_自己負担1割 = true;
    m.Opt_マッサージ = true;
    // Must equal the number of regions ticked on the chart further down, because the card stage
    // compares the two. The three ticked boxes lie in three different regions.
    m.マッサージ部位数 = QStringLiteral("3");
    m.Opt_温罨法 = true;
    // With no home visits the distances are left unchecked, so the 2.5 km below matters only once
    // homeVisits has switched the option over.
    m.Opt_往療なし = true;
    m.距離_施術所 = QStringLiteral("2.5");
    // Thirty empty lines, numbered from 1, so that row() can reach a line by its number. They hold
    // neither name nor ID nor address, and the first stage lets such lines pass.
    for (int r = 1; r <= 30; ++r)
        s.visitRows << VisitWorkRow{r, QString(), QString(), QString(), Distance(), 0};

    SickValues &k = s.sick;
    // The chained assignments give the first visit and both ends of the consent period the same
    // era, and the next line does so for the year. A case that moves one of these dates to another
    // year has to set that date's own field.
    k.初療年号 = k.同意加療期間_自年号 = k.同意加療期間_至年号 = QStringLiteral("令和");
    k.初療年 = k.同意加療期間_自年 = k.同意加療期間_至年 = QStringLiteral("6");
    k.初療月 = k.同意加療期間_自月 = QStringLiteral("5");
    k.初療日 = k.同意加療期間_自日 = QStringLiteral("7");
    k.同意加療期間_至月 = QStringLiteral("10");
    // With a start on 7 May the end on 31 October raises no question in the illness stage. The
    // pairs 15 February to 31 July and 2 October to 31 March in the tests below behave the same
    // way.
    k.同意加療期間_至日 = QStringLiteral("31");
    k.傷病名 = QStringLiteral("腰痛症");

    InsuranceValues &c = s.insurance;
    const auto &names = bodyRegionNames();
    // The chart is indexed by a name's position in bodyRegionNames(), so the name must be in that
    // list. For a misspelt one std::find returns end(), and the index would be the size of the
    // list, which belongs to no name.
    for (const QString &part : {QStringLiteral("前体幹"), QStringLiteral("前右腕"), QStringLiteral("前左足")})
        c.人体図[size_t(std::find(names.begin(), names.end(), part) - names.begin())] = true;

    TechniqueValues &t = s.technique;
    t.提出回数 = QStringLiteral("1");
    t.年号 = QStringLiteral("令和");
    t.年 = QStringLiteral("6");
    t.月 = QStringLiteral("10");
    t.w_INDEX = 30;
    // Days are stored from index 0, so index 2 is the 3rd and index 9 the 10th. Cases that write
    // days[14] mean the 15th, as their messages show.
    for (int i = 0; i < 31; ++i) {
        DayCell d;
        d.施術A = i == 2 || i == 9;
        // The mark and the practitioner number follow 施術A here, but a case that later changes 施術A
        // alone leaves both as they were.
        d.施術FLG = d.施術A ? days::TreatmentMark::FirstSet : days::TreatmentMark::None;
        d.施術者番号 = d.施術A ? QStringLiteral("0") : QString();
        t.days << d;
    }
    return s;
}

// The single checks take the sheet parsed, as the save hands it to them.
StageOutcome checkMainSheet(const SheetSnapshot &s, CheckedValues &values)
{
    // The sheet:: prefix names the save's own check rather than this wrapper. The snapshot is
    // parsed afresh and the effects are only returned, not applied, so a test using this form sees
    // the outcome and the values but no changed sheet.
    return sheet::checkMainSheet(parseSheet(s), values);
}

StageOutcome checkIllness(const SheetSnapshot &s, CheckedValues &values, const CheckAsker &ask)
{
    // Parses on each call, so one snapshot can be checked twice with different answers, as the
    // consent period test does with No and then Yes.
    return sheet::checkIllness(parseSheet(s), values, ask);
}

std::optional<SheetPrintOptions> receiptDefault(const SheetSnapshot &s, int lastTreatedDay)
{
    return sheet::receiptDefault(parseSheet(s), lastTreatedDay);
}

// Runs the stages in order as the save does on the parsed sheet, the effects
// applied to it; the questions are answered from `answers` (Yes when it runs
// out).
struct StagesRun
{
    // Empty when the stages that were run let the sheet pass, otherwise the failure of the stage
    // that stopped the run.
    std::optional<CheckFailure> failure;
    // One object is handed to the main, illness and calendar stages in turn, so a later stage can
    // read what an earlier one worked out, and a test can read the results at the end.
    CheckedValues values;
    // Holds the questions in the order they were put, including one answered No, which then ends
    // the run.
    QList<CheckMessage> asked;
    SheetValue sheet; // as the effects left it
};

// The answers are taken by value and used up one by one. With {true, true, false} the third
// question gets No and a fourth would get Yes.
StagesRun runStages(const SheetSnapshot &snapshot, QList<bool> answers = {}, int lastStage = 5)
{
    StagesRun run;
    run.sheet = parseSheet(snapshot);
    // A reference into run, so effects applied through it are what the caller finds in run.sheet
    // and what the next stage checks.
    SheetValue &s = run.sheet;
    const CheckAsker ask = [&](const CheckMessage &m) {
        run.asked << m;
        // takeFirst removes the answer it returns, and the check for an empty list must come first
        // because takeFirst needs at least one element.
        return answers.isEmpty() ? true : answers.takeFirst();
    };
    // The position in this array gives the stage number, index 0 being stage 1, so the order must
    // match the numbers in the refusal tables. Here s is a parsed SheetValue, so the calls go to
    // the save's own checks and not to the wrappers above, which take a snapshot.
    const std::function<StageOutcome()> stages[] = {
        [&] { return checkVisitPlaces(s); },
        [&] { return checkMainSheet(s, run.values); },
        [&] { return checkIllness(s, run.values, ask); },
        [&] { return checkCard(s); },
        [&] { return checkCalendar(s, run.values, ask); },
    };
    // lastStage counts stages and must not exceed the five entries of the array. With 2, only the
    // visit places and the main sheet are checked.
    for (int i = 0; i < lastStage; ++i) {
        const StageOutcome out = stages[i]();
        // Effects are applied before the failure is looked at, so a stage that refuses still
        // leaves its changes in the sheet. The test on clearing the other kind of treatment fails
        // if these two steps are swapped.
        applyEffects(s, out.effects);
        if (out.failure) {
            run.failure = out.failure;
            break;
        }
    }
    return run;
}

// A まる福 sheet charged the amount given.
void welfareAmount(SheetSnapshot &s, const QString &amount)
{
    // The kind has to be set along with the amount, because with まる福 at 0 an empty amount passes,
    // as NoWelfareAmountOptionPasses shows.
    s.main.まる福 = 1;
    // The two charge options are separate flags, so the one validSheet ticked is cleared when the
    // other is set.
    s.main.Opt_自己負担1割 = false;
    s.main.Opt_自己負担額 = true;
    s.main.自己負担額 = amount;
}

// The line under a check that names a stored value past its box's places.
const QString PastBox = QStringLiteral("（「%1」はこの欄に入力できる範囲外の値です）");

QString box(const QString &heading, const QString &text, const QString &detail = QString())
{
    // Puts a blank line between heading and text, and the detail, if there is one, on the line
    // directly below the text. A box with another layout, such as that of AddressWithoutName with
    // its single line break after the heading, has to be spelled out in its case.
    return heading + QStringLiteral("\r\n\r\n") + text + (detail.isEmpty() ? QString() : QStringLiteral("\r\n") + detail);
}

// One row of the refusal tables. A case that must pass can give just its name and its change,
// since stage then stays 0 and the expected box, window and field are not looked at.
struct RefusalCase
{
    // Becomes the last part of the generated test's name, so it may hold only ASCII letters and
    // digits and must be unique within its suite.
    const char *name;
    // Applied to a fresh validSheet before parsing, so a change made by one case cannot reach
    // another.
    std::function<void(SheetSnapshot &)> change;
    int stage = 0;  // 0: the sheet passes
    QString title{};
    QString text{};
    CheckWindow window = CheckWindow::Main;
    // The box the user is sent to. It stays empty where the refusal points at no single box, as
    // for a treatment day earlier than the first visit.
    QString field{};
    int lastStage = 5; // the stages run
};

// GoogleTest finds this function by argument lookup and prints the case's name when a test fails.
// Without it the report would show the raw bytes of the struct.
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

// Holds nothing itself. It exists so that several tables, one for each stage, can be instantiated
// over the same test body.
class StageRefusals : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P(StageRefusals, FirstRefusalWithItsBoxWindowAndField)
{
    const RefusalCase &c = GetParam();
    SheetSnapshot s = validSheet();
    c.change(s);
    // With no answers listed, questions get Yes, so a failure seen here is a refusal by a check
    // and not the result of a No. A passing case may therefore still have been asked something on
    // the way.
    const StagesRun run = runStages(s, {}, c.lastStage);
    if (c.stage == 0) {
        // The streamed message is evaluated only when the expectation fails, so the failure is not
        // dereferenced on a run that passed.
        EXPECT_FALSE(run.failure.has_value()) << run.failure->box->text.toStdString();
        return;
    }
    // ASSERT rather than EXPECT, because the lines below dereference the failure and must not run
    // without one. The same holds for the box.
    ASSERT_TRUE(run.failure.has_value());
    const CheckFailure &f = *run.failure;
    EXPECT_EQ(f.stage, c.stage);
    ASSERT_TRUE(f.box.has_value());
    EXPECT_EQ(f.box->title, c.title);
    EXPECT_EQ(f.box->text, c.text) << f.box->text.toStdString();
    EXPECT_EQ(f.box->icon, MsgIcon::Critical);
    // A refusal is a critical box that asks nothing. Questions come as Question or Exclamation
    // boxes, and a No to one gives a failure without a box, which the assertion on the box above
    // would catch.
    EXPECT_FALSE(f.box->question);
    EXPECT_EQ(f.window, c.window);
    EXPECT_EQ(f.field, c.field);
}

// The headings follow the stages one to five, with one exception: stage 5 uses the third heading
// when the fault lies in the consent data, both for ReportWithoutTreatment and for its questions
// about the consent period.
const QString H1 = QStringLiteral("【受療者票・往療内容】");
const QString H2 = QStringLiteral("【受療者票】");
const QString H3 = QStringLiteral("【同意書・傷病等】");
const QString H4 = QStringLiteral("【保険証・人体図】");
const QString H5 = QStringLiteral("【来院暦】");

// Takes the line number as the messages show it, from 1 to 30, and returns a reference into the
// snapshot so that callers can write to it.
VisitWorkRow &row(SheetSnapshot &s, int line) { return s.visitRows[line - 1]; }
void place(SheetSnapshot &s, int line, const QString &name, double km = 0, const QString &id = QString())
{
    // The address is left alone, so a case can set it separately. The defaults give a place at 0
    // km without an ID, which is enough for the checks on names.
    row(s, line).前患家名 = name;
    row(s, line).距離 = Distance::ofKm(km);
    row(s, line).往療ID = id;
}
// Turns on what the distance cases need. The options are separate flags, so both are set, and a
// reason is ticked because the main stage refuses home visits without one, which would make the
// passing distance cases fail at stage 2.
void homeVisits(SheetSnapshot &s)
{
    s.main.Opt_往療なし = false;
    s.main.Opt_往療あり = true;
    s.main.Chk_往療理由1 = true;
    s.main.距離_施術所Enabled = true;
}
// Ticks one more box on the first chart, or on the second when asked, and keeps those already
// ticked. Like validSheet, it needs a name that is in bodyRegionNames().
void tickFirst(SheetSnapshot &s, const QString &part, bool second = false)
{
    const auto &names = bodyRegionNames();
    // Must be a reference, or the tick would go into a copy and the snapshot would stay unchanged.
    auto &chart = second ? s.insurance.人体図2 : s.insurance.人体図;
    chart[size_t(std::find(names.begin(), names.end(), part) - names.begin())] = true;
}
// Switches the kind of treatment and gives it a valid content, but leaves the massage region count
// and the hot compress set. That leftover is what the effects of the main stage have to clear.
void acupuncture(SheetSnapshot &s)
{
    s.main.Opt_マッサージ = false;
    s.main.Opt_鍼灸 = true;
    s.main.鍼灸施術内容 = 1;
    s.main.鍼灸施術内容CD = QStringLiteral("1");
}

// Shared by three different refusals of the region count. The detail line tells them apart, and a
// second set without a first has no detail.
const QString RegionsWrong = QStringLiteral("[マッサージ部位数]が不正です。確認してください。");

// GoogleTest puts the suite's prefix before this name, so BirthWithoutEra can appear in both the
// main sheet and the card tables.
std::string caseName(const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(
    VisitPlaces, StageRefusals,
    ::testing::Values(
        RefusalCase{"IdWithoutName", [](SheetSnapshot &s) { place(s, 3, QString(), 0, QStringLiteral("0002")); row(s, 3).住所 = QStringLiteral("本町"); },
                    1, QStringLiteral("往療ID 不正"), box(H1, QStringLiteral("[往療ID]が不明です。確認してください。"), QStringLiteral("（3行目）")),
                    CheckWindow::Main, QStringLiteral("往療ID_0")},
        RefusalCase{"AddressWithoutName", [](SheetSnapshot &s) { row(s, 4).住所 = QStringLiteral("本町"); }, 1,
                    QStringLiteral("前患家名 不正"),
                    H1 + QStringLiteral("\r\n[前患家名]が設定されていません。確認してください。\r\n\r\n （4行目）"),
                    CheckWindow::Main, QStringLiteral("往療ID_0")},
        RefusalCase{"ClinicName", [](SheetSnapshot &s) { place(s, 2, QStringLiteral("施術所")); }, 1, QStringLiteral("前患家名 不正"),
                    box(H1, QStringLiteral("[前患家名]が不正です。確認してください。"), QStringLiteral("施術所は使用できません。 （2行目）")),
                    CheckWindow::Main, QStringLiteral("往療ID_0")},
        RefusalCase{"NameHoldingClinicPasses", [](SheetSnapshot &s) { place(s, 2, QStringLiteral("施術所前")); }},
        RefusalCase{"FartherThanClinic", [](SheetSnapshot &s) { homeVisits(s); place(s, 5, QStringLiteral("田中宅"), 2.6); }, 1,
                    QStringLiteral("距離 不正"),
                    box(H1, QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。"), QStringLiteral("田中宅 （5行目）")),
                    CheckWindow::Main, QStringLiteral("往療ID_0")},
        RefusalCase{"AsFarAsClinicPasses", [](SheetSnapshot &s) { homeVisits(s); place(s, 5, QStringLiteral("田中宅"), 2.5); }},
        // The place is compared as the tenth its box shows.
        RefusalCase{"SameTenthAsClinicPasses",
                    [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("6.1"); place(s, 5, QStringLiteral("田中宅"), 6.05); }},
        RefusalCase{"StoredTenthsEqualPass",
                    [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("4.0"); place(s, 5, QStringLiteral("田中宅"), 3.99); }},
        RefusalCase{"TenthAboveClinicsTenth",
                    [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("4.1"); place(s, 5, QStringLiteral("田中宅"), 4.15); }, 1,
                    QStringLiteral("距離 不正"),
                    box(H1, QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。"), QStringLiteral("田中宅 （5行目）")),
                    CheckWindow::Main, QStringLiteral("往療ID_0")},
        // A place beyond 最大距離 is named with that limit, though it lies beyond the clinic too.
        RefusalCase{"BeyondMaxDistance", [](SheetSnapshot &s) { homeVisits(s); place(s, 3, QStringLiteral("遠い家"), 16.1); }, 1,
                    QStringLiteral("距離 不正"),
                    box(H1, QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１６Ｋｍ）"),
                        QStringLiteral("遠い家 （3行目）")),
                    CheckWindow::Main, QStringLiteral("往療ID_0")},
        RefusalCase{"AtMaxDistancePasses",
                    [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("16"); place(s, 3, QStringLiteral("遠い家"), 16.04); }},
        RefusalCase{"DistanceUncheckedWithoutVisits", [](SheetSnapshot &s) { place(s, 5, QStringLiteral("田中宅"), 9.0); }},
        // A clinic beyond 最大距離 (its box keeps it as loaded) is refused before any place.
        RefusalCase{"ClinicBeyondMaxDistance",
                    [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("16.1"); place(s, 3, QStringLiteral("遠い家"), 16.1); }, 1,
                    QStringLiteral("距離 不正"),
                    box(H1, QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１６Ｋｍ）"),
                        QStringLiteral("施術所")),
                    CheckWindow::Main, QStringLiteral("距離_施術所")},
        RefusalCase{"ClinicAtMaxDistancePasses", [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("16.0"); }},
        // A clinic distance its box does not take (a stored one) is named
        // before any limit, never read as the tenth it rounds to.
        RefusalCase{"ClinicWithHundredths", [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("5.25"); }, 1,
                    QStringLiteral("距離 不正"), box(H1, QStringLiteral("[施術所距離]を確認してください。"), PastBox.arg(QStringLiteral("5.25"))),
                    CheckWindow::Main, QStringLiteral("距離_施術所")},
        RefusalCase{"ClinicBelowZero", [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("-3"); }, 1,
                    QStringLiteral("距離 不正"), box(H1, QStringLiteral("[施術所距離]を確認してください。"), PastBox.arg(QStringLiteral("-3"))),
                    CheckWindow::Main, QStringLiteral("距離_施術所")},
        RefusalCase{"ClinicPastItsBox", [](SheetSnapshot &s) { homeVisits(s); s.main.距離_施術所 = QStringLiteral("123.45"); }, 1,
                    QStringLiteral("距離 不正"), box(H1, QStringLiteral("[施術所距離]を確認してください。"), PastBox.arg(QStringLiteral("123.45"))),
                    CheckWindow::Main, QStringLiteral("距離_施術所")},
        RefusalCase{"ClinicUncheckedWithoutVisits", [](SheetSnapshot &s) { s.main.距離_施術所 = QStringLiteral("20"); }},
        RefusalCase{"DuplicateNamesFirstAndLastLine",
                    [](SheetSnapshot &s) {
                        for (int line : {12, 3, 7})
                            place(s, line, QStringLiteral("自宅"));
                        place(s, 5, QStringLiteral("田中宅"));
                        place(s, 20, QStringLiteral("田中宅"));
                    },
                    1, QStringLiteral("前患家名 重複"),
                    box(H1, QStringLiteral("[前患家名]が重複しています。確認してください。"), QStringLiteral("自宅 （3行目 ・ 12行目）")),
                    CheckWindow::Main, QStringLiteral("往療ID_0")}), caseName);

// Stage 2 stops at its first fault, so a case with two faults also fixes the order between them.
// The cases differ from validSheet in the main values, and some also in the working month, because
// the rule on regions and limbs depends on it.
INSTANTIATE_TEST_SUITE_P(
    MainSheet, StageRefusals,
    ::testing::Values(
        RefusalCase{"NoName", [](SheetSnapshot &s) { s.main.患者名 = QStringLiteral("  "); }, 2, QStringLiteral("患者名　不正"),
                    box(H2, QStringLiteral("[患者名]を確認してください。")), CheckWindow::Main, QStringLiteral("患者名")},
        RefusalCase{"NoRegionsNoLimbs", [](SheetSnapshot &s) { s.main.マッサージ部位数.clear(); }, 2,
                    QStringLiteral("マッサージ部位数・変形徒手肢数 不正"),
                    box(H2, QStringLiteral("[マッサージ部位数]または[変形徒手肢数]を選択してください。")), CheckWindow::Main,
                    QStringLiteral("マッサージ部位数")},
        RefusalCase{"November2020ThreeAndThree",
                    [](SheetSnapshot &s) {
                        // Before December 2020 the regions and the deformity limbs are added up
                        // and may not exceed five. The three regions of validSheet and three limbs
                        // make six.
                        s.CurrentMonth = QStringLiteral("2020/11/01");
                        s.main.Chk_変右上肢 = s.main.Chk_変左上肢 = s.main.Chk_変右下肢 = true;
                    },
                    2, QStringLiteral("マッサージ部位数・変形徒手肢数 不正"),
                    box(H2, QStringLiteral("[マッサージ部位数]と[変形徒手肢数]の合計が"), QStringLiteral("５部位を越えています。")),
                    CheckWindow::Main, QStringLiteral("マッサージ部位数")},
        RefusalCase{"December2020TwoAndThree",
                    [](SheetSnapshot &s) {
                        // From December 2020 the limbs are held against the regions instead. The
                        // sum of two and three would have been within five, but three limbs exceed
                        // two regions.
                        s.CurrentMonth = QStringLiteral("2020/12/01");
                        s.main.マッサージ部位数 = QStringLiteral("2");
                        s.main.Chk_変右上肢 = s.main.Chk_変左上肢 = s.main.Chk_変右下肢 = true;
                    },
                    2, QStringLiteral("マッサージ部位数 不正"), box(H2, RegionsWrong, QStringLiteral("（変形徒手肢数よりも少ない部位数です）")),
                    CheckWindow::Main, QStringLiteral("マッサージ部位数")},
        RefusalCase{"December2020FourAndFourPasses",
                    [](SheetSnapshot &s) {
                        // Four and four make eight, which passes under the December 2020 rule
                        // because the limbs do not exceed the regions. The run stops after stage
                        // 2, since the chart still marks three regions and the card stage would
                        // refuse a count of four.
                        s.CurrentMonth = QStringLiteral("2020/12/01");
                        s.main.マッサージ部位数 = QStringLiteral("4");
                        s.main.Chk_変右上肢 = s.main.Chk_変左上肢 = s.main.Chk_変右下肢 = s.main.Chk_変左下肢 = true;
                    },
                    0, {}, {}, CheckWindow::Main, {}, 2},
        RefusalCase{"SecondSetWithoutFirst",
                    [](SheetSnapshot &s) {
                        // One limb is ticked because a sheet with neither regions nor limbs is
                        // refused with another box. The month lies before December 2020 so that
                        // the limb is not held against the missing region count.
                        s.main.マッサージ部位数.clear();
                        s.main.マッサージ部位数2 = QStringLiteral("2");
                        s.main.Chk_変右上肢 = true;
                        s.CurrentMonth = QStringLiteral("2020/11/01");
                    },
                    2, QStringLiteral("マッサージ部位数 不正"), box(H2, RegionsWrong), CheckWindow::Main, QStringLiteral("マッサージ部位数")},
        RefusalCase{"SecondSetEqualToFirst", [](SheetSnapshot &s) { s.main.マッサージ部位数2 = QStringLiteral("3"); }, 2,
                    QStringLiteral("マッサージ部位数 不正"), box(H2, RegionsWrong, QStringLiteral("（同じ部位数が指定されています）")),
                    CheckWindow::Main, QStringLiteral("マッサージ部位数")},
        RefusalCase{"AcupunctureWithoutContent",
                    [](SheetSnapshot &s) {
                        acupuncture(s);
                        // Overrides the valid content the helper has just set, so it must come
                        // after the call. The CD text stays at "1" and does not make up for the
                        // missing choice.
                        s.main.鍼灸施術内容 = 0;
                    },
                    2, QStringLiteral("鍼灸施術内容 不正"), box(H2, QStringLiteral("[鍼灸施術内容]を選択してください。")),
                    CheckWindow::Main, QStringLiteral("鍼灸施術内容")},
        RefusalCase{"BirthMonthOnly",
                    [](SheetSnapshot &s) { s.main.年.clear(); s.main.日.clear(); }, 2, QStringLiteral("生年月日　不正"),
                    box(H2, QStringLiteral("[生年月日]を確認してください。")), CheckWindow::Main, QStringLiteral("年号")},
        RefusalCase{"BirthOutsideEra",
                    [](SheetSnapshot &s) {
                        // 平成31 is 2019 and the era ended on 30 April of that year. 1 June 2019 is
                        // thus a real date under the wrong era, which gets its own detail line
                        // instead of the quoted value.
                        s.main.年号 = QStringLiteral("平成");
                        s.main.年 = QStringLiteral("31");
                        s.main.月 = QStringLiteral("6");
                        s.main.日 = QStringLiteral("1");
                    },
                    2, QStringLiteral("生年月日　不正"),
                    box(H2, QStringLiteral("[生年月日]を確認してください。"), QStringLiteral("（元号を確認してください）")),
                    CheckWindow::Main, QStringLiteral("年号")},
        // A date part no person types into its box (a stored fraction, a
        // full-width digit) is no date, whatever its number would make, and
        // is named as the boxes hold it.
        RefusalCase{"BirthYearWithAFraction",
                    [](SheetSnapshot &s) {
                        s.main.年号 = QStringLiteral("昭和");
                        // The box quotes the date as a whole. The faulty year appears as it is
                        // stored, while the plain month 4 and day 1 are padded to 04 and 01.
                        s.main.年 = QStringLiteral("12.5");
                        s.main.月 = QStringLiteral("4");
                        s.main.日 = QStringLiteral("1");
                    },
                    2, QStringLiteral("生年月日　不正"),
                    box(H2, QStringLiteral("[生年月日]を確認してください。"), PastBox.arg(QStringLiteral("昭和12.5/04/01"))),
                    CheckWindow::Main, QStringLiteral("年号")},
        RefusalCase{"BirthDayFullWidth",
                    [](SheetSnapshot &s) {
                        s.main.年号 = QStringLiteral("昭和");
                        s.main.年 = QStringLiteral("12");
                        s.main.月 = QStringLiteral("4");
                        // The full-width digit is quoted unchanged and without padding, beside a
                        // month that is padded to 04.
                        s.main.日 = QStringLiteral("１");
                    },
                    2, QStringLiteral("生年月日　不正"),
                    box(H2, QStringLiteral("[生年月日]を確認してください。"), PastBox.arg(QStringLiteral("昭和12/04/１"))),
                    CheckWindow::Main, QStringLiteral("年号")},
        RefusalCase{"BirthWithoutEra", [](SheetSnapshot &s) { s.main.年号.clear(); }, 2, QStringLiteral("生年月日　不正"),
                    box(H2, QStringLiteral("[生年月日]を確認してください。")), CheckWindow::Main, QStringLiteral("年号")},
        RefusalCase{"EraAloneIsNoBirthDate",
                    [](SheetSnapshot &s) { s.main.年.clear(); s.main.月.clear(); s.main.日 = QStringLiteral(" "); }},
        // Kept while the list shows no choice, named before what it charges.
        RefusalCase{"WelfareKindStoredOutsideTheList",
                    [](SheetSnapshot &s) {
                        // The amount of -500 would be refused on its own, as
                        // WelfareAmountStoredBelowZero shows. It is set here to prove that the
                        // kind is named first.
                        welfareAmount(s, QStringLiteral("-500"));
                        // Must follow welfareAmount, which sets the kind to 1. The value -1 stands
                        // for no choice, and the stored code is kept beside it in unlisted
                        // together with the name of its box.
                        s.main.まる福 = -1;
                        s.main.unlisted = {{QStringLiteral("まる福種別"), QStringLiteral("9")}};
                    },
                    2, QStringLiteral("まる福種別　不正"),
                    box(H2, QStringLiteral("[まる福種別]を確認してください。"), PastBox.arg(QStringLiteral("9"))),
                    CheckWindow::Main, QStringLiteral("まる福")},
        // Each kept code is named on the window of its box, at the box, by
        // the stage of that window.
        RefusalCase{"SexStoredOutsideItsOptions",
                    [](SheetSnapshot &s) { s.main.unlisted = {{QStringLiteral("性別"), QStringLiteral("3")}}; }, 2,
                    QStringLiteral("性別　不正"), box(H2, QStringLiteral("[性別]を確認してください。"), PastBox.arg(QStringLiteral("3"))),
                    CheckWindow::Main, QStringLiteral("Opt_男性")},
        RefusalCase{"ConsentEraNamingNoEra",
                    [](SheetSnapshot &s) { s.main.unlisted = {{QStringLiteral("同意年月日（年号）"), QStringLiteral("9")}}; }, 3,
                    QStringLiteral("同意年月日（年号）　不正"),
                    box(H3, QStringLiteral("[同意年月日（年号）]を確認してください。"), PastBox.arg(QStringLiteral("9"))),
                    CheckWindow::Sick, QStringLiteral("同意年号")},
        RefusalCase{"OutcomeStoredOutsideItsList",
                    [](SheetSnapshot &s) { s.main.unlisted = {{QStringLiteral("転帰"), QStringLiteral("7")}}; }, 5,
                    QStringLiteral("転帰　不正"), box(H5, QStringLiteral("[転帰]を確認してください。"), PastBox.arg(QStringLiteral("7"))),
                    CheckWindow::Technique, QStringLiteral("転帰")},
        RefusalCase{"WelfareNumberWithoutTown",
                    [](SheetSnapshot &s) {
                        s.main.福祉番号Enabled = true;
                        s.main.福祉番号 = QStringLiteral("81390012");
                    },
                    2, QStringLiteral("（まる福）福祉番号 不正"), box(H2, QStringLiteral("（まる福・まる障）[福祉番号]を確認してください。")),
                    CheckWindow::Main, QStringLiteral("福祉番号")},
        RefusalCase{"RecipientOf9Passes",
                    [](SheetSnapshot &s) {
                        s.main.まる福_受給者番号Enabled = true;
                        s.main.まる福_受給者番号 = QStringLiteral("123456789");
                    }},
        RefusalCase{"RecipientOf10",
                    [](SheetSnapshot &s) {
                        s.main.まる福_受給者番号Enabled = true;
                        // Ten digits are one more than the nine that pass. The box complains about
                        // the number of digits but does not quote the value, unlike the 13 digits
                        // of WelfareRecipientStoredPastItsBox.
                        s.main.まる福_受給者番号 = QStringLiteral("1234567890");
                    },
                    2, QStringLiteral("（まる福）受給者番号 不正"),
                    box(H2, QStringLiteral("（まる福・まる障）[受給者番号]を確認してください。（桁数不正）")), CheckWindow::Main,
                    QStringLiteral("まる福_受給者番号")},
        RefusalCase{"NoWelfareAmountOptionPasses",
                    [](SheetSnapshot &s) {
                        // The amount option is ticked and the amount is left empty. That passes
                        // because まる福 is 0 in validSheet.
                        s.main.Opt_自己負担1割 = false;
                        s.main.Opt_自己負担額 = true;
                    }},
        RefusalCase{"WelfareUnselectedAmountEmpty",
                    [](SheetSnapshot &s) {
                        // The same empty amount as in the case above, but with まる福 at -1 instead
                        // of 0. An unselected kind does not excuse the missing amount.
                        s.main.まる福 = -1;
                        s.main.Opt_自己負担1割 = false;
                        s.main.Opt_自己負担額 = true;
                    },
                    2, QStringLiteral("（まる福）自己負担額 不正"), box(H2, QStringLiteral("（まる福・まる障）[自己負担額]を確認してください。")),
                    CheckWindow::Main, QStringLiteral("自己負担額")},
        RefusalCase{"WelfareAmountStoredPastItsBox",
                    [](SheetSnapshot &s) { welfareAmount(s, QStringLiteral("12345")); },
                    2, QStringLiteral("（まる福）自己負担額 不正"),
                    box(H2, QStringLiteral("（まる福・まる障）[自己負担額]を確認してください。"), PastBox.arg(QStringLiteral("12345"))),
                    CheckWindow::Main, QStringLiteral("自己負担額")},
        RefusalCase{"WelfareAmountStoredBelowZero",
                    [](SheetSnapshot &s) { welfareAmount(s, QStringLiteral("-500")); },
                    2, QStringLiteral("（まる福）自己負担額 不正"),
                    box(H2, QStringLiteral("（まる福・まる障）[自己負担額]を確認してください。"), PastBox.arg(QStringLiteral("-500"))),
                    CheckWindow::Main, QStringLiteral("自己負担額")},
        RefusalCase{"WelfareAmountStoredWithAFraction",
                    [](SheetSnapshot &s) { welfareAmount(s, QStringLiteral("50.5")); },
                    2, QStringLiteral("（まる福）自己負担額 不正"),
                    box(H2, QStringLiteral("（まる福・まる障）[自己負担額]を確認してください。"), PastBox.arg(QStringLiteral("50.5"))),
                    CheckWindow::Main, QStringLiteral("自己負担額")},
        RefusalCase{"WelfareRecipientStoredPastItsBox",
                    [](SheetSnapshot &s) {
                        s.main.まる福_受給者番号Enabled = true;
                        // With 13 digits the number is beyond what its box takes, so the quoted
                        // value is added below the complaint about the digits.
                        s.main.まる福_受給者番号 = QStringLiteral("3939001512345");
                    },
                    2, QStringLiteral("（まる福）受給者番号 不正"),
                    box(H2, QStringLiteral("（まる福・まる障）[受給者番号]を確認してください。（桁数不正）"),
                        PastBox.arg(QStringLiteral("3939001512345"))),
                    CheckWindow::Main, QStringLiteral("まる福_受給者番号")},
        RefusalCase{"VisitsWithoutReason",
                    [](SheetSnapshot &s) {
                        homeVisits(s);
                        // Unticks the one reason the helper ticked, so this has to come after the
                        // call.
                        s.main.Chk_往療理由1 = false;
                    },
                    2, QStringLiteral("往療理由 不正"), box(H2, QStringLiteral("[往療の理由コード]を選択してください。")),
                    CheckWindow::Main, QStringLiteral("Chk_往療理由1")},
        RefusalCase{"ReasonThreeWithoutText",
                    [](SheetSnapshot &s) {
                        homeVisits(s);
                        // Reason 1 stays ticked, which shows that another valid reason does not
                        // replace the text that reason 3 needs.
                        s.main.Chk_往療理由3 = true;
                    },
                    2, QStringLiteral("往療理由 不正"), box(H2, QStringLiteral("[往療の理由]を入力してください。")), CheckWindow::Main,
                    QStringLiteral("往療理由")}), caseName);

// The length of the illness name goes by width and not by the number of characters: 29 full-width
// and 2 half-width characters are 31 characters but as wide as 30 full-width ones, and pass, while
// 31 full-width ones do not. A date with year, month and day empty counts as not given, even
// though its era is still filled.
INSTANTIATE_TEST_SUITE_P(
    Illness, StageRefusals,
    ::testing::Values(
        RefusalCase{"NoFirstVisit",
                    [](SheetSnapshot &s) { s.sick.初療年.clear(); s.sick.初療月.clear(); s.sick.初療日.clear(); }, 3,
                    QStringLiteral("初療年月日　不正"), box(H3, QStringLiteral("[初療年月日]を確認してください。")), CheckWindow::Sick,
                    QStringLiteral("初療年")},
        RefusalCase{"Illness30FullWidthPasses", [](SheetSnapshot &s) { s.sick.傷病名 = QString(30, QChar(0x75c7)); }},
        RefusalCase{"Illness31FullWidth", [](SheetSnapshot &s) { s.sick.傷病名 = QString(31, QChar(0x75c7)); }, 3,
                    QStringLiteral("傷病名　不正"),
                    box(H3, QStringLiteral("[傷病名]文字数が長すぎます。確認してください。"), QStringLiteral("（全角３０文字まで入力できます）")),
                    CheckWindow::Sick, QStringLiteral("傷病名")},
        RefusalCase{"Illness29FullAnd2HalfPasses",
                    [](SheetSnapshot &s) { s.sick.傷病名 = QString(29, QChar(0x75c7)) + QStringLiteral("ab"); }},
        RefusalCase{"FirstVisitBeforeConsent",
                    [](SheetSnapshot &s) {
                        s.CurrentMonth = QStringLiteral("2024/05/01");
                        // The first visit on 20 May 2024 is one day earlier than the consent on 21
                        // May, the smallest gap that must be refused. The working month is moved
                        // to May so that it is the month of the first visit.
                        s.sick.初療日 = QStringLiteral("20");
                        s.sick.同意年号 = QStringLiteral("令和");
                        s.sick.同意年 = QStringLiteral("6");
                        s.sick.同意月 = QStringLiteral("5");
                        s.sick.同意日 = QStringLiteral("21");
                    },
                    3, QStringLiteral("初療年月日　不正"),
                    box(H3, QStringLiteral("[初療年月日]が[同意年月日]より以前の日付です。"), QStringLiteral("確認してください。")),
                    CheckWindow::Sick, QStringLiteral("初療年")},
        RefusalCase{"StartWithoutEnd",
                    [](SheetSnapshot &s) { s.sick.同意加療期間_至年.clear(); s.sick.同意加療期間_至月.clear(); s.sick.同意加療期間_至日.clear(); },
                    3, QStringLiteral("同意加療期間_至年月日　不正"), box(H3, QStringLiteral("[同意加療期間_至年月日]を確認してください。")),
                    CheckWindow::Sick, QStringLiteral("同意加療期間_至年")},
        RefusalCase{"EndWithoutStart",
                    [](SheetSnapshot &s) { s.sick.同意加療期間_自年.clear(); s.sick.同意加療期間_自月.clear(); s.sick.同意加療期間_自日.clear(); },
                    3, QStringLiteral("同意加療期間_自年月日　不正"), box(H3, QStringLiteral("[同意加療期間_自年月日]を確認してください。")),
                    CheckWindow::Sick, QStringLiteral("同意加療期間_自年")},
        RefusalCase{"StartOutsideEra",
                    [](SheetSnapshot &s) {
                        // 平成31/5/10 is 10 May 2019, ten days after the era ended. It lies well
                        // before the end of the period, so the order of the two dates is not what
                        // is refused.
                        s.sick.同意加療期間_自年号 = QStringLiteral("平成");
                        s.sick.同意加療期間_自年 = QStringLiteral("31");
                        s.sick.同意加療期間_自月 = QStringLiteral("5");
                        s.sick.同意加療期間_自日 = QStringLiteral("10");
                    },
                    3, QStringLiteral("同意加療期間_自年月日　不正"),
                    box(H3, QStringLiteral("[同意加療期間_自年月日]を確認してください。"), QStringLiteral("（元号を確認してください）")),
                    CheckWindow::Sick, QStringLiteral("同意加療期間_自年")},
        RefusalCase{"PreviousReportThisMonth",
                    [](SheetSnapshot &s) {
                        s.sick.前回交付年号 = QStringLiteral("令和");
                        s.sick.前回交付年 = QStringLiteral("6");
                        // The working month is October 2024 as well, and the same month is already
                        // refused. The case below shows that September is the latest month that
                        // passes.
                        s.sick.前回交付月 = QStringLiteral("10");
                    },
                    3, QStringLiteral("前回交付日　不正"),
                    box(H3, QStringLiteral("[前回交付日]を確認してください。"), QStringLiteral("（今月よりも後日が指定されています）")),
                    CheckWindow::Sick, QStringLiteral("前回交付年")},
        RefusalCase{"PreviousReportLastMonthPasses",
                    [](SheetSnapshot &s) {
                        s.sick.前回交付年号 = QStringLiteral("令和");
                        s.sick.前回交付年 = QStringLiteral("6");
                        s.sick.前回交付月 = QStringLiteral("9");
                    }},
        RefusalCase{"IssuedWithoutDayThisMonthPasses",
                    [](SheetSnapshot &s) {
                        s.sick.Chk_交付 = true;
                        s.sick.交付年号 = QStringLiteral("令和");
                        s.sick.交付年 = QStringLiteral("6");
                        // An issue date without a day is accepted as long as its month is the
                        // working month.
                        s.sick.交付月 = QStringLiteral("10");
                    }},
        RefusalCase{"IssuedLastMonth",
                    [](SheetSnapshot &s) {
                        s.sick.Chk_交付 = true;
                        s.sick.交付年号 = QStringLiteral("令和");
                        s.sick.交付年 = QStringLiteral("6");
                        s.sick.交付月 = QStringLiteral("9");
                        // The last day before the working month, so the nearest date on that side
                        // which has to be refused.
                        s.sick.交付日 = QStringLiteral("30");
                    },
                    3, QStringLiteral("交付日　不正"),
                    box(H3, QStringLiteral("[交付日]を確認してください。"), QStringLiteral("（今月の日付を指定してください）")),
                    CheckWindow::Sick, QStringLiteral("交付年")},
        RefusalCase{"IssueDateMonth13",
                    [](SheetSnapshot &s) {
                        s.sick.Chk_交付 = true;
                        s.sick.交付年号 = QStringLiteral("令和");
                        s.sick.交付年 = QStringLiteral("6");
                        // No day is given, yet the box quotes 令和6/13/01: a missing day is taken as
                        // the 1st for this date.
                        s.sick.交付月 = QStringLiteral("13");
                    },
                    3, QStringLiteral("交付日　不正"),
                    box(H3, QStringLiteral("[交付日]を確認してください。"), PastBox.arg(QStringLiteral("令和6/13/01"))),
                    CheckWindow::Sick, QStringLiteral("交付年")}), caseName);

// A date whose era alone is filled counts as empty, while an era with just a year, or numbers
// without an era, is refused. On the chart regions are counted and not boxes: 後腰 falls into a
// region already ticked and keeps the count at three, but 後左肩 adds a fourth. The second chart is
// compared only when a second count is given, and acupuncture leaves the charts out.
INSTANTIATE_TEST_SUITE_P(
    Card, StageRefusals,
    ::testing::Values(
        RefusalCase{"EraAlonePasses", [](SheetSnapshot &s) { s.insurance.資格取得年号 = QStringLiteral("平成"); }},
        RefusalCase{"BirthYearAlone",
                    [](SheetSnapshot &s) { s.insurance.年号 = QStringLiteral("昭和"); s.insurance.年 = QStringLiteral("35"); }, 4,
                    QStringLiteral("生年月日　不正"), box(H4, QStringLiteral("[生年月日]を確認してください。")), CheckWindow::Insurance,
                    QStringLiteral("年号")},
        RefusalCase{"BirthWithoutEra",
                    [](SheetSnapshot &s) {
                        // Year, month and day are complete here, so the missing era alone is the
                        // reason for the refusal.
                        s.insurance.年 = QStringLiteral("45");
                        s.insurance.月 = QStringLiteral("3");
                        s.insurance.日 = QStringLiteral("7");
                    },
                    4, QStringLiteral("生年月日　不正"), box(H4, QStringLiteral("[生年月日]を確認してください。")), CheckWindow::Insurance,
                    QStringLiteral("年号")},
        RefusalCase{"QualificationOutsideEra",
                    [](SheetSnapshot &s) {
                        // 10 May 2019 is past the end of 平成, so the detail line speaks of the era
                        // and no value is quoted.
                        s.insurance.資格取得年号 = QStringLiteral("平成");
                        s.insurance.資格取得年 = QStringLiteral("31");
                        s.insurance.資格取得月 = QStringLiteral("5");
                        s.insurance.資格取得日 = QStringLiteral("10");
                    },
                    4, QStringLiteral("資格取得日　不正"),
                    box(H4, QStringLiteral("[資格取得日]を確認してください。"), QStringLiteral("（元号を確認してください）")),
                    CheckWindow::Insurance, QStringLiteral("資格取得年")},
        RefusalCase{"ExpiryMonth13",
                    [](SheetSnapshot &s) {
                        s.insurance.有効期限年号 = QStringLiteral("令和");
                        s.insurance.有効期限年 = QStringLiteral("7");
                        // A month of 13 can belong to no era, so the box quotes the value instead
                        // of pointing at the era.
                        s.insurance.有効期限月 = QStringLiteral("13");
                        s.insurance.有効期限日 = QStringLiteral("1");
                    },
                    4, QStringLiteral("有効期限　不正"),
                    box(H4, QStringLiteral("[有効期限]を確認してください。"), PastBox.arg(QStringLiteral("令和7/13/01"))),
                    CheckWindow::Insurance, QStringLiteral("有効期限年")},
        RefusalCase{"QualifiedYearOfThreeDigits",
                    [](SheetSnapshot &s) {
                        s.insurance.資格取得年号 = QStringLiteral("平成");
                        // A year of three digits is refused as more than its box takes. The
                        // message quotes it in full and pads the month and the day.
                        s.insurance.資格取得年 = QStringLiteral("123");
                        s.insurance.資格取得月 = QStringLiteral("4");
                        s.insurance.資格取得日 = QStringLiteral("1");
                    },
                    4, QStringLiteral("資格取得日　不正"),
                    box(H4, QStringLiteral("[資格取得日]を確認してください。"), PastBox.arg(QStringLiteral("平成123/04/01"))),
                    CheckWindow::Insurance, QStringLiteral("資格取得年")},
        RefusalCase{"InsurerNumberStoredPastItsBox",
                    [](SheetSnapshot &s) { s.insurance.保険者番号 = QStringLiteral("3939001512345"); }, 4,
                    QStringLiteral("保険者番号　不正"),
                    box(H4, QStringLiteral("[保険者番号]を確認してください。"), PastBox.arg(QStringLiteral("3939001512345"))),
                    CheckWindow::Insurance, QStringLiteral("保険者番号")},
        RefusalCase{"InsurerNumberOfTenPasses", [](SheetSnapshot &s) { s.insurance.保険者番号 = QStringLiteral("1234567890"); }},
        RefusalCase{"SecondBoxInARegionCountsOnce", [](SheetSnapshot &s) { tickFirst(s, QStringLiteral("後腰")); }},
        RefusalCase{"FourRegionsForThree", [](SheetSnapshot &s) { tickFirst(s, QStringLiteral("後左肩")); }, 4,
                    QStringLiteral("施術部位　不正"),
                    box(H4, QStringLiteral("[施術部位]を確認してください。"), QStringLiteral("（マッサージ部位数と一致しません）")),
                    CheckWindow::Insurance, QStringLiteral("Chk_前体幹")},
        RefusalCase{"SecondSetWithoutTicks",
                    [](SheetSnapshot &s) { s.main.マッサージ部位数2 = QStringLiteral("1"); }, 4, QStringLiteral("施術部位　不正"),
                    box(H4, QStringLiteral("[施術部位]を確認してください。"), QStringLiteral("（マッサージ部位数２と一致しません）")),
                    CheckWindow::Insurance, QStringLiteral("Chk_前体幹")},
        RefusalCase{"SecondChartIgnoredWithoutCount", [](SheetSnapshot &s) { tickFirst(s, QStringLiteral("後首"), true); }},
        RefusalCase{"ChartIgnoredOnAcupuncture", [](SheetSnapshot &s) { acupuncture(s); tickFirst(s, QStringLiteral("後左肩")); }}), caseName);

// The submission count passes at 1 and at 999. Zero and empty get the plain box, while other
// stored texts such as 1234 or 1.5 are quoted. The tally month may run from the working month to
// eight months after it: from October 2024 that is June 2025, and July is refused. Number 9 has no
// name in validSheet but passes on the 6th, a day without treatment.
INSTANTIATE_TEST_SUITE_P(
    Calendar, StageRefusals,
    ::testing::Values(
        RefusalCase{"SubmissionZero", [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("0"); }, 5,
                    QStringLiteral("提出回数　不正"), box(H5, QStringLiteral("[提出回数]を確認してください。")), CheckWindow::Technique,
                    QStringLiteral("提出回数")},
        RefusalCase{"SubmissionEmpty", [](SheetSnapshot &s) { s.technique.提出回数.clear(); }, 5, QStringLiteral("提出回数　不正"),
                    box(H5, QStringLiteral("[提出回数]を確認してください。")), CheckWindow::Technique, QStringLiteral("提出回数")},
        RefusalCase{"SubmissionStoredPastItsBox", [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("1234"); }, 5,
                    QStringLiteral("提出回数　不正"),
                    box(H5, QStringLiteral("[提出回数]を確認してください。"), PastBox.arg(QStringLiteral("1234"))),
                    CheckWindow::Technique, QStringLiteral("提出回数")},
        RefusalCase{"SubmissionStoredFullWidth", [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("１"); }, 5,
                    QStringLiteral("提出回数　不正"),
                    box(H5, QStringLiteral("[提出回数]を確認してください。"), PastBox.arg(QStringLiteral("１"))),
                    CheckWindow::Technique, QStringLiteral("提出回数")},
        // The count is stored whole: 1.5 would be stored as 2, so it is named instead.
        RefusalCase{"SubmissionWithAFraction", [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("1.5"); }, 5,
                    QStringLiteral("提出回数　不正"),
                    box(H5, QStringLiteral("[提出回数]を確認してください。"), PastBox.arg(QStringLiteral("1.5"))),
                    CheckWindow::Technique, QStringLiteral("提出回数")},
        RefusalCase{"Submission999Passes", [](SheetSnapshot &s) { s.technique.提出回数 = QStringLiteral("999"); }},
        RefusalCase{"FirstVisitAfterFirstTreatment",
                    [](SheetSnapshot &s) {
                        // The first visit moves to 4 October, one day after the first treatment on
                        // the 3rd. The refusal names no box, since the fault lies in the days of
                        // the calendar.
                        s.sick.初療月 = QStringLiteral("10");
                        s.sick.初療日 = QStringLiteral("4");
                    },
                    5, QStringLiteral("施術日　不正"),
                    box(H5, QStringLiteral("[施術日]を確認してください。"), QStringLiteral("[初療年月日]より以前の日付が選択されています。")),
                    CheckWindow::Technique, QString()},
        RefusalCase{"FirstVisitOnFirstTreatmentPasses",
                    [](SheetSnapshot &s) {
                        s.sick.初療月 = QStringLiteral("10");
                        s.sick.初療日 = QStringLiteral("3");
                        // The consent period moves along with the first visit and runs from 3
                        // October 2024 to 31 March 2025. The day of its end is still the 31 from
                        // validSheet.
                        s.sick.同意加療期間_自月 = QStringLiteral("10");
                        s.sick.同意加療期間_自日 = QStringLiteral("3");
                        s.sick.同意加療期間_至年 = QStringLiteral("7");
                        s.sick.同意加療期間_至月 = QStringLiteral("3");
                    }},
        RefusalCase{"TallyMonthEmpty", [](SheetSnapshot &s) { s.technique.年.clear(); s.technique.月.clear(); }, 5,
                    QStringLiteral("集計月度　不正"), box(H5, QStringLiteral("[集計月度]を確認してください。")), CheckWindow::Technique,
                    QStringLiteral("年")},
        RefusalCase{"TallyMonthBefore", [](SheetSnapshot &s) { s.technique.月 = QStringLiteral("9"); }, 5, QStringLiteral("集計月度　不正"),
                    box(H5, QStringLiteral("[集計月度]を確認してください。"), QStringLiteral("（過去月度に対しての設定はできません）")),
                    CheckWindow::Technique, QStringLiteral("年")},
        RefusalCase{"TallyYearStoredPastItsBox", [](SheetSnapshot &s) { s.technique.年 = QStringLiteral("100"); }, 5,
                    QStringLiteral("集計月度　不正"),
                    box(H5, QStringLiteral("[集計月度]を確認してください。"), PastBox.arg(QStringLiteral("100"))),
                    CheckWindow::Technique, QStringLiteral("年")},
        RefusalCase{"TallyMonthEighthPasses",
                    [](SheetSnapshot &s) { s.technique.年 = QStringLiteral("7"); s.technique.月 = QStringLiteral("6"); }},
        RefusalCase{"TallyMonthNinth",
                    [](SheetSnapshot &s) { s.technique.年 = QStringLiteral("7"); s.technique.月 = QStringLiteral("7"); }, 5,
                    QStringLiteral("集計月度　不正"),
                    box(H5, QStringLiteral("[集計月度]を確認してください。"), QStringLiteral("設定できるのは８ヶ月間（令和7年6月まで）です。")),
                    CheckWindow::Technique, QStringLiteral("年")},
        RefusalCase{"ReturnedInTheWorkingMonth", [](SheetSnapshot &s) { s.technique.Chk_返戻 = true; }, 5,
                    QStringLiteral("返戻チェック　不正"),
                    box(H5, QStringLiteral("[返戻チェック]を確認してください。"), QStringLiteral("（当月への返戻は行えません）")),
                    CheckWindow::Technique, QStringLiteral("Chk_返戻")},
        RefusalCase{"ReturnedForALaterMonthPasses",
                    [](SheetSnapshot &s) { s.technique.Chk_返戻 = true; s.technique.月 = QStringLiteral("11"); }},
        RefusalCase{"DeformityWithoutMassage",
                    [](SheetSnapshot &s) {
                        // A deformity limb is chosen and treated on the 15th, a day without
                        // massage. In a working month from December 2020 on that is refused.
                        s.main.Chk_変右上肢 = true;
                        s.technique.days[14].施術B = true;
                    },
                    5, QStringLiteral("施術　不正"),
                    box(H5, QStringLiteral("[変形徒手矯正術]を確認してください。（15日）"), QStringLiteral("※マッサージが選択されていません。")),
                    CheckWindow::Technique, QString()},
        RefusalCase{"DeformityAloneBefore2020December",
                    [](SheetSnapshot &s) {
                        // In November 2020 deformity treatment without massage on the same day is
                        // still allowed. The tally month and the other dates have to move to 2020
                        // as well, or the sheet would be refused for them.
                        s.CurrentMonth = QStringLiteral("2020/11/01");
                        s.technique.年号 = QStringLiteral("令和");
                        s.technique.年 = QStringLiteral("2");
                        s.technique.月 = QStringLiteral("11");
                        s.sick.初療年 = s.sick.同意加療期間_自年 = s.sick.同意加療期間_至年 = QStringLiteral("2");
                        s.sick.同意加療期間_至月 = QStringLiteral("10");
                        // The treatments on the 3rd and 10th of November fall after this end. That
                        // leads to a question and not to a refusal, and the Yes given by default
                        // lets the case pass.
                        s.sick.同意加療期間_至日 = QStringLiteral("31");
                        s.sick.同意加療期間_自月 = QStringLiteral("5");
                        s.sick.同意加療期間_自日 = QStringLiteral("7");
                        s.technique.days[14].施術B = true;
                        s.technique.days[14].施術A = false;
                    }},
        RefusalCase{"PractitionerWithoutName",
                    [](SheetSnapshot &s) { s.technique.days[9].施術者番号 = QStringLiteral("3"); }, 5, QStringLiteral("施術　不正"),
                    box(H5, QStringLiteral("[施術者番号]を確認してください。（10日）")), CheckWindow::Technique,
                    QStringLiteral("施術者番号")},
        RefusalCase{"PractitionerNumberTwelve",
                    [](SheetSnapshot &s) { s.technique.days[2].施術者番号 = QStringLiteral("12"); }, 5, QStringLiteral("施術　不正"),
                    box(H5, QStringLiteral("[施術者番号]を確認してください。（3日）"), PastBox.arg(QStringLiteral("12"))),
                    CheckWindow::Technique,
                    QStringLiteral("施術者番号")},
        RefusalCase{"PractitionerNinePasses", [](SheetSnapshot &s) { s.technique.days[5].施術者番号 = QStringLiteral("9"); }},
        RefusalCase{"ReportWithoutTreatment",
                    [](SheetSnapshot &s) {
                        // Only 施術A is cleared, and the marks and practitioner numbers stay on the
                        // 3rd and the 10th. The expected refusal shows that those do not count as
                        // treatment. The loop variable has to be a reference for the change to
                        // reach the sheet.
                        for (DayCell &d : s.technique.days)
                            d.施術A = false;
                        // The issue date itself is valid and passes the illness stage. The missing
                        // treatment is noticed in the calendar stage, which then sends the user
                        // back to the consent window, hence the heading and window of another
                        // stage in this case.
                        s.sick.Chk_交付 = true;
                        s.sick.交付年号 = QStringLiteral("令和");
                        s.sick.交付年 = QStringLiteral("6");
                        s.sick.交付月 = QStringLiteral("10");
                    },
                    5, QStringLiteral("交付日　不正"),
                    box(H3, QStringLiteral("[施術報告書 交付チェック]を確認してください。"), QStringLiteral("（施術が無い場合、交付できません）")),
                    CheckWindow::Sick, QStringLiteral("Chk_交付")}), caseName);

// The places a loaded sheet holds beyond a limit, named in one box: every
// row of W_往療 (not only the five shown), by line, a paragraph per limit.
TEST(SheetChecks, PlacesBeyondLimitsAreNamedTogether)
{
    const QString max16 = QStringLiteral("[距離]が最大距離を越えています。確認してください。\r\n   （最大距離　１６Ｋｍ）");
    const QString clinic = QStringLiteral("[距離]が「施術所距離」を越えています。確認してください。");
    const auto rows = [](std::initializer_list<std::pair<int, double>> places) {
        QList<VisitWorkRow> list;
        for (const auto &[line, km] : places)
            list << VisitWorkRow{line, QString(), QStringLiteral("家%1").arg(line), QString(), Distance::ofKm(km), 0};
        return list;
    };
    // Builds lines as an unused row of a loaded sheet has them, with a default distance and no
    // name, in contrast to a named place at 0 km.
    const auto emptyLines = [](std::initializer_list<int> lines) {
        QList<VisitWorkRow> list;
        for (int line : lines)
            list << VisitWorkRow{line, QString(), QString(), QString(), Distance(), 0};
        return list;
    };
    // The places are given out of order in several rows to show that the text sorts them by line.
    // With a clinic at 6.0 and a maximum of 16, the places at 16.1 and 20 appear only under the
    // maximum, and the one at 7.0 under the clinic. Tenths count here too: a clinic at 6.05 is
    // 6.1, so a place at 6.04 or 6.05 is within it and one at 6.2 is not.
    const struct
    {
        const char *name;
        QList<VisitWorkRow> rows;
        double clinicKm;
        // Without a value there is no maximum to compare with, so even a clinic at 20 km is not
        // named.
        std::optional<int> maxKm;
        // Empty when no distance is beyond a limit.
        QString text;
    } cases[] = {
        {"all within", rows({{1, 6.0}, {2, 6.04}, {30, 0}}), 6.05, 16, QString()},
        {"beyond the clinic by a tenth", rows({{2, 6.2}, {1, 6.05}}), 6.05, 16, clinic + QStringLiteral("\r\n家2 （2行目）")},
        {"a clinic of 0, rows far down the list", rows({{12, 2.0}, {1, 0}, {29, 0.1}}), 0, 16,
         clinic + QStringLiteral("\r\n家12 （12行目）\r\n家29 （29行目）")},
        {"beyond 最大距離 and the clinic", rows({{7, 7.0}, {3, 16.1}, {1, 20}}), 6.0, 16,
         max16 + QStringLiteral("\r\n家1 （1行目）\r\n家3 （3行目）\r\n\r\n") + clinic + QStringLiteral("\r\n家7 （7行目）")},
        {"no 最大距離", rows({{1, 20}}), 20, std::nullopt, QString()},
        // The clinic is named once, ahead of the places, for its stored distance.
        {"the clinic beyond 最大距離", rows({{1, 5.0}, {2, 16.0}}), 16.05, 16, max16 + QStringLiteral("\r\n施術所")},
        {"the clinic and a place beyond 最大距離", rows({{3, 16.1}, {1, 5.0}}), 20, 16,
         max16 + QStringLiteral("\r\n施術所\r\n家3 （3行目）")},
        {"the clinic beyond 最大距離 without one", rows({{1, 5.0}}), 20, std::nullopt, QString()},
        // Only lines that hold a place are compared: the empty ones of the 30
        // hold 0.0, which a negative clinic lies below.
        {"a negative clinic beside empty lines", rows({{1, 0}, {4, 2.0}}) + emptyLines({2, 3, 5, 30}), -1, 16,
         clinic + QStringLiteral("\r\n家1 （1行目）\r\n家4 （4行目）")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(placesBeyondLimitsText(c.rows, Distance::ofKm(c.clinicKm), c.maxKm), c.text) << c.name;
}

TEST(SheetChecks, AgeAroundABirthdayAndItsFloor)
{
    // The birth year is 昭和25, which is 1950, in both rows, so the day alone decides the age.
    struct AgeCase
    {
        const char *day;
        const char *month;
        qint64 age;
    };
    // Working month 2024/03/01.
    for (const AgeCase &c : {AgeCase{"2", "3", 73}, AgeCase{"1", "3", 74}}) {
        // The age is taken on the first day of the working month. Someone born on 1 March 1950 is
        // 74 on 1 March 2024, and someone born on 2 March is still 73.
        SheetSnapshot s = validSheet();
        s.CurrentMonth = QStringLiteral("2024/03/01");
        s.main.年号 = QStringLiteral("昭和");
        s.main.年 = QStringLiteral("25");
        s.main.月 = QString::fromLatin1(c.month);
        s.main.日 = QString::fromLatin1(c.day);
        CheckedValues v;
        // Only the main stage is run, so it does not matter that the first visit of validSheet, in
        // May 2024, lies after this working month.
        EXPECT_FALSE(checkMainSheet(s, v).failure);
        EXPECT_EQ(v.age, c.age) << c.day;
    }
    // Born after the month's first day: -1, not 0.
    SheetSnapshot s = validSheet();
    s.main.年号 = QStringLiteral("令和");
    s.main.年 = QStringLiteral("6");
    s.main.月 = QStringLiteral("10");
    // The birth on 2 October 2024 is in the same year as the working month's first day, 1 October.
    // The difference in years is 0, and one is taken off because the birthday has not been
    // reached.
    s.main.日 = QStringLiteral("2");
    CheckedValues v;
    EXPECT_FALSE(checkMainSheet(s, v).failure);
    EXPECT_EQ(v.age, -1);
}

TEST(SheetChecks, TheOtherKindIsClearedEvenWhenALaterCheckFails)
{
    SheetSnapshot s = validSheet();
    // The massage values remain from validSheet, and the next lines add a limb and a second count,
    // so that there is something of the massage kind to clear in each place checked below.
    acupuncture(s);
    s.main.Chk_変右上肢 = true;
    s.main.マッサージ部位数2 = QStringLiteral("2");
    s.main.患者名 = QStringLiteral("x");
    s.main.年号.clear(); // refused after the clearing
    const StagesRun run = runStages(s);
    // The refusal comes from the main stage itself. The checks after it therefore show that the
    // effects of a refusing stage reach the sheet.
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->box->title, QStringLiteral("生年月日　不正"));
    // The parsed counts are optional, so cleared means that no value is held, not that it is zero.
    EXPECT_FALSE(run.sheet.main.マッサージ部位数);
    EXPECT_FALSE(run.sheet.main.マッサージ部位数2);
    EXPECT_FALSE(run.sheet.main.変形徒手[0]);
    EXPECT_EQ(run.sheet.main.hot, HotCompress::Without);

    // The other direction: a massage sheet with acupuncture content left in it. It passes, and the
    // content goes back to -1, which stands for no choice.
    SheetSnapshot m = validSheet();
    m.main.鍼灸施術内容 = 2;
    m.main.Chk_電気針 = true;
    const StagesRun massage = runStages(m);
    EXPECT_FALSE(massage.failure);
    EXPECT_EQ(massage.sheet.main.鍼灸施術内容, -1);
    EXPECT_FALSE(massage.sheet.main.Chk_電気針);
}

TEST(SheetChecks, FirstVisitInAnotherMonthUnticksTheFirstExaminationFee)
{
    SheetSnapshot s = validSheet();
    s.technique.Chk_初検料 = true;
    // The consent is given on 1 May 2024, before the first visit on 7 May, so that the illness
    // stage accepts the dates.
    s.sick.同意年号 = QStringLiteral("令和");
    s.sick.同意年 = QStringLiteral("6");
    s.sick.同意月 = QStringLiteral("5");
    s.sick.同意日 = QStringLiteral("1");
    s.technique.提出回数 = QStringLiteral("0"); // refused later
    const StagesRun run = runStages(s);
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->stage, 5);
    // The first visit was in May and the working month is October, so the fee does not apply. The
    // tick is gone although the run ended in a refusal, because the stages before it had already
    // applied their effects.
    EXPECT_FALSE(run.sheet.technique.Chk_初検料);

    // Without a consent date nothing is unticked.
    SheetSnapshot t = validSheet();
    t.technique.Chk_初検料 = true;
    EXPECT_TRUE(runStages(t).sheet.technique.Chk_初検料);
}

TEST(SheetChecks, ConsentPeriodQuestion)
{
    const QString question = QStringLiteral(
        "【同意書・傷病等】\r\n\r\n[同意加療期間]の期間範囲に不備があります。\r\nこのまま保存してもよろしいですか？\r\n"
        "（基準の要加療日＝令和6年7月31日）\r\n\r\n[はい]で保存、[いいえ]で同意書・傷病等画面に戻ります。");
    // Starts the period and the first visit together on 15 February 2024 and leaves the end open.
    // For this start the expected end is 31 July, the date named in the question.
    auto sheet = [](const char *endMonth, const char *endDay) {
        SheetSnapshot s = validSheet();
        s.sick.同意加療期間_自月 = QStringLiteral("2");
        s.sick.同意加療期間_自日 = QStringLiteral("15");
        s.sick.同意加療期間_至月 = QString::fromLatin1(endMonth);
        s.sick.同意加療期間_至日 = QString::fromLatin1(endDay);
        s.sick.初療月 = QStringLiteral("2");
        s.sick.初療日 = QStringLiteral("15");
        return s;
    };
    // The expected end: no question (the calendar then asks about the treated days).
    SheetSnapshot exact = sheet("7", "31");
    CheckedValues v;
    int asked = 0;
    // The comma expression counts the question and then answers Yes, so an unexpected question
    // would show in the count and not as a failure.
    EXPECT_FALSE(checkIllness(exact, v, [&](const CheckMessage &) { return ++asked, true; }).failure);
    EXPECT_EQ(asked, 0);

    // One day later: asked; No stops on the end's year, Yes goes on.
    SheetSnapshot later = sheet("8", "1");
    QList<CheckMessage> boxes;
    // The boxes are collected and answered No. The same snapshot is checked again below with Yes,
    // which works because the wrapper parses it anew and applies no effects.
    const StageOutcome no = checkIllness(later, v, [&](const CheckMessage &m) { boxes << m; return false; });
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].text, question);
    EXPECT_EQ(boxes[0].title, QStringLiteral("同意加療期間　確認"));
    EXPECT_EQ(boxes[0].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(boxes[0].question);
    ASSERT_TRUE(no.failure);
    // The user has already seen the question, so a No leaves a failure without a box that only
    // says which window and field to return to.
    EXPECT_FALSE(no.failure->box);
    EXPECT_EQ(no.failure->window, CheckWindow::Sick);
    EXPECT_EQ(no.failure->field, QStringLiteral("同意加療期間_至年"));
    EXPECT_FALSE(checkIllness(later, v, [](const CheckMessage &) { return true; }).failure);
    // On Yes the period's end is kept as entered, 1 August, and not replaced by the expected 31
    // July.
    EXPECT_EQ(v.periodEnd, QStringLiteral("2024/08/01"));
}

TEST(SheetChecks, CalendarQuestions)
{
    // First visit on the 2nd, first treatment on the 3rd.
    SheetSnapshot early = validSheet();
    // The period is moved to start with this first visit and to end on 31 March 2025. Both
    // treatments then lie inside it, and the mismatch between the first visit and the first
    // treatment is the one question left.
    early.sick.初療月 = QStringLiteral("10");
    early.sick.初療日 = QStringLiteral("2");
    early.sick.同意加療期間_自月 = QStringLiteral("10");
    early.sick.同意加療期間_自日 = QStringLiteral("2");
    early.sick.同意加療期間_至年 = QStringLiteral("7");
    early.sick.同意加療期間_至月 = QStringLiteral("3");
    StagesRun run = runStages(early, {false});
    ASSERT_EQ(run.asked.size(), 1);
    EXPECT_EQ(run.asked[0].text, box(H5, QStringLiteral("[初療年月日]と[初回施術日]が一致しません。よろしいですか？")));
    EXPECT_EQ(run.asked[0].title, QStringLiteral("施術日　不正"));
    EXPECT_EQ(run.asked[0].icon, MsgIcon::Question);
    ASSERT_TRUE(run.failure);
    EXPECT_FALSE(run.failure->box);
    EXPECT_EQ(run.failure->window, CheckWindow::Technique);
    // As with the refusal about treatment days, no single box is named for the user to return to.
    EXPECT_TRUE(run.failure->field.isEmpty());

    // These two parts are common to the questions about the treated days. The line giving the
    // limit stands between them and differs from question to question.
    const QString tail = QStringLiteral("\r\nこのまま保存してもよろしいですか？\r\n");
    const QString last = QStringLiteral("\r\n\r\n[はい]で保存、[いいえ]で同意書・傷病等画面に戻ります。");
    // A period from 2024/10/05 to 2024/10/09: the 3rd is before it, the 10th after it.
    SheetSnapshot both = validSheet();
    // The first visit stays in May, in another month than the first treatment, so the mismatch
    // question of the sheet above does not come up here.
    both.sick.同意加療期間_自月 = QStringLiteral("10");
    both.sick.同意加療期間_自日 = QStringLiteral("5");
    both.sick.同意加療期間_至月 = QStringLiteral("10");
    both.sick.同意加療期間_至日 = QStringLiteral("9");
    // The answers are spelled out although Yes is the default, to show that three questions are
    // expected.
    run = runStages(both, {true, true, true});
    EXPECT_FALSE(run.failure);
    ASSERT_EQ(run.asked.size(), 3); // the illness stage's own, then start and end
    EXPECT_EQ(run.asked[1].text, H3 + QStringLiteral("\r\n\r\n施術日が [要加療期間]未満の日が選択されています。") + tail
                                     + QStringLiteral("（要加療期間＝令和6年10月5日より）") + last);
    EXPECT_EQ(run.asked[2].text, H3 + QStringLiteral("\r\n\r\n施術日が [要加療期間]を超えています。") + tail
                                     + QStringLiteral("（要加療期間＝令和6年10月9日まで）") + last);
    EXPECT_EQ(run.asked[2].title, QStringLiteral("要加療期間　確認"));
    EXPECT_EQ(run.asked[2].icon, MsgIcon::Exclamation);

    SheetSnapshot again = both;
    // Yes to the illness stage and to the start of the period, No to its end. Which answer meets
    // which question depends on the order checked above.
    run = runStages(again, {true, true, false});
    ASSERT_TRUE(run.failure);
    EXPECT_EQ(run.failure->window, CheckWindow::Sick);
    // The user lands on the start's year although the question was about the end. The illness
    // stage's own question leads to the end's year instead.
    EXPECT_EQ(run.failure->field, QStringLiteral("同意加療期間_自年"));

    // No period at all: the no-end question.
    SheetSnapshot none = validSheet();
    // The eras stay filled, which does not count as a date, so the sheet has no period. The
    // pointers refer to fields of none, which lives until the end of the test.
    for (QString *f : {&none.sick.同意加療期間_自年, &none.sick.同意加療期間_自月, &none.sick.同意加療期間_自日,
                       &none.sick.同意加療期間_至年, &none.sick.同意加療期間_至月, &none.sick.同意加療期間_至日})
        f->clear();
    run = runStages(none);
    // Without a period the illness stage has nothing to ask about, and the calendar stage asks
    // once, not for each of the two treated days.
    ASSERT_EQ(run.asked.size(), 1);
    EXPECT_EQ(run.asked[0].text, H3 + QStringLiteral("\r\n\r\n施術日が [要加療期間]を超えています。") + tail
                                     + QStringLiteral("（要加療期間が設定されていません）") + last);
}

TEST(SheetChecks, ReceiptDefault)
{
    SheetSnapshot s = validSheet();
    // Index 27 is the 28th. It has no practitioner number, which the calendar stage accepts.
    s.technique.days[27].施術A = true;
    // A box holding just a space counts as empty, so it must not keep the default from being
    // given.
    s.printOptions.領収書（年） = QStringLiteral(" ");
    const StagesRun run = runStages(s);
    ASSERT_FALSE(run.failure);
    // The latest of the treated days 3, 10 and 28.
    EXPECT_EQ(run.values.lastTreatedDay, 28);
    EXPECT_EQ(run.values.tallyMonth, QDate(2024, 10, 1));
    // Works on the snapshot again and not on the sheet the run left behind, so the last treated
    // day has to be passed in.
    const std::optional<SheetPrintOptions> r = receiptDefault(s, run.values.lastTreatedDay);
    ASSERT_TRUE(r);
    // The default is given as texts for the boxes: the era as its code, then the year within the
    // era, the month, and the last treated day.
    EXPECT_EQ(r->領収書（年号）, QStringLiteral("5"));
    EXPECT_EQ(r->領収書（年）, QStringLiteral("6"));
    EXPECT_EQ(r->領収書（月）, QStringLiteral("10"));
    EXPECT_EQ(r->領収書（日）, QStringLiteral("28"));

    // One filled box is enough for no default to be given, even though the era, year and month are
    // still blank.
    s.printOptions.領収書（日） = QStringLiteral("3");
    EXPECT_FALSE(receiptDefault(s, 28));
    // The box has to be emptied again, so that the missing default below comes from the last
    // treated day being 0, which means there was no treatment.
    s.printOptions.領収書（日）.clear();
    EXPECT_FALSE(receiptDefault(s, 0));
}

} // namespace
} // namespace kb::sheet::test

namespace kb::sheet::test {
namespace {

// The receipt boxes of the print window, box by box: a value the receipt
// cannot print as it stands (stored elsewhere, or a month the box lets one
// type) is refused, the first in tab order, named with its value; blank
// boxes, the values a person gives them and amounts that count by their
// leading digits pass.
TEST(SheetChecks, ReceiptBoxesOutOfRange)
{
    // A row with two faults fixes the order: month 13 with day 45 is refused for the month. A day
    // is held against the length of its month where year and month are known, and 32 is refused
    // even without them. For the amounts 999999 passes and 1234567 does not, and surrounding
    // spaces, as in " 500 ", do no harm.
    const struct
    {
        const char *era, *year, *month, *day, *material, *other;
        const char *box; // "" when it passes
        // The text the box must quote, exactly as it was stored. It is unused in rows that pass.
        const char *value;
    } cases[] = {
        {"5", "8", "4", "30", "500", "120", "", ""},
        {"", "", "", "", "", "", "", ""},
        {"5", "", "", "", " 500 ", "", "", ""},
        {"5", "108", "4", "1", "", "", "年", "108"},
        {"5", "8", "13", "45", "", "", "月", "13"},
        {"5", "8", "0", "1", "", "", "月", "0"},
        {"5", "8", "4", "45", "", "", "日", "45"},
        {"5", "8", "4", "31", "", "", "日", "31"},  // 令和8年4月 has 30 days
        {"5", "8", "2", "29", "", "", "日", "29"},  // 2026 is no leap year
        {"5", "6", "2", "29", "", "", "", ""},      // 2024 is one
        {"", "", "", "32", "", "", "日", "32"},
        {"5", "8", "4", "1", "-500", "", "材料代", "-500"},
        {"5", "8", "4", "1", "1234567", "", "材料代", "1234567"},
        {"5", "8", "4", "1", "", "12.5", "その他", "12.5"},
        {"5", "8", "4", "1", "12円", "abc", "", ""}, // counted by their leading digits, as ever
        {"5", "8", "4", "1", "999999", "", "", ""},
        // An era code names an era (0 is none): another would print no era.
        {"9", "8", "12", "10", "", "", "年号", "9"},
        {"12", "8", "12", "10", "", "", "年号", "12"},
        {"R", "8", "12", "10", "", "", "年号", "R"},
        {"0", "", "", "", "", "", "", ""},
        {" 1 ", "45", "12", "10", "", "", "", ""},
    };
    // The faults are looked up twice in each row, once directly and once through the stage, so
    // that the two cannot drift apart.
    for (const auto &c : cases) {
        // Names the row in a failure report, since the expectations below are the same for the
        // whole table. Starting from a std::string makes the following + operators join text
        // instead of adding pointers.
        SCOPED_TRACE(std::string(c.year) + "/" + c.month + "/" + c.day + " " + c.material + " " + c.other);
        SheetPrintOptions o;
        // The table holds UTF-8 bytes, some of them Japanese as in 12円, so they are converted as
        // such and not as Latin-1.
        o.領収書（年号） = QString::fromUtf8(c.era);
        o.領収書（年） = QString::fromUtf8(c.year);
        o.領収書（月） = QString::fromUtf8(c.month);
        o.領収書（日） = QString::fromUtf8(c.day);
        o.領収書（材料代） = QString::fromUtf8(c.material);
        o.領収書（その他） = QString::fromUtf8(c.other);
        SheetValue sheet;
        // Nothing but the print options is filled, so the receipt check must not depend on the
        // rest of the sheet.
        sheet.printOptions = o;
        const std::optional<BoxFault> fault = receiptFault(o);
        const StageOutcome out = checkReceipt(sheet);
        // Looks at the first character, because comparing the pointer with "" would not tell
        // whether the text is empty.
        if (*c.box == '\0') {
            EXPECT_FALSE(fault);
            EXPECT_FALSE(out.failure);
            continue;
        }
        // A failed ASSERT leaves the whole test, so the rows after it are not run. It is needed
        // because the fault is dereferenced next.
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->box, QString::fromUtf8(c.box));
        EXPECT_EQ(fault->value, QString::fromUtf8(c.value));
        ASSERT_TRUE(out.failure);
        ASSERT_TRUE(out.failure->box);
        EXPECT_EQ(out.failure->box->title, QStringLiteral("領収書　不正"));
        // The expected text is written out here rather than taken from the helpers above, with the
        // box's name and the stored value filled in from the row.
        EXPECT_EQ(out.failure->box->text, QStringLiteral("【領収書】\r\n\r\n[%1]を確認してください。\r\n（「%2」はこの欄に入力できる範囲外の値です）")
                                              .arg(QString::fromUtf8(c.box), QString::fromUtf8(c.value)));
        EXPECT_EQ(out.failure->window, CheckWindow::Main);
    }
}

} // namespace
} // namespace kb::sheet::test

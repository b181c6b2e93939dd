// The batch program's logic without its window: the condition-statement rule,
// the recount of the document groups, the batch flags, the pager's reads and
// the captions that carry the month rule.
#include "batch/batchvalues.h"
#include "batch/sheetcounts.h"
#include "batch/tests/batchfixture.h"
#include "common/formparts.h"
#include "common/patientpager.h"

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::batch;
using kb::test::FixtureSheet;
using kb::test::column;
using kb::test::dayRange;

namespace {

// Runs the batch program's rules directly against small installations, with sheets made here and
// changed only in the fields a test is about. The condition rule is tried as a table of cases on
// one shared installation, while the recount and flag tests rebuild nine sheets before each test,
// so a flag changed in one cannot reach the next. Expected counts follow from those sheets, and a
// change to one of them moves several groups at once. The kana is set to the ID, which gives
// sheets without a kana of their own a known pager order.
FixtureSheet sheet(const char *id, const QList<int> &days, const QDate &firstVisit = QDate())
{
    FixtureSheet s;
    s.id = QString::fromLatin1(id);
    s.kana = s.id;
    s.days = days;
    s.firstVisit = firstVisit;
    return s;
}

// ---------------------------------------------------------------- condition rule

TEST(ConditionWindowTest, YearBeforeAndTheLastDayOfThatMonth)
{
    // Y is the first day of the same month one year earlier and E the last day of that month. The
    // end has to be worked out in the earlier year: February 2025 gives 2024/02/29, although its
    // own February has 28 days, and February 2024 gives 2023/02/28. Month and day keep their
    // leading zeros, so the texts sort in date order.
    const struct { QDate month; const char *y, *e; } cases[] = {
        {QDate(2024, 10, 1), "2023/10/01", "2023/10/31"},
        {QDate(2025, 2, 1), "2024/02/01", "2024/02/29"}, // leap February
        {QDate(2024, 2, 1), "2023/02/01", "2023/02/28"},
        {QDate(2025, 1, 1), "2024/01/01", "2024/01/31"},
    };
    for (const auto &c : cases) {
        const ConditionWindow w = conditionWindow(c.month);
        EXPECT_EQ(w.Y, QString::fromLatin1(c.y)) << c.month.toString().toStdString();
        EXPECT_EQ(w.E, QString::fromLatin1(c.e)) << c.month.toString().toStdString();
    }
}

struct ConditionCase
{
    const char *what;
    QDate month;
    QDate firstVisit;
    QList<int> days;
    bool needed;
    // Cases that leave this at 0 are judged by their real first visit; 99 stands for an era that
    // the master lacks.
    int era = 0;
};

// One installation for the whole table; each case brings its one sheet.
class ConditionRuleTest : public ::testing::TestWithParam<ConditionCase>
{
protected:
    // The installation is built once and shared by all cases, so the sheets of one case are still
    // there when the next begins; the test has to clear them before it adds its own.
    static void SetUpTestSuite() { fx = new test::BatchInstall(QDate(2024, 10, 1)); }
    static void TearDownTestSuite()
    {
        delete fx;
        fx = nullptr;
    }
    static test::BatchInstall *fx;
};
test::BatchInstall *ConditionRuleTest::fx = nullptr;

TEST_P(ConditionRuleTest, OneSheetAndTheBatchAgree)
{
    const ConditionCase &c = GetParam();
    ASSERT_TRUE(fx->isValid());
    fx->clearSheets();
    FixtureSheet s = sheet("0001", c.days, c.firstVisit);
    s.firstVisitEra = c.era;
    fx->addSheets({s});

    // The rule has two entrances, one asking about a single ID and one listing the whole batch.
    // Both are asked about the same sheet, so a change made to only one of them fails here.
    EXPECT_EQ(needsConditionStatement(fx->month, c.month, QStringLiteral("0001")), c.needed) << c.what;
    EXPECT_EQ(conditionStatementPatients(fx->month, c.month), c.needed ? QStringList{QStringLiteral("0001")} : QStringList())
        << c.what;
}

const QDate Oct2024(2024, 10, 1);
const QDate Feb2025(2025, 2, 1);

// The rule needs 16 treated days in the month. With a first visit up to Y all days count; with one
// later in Y's month only the days from that day of the month on. A first visit on 2023/10/05 with
// days 1 to 19 has 19 treatments but only 15 from the 5th, so no statement is needed, while days 5
// to 20 make 16. From the 20th even a full October leaves 12. After E none is needed, however many
// days there are. With the unknown era, days 1 to 16 suffice although only 12 of them fall on or
// after the 5th.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConditionRuleTest,
    ::testing::Values(
        ConditionCase{"before Y, 16 days", Oct2024, QDate(2023, 9, 30), dayRange(1, 16), true},
        ConditionCase{"before Y, 15 days", Oct2024, QDate(2023, 9, 30), dayRange(1, 15), false},
        ConditionCase{"long before Y, 16 scattered days", Oct2024, QDate(2023, 5, 10), dayRange(10, 25), true},
        ConditionCase{"on Y, 16 days", Oct2024, QDate(2023, 10, 1), dayRange(1, 16), true},
        ConditionCase{"in Y's month, 16 days from the first day", Oct2024, QDate(2023, 10, 5), dayRange(5, 20), true},
        ConditionCase{"in Y's month, 15 days from the first day", Oct2024, QDate(2023, 10, 5),
                      dayRange(1, 4) + dayRange(5, 19), false},
        ConditionCase{"in Y's month, too late for 16 days", Oct2024, QDate(2023, 10, 20), dayRange(1, 31), false},
        ConditionCase{"after E", Oct2024, QDate(2023, 11, 1), dayRange(1, 31), false},
        ConditionCase{"February: first visit on E, the 29th", Feb2025, QDate(2024, 2, 29), dayRange(1, 28), false},
        ConditionCase{"February: in Y's month, 16 days", Feb2025, QDate(2024, 2, 10), dayRange(10, 28), true},
        ConditionCase{"February: day after E", Feb2025, QDate(2024, 3, 1), dayRange(1, 28), false},
        // An era the master does not know leaves the year out ("/10/05"),
        // which sorts below every Y: listed like an old first visit.
        ConditionCase{"unknown era, 16 days", Oct2024, QDate(2023, 10, 5), dayRange(1, 16), true, 99},
        ConditionCase{"unknown era, 15 days", Oct2024, QDate(2023, 10, 5), dayRange(1, 15), false, 99}));

TEST(ConditionRuleBatchTest, OnlyBatchSheetsOfTheCurrentInstitution)
{
    test::BatchInstall fx(Oct2024);
    ASSERT_TRUE(fx.isValid());
    // 0002 and 0003 have the same days and first visit as 0001, which is listed, so only the batch
    // flag and the institution can keep them out.
    FixtureSheet unmarked = sheet("0002", dayRange(1, 20), QDate(2023, 5, 10));
    unmarked.batch = 0;
    FixtureSheet other = sheet("0003", dayRange(1, 20), QDate(2023, 5, 10));
    other.institution = 2;
    // 0004 meets the limit exactly: days 3 to 18 are 16 days counted from its first visit on the
    // 3rd.
    fx.addSheets({sheet("0001", dayRange(1, 20), QDate(2023, 5, 10)), unmarked, other,
                  sheet("0004", dayRange(3, 18), QDate(2023, 10, 3))});

    EXPECT_EQ(conditionStatementPatients(fx.month, Oct2024), QStringList({QStringLiteral("0001"), QStringLiteral("0004")}));
    // One patient is tested whatever its batch flag.
    EXPECT_TRUE(needsConditionStatement(fx.month, Oct2024, QStringLiteral("0002")));
    // An ID that would break a spliced text is only a value.
    EXPECT_FALSE(needsConditionStatement(fx.month, Oct2024, QStringLiteral("' OR '1'='1")));
}

// ---------------------------------------------------------------- recount

class RecountTest : public ::testing::Test
{
protected:
    // Builds nine sheets, each there for a certain count. Seven are in the batch of institution 1,
    // and six of those have treatment days. 0005 has a report but no days, 0007 would count but
    // for its flag, and 0008 but for its institution.
    void SetUp() override
    {
        ASSERT_TRUE(fx.isValid());
        // 国民健保 on a second paper kind.
        fx.month.exec(QStringLiteral("INSERT INTO [M_保険種別] (保険種別ｺｰﾄﾞ, 保険種別名, 保険制度, ﾚｾﾌﾟﾄ表面, ﾚｾﾌﾟﾄ用紙) "
                                     "VALUES (10, '国民健保（別用紙）', '国民健保', '○', 2)"));
        auto s = [](const char *id, int insurance, QList<int> days) {
            FixtureSheet f = sheet(id, days);
            f.insurance = insurance;
            return f;
        };
        FixtureSheet a = s("0001", 2, dayRange(1, 10));
        FixtureSheet b = s("0002", 10, dayRange(1, 5));
        FixtureSheet c = s("0003", 1, dayRange(1, 8));
        c.welfare = 1;
        c.visits = 1;
        FixtureSheet d = s("0004", 5, dayRange(2, 9));
        d.welfare = 3;
        FixtureSheet e = s("0005", 6, {}); // a report without treatment days
        e.report = 1;
        e.welfare = 2;
        FixtureSheet f = s("0006", 7, dayRange(1, 20));
        f.visits = 1;
        f.firstVisit = QDate(2023, 8, 1);
        FixtureSheet g = s("0007", 2, dayRange(1, 20)); // not in the batch
        g.batch = 0;
        g.report = 1;
        g.firstVisit = QDate(2023, 8, 1);
        FixtureSheet h = s("0008", 2, dayRange(1, 20)); // another institution
        h.institution = 2;
        h.firstVisit = QDate(2023, 8, 1);
        FixtureSheet i = s("0009", 8, dayRange(1, 3)); // 労災: no claim group
        fx.addSheets({a, b, c, d, e, f, g, h, i});
    }

    test::BatchInstall fx{QDate(2024, 9, 1)};
};

TEST_F(RecountTest, CountsEveryGroupAndListsTheConditionStatements)
{
    QStringList steps;
    const SheetCounts n = recountSheets(fx.month, QDate(2024, 9, 1), [&](const QString &t) { steps << t; });
    using G = DocumentGroup;
    EXPECT_EQ(n.batchTreated, 6);
    // Worked out from the sheets: the claims of 国民健保 are 0001 and 0002, whose kinds 2 and 10 share
    // one insurance system on different paper. The two breakdowns are 0003 and 0006, of which only
    // 0003 has welfare. 0005 is untreated and adds no claim, no welfare form and no front page,
    // yet both its reports count. 0009 has no claim group but still counts for the record pages
    // and the copayment.
    const std::map<G, int> expected = {
        {G::RecordFront, 6}, {G::RecordBack, 6}, {G::Welfare, 1}, {G::WelfareElderly, 1},
        {G::VisitBreakdown, 2}, {G::VisitBreakdownWelfare, 1}, {G::ConditionStatement, 1},
        {G::Claim老人保健, 1}, {G::Claim国民健保, 2}, {G::Claim退職者, 0}, {G::Claim市町村共済, 0},
        {G::Claim健康保険協, 1}, {G::Claim健康保険組, 0}, {G::Claim共済組合, 1},
        {G::TreatmentReport, 1}, {G::TreatmentReportWelfare, 1}, {G::Copayment, 6},
    };
    // Goes through the program's own group list, so a group added there without an expected count
    // makes at() throw and the test fail.
    for (const DocumentGroupInfo &g : documentGroups())
        EXPECT_EQ(n[g.group], expected.at(g.group)) << g.checkBox.toStdString();
    EXPECT_EQ(n.conditionStatements, QStringList{QStringLiteral("0006")});
    EXPECT_TRUE(steps.contains(QStringLiteral("※※ 往療内訳表　枚数確認中 ※※")));
    EXPECT_EQ(steps.last(), QStringLiteral("※※ 状態依頼書　枚数確認中 ※※"));
}

TEST_F(RecountTest, BreakdownsOnlyUpToSeptember2024)
{
    QStringList steps;
    // The sheets are the same as for September; only the month passed in differs, and it alone
    // switches the breakdowns off, together with their progress text. 0006 stays listed, because
    // its first visit on 2023/08/01 also lies before the new Y, 2023/10/01.
    const SheetCounts n = recountSheets(fx.month, QDate(2024, 10, 1), [&](const QString &t) { steps << t; });
    EXPECT_EQ(n[DocumentGroup::VisitBreakdown], 0);
    EXPECT_EQ(n[DocumentGroup::VisitBreakdownWelfare], 0);
    EXPECT_FALSE(steps.contains(QStringLiteral("※※ 往療内訳表　枚数確認中 ※※")));
    EXPECT_EQ(n.conditionStatements, QStringList{QStringLiteral("0006")});
}

TEST_F(RecountTest, BatchFlagsChangeEverySheetOfTheInstitutionOnly)
{
    setBatchFlags(fx.month, 1, false);
    // 0008 belongs to institution 2 and keeps the flag it was created with.
    EXPECT_EQ(column(fx.month, QStringLiteral("SELECT 患者ID FROM [E_受療者票] WHERE 一括出力FLG=1")),
              QStringList{QStringLiteral("0008")});
    const SheetCounts none = recountSheets(fx.month, QDate(2024, 9, 1));
    for (const DocumentGroupInfo &g : documentGroups())
        EXPECT_EQ(none[g.group], 0) << g.checkBox.toStdString();

    setBatchFlags(fx.month, 1, true);
    // Nine are the eight sheets of institution 1, now with 0007, and 0008, which was never
    // cleared.
    EXPECT_EQ(column(fx.month, QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE 一括出力FLG=1")),
              QStringList{QStringLiteral("9")});
    // 0007 joins: one more front page and a report.
    const SheetCounts all = recountSheets(fx.month, QDate(2024, 9, 1));
    EXPECT_EQ(all[DocumentGroup::RecordFront], 7);
    EXPECT_EQ(all[DocumentGroup::TreatmentReport], 2);
}

TEST_F(RecountTest, AFailedFlagUpdateChangesNothing)
{
    // The trigger lets the update fail at one sheet in the middle of the institution. Eight flags
    // must remain, as before the call: every sheet but 0007.
    fx.month.execScript(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON [E_受療者票] WHEN NEW.患者ID='0005' "
                                       "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    EXPECT_THROW(setBatchFlags(fx.month, 1, false), DbError);
    EXPECT_EQ(column(fx.month, QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE 一括出力FLG=1")),
              QStringList{QStringLiteral("8")});
    // In SQLite, RAISE(ABORT) undoes the failing statement but leaves an open transaction open, so
    // setBatchFlags must not leave one behind when it throws.
    EXPECT_FALSE(fx.month.inTransaction());
}

TEST(CountLabelTest, TextsAndTheirNumbers)
{
    EXPECT_EQ(countLabelText(12), QStringLiteral("12枚"));
    // A count of 0 gives an empty label, not "0枚", and an empty label has to read back as 0.
    EXPECT_EQ(countLabelText(0), QString());
    EXPECT_EQ(countFromLabel(QStringLiteral("12枚")), 12);
    EXPECT_EQ(countFromLabel(QString()), 0);
}

// ---------------------------------------------------------------- pager

TEST(PagerTest, KanaOrderThenIdAndTheShownFields)
{
    test::BatchInstall fx(QDate(2024, 10, 1));
    ASSERT_TRUE(fx.isValid());
    FixtureSheet a = sheet("0003", {});
    a.kana = QStringLiteral("ｱｵｷ");
    FixtureSheet b = sheet("0001", {});
    b.kana = QStringLiteral("ｲﾄｳ");
    b.name = QStringLiteral("O'Neil 伊藤");
    b.kind = 1;
    b.insurance = 8;
    b.welfare = 2;
    b.visits = 1;
    b.report = 1;
    b.illnessOther = QStringLiteral("頸部痛");
    FixtureSheet c = sheet("0002", {});
    c.kana = QStringLiteral("ｱｵｷ");
    FixtureSheet other = sheet("0000", {});
    other.institution = 2;
    fx.addSheets({a, b, c, other});

    // 0002 and 0003 share a kana, so the ID decides between them; 0001 comes last for its later
    // kana despite the lowest ID. 0000 belongs to another institution and is left out.
    EXPECT_EQ(pagerPatientIds(fx.month),
              QStringList({QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0001")}));
    EXPECT_EQ(pagerPosition(fx.month, QStringLiteral("0001")), 3);
    // Positions start at 1, which leaves 0 free to mean that the patient is not among the pager's
    // patients.
    EXPECT_EQ(pagerPosition(fx.month, QStringLiteral("0000")), 0);

    // The last argument says whether the month still has visit breakdowns. 0001 has home visits,
    // so its breakdown button depends on this argument alone: off here, on in the second read
    // below.
    const std::optional<PatientDisplay> d = readPatientDisplay(fx.month, QStringLiteral("0001"), false);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->患者名, QStringLiteral("O'Neil 伊藤"));
    EXPECT_EQ(d->施術別, QStringLiteral("（鍼灸）"));
    EXPECT_EQ(d->保険種別, QStringLiteral("労災"));
    EXPECT_EQ(d->w_保険種別CD, QStringLiteral("8"));
    EXPECT_EQ(d->傷病名, QStringLiteral("頸部痛"));
    EXPECT_EQ(d->まる福種別, QStringLiteral("2"));
    EXPECT_FALSE(d->claimEnabled); // 労災 has no claim form
    EXPECT_TRUE(d->welfareEnabled);
    EXPECT_FALSE(d->visitBreakdownEnabled); // withdrawn after 2024/09
    EXPECT_TRUE(d->reportEnabled);
    EXPECT_TRUE(readPatientDisplay(fx.month, QStringLiteral("0001"), true)->visitBreakdownEnabled);

    const std::optional<PatientDisplay> plain = readPatientDisplay(fx.month, QStringLiteral("0002"), true);
    EXPECT_EQ(plain->施術別, QStringLiteral("（マッサージ）"));
    EXPECT_TRUE(plain->claimEnabled);
    EXPECT_FALSE(plain->welfareEnabled || plain->visitBreakdownEnabled || plain->reportEnabled);
    EXPECT_FALSE(readPatientDisplay(fx.month, QStringLiteral("0000"), true));
}

TEST(PagerTest, IllnessLabelAndTypedIds)
{
    const QString x = QStringLiteral("腰痛"), y = QStringLiteral("頸部痛"), z = QStringLiteral("右");
    // Empty parts are skipped together with their separator, so no label begins or ends with 、.
    EXPECT_EQ(illnessLabel(x, y, z), QStringLiteral("腰痛、頸部痛、右"));
    EXPECT_EQ(illnessLabel(QString(), y, QString()), y);
    EXPECT_EQ(illnessLabel(QString(), QString(), z), z);
    EXPECT_EQ(illnessLabel(QString(), y, z), QStringLiteral("頸部痛、右"));
    EXPECT_EQ(illnessLabel(x, QString(), QString()), x);

    // Blanks around the ID are removed first, then a text of digits alone is filled up to four
    // places. Anything with a letter in it stays as typed, and blanks alone give an empty ID.
    const struct { const char *typed, *id; } ids[] = {
        {"12", "0012"}, {" 7 ", "0007"}, {"0012", "0012"}, {"1234", "1234"}, {"ab", "ab"}, {"1a", "1a"}, {"  ", ""},
    };
    for (const auto &c : ids)
        EXPECT_EQ(normalisedPatientId(QString::fromLatin1(c.typed)), QString::fromLatin1(c.id)) << c.typed;
}

// ---------------------------------------------------------------- captions

TEST(OldStyleCaptionsTest, FormStyleAndMonthRule)
{
    // Style 0 marks the claim or the consent form as old in any month, while the welfare caption
    // and the frame follow the month alone. A claim of style 1 is still marked up to September
    // 2024, but without the space before the bracket; the texts are compared exactly, so that
    // space counts.
    const struct { int claimStyle, consentStyle; bool upTo; const char *claim, *welfare, *consent, *frame; } cases[] = {
        {0, 0, true, "レセプト 【旧様式】", "まる福・まる障 【旧様式】", "同意書 【旧様式】", "連続印刷    【旧様式】"},
        {1, 1, true, "レセプト【旧様式】", "まる福・まる障 【旧様式】", "同意書", "連続印刷    【旧様式】"},
        {0, 1, false, "レセプト 【旧様式】", "まる福・まる障", "同意書", "連続印刷"},
        {1, 0, false, "レセプト", "まる福・まる障", "同意書 【旧様式】", "連続印刷"},
    };
    for (const auto &c : cases) {
        const OldStyleCaptions got = oldStyleCaptions(c.claimStyle, c.consentStyle, c.upTo);
        EXPECT_EQ(got.Cmd_レセプト, QString::fromUtf8(c.claim));
        EXPECT_EQ(got.Cmd_まる福, QString::fromUtf8(c.welfare));
        EXPECT_EQ(got.Cmd_同意書, QString::fromUtf8(c.consent));
        EXPECT_EQ(got.Frame, QString::fromUtf8(c.frame));
    }
    EXPECT_TRUE(BatchValues::isUpToSeptember2024(QDate(2024, 9, 1)));
    EXPECT_FALSE(BatchValues::isUpToSeptember2024(QDate(2024, 10, 1)));
    EXPECT_EQ(monthLabelText(QDate(2024, 10, 1)), QStringLiteral("[ 10月分 ]"));
    EXPECT_EQ(monthLabelText(QDate(2024, 9, 1)), QStringLiteral("[ 9月分 ]"));
}

} // namespace

// The calendar page with the main window: its preparation and its loading.
#include "common/formparts.h"
#include "sheet/pages/formcolours.h"
#include "sheet/pages/sickfrm.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/calendarpage.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/sheetseams.h"
#include "sheet/screen/tests/screenfixture.h"
#include "storedsheet/save/sheetparse.h"
#include "storedsheet/save/sheetsave.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QRadioButton>

namespace kb::sheet {
namespace {

// The three treatment boxes as one string in the order A, B, C: A and C ticked without B reads
// "101". One comparison then covers the whole day.
QString ticks(const TechniqueFrm::Day &d)
{
    return QString::number(d.施術A->isChecked()) + QString::number(d.施術B->isChecked()) +
           QString::number(d.施術C->isChecked());
}

// Stores the calendar rows of a sheet: day -> column -> value.
void storeDays(test::ScreenEnv &env, const QString &id, const QMap<int, QVariantMap> &days)
{
    // Both rows must exist before the loop, because an UPDATE on a missing row changes nothing and
    // the test data would silently be absent.
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（施術）]([患者ID]) VALUES(?)"), {id});
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（往療順）]([患者ID]) VALUES(?)"), {id});
    for (auto day = days.begin(); day != days.end(); ++day) {
        for (auto col = day.value().begin(); col != day.value().end(); ++col) {
            // The two visit columns live in the 往療順 table and the other columns in the 施術 table,
            // so callers can list a day's values together without naming a table.
            const bool order = col.key() == QStringLiteral("往療順") || col.key() == QStringLiteral("同一算定");
            // Column names cannot be bound as parameters, so they are built into the text, while
            // value and ID are bound. The first arg() fills the table and column, the second the
            // day: 施術B on day 2 becomes [施術B2].
            env.exec(QStringLiteral("UPDATE [%1] SET [%2%3]=? WHERE [患者ID]=?")
                         .arg(order ? QStringLiteral("E_受療者票（往療順）") : QStringLiteral("E_受療者票（施術）"),
                              col.key())
                         .arg(day.key()),
                     {col.value(), id});
        }
    }
}

// The sheet must already be stored when this runs, since entering the ID is what loads it. Callers
// assert the returned page before using it.
TechniqueFrm *loadSheet(test::ScreenEnv &env, const QString &id)
{
    env.chooseMode(2);
    env.enterId(id);
    return env.window().pages().technique();
}

// Follows stored columns through the load to the widgets of the calendar page. The two region
// counts, 3 and 2, give the sheet two sets, and the five days each take a different path: a full
// visit, a place at distance 0, a day without treatment, a place found by row, and a place that is
// gone.
TEST(CalendarLoading, StoredDaysAndHeader)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("0100"),
                    {{QStringLiteral("施術種別"), 0}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3},
                     {QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}, {QStringLiteral("温罨法等"), 1},
                     {QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 2.5},
                     {QStringLiteral("集計月度"), QStringLiteral("2024-09-01")}, {QStringLiteral("レセプト回数"), 2},
                     {QStringLiteral("転帰"), 3}, {QStringLiteral("返戻FLG"), 1}, {QStringLiteral("初検料FLG"), 0}});
    // Rows 2 and 5 only: the list items stand for rows 0, 2 and 5.
    env.insertPlace(QStringLiteral("0100"), 2, QStringLiteral("北"), 0.0);
    env.insertPlace(QStringLiteral("0100"), 5, QStringLiteral("南"), 1.5);
    // Day 1 shows the mapping: 施術 1 picks the first region count, 3, shown as "３"; 同一算定 2 becomes
    // the caption "訪２"; 往療順 3 becomes the practitioner number. The clinic's distance of 2.5 lets
    // its visit box appear.
    storeDays(env, QStringLiteral("0100"),
              {{1, {{"施術", 1}, {"前患家名", "施術所"}, {"同一算定", 2}, {"往療順", 3}}},
               {2, {{"施術", 2}, {"施術B", 1}, {"温罨", 1}, {"前患家名", "北"}, {"同一算定", 1}}},
               {3, {{"温罨", 1}}},
               {4, {{"施術", 1}, {"前患家名", "南"}, {"同一算定", 3}}},
               {5, {{"施術", 1}, {"前患家名", "消えた"}}}});
    ASSERT_TRUE(env.start());
    // Set between start and load so that the load runs with this value. The next test uses 0 and
    // expects the number box to stay hidden.
    HasVisitPractitioners = 1;

    TechniqueFrm *t = loadSheet(env, QStringLiteral("0100"));
    ASSERT_TRUE(t);
    // The load fills the page without showing it; showing it is a separate step, taken by the
    // button in the tests further down.
    EXPECT_FALSE(t->isVisible());
    EXPECT_EQ(env.window().ruleState(), days::RuleState::Open);
    struct Expect { int day; QString ticks, flag, caption, place, visit; bool visitShown; QString number; };
    const Expect expected[] = {
        {1, "100", "1", "３", "施術所", "訪２", true, "3"},
        {2, "111", "2", "２", "北", "訪問", false, ""},   // distance 0: no visit box
        {3, "000", "0", "マ", "", "訪問", false, ""},     // 温罨 alone shows nothing
        {4, "100", "1", "３", "南", "訪３", true, ""},    // row 5 read by its row, not position 2
        {5, "100", "1", "３", "", "訪問", false, ""},     // a place no longer listed
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.day);
        const TechniqueFrm::Day &d = t->day(e.day - 1);
        EXPECT_EQ(ticks(d), e.ticks);
        EXPECT_EQ(QString::number(days::storedCode(d.施術FLG)), e.flag);
        EXPECT_EQ(d.施術A->text(), e.caption);
        // An index of -1 means that no place is chosen and is compared as empty text, which covers
        // both the untreated day 3 and the lost place of day 5.
        EXPECT_EQ(d.前患家名->currentIndex() >= 0 ? d.前患家名->currentText() : QString(), e.place);
        EXPECT_EQ(d.訪問->text(), e.visit);
        EXPECT_EQ(days::visitGroupLook(d.訪問Group).caption, e.visit); // the box shows its group
        // isHidden() is used because the page itself is not on screen: isVisible() would be false
        // for every box on it, whatever the load had done.
        EXPECT_EQ(!d.訪問->isHidden(), e.visitShown);
        EXPECT_EQ(d.施術者番号->text(), e.number);
        // The number box follows the treatment ticks, not its content: days 2, 4 and 5 show it
        // empty, and day 3 hides it.
        EXPECT_EQ(!d.施術者番号->isHidden(), e.ticks != QLatin1String("000"));
    }
    EXPECT_EQ(backColour(t->day(0).日), bgrColor(0xC0FFFF));
    EXPECT_EQ(backColour(t->day(0).訪問), bgrColor(0xD1CE00));
    // Day 5 is ticked but has lost its place, and its date keeps the plain window colour, so a
    // treatment tick alone does not colour the date.
    EXPECT_EQ(backColour(t->day(4).日), windowColour());
    // Three items: the clinic and the two stored rows. Unused row numbers leave no gap in the
    // list, which is why day 4 must be matched by row.
    EXPECT_EQ(t->day(0).前患家名->count(), 3);
    EXPECT_EQ(t->転帰()->currentText(), QStringLiteral("中止"));
    EXPECT_EQ(t->提出回数()->text(), QStringLiteral("2"));
    // The stored date is split into era parts: 2024 is year 6 of 令和, whose first year is 2019.
    EXPECT_EQ(t->年号()->currentText(), QStringLiteral("令和"));
    EXPECT_EQ(t->年()->text(), QStringLiteral("6"));
    EXPECT_EQ(t->月()->text(), QStringLiteral("9"));
    EXPECT_TRUE(t->Chk_返戻()->isChecked());
    EXPECT_EQ(textColour(t->Chk_返戻()), bgrColor(0x0000C0));
    EXPECT_FALSE(t->Chk_初検料()->isChecked());

}

// Covers a sheet with one region count, no home visits and null header values. What the day stores
// for a second set, a place and a visit order must not reach the page, and the null columns must
// leave their controls at defaults.
TEST(CalendarLoading, NoSecondSetNoVisitsAndNulls)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("0101"),
                    {{QStringLiteral("施術種別"), 0}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3},
                     {QStringLiteral("往療種別"), 0}, {QStringLiteral("集計月度"), QVariant()},
                     {QStringLiteral("レセプト回数"), QVariant()}, {QStringLiteral("転帰"), QVariant()}});
    storeDays(env, QStringLiteral("0101"), {{1, {{"施術", 2}, {"前患家名", "施術所"}, {"往療順", 4}}}});
    ASSERT_TRUE(env.start());
    HasVisitPractitioners = 0;
    TechniqueFrm *t = loadSheet(env, QStringLiteral("0101"));
    ASSERT_TRUE(t);
    const TechniqueFrm::Day &d = t->day(0);
    EXPECT_EQ(ticks(d), QStringLiteral("100"));
    // The stored mark is 2, but without a second region count there is no second set, so the day
    // falls back to the first.
    EXPECT_EQ(d.施術FLG, days::TreatmentMark::FirstSet);
    // With a single region count the box reads "マ"; the digits seen in the previous test appear
    // when there are two counts to tell apart.
    EXPECT_EQ(d.施術A->text(), QStringLiteral("マ"));
    EXPECT_TRUE(d.前患家名->isHidden());
    // The clinic's name is stored for this day, yet nothing stays selected behind the hidden list.
    EXPECT_EQ(d.前患家名->currentIndex(), -1);
    EXPECT_TRUE(d.施術者番号->isHidden());
    EXPECT_EQ(t->転帰()->currentIndex(), -1);
    // A null count shows as 1, while the null outcome and month leave their controls without a
    // value.
    EXPECT_EQ(t->提出回数()->text(), QStringLiteral("1"));
    EXPECT_EQ(t->年号()->currentIndex(), -1);
    EXPECT_TRUE(t->年()->text().isEmpty());
    EXPECT_TRUE(t->月()->text().isEmpty());
}

// The calendar shows data that belongs to the illness page, so it has to be read afresh each time
// the calendar is shown. The test goes back and forth between the two pages by their shortcut keys
// and checks that the names, the first-visit label, the underlined day and the 初検料 box change
// together.
TEST(CalendarPreparation, FirstVisitAndIllnessNamesComeFromTheIllnessPage)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("0100"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 1},
                                              {QStringLiteral("保険種別ｺｰﾄﾞ"), 2}});
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（傷病等）]([患者ID],[傷病名],[傷病名（その他）],[傷病名（付記）],"
                            "[初療年月日（年号）],[初療年月日（年）],[初療年月日（月）],[初療年月日（日）]) "
                            "VALUES ('0100','腰痛症','肩こり','右',5,6,10,3)"));
    ASSERT_TRUE(env.start());
    TechniqueFrm *t = loadSheet(env, QStringLiteral("0100"));
    env.click(QStringLiteral("Cmd_施術"));
    ASSERT_TRUE(t->isVisible());
    // The main name, the other name and the note are joined with "、". An empty part is skipped
    // with its separator, as the later "腰痛症、右" shows.
    EXPECT_EQ(t->label(QStringLiteral("傷病名"))->text(), QStringLiteral("腰痛症、肩こり、右"));
    EXPECT_EQ(t->label(QStringLiteral("lbl_初療"))->text(), QStringLiteral("初療\r\n（3日）"));
    // day() counts from 0, so index 2 is the 3rd, the first-visit day.
    EXPECT_TRUE(t->day(2).日->font().underline());
    EXPECT_TRUE(t->Chk_初検料()->isEnabled());

    // Changed on the illness page, read again when the calendar comes back.
    QTest::keyClick(t->転帰(), Qt::Key_F7, Qt::ShiftModifier);
    SickFrm *sick = env.window().pages().sick();
    ASSERT_TRUE(sick->isVisible());
    sick->control<QLineEdit>(QStringLiteral("初療月"))->setText(QStringLiteral("9"));
    sick->control<QLineEdit>(QStringLiteral("傷病名その他"))->clear();
    // The key is sent to a control of the illness page, the one on screen now. Returning this way
    // must run the calendar's preparation again, or the old names and mark would remain.
    QTest::keyClick(sick->主要症状(), Qt::Key_F6, Qt::ShiftModifier);
    ASSERT_TRUE(t->isVisible());
    EXPECT_EQ(t->label(QStringLiteral("傷病名"))->text(), QStringLiteral("腰痛症、右"));
    // With month 9 the first visit no longer falls in the month the calendar shows, so label,
    // underline and 初検料 are all withdrawn.
    EXPECT_TRUE(t->label(QStringLiteral("lbl_初療"))->text().isEmpty());
    EXPECT_FALSE(t->day(2).日->font().underline());
    EXPECT_FALSE(t->Chk_初検料()->isEnabled());

    // A first-visit date that is no date marks no day.
    QTest::keyClick(t->転帰(), Qt::Key_F7, Qt::ShiftModifier);
    // The month goes back to 10 first, so that the impossible day 32 is the one thing left that
    // can prevent the mark.
    sick->control<QLineEdit>(QStringLiteral("初療月"))->setText(QStringLiteral("10"));
    sick->control<QLineEdit>(QStringLiteral("初療日"))->setText(QStringLiteral("32"));
    QTest::keyClick(sick->主要症状(), Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_TRUE(t->label(QStringLiteral("lbl_初療"))->text().isEmpty());
    EXPECT_FALSE(t->Chk_初検料()->isEnabled());
}

// For massage, A reads 変-independent "マ", B needs a ticked limb and C disappears with 温罨なし. For
// acupuncture, content 1 offers 鍼, 2 offers 灸 and 3 both, while C follows the electric needle box.
// An empty caption in a case means that the box must be hidden.
TEST(CalendarPreparation, CaptionsByKindAndContent)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(1);
    MeinFrm &w = env.window();
    struct Case { bool massage; bool limb; bool noCompress; QString content; bool electro; QStringList captions; };
    const Case cases[] = {
        {true, true, false, "", false, {"マ", "変", "温"}},
        {true, false, true, "", false, {"マ", "", ""}},
        {false, false, false, "1", false, {"鍼", "", ""}},
        {false, false, false, "2", true, {"", "灸", "電"}},
        {false, false, false, "3", true, {"鍼", "灸", "電"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.captions.join(u',').toStdString());
        // The wanted button is always switched on, never the other one off: radio buttons exclude
        // each other, and unticking one would not select its partner.
        env.control<QRadioButton>(c.massage ? QStringLiteral("Opt_マッサージ") : QStringLiteral("Opt_鍼灸"))->setChecked(true);
        env.control<QCheckBox>(QStringLiteral("Chk_変右上肢"))->setChecked(c.limb);
        env.control<QRadioButton>(c.noCompress ? QStringLiteral("Opt_温罨なし") : QStringLiteral("Opt_温罨法"))
            ->setChecked(true);
        // The item is found by its code, so the case does not depend on the order of the master
        // list.
        env.list(QStringLiteral("鍼灸施術内容"))->setCurrentIndex(env.list(QStringLiteral("鍼灸施術内容"))->findData(c.content));
        env.control<QCheckBox>(QStringLiteral("Chk_電気針"))->setChecked(c.electro);
        // The cases share one window, so each preparation must also undo what the previous case
        // left, including hidden and widened boxes.
        PrepareTechniqueForm(w);
        TechniqueFrm *t = w.pages().technique();
        const TechniqueFrm::Day &d = t->day(0);
        const QAbstractButton *boxes[] = {d.施術A, d.施術B, d.施術C};
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(boxes[k]->text(), c.captions[k]) << k;
            EXPECT_EQ(!boxes[k]->isHidden(), !c.captions[k].isEmpty()) << k;
        }
        // A box whose neighbour is missing takes over its space: two box widths less 1. When A is
        // missing, B must also move to A's left edge.
        const int wide = 2 * t->boxWidth() - 1;
        if (c.captions[0].isEmpty()) {
            EXPECT_EQ(TechniqueFrm::twipsGeometry(d.施術B).width(), wide);
            EXPECT_EQ(TechniqueFrm::twipsGeometry(d.施術B).left(), TechniqueFrm::twipsGeometry(d.施術A).left());
        }
        if (c.captions[1].isEmpty()) {
            EXPECT_EQ(TechniqueFrm::twipsGeometry(d.施術A).width(), wide);
        }
        EXPECT_EQ(t->label(QStringLiteral("施術別"))->text(),
                  c.massage ? QStringLiteral("（ﾏｯｻｰｼﾞ）") : QStringLiteral("（鍼灸）"));
    }
}

// What the preparation leaves of a day, the page and the save alike.
TEST(CalendarPreparation, DaysAsThePreparationLeavesThem)
{
    using days::TreatmentMark;
    using days::VisitGroup;
    // The base sheet offers A alone: no limb is ticked, so there is no 変, and without hot compress
    // there is no 温. The other sheets vary it or the content, so each case can point to the one
    // that triggers its rule.
    SheetMain massage;
    massage.kind = TreatmentKind::Massage;
    massage.マッサージ部位数 = 3;
    massage.hot = HotCompress::Without; // no 温
    massage.homeVisit = HomeVisit::Yes; // no limb: no 変
    SheetMain twoSets = massage;
    twoSets.マッサージ部位数2 = 2;
    SheetMain moxaOnly;
    moxaOnly.kind = TreatmentKind::Acupuncture;
    moxaOnly.鍼灸施術内容CD = 2; // no 鍼
    moxaOnly.homeVisit = HomeVisit::Yes;
    SheetMain noVisits = twoSets;
    noVisits.homeVisit = HomeVisit::No;
    // The three places give the three outcomes needed: 北 has a distance and keeps its group, 南 has
    // none and loses it, and any other name is not in the list.
    const QList<PagePlace> places = {{0, QStringLiteral("施術所"), QString(), Distance()},
                                     {2, QStringLiteral("北"), QString(), Distance::ofKm(1.5)},
                                     {5, QStringLiteral("南"), QString(), Distance()}};
    // The 訪問 tick is derived from the group so that the two agree in the cells built here. The
    // practitioner number is always filled in, which makes visible whether a rule clears it.
    const auto day = [](bool a, bool b, bool c, TreatmentMark mark, const char *place, VisitGroup group) {
        days::DayCell d;
        d.施術A = a;
        d.施術B = b;
        d.施術C = c;
        d.施術FLG = mark;
        d.前患家名 = QString::fromUtf8(place);
        d.訪問 = group != VisitGroup::None;
        d.訪問Group = group;
        d.施術者番号 = QStringLiteral("3");
        return d;
    };
    struct Case
    {
        const char *name;
        const SheetMain *main;
        days::DayCell before, after;
        bool cleared, visitReset;
        const char *lost;
    };
    // In the first case B and C are unticked because the sheet does not offer them, and the mark
    // drops to the first set because there is one region count. In the third, A is lost with 鍼 and
    // B was not ticked, so the whole day is emptied.
    const Case cases[] = {
        {"marks no longer offered are unticked", &massage,
         day(true, true, true, TreatmentMark::SecondSet, "北", VisitGroup::Group3),
         day(true, false, false, TreatmentMark::FirstSet, "北", VisitGroup::Group3), false, false, ""},
        {"the second set kept with one", &twoSets, day(true, false, false, TreatmentMark::SecondSet, "", VisitGroup::None),
         day(true, false, false, TreatmentMark::SecondSet, "", VisitGroup::None), false, false, ""},
        {"a day without its first mark is emptied", &moxaOnly,
         day(true, false, true, TreatmentMark::FirstSet, "北", VisitGroup::Group2),
         [&] {
             // The helper always fills in a practitioner number, so the expected empty day has to
             // clear it by hand. The mark stays at FirstSet.
             days::DayCell d = day(false, false, false, TreatmentMark::FirstSet, "", VisitGroup::None);
             d.施術者番号.clear();
             return d;
         }(),
         true, true, ""},
        {"a place at distance 0 loses its group", &massage,
         day(true, false, false, TreatmentMark::FirstSet, "南", VisitGroup::Group1),
         day(true, false, false, TreatmentMark::FirstSet, "南", VisitGroup::None), false, true, ""},
        {"a place no longer listed is lost", &massage,
         day(true, false, false, TreatmentMark::FirstSet, "消えた", VisitGroup::Group4),
         day(true, false, false, TreatmentMark::FirstSet, "", VisitGroup::None), false, true, "消えた"},
        {"no home visits: no place or group", &noVisits,
         day(true, false, false, TreatmentMark::SecondSet, "北", VisitGroup::Group2),
         day(true, false, false, TreatmentMark::SecondSet, "", VisitGroup::None), false, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<PreparedDay> out = prepareCalendar(*c.main, {c.before}, places);
        ASSERT_EQ(out.size(), 1);
        EXPECT_EQ(out[0].cell, c.after);
        EXPECT_EQ(out[0].cleared, c.cleared);
        // visitReset is also set when home visits are off, but lostPlace names a place just when
        // it is missing from the list; that difference decides whether there is something to
        // report.
        EXPECT_EQ(out[0].visitReset, c.visitReset);
        EXPECT_EQ(out[0].lostPlace, QString::fromUtf8(c.lost));
    }

    // The places of a list: the clinic, then the named rows by row.
    const QList<PagePlace> listed =
        pagePlaces({0, QStringLiteral("施術所"), QStringLiteral("本町"), Distance::ofKm(2.5)},
                   {VisitWorkRow{5, QString(), QStringLiteral("南"), QString(), Distance(), 0},
                    VisitWorkRow{3, QString(), QString(), QString(), Distance(), 0},
                    VisitWorkRow{2, QString(), QStringLiteral("北"), QString(), Distance::ofKm(1.5), 0}});
    // The work rows arrive as 5, 3, 2. Row 3 has no name and is left out, and the rest come back
    // in row order after the clinic, which is row 0.
    QStringList names;
    for (const PagePlace &p : listed)
        names << QStringLiteral("%1:%2").arg(p.row).arg(p.name);
    EXPECT_EQ(names, QStringList({QStringLiteral("0:施術所"), QStringLiteral("2:北"), QStringLiteral("5:南")}));
}

// Places edited on the main window after the load must be noticed when the calendar opens. Days 15
// and 16 use the place that gets renamed, and day 3 the one whose distance becomes 0, so a lost
// place and a lost visit box can be told apart.
TEST(CalendarPreparation, PlacesAreCheckedAgainstTheList)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("0100"),
                    {{QStringLiteral("施術種別"), 0}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3},
                     {QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 0}});
    env.insertPlace(QStringLiteral("0100"), 1, QStringLiteral("北"), 1.0);
    env.insertPlace(QStringLiteral("0100"), 2, QStringLiteral("南"), 2.0);
    storeDays(env, QStringLiteral("0100"),
              {{3, {{"施術", 1}, {"前患家名", "北"}, {"同一算定", 1}}},
               {15, {{"施術", 1}, {"前患家名", "南"}, {"同一算定", 2}}},
               {16, {{"施術", 1}, {"前患家名", "南"}, {"同一算定", 2}}}});
    ASSERT_TRUE(env.start());
    TechniqueFrm *t = loadSheet(env, QStringLiteral("0100"));
    MeinFrm &w = env.window();

    // 南 renamed and 北 set to distance 0 on the main window.
    env.edit(QStringLiteral("前患家名_1"))->setText(QStringLiteral("南町"));
    // The control suffix counts from 0 and the stored rows from 1, so 距離_0 belongs to 北 in row 1.
    env.edit(QStringLiteral("距離_0"))->setText(QStringLiteral("0"));
    MessageService::clearShown();
    // The cells are copied before the click because opening the page changes them in place; the
    // comparison below needs the state the preparation started from.
    QList<days::DayCell> before;
    for (int i = 0; i < t->dayCount(); ++i)
        before << t->cell(i);
    env.click(QStringLiteral("Cmd_施術"));
    // One box for each day that lost its place, 15 and 16. Day 3 raises none, since 北 is still in
    // the list.
    ASSERT_EQ(env.messageTitles(), QStringList({QStringLiteral("前患家名不正"), QStringLiteral("前患家名不正")}));
    // The page holds what the save takes from the same rules.
    const QList<PreparedDay> prepared = prepareCalendar(
        parseMain(w.mainValues()), before,
        pagePlaces({0, w.clinicPlaceName(), QString(), parseMain(w.mainValues()).距離_施術所}, readVisitWorkRows(w.workDb())));
    // The expected cells come from prepareCalendar with the window's current values and work rows,
    // so the page's widgets are held to the same rules as the plain function.
    for (int i = 0; i < t->dayCount(); ++i)
        EXPECT_EQ(t->cell(i), prepared[i].cell) << i;
    EXPECT_EQ(env.messageTexts().at(0), QStringLiteral("往療・前患家名「南」がありません\r\n（前患家名が変更されました）"
                                                       "\r\n\r\n【１５日】を確認してください"));
    EXPECT_EQ(MessageService::shown().at(0).icon, MsgIcon::Critical);
    EXPECT_TRUE(w.placeLost());
    const TechniqueFrm::Day &d15 = t->day(14);
    EXPECT_EQ(d15.前患家名->currentIndex(), -1);
    EXPECT_TRUE(d15.訪問->isHidden());
    // Losing the place takes the visit away but not the treatment, so the day stays ticked.
    EXPECT_TRUE(d15.施術A->isChecked());
    const TechniqueFrm::Day &d3 = t->day(2);
    EXPECT_EQ(d3.前患家名->currentText(), QStringLiteral("北"));
    // The place name remains at distance 0; the visit box is unticked as well as hidden, so no
    // unseen tick is left behind.
    EXPECT_TRUE(d3.訪問->isHidden());
    EXPECT_FALSE(d3.訪問->isChecked());
    EXPECT_EQ(t->day(0).前患家名->itemText(2), QStringLiteral("南町"));
    EXPECT_TRUE(t->isVisible());
    // Day 3 is the one day still holding a place, and the count is 1 although its visit box is
    // hidden.
    EXPECT_EQ(t->label(QStringLiteral("往療日数"))->text(), QStringLiteral("1"));

    // A later preparation reports nothing more; home visits off empties the lists.
    MessageService::clearShown();
    // The first preparation already emptied the places of days 15 and 16, so the second finds
    // nothing missing, shows no box and leaves placeLost() false.
    PrepareTechniqueForm(w);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_FALSE(w.placeLost());
    env.control<QRadioButton>(QStringLiteral("Opt_往療なし"))->setChecked(true);
    PrepareTechniqueForm(w);
    EXPECT_EQ(t->day(2).前患家名->count(), 0);
    EXPECT_TRUE(t->day(2).前患家名->isHidden());
    EXPECT_EQ(backColour(t->label(QStringLiteral("往療日数"))), bgrColor(0xE0E0E0));
}

} // namespace
} // namespace kb::sheet

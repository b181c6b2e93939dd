// Loading a patient's month into the calendar window.
#include "calendar/tests/calendarenv.h"

#include "common/patient_frm.h"

#include <QTimer>

namespace kb::calendar::test {
namespace {

// Follows one typed ID through a whole load. The sheet is stored as 0007 with two calendar rows,
// the ID is typed as 7, and the checks then go through the controls, the loaded sheet, the header
// fields and the day cells in turn.
TEST(LoadTest, EnterOnSevenLoadsTheWholeSheet)
{
    CalendarEnv env;
    // The second argument overrides sheet columns by name. The third holds the calendar rows, each
    // starting with the day number, followed by the marks 施術A, 施術B and 施術C. So {3, 1, 0, 1} ticks
    // A and C on day 3, and {10} relies on the helper's default marks for day 10.
    env.addSheet(QStringLiteral("0007"),
                 {{QStringLiteral("レセプト回数"), 2}, {QStringLiteral("返戻FLG"), 1}, {QStringLiteral("一括出力FLG"), 1},
                  {QStringLiteral("集計月度"), QStringLiteral("2024-09-01")}, {QStringLiteral("温罨法等"), 1}},
                 {{3, 1, 0, 1}, {10}});
    // The four numbers are the first visit as era code, year, month and day: 5, 6, 8, 1 is 令和 6,
    // August 1st, checked below as 2024-08-01. The consent dates use the same split into four
    // columns, so 令和 7/1/31 must come back as 2025-01-31.
    env.addIllness(QStringLiteral("0007"), 5, 6, 8, 1,
                   {{QStringLiteral("傷病名（その他）"), QStringLiteral("五十肩")},
                    {QStringLiteral("同意要加療期間年月日_自（年号）"), 5}, {QStringLiteral("同意要加療期間年月日_自（年）"), 6},
                    {QStringLiteral("同意要加療期間年月日_自（月）"), 8}, {QStringLiteral("同意要加療期間年月日_自（日）"), 1},
                    {QStringLiteral("同意要加療期間年月日_至（年号）"), 5}, {QStringLiteral("同意要加療期間年月日_至（年）"), 7},
                    {QStringLiteral("同意要加療期間年月日_至（月）"), 1}, {QStringLiteral("同意要加療期間年月日_至（日）"), 31}});
    CalendarWindow *w = env.load(QStringLiteral("7"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->patientId(), QStringLiteral("0007"));
    EXPECT_TRUE(w->isLoaded());
    // A loaded sheet locks the ID field and the search button, so the patient can't be switched
    // under the marks being edited, while Cmd_登録 becomes usable.
    EXPECT_FALSE(control(w, QStringLiteral("患者ID"))->isEnabled());
    EXPECT_FALSE(control(w, QStringLiteral("Cmd_検索"))->isEnabled());
    EXPECT_TRUE(control(w, QStringLiteral("Cmd_登録"))->isEnabled());
    // Day controls are numbered from 0, so 施術A_0 belongs to day 1. Focus goes there although day 1
    // has no stored row.
    EXPECT_EQ(focusName(), QStringLiteral("施術A_0"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("患者名"))->text(), QStringLiteral("患者0007"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("lbl_施術別"))->text(), QStringLiteral("（ﾏｯｻｰｼﾞ）"));
    // The illness label joins the separate name columns with 、. The text passed above for その他
    // comes second.
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("傷病名"))->text(), QStringLiteral("腰痛症、五十肩"));
    const LoadedSheet &sheet = w->loadedSheet();
    EXPECT_EQ(sheet.kind, TreatmentKind::Massage);
    EXPECT_EQ(sheet.patientName, QStringLiteral("患者0007"));
    EXPECT_TRUE(sheet.reportIssued);
    EXPECT_EQ(sheet.firstVisit, QDate(2024, 8, 1));
    EXPECT_EQ(sheet.consentFrom, QDate(2024, 8, 1));
    EXPECT_EQ(sheet.consentTo, QDate(2025, 1, 31));
    EXPECT_EQ(w->ruleState(), days::RuleState::Open);
    // Both stored rows count as treated days. The visit count stays at 0 because this sheet has no
    // home visits.
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("2"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("往療日数"))->text(), QStringLiteral("0"));

    // The header is read back from the controls. The stored tally month 2024-09-01 has to appear
    // as era name, era year and month, so 2024 becomes 令和 6.
    const HeaderFields h = w->headerFields();
    EXPECT_EQ(h.提出回数, QStringLiteral("2"));
    EXPECT_EQ(h.era, QStringLiteral("令和"));
    EXPECT_EQ(h.年, QStringLiteral("6"));
    EXPECT_EQ(h.月, QStringLiteral("9"));
    EXPECT_TRUE(h.返戻);
    EXPECT_FALSE(h.初検料なし);
    EXPECT_TRUE(h.一括出力);
    EXPECT_EQ(fore(control(w, QStringLiteral("一括出力FLG"))), bgrColor(0xC0));
    EXPECT_TRUE(control(w, QStringLiteral("一括出力FLG"))->font().bold());

    // Day 3: 施術 and 温, treated; day 10 treated; the others unticked but shown.
    const QList<sheet::DayCell> cells = w->dayCells();
    // Entry k stands for day k + 1, so cells[2] is day 3 and cells[9] is day 10. The size is
    // asserted, not just expected, because the next lines index the list and a short one would be
    // read past its end.
    ASSERT_EQ(cells.size(), 31);
    EXPECT_TRUE(cells[2].施術A && cells[2].施術C && !cells[2].施術B);
    EXPECT_EQ(cells[2].施術FLG, days::TreatmentMark::FirstSet);
    EXPECT_TRUE(cells[9].施術A);
    EXPECT_FALSE(cells[4].施術A);
    // isHidden reports a child's own hide state, whereas isVisible would also depend on whether
    // the window around it is shown.
    EXPECT_FALSE(dayControl(w, "施術A", 4)->isHidden());
    EXPECT_TRUE(dayControl(w, "施術B", 4)->isHidden()); // no deformity correction
    // The caption 温 comes from the sheet's 温罨法等 column, not from the day's row, so day 5 shows it
    // without having been treated.
    EXPECT_EQ(dayControl<QPushButton>(w, "施術C", 4)->text(), QStringLiteral("温"));
    EXPECT_EQ(back(dayControl(w, "日", 2)), bgrColor(0x90EE90));
    EXPECT_EQ(fore(dayControl(w, "施術C", 2)), bgrColor(0x800080));
    EXPECT_TRUE(dayControl(w, "前患家名", 2)->isHidden()); // no home visits
    EXPECT_TRUE(dayControl(w, "施術者番号", 2)->isHidden());

    // Another ID typed after the load resets the labels.
    control<QLineEdit>(w, QStringLiteral("患者ID"))->setText(QStringLiteral("0008"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("患者名"))->text(), QString());
    EXPECT_EQ(w->loadedSheet().kind, TreatmentKind::None);
    EXPECT_EQ(w->loadedSheet().hot, HotCompress::None);
}

// Two ways a load can stop: the ID is unknown, or the sheet belongs to another institution and the
// user declines the question. Both must leave the window empty and ready for a new ID, which the
// repeated entries in the same window prove.
TEST(LoadTest, UnknownIdAndAnotherInstitution)
{
    CalendarEnv env;
    // Storing 機関ID 2 makes the sheet belong to an institution other than the current one, which is
    // what triggers the question below.
    env.addSheet(QStringLiteral("0002"), {{QStringLiteral("機関ID"), 2}}, {{1}});
    CalendarWindow *w = env.load(QStringLiteral("99"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する[患者ＩＤ]は登録されていません。"));
    EXPECT_FALSE(w->isLoaded());
    // The padded form of the ID stays in the field after a failed lookup, and the field stays
    // enabled so that it can be corrected.
    EXPECT_EQ(w->patientId(), QStringLiteral("0099"));
    EXPECT_TRUE(control(w, QStringLiteral("患者ID"))->isEnabled());

    // The answer has to be queued before the ID is entered, because the question comes up while
    // enterId is still running.
    MessageService::queueAnswer(MsgResult::No);
    CalendarEnv::enterId(w, QStringLiteral("2"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("機関ID"));
    EXPECT_EQ(MessageService::lastShown().defaultButton, 2);
    EXPECT_FALSE(w->isLoaded());
    EXPECT_TRUE(dayControl(w, "施術A", 0)->isHidden());

    // The same ID is entered a second time with the other answer. A refused load must not block
    // this, even though the text in the field is the same as before.
    MessageService::queueAnswer(MsgResult::Yes);
    CalendarEnv::enterId(w, QStringLiteral("2"));
    EXPECT_TRUE(w->isLoaded());
    EXPECT_TRUE(w->dayCells()[0].施術A);
}

// With a second massage set, a ticked 施術A shows the number of regions of the set used that day in
// full-width digits. An unticked one keeps the plain マ.
TEST(LoadTest, MassageWithTwoSetsShowsRegionCounts)
{
    CalendarEnv env;
    // The second set has 2 regions. 変 needs a ticked limb column as well as the count, hence 右上肢.
    // The day rows store 施術 as 1 for the first set and 2 for the second, and the last 1 in the row
    // for day 2 ticks 施術B.
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}, {QStringLiteral("変形徒手肢数"), 1},
                                          {QStringLiteral("変形徒手（右上肢）"), 1}},
                 {{1, 1}, {2, 2, 1}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dayControl<QPushButton>(w, "施術A", 0)->text(), QStringLiteral("３"));
    EXPECT_EQ(dayControl<QPushButton>(w, "施術A", 1)->text(), QStringLiteral("２"));
    // Day 3 has no stored row, so its marks show their unticked captions: マ without a count, and 変
    // because the sheet has a corrected limb.
    EXPECT_EQ(dayControl<QPushButton>(w, "施術A", 2)->text(), QStringLiteral("マ"));
    EXPECT_EQ(w->dayCells()[1].施術FLG, days::TreatmentMark::SecondSet);
    EXPECT_EQ(dayControl<QPushButton>(w, "施術B", 2)->text(), QStringLiteral("変"));
    EXPECT_TRUE(w->dayCells()[1].施術B);
}

// The acupuncture code selects the marks: 1 shows 施術A alone, 2 shows 施術B alone, 3 shows both. A
// mark that stands alone takes the room of two, and focus goes to the first mark that is shown.
TEST(LoadTest, AcupunctureCodesDecideTheMarksAndWidths)
{
    struct Case
    {
        int code;
        bool aShown, bShown;
        const char *focus;
    };
    // Each code gets its own environment and window, so widths and stored rows from one case can't
    // affect the next.
    for (const Case &c : {Case{1, true, false, "施術A_0"}, Case{2, false, true, "施術B_0"}, Case{3, true, true, "施術A_0"}}) {
        CalendarEnv env;
        // The row for day 4 ticks just the marks its code allows: code 1 stores {4, 1, 0}, code 2
        // stores {4, 0, 1} and code 3 stores {4, 1, 1}. In each case that makes one treated day,
        // which the day count at the end confirms.
        env.addSheet(QStringLiteral("0001"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), c.code}},
                     {{4, c.code == 2 ? 0 : 1, c.code == 1 ? 0 : 1}});
        CalendarWindow *w = env.load(QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        QWidget *a = dayControl(w, "施術A", 3);
        QWidget *b = dayControl(w, "施術B", 3);
        EXPECT_EQ(!a->isHidden(), c.aShown) << c.code;
        EXPECT_EQ(!b->isHidden(), c.bShown) << c.code;
        EXPECT_TRUE(dayControl(w, "施術C", 3)->isHidden()) << c.code;
        // The doubled width is worked out in twips and converted once. Doubling the converted
        // single width could differ by a rounding step.
        const int single = twips(MarkWidthPlain), doubled = twips(2 * MarkWidthPlain - 1);
        if (c.code == 1) {
            EXPECT_EQ(a->width(), doubled);
        }
        if (c.code == 2) {
            EXPECT_EQ(b->width(), doubled);
            // Code 2 also moves 施術B to the left, onto the place of the hidden 施術A. Widening it
            // alone would run it beyond the space of the two marks.
            EXPECT_EQ(b->x(), a->x());
        }
        if (c.code == 3) {
            EXPECT_EQ(a->width(), single);
            EXPECT_EQ(b->width(), single);
        }
        // In code 2 施術A_0 is hidden and can't take the focus, so it falls to 施術B_0.
        EXPECT_EQ(focusName(), QString::fromUtf8(c.focus)) << c.code;
        EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("1"));
        // 画面クリア gives the marks their built width back.
        w->画面クリア();
        // The pointers were taken before 画面クリア and are read again here, so clearing has to resize
        // the existing widgets and not replace them.
        EXPECT_EQ(a->width(), single);
        EXPECT_EQ(b->width(), single);
    }
}

// Three treated days with three kinds of place: the clinic with a distance, a listed place without
// one, and a name that is no longer in the list. They differ in the visit box, the day colour, the
// visit count and the grid.
TEST(LoadTest, HomeVisitPlacesClinicDistanceAndUnknownPlace)
{
    CalendarEnv env({QStringLiteral("二番")});
    // After the three marks a row holds the place name, the visit group and the practitioner
    // number. Day 1 therefore stores the clinic with group 2 and practitioner 1, which show up
    // below as 訪２ and 1.
    env.addSheet(QStringLiteral("0001"),
                 {{QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 1.5}},
                 {{1, 1, 0, 0, QStringLiteral("施術所"), 2, 1},
                  {2, 1, 0, 0, QStringLiteral("さくら苑")},
                  {3, 1, 0, 0, QStringLiteral("消えた家")}});
    env.addPlace(QStringLiteral("0001"), 1, QStringLiteral("さくら苑"), 0);
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    auto *place0 = dayControl<QComboBox>(w, "前患家名", 0);
    // The list holds the clinic first and then the stored place. The unknown name 消えた家 from day 3
    // is not added to it.
    ASSERT_EQ(place0->count(), 2);
    EXPECT_EQ(place0->currentText(), QStringLiteral("施術所"));
    // The clinic at 1.5 km: the visit box shows its stored group.
    auto *visit0 = dayControl<QPushButton>(w, "訪問", 0);
    EXPECT_FALSE(visit0->isHidden());
    EXPECT_TRUE(visit0->isChecked());
    EXPECT_EQ(visit0->text(), QStringLiteral("訪２"));
    EXPECT_EQ(back(visit0), bgrColor(0xD1CE00));
    EXPECT_EQ(dayControl<QLineEdit>(w, "施術者番号", 0)->text(), QStringLiteral("1"));
    // A place without a distance: no visit box.
    EXPECT_TRUE(dayControl(w, "訪問", 1)->isHidden());
    // A stored place not in the list: the list shows no choice, the day is treated only.
    EXPECT_FALSE(dayControl(w, "前患家名", 2)->isHidden());
    // Index -1 leaves the combo box without a choice, so the missing place is not silently
    // replaced by the first entry, the clinic.
    EXPECT_EQ(dayControl<QComboBox>(w, "前患家名", 2)->currentIndex(), -1);
    EXPECT_EQ(back(dayControl(w, "日", 2)), bgrColor(0x90EE90));
    EXPECT_EQ(back(dayControl(w, "日", 1)), bgrColor(0x8CE6F0));
    // Days 1 and 2 count as visits, even though day 2 has no distance. Day 3 is treated, but its
    // place is unknown, so it adds nothing to the count or the grid.
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("往療日数"))->text(), QStringLiteral("2"));
    // The grid columns are running number, stored row number, name, address, distance with one
    // decimal, and number of visits. The clinic carries row 0.
    EXPECT_EQ(gridRows(w), QStringList({QStringLiteral("1|0|施術所|海辺市港町1-2-3|1.5|1"),
                                        QStringLiteral("2|1|さくら苑|さくら苑の住所|0.0|1")}));
}

// The clinic's distance and 特別地域FLG as stored, numbers or texts, read by
// the load as every other reader of a stored sheet reads them (the database's
// reading of the column: its leading number).
TEST(LoadTest, ClinicColumnsReadAsEveryOtherReaderReadsThem)
{
    // The columns are held as QVariant so that a case can store a number, a text or Null in them.
    struct Stored
    {
        QVariant distance;
        QVariant special;
        const char *shown; // the clinic's distance in the grid
        int specialArea;
    };
    // Expected values use the leading number of the text and one decimal, so "5,5" stops at the
    // comma and gives 5.0, and "x1" has no leading number and gives 0. As a double 4.05 lies
    // slightly below 4.05, so plain rounding of the binary value would print 4.0 where 4.1 is
    // expected.
    const Stored cases[] = {
        {4.05, 1, "4.1", 1},
        {QStringLiteral("4.05km"), 0, "4.1", 0},
        {QStringLiteral("4.1.5"), 0, "4.1", 0},
        {QStringLiteral("5,5"), 0, "5.0", 0},
        {QStringLiteral(" 6.1 "), 0, "6.1", 0},
        {QVariant(), QVariant(), "0.0", 0},
        {2.0, QStringLiteral("1x"), "2.0", 1},
        {2.0, QStringLiteral("x1"), "2.0", 0},
        {2.0, 1.7, "2.0", 2}, // a whole number as the database layer rounds one
    };
    for (const Stored &c : cases) {
        // The trace puts the stored pair into any failure message, since the loop would otherwise
        // not show which case failed.
        SCOPED_TRACE(qPrintable(c.distance.toString() + u'|' + c.special.toString()));
        CalendarEnv env;
        env.addSheet(QStringLiteral("0001"), {{QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), c.distance},
                                             {QStringLiteral("施術所特別地域FLG"), c.special}});
        Database db = env.db();
        // The other readers: the column readers of the database layer.
        Statement st = db.prepare(QStringLiteral("SELECT 施術所距離, 施術所特別地域FLG FROM [Q_受療者票] WHERE 患者ID=?"));
        // Parameters are bound from 1, while the column readers below count from 0. The step must
        // succeed before the columns can be read.
        st.bind(1, QStringLiteral("0001"));
        ASSERT_TRUE(st.step());
        const std::optional<SheetRow> row = readSheetRow(db, QStringLiteral("0001"));
        ASSERT_TRUE(row);
        // Two independent readings of the same row are compared first, and then both against the
        // fixed expectation. This catches a reader that drifts from the others as well as a shared
        // change in rounding.
        EXPECT_EQ(row->clinicDistance, storedDistance(st, 0));
        EXPECT_EQ(row->clinicSpecialArea, int(st.integer(1)));
        EXPECT_EQ(row->clinicDistance.text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(row->clinicSpecialArea, c.specialArea);

        CalendarWindow *w = env.load(QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        // Entry 0 of the places is the clinic, so the value read from the sheet has to arrive
        // there unchanged by the load.
        EXPECT_EQ(w->visitPlaces()[0].distance, row->clinicDistance);
        EXPECT_EQ(w->visitPlaces()[0].specialArea, c.specialArea);
    }
}

TEST(LoadTest, StoredRowsWithGapsAndOutOfRangeRowsFollowTheList)
{
    // Rows 0, 1, 3 and 120: before, the row number indexed the table (120 out
    // of bounds, row 3 behind an empty entry 2).
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("往療種別"), 1}},
                 {{1, 1, 0, 0, QStringLiteral("三番地")}, {2, 1, 0, 0, QStringLiteral("遠方")}});
    env.addPlace(QStringLiteral("0001"), 0, QStringLiteral("零番地"), 1);
    env.addPlace(QStringLiteral("0001"), 1, QStringLiteral("一番地"), 2);
    env.addPlace(QStringLiteral("0001"), 3, QStringLiteral("三番地"), 3);
    env.addPlace(QStringLiteral("0001"), 120, QStringLiteral("遠方"), 4);
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    auto *list = dayControl<QComboBox>(w, "前患家名", 0);
    // Five entries are the clinic plus the four stored places. In list order 三番地 is at 3 and 遠方 at
    // 4, although the latter's stored row is 120.
    EXPECT_EQ(list->count(), 5);
    EXPECT_EQ(list->currentIndex(), 3);
    EXPECT_EQ(w->visitPlaces()[3].name, QStringLiteral("三番地"));
    EXPECT_EQ(w->visitPlaces()[3].row, 3);
    // The place count leaves out the clinic, so it is one less than the number of entries in the
    // list.
    EXPECT_EQ(w->placeCount(), 4);
    // Both visit boxes appear because each name finds its own distance, 3 and 4. A lookup by
    // stored row number would miss the place stored as 120.
    EXPECT_FALSE(dayControl(w, "訪問", 0)->isHidden());
    EXPECT_FALSE(dayControl(w, "訪問", 1)->isHidden());
    // The first column is a running number over the visited places and the second is the stored
    // row number, which keeps its gaps: 3, then 120.
    EXPECT_EQ(gridRows(w), QStringList({QStringLiteral("1|3|三番地|三番地の住所|3.0|1"),
                                        QStringLiteral("2|120|遠方|遠方の住所|4.0|1")}));
}

// The calendar shows October 2024, so a first visit on 令和 6/10/5 lies inside the month and one on
// 6/9/5 outside it. The first marks its day and allows the fee box to be changed, the second does
// neither.
TEST(LoadTest, FirstVisitInsideAndOutsideTheMonth)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("初検料FLG"), 1}}, {{5}});
    env.addIllness(QStringLiteral("0001"), 5, 6, 10, 5);
    env.addSheet(QStringLiteral("0002"), {{QStringLiteral("初検料FLG"), 1}}, {{5}});
    env.addIllness(QStringLiteral("0002"), 5, 6, 9, 5);
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("lbl_初療"))->text(), QStringLiteral("初療\r\n（5日）"));
    auto *chk = control<QCheckBox>(w, QStringLiteral("Chk_初検料"));
    EXPECT_TRUE(chk->isEnabled());
    EXPECT_TRUE(chk->isChecked());
    // The day controls count from 0, so index 4 is day 5, the day of the first visit.
    QWidget *day5 = dayControl(w, "日", 4);
    EXPECT_TRUE(day5->font().underline());
    EXPECT_EQ(day5->palette().color(QPalette::WindowText), bgrColor(0xC000C0));

    // A loaded sheet locks the ID field, so the window is cleared before the next ID. The
    // underline has to go here too, or day 5 would stay marked for the second patient.
    w->画面クリア();
    EXPECT_FALSE(day5->font().underline());
    CalendarEnv::enterId(w, QStringLiteral("2"));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("lbl_初療"))->text(), QString());
    EXPECT_FALSE(chk->isEnabled());
    EXPECT_TRUE(chk->isChecked()); // shown ticked, but cannot be changed
    EXPECT_FALSE(day5->font().underline());
}

// Loads a sheet that has little more than its own row, then one with a body chart. Absent rows
// must give empty or default values and not stop the load.
TEST(LoadTest, MissingRowsLeaveTheirControlsEmpty)
{
    CalendarEnv env;
    // A tally month in an era the list does not offer (昭和), no calendar rows,
    // no illness row, no body chart.
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("集計月度"), QStringLiteral("1980-01-01")}}, {}, false);
    // A second sheet with a body chart of both sets.
    env.addSheet(QStringLiteral("0002"), {{QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}}, {{1}});
    {
        // The inner block ends the life of d before the window is started. The column names ending
        // in 2 belong to the second massage set, so the row fills one part in each set.
        Database d = env.db();
        sheet::insertColumns(d, QStringLiteral("E_受療者票（人体図）"),
                             {QStringLiteral("患者ID"), QStringLiteral("後腰"), QStringLiteral("前左足2")},
                             {QStringLiteral("0002"), 1, 1});
    }
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isLoaded());
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("0"));
    const HeaderFields h = w->headerFields();
    // The era is not in the list, so nothing is selected, but year and month are still filled in:
    // 1980 is 昭和 55.
    EXPECT_EQ(h.eraIndex, -1);
    EXPECT_EQ(h.年, QStringLiteral("55"));
    EXPECT_EQ(h.月, QStringLiteral("1"));
    EXPECT_EQ(w->loadedSheet().chart, BodyChart{});

    w->画面クリア();
    CalendarEnv::enterId(w, QStringLiteral("2"));
    // The two chart columns end up in separate charts: 後腰 sets the first region flag of the first
    // set, and 前左足2 the fifth flag of the second set.
    EXPECT_EQ(massageRegionsOf(w->loadedSheet().chart), RegionFlags({true, false, false, false, false}));
    EXPECT_EQ(massageRegionsOf(w->loadedSheet().chart2), RegionFlags({false, false, false, false, true}));
}

TEST(LoadTest, DatabaseErrorShowsItsTextAndLeavesTheWindowEmpty)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{1}});
    // The window is started without a load, so that the view can be dropped after a normal start
    // and before the ID is entered.
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    // The view is dropped through the window's own month database. The sheet row itself still
    // exists, so the error arises from a failing query and not from an unknown ID.
    w->monthDb().execScript(QStringLiteral("DROP VIEW [Q_来院暦（傷病等）]"));
    CalendarEnv::enterId(w, QStringLiteral("1"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("【エラー内容】")));
    EXPECT_FALSE(w->isLoaded());
    EXPECT_EQ(w->patientId(), QStringLiteral("0001"));
    EXPECT_TRUE(control(w, QStringLiteral("患者ID"))->isEnabled());
    // After the error no day marks may remain shown, because a half-filled calendar could be taken
    // for a loaded one.
    EXPECT_TRUE(dayControl(w, "施術A", 0)->isHidden());
    EXPECT_EQ(w->ruleState(), days::RuleState::Open);
}

} // namespace
} // namespace kb::calendar::test

namespace kb::calendar::test {
namespace {

// The search button opens a modal dialog. Closing it must leave the typed text alone, while
// picking a row puts that ID into the window and loads it at once.
TEST(SearchTest, SearchButtonLoadsThePickAndAClosedDialogChangesNothing)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0003"), {}, {{2}});
    CalendarWindow *w = env.start();
    ASSERT_NE(w, nullptr);
    control<QLineEdit>(w, QStringLiteral("患者ID"))->setText(QStringLiteral("12"));
    // click() on the search button doesn't return until the dialog is closed, so what happens
    // inside the dialog is scheduled first. The zero timer fires once the dialog's own event loop
    // is running.
    QTimer::singleShot(0, [] {
        QDialog *dialog = Patient_Frm::loadedInstance();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton *>(QStringLiteral("Cmd_閉じる"))->click();
    });
    control<QPushButton>(w, QStringLiteral("Cmd_検索"))->click();
    // The text stays 12 and is not padded to 0012, because it was set from code without being
    // entered and the closed dialog delivered no ID.
    EXPECT_EQ(w->patientId(), QStringLiteral("12"));
    EXPECT_FALSE(w->isLoaded());

    QTimer::singleShot(0, [] {
        QDialog *dialog = Patient_Frm::loadedInstance();
        ASSERT_NE(dialog, nullptr);
        dialog->show();
        // Keyboard focus needs an active window. Without this, setFocus on the cell might not take
        // effect before the key is sent.
        QApplication::setActiveWindow(dialog);
        (void)QTest::qWaitForWindowActive(dialog);
        // The first row of the dialog shows the one stored patient, 0003. Return on its cell makes
        // the pick and closes the dialog, which lets the click below return.
        auto *cell = dialog->findChild<QLineEdit *>(QStringLiteral("Lab_患者ID_0"));
        ASSERT_NE(cell, nullptr);
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_Return);
    });
    control<QPushButton>(w, QStringLiteral("Cmd_検索"))->click();
    EXPECT_EQ(w->patientId(), QStringLiteral("0003"));
    EXPECT_TRUE(w->isLoaded());
    EXPECT_TRUE(w->dayCells()[1].施術A);
}

} // namespace
} // namespace kb::calendar::test

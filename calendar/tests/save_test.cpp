// The month's save: its checks as a table, the stored rows and the failures of the transaction.
#include "calendar/monthsave.h"
#include "calendar/tests/calendarenv.h"
#include "storedsheet/save/sheetdigest.h"
#include "storedsheet/save/sheetsave.h"

#include <QClipboard>

#include <functional>

namespace kb::calendar::test {
namespace {

// October 2024, 31 days, a massage sheet treated on the 10th, every check passing.
MonthSaveInput baseInput()
{
    // The input describes one month by agreeing values: 令和6年10月 in the header is October 2024
    // (2018 + 6), the same month as currentMonth. Change one of them alone and the tally month
    // checks start to answer in rows that test something else.
    MonthSaveInput in;
    in.patientId = QStringLiteral("0001");
    // 30 is the last index of the 31 cells sized on the next line.
    in.wIndex = 30;
    in.cells.resize(31);
    // Cells are indexed from 0, so the 10th is cells[9]. The same offset gives the dayIndex values
    // the table expects.
    in.cells[9].施術A = true;
    in.cells[9].施術FLG = days::TreatmentMark::FirstSet;
    in.header.提出回数 = QStringLiteral("1");
    in.header.era = QStringLiteral("令和");
    in.header.eraIndex = 0;
    in.header.年 = QStringLiteral("6");
    in.header.月 = QStringLiteral("10");
    // The period contains the 10th, so neither consent question comes up unless a row moves one of
    // its ends or treats another day.
    in.sheet.consentFrom = QDate(2024, 4, 1);
    in.sheet.consentTo = QDate(2025, 3, 31);
    in.sheet.kind = TreatmentKind::Massage;
    in.currentMonth = QDate(2024, 10, 1);
    // Index 0 is the name that practitioner number 0 is checked against: the row that clears it
    // gets that number refused.
    in.practitionerNames[0] = QStringLiteral("山田 太郎");
    return in;
}

// The day is counted from 1 and must lie within the cells, as the index is not checked. It sets
// the same two fields as baseInput, so a day added here counts as treated in the same way as the
// 10th.
void treat(MonthSaveInput &in, int day)
{
    in.cells[day - 1].施術A = true;
    in.cells[day - 1].施術FLG = days::TreatmentMark::FirstSet;
}

// Resets whole cells, practitioner numbers included, and keeps their count, so the month still has
// its length. Rows call it first when the 10th from baseInput must not count as a treated day.
void untreatAll(MonthSaveInput &in)
{
    for (sheet::DayCell &c : in.cells)
        c = {};
}

const QString CrLf = QStringLiteral("\r\n");

// One row of the check table: a change to the base input, the answers to give and what the checks
// must then report. The members after passes have defaults, so a row that passes without a box can
// end at true.
struct CheckCase
{
    const char *name;
    std::function<void(MonthSaveInput &)> change;
    // The list also tells the test which box to expect. An empty list with a text means a refusal
    // with an OK button, a filled one means Yes/No questions, one for each answer.
    QList<MsgResult> answers;  // for the questions, in order
    bool passes;
    QString lastText{};        // the last box shown ("" when none)
    QString lastTitle{};
    // Compared only for rows that fail; a passing row leaves it at None.
    SaveFocus focus = SaveFocus::None;
    // The 0-based cell of the day the box names, so 9 goes with （10日）. It stays -1 for checks that
    // report no day, even when the focus goes to the first mark.
    int dayIndex = -1;
};

// Runs each row against a fresh base input, so a row states only its difference from a month that
// passes. The boxes are compared by count, by the text and title of the last one, and by their
// buttons, then the result by its focus and day.
TEST(SaveChecksTest, EachCheckFailsWithItsBoxAndFocusAndPassesItsBounds)
{
    const QString countText = QStringLiteral("[提出回数]を確認してください。");
    const QString countTitle = QStringLiteral("提出回数　不正");
    const QString tally = QStringLiteral("[集計月度]を確認してください。");
    const QString tallyTitle = QStringLiteral("集計月度　不正");
    const QString dayTitle = QStringLiteral("施術日　不正");
    const QString consentTitle = QStringLiteral("要加療期間　確認");
    // The consent questions are put together as first sentence, keep, the period in brackets, then
    // tail. Only the first sentence and the bracketed part differ between those rows.
    const QString tail = CrLf + CrLf + QStringLiteral("[はい]で保存、[いいえ]で戻ります。");
    const QString keep = CrLf + QStringLiteral("このまま保存してもよろしいですか？") + CrLf;
    // Returns a change function for a row rather than changing an input itself. The three pointers
    // are captured by value because the returned function runs after this call has ended; they
    // point to string literals, which live as long as the program.
    auto header = [](const char *era, const char *year, const char *month) {
        return [=](MonthSaveInput &in) {
            in.header.era = QString::fromUtf8(era);
            in.header.年 = QString::fromUtf8(year);
            in.header.月 = QString::fromUtf8(month);
        };
    };

    // The tally rows test both sides of the limit. From October 2024, eight months on is June
    // 2025, 令和7年6月, which passes even when written as 07; July is refused with that last month
    // named. September 2024 is refused as past.
    const QList<CheckCase> cases = {
        {"count empty", [](MonthSaveInput &in) { in.header.提出回数.clear(); }, {}, false, countText, countTitle,
         SaveFocus::提出回数},
        {"count 0", [](MonthSaveInput &in) { in.header.提出回数 = QStringLiteral("0"); }, {}, false, countText,
         countTitle, SaveFocus::提出回数},
        // A text no digit box gives is named, as one past its places.
        {"count text", [](MonthSaveInput &in) { in.header.提出回数 = QStringLiteral("a1"); }, {}, false,
         countText + CrLf + QStringLiteral("（「a1」はこの欄に入力できる範囲外の値です）"), countTitle, SaveFocus::提出回数},
        {"count 1.5", [](MonthSaveInput &in) { in.header.提出回数 = QStringLiteral("1.5"); }, {}, false,
         countText + CrLf + QStringLiteral("（「1.5」はこの欄に入力できる範囲外の値です）"), countTitle, SaveFocus::提出回数},
        {"count full-width", [](MonthSaveInput &in) { in.header.提出回数 = QStringLiteral("１"); }, {}, false,
         countText + CrLf + QStringLiteral("（「１」はこの欄に入力できる範囲外の値です）"), countTitle, SaveFocus::提出回数},
        {"count 999", [](MonthSaveInput &in) { in.header.提出回数 = QStringLiteral("999"); }, {}, true},
        {"count stored past its box", [](MonthSaveInput &in) { in.header.提出回数 = QStringLiteral("0001"); }, {}, false,
         countText + CrLf + QStringLiteral("（「0001」はこの欄に入力できる範囲外の値です）"), countTitle, SaveFocus::提出回数},
        {"first visit after first treated day",
         [](MonthSaveInput &in) {
             // The first visit is the 5th and the only treated day the 3rd. Treatment before the
             // first visit is refused outright, with no question to answer.
             in.sheet.firstVisit = QDate(2024, 10, 5);
             untreatAll(in);
             treat(in, 3);
         },
         {}, false,
         QStringLiteral("[施術日]を確認してください。") + CrLf + QStringLiteral("[初療年月日]より以前の日付が選択されています。"),
         dayTitle, SaveFocus::FirstMark},
        {"first visit before first treated day, No",
         [](MonthSaveInput &in) {
             // Here the first treated day, the 7th, comes after the first visit on the 5th. That
             // is only a mismatch, so it is asked about, and No stops the save at the first mark.
             in.sheet.firstVisit = QDate(2024, 10, 5);
             untreatAll(in);
             treat(in, 7);
         },
         {MsgResult::No}, false, QStringLiteral("[初療年月日]と[初回施術日]が一致しません。よろしいですか？"), dayTitle,
         SaveFocus::FirstMark},
        {"first visit before first treated day, Yes",
         [](MonthSaveInput &in) {
             // The same input as the row before, answered Yes. The box text is still expected
             // although the checks pass, because the question is shown either way.
             in.sheet.firstVisit = QDate(2024, 10, 5);
             untreatAll(in);
             treat(in, 7);
         },
         {MsgResult::Yes}, true, QStringLiteral("[初療年月日]と[初回施術日]が一致しません。よろしいですか？"), dayTitle},
        {"first visit in an earlier month", [](MonthSaveInput &in) { in.sheet.firstVisit = QDate(2024, 9, 25); },
         {}, true},
        {"tally month +8", header("令和", "07", "6"), {}, true},
        {"tally month +9", header("令和", "7", "7"), {}, false,
         tally + CrLf + QStringLiteral("設定できるのは８ヶ月間（令和7年6月まで）です。"), tallyTitle, SaveFocus::年},
        {"tally month past", header("令和", "6", "9"), {}, false,
         tally + CrLf + QStringLiteral("（過去月度に対しての設定はできません）"), tallyTitle, SaveFocus::年},
        {"era year past its era", header("平成", "40", "1"), {}, false,
         tally + CrLf + QStringLiteral("（元号を確認してください）"), tallyTitle, SaveFocus::年},
        {"tally month impossible", header("令和", "6", "13"), {}, false, tally, tallyTitle, SaveFocus::年},
        {"no era chosen", header("", "6", "10"), {}, false, tally, tallyTitle, SaveFocus::年},
        {"return in the current month", [](MonthSaveInput &in) { in.header.返戻 = true; }, {}, false,
         QStringLiteral("[返戻チェック]を確認してください。") + CrLf + QStringLiteral("（当月への返戻は行えません）"),
         QStringLiteral("返戻チェック　不正"), SaveFocus::Chk_返戻},
        {"return to the next month",
         [&](MonthSaveInput &in) {
             // The change function made by header is applied at once, then the return is ticked.
             // With the tally month one past the current month the return is accepted, while the
             // row above refuses it for the same month.
             header("令和", "6", "11")(in);
             in.header.返戻 = true;
         },
         {}, true},
        {"deformity without massage",
         [](MonthSaveInput &in) {
             // Unticks 施術A and ticks 施術B on the same day, the combination a massage sheet refuses.
             // The two rows after this one use the same marks to show when the rule does not
             // apply.
             in.cells[9].施術A = false;
             in.cells[9].施術B = true;
         },
         {}, false,
         QStringLiteral("[変形徒手矯正術]を確認してください。（10日）") + CrLf + QStringLiteral("※マッサージが選択されていません。"),
         QStringLiteral("施術　不正"), SaveFocus::施術A, 9},
        {"deformity without massage before December 2020",
         [&](MonthSaveInput &in) {
             // The current month, the header and the consent period move together to November
             // 2020, 令和2年11月 (2018 + 2). If one stayed behind, a tally month or consent check
             // would answer instead of the rule under test.
             in.currentMonth = QDate(2020, 11, 1);
             header("令和", "2", "11")(in);
             in.sheet.consentFrom = QDate(2020, 11, 1);
             in.sheet.consentTo = QDate(2020, 11, 30);
             in.cells[9].施術A = false;
             in.cells[9].施術B = true;
         },
         {}, true},
        {"deformity without massage on an acupuncture sheet",
         [](MonthSaveInput &in) {
             // Only the kind of sheet differs from the refused row, so this row shows that the
             // rule depends on it.
             in.sheet.kind = TreatmentKind::Acupuncture;
             in.cells[9].施術A = false;
             in.cells[9].施術B = true;
         },
         {}, true},
        {"practitioner not named", [](MonthSaveInput &in) { in.cells[11].施術者番号 = QStringLiteral("3"); }, {}, false,
         QStringLiteral("[施術者番号]を確認してください。（12日）"), QStringLiteral("施術　不正"), SaveFocus::施術者番号, 11},
        {"practitioner 9, 0 and a named 1",
         [](MonthSaveInput &in) {
             // Number 1 passes because a name is given at index 1, and 0 because baseInput names
             // index 0. Number 9 passes with no name set for it here.
             in.practitionerNames[1] = QStringLiteral("往療 一郎");
             in.cells[0].施術者番号 = QStringLiteral("9");
             in.cells[1].施術者番号 = QStringLiteral("0");
             in.cells[2].施術者番号 = QStringLiteral("1");
         },
         {}, true},
        {"main practitioner 0 without a name",
         [](MonthSaveInput &in) {
             // The number stands on the 5th, which has no treatment, and is still checked. The box
             // therefore names the 5th (index 4) and not the treated 10th.
             in.practitionerNames[0].clear();
             in.cells[4].施術者番号 = QStringLiteral("0");
         },
         {}, false, QStringLiteral("[施術者番号]を確認してください。（5日）"), QStringLiteral("施術　不正"),
         SaveFocus::施術者番号, 4},
        {"consent start later, No",
         [](MonthSaveInput &in) { in.sheet.consentFrom = QDate(2024, 10, 15); },
         {MsgResult::No}, false,
         QStringLiteral("施術日が [要加療期間]未満の日が選択されています。") + keep
             + QStringLiteral("（要加療期間＝令和6年10月15日より）") + tail,
         consentTitle, SaveFocus::FirstMark},
        {"consent start and end both asked",
         [](MonthSaveInput &in) {
             // The 10th lies before the start on the 15th and the added 25th after the end on the
             // 20th, so both questions are due. The start is asked first, which makes the question
             // about the end the last text shown.
             in.sheet.consentFrom = QDate(2024, 10, 15);
             in.sheet.consentTo = QDate(2024, 10, 20);
             treat(in, 25);
         },
         {MsgResult::Yes, MsgResult::Yes}, true,
         QStringLiteral("施術日が[要加療期間]を超えています。") + keep + QStringLiteral("（要加療期間＝令和6年10月20日）")
             + tail,
         consentTitle},
        {"consent ended in an earlier month, No", [](MonthSaveInput &in) { in.sheet.consentTo = QDate(2024, 9, 30); },
         {MsgResult::No}, false,
         QStringLiteral("施術日が[要加療期間]を超えています。") + keep + QStringLiteral("（要加療期間＝令和6年9月30日）")
             + tail,
         consentTitle, SaveFocus::FirstMark},
        {"no consent end", [](MonthSaveInput &in) { in.sheet.consentTo = QDate(); }, {MsgResult::No}, false,
         QStringLiteral("施術日が[要加療期間]を超えています。") + keep + QStringLiteral("（要加療期間が設定されていません）")
             + tail,
         consentTitle, SaveFocus::FirstMark},
        {"no consent end, no treated day",
         [](MonthSaveInput &in) {
             // With no consent end the row above is asked a question; once no day is treated there
             // is nothing to compare and no box appears.
             in.sheet.consentTo = QDate();
             untreatAll(in);
         },
         {}, true},
        {"report without a treated day",
         [](MonthSaveInput &in) {
             // Issuing the report is accepted with a treated day, as the next row shows. Emptying
             // the month is what brings the refusal.
             in.sheet.reportIssued = true;
             untreatAll(in);
         },
         {}, false,
         QStringLiteral("[施術報告書]が交付されているため、施術無しの登録はできません。") + CrLf
             + QStringLiteral("先に「交付無し」に設定してください"),
         QStringLiteral("交付日　不正"), SaveFocus::FirstMark},
        {"report with a treated day", [](MonthSaveInput &in) { in.sheet.reportIssued = true; }, {}, true},
    };

    for (const CheckCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The message service is shared by all rows, so boxes and answers from the row before are
        // dropped before this row's answers are queued.
        MessageService::reset();
        MessageService::setScripted(true);
        // Answers are given out in the order they are queued, which must be the order in which the
        // checks ask.
        for (MsgResult a : c.answers)
            MessageService::queueAnswer(a);
        MonthSaveInput in = baseInput();
        // The change is applied to a new input made for this row, so no row sees the edits of
        // another.
        c.change(in);
        const SaveCheckResult r = runSaveChecks(in);
        EXPECT_EQ(r.passed, c.passes);
        const QList<MessageRequest> shown = MessageService::shown();
        // One box is expected for each answer, or a single one for a refusal without a question.
        // Two consent answers give 2, an empty count gives max(0, 1) = 1, and a row without a text
        // gives 0.
        EXPECT_EQ(shown.size(), qMax(c.answers.size(), c.lastText.isEmpty() ? 0 : 1));
        if (c.lastText.isEmpty()) {
            EXPECT_TRUE(shown.isEmpty());
        } else if (!shown.isEmpty()) {
            // Only the last box is compared in full. Where two questions are asked, the first is
            // covered by the count alone.
            const MessageRequest &m = shown.last();
            EXPECT_EQ(m.text, c.lastText);
            EXPECT_EQ(m.title, c.lastTitle);
            // A refusal can only be acknowledged, whereas a question offers Yes and No. The row's
            // answers decide which of the two the box has to be.
            if (c.answers.isEmpty()) {
                EXPECT_EQ(m.icon, MsgIcon::Critical);
                EXPECT_EQ(m.buttons, MsgButtons::Ok);
            } else {
                EXPECT_EQ(m.buttons, MsgButtons::YesNo);
                EXPECT_EQ(m.defaultButton, 2);
            }
        }
        // Focus and day have a meaning only when the save is stopped. A passing result must
        // instead carry a valid tally month.
        if (!c.passes) {
            EXPECT_EQ(r.focus, c.focus);
            EXPECT_EQ(r.dayIndex, c.dayIndex);
        } else {
            EXPECT_TRUE(r.tallyMonth.isValid());
        }
    }
    // Scripted mode and any answers left over would otherwise carry on into the next test.
    MessageService::reset();
}

// Checks the values handed on after a pass, which the table only tests for validity. 令和07年2月 must
// become 1 February 2025: the leading zero is accepted, 2018 + 7 is 2025, and the day is the first
// of the month.
TEST(SaveChecksTest, PassingGivesTheTallyMonthAndCount)
{
    // No answer is queued afterwards, as this input is meant to raise no question. February 2025
    // is four months ahead and so inside the eight allowed.
    MessageService::reset();
    MonthSaveInput in = baseInput();
    in.header.年 = QStringLiteral("07");
    in.header.月 = QStringLiteral("2");
    in.header.提出回数 = QStringLiteral("12");
    const SaveCheckResult r = runSaveChecks(in);
    ASSERT_TRUE(r.passed);
    EXPECT_EQ(r.tallyMonth, QDate(2025, 2, 1));
    EXPECT_EQ(r.count, 12);
}

// Answers every question Yes.
void answerYes()
{
    // A responder is called for each box, unlike queued answers, which must match the number of
    // questions. That suits the window tests, where loading, saving and the checks may each ask
    // something.
    MessageService::setResponder([](const MessageRequest &) { return MsgResult::Yes; });
}

// Returns the columns of the first matching row in table order, so tests can address a day by
// position. A patient without a row gives an empty list, which the size assertions catch before an
// index is used.
QVariantList rowOf(Database &d, const QString &table, const QString &id)
{
    // A table name cannot be bound as a parameter, so it goes into the text through
    // quoteIdentifier, while the id is bound.
    Statement st = d.prepare(QStringLiteral("SELECT * FROM %1 WHERE 患者ID=?").arg(quoteIdentifier(table)));
    // Bound parameters count from 1, the columns read below from 0.
    st.bind(1, id);
    QVariantList values;
    if (st.step())
        for (int c = 0; c < st.columnCount(); ++c)
            values.append(st.value(c));
    return values;
}

// Follows one sheet from loading through saving to loading again. It checks that the day tables
// are filled to 31 places although the month has 28 days, and that the main row takes the current
// institution, the entered count and the receipt date.
TEST(MonthSaveTest, ShortMonthIsPaddedAndTheMainRowTakenOver)
{
    // February 2025 (28 days); the sheet belongs to the other institution.
    CalendarEnv env({}, QDate(2025, 2, 1));
    // The stored institution is 2 and the 3rd is the only treated day, so the values checked after
    // the save can be told apart from those that were there before.
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("機関ID"), 2}, {QStringLiteral("集計月度"), QStringLiteral("2025-02-01")}},
                 {{3}});
    answerYes(); // the load asks before taking over another institution's sheet
    // The id is typed as 1 and finds the sheet stored as 0001.
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isLoaded());
    dayControl<QPushButton>(w, "施術A", 26)->click();   // the 27th
    dayControl<QPushButton>(w, "施術C", 26)->click();
    // Entered for the 27th as well, so the order table has a number to find in the same place.
    dayControl<QLineEdit>(w, "施術者番号", 26)->setText(QStringLiteral("9"));
    control<QLineEdit>(w, QStringLiteral("提出回数"))->setText(QStringLiteral("2"));
    control<QCheckBox>(w, QStringLiteral("Chk_初検料"))->setChecked(true);
    // Drops the question asked by the load, so that the first box shown afterwards is the one that
    // opens the save.
    MessageService::clearShown();
    control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();

    EXPECT_EQ(MessageService::shown().first().text, QStringLiteral("この患者データを保存します。よろしいですか？"));
    // A successful save empties the window. The tests below use isLoaded the same way: false means
    // saved, true means refused.
    EXPECT_FALSE(w->isLoaded());
    Database d = env.db();
    const QVariantList days = rowOf(d, QStringLiteral("E_受療者票（施術）"), QStringLiteral("0001"));
    // 125 columns are the patient id and four blocks of 31 days. Day d of block b, both counted
    // from 0, is therefore at 1 + 31 * b + d: 施術 starts at 1, 温罨 at 63 and the last block at 94.
    ASSERT_EQ(days.size(), 125);
    EXPECT_EQ(days[3].toInt(), 1);      // 施術3
    EXPECT_EQ(days[27].toInt(), 1);     // 施術27
    EXPECT_EQ(days[1 + 62 + 26].toInt(), 1); // 温罨27
    // n runs over the 29th to the 31st, counted from 0, which February 2025 does not have. Their
    // marks must be stored as 0 and their places in the last block as empty text.
    for (int n = 28; n < 31; ++n) {
        EXPECT_EQ(days[1 + n].toInt(), 0);
        EXPECT_EQ(days[1 + 93 + n].toString(), QString());
    }
    const QVariantList order = rowOf(d, QStringLiteral("E_受療者票（往療順）"), QStringLiteral("0001"));
    // The id and two blocks of 31 days make 63 columns. The first block holds the practitioner
    // numbers, so index 27 is the 27th.
    ASSERT_EQ(order.size(), 63);
    EXPECT_EQ(order[27].toInt(), 9);

    Statement st = d.prepare(QStringLiteral(
        "SELECT 機関ID, 集計月度, レセプト回数, 初検料FLG, \"領収書（年号）\", \"領収書（年）\", \"領収書（月）\", "
        "\"領収書（日）\" FROM E_受療者票 WHERE 患者ID='0001'"));
    ASSERT_TRUE(st.step());
    // The row came in with institution 2; saving it writes 1.
    EXPECT_EQ(st.integer(0), 1);
    EXPECT_EQ(st.text(1), QStringLiteral("2025-02-01"));
    EXPECT_EQ(st.integer(2), 2);
    EXPECT_EQ(st.integer(3), 1);
    // The receipt date is the last treated day, not the first: the 3rd and the 27th are treated,
    // and 令和7年2月27日 is stored in its four parts.
    EXPECT_EQ(st.integer(4), w->settings().currentEraCode());
    EXPECT_EQ(st.text(5), QStringLiteral("7"));
    EXPECT_EQ(st.text(6), QStringLiteral("2"));
    EXPECT_EQ(st.text(7), QStringLiteral("27"));

    // Loaded back, the month is as saved.
    CalendarEnv::enterId(w, QStringLiteral("1"));
    ASSERT_TRUE(w->isLoaded());
    const QList<sheet::DayCell> cells = w->dayCells();
    // The three padded places do not come back as days; the window shows the 28 of the month.
    ASSERT_EQ(cells.size(), 28);
    EXPECT_TRUE(cells[2].施術A);
    EXPECT_TRUE(cells[26].施術A && cells[26].施術C);
    EXPECT_TRUE(control<QCheckBox>(w, QStringLiteral("Chk_初検料"))->isChecked());
    EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("提出回数"))->text(), QStringLiteral("2"));
}

// A count pasted with a character outside the basic plane is cut between
// whole characters: the box never shows half of one, and the save stores the
// count the box shows.
TEST(MonthSaveTest, APastedCountIsStoredAsTheBoxShowsIt)
{
    // The emoji takes two UTF-16 units, so the pasted text is four units long and the box takes
    // three. A plain cut after the third would leave half a character; the whole emoji has to go,
    // which leaves 12.
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{5}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    answerYes();
    auto *count = control<QLineEdit>(w, QStringLiteral("提出回数"));
    QApplication::clipboard()->setText(QStringLiteral("12🙂"));
    count->setFocus();
    // With everything selected the paste replaces the stored count instead of being inserted
    // beside it.
    count->selectAll();
    // Ctrl+V as the desktop brings it, its text the control character SYN.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    // sendEvent delivers the key before it returns, so the text can be checked on the next line.
    QApplication::sendEvent(count, &paste);
    EXPECT_EQ(count->text(), QStringLiteral("12"));
    control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();
    EXPECT_FALSE(w->isLoaded());
    Database d = env.db();
    Statement st = d.prepare(QStringLiteral("SELECT レセプト回数 FROM E_受療者票 WHERE 患者ID='0001'"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), 12);
}

// Unticking the only treated day leaves no day to take the receipt date from. The month still
// saves, with 0 for year, month and day, while the era code is written as usual.
TEST(MonthSaveTest, NoTreatedDayGivesAZeroReceiptDate)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{5}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    answerYes();
    dayControl<QPushButton>(w, "施術A", 4)->click();   // unticks the 5th
    control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();
    EXPECT_FALSE(w->isLoaded());
    Database d = env.db();
    // The join brings the receipt date and the mark of the 5th into one row. No patient is
    // selected because the test adds only one sheet.
    Statement st = d.prepare(QStringLiteral("SELECT \"領収書（年号）\", \"領収書（年）\", \"領収書（月）\", \"領収書（日）\", "
                                            "施術5 FROM E_受療者票 JOIN \"E_受療者票（施術）\" USING (患者ID)"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.integer(0), w->settings().currentEraCode());
    EXPECT_EQ(st.text(1), QStringLiteral("0"));
    EXPECT_EQ(st.text(2), QStringLiteral("0"));
    EXPECT_EQ(st.text(3), QStringLiteral("0"));
    EXPECT_EQ(st.integer(4), 0);
}

// Stops the save in two ways, first by answering No to the opening question and then by a failing
// check. After both the month must stay open, and after the second the new tick must be on screen
// but not in the table.
TEST(MonthSaveTest, FailedChecksAndAnsweredNoKeepTheWindowAndTheRows)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{5}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    MessageService::queueAnswer(MsgResult::No);
    // F12 starts the same save as the button. It is sent to the widget that has the focus, as a
    // key press from a person would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("保存"));
    EXPECT_TRUE(w->isLoaded());

    control<QLineEdit>(w, QStringLiteral("提出回数"))->setText(QString());
    dayControl<QPushButton>(w, "施術A", 7)->click();
    // One answer is enough: it goes to the save's own question, and the empty count is then
    // refused with a box that asks nothing.
    MessageService::queueAnswer(MsgResult::Yes);
    control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("提出回数　不正"));
    EXPECT_TRUE(w->isLoaded());
    EXPECT_EQ(focusName(), QStringLiteral("提出回数"));
    EXPECT_TRUE(w->dayCells()[7].施術A);
    // Index 7 on screen is the 8th, stored in 施術8. The tick above and the 0 here together show
    // that the refusal neither drops the edit nor writes it.
    EXPECT_EQ(env.db().scalar(QStringLiteral("SELECT 施術8 FROM \"E_受療者票（施術）\"")).value().toInt(), 0);
}

// The sheet's rows of a patient, each as its cells joined by "|".
QStringList sheetRows(Database &d, const QString &id)
{
    // Gives one line for each of the three tables, in a fixed order, so two results can be
    // compared directly. A table without a row for the patient still gives its name and a colon,
    // so a deleted row shows up as a difference.
    QStringList rows;
    for (const QString &table : {QStringLiteral("E_受療者票"), QStringLiteral("E_受療者票（施術）"),
                                 QStringLiteral("E_受療者票（往療順）")}) {
        QStringList cells;
        for (const QVariant &v : rowOf(d, table, id))
            cells << v.toString();
        rows << table + u':' + cells.join(u'|');
    }
    return rows;
}

// Stored values past the places a person types into their boxes (written by
// another installation): each box shows its value whole, and the save refuses
// it with the box and the value named, at that box; the rows stay as they were
// and the value is never cut to what the box takes (1234 to 123) and saved so.
// Typed over, the typed value saves. A day's stored code no choice of its box
// stands for (施術 12, 1.5, 「１」, -1, 'a'; 施術B and 温罨 past 1; 同一算定
// past 4) is refused alike at the day's box, never saved as the choice the box
// shows or as 0, until that box is clicked.
TEST(MonthSaveTest, AStoredValuePastItsBoxIsShownWholeAndRefusedWithItsValue)
{
    // Starts with a line break because it follows the check's own sentence, and %1 takes the
    // refused value exactly as stored.
    const QString note = QStringLiteral("\r\n（「%1」はこの欄に入力できる範囲外の値です）");
    const QString treatment = QStringLiteral("[施術]を確認してください。（10日）");
    const QString treatmentColumn = QStringLiteral("SELECT 施術10 FROM \"E_受療者票（施術）\"");
    const QString check = QStringLiteral("[%1]を確認してください。（10日）");
    const QString second = QStringLiteral("SELECT 施術B10 FROM \"E_受療者票（施術）\"");
    const QString third = QStringLiteral("SELECT 温罨10 FROM \"E_受療者票（施術）\"");
    const QString group = QStringLiteral("SELECT 同一算定10 FROM \"E_受療者票（往療順）\"");
    // A sheet with home visits whose clinic has a distance: the 10th's visit box shows.
    const QVariantMap visits = {{QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 1.0}};
    // A massage sheet shows 施術B with a limb to correct, 施術C with hot compresses.
    const QVariantMap limbs = {{QStringLiteral("変形徒手（右上肢）"), 1}, {QStringLiteral("変形徒手肢数"), 1}};
    const QVariantMap hot = {{QStringLiteral("温罨法等"), 1}};
    // Each row spoils one stored value and names the box that shows it, the refusal expected and
    // the entry that puts it right. The trailing members default to acceptable codes, so a row
    // that spoils 施術B has to repeat the 1 for 施術 only because it comes first.
    const struct
    {
        QVariantMap columns;
        // A QVariant, since the stored value may be a whole number, a fraction or text such as a
        // full-width digit.
        QVariant order; // the 10th's stored practitioner number
        // Box names end in the 0-based day, so _9 is the 10th. An empty shown stands for a mark
        // that is not ticked.
        QString box, shown, title, text;
        // In the tally row the stored 2118-01-01 shows as year 100 (2118 - 2018). Typing 7 changes
        // only the year, so 2025-01-01 is saved with the month kept.
        QString typed; // into a line edit; a mark is clicked once
        // column is the query that reads the value back after the final save, and saved is its
        // result as text.
        QString column, saved;
        QVariant treatment = 1; // the 10th's stored 施術
        QVariant 施術B = 0, 温罨 = 0, group = 0; // the 10th's other stored codes
    } cases[] = {
        // 施術B stands ticked for 1 only: a click ticks it.
        {limbs, 0, QStringLiteral("施術B_9"), QString(), QStringLiteral("施術B　不正"), check.arg(QStringLiteral("施術B")) + note.arg(QStringLiteral("2")),
         QString(), second, QStringLiteral("1"), 1, 2},
        {limbs, 0, QStringLiteral("施術B_9"), QString(), QStringLiteral("施術B　不正"), check.arg(QStringLiteral("施術B")) + note.arg(QStringLiteral("-1")),
         QString(), second, QStringLiteral("1"), 1, -1},
        {limbs, 0, QStringLiteral("施術B_9"), QString(), QStringLiteral("施術B　不正"), check.arg(QStringLiteral("施術B")) + note.arg(QStringLiteral("1.5")),
         QString(), second, QStringLiteral("1"), 1, 1.5},
        // Without a limb to correct 施術B does not show: the day's first mark is where the day is chosen anew.
        {{}, 0, QStringLiteral("施術A_9"), QStringLiteral("マ"), QStringLiteral("施術B　不正"), check.arg(QStringLiteral("施術B")) + note.arg(QStringLiteral("2")),
         QString(), second, QStringLiteral("0"), 1, 2},
        // 温罨 shows ticked for any number but 0: a click unticks it, or ticks it.
        {hot, 0, QStringLiteral("施術C_9"), QStringLiteral("温"), QStringLiteral("温罨　不正"), check.arg(QStringLiteral("温罨")) + note.arg(QStringLiteral("5")),
         QString(), third, QStringLiteral("0"), 1, 0, 5},
        {hot, 0, QStringLiteral("施術C_9"), QString(), QStringLiteral("温罨　不正"), check.arg(QStringLiteral("温罨")) + note.arg(QStringLiteral("a")),
         QString(), third, QStringLiteral("1"), 1, 0, QStringLiteral("a")},
        // 同一算定 past 4 shows the box ticked as 訪問: a click makes it 訪１.
        {visits, 0, QStringLiteral("訪問_9"), QStringLiteral("訪問"), QStringLiteral("同一算定　不正"),
         check.arg(QStringLiteral("同一算定")) + note.arg(QStringLiteral("7")), QString(), group, QStringLiteral("1"), 1, 0, 0, 7},
        {visits, 0, QStringLiteral("訪問_9"), QString(), QStringLiteral("同一算定　不正"),
         check.arg(QStringLiteral("同一算定")) + note.arg(QStringLiteral("-1")), QString(), group, QStringLiteral("1"), 1, 0, 0, -1},
        // The sheet has one set of regions: a code above 0 shows the mark ticked, one click unticks it.
        {{}, 0, QStringLiteral("施術A_9"), QStringLiteral("マ"), QStringLiteral("施術　不正"), treatment + note.arg(QStringLiteral("12")),
         QString(), treatmentColumn, QStringLiteral("0"), 12},
        {{}, 0, QStringLiteral("施術A_9"), QStringLiteral("マ"), QStringLiteral("施術　不正"), treatment + note.arg(QStringLiteral("1.5")),
         QString(), treatmentColumn, QStringLiteral("0"), 1.5},
        {{}, 0, QStringLiteral("施術A_9"), QString(), QStringLiteral("施術　不正"), treatment + note.arg(QStringLiteral("１")),
         QString(), treatmentColumn, QStringLiteral("1"), QStringLiteral("１")},
        {{}, 0, QStringLiteral("施術A_9"), QString(), QStringLiteral("施術　不正"), treatment + note.arg(QStringLiteral("-1")),
         QString(), treatmentColumn, QStringLiteral("1"), -1},
        {{}, 0, QStringLiteral("施術A_9"), QString(), QStringLiteral("施術　不正"), treatment + note.arg(QStringLiteral("a")),
         QString(), treatmentColumn, QStringLiteral("1"), QStringLiteral("a")},
        {{{QStringLiteral("レセプト回数"), 1234}}, 0, QStringLiteral("提出回数"), QStringLiteral("1234"),
         QStringLiteral("提出回数　不正"), QStringLiteral("[提出回数]を確認してください。") + note.arg(QStringLiteral("1234")),
         QStringLiteral("12"), QStringLiteral("SELECT レセプト回数 FROM E_受療者票"), QStringLiteral("12")},
        {{{QStringLiteral("集計月度"), QStringLiteral("2118-01-01")}}, 0, QStringLiteral("年"), QStringLiteral("100"),
         QStringLiteral("集計月度　不正"), QStringLiteral("[集計月度]を確認してください。") + note.arg(QStringLiteral("100")),
         QStringLiteral("7"), QStringLiteral("SELECT 集計月度 FROM E_受療者票"), QStringLiteral("2025-01-01")},
        {{}, 12, QStringLiteral("施術者番号_9"), QStringLiteral("12"), QStringLiteral("施術　不正"),
         QStringLiteral("[施術者番号]を確認してください。（10日）") + note.arg(QStringLiteral("12")), QStringLiteral("1"),
         QStringLiteral("SELECT 往療順10 FROM \"E_受療者票（往療順）\""), QStringLiteral("1")},
        {{}, -1, QStringLiteral("施術者番号_9"), QStringLiteral("-1"), QStringLiteral("施術　不正"),
         QStringLiteral("[施術者番号]を確認してください。（10日）") + note.arg(QStringLiteral("-1")), QStringLiteral("9"),
         QStringLiteral("SELECT 往療順10 FROM \"E_受療者票（往療順）\""), QStringLiteral("9")},
        // A full-width digit and a fraction show as stored: never an empty box that saves 0.
        {{}, QStringLiteral("１"), QStringLiteral("施術者番号_9"), QStringLiteral("１"), QStringLiteral("施術　不正"),
         QStringLiteral("[施術者番号]を確認してください。（10日）") + note.arg(QStringLiteral("１")), QStringLiteral("1"),
         QStringLiteral("SELECT 往療順10 FROM \"E_受療者票（往療順）\""), QStringLiteral("1")},
        {{}, 1.5, QStringLiteral("施術者番号_9"), QStringLiteral("1.5"), QStringLiteral("施術　不正"),
         QStringLiteral("[施術者番号]を確認してください。（10日）") + note.arg(QStringLiteral("1.5")), QStringLiteral("1"),
         QStringLiteral("SELECT 往療順10 FROM \"E_受療者票（往療順）\""), QStringLiteral("1")},
        {{{QStringLiteral("レセプト回数"), 1.5}}, 0, QStringLiteral("提出回数"), QStringLiteral("1.5"),
         QStringLiteral("提出回数　不正"), QStringLiteral("[提出回数]を確認してください。") + note.arg(QStringLiteral("1.5")),
         QStringLiteral("2"), QStringLiteral("SELECT レセプト回数 FROM E_受療者票"), QStringLiteral("2")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.box.toStdString() + " " + c.shown.toStdString());
        // Each row gets its own environment, because the last step of a row saves its sheet and
        // closes the month.
        CalendarEnv env({QStringLiteral("二番")});
        Day tenth{10};
        tenth.order = c.order;
        tenth.施術 = c.treatment;
        tenth.施術B = c.施術B;
        tenth.温罨 = c.温罨;
        tenth.group = c.group;
        // Only the rows with home visits give the day a place as well.
        if (c.columns.contains(QStringLiteral("往療種別")))
            tenth.place = QStringLiteral("施術所");
        env.addSheet(QStringLiteral("0001"), c.columns, {tenth});
        // Taken before the window loads the sheet, so a change made by the load itself would be
        // noticed too, not only one made by the refused save.
        const QStringList before = [&] {
            Database d = env.db();
            return sheetRows(d, QStringLiteral("0001"));
        }();
        CalendarWindow *w = env.load(QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isLoaded());
        // Looked up as a plain widget because a row may name a line edit or a mark. Exactly one of
        // the two casts below succeeds, and that decides how the box is read and corrected.
        auto *box = control<QWidget>(w, c.box);
        auto *edit = qobject_cast<QLineEdit *>(box);
        auto *mark = qobject_cast<QPushButton *>(box);
        ASSERT_TRUE(edit || mark);
        // A line edit's text; a mark's caption while it is ticked.
        const auto shown = [&] { return edit ? edit->text() : mark->isChecked() ? mark->text() : QString(); };
        EXPECT_EQ(shown(), c.shown);

        MessageService::clearShown();
        // The save's question and any asked by the checks are answered Yes, so the last box shown
        // is the refusal.
        answerYes();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
        const MessageRequest refusal = MessageService::lastShown();
        EXPECT_EQ(refusal.title, c.title);
        EXPECT_EQ(refusal.text, c.text);
        EXPECT_EQ(refusal.icon, MsgIcon::Critical);
        EXPECT_TRUE(w->isLoaded());
        EXPECT_EQ(focusName(), c.box);
        // The refusal must leave the box as it was; a value cut or cleared here could pass on the
        // next attempt.
        EXPECT_EQ(shown(), c.shown);
        {
            Database d = env.db();
            EXPECT_EQ(sheetRows(d, QStringLiteral("0001")), before);
        }

        // Saved again after another box changed: refused alike.
        MessageService::clearShown();
        control<QCheckBox>(w, QStringLiteral("Chk_初検料"))->click();
        // The key is sent to the box itself, since the click before it was made on another
        // control.
        QTest::keyClick(box, Qt::Key_F12);
        EXPECT_EQ(MessageService::lastShown().text, c.text);
        EXPECT_TRUE(w->isLoaded());
        {
            Database d = env.db();
            EXPECT_EQ(sheetRows(d, QStringLiteral("0001")), before);
        }

        if (edit) {
            // Selecting everything first makes the typed text replace the stored value. The
            // comparison after it shows that the box takes the replacement in full.
            edit->selectAll();
            QTest::keyClicks(edit, c.typed);
            EXPECT_EQ(edit->text(), c.typed);
        } else {
            EXPECT_FALSE(mark->isHidden()); // a box a person can click
            mark->click();
        }
        QTest::keyClick(box, Qt::Key_F12);
        // If the save is still refused, the text of the last box is printed to show which check
        // stopped it.
        EXPECT_FALSE(w->isLoaded()) << qPrintable(MessageService::lastShown().text);
        // A missing value is turned into empty text, so it fails the comparison with the expected
        // one instead of ending the test.
        EXPECT_EQ(env.db().scalar(c.column).value_or(QVariant()).toString(), c.saved);
    }
}

// A save refused because another program changed the sheet asks whether to
// read the month again: No keeps the edits on screen, Yes gives them up and
// shows the stored month, which then saves.
TEST(MonthSaveTest, SheetChangedElsewhereAsksToReadTheMonthAgain)
{
    // Both answers start from the same conflict in a new environment, so the checks below can be
    // written once and turn on reread.
    for (const MsgResult answer : {MsgResult::No, MsgResult::Yes}) {
        SCOPED_TRACE(answer == MsgResult::Yes ? "Yes" : "No");
        CalendarEnv env;
        env.addSheet(QStringLiteral("0001"), {}, {{5}});
        CalendarWindow *w = env.load(QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        // The unsaved edit is a tick on the 8th; the 5th is the stored one. The two days tell kept
        // edits from a fresh reading.
        dayControl<QPushButton>(w, "施術A", 7)->click();
        // Changes the row behind the open window. The name and the count are both shown there,
        // which makes the new reading visible.
        env.db().exec(QStringLiteral("UPDATE E_受療者票 SET 患者名='他で改名', レセプト回数=3 WHERE 患者ID='0001'"));
        // Only the question about reading again gets the answer under test. All others get Yes, as
        // a No to one of them would end the save before the conflict is found.
        MessageService::setResponder([answer](const MessageRequest &r) {
            return r.text == sheet::changedElsewhereQuestionText() ? answer : MsgResult::Yes;
        });
        MessageService::clearShown();
        control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();

        // The save's question, the checks' questions (no consent period), then the refusal's.
        ASSERT_FALSE(MessageService::shown().isEmpty());
        EXPECT_EQ(MessageService::shown().first().title, QStringLiteral("保存"));
        const MessageRequest box = MessageService::lastShown();
        EXPECT_EQ(box.text, sheet::changedElsewhereQuestionText());
        EXPECT_EQ(box.title, sheet::changedElsewhereTitle());
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        EXPECT_EQ(box.buttons, MsgButtons::YesNo);
        EXPECT_EQ(box.defaultButton, 2);
        // Neither answer stores the refused tick: No keeps it on screen only, and Yes discards it.
        EXPECT_EQ(env.db().scalar(QStringLiteral("SELECT 施術8 FROM \"E_受療者票（施術）\"")).value().toInt(), 0);
        ASSERT_TRUE(w->isLoaded());
        const bool reread = answer == MsgResult::Yes;
        // The tick on the 8th survives only a No, while the stored 5th below is there in both
        // cases.
        EXPECT_EQ(w->dayCells()[7].施術A, !reread);
        EXPECT_TRUE(w->dayCells()[4].施術A);
        EXPECT_EQ(control<QLabel>(w, QStringLiteral("患者名"))->text(), reread ? QStringLiteral("他で改名") : QStringLiteral("患者0001"));
        EXPECT_EQ(control<QLineEdit>(w, QStringLiteral("提出回数"))->text(), reread ? QStringLiteral("3") : QStringLiteral("1"));

        // Read again, the month saves over the other program's change; kept, it is refused again.
        dayControl<QPushButton>(w, "施術A", 9)->click();
        // A further tick, on the 10th, has just been made, so the second save has something of its
        // own to store after either answer.
        MessageService::clearShown();
        control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();
        // After Yes the window holds the current row, so the save goes through and closes the
        // month. After No it still holds the old reading, so the same question returns and the
        // month stays open.
        EXPECT_EQ(w->isLoaded(), !reread);
        EXPECT_EQ(MessageService::lastShown().text == sheet::changedElsewhereQuestionText(), !reread);
        EXPECT_EQ(env.db().scalar(QStringLiteral("SELECT 施術10 FROM \"E_受療者票（施術）\"")).value().toInt(), reread ? 1 : 0);
    }
}

// Breaks the save at the database after all checks have passed. The error box must carry the
// cause, the transaction must be over, the stored days must be unchanged and the new tick must
// still be on screen.
TEST(MonthSaveTest, DatabaseFailuresRollBackAndKeepTheEntries)
{
    struct Case
    {
        const char *name;
        // Run only after the load, so the window opens normally and the failure falls into the
        // save.
        QString sql;       // breaks the save after the load
        QString engineText;
    };
    // The first case removes the main row the save expects to find. The second lets the save get
    // as far as its insert into the order table and aborts it there, so anything written or
    // removed before that has to be undone.
    const QList<Case> cases = {
        {"sheet deleted meanwhile", QStringLiteral("DELETE FROM E_受療者票"), sheetGoneText()},
        {"insert refused",
         QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"E_受療者票（往療順）\" "
                        "BEGIN SELECT RAISE(ABORT, 'insert refused'); END"),
         QStringLiteral("insert refused")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CalendarEnv env;
        env.addSheet(QStringLiteral("0001"), {}, {{5}});
        CalendarWindow *w = env.load(QStringLiteral("1"));
        ASSERT_NE(w, nullptr);
        answerYes();
        // The 8th is the edit that must not reach the table, next to the stored 5th that must
        // stay.
        dayControl<QPushButton>(w, "施術A", 7)->click();
        env.db().execScript(c.sql);
        MessageService::clearShown();
        control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();

        const MessageRequest box = MessageService::lastShown();
        EXPECT_EQ(box.text, sheet::saveErrorText(c.engineText));
        // The line above builds its expected text with the same helper as the program, so the
        // opening words are also compared here as written out. The break before the cause is a
        // single carriage return.
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】")));
        EXPECT_EQ(box.title, QStringLiteral("エラー"));
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
        EXPECT_TRUE(w->isLoaded());
        EXPECT_TRUE(w->dayCells()[7].施術A);
        // A failure must end the transaction as well as show the box.
        EXPECT_FALSE(InTransaction);
        Database d = env.db();
        // The stored 5th is still there, the 8th was not written and the order table keeps its one
        // row, so a removal made before the failed insert was rolled back with the rest.
        EXPECT_EQ(d.scalar(QStringLiteral("SELECT 施術5 FROM \"E_受療者票（施術）\"")).value().toInt(), 1);
        EXPECT_EQ(d.scalar(QStringLiteral("SELECT 施術8 FROM \"E_受療者票（施術）\"")).value().toInt(), 0);
        EXPECT_EQ(d.scalar(QStringLiteral("SELECT COUNT(*) FROM \"E_受療者票（往療順）\"")).value().toInt(), 1);
    }
}

} // namespace
} // namespace kb::calendar::test

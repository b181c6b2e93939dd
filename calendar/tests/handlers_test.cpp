// The day handlers, keys, flag boxes, reset and closing of a loaded calendar.
#include "calendar/tests/calendarenv.h"

#include "platform/windowregistry.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>

namespace kb::calendar::test {
namespace {

QPushButton *mark(CalendarWindow *w, const char *array, int day)
{
    return dayControl<QPushButton>(w, array, day - 1);
}

// Clicks on marks of one day (index = day - 1) and the state afterwards.
struct DayState
{
    bool a, b, c;
    QString caption;
    int flg = 0;
    bool operator==(const DayState &) const = default;
};

DayState stateOf(CalendarWindow *w, int day)
{
    return {mark(w, "施術A", day)->isChecked(), mark(w, "施術B", day)->isChecked(), mark(w, "施術C", day)->isChecked(),
            mark(w, "施術A", day)->text(), days::storedCode(w->dayCells()[day - 1].施術FLG)};
}

void PrintTo(const DayState &s, std::ostream *os)
{
    *os << s.a << s.b << s.c << ' ' << s.caption.toStdString() << ' ' << s.flg;
}

TEST(MarkHandlersTest, MassageCycleWithAndWithoutSecondSet)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {});
    env.addSheet(QStringLiteral("0002"), {{QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}}, {});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    mark(w, "施術A", 7)->click();
    EXPECT_EQ(stateOf(w, 7), (DayState{true, false, false, QStringLiteral("マ"), 1}));
    EXPECT_EQ(fore(mark(w, "施術A", 7)), bgrColor(0x8000));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("1"));
    mark(w, "施術A", 7)->click();
    EXPECT_EQ(stateOf(w, 7), (DayState{false, false, false, QStringLiteral("マ"), 0}));
    EXPECT_EQ(back(dayControl(w, "日", 6)), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("0"));

    w->画面クリア();
    CalendarEnv::enterId(w, QStringLiteral("2"));
    const DayState expected[] = {{true, false, false, QStringLiteral("３"), 1},
                                 {true, false, false, QStringLiteral("２"), 2},
                                 {false, false, false, QStringLiteral("マ"), 0}};
    for (const DayState &s : expected) {
        mark(w, "施術A", 7)->click();
        EXPECT_EQ(stateOf(w, 7), s);
    }
}

TEST(MarkHandlersTest, MassageMarksPullEachOther)
{
    CalendarEnv env({QStringLiteral("二番")});
    env.addSheet(QStringLiteral("0001"),
                 {{QStringLiteral("変形徒手肢数"), 2}, {QStringLiteral("変形徒手（右上肢）"), 1},
                  {QStringLiteral("変形徒手（左上肢）"), 1}, {QStringLiteral("温罨法等"), 1}, {QStringLiteral("往療種別"), 1},
                  {QStringLiteral("施術所距離"), 2.0}},
                 {});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    // Tick A: B and C too, the number box, the place list on the clinic, 訪１.
    mark(w, "施術A", 2)->click();
    EXPECT_EQ(stateOf(w, 2), (DayState{true, true, true, QStringLiteral("マ"), 1}));
    EXPECT_EQ(fore(mark(w, "施術B", 2)), bgrColor(0x40C0));
    EXPECT_EQ(fore(mark(w, "施術C", 2)), bgrColor(0x800080));
    EXPECT_FALSE(dayControl(w, "施術者番号", 1)->isHidden());
    auto *place = dayControl<QComboBox>(w, "前患家名", 1);
    EXPECT_FALSE(place->isHidden());
    EXPECT_EQ(place->currentText(), QStringLiteral("施術所"));
    EXPECT_EQ(mark(w, "訪問", 2)->text(), QStringLiteral("訪１"));
    EXPECT_EQ(back(dayControl(w, "日", 1)), bgrColor(0x8CE6F0));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("往療日数"))->text(), QStringLiteral("1"));
    // Untick A: everything goes.
    dayControl<QLineEdit>(w, "施術者番号", 1)->setText(QStringLiteral("1"));
    mark(w, "施術A", 2)->click();
    EXPECT_EQ(stateOf(w, 2), (DayState{false, false, false, QStringLiteral("マ"), 0}));
    EXPECT_TRUE(place->isHidden());
    EXPECT_EQ(place->currentIndex(), -1);
    EXPECT_TRUE(mark(w, "訪問", 2)->isHidden());
    EXPECT_TRUE(dayControl(w, "施術者番号", 1)->isHidden());
    EXPECT_EQ(dayControl<QLineEdit>(w, "施術者番号", 1)->text(), QString());
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("往療日数"))->text(), QStringLiteral("0"));
    EXPECT_EQ(gridRows(w), QStringList({QStringLiteral("|||||")}));
    // Tick B on an untreated day: A follows (and with it C).
    mark(w, "施術B", 3)->click();
    EXPECT_EQ(stateOf(w, 3), (DayState{true, true, true, QStringLiteral("マ"), 1}));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("1"));
    // C on an untreated day does not stay.
    mark(w, "施術C", 9)->click();
    EXPECT_FALSE(mark(w, "施術C", 9)->isChecked());
}

TEST(MarkHandlersTest, AcupunctureNeedleAndMoxibustion)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 3},
                                          {QStringLiteral("鍼灸電療"), QStringLiteral("100")}}, {});
    env.addSheet(QStringLiteral("0002"), {{QStringLiteral("施術種別"), 1}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 2}}, {});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    mark(w, "施術A", 4)->click();
    EXPECT_EQ(stateOf(w, 4), (DayState{true, true, true, QStringLiteral("鍼"), 1}));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("1")); // one day for both marks
    mark(w, "施術A", 4)->click();
    EXPECT_EQ(stateOf(w, 4), (DayState{false, true, true, QStringLiteral("鍼"), 0}));
    EXPECT_EQ(back(dayControl(w, "日", 3)), bgrColor(0x90EE90));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("1"));
    mark(w, "施術B", 4)->click();
    EXPECT_EQ(stateOf(w, 4), (DayState{false, false, false, QStringLiteral("鍼"), 0}));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("0"));
    // Ticking 灸 on an untreated day with 鍼 shown ticks 鍼.
    mark(w, "施術B", 5)->click();
    EXPECT_TRUE(mark(w, "施術A", 5)->isChecked());

    // Moxibustion only: 灸 turns the day on by itself; 施術FLG stays 0.
    w->画面クリア();
    CalendarEnv::enterId(w, QStringLiteral("2"));
    EXPECT_EQ(focusName(), QStringLiteral("施術B_0"));
    mark(w, "施術B", 6)->click();
    EXPECT_EQ(stateOf(w, 6), (DayState{false, true, false, QString(), 0}));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("1"));
    // The batch box keeps the focus: there is no first mark to take it.
    auto *batch = control<QPushButton>(w, QStringLiteral("一括出力FLG"));
    batch->setFocus();
    batch->click();
    EXPECT_EQ(focusName(), QStringLiteral("一括出力FLG"));
    // Esc on the close button goes to the moxibustion mark of day 1.
    QTest::keyClick(control(w, QStringLiteral("Cmd_Esc")), Qt::Key_Escape);
    EXPECT_EQ(focusName(), QStringLiteral("施術B_0"));
}

TEST(PlaceHandlersTest, PlacesVisitBoxesAndGrid)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 1.0}},
                 {{1, 1, 0, 0, QStringLiteral("施術所")}, {2, 1, 0, 0, QStringLiteral("施術所")},
                  {3, 1, 0, 0, QStringLiteral("二の家")}});
    env.addPlace(QStringLiteral("0001"), 1, QStringLiteral("一の家"), 0);
    env.addPlace(QStringLiteral("0001"), 2, QStringLiteral("二の家"), 2.5);
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    // Two clinic days and one from place 2, no blank row.
    EXPECT_EQ(gridRows(w), QStringList({QStringLiteral("1|0|施術所|海辺市港町1-2-3|1.0|2"),
                                        QStringLiteral("2|2|二の家|二の家の住所|2.5|1")}));
    EXPECT_TRUE(control<QTableWidget>(w, QStringLiteral("MSHFlexGrid"))->isColumnHidden(1));
    // The stored days have no group: the boxes show, off.
    QPushButton *visit = mark(w, "訪問", 1);
    EXPECT_FALSE(visit->isHidden());
    EXPECT_FALSE(visit->isChecked());

    // The visit cycle.
    const char *captions[] = {"訪１", "訪２", "訪３", "訪４", "訪問", "訪１"};
    const unsigned backs[] = {0xFFFF80, 0xD1CE00, 0xFFBF00, 0xFF901E, 0, 0xFFFF80};
    for (int k = 0; k < 6; ++k) {
        visit->click();
        EXPECT_EQ(visit->text(), QString::fromUtf8(captions[k]));
        EXPECT_EQ(visit->isChecked(), k != 4);
        EXPECT_EQ(days::storedCode(w->dayCells()[0].訪問Group), (k + 1) % 5); // the group the caption shows
        EXPECT_EQ(back(visit), backs[k] ? bgrColor(backs[k]) : QApplication::palette().color(QPalette::Button));
    }
    // A place without a distance hides the box and resets it; one with a
    // distance shows 訪１ when off and keeps a group when on.
    auto *list = dayControl<QComboBox>(w, "前患家名", 0);
    list->setCurrentIndex(1);
    EXPECT_TRUE(visit->isHidden());
    EXPECT_FALSE(visit->isChecked());
    EXPECT_EQ(visit->text(), QStringLiteral("訪問"));
    list->setCurrentIndex(2);
    EXPECT_FALSE(visit->isHidden());
    EXPECT_EQ(visit->text(), QStringLiteral("訪１"));
    visit->click();
    list->setCurrentIndex(0);
    EXPECT_EQ(visit->text(), QStringLiteral("訪２"));

    // Delete in a place list: the box goes, the day stays treated, one visit less.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(visit->isHidden());
    EXPECT_TRUE(mark(w, "施術A", 1)->isChecked());
    EXPECT_EQ(back(dayControl(w, "日", 0)), bgrColor(0x90EE90));
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("往療日数"))->text(), QStringLiteral("2"));
    EXPECT_EQ(gridRows(w), QStringList({QStringLiteral("1|0|施術所|海辺市港町1-2-3|1.0|1"),
                                        QStringLiteral("2|2|二の家|二の家の住所|2.5|1")}));

    // The cells the save reads.
    const sheet::DayCell day2 = w->dayCells()[1];
    EXPECT_EQ(day2.前患家名, QStringLiteral("施術所"));
    EXPECT_EQ(w->dayCells()[0].前患家名, QString());
}

TEST(PlaceHandlersTest, ADayAtPlaceTwentyHasItsGridRow)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {{QStringLiteral("往療種別"), 1}}, {{8, 1, 0, 0, QStringLiteral("家20")}});
    for (int k = 1; k <= 20; ++k)
        env.addPlace(QStringLiteral("0001"), k, QStringLiteral("家%1").arg(k), k);
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("往療日数"))->text(), QStringLiteral("1"));
    EXPECT_EQ(gridRows(w), QStringList({QStringLiteral("1|20|家20|家20の住所|20.0|1")}));
}

TEST(KeysTest, EnterMovesAlongShownControlsAndNumbersTakeDigits)
{
    CalendarEnv env({QStringLiteral("二番")});
    env.addSheet(QStringLiteral("0001"), {}, {{1}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    // Day 1 is treated: A, then its number box (B, C hidden; no place list).
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("施術者番号_0"));
    auto *number = dayControl<QLineEdit>(w, "施術者番号", 0);
    QTest::keyClicks(number, QStringLiteral("a"));
    EXPECT_EQ(number->text(), QString());
    QTest::keyClicks(number, QStringLiteral("7"));
    EXPECT_EQ(number->text(), QStringLiteral("7"));
    // The paste key pastes as the box's menu does: a full-width digit as the
    // one its key types, and what is no digit not at all.
    for (const auto &[pasted, kept] : {std::pair{QStringLiteral("２"), QStringLiteral("2")},
                                       std::pair{QStringLiteral("3"), QStringLiteral("3")},
                                       std::pair{QStringLiteral("x"), QString()}}) {
        number->clear();
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(number, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(number->text(), kept) << pasted.toStdString();
    }
    number->setText(QStringLiteral("7"));
    QTest::keyClick(number, Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("施術A_1"));
    // Day 2 is untreated: its number box is hidden, Enter goes on to day 3.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("施術A_2"));
    // After the last day the header fields.
    mark(w, "施術A", 31)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("提出回数"));
    // The header chain: 月 goes past the disabled Chk_初検料.
    for (const char *next : {"年号", "年", "月", "Chk_返戻"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(focusName(), QString::fromUtf8(next));
    }
    // Esc on day 5 goes to day 1; Esc on day 1 clears the window.
    mark(w, "施術A", 5)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(focusName(), QStringLiteral("施術A_0"));
    EXPECT_TRUE(w->isLoaded());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(w->isLoaded());
    EXPECT_EQ(focusName(), QStringLiteral("患者ID"));
    EXPECT_EQ(w->patientId(), QStringLiteral("0001"));
}

TEST(KeysTest, EnterFromTheMonthGoesToTheFirstVisitBoxWhenEnabled)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{2}});
    env.addIllness(QStringLiteral("0001"), 5, 6, 10, 2);
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    control(w, QStringLiteral("月"))->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("Chk_初検料"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(focusName(), QStringLiteral("Chk_返戻"));
    auto *ret = control<QCheckBox>(w, QStringLiteral("Chk_返戻"));
    ret->click();
    EXPECT_EQ(ret->palette().color(QPalette::WindowText), bgrColor(0xC0));
    ret->click();
    EXPECT_EQ(ret->palette().color(QPalette::WindowText), bgrColor(0x800000));
}

TEST(FlagsTest, BatchBoxTogglesAndResetAndSaveAskBeforeTheyChangeAnything)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{1}, {2}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    auto *batch = control<QPushButton>(w, QStringLiteral("一括出力FLG"));
    batch->setFocus();
    batch->click();
    EXPECT_TRUE(batch->font().bold());
    EXPECT_EQ(fore(batch), bgrColor(0xC0));
    EXPECT_EQ(focusName(), QStringLiteral("施術A_0"));
    batch->click();
    EXPECT_FALSE(batch->font().bold());
    EXPECT_EQ(fore(batch), QColor(Qt::black));

    // The reset asks; No keeps the days.
    auto *reset = control<QPushButton>(w, QStringLiteral("Cmd_リセット"));
    MessageService::queueAnswer(MsgResult::No);
    reset->click();
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("カレンダーをリセットします。よろしいですか？"));
    EXPECT_TRUE(mark(w, "施術A", 1)->isChecked());
    MessageService::queueAnswer(MsgResult::Yes);
    reset->click();
    EXPECT_FALSE(mark(w, "施術A", 1)->isChecked());
    EXPECT_FALSE(mark(w, "施術A", 1)->isHidden());
    EXPECT_EQ(control<QLabel>(w, QStringLiteral("施術日数"))->text(), QStringLiteral("0"));
    EXPECT_EQ(back(dayControl(w, "日", 0)), bgrColor(0xFFFFFF));

    // Save (button and F12) asks first; answered No, nothing is written.
    const QVariant before = env.db().scalar(QStringLiteral("SELECT 施術1 + 施術2 FROM [E_受療者票（施術）]")).value();
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::No);
    control<QPushButton>(w, QStringLiteral("Cmd_登録"))->click();
    MessageService::queueAnswer(MsgResult::No);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    const QList<MessageRequest> shown = MessageService::shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].title, QStringLiteral("保存"));
    EXPECT_EQ(shown[1].title, QStringLiteral("保存"));
    EXPECT_TRUE(w->isLoaded());
    EXPECT_EQ(env.db().scalar(QStringLiteral("SELECT 施術1 + 施術2 FROM [E_受療者票（施術）]")).value(), before);
    EXPECT_EQ(before.toInt(), 2);
}

TEST(CloseTest, WindowManagerCloseAsksWhileLoadedAndTheLauncherQuitDoesNot)
{
    CalendarEnv env;
    env.addSheet(QStringLiteral("0001"), {}, {{1}});
    CalendarWindow *w = env.load(QStringLiteral("1"));
    ASSERT_NE(w, nullptr);
    MessageService::queueAnswer(MsgResult::No);
    EXPECT_FALSE(w->close());
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("終了"));
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("入力中に終了ボタンが押されました。\r\nこのまま[来院暦入力]を終了してもよろしいですか？"));
    EXPECT_TRUE(w->isVisible());

    // The launcher's quit request: no question, the window goes.
    MessageService::clearShown();
    const QString installFolder = env.install->root() + QLatin1Char('/');
    { const QuitAndWait asked(installFolder, {QStringLiteral("来院暦")}, 0); }
    QTRY_VERIFY(!w->isVisible());
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

} // namespace
} // namespace kb::calendar::test

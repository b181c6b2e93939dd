// Loading, copying and deleting a sheet through the main window.
#include "common/pickedkey.h"
#include "sheet/pages/techniquefrm.h"
#include "sheet/screen/pageowner.h"
#include "sheet/screen/programvalues.h"
#include "sheet/screen/savesheet.h"
#include "sheet/screen/tests/screenfixture.h"
#include "storedsheet/save/sheetparse.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include <functional>
#include <utility>

namespace kb::sheet {
namespace {

// Runs load, copy and delete against a real main window held by a ScreenEnv. Tests put sheets into
// the database first, call start() to open the window, then act as a user would through
// chooseMode() (2 edits, 3 deletes, 4 copies) and enterId(). Results are read from the controls,
// from the typed loadedSheet(), from the shared PrintOptions and HomeVisitPlaces, and from the
// last message box. An answer to a box has to be queued before the action that opens it, because
// the box is answered inside that call. The quit tests also hook the status line to act in the
// middle of a load.
bool checked(test::ScreenEnv &env, const char *name)
{
    return env.control<QAbstractButton>(QString::fromUtf8(name))->isChecked();
}

// One stored sheet is followed to three places: the controls, the typed value the window keeps,
// and the shared print and visit-place values. A column can therefore be right on screen and still
// fail further down.
TEST(SheetLoad, EveryMainRowValueReachesItsControl)
{
    test::ScreenEnv env;
    // Many of these numbers are codes that the load translates. 生年月日（年号） 3 becomes 昭和, 負担割合 4
    // ticks Opt_負担老2割, まる福種別 2 selects 子供, and 転帰 3 becomes the zero-based list position 2.
    // Changing a code here means changing the matching expectation below.
    env.insertSheet(QStringLiteral("0200"), {
        {QStringLiteral("患者名"), QStringLiteral("読込 花子")}, {QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("ヨミコミ")},
        {QStringLiteral("施術種別"), 0}, {QStringLiteral("性別"), 1},
        {QStringLiteral("生年月日（年号）"), 3}, {QStringLiteral("生年月日（年）"), 25},
        {QStringLiteral("生年月日（月）"), 10}, {QStringLiteral("生年月日（日）"), 1},
        {QStringLiteral("続柄"), QStringLiteral("母")}, {QStringLiteral("保険種別ｺｰﾄﾞ"), 1},
        {QStringLiteral("負担割合"), 4}, {QStringLiteral("（老保）都道府県名"), QStringLiteral("岬野県")},
        {QStringLiteral("（老保）市町村名"), QStringLiteral("岬野市")}, {QStringLiteral("まる福種別"), 2},
        {QStringLiteral("（まる福）福祉番号"), QStringLiteral("81390020")},
        {QStringLiteral("（まる福）市町村名"), QStringLiteral("汐見市")},
        {QStringLiteral("（まる福）受給者番号"), QStringLiteral("123")}, {QStringLiteral("（まる福）自己負担"), 2},
        {QStringLiteral("（まる福）自己負担額"), 500}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 0},
        {QStringLiteral("鍼灸電療"), QStringLiteral("101")}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 4},
        {QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 9}, {QStringLiteral("温罨法等"), 2},
        {QStringLiteral("変形徒手（右上肢）"), 1}, {QStringLiteral("変形徒手（左下肢）"), 1},
        {QStringLiteral("往療種別"), 1}, {QStringLiteral("往療理由"), QStringLiteral("歩行困難")},
        {QStringLiteral("要介護度"), QStringLiteral("3")}, {QStringLiteral("往療理由2"), 1},
        {QStringLiteral("施術所距離"), 4.5}, {QStringLiteral("施術所特別地域FLG"), 1},
        {QStringLiteral("一括出力FLG"), 1}, {QStringLiteral("集計月度"), QStringLiteral("2024-09-01")},
        {QStringLiteral("レセプト回数"), 2}, {QStringLiteral("転帰"), 3},
        {QStringLiteral("領収書（備考）"), QStringLiteral("備考")}, {QStringLiteral("領収書（形式）"), 1},
    });
    // Stored row 1 appears in the controls ending in _0 but in HomeVisitPlaces[1], because slot 0
    // of that array belongs to the 施術所. The apostrophe in the name has to come through unchanged.
    env.insertPlace(QStringLiteral("0200"), 1, QStringLiteral("it's 家"), 2.5, 1, QStringLiteral("住所1"), QStringLiteral("0003"));
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    // A short ID is filled with leading zeros before the lookup, so 200 finds the sheet stored as
    // 0200 and the field then shows the full form.
    env.enterId(QStringLiteral("200"));
    ASSERT_TRUE(env.window().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0200"));

    // Numbers are compared as the text a user sees: 25 stays "25" without padding and 4.5 keeps
    // its one decimal.
    const QList<std::pair<const char *, QString>> texts = {
        {"患者名", "読込 花子"}, {"カナ", "ヨミコミ"}, {"年", "25"}, {"月", "10"}, {"日", "1"},
        {"都道府県名", "岬野県"}, {"市町村名", "岬野市"}, {"福祉番号", "81390020"}, {"福祉番号_市町村名", "汐見市"},
        {"まる福_受給者番号", "123"}, {"自己負担額", "500"}, {"要介護度", "3"}, {"距離_施術所", "4.5"},
        {"前患家名_0", "it's 家"}, {"往療ID_0", "0003"}, {"距離_0", "2.5"},
    };
    for (const auto &[name, value] : texts)
        EXPECT_EQ(env.edit(QString::fromUtf8(name))->text(), value) << name;
    EXPECT_EQ(env.list(QStringLiteral("年号"))->currentText(), QStringLiteral("昭和"));
    // 昭和25 is 1950, so a birthday on 1 October makes the person 74 from that day in 2024. The
    // label puts the age in parentheses.
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("年齢"))->text(), QStringLiteral("(74)"));
    EXPECT_EQ(env.list(QStringLiteral("続柄"))->currentText(), QStringLiteral("母"));
    EXPECT_EQ(env.list(QStringLiteral("保険種別"))->currentText(), QStringLiteral("後期高齢者"));
    EXPECT_EQ(env.list(QStringLiteral("まる福"))->currentText(), QStringLiteral("子供"));
    EXPECT_EQ(env.list(QStringLiteral("往療理由"))->currentText(), QStringLiteral("歩行困難"));
    EXPECT_EQ(env.list(QStringLiteral("マッサージ部位数"))->currentText(), QStringLiteral("4"));
    EXPECT_EQ(env.list(QStringLiteral("マッサージ部位数2"))->currentIndex(), -1); // 9 is not in the list
    // Content code 0 stands for no choice, so the list has no current item rather than its first
    // one.
    EXPECT_EQ(env.list(QStringLiteral("鍼灸施術内容"))->currentIndex(), -1);
    // These are the buttons the stored codes and flags must switch on. Among them, 施術種別 0 gives
    // Opt_マッサージ, 性別 1 gives Opt_女性, and 温罨法等 2 gives Opt_温罨電光器.
    for (const char *on : {"Opt_マッサージ", "Opt_女性", "Opt_負担老2割", "Opt_自己負担額", "Opt_温罨電光器",
                           "Chk_変右上肢", "Chk_変左下肢", "Opt_往療あり", "Chk_往療理由2", "Chk_特地_施術所",
                           "一括出力FLG", "Chk_特地_0"})
        EXPECT_TRUE(checked(env, on)) << on;
    for (const char *off : {"Chk_変左上肢", "Chk_電気針", "Chk_電気光線器具", "Chk_往療理由1"})
        EXPECT_FALSE(checked(env, off)) << off; // 鍼灸電療 "101" with content 0 ticks nothing
    // 自己負担 2 selects the option with an amount, so the amount field must be open for input as well
    // as filled. The same holds for the distance of the stored visit place.
    EXPECT_TRUE(env.edit(QStringLiteral("自己負担額"))->isEnabled());
    EXPECT_TRUE(env.edit(QStringLiteral("距離_0"))->isEnabled());

    // From here the typed values are checked instead of the display: the month is a QDate, 500 is
    // a Money amount, and レセプト回数 2 arrives as 提出回数.
    const SheetValue &kept = env.window().loadedSheet();
    EXPECT_EQ(kept.technique.集計月度, QDate(2024, 9, 1));
    EXPECT_EQ(kept.technique.提出回数, 2);
    EXPECT_EQ(kept.technique.転帰, 2); // 3 is the list's third item
    EXPECT_EQ(kept.main.burden, Burden::ElderlyTwoTenths);
    EXPECT_EQ(kept.main.自己負担額, Money::fromYen(500));
    EXPECT_EQ(PrintOptions.領収書（備考）, QStringLiteral("備考"));
    EXPECT_EQ(PrintOptions.領収書（形式）, 1);
    // Slot 0 is filled from the main row, with the fixed name 施術所 and the distance from 施術所距離. The
    // rows of E_往療 follow from slot 1.
    EXPECT_EQ(HomeVisitPlaces[0].前患家名, QStringLiteral("施術所"));
    EXPECT_EQ(HomeVisitPlaces[0].距離, Distance::ofKm(4.5));
    EXPECT_EQ(HomeVisitPlaces[1].前患家名, QStringLiteral("it's 家"));
    // The progress texts shown during a load must be gone once it has succeeded.
    EXPECT_EQ(env.control<QStatusBar>(QStringLiteral("StatusBar"))->currentMessage(), QString());
    // The sheet came from an existing row. A copied sheet is the opposite case, where
    // neverStored() is true although the screen is filled.
    EXPECT_FALSE(env.window().neverStored());
}

// What the windows show after a load reads back as the sheet the load read:
// every typed value the adapter puts on a control comes back from it.
TEST(SheetLoad, TheWindowsReadBackTheLoadedSheet)
{
    test::ScreenEnv env;
    // 0210 takes the 施術種別 1 side with its 鍼灸 columns, and 0211 below takes the 施術種別 0 side with
    // the マッサージ ones. One sheet could not fill both sets.
    env.insertSheet(QStringLiteral("0210"), {
        {QStringLiteral("患者名"), QStringLiteral("往復 一郎")}, {QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("オウフク")},
        {QStringLiteral("施術種別"), 1}, {QStringLiteral("性別"), 0},
        {QStringLiteral("生年月日（年号）"), 3}, {QStringLiteral("生年月日（年）"), 30},
        {QStringLiteral("生年月日（月）"), 2}, {QStringLiteral("生年月日（日）"), 28},
        {QStringLiteral("続柄"), QStringLiteral("本人")}, {QStringLiteral("保険種別ｺｰﾄﾞ"), 2},
        {QStringLiteral("負担割合"), 2}, {QStringLiteral("鍼灸施術内容ｺｰﾄﾞ"), 3},
        {QStringLiteral("鍼灸電療"), QStringLiteral("110")}, {QStringLiteral("往療種別"), 0},
        {QStringLiteral("集計月度"), QStringLiteral("2024-10-01")}, {QStringLiteral("レセプト回数"), 0},
        {QStringLiteral("返戻FLG"), 1}, {QStringLiteral("転帰"), 2},
    });
    // The texts hold awkward content on purpose of the comparison: spaces around 右, a line break
    // inside 主要症状 and a full-width digit in ２回. 前回交付日 is given an era, year and month but no day,
    // so a partial date makes the round trip too.
    env.exec(QStringLiteral(
        "INSERT INTO [E_受療者票（傷病等）]([患者ID],[傷病名],[傷病名（その他）],[発病原因],[主要症状],"
        "[初療年月日（年号）],[初療年月日（年）],[初療年月日（月）],[初療年月日（日）],[同意医師名],"
        "[同意年月日（年号）],[同意年月日（年）],[同意年月日（月）],[同意年月日（日）],[施術報告書FLG],"
        "[前回交付日（年号）],[前回交付日（年）],[前回交付日（月）],[施術報告書（平均）]) "
        "VALUES('0210','頸腕症候群',' 右 ',1,'痛み\n痺れ',5,6,9,2,'岬野 一',5,6,9,1,1,5,6,3,'２回')"));
    env.exec(QStringLiteral(
        "INSERT INTO [E_受療者票（保険証）]([患者ID],[被保険者証記号],[被保険者名],[性別],[生年月日（年号）],"
        "[生年月日（年）],[住所],[資格取得（年号）],[資格取得（年）],[保険者番号],[保険者名],[患者電話番号]) "
        "VALUES('0210','記号1','往復 花子',1,3,33,'岬野市 1-2',5,1,'01390011','汐見組合','0120-000-000')"));
    env.exec(QStringLiteral("INSERT INTO [E_受療者票（人体図）]([患者ID],[前右腕],[後腰]) VALUES('0210',1,1)"));
    // The self-pay amount is stored as the text '500' here, while the first test stores it as a
    // number. This sheet has no illness, card or body chart rows.
    env.insertSheet(QStringLiteral("0211"), {
        {QStringLiteral("患者名"), QStringLiteral("往復 二郎")}, {QStringLiteral("施術種別"), 0},
        {QStringLiteral("保険種別ｺｰﾄﾞ"), 1}, {QStringLiteral("負担割合"), 1}, {QStringLiteral("まる福種別"), 2},
        {QStringLiteral("（まる福）自己負担"), 2}, {QStringLiteral("（まる福）自己負担額"), QStringLiteral("500")},
        {QStringLiteral("ﾏｯｻｰｼﾞ部位数"), 3}, {QStringLiteral("ﾏｯｻｰｼﾞ部位数2"), 2}, {QStringLiteral("温罨法等"), 1},
        {QStringLiteral("変形徒手（左上肢）"), 1}, {QStringLiteral("往療種別"), 1},
        {QStringLiteral("往療理由"), QStringLiteral("歩行困難")}, {QStringLiteral("往療理由3"), 1},
        {QStringLiteral("要介護度"), QStringLiteral("2")}, {QStringLiteral("施術所距離"), 1.5},
        {QStringLiteral("一括出力FLG"), 1}, {QStringLiteral("初検料FLG"), 1},
    });
    ASSERT_TRUE(env.start());

    // Compares the four parts separately, so incomplete dates can be checked as well. 資格取得, for
    // instance, has only era 5 and year 1, which would not make a calendar date.
    const auto sameDate = [](const SheetDate &a, const SheetDate &b) {
        return a.eraCode == b.eraCode && a.year == b.year && a.month == b.month && a.day == b.day;
    };
    // Both sheets pass through the same window, so each pass must leave its sheet with Escape
    // before the next ID can be entered.
    for (const QString &id : {QStringLiteral("0210"), QStringLiteral("0211")}) {
        SCOPED_TRACE(qPrintable(id));
        env.chooseMode(2);
        env.enterId(id);
        ASSERT_TRUE(env.window().editing());
        // The snapshot is taken from the live controls and parsed into the same SheetValue type
        // that the load produced, which allows a comparison field by field. It has to be taken
        // while the sheet is still open.
        SheetSnapshot snapshot = readSheetSnapshot(env.window());
        const SheetValue shown = parseSheet(snapshot);
        const SheetValue &loaded = env.window().loadedSheet();

        // In each pair of names the first is what the windows show and the second is what the load
        // read: a and b here, then i and j, then c and d.
        const SheetMain &a = shown.main, &b = loaded.main;
        EXPECT_EQ(a.患者名, b.患者名);
        EXPECT_EQ(a.カナ, b.カナ);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.sex, b.sex);
        EXPECT_TRUE(sameDate(a.生年月日, b.生年月日));
        EXPECT_EQ(a.続柄.shown, b.続柄.shown);
        EXPECT_EQ(a.保険種別CD, b.保険種別CD);
        EXPECT_EQ(a.burden, b.burden);
        EXPECT_EQ(a.まる福, b.まる福);
        EXPECT_EQ(a.selfPay, b.selfPay);
        // The amount is compared both as a value and as displayed text, since two different texts
        // could stand for the same amount.
        EXPECT_EQ(a.自己負担額, b.自己負担額);
        EXPECT_EQ(a.自己負担額Shown, b.自己負担額Shown);
        EXPECT_EQ(a.鍼灸施術内容CD, b.鍼灸施術内容CD);
        EXPECT_EQ(a.Chk_電気針, b.Chk_電気針);
        EXPECT_EQ(a.Chk_電気温灸器, b.Chk_電気温灸器);
        EXPECT_EQ(a.Chk_電気光線器具, b.Chk_電気光線器具);
        EXPECT_EQ(a.マッサージ部位数, b.マッサージ部位数);
        EXPECT_EQ(a.マッサージ部位数2, b.マッサージ部位数2);
        EXPECT_EQ(a.変形徒手, b.変形徒手);
        EXPECT_EQ(a.hot, b.hot);
        EXPECT_EQ(a.homeVisit, b.homeVisit);
        EXPECT_EQ(a.往療理由.shown, b.往療理由.shown);
        EXPECT_EQ(a.往療理由Chk, b.往療理由Chk);
        EXPECT_EQ(a.要介護度, b.要介護度);
        EXPECT_EQ(a.距離_施術所, b.距離_施術所);
        EXPECT_EQ(a.一括出力FLG, b.一括出力FLG);

        // These fields are stored in the main row, not in a page's own table, so they are compared
        // for both sheets before the part that only 0210 reaches.
        EXPECT_EQ(shown.technique.転帰, loaded.technique.転帰);
        EXPECT_EQ(shown.technique.提出回数, loaded.technique.提出回数);
        EXPECT_EQ(shown.technique.Chk_返戻, loaded.technique.Chk_返戻);
        EXPECT_EQ(shown.technique.Chk_初検料, loaded.technique.Chk_初検料);

        // Without stored rows the pages keep their defaults: only 0210 has them.
        if (id != QStringLiteral("0210")) {
            // The early continue skips the Escape at the end of the loop, so this branch has to
            // press it itself.
            env.key(QStringLiteral("患者名"), Qt::Key_Escape);
            continue;
        }
        const SheetIllness &i = shown.illness, &j = loaded.illness;
        // Only the first pair spells out its type and the others are converted to it, so a field
        // can join this list only if it has the same type as the rest.
        for (const auto &[x, y] : {std::pair{i.傷病名, j.傷病名}, {i.傷病名その他, j.傷病名その他},
                                   {i.主要症状, j.主要症状}, {i.同意医師名, j.同意医師名}})
            EXPECT_EQ(x.shown, y.shown);
        EXPECT_EQ(i.発病原因, j.発病原因);
        EXPECT_EQ(i.Chk_交付, j.Chk_交付);
        EXPECT_EQ(i.施術報告書平均, j.施術報告書平均);
        EXPECT_TRUE(sameDate(i.初療, j.初療));
        EXPECT_TRUE(sameDate(i.同意, j.同意));
        EXPECT_TRUE(sameDate(i.前回交付, j.前回交付));

        const SheetCard &c = shown.card, &d = loaded.card;
        for (const auto &[x, y] : {std::pair{c.被保険者証記号, d.被保険者証記号}, {c.住所, d.住所},
                                   {c.保険者番号, d.保険者番号}, {c.保険者名, d.保険者名},
                                   {c.患者電話番号, d.患者電話番号}})
            EXPECT_EQ(x.shown, y.shown);
        EXPECT_EQ(c.被保険者名, d.被保険者名);
        EXPECT_EQ(c.sex, d.sex);
        EXPECT_TRUE(sameDate(c.生年月日, d.生年月日));
        EXPECT_TRUE(sameDate(c.資格取得, d.資格取得));
        EXPECT_EQ(c.人体図, d.人体図);
        // Two body charts without any mark would also be equal. This shows that a stored mark
        // really reached the loaded sheet.
        EXPECT_TRUE(d.人体図[0]);
        env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    }
}

// Runs several refused or failed loads one after another in the same window, so each one also
// shows that the one before left the ID entry usable.
TEST(SheetLoad, RefusalsAndFailuresLeaveAClearedScreen)
{
    test::ScreenEnv env;
    env.addInstitution(2, QStringLiteral("汐見 次郎"));
    // Sheet 0300 belongs to institution 2, which is not the one the window works for, so loading
    // it raises a question first.
    env.insertSheet(QStringLiteral("0300"), {{QStringLiteral("機関ID"), 2}});
    ASSERT_TRUE(env.start());
    env.chooseMode(2);

    // Spaces alone count as no input and get the request to enter an ID. 12a counts as an ID that
    // is not registered, so there is no separate message for a malformed one.
    env.enterId(QStringLiteral("   "));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[患者ＩＤ]を入力してください。"));
    env.enterId(QStringLiteral("12a"));
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("該当する[患者ＩＤ]は登録されていません。"));
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->isEnabled());

    env.enterId(QStringLiteral("0300")); // another institution, answered No
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("機関ID"));
    EXPECT_FALSE(env.window().editing());
    // After No the typed ID stays in its field, but nothing of the sheet is shown.
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0300"));
    EXPECT_TRUE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    // The answer must be waiting before the ID is entered, because the question is asked and
    // answered within enterId().
    MessageService::queueAnswer(MsgResult::Yes);
    env.enterId(QStringLiteral("0300"));
    EXPECT_TRUE(env.window().editing());
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);

    // A table the load needs is gone: the engine's text, a cleared screen, the ID entry open.
    env.exec(QStringLiteral("ALTER TABLE [E_往療] RENAME TO [E_往療_x]"));
    // 0001 is a sheet that exists, so the load gets past the ID check and fails on the renamed
    // table instead.
    env.enterId(QStringLiteral("0001"));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("エラー"));
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("\r【エラー内容】")));
    EXPECT_FALSE(env.window().editing());
    EXPECT_TRUE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->isEnabled());
}

// What the window shows in its status line, as it shows it.
QMetaObject::Connection onStatus(MeinFrm &window, const QString &text, const std::function<void()> &then)
{
    // An ASSERT would return without a value, which does not compile in a function returning a
    // connection, so the null check is an EXPECT.
    auto *line = window.findChild<QStatusBar *>();
    EXPECT_NE(line, nullptr);
    // The text and the callback are copied into the slot because the connection outlives this
    // call. The whole text must match, and the callback runs each time that text appears, so a
    // caller that wants it once has to guard it.
    return QObject::connect(line, &QStatusBar::messageChanged, line, [text, then](const QString &shown) {
        if (shown == text)
            then();
    });
}

// Keys that reach the window before its connections are open (an input
// method may hand them over at once, not through the window system's queue)
// are dropped: the start-up goes on, and the first sheet asked for later loads.
TEST(SheetLoad, KeysTypedWhileTheProgramStartsReachNoConnection)
{
    test::ScreenEnv env;
    bool typed = false;
    // The hook must be set before start(), since the whole start-up happens inside that call and
    // the test gets no other chance to act before the connections are open.
    env.whileStarting = [&typed](MeinFrm &window) {
        onStatus(window, QStringLiteral("※※　データベース接続中　※※"), [&window, &typed] {
            // Handed over while the start-up lets the window draw its progress.
            QTimer::singleShot(0, &window, [&window, &typed] {
                // Records that the keys were really sent. Without the check on it after start(),
                // the test would also pass if the status text never appeared.
                typed = true;
                auto *modes = window.findChild<QComboBox *>(QStringLiteral("処理区分"));
                auto *id = window.findChild<QLineEdit *>(QStringLiteral("患者ID"));
                // Mode 3, Return, the ID and Return again are the same steps that load a sheet
                // further down, so keys that were accepted would show as a chosen mode, an open ID
                // field or a box.
                QTest::keyClick(modes, Qt::Key_3);
                QTest::keyClick(modes, Qt::Key_Return);
                QTest::keyClicks(id, QStringLiteral("0001"));
                QTest::keyClick(id, Qt::Key_Return);
            });
        });
    };
    ASSERT_TRUE(env.start());
    ASSERT_TRUE(typed);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    // No mode is selected, which shows that the keys were dropped and not kept for replay. The ID
    // field stays closed until a mode is chosen.
    EXPECT_EQ(env.list(QStringLiteral("処理区分"))->currentIndex(), -1);
    EXPECT_FALSE(env.edit(QStringLiteral("患者ID"))->isEnabled());

    env.chooseMode(3);
    env.enterId(QStringLiteral("0001"));
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    EXPECT_FALSE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    EXPECT_TRUE(env.control<QPushButton>(QStringLiteral("Cmd_削除"))->isEnabled());
}

// The launcher's quit request taken by a load while it lets the window draw:
// the load ends on its open connections, with no box, and the program ends after it.
TEST(SheetLoad, AQuitRequestDuringTheLoadEndsTheProgramAfterIt)
{
    struct Case { int mode; const char *status; };
    // Each case names the mode and the progress text at which the quit request is made: three
    // stages of a load for deletion, one for editing and one for copying. The texts must match the
    // status line exactly or the request is never sent.
    const Case cases[] = {
        {3, "※※　読込準備中　※※"},
        {3, "※※　受療者票 読込中　※※"},
        {3, "※※　受療者票（往療） 読込中　※※"},
        {2, "※※　受療者票 読込中　※※"},
        {4, "※※　受療者票（往療） 読込中　※※"},
    };
    for (const Case &c : cases) {
        const QString status = QString::fromUtf8(c.status);
        // A new environment is needed for each case because each one ends with the program closed.
        test::ScreenEnv env;
        ASSERT_TRUE(env.start());
        // A counter instead of a flag, so that an end signalled twice would fail too.
        int ended = 0;
        QObject::connect(&env.window(), &MeinFrm::ended, [&ended] { ++ended; });
        bool asked = false;
        // Taken while the load lets the window draw its progress.
        onStatus(env.window(), status, [&env, &asked] {
            QTimer::singleShot(0, env.registry.get(), [&env, &asked] {
                // The status text may appear more than once. exchange returns the old value, so
                // the first shot sees false and emits, and later ones see true and do nothing.
                if (!std::exchange(asked, true))
                    emit env.registry->quitRequested();
            });
        });
        env.chooseMode(c.mode);
        env.enterId(QStringLiteral("0001"));
        // Checked as soon as enterId() returns, so a true value means the request arrived while
        // the load was still running and not afterwards.
        ASSERT_TRUE(asked) << c.mode << qPrintable(status);
        EXPECT_TRUE(MessageService::shown().isEmpty())
            << c.mode << qPrintable(status) << qPrintable(MessageService::lastShown().text);
        // qWait keeps the event loop running so that the end can be delivered. The loop stops at
        // the first signal and gives up after 100 waits of 10 ms, about one second.
        for (int i = 0; i < 100 && !ended; ++i)
            QTest::qWait(10);
        EXPECT_EQ(ended, 1) << c.mode << qPrintable(status);
        EXPECT_FALSE(env.window().monthDb().isOpen()) << c.mode << qPrintable(status);
        EXPECT_TRUE(MessageService::shown().isEmpty()) << c.mode << qPrintable(status);
    }
}

// The same request taken as the patient search ends, before the load of the
// patient picked.
TEST(SheetLoad, AQuitRequestAsTheSearchEndsEndsTheProgramAfterTheLoad)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    int ended = 0;
    QObject::connect(&env.window(), &MeinFrm::ended, [&ended] { ++ended; });
    env.chooseMode(3);
    bool picked = false;
    // Queued before F1 is pressed, because the search window is modal and env.key() does not
    // return until it has closed. The callback runs inside the search window's own event loop.
    QTimer::singleShot(0, [&env, &picked] {
        // Without a modal window the callback returns early and picked stays false, which the
        // ASSERT after the key press reports.
        QWidget *search = QApplication::activeModalWidget();
        if (!search)
            return;
        picked = true;
        // The key has to be set before the search closes, because the main window goes on with the
        // picked patient as soon as the search returns.
        setPickedKey(QStringLiteral("0001"));
        search->close();
        // Queued and not emitted directly, so the request is delivered only after this callback
        // has returned and the search has been told to close.
        QTimer::singleShot(0, env.registry.get(), [&env] { emit env.registry->quitRequested(); });
    });
    env.key(QStringLiteral("患者ID"), Qt::Key_F1);
    ASSERT_TRUE(picked);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
    for (int i = 0; i < 100 && !ended; ++i)
        QTest::qWait(10);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(MessageService::shown().isEmpty()) << qPrintable(MessageService::lastShown().text);
}

TEST(SheetLoad, NullColumnsAndOddPlaceRowsLoad)
{
    test::ScreenEnv env;
    // Only the two ID columns are given, so the load has to cope with Null in the rest of the main
    // row.
    env.exec(QStringLiteral("INSERT INTO [E_受療者票]([患者ID],[機関ID]) VALUES('0400',1)"));
    // Row 0 would fall on the slot kept for the 施術所 and must not replace it. Row 40 lies beyond
    // the 30 work rows but still keeps its slot in HomeVisitPlaces. The third place has a Null
    // name.
    env.insertPlace(QStringLiteral("0400"), 0, QStringLiteral("行0の家"), 3);
    env.insertPlace(QStringLiteral("0400"), 40, QStringLiteral("遠い家"), 3);
    env.exec(QStringLiteral("INSERT INTO [E_往療]([患者ID],[行],[前患家名]) VALUES('0400',2,NULL)"));
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    env.enterId(QStringLiteral("0400"));
    ASSERT_TRUE(env.window().editing());
    EXPECT_EQ(HomeVisitPlaces[0].前患家名, QStringLiteral("施術所"));
    EXPECT_EQ(HomeVisitPlaces[40].前患家名, QStringLiteral("遠い家"));
    EXPECT_EQ(env.workRows().size(), 30);
    EXPECT_TRUE(checked(env, "Opt_マッサージ")); // 施術種別 Null reads 0
    // A Null distance is read as zero and shown with one decimal.
    EXPECT_EQ(env.edit(QStringLiteral("距離_施術所"))->text(), QStringLiteral("0.0"));
}

// Mode 3 shows the sheet only for confirmation: the delete button is the one action open,
// editing() stays false, and none of the four page windows is created.
TEST(SheetLoad, DeleteModeShowsTheSheetWithoutPages)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    env.chooseMode(3);
    env.enterId(QStringLiteral("0002")); // an ordinary sheet
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text().isEmpty(), false);
    EXPECT_TRUE(env.control<QWidget>(QStringLiteral("Cmd_削除"))->isEnabled());
    for (const char *name : {"Cmd_施術", "Cmd_傷病等", "Cmd_保険証", "Cmd_印刷", "Cmd_登録"})
        EXPECT_FALSE(env.control<QWidget>(QString::fromUtf8(name))->isEnabled()) << name;
    EXPECT_FALSE(env.window().editing());
    PageOwner &pages = env.window().pages();
    for (SheetWindow w : {SheetWindow::Technique, SheetWindow::Sick, SheetWindow::Insurance, SheetWindow::Print})
        EXPECT_FALSE(pages.isLoaded(w));

    // Editing the ID drops the shown sheet and disarms the delete.
    env.edit(QStringLiteral("患者ID"))->setText(QStringLiteral("000"));
    // Changing the text is enough, without Return. Otherwise the delete button could stay armed
    // for a sheet whose ID is no longer the one in the field.
    EXPECT_TRUE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    EXPECT_FALSE(env.control<QWidget>(QStringLiteral("Cmd_削除"))->isEnabled());
}

TEST(SheetLoad, CopyTakesTheNextIdAsANewSheet)
{
    test::ScreenEnv env;
    // 0123 fixes the next free ID. Copying 0012 then yields 0124, which follows the stored 0123
    // and not the source.
    env.insertSheet(QStringLiteral("0123"));
    ASSERT_TRUE(env.start());
    env.chooseMode(4);
    env.enterId(QStringLiteral("0012"));
    ASSERT_TRUE(env.window().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者ID"))->text(), QStringLiteral("0124"));
    EXPECT_EQ(env.list(QStringLiteral("処理区分"))->currentText(), QStringLiteral("1：新規"));
    EXPECT_TRUE(env.window().neverStored());
    // The expected name is read from the source row, so the test does not depend on what that
    // sheet contains.
    const QString name = env.month.scalar(QStringLiteral("SELECT [患者名] FROM [E_受療者票] WHERE [患者ID]='0012'"))
                             ->toString();
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), name);
    // The copy exists only on screen; nothing is written to the table by loading it.
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [患者ID]='0124'")), 0);

    // Leaving it goes back to the mode choice, as a new sheet does.
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    EXPECT_TRUE(env.list(QStringLiteral("処理区分"))->isEnabled());
}

// The first sheet fills values that outlive a single load, and the second has almost nothing
// stored, so anything left over from the first would show.
TEST(SheetLoad, ASecondLoadShowsNothingOfTheFirst)
{
    test::ScreenEnv env;
    env.insertSheet(QStringLiteral("0100"), {{QStringLiteral("往療種別"), 1}, {QStringLiteral("施術所距離"), 5.0},
                                              {QStringLiteral("領収書（備考）"), QStringLiteral("前の備考")}});
    // Twelve places fill slots 1 to 12 of the shared list, while 0101 has none.
    for (int n = 1; n <= 12; ++n)
        env.insertPlace(QStringLiteral("0100"), n, QStringLiteral("家%1").arg(n), 1);
    env.insertSheet(QStringLiteral("0101"), {{QStringLiteral("施術種別"), 1}});
    ASSERT_TRUE(env.start());
    env.chooseMode(2);
    env.enterId(QStringLiteral("0100"));
    // Typed into the page only, not stored. A page reused by the second load would still show 7.
    env.window().pages().technique()->提出回数()->setText(QStringLiteral("7"));
    env.key(QStringLiteral("患者名"), Qt::Key_Escape);
    env.enterId(QStringLiteral("0101"));
    ASSERT_TRUE(env.window().editing());
    // The second load builds the calendar page afresh.
    EXPECT_EQ(env.window().pages().technique()->提出回数()->text(), QStringLiteral("1"));
    EXPECT_TRUE(env.edit(QStringLiteral("前患家名_0"))->text().isEmpty());
    EXPECT_EQ(env.control<QLabel>(QStringLiteral("行_0"))->text(), QStringLiteral("1"));
    // PrintOptions and HomeVisitPlaces do not belong to a sheet, so the load has to empty them
    // itself.
    EXPECT_TRUE(PrintOptions.領収書（備考）.isEmpty());
    EXPECT_TRUE(HomeVisitPlaces[1].前患家名.isEmpty());
    for (const auto &[row, placeName] : env.workRows())
        EXPECT_TRUE(placeName.isEmpty()) << row;
    EXPECT_TRUE(checked(env, "Opt_往療なし"));
}

// Holds an environment that is not yet started, new for each test, so a test can still change the
// database before it calls start().
class SheetDelete : public ::testing::Test
{
protected:
    // Counts the rows of one patient in the seven tables, in the order listed, so index 0 is the
    // main row. The table name is inserted as text because SQL cannot bind it, while the ID is
    // bound.
    QList<int> rowsOf(const QString &id)
    {
        QList<int> counts;
        for (const char *t : {"E_受療者票", "E_往療", "E_受療者票（傷病等）", "E_受療者票（施術）", "E_受療者票（保険証）",
                              "E_受療者票（人体図）", "E_受療者票（往療順）"})
            counts.append(env.count(QStringLiteral("SELECT COUNT(*) FROM [%1] WHERE [患者ID]=?").arg(QString::fromUtf8(t)), {id}));
        return counts;
    }
    test::ScreenEnv env;
};

TEST_F(SheetDelete, ConfirmedDeleteEmptiesAllSevenTables)
{
    ASSERT_TRUE(env.start());
    env.chooseMode(3);
    env.enterId(QStringLiteral("0001"));
    env.key(QStringLiteral("患者ID"), Qt::Key_F11); // answered No
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("削除"));
    EXPECT_GT(rowsOf(QStringLiteral("0001"))[0], 0);
    MessageService::queueAnswer(MsgResult::Yes);
    env.click(QStringLiteral("Cmd_削除"));
    // Seven zeros, one for each table in rowsOf(). A table added there needs a larger count here.
    EXPECT_EQ(rowsOf(QStringLiteral("0001")), QList<int>(7, 0));
    EXPECT_TRUE(env.list(QStringLiteral("処理区分"))->isEnabled());
    // After a delete the mode list is open again with 3：削除 still selected, while the ID field is
    // empty and closed until a mode is confirmed.
    EXPECT_EQ(env.list(QStringLiteral("処理区分"))->currentText(), QStringLiteral("3：削除"));
    EXPECT_FALSE(env.edit(QStringLiteral("患者ID"))->isEnabled());
    EXPECT_TRUE(env.edit(QStringLiteral("患者ID"))->text().isEmpty());
    EXPECT_FALSE(env.control<QWidget>(QStringLiteral("Cmd_削除"))->isEnabled());
}

TEST_F(SheetDelete, FailureRollsBackAndKeepsTheSheetShown)
{
    // The trigger fires for each row to be deleted, so it stops the delete only because 0001 has a
    // row in the 保険証 table.
    env.exec(QStringLiteral("CREATE TRIGGER stop BEFORE DELETE ON [E_受療者票（保険証）] "
                            "BEGIN SELECT RAISE(ABORT, 'locked'); END"));
    const QList<int> before = rowsOf(QStringLiteral("0001"));
    ASSERT_TRUE(env.start());
    env.chooseMode(3);
    env.enterId(QStringLiteral("0001"));
    MessageService::queueAnswer(MsgResult::Yes);
    env.key(QStringLiteral("患者ID"), Qt::Key_F11);
    // Comparing all seven counts shows that rows deleted before the failing step are back as well.
    EXPECT_EQ(rowsOf(QStringLiteral("0001")), before);
    const MessageRequest box = MessageService::lastShown();
    EXPECT_EQ(box.title, QStringLiteral("エラー"));
    EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("エラーが発生しました。更新処理を中断します。\r【エラー内容】")));
    EXPECT_TRUE(box.text.contains(QStringLiteral("locked")));
    // The status line keeps the step that failed, unlike after a successful load, where it is
    // empty.
    EXPECT_EQ(env.control<QStatusBar>(QStringLiteral("StatusBar"))->currentMessage(),
              QStringLiteral("※※　保険証 削除中  ※※"));
    EXPECT_FALSE(env.edit(QStringLiteral("患者名"))->text().isEmpty());
    EXPECT_TRUE(env.control<QWidget>(QStringLiteral("Cmd_削除"))->isEnabled());
    // The rollback has to be finished by now, since an open transaction would stand in the way of
    // another attempt with the still enabled button.
    EXPECT_FALSE(env.window().monthDb().inTransaction());
}

TEST_F(SheetDelete, F11BeforeALoadDeletesNothing)
{
    ASSERT_TRUE(env.start());
    env.chooseMode(3);
    // The ID is only typed, without Return, so no sheet has been loaded for it.
    env.edit(QStringLiteral("患者ID"))->setText(QStringLiteral("0001"));
    // With a Yes waiting, a confirmation box would let the delete through. The row survives only
    // if F11 is refused before that question.
    MessageService::queueAnswer(MsgResult::Yes);
    env.key(QStringLiteral("患者ID"), Qt::Key_F11);
    EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[患者ＩＤ]を確認してください。"));
    EXPECT_EQ(rowsOf(QStringLiteral("0001"))[0], 1);
}

} // namespace
} // namespace kb::sheet

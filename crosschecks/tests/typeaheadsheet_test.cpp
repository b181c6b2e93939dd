// E_受療者票 on a real X server with a window manager: what a person types or
// clicks while a step runs (the program's start, a patient's load, a save, a
// list's lookup) stores what the same input stores given right after the
// step, in the same order. Each case types its keys straight on, a few
// milliseconds apart, so that most of them come during the step, and checks
// the values the keys stored at rest. Skipped where Xvfb, openbox or xdotool
// is missing.
//
// Every wait is for a state (a window shown, a value stored, the program at
// rest), never for a set time: the test holds on a machine whose every core
// is busy.
#include "crosschecks/tests/desktopprogram.h"

#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <vector>

namespace {

using kb::test::F12;
using kb::test::Return;
using kb::test::Tab;
using kb::test::keys;

const QString Title = QStringLiteral("受療者票");

// A click, among the keys, as the trials name it: on a box of the sheet
// (where it stands in the window), or on the title bar's ×.
const QString ClickYear = QStringLiteral("click:年");
const QString ClickInsurer = QStringLiteral("click:保険者番号");
const QString ClickClose = QStringLiteral("click:×");

// One value the keys store: the column of a table of the month, of a patient.
struct StoredValue
{
    QString table;
    QString column;
    QString id;
    QString value;
};

struct SheetTyping
{
    const char *name;
    QStringList atRest;     // typed one by one, each once the program is at rest
    QStringList straightOn; // then typed straight on: the first starts the step
    std::vector<StoredValue> stored;
    int saves; // the saves asked for ("message: 保存:")
};

class TypeAheadSheetStartTest : public kb::test::DesktopProgramTest
{
protected:
    // The screen point of a click, or a null point for a key.
    QPoint clickPoint(const QString &action) const
    {
        const QPoint client = desktop->geometry(window).topLeft();
        // The boxes' places in the window: their twips over 15, their middle.
        if (action == ClickYear)
            return client + QPoint(148, 92);
        if (action == ClickInsurer)
            return client + QPoint(507, 124);
        if (action == ClickClose) {
            const QRect outer = desktop->geometry(desktop->frame(window));
            return outer.topLeft() + QPoint(outer.width() - 10, 9);
        }
        return {};
    }

    // The keys and clicks given by one xdotool, one straight behind the other.
    void give(const QStringList &actions) const
    {
        QStringList arguments;
        QStringList run;
        const auto flushKeys = [&] {
            if (!run.isEmpty())
                arguments << QStringLiteral("key") << QStringLiteral("--delay") << QString::number(KeyDelayMs) << run;
            run.clear();
        };
        for (const QString &action : actions) {
            const QPoint at = clickPoint(action);
            if (at.isNull()) {
                run.append(action);
                continue;
            }
            flushKeys();
            arguments << QStringLiteral("mousemove") << QString::number(at.x()) << QString::number(at.y())
                      << QStringLiteral("click") << QStringLiteral("1");
        }
        flushKeys();
        desktop->tool(QStringLiteral("xdotool"), arguments);
    }

    void expectStored(const std::vector<StoredValue> &values, int saves)
    {
        for (const StoredValue &v : values) {
            const QString sql = QStringLiteral("SELECT [%1] FROM [%2] WHERE 患者ID=?").arg(v.column, v.table);
            EXPECT_EQ(stored(sql, v.id).toString().toStdString(), v.value.toStdString())
                << qPrintable(v.table) << '.' << qPrintable(v.column) << " of " << qPrintable(v.id) << '\n'
                << qPrintable(said());
        }
        EXPECT_EQ(saidLines(QStringLiteral("message: ")).size(), saves) << qPrintable(said());
        EXPECT_EQ(saidLines(QStringLiteral("message: 保存:")).size(), saves) << qPrintable(said());
        EXPECT_EQ(program.state(), QProcess::Running) << qPrintable(said());
    }
};

class TypeAheadSheetTest : public TypeAheadSheetStartTest, public ::testing::WithParamInterface<SheetTyping>
{
};

const QString Sheet = QStringLiteral("E_受療者票");
const QString Card = QStringLiteral("E_受療者票（保険証）");

TEST_P(TypeAheadSheetTest, StoresWhatTheSameKeysStoreTypedAtRest)
{
    const SheetTyping &c = GetParam();
    start("E_受療者票", Title);
    ASSERT_FALSE(HasFatalFailure());
    for (const QString &action : c.atRest) {
        give({action});
        ASSERT_TRUE(atRest()) << qPrintable(said());
    }
    give(c.straightOn);
    ASSERT_TRUE(atRest()) << qPrintable(said());
    keepScreen(QString::fromLatin1(c.name));
    // What the keys left open is stored (at the save's end the sheet is
    // closed, and F12 does nothing).
    give({F12});
    ASSERT_TRUE(atRest()) << qPrintable(said());
    expectStored(c.stored, c.saves);
}

const SheetTyping SheetTypings[] = {
    // Tab between the digits typed behind the ID's ⏎: カナ is entered (its
    // caret placed) before its digits come.
    {"TabBetweenDigitsDuringTheLoad",
     keys({QStringLiteral("2"), Return, QStringLiteral("0001")}),
     keys({Return, QStringLiteral("12"), Tab, QStringLiteral("34")}),
     {{Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル12")},
      {Sheet, QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("0001"), QStringLiteral("アオキ ハル34")}},
     1},
    // A click on 年 during the load, and its digits typed over.
    {"ClickDuringTheLoad",
     keys({QStringLiteral("2"), Return, QStringLiteral("0001")}),
     keys({Return, ClickYear, QStringLiteral("BackSpace"), QStringLiteral("BackSpace"), QStringLiteral("30")}),
     {{Sheet, QStringLiteral("生年月日（年）"), QStringLiteral("0001"), QStringLiteral("30")},
      {Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル")}},
     1},
    // The next patient's ID typed behind F12: the save ends at 患者ID, which
    // takes every digit, and its ⏎ opens that patient.
    {"NextIdDuringTheSave",
     keys({QStringLiteral("2"), Return, QStringLiteral("0001"), Return, QStringLiteral("5")}),
     keys({F12, QStringLiteral("0002"), Return, QStringLiteral("8")}),
     {{Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル5")},
      {Sheet, QStringLiteral("患者名"), QStringLiteral("0002"), QStringLiteral("石田 正夫8")}},
     2},
    // ⏎ behind the ⏎ that picks from 保険者番号's list (a list gone by the
    // time the window system has sent it the keys typed behind): 市町村名,
    // where the pick leaves the focus, takes it and moves on, and shift+Tab
    // comes back to it for the digit.
    {"EnterBehindTheInsurersList",
     keys({QStringLiteral("2"), Return, QStringLiteral("0001"), Return, ClickInsurer, QStringLiteral("F1"), Return}),
     keys({QStringLiteral("Down"), Return, Return, QStringLiteral("shift+Tab"), QStringLiteral("5")}),
     {{Card, QStringLiteral("保険者番号"), QStringLiteral("0001"), QStringLiteral("39390023")},
      {Sheet, QStringLiteral("（老保）市町村名"), QStringLiteral("0001"), QStringLiteral("汐見市5")}},
     1},
    // ⏎ behind the ⏎ that picks from 患者ID's list: the sheet loaded, 患者名
    // takes it and moves on to カナ. Under load the window system sends the
    // list the keys typed behind before the list has closed; they reach the
    // sheet all the same, even once the list is gone.
    {"EnterBehindThePatientsList",
     keys({QStringLiteral("2"), Return, QStringLiteral("F1"), Return}),
     keys({Return, Return, QStringLiteral("5")}),
     {{Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル")},
      {Sheet, QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("0001"), QStringLiteral("アオキ ハル5")}},
     1},
    // Pages opened and left straight on (施術, 傷病等 and 保険証 from each
    // other, back to 受療者票): each switch hides the window with the
    // keyboard and shows another, and the keys typed before the window
    // manager has given the shown one the keyboard reach it all the same, in
    // order.
    {"KeysBehindThePagesSwitches",
     keys({QStringLiteral("2"), Return, QStringLiteral("0001"), Return}),
     keys({QStringLiteral("shift+F6"), QStringLiteral("shift+F7"), QStringLiteral("shift+F8"), QStringLiteral("shift+F5"),
           QStringLiteral("End"), QStringLiteral("34")}),
     {{Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル34")}},
     1},
    // F12 and then the title bar's × during the load: the save, and the ×
    // refused as at rest (the sheet has no close of the window system's).
    {"SaveAndTitleBarCloseDuringTheLoad",
     keys({QStringLiteral("2"), Return, QStringLiteral("0001")}),
     keys({Return, QStringLiteral("5"), F12, ClickClose}),
     {{Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル5")}},
     1},
};

INSTANTIATE_TEST_SUITE_P(Sheet, TypeAheadSheetTest, ::testing::ValuesIn(SheetTypings),
                         [](const ::testing::TestParamInfo<SheetTyping> &info) { return std::string(info.param.name); });

// Keys typed from the moment the window shows, through the program's start:
// each reaches the window in the order typed, none ahead of those held during
// the start.
TEST_F(TypeAheadSheetStartTest, KeysTypedFromTheWindowsShowArriveInOrder)
{
    start("E_受療者票", Title, nullptr, Until::Shown);
    ASSERT_FALSE(HasFatalFailure());
    give(keys({QStringLiteral("2"), Return, QStringLiteral("0001"), Return, QStringLiteral("1234567"), Tab,
               QStringLiteral("890123456"), F12}));
    ASSERT_TRUE(atRest()) << qPrintable(said());
    expectStored({{Sheet, QStringLiteral("患者名"), QStringLiteral("0001"), QStringLiteral("青木 ハル1234567")},
                  {Sheet, QStringLiteral("ﾌﾘｶﾞﾅ"), QStringLiteral("0001"), QStringLiteral("アオキ ハル890123456")}},
                 1);
}

} // namespace

// What a person types straight on behind the key that starts a step (a
// patient's load, a batch step) reaches the window once the step has ended,
// key by key in the order typed, on a real X server with a window manager:
// the programs run as processes of their own, and the keys are the X
// server's, typed from the keyboard's side a few milliseconds apart,
// so that most of them come while the step runs. The key or click that
// started a step, repeated while it runs, runs it once. Skipped where Xvfb,
// openbox or xdotool is missing. With KERBORA_DESKTOP_SHOTS naming a folder,
// the screen is kept there once the typed keys have landed.
//
// Every wait is for a state (a window shown, a value stored, the program at
// rest), never for a set time: the test holds on a machine whose every core
// is busy.
#include "crosschecks/tests/desktopprogram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

constexpr int LargePractice = 3000; // sheets

using kb::test::BackTab;
using kb::test::F12;
using kb::test::Return;
using kb::test::Space;
using kb::test::Tab;
using kb::test::keys;

class TypeAheadTest : public kb::test::DesktopProgramTest
{
protected:
    // R_一括出力 on a large practice, whose flags take a while to write, with
    // the focus on 患者 全解除.
    void startBatchAtItsFlagButton()
    {
        {
            kb::Database month = install.openMonth();
            kb::test::copyDemoSheets(month, LargePractice);
        }
        start("R_一括出力", QStringLiteral("出力（一括・単票）"));
        ASSERT_FALSE(HasFatalFailure());
        // From 個別印刷's 患者ID, where the window starts.
        type(QStringList(7, QStringLiteral("shift+Tab")));
        ASSERT_TRUE(atRest()) << qPrintable(said());
        keepScreen(QStringLiteral("batch-at-its-flag-button"));
    }

};

// What the calendar stores of a patient: its tables' columns and the
// sheet's that it writes, by name.
using Stored = std::map<QString, QString>;

Stored calendarRows(kb::Database &month, const QString &id)
{
    Stored stored;
    for (const char *table : {"E_受療者票（施術）", "E_受療者票（往療順）", "E_受療者票"}) {
        kb::Statement st = month.prepare(QStringLiteral("SELECT * FROM [%1] WHERE 患者ID=?").arg(QString::fromUtf8(table)));
        st.bind(1, id);
        while (st.step()) {
            for (int c = 0; c < st.columnCount(); ++c)
                stored[QString::fromUtf8(table) + u'.' + st.columnName(c)] = st.value(c).toString();
        }
    }
    return stored;
}

// The columns whose values differ, each with both values; empty when none do.
std::string differences(const Stored &got, const Stored &wanted)
{
    QStringList lines;
    for (const auto &[column, value] : wanted) {
        const auto it = got.find(column);
        const QString other = it == got.end() ? QStringLiteral("(none)") : it->second;
        if (other != value)
            lines.append(QStringLiteral("%1: %2, at rest %3").arg(column, other, value));
    }
    return lines.join(u'\n').toStdString();
}

// E_受療者票: 処理区分 2⏎, 患者ID 0001⏎ and straight on digits and F12, most
// of them typed while the sheet loads: the name field, where the load leaves
// the caret, has every digit in order, and F12, typed last, stores them.
TEST_F(TypeAheadTest, TheSheetsLoadKeepsWhatIsTypedStraightOnAfterTheIdsEnter)
{
    const QString sql = QStringLiteral("SELECT 患者名 FROM [E_受療者票] WHERE 患者ID=?");
    const QString before = stored(sql, QStringLiteral("0001")).toString();
    ASSERT_FALSE(before.isEmpty());
    start("E_受療者票", QStringLiteral("受療者票"));
    ASSERT_FALSE(HasFatalFailure());
    type(keys({QStringLiteral("2"), Return, QStringLiteral("0001"), Return, QStringLiteral("1234567"), F12}));
    ASSERT_TRUE(atRest()) << qPrintable(said());
    keepScreen(QStringLiteral("sheet"));
    EXPECT_EQ(stored(sql, QStringLiteral("0001")).toString().toStdString(), (before + QStringLiteral("1234567")).toStdString())
        << qPrintable(said());
    EXPECT_EQ(saidLines(QStringLiteral("message: 保存:")).size(), 1) << qPrintable(said());
}

// E_来院暦: 患者ID 0001⏎ and straight on the day marks, a practitioner's
// number for each, Tabs between them and F12, typed while the patient loads:
// what F12 stores is what the same keys store typed one by one at rest.
TEST_F(TypeAheadTest, TheCalendarsLoadKeepsTheMarksTypedStraightOnAfterTheIdsEnter)
{
    // From the first day's mark, where the load leaves the focus: day 1 marked,
    // practitioner 2, over its place and visit to day 2, marked, practitioner 1.
    const QStringList marks = keys({Space, Tab, QStringLiteral("2"), Tab, Tab, Tab, Space, Tab, QStringLiteral("1"), F12});
    const QString id = QStringLiteral("0001");
    Stored original;
    {
        kb::Database month = install.openMonth();
        original = calendarRows(month, id);
    }

    // The same keys at rest, on an installation of their own.
    kb::test::TestInstall atRestInstall{QDate(2024, 10, 1), kb::test::TestInstall::Demo};
    ASSERT_TRUE(atRestInstall.isValid()) << qPrintable(atRestInstall.error());
    start("E_来院暦", QStringLiteral("来院暦"), &atRestInstall);
    ASSERT_FALSE(HasFatalFailure());
    type(keys({id, Return}));
    ASSERT_TRUE(atRest()) << qPrintable(said());
    for (const QString &key : marks) {
        if (key == F12)
            keepScreen(QStringLiteral("calendar-at-rest-before-f12"));
        type({key});
        ASSERT_TRUE(atRest()) << qPrintable(said());
    }
    Stored wanted;
    {
        kb::Database month = atRestInstall.openMonth();
        wanted = calendarRows(month, id);
    }
    ASSERT_NE(wanted, original) << "the keys at rest stored nothing:\n" << qPrintable(said());
    endProgram();

    start("E_来院暦", QStringLiteral("来院暦"));
    ASSERT_FALSE(HasFatalFailure());
    type(keys({id, Return}) + marks);
    ASSERT_TRUE(atRest()) << qPrintable(said());
    keepScreen(QStringLiteral("calendar"));
    kb::Database month = install.openMonth();
    EXPECT_EQ(differences(calendarRows(month, id), wanted), "") << qPrintable(said());
    EXPECT_EQ(saidLines(QStringLiteral("message: 保存:")).size(), 1) << qPrintable(said());
}

// M_施設届出: 処理区分 2⏎, 機関ID 1⏎ and straight on digits and F12, typed
// while the institution loads: 機関コード, where the load leaves the focus,
// has every digit in order, and F12 stores them.
TEST_F(TypeAheadTest, TheInstitutionsLoadKeepsWhatIsTypedStraightOnAfterTheIdsEnter)
{
    const QString sql = QStringLiteral("SELECT [機関ｺｰﾄﾞ] FROM [M_機関] WHERE 機関ID=?");
    ASSERT_NE(stored(sql, 1).toString(), QStringLiteral("1234567"));
    start("M_施設届出", QStringLiteral("施設届出"));
    ASSERT_FALSE(HasFatalFailure());
    type(keys({QStringLiteral("2"), Return, QStringLiteral("1"), Return, QStringLiteral("1234567"), F12}));
    ASSERT_TRUE(atRest()) << qPrintable(said());
    keepScreen(QStringLiteral("institution"));
    EXPECT_EQ(stored(sql, 1).toString().toStdString(), "1234567") << qPrintable(said());
    EXPECT_EQ(saidLines(QStringLiteral("message: データ保存:")).size(), 1) << qPrintable(said());
}

// R_一括出力: 患者 全解除 pressed from the keyboard, and straight on, typed
// while its flags are written, the keys that go to 患者 全選択 and press it,
// back to 全解除 and again to 全選択: each press asks and runs in the order
// typed, and the flags end all set.
TEST_F(TypeAheadTest, TheBatchsFlagStepKeepsTheKeysTypedStraightOnAfterItsKey)
{
    startBatchAtItsFlagButton();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(atRest()) << qPrintable(said());
    type({Space, BackTab, Space, Tab, Space, BackTab, Space});
    ASSERT_TRUE(atRest()) << qPrintable(said());
    keepScreen(QStringLiteral("batch"));
    const QString off = QStringLiteral("message: 一括出力ボタン: 『一括出力』ボタンを全解除しますが、よろしいですか？");
    const QString on = QStringLiteral("message: 一括出力ボタン: 『一括出力』ボタンを全選択しますが、よろしいですか？");
    EXPECT_EQ(saidLines(QStringLiteral("message: ")).join(u'\n').toStdString(), QStringList({off, on, off, on}).join(u'\n').toStdString())
        << qPrintable(said());
    kb::Database month = install.openMonth();
    EXPECT_EQ(month.scalar(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE 機関ID=1 AND 一括出力FLG<>1"))
                  .value_or(QVariant())
                  .toInt(),
              0);
}

// The key that started a step, pressed again while the step runs, runs it
// once: 患者 全解除 pressed twice asks once. The flags of even a large
// practice are written within tens of milliseconds, so the second press comes
// a few milliseconds behind the first: after the step's only pass, while it
// writes.
TEST_F(TypeAheadTest, TheKeyOfAStepRepeatedWhileItRunsRunsItOnce)
{
    startBatchAtItsFlagButton();
    ASSERT_FALSE(HasFatalFailure());
    desktop->tool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("3"), Space, Space});
    ASSERT_TRUE(atRest()) << qPrintable(said());
    EXPECT_EQ(saidLines(QStringLiteral("message: ")).size(), 1) << qPrintable(said());
}

} // namespace

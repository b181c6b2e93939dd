/*
 * Drives the launcher's three dialogs for switching the month, switching the practitioner and
 * deleting old months, and checks both what they offer and what they leave behind. The two
 * switches are tested through the menu window, whose buttons open the dialogs, and also on dialogs
 * made directly. A choice has to arrive in the environment INI, in the window's state and in its
 * labels. The deletion works on a state and a work database without a window; its moves to the
 * trash are recorded by ProcessRecorder or replaced by a function, so the month folders stay on
 * disk.
 */
#include "launcher/deletemonthdialog.h"
#include "launcher/mainwindow.h"
#include "launcher/monthdialog.h"
#include "launcher/practitionerdialog.h"

#include "launcher/tests/launchertestenv.h"
#include "platform/profileini.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::launcher;
using kb::test::LauncherEnv;

namespace {

// Reads the file itself and not the window's state, so it shows what was really written. A missing
// entry comes back as NG, the default handed in, and cannot pass for an expected value.
QString iniValue(const QString &file, const char *section, const char *key)
{
    QString value;
    ini::getProfileString(QString::fromUtf8(section), QString::fromUtf8(key), QStringLiteral("NG"), value, 20, file);
    return value;
}

// Makes a month folder with a proper name whose database cannot be opened. The file is closed when
// the function returns, so the text is on disk for the caller. A failed ASSERT leaves only this
// helper, not the calling test.
void writeGarbageMonth(const LauncherEnv &env, const QString &folder)
{
    QDir().mkpath(env.install->dataFolder() + QStringLiteral("/") + folder);
    QFile f(env.install->dataFolder() + QStringLiteral("/") + folder + QStringLiteral("/ケルボラ.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged");
}

// Keeps the order of the box, so comparing the list checks the sorting as well as the entries.
QStringList comboItems(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

} // namespace

TEST(LauncherMonthSwitch, ListsTheMonthsAroundTheCurrentOneAndWritesTheIni)
{
    LauncherEnv env(QDate(2025, 3, 1));
    const QDate current(2025, 3, 1);
    env.addInstitution(current, 1, QStringLiteral("岬野 太郎"));
    // Makes 2024/09 to 2025/10, one month more at either end than the dialog offers. Around
    // 2025/03 it lists 2024/10 to 2025/09, which is twelve months; without the damaged 2024/12 and
    // without 2025/01, where institution 1 is unknown, ten remain.
    for (int k = -6; k <= 7; ++k) {
        const QDate month = current.addMonths(k);
        if (k == 0)
            continue;
        if (month == QDate(2024, 12, 1)) {
            writeGarbageMonth(env, QStringLiteral("202412")); // damaged: skipped without a crash
            continue;
        }
        env.install->addMonth(month);
        if (month != QDate(2025, 1, 1)) // this month does not know institution 1
            env.addInstitution(month, 1, QStringLiteral("岬野 太郎"));
    }

    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->latestMonthFolder, QStringLiteral("202510"));
    // The window takes over the result with its open work database; r is not to be used after
    // this.
    MainMenuWindow window(std::move(*r));

    QStringList shownLabels;
    QString preselected;
    bool dialogSeen = false;
    // The click below opens a modal dialog and returns only when it closes. The timer is therefore
    // set beforehand and fires inside the dialog's own event loop, where it makes the choice and
    // closes it. If another widget is active, dialogSeen stays false and the test stops at the
    // ASSERT.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<MonthSwitchDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogSeen = true;
        auto *box = dialog->findChild<QComboBox *>(QStringLiteral("月度名"));
        shownLabels = comboItems(box);
        preselected = box->currentText();
        box->setCurrentIndex(0); // the latest month offered, 2025/09
        dialog->decide();
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Cmd_メインメニュー_6")), Qt::LeftButton);
    ASSERT_TRUE(dialogSeen);
    const QStringList expected = {
        QStringLiteral("07年 　9月分"), QStringLiteral("07年 　8月分"), QStringLiteral("07年 　7月分"),
        QStringLiteral("07年 　6月分"), QStringLiteral("07年 　5月分"), QStringLiteral("07年 　4月分"),
        QStringLiteral("07年 　3月分"), QStringLiteral("07年 　2月分"), QStringLiteral("06年 11月分"),
        QStringLiteral("06年 10月分"),
    };
    EXPECT_EQ(shownLabels, expected);
    EXPECT_EQ(preselected, QStringLiteral("07年 　3月分"));
    EXPECT_EQ(iniValue(env.install->envIniPath(), "DATASOURCE", "NAME"), QStringLiteral("202509"));
    EXPECT_EQ(window.state().currentMonthFolder, QStringLiteral("202509"));
    EXPECT_EQ(window.state().currentMonth, QStringLiteral("2025/09/01"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("見出"))->text(), QStringLiteral("ケルボラ [令和7年 9月分]"));
    QPushButton *rollover = window.findChild<QPushButton *>(QStringLiteral("Cmd_期末繰越"));
    // After a switch the caption has a space before the bracket, which the caption made by the
    // start-up does not have; the two expected texts cannot be exchanged.
    EXPECT_EQ(rollover->text(), QStringLiteral("期末繰越 （9月⇒10月）"));
    EXPECT_FALSE(rollover->isEnabled()); // 202510 is the latest
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("施術者名"))->text(), QStringLiteral("（施術者） 岬野 太郎"));
    EXPECT_TRUE(env.messageTexts().isEmpty()) << qPrintable(env.messageTexts().join(u'|'));

    // Nothing chosen, and Cancel: nothing changes.
    {
        // Made directly and never executed, so decide() can be called without a timer.
        MonthSwitchDialog dialog(window.state(), window.workDb(), &window);
        dialog.findChild<QComboBox *>(QStringLiteral("月度名"))->setCurrentIndex(-1);
        dialog.decide();
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[月度]を選択してください。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("月度 不正"));
        dialog.reject();
    }
    EXPECT_EQ(iniValue(env.install->envIniPath(), "DATASOURCE", "NAME"), QStringLiteral("202509"));
}

// The opposite of the switch above: the launcher starts in 202503 with 202504 as the latest
// folder, so the rollover is off at first and has to come on once the latest month is chosen.
TEST(LauncherMonthSwitch, SwitchingToTheLatestMonthEnablesTheRollover)
{
    LauncherEnv env(QDate(2025, 3, 1));
    env.addInstitution(QDate(2025, 3, 1), 1, QStringLiteral("岬野 太郎"));
    env.install->addMonth(QDate(2025, 4, 1));
    env.addInstitution(QDate(2025, 4, 1), 1, QStringLiteral("岬野 太郎"));
    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    MainMenuWindow window(std::move(*r));
    QPushButton *rollover = window.findChild<QPushButton *>(QStringLiteral("Cmd_期末繰越"));
    EXPECT_FALSE(rollover->isEnabled());
    MonthSwitchDialog dialog(window.state(), window.workDb(), &window);
    auto *box = dialog.findChild<QComboBox *>(QStringLiteral("月度名"));
    ASSERT_EQ(comboItems(box), QStringList({QStringLiteral("07年 　4月分"), QStringLiteral("07年 　3月分")}));
    box->setCurrentIndex(0);
    dialog.decide();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    // The menu button did not open this dialog, so the test passes the month on to the window
    // itself. decide() has already put the chosen month into the state it is read from.
    window.applyMonthSwitch(window.state().month());
    EXPECT_TRUE(rollover->isEnabled());
}

// Twelve institutions show that the list is sorted by number. Sorted as text, 10, 11 and 12 would
// come before 2 and the last entry would be 施術者9 instead of 十二 次郎.
TEST(LauncherPractitionerSwitch, ListsEveryInstitutionAndWritesTheChosenId)
{
    LauncherEnv env(QDate(2025, 3, 1));
    for (int id = 1; id <= 12; ++id)
        env.addInstitution(QDate(2025, 3, 1), id, id == 12 ? QStringLiteral("十二 次郎") : QStringLiteral("施術者%1").arg(id));
    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    MainMenuWindow window(std::move(*r));

    bool dialogSeen = false;
    QStringList names;
    QString preselected;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<PractitionerDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        dialogSeen = true;
        auto *box = dialog->findChild<QComboBox *>(QStringLiteral("施術者名"));
        names = comboItems(box);
        preselected = box->currentText();
        box->setCurrentIndex(11);
        // Choosing a name by its index has to move the box with the IDs along: index 11 is
        // institution 12.
        EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("機関ID"))->currentText(), QStringLiteral("12"));
        dialog->decide();
    });
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("Cmd_メインメニュー_5")), Qt::LeftButton);
    ASSERT_TRUE(dialogSeen);
    ASSERT_EQ(names.size(), 12);
    EXPECT_EQ(names.first(), QStringLiteral("施術者1"));
    EXPECT_EQ(names.last(), QStringLiteral("十二 次郎"));
    EXPECT_EQ(preselected, QStringLiteral("施術者1"));
    EXPECT_EQ(iniValue(env.install->envIniPath(), "PERSON", "NO"), QStringLiteral("12"));
    EXPECT_EQ(window.state().currentInstitutionId, QStringLiteral("12"));
    EXPECT_EQ(window.findChild<QLabel *>(QStringLiteral("施術者名"))->text(), QStringLiteral("（施術者） 十二 次郎"));

    // Cancel writes nothing.
    {
        PractitionerDialog dialog(window.state(), window.practitionerLabel(), &window);
        // The name preselected is the one in the label handed in, here that of the institution
        // just chosen.
        EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("施術者名"))->currentText(), QStringLiteral("十二 次郎"));
        dialog.findChild<QComboBox *>(QStringLiteral("施術者名"))->setCurrentIndex(0);
        dialog.reject();
    }
    EXPECT_EQ(iniValue(env.install->envIniPath(), "PERSON", "NO"), QStringLiteral("12"));
    // With the warning label nothing is preselected, and deciding asks for a choice.
    {
        // The state still holds institution 12; only the label differs from the dialog above, so
        // it is the label that decides the preselection.
        PractitionerDialog dialog(window.state(), QStringLiteral("（施術者）？？施術者を設定してください。"), &window);
        EXPECT_EQ(dialog.findChild<QComboBox *>(QStringLiteral("施術者名"))->currentIndex(), -1);
        dialog.decide();
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[施術者]を選択してください。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("施術者 不正"));
        // Without a choice decide() does not accept the dialog, and the result keeps its initial
        // 0.
        EXPECT_EQ(dialog.result(), 0);
    }
}

// With 2025/03 as the current month, only months more than five years back are offered: 2020/02 is
// listed, 2020/03 is not.
TEST(LauncherDeleteMonths, OldMonthsGoToTheTrashAndTheCountIsTrue)
{
    LauncherEnv env(QDate(2025, 3, 1));
    for (const QDate &m : {QDate(2019, 3, 1), QDate(2019, 12, 1), QDate(2020, 1, 1), QDate(2020, 2, 1), QDate(2020, 3, 1)})
        env.install->addMonth(m);
    // Neither this folder, whose name is no month, nor 201801, whose database does not open, may
    // appear in the list.
    QDir(env.install->dataFolder()).mkdir(QStringLiteral("backup"));
    writeGarbageMonth(env, QStringLiteral("201801"));

    LauncherState state = env.state();
    Database work = env.install->openWork();

    // Nothing chosen; then Cancel on the question.
    {
        DeleteMonthDialog dialog(state, work);
        auto *box = dialog.findChild<QComboBox *>(QStringLiteral("月度名"));
        // Oldest first, unlike the month switch. March 2019 still belongs to 平成31年, as 令和 began in
        // May of that year.
        EXPECT_EQ(comboItems(box), QStringList({QStringLiteral("平成31年 　3月"), QStringLiteral("令和1年 12月"),
                                                QStringLiteral("令和2年 　1月"), QStringLiteral("令和2年 　2月")}));
        EXPECT_EQ(box->currentIndex(), -1);
        dialog.deleteChosen();
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("[削除月度]を選択してください。"));
        box->setCurrentIndex(0);
        // The answer has to be queued before the call, since deleteChosen() asks its question and
        // goes on with the answer at once.
        MessageService::queueAnswer(MsgResult::Cancel);
        dialog.deleteChosen();
        EXPECT_EQ(MessageService::lastShown().text,
                  QStringLiteral("[平成31年 　3月] 以前の月度データを削除します。\r\n削除してもよろしいですか?"));
        EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
    }

    // The third-oldest month: it and the two older ones go, each its listed folder.
    {
        DeleteMonthDialog dialog(state, work);
        // Index 2 is 2020/01, so 2019/03 and 2019/12 go with it. 201801 is older still but was not
        // listed, and no request may name it.
        dialog.findChild<QComboBox *>(QStringLiteral("月度名"))->setCurrentIndex(2);
        MessageService::queueAnswer(MsgResult::Ok);
        dialog.deleteChosen();
        QStringList moved;
        for (const ProcessRequest &r : ProcessRecorder::requests()) {
            EXPECT_EQ(r.action, ProcessAction::MoveToTrash);
            moved.append(r.target);
        }
        const QString data = QDir(env.install->dataFolder()).absolutePath();
        EXPECT_EQ(moved, QStringList({data + QStringLiteral("/201903"), data + QStringLiteral("/201912"),
                                      data + QStringLiteral("/202001")}));
        EXPECT_EQ(MessageService::lastShown().text, QStringLiteral("3件の月度データが削除されました。"));
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("月度データ削除 完了"));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }

    // A folder that cannot be moved is not counted, and the user learns why.
    {
        // The function takes the place of the move to the trash. It refuses 201912 and gives a
        // reason, which has to turn up in the closing box.
        DeleteMonthDialog dialog(state, work, nullptr, [](const QString &path, QString *error) {
            if (path.endsWith(QStringLiteral("201912"))) {
                *error = QStringLiteral("ごみ箱がありません");
                return false;
            }
            return true;
        });
        // The moves above were only recorded, so all four months are still listed, and index 3
        // takes them all. One fails and the two after it are still tried, which makes 3 moved and
        // 1 not.
        dialog.findChild<QComboBox *>(QStringLiteral("月度名"))->setCurrentIndex(3);
        MessageService::queueAnswer(MsgResult::Ok);
        dialog.deleteChosen();
        const QString text = MessageService::lastShown().text;
        EXPECT_TRUE(text.startsWith(QStringLiteral("3件の月度データが削除されました。"))) << qPrintable(text);
        EXPECT_TRUE(text.contains(QStringLiteral("1件の月度データは「ごみ箱」に移動できなかった")));
        EXPECT_TRUE(text.contains(QStringLiteral("ごみ箱がありません")));
    }
}

TEST(LauncherDeleteMonths, NoTrashMeansNothingIsDeleted)
{
    LauncherEnv env(QDate(2025, 3, 1));
    env.install->addMonth(QDate(2020, 2, 1));
    // Has the recorder answer the requests with a failure and this reason, as on a system without
    // a trash.
    ProcessRecorder::setRecording(true, false, QStringLiteral("ごみ箱を使用できません"));
    LauncherState state = env.state();
    Database work = env.install->openWork();
    DeleteMonthDialog dialog(state, work);
    dialog.findChild<QComboBox *>(QStringLiteral("月度名"))->setCurrentIndex(0);
    MessageService::queueAnswer(MsgResult::Ok);
    dialog.deleteChosen();
    EXPECT_TRUE(MessageService::lastShown().text.startsWith(QStringLiteral("0件の月度データが削除されました。")));
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("ごみ箱を使用できません")));
    // The folder has to be there still: a failed move must not turn into a plain deletion.
    EXPECT_TRUE(QDir(env.install->monthFolder(QDate(2020, 2, 1))).exists());
}

#include "launcher/mainwindow.h"
#include "launcher/masterwindow.h"
#include "common/programstart.h"
#include "common/programs.h"

#include "launcher/tests/launchertestenv.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"
#include "testsupport/layoutcheck.h"
#include "testsupport/programonthread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kb;
using namespace kb::launcher;
using kb::test::LauncherEnv;

namespace {

const QStringList SystemPrograms = {
    QStringLiteral("E_受療者票"),       QStringLiteral("R_一括出力"),       QStringLiteral("R_月計帳"),
    QStringLiteral("Z_書式切替"),       QStringLiteral("E_来院暦"),         QStringLiteral("M_施設届出"),
    QStringLiteral("M_主治者"),         QStringLiteral("M_単価表（出張）"), QStringLiteral("M_単価表（手技）"),
    QStringLiteral("M_単価表（刺針）"), QStringLiteral("R_印字位置"),       QStringLiteral("M_受療者複写"),
    QStringLiteral("Z_期末繰越"),
};

struct MenuFixture
{
    LauncherEnv env;
    WindowRegistry registry;
    std::unique_ptr<MainMenuWindow> window;

    MenuFixture()
    {
        env.addInstitution(env.install->month(), 1, QStringLiteral("岬野 太郎"));
        for (const QString &name : SystemPrograms) {
            QFile exe(env.install->exeFolder() + QStringLiteral("/") + name);
            exe.open(QIODevice::WriteOnly);
        }
        std::optional<StartupResult> r = kb::test::startLauncher(registry);
        if (!r)
            return;
        window = std::make_unique<MainMenuWindow>(std::move(*r));
        // As the launcher's start takes it.
        takeProgramWindow(window.get(), &registry, TitleBarClose::Closes);
    }

    QPushButton *button(const QString &name, QWidget *in = nullptr) const
    {
        return (in ? in : window.get())->findChild<QPushButton *>(name);
    }

    QString lastStarted() const
    {
        const QList<ProcessRequest> requests = ProcessRecorder::requests();
        return requests.isEmpty() ? QString() : requests.last().target;
    }

    QString exe(const QString &name) const { return programPath(env.install->root(), name); }
};

} // namespace

TEST(LauncherMenu, WindowShowsTitleAndLabels)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    EXPECT_EQ(f.window->objectName(), QStringLiteral("MEIN_Frm"));
    EXPECT_EQ(f.window->windowTitle(), QStringLiteral("ケルボラ"));
    EXPECT_EQ(f.window->findChild<QLabel *>(QStringLiteral("見出"))->text(), QStringLiteral("ケルボラ [令和7年 3月分]"));
    EXPECT_EQ(f.window->findChild<QLabel *>(QStringLiteral("施術者名"))->text(), QStringLiteral("（施術者） 岬野 太郎"));
    EXPECT_EQ(f.window->findChild<QLabel *>(QStringLiteral("Ver番号"))->text(), QStringLiteral("岬野版 Ver.250501"));
    // 558×642 is the whole window; its controls need more than that less a desktop frame.
    EXPECT_EQ(f.window->size(), QSize(558, 624));
    EXPECT_EQ(f.button(QStringLiteral("Cmd_期末繰越"))->text(), QStringLiteral("期末繰越（3月⇒4月）"));
    EXPECT_EQ(f.button(QStringLiteral("Cmd_メインメニュー_10"))->text(),
              QStringLiteral(" 同意期間期限切れリスト　満65・70・75歳到達者リスト"));
    EXPECT_EQ(f.button(QStringLiteral("Cmd_メインメニュー_0"))->size(), QSize(244, 43));
}

TEST(LauncherMenu, EveryProgramButtonStartsItsProgram)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    const struct
    {
        int index;
        const char *program;
    } mainCases[] = {{0, "E_受療者票"}, {1, "R_一括出力"}, {2, "R_月計帳"}, {7, "Z_書式切替"}, {9, "E_来院暦"}};
    for (const auto &c : mainCases) {
        ProcessRecorder::clear();
        QPushButton *b = f.button(QStringLiteral("Cmd_メインメニュー_%1").arg(c.index));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(f.lastStarted(), f.exe(QString::fromUtf8(c.program))) << c.index;
        EXPECT_FALSE(b->isChecked()) << c.index;
    }
    // Enter presses a button as a click does; a second start is the program's own business.
    ProcessRecorder::clear();
    QPushButton *sheet = f.button(QStringLiteral("Cmd_メインメニュー_0"));
    QTest::keyClick(sheet, Qt::Key_Return);
    QTest::keyClick(sheet, Qt::Key_Return);
    EXPECT_EQ(ProcessRecorder::requests().size(), 2);

    f.window->showMasterMenu();
    MasterMenuWindow *master = f.window->masterMenu();
    ASSERT_TRUE(master);
    const struct
    {
        int index;
        const char *program;
    } masterCases[] = {{0, "M_施設届出"},       {5, "M_主治者"},   {6, "M_単価表（出張）"},
                       {7, "M_単価表（手技）"}, {8, "M_単価表（刺針）"}, {10, "R_印字位置"},
                       {12, "M_受療者複写"}};
    for (const auto &c : masterCases) {
        ProcessRecorder::clear();
        QPushButton *b = f.button(QStringLiteral("Cmd_マスタ業務_%1").arg(c.index), master);
        ASSERT_TRUE(b) << c.index;
        b->setChecked(true); // a value set from code acts as a click
        EXPECT_EQ(f.lastStarted(), f.exe(QString::fromUtf8(c.program))) << c.index;
        EXPECT_FALSE(b->isChecked());
    }
    EXPECT_EQ(f.button(QStringLiteral("Cmd_マスタ業務_9"), master), nullptr);
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST(LauncherMenu, MissingAndOutsideProgramsAreReported)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    ASSERT_TRUE(QFile::remove(f.exe(QStringLiteral("R_月計帳"))));
    QTest::mouseClick(f.button(QStringLiteral("Cmd_メインメニュー_2")), Qt::LeftButton);
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("R_月計帳")));
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("インストールされていません")));

    for (int index : {3, 8}) {
        MessageService::clearShown();
        QTest::mouseClick(f.button(QStringLiteral("Cmd_メインメニュー_%1").arg(index)), Qt::LeftButton);
        EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("ケルボラに含まれないプログラム")));
        EXPECT_FALSE(f.button(QStringLiteral("Cmd_メインメニュー_%1").arg(index))->isChecked());
    }
    // Put in place, a program outside this system starts like the others.
    QFile account(f.exe(mainMenuProgram(3)->fileName));
    ASSERT_TRUE(account.open(QIODevice::WriteOnly));
    account.close();
    QTest::mouseClick(f.button(QStringLiteral("Cmd_メインメニュー_3")), Qt::LeftButton);
    EXPECT_EQ(f.lastStarted(), f.exe(mainMenuProgram(3)->fileName));
}

TEST(LauncherMenu, MasterMenuReplacesTheMainMenu)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    f.window->show();
    QTest::mouseClick(f.button(QStringLiteral("Cmd_メインメニュー_4")), Qt::LeftButton);
    MasterMenuWindow *master = f.window->masterMenu();
    ASSERT_TRUE(master);
    EXPECT_TRUE(master->isVisible());
    EXPECT_FALSE(f.window->isVisible());
    EXPECT_EQ(master->windowTitle(), QStringLiteral("基本業務"));
    master->close();
    EXPECT_TRUE(f.window->isVisible());
}

TEST(LauncherMenu, ManualRemoteSupportAndRollover)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    // No manual file: the box separates its sentences with a carriage return alone and names
    // the file it looked for.
    QFile manual(f.env.install->exeFolder() + QStringLiteral("/使用説明書.pdf"));
    QTest::mouseClick(f.button(QStringLiteral("Cmd_使用説明書印刷")), Qt::LeftButton);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("使用説明書を開くことができません。\r説明書ファイルを確認してください。\r（%1）")
                  .arg(QDir::toNativeSeparators(QFileInfo(manual).absoluteFilePath())));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    MessageService::clearShown();
    QTest::mouseClick(f.button(QStringLiteral("Cmd_使用説明書印刷")), Qt::LeftButton);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_TRUE(f.lastStarted().endsWith(QStringLiteral("/Exe/使用説明書.pdf")));

    ProcessRecorder::clear();
    MessageService::queueAnswer(MsgResult::No);
    QTest::mouseClick(f.button(QStringLiteral("Cmd_リモート")), Qt::LeftButton);
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
    MessageService::queueAnswer(MsgResult::Yes);
    QTest::mouseClick(f.button(QStringLiteral("Cmd_リモート")), Qt::LeftButton);
    EXPECT_TRUE(f.lastStarted().endsWith(QStringLiteral("/davelmina/remote_support.html")));

    // The roll-over: Cancel does nothing; OK starts the roll-over program and ends the menu.
    QPushButton *rollover = f.button(QStringLiteral("Cmd_期末繰越"));
    ASSERT_TRUE(rollover->isEnabled());
    ProcessRecorder::clear();
    MessageService::queueAnswer(MsgResult::Cancel);
    QTest::mouseClick(rollover, Qt::LeftButton);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("[期末繰越]を実行するとメニューは終了されます。\r\n実行してもよろしいですか？"));
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
    EXPECT_FALSE(rollover->isChecked());
    QSignalSpy ended(f.window.get(), &MainMenuWindow::ended);
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::mouseClick(rollover, Qt::LeftButton);
    EXPECT_EQ(f.lastStarted(), f.exe(QStringLiteral("Z_期末繰越")));
    // The menu closes once the command that handed over is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000));
}

TEST(LauncherMenu, SystemRestoreAsksThenHandsOverOrStays)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    f.window->show();
    QTest::mouseClick(f.button(QStringLiteral("Cmd_メインメニュー_4")), Qt::LeftButton);
    MasterMenuWindow *master = f.window->masterMenu();
    ASSERT_TRUE(master);
    QPushButton *restore = f.button(QStringLiteral("Cmd_システム復元"), master);
    ASSERT_TRUE(restore);

    // Cancel: nothing is started and the menu stays.
    ProcessRecorder::clear();
    MessageService::queueAnswer(MsgResult::Cancel);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("[システム復元]を実行するとメニューは終了されます。\r\n実行してもよろしいですか?"));
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
    EXPECT_TRUE(master->isVisible());

    // OK without the restore program installed: the user is told and the menu stays usable.
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("ケルボラに含まれないプログラム")));
    EXPECT_TRUE(f.lastStarted().isEmpty());
    EXPECT_TRUE(master->isVisible());

    // OK with the program present: it is started and the launcher ends.
    QFile exe(f.exe(QStringLiteral("X_システム復元")));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    QSignalSpy ended(f.window.get(), &MainMenuWindow::ended);
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_EQ(f.lastStarted(), f.exe(QStringLiteral("X_システム復元")));
    EXPECT_EQ(ended.count(), 1);
}

// Every hand-over button checks its program before it asks the running
// programs to quit: a missing program leaves their unsaved edits alone.
TEST(LauncherMenu, HandOverToAMissingProgramClosesNothing)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    QFile::remove(f.exe(QStringLiteral("Z_期末繰越")));
    f.window->show();
    // A sheet program with edits on screen, which ends on the request.
    test::ProgramOnThread sheet(f.env.install->root(), QStringLiteral("受療者票"));
    ASSERT_TRUE(sheet.isAnnounced());

    QTest::mouseClick(f.button(QStringLiteral("Cmd_メインメニュー_4")), Qt::LeftButton);
    MasterMenuWindow *master = f.window->masterMenu();
    ASSERT_TRUE(master);
    QPushButton *restore = f.button(QStringLiteral("Cmd_システム復元"), master);
    MessageService::clearShown();
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::mouseClick(restore, Qt::LeftButton);
    EXPECT_TRUE(MessageService::lastShown().text.contains(QStringLiteral("［X_システム復元］が置かれていない")));
    EXPECT_TRUE(master->isVisible());
    master->close();

    QPushButton *rollover = f.button(QStringLiteral("Cmd_期末繰越"));
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::mouseClick(rollover, Qt::LeftButton);
    EXPECT_EQ(MessageService::lastShown().text,
              QStringLiteral("プログラム［Z_期末繰越］がインストールされていません。\r\nExeフォルダを確認してください。"));
    EXPECT_TRUE(f.window->isVisible());
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());
    QTest::qWait(100); // a request sent would have arrived by now
    EXPECT_EQ(sheet.quits(), 0);

    // With the program present the same button asks the running programs to quit.
    QFile exe(f.exe(QStringLiteral("Z_期末繰越")));
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.close();
    MessageService::queueAnswer(MsgResult::Ok);
    QTest::mouseClick(rollover, Qt::LeftButton);
    EXPECT_EQ(f.lastStarted(), f.exe(QStringLiteral("Z_期末繰越")));
    EXPECT_EQ(sheet.quits(), 1);
}

TEST(LauncherMenu, DisabledRolloverCannotBePressed)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    f.env.install->addMonth(QDate(2025, 4, 1));
    // A launcher started on an earlier month than the latest.
    f.window.reset();
    f.registry.withdraw();
    WindowRegistry registry;
    std::optional<StartupResult> r = kb::test::startLauncher(registry);
    ASSERT_TRUE(r);
    MainMenuWindow window(std::move(*r));
    QPushButton *rollover = window.findChild<QPushButton *>(QStringLiteral("Cmd_期末繰越"));
    EXPECT_FALSE(rollover->isEnabled());
    QTest::mouseClick(rollover, Qt::LeftButton);
    QTest::keyClick(rollover, Qt::Key_Return);
    EXPECT_TRUE(MessageService::shown().isEmpty());
    EXPECT_TRUE(ProcessRecorder::requests().isEmpty());

    // It also looks disabled: its caption loses the roll-over red until it is enabled.
    const auto redPixels = [rollover] {
        const QImage image = rollover->grab().toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == QColor(0xC0, 0x00, 0x00) ? 1 : 0;
        return count;
    };
    window.show();
    EXPECT_EQ(redPixels(), 0);
    rollover->setEnabled(true);
    EXPECT_GT(redPixels(), 0);
}

TEST(LauncherMenu, QuitRequestClosesARunningProgramByCaption)
{
    LauncherEnv env;
    const QString folder = env.install->root();
    // With nothing running the routine finds nothing and returns.
    EXPECT_TRUE(CloseSubPrograms(folder));

    // The program ends: the launcher waits for that.
    test::ProgramOnThread sheet(folder, QStringLiteral("受療者票"));
    ASSERT_TRUE(sheet.isAnnounced());

    QWidget other;
    WindowRegistry otherRegistry; // a program of another installation is left alone
    ASSERT_TRUE(otherRegistry.announce(folder + QStringLiteral("-other"), QStringLiteral("集計表")));
    QSignalSpy otherQuit(&otherRegistry, &WindowRegistry::quitRequested);

    EXPECT_TRUE(CloseSubPrograms(folder)); // once it has ended
    EXPECT_EQ(sheet.quits(), 1);
    QTest::qWait(100);
    EXPECT_EQ(otherQuit.count(), 0);
}

// The box that names the programs left running after the launcher's wait,
// shown with all twenty captions: each stands whole on a line of its own
// (they ran on, joined by 「、」, and the box broke 単価表（出張） after 単価),
// between the first line and what to do, and the box lies on the screen.
TEST(LauncherMenu, ProgramsLeftRunningAreNamedWholeALine)
{
    const bool wasScripted = MessageService::isScripted();
    MessageService::setScripted(false);
    const QStringList captions = subProgramCaptions();
    QString text;
    QStringList faults;
    QStringList brokenNames;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box";
            return;
        }
        text = box->text();
        faults = test::layoutFaults(box);
        // The label's lines as it breaks them: word wrap in its width.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!label) {
            ADD_FAILURE() << "no label in the box";
            box->done(0);
            return;
        }
        QString shown = label->text();
        shown.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(label->contentsRect().width());
        layout.endLayout();
        for (const QString &caption : captions) {
            const qsizetype at = shown.indexOf(QStringLiteral("・") + caption);
            if (at < 0 || layout.lineForTextPosition(int(at)).lineNumber()
                              != layout.lineForTextPosition(int(at + caption.size())).lineNumber())
                brokenNames.append(caption);
        }
        box->done(0);
    });
    showStillRunning(captions, QStringLiteral("それぞれのプログラムを閉じてください。"), QStringLiteral("終了エラー"));
    MessageService::setScripted(wasScripted);

    EXPECT_EQ(text.toStdString(), (QStringLiteral("次のプログラムが終了していません。\r\n・")
                                   + captions.join(QStringLiteral("\r\n・"))
                                   + QStringLiteral("\r\nそれぞれのプログラムを閉じてください。"))
                                      .toStdString());
    EXPECT_TRUE(brokenNames.isEmpty()) << "broken across lines: " << qPrintable(brokenNames.join(u' '));
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
}

TEST(LauncherMenu, ClosingTheMainWindowAsksTheProgramsToQuit)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    test::ProgramOnThread tally(f.env.install->root(), QStringLiteral("集計表")); // ends on the request
    ASSERT_TRUE(tally.isAnnounced());
    QSignalSpy ended(f.window.get(), &MainMenuWindow::ended);
    f.window->show();
    QTest::mouseClick(f.button(QStringLiteral("Cmd_END")), Qt::LeftButton);
    // Once the command (the button's press) is over.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000));
    EXPECT_FALSE(f.window->workDb().isOpen());
    EXPECT_EQ(tally.quits(), 1);
}

TEST(LauncherMenu, UpdaterQuitRequestClosesTheLauncher)
{
    MenuFixture f;
    ASSERT_TRUE(f.window);
    f.window->show();
    f.window->showMasterMenu(); // the main window is hidden meanwhile
    QPointer<MasterMenuWindow> master = f.window->masterMenu();
    QSignalSpy ended(f.window.get(), &MainMenuWindow::ended);
    const QuitAndWait asked(f.env.install->root(), {QStringLiteral("ケルボラ")}, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() == 1; }, 5000));
    EXPECT_TRUE(!master || !master->isVisible());
    EXPECT_FALSE(f.window->isVisible());
}

/*
 * Drives the roll-over window through its start-up, its two buttons and its closing, against
 * installations made by RolloverEnv. A test prepares the files first, then builds a window on a
 * WindowRegistry and calls load(), which must succeed before a button is clicked. Results are read
 * from three places: the message boxes recorded by MessageService, the window's own widgets and
 * signals, and the files on disk. Where nothing may be written, a dataListing() taken beforehand
 * is compared with one taken afterwards, so a changed byte in a file shows as well as an added or
 * removed entry.
 */
#include "common/monthdb.h"
#include "platform/profileini.h"
#include "platform/windowregistry.h"
#include "rollover/mainwindow.h"
#include "rollover/tests/rolloverfixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

using namespace kb;
using kb::test::RolloverEnv;

namespace {

// A label that is not found yields a text no expectation uses, so the comparison fails with a
// readable value instead of a null pointer being followed.
QString labelText(QWidget &window, const char *name)
{
    auto *label = window.findChild<QLabel *>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// The ASSERT leaves this helper only, not the calling test: after a missing button the test is
// marked failed but runs on.
void click(QWidget &window, const char *name)
{
    auto *button = window.findChild<QPushButton *>(QString::fromUtf8(name));
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

// Call this before load(), as the tests do. As in click(), a failed write ends the helper and not
// its caller.
void setPrintFlag(RolloverEnv &env, const QString &value)
{
    ASSERT_TRUE(ini::writeProfileString(QStringLiteral("期末繰越"), QStringLiteral("PRINT"), value,
                                        env.install->marginIniPath()));
}

} // namespace

TEST(RolloverWindow, ShowsTheLatestMonthAmongMonthFoldersOnly)
{
    RolloverEnv env(QDate(2024, 5, 1));
    env.install->addMonth(QDate(2024, 3, 1));
    env.install->addMonth(QDate(2024, 4, 1));
    // Neither a named folder nor a staging folder left by a crash is a month.
    ASSERT_TRUE(QDir(env.install->dataFolder()).mkdir(QStringLiteral("backup")));
    // This name carries a later month than 202405, so taking it for a month folder would show up
    // in the labels below.
    ASSERT_TRUE(QDir(env.install->dataFolder()).mkdir(QStringLiteral(".rollover-202406")));

    WindowRegistry registry;
    rollover::MainWindow window(registry);
    window.show();
    ASSERT_TRUE(window.load());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("期末繰越"));
    EXPECT_EQ(window.objectName(), QStringLiteral("MEIN_Frm"));
    // 2024 is year 6 of the current era; the year is padded with a zero and the month with a
    // space.
    EXPECT_EQ(labelText(window, "更新元"), QStringLiteral("06年 5月分"));
    EXPECT_EQ(labelText(window, "更新先"), QStringLiteral("06年 6月分"));
    EXPECT_TRUE(window.findChild<QStatusBar *>(QStringLiteral("StatusBar"))->currentMessage().isEmpty());
    EXPECT_TRUE(MessageService::shown().isEmpty());
}

TEST(RolloverWindow, CancelLeavesEverythingAndTheExitEnds)
{
    RolloverEnv env(QDate(2024, 5, 1));
    const QStringList before = env.dataListing();
    WindowRegistry registry;
    rollover::MainWindow window(registry);
    QSignalSpy ended(&window, &rollover::MainWindow::ended);
    window.show();
    ASSERT_TRUE(window.load());

    // The answer has to be queued before the click, because the box is answered while the click is
    // being handled.
    MessageService::queueAnswer(MsgResult::Cancel);
    click(window, "Cmd_更新開始");
    EXPECT_EQ(env.messageTexts(), QStringList({QStringLiteral("期末繰越を開始しますが、よろしいですか？")}));
    EXPECT_EQ(MessageService::lastShown().buttons, MsgButtons::OkCancel);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(env.dataListing(), before);

    click(window, "Cmd_Esc");
    EXPECT_FALSE(window.isVisible());
    // The count covers the whole test, so it also shows that cancelling did not emit the signal.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(env.dataListing(), before);
}

TEST(RolloverWindow, SuccessEndsTheProgramAndLeavesTheEnvironmentIni)
{
    // Only "1" asks for the lists; the "2" case shows that a non-zero number is not enough.
    struct Case
    {
        QString print;
        bool lists;
    } cases[] = {{QStringLiteral("1"), true}, {QStringLiteral("0"), false}, {QStringLiteral("2"), false}};
    for (const Case &c : cases) {
        // A fresh installation per case is needed: a successful run adds June, and a second run on
        // the same data would start from there.
        RolloverEnv env(QDate(2024, 5, 1));
        setPrintFlag(env, c.print);
        const QString envIni = RolloverEnv::fileHash(env.install->envIniPath());
        WindowRegistry registry;
        rollover::MainWindow window(registry);
        QSignalSpy ended(&window, &rollover::MainWindow::ended);
        window.show();
        ASSERT_TRUE(window.load());
        click(window, "Cmd_更新開始"); // OK is the default answer; so is it for the lists' boxes

        // The installation has no patients, so each list reports that it has no data; these boxes
        // come between the confirmation and the completion message.
        QStringList expected = {QStringLiteral("期末繰越を開始しますが、よろしいですか？")};
        if (c.lists)
            expected << QStringLiteral("同意期間 期限切れデータはありません")
                     << QStringLiteral("満65歳、満70歳及び満75歳到達者データはありません");
        expected << QStringLiteral("期末繰越が完了しました。");
        EXPECT_EQ(env.messageTexts(), expected) << qPrintable(c.print);
        EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("期末繰越完了"));
        // The window closes once the command is over.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 5000));
        EXPECT_EQ(ended.count(), 1);
        EXPECT_EQ(RolloverEnv::fileHash(env.install->envIniPath()), envIni);
        Database db = env.install->openMonth(QDate(2024, 6, 1));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT [月度] FROM [M_管理]"))->toString(), QStringLiteral("2024-06-01"));
    }
}

TEST(RolloverWindow, MissingPrintKeyIsCreatedAsZeroAndNoListIsMade)
{
    RolloverEnv env(QDate(2024, 5, 1));
    // The key holds a text that is no flag. load() still succeeds, but reports the key and stores
    // 0 in its place.
    setPrintFlag(env, QStringLiteral("NG"));
    WindowRegistry registry;
    rollover::MainWindow window(registry);
    window.show();
    ASSERT_TRUE(window.load());
    EXPECT_EQ(env.messageTexts(), QStringList({QStringLiteral("INIファイル初期化に失敗しました。\r\n(期末繰越-PRINT)")}));
    QString value;
    // The default is empty, so "0" can only come from the file.
    ini::getProfileString(QStringLiteral("期末繰越"), QStringLiteral("PRINT"), QString(), value, 10,
                          env.install->marginIniPath());
    EXPECT_EQ(value, QStringLiteral("0"));
    // Drops the start-up message so that the next check sees just those caused by the click.
    MessageService::clearShown();
    click(window, "Cmd_更新開始");
    EXPECT_EQ(env.messageTexts(), QStringList({QStringLiteral("期末繰越を開始しますが、よろしいですか？"),
                                                 QStringLiteral("期末繰越が完了しました。")}));
}

TEST(RolloverWindow, SecondInstanceIsRefused)
{
    RolloverEnv env(QDate(2024, 5, 1));
    WindowRegistry first;
    // Stands in for a program already running from the same folder under the same name.
    ASSERT_TRUE(first.announce(appPaths().InstallFolder, QStringLiteral("期末繰越")));
    WindowRegistry registry;
    rollover::MainWindow window(registry);
    EXPECT_FALSE(window.load());
    EXPECT_EQ(env.messageTexts(), QStringList({QStringLiteral("『期末繰越』は既に開かれています。")}));
    EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("ロードエラー"));
    EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Exclamation);
    EXPECT_EQ(env.fatalExits, 0); // the program's start returns: main ends it
    EXPECT_FALSE(window.isVisible());
    // Refusing the second window must not withdraw the first one's announcement.
    EXPECT_TRUE(first.isAnnounced());
}

TEST(RolloverWindow, StartUpFailuresEndWithAMessageAndWriteNothing)
{
    enum class Fault { NoDataFolder, NoMonthFolder, WrongPassword, NotAMonth, NoControlRow, Damaged };
    for (Fault fault : {Fault::NoDataFolder, Fault::NoMonthFolder, Fault::WrongPassword, Fault::NotAMonth,
                        Fault::NoControlRow, Fault::Damaged}) {
        // The faults destroy parts of the installation, so each one gets its own.
        RolloverEnv env(QDate(2024, 5, 1));
        const QString month = env.install->monthFolder();
        switch (fault) {
        case Fault::NoDataFolder:
            ASSERT_TRUE(QDir(env.install->dataFolder()).removeRecursively());
            break;
        case Fault::NoMonthFolder:
            ASSERT_TRUE(QDir(month).removeRecursively());
            // Keeps Data/ from being empty: there is a folder, but none that is a month.
            ASSERT_TRUE(QDir(env.install->dataFolder()).mkdir(QStringLiteral("backup")));
            break;
        case Fault::WrongPassword: {
            // The connection lives only in this block, so it is gone before the listing is hashed
            // and the window opens the file.
            Database db = env.install->openMonth();
            db.rekey(QStringLiteral("another password"));
            break;
        }
        case Fault::NotAMonth:
            // Six digits like a real month folder, but there is no month 13.
            ASSERT_TRUE(QDir().rename(month, env.install->dataFolder() + QStringLiteral("/202413")));
            break;
        case Fault::NoControlRow: {
            Database db = env.install->openMonth();
            db.exec(QStringLiteral("DELETE FROM [M_管理]"));
            break;
        }
        case Fault::Damaged: {
            // A page of the schema in the middle of the file (page 90 of 1 KiB).
            QFile file(env.install->monthDbPath());
            // ReadWrite keeps the existing content, where WriteOnly would truncate the file.
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_GT(file.size(), 89 * 1024 + 64) << "the damage would extend the file";
            // Pages count from 1, so page 90 starts at 89 * 1024 = 91136. The file object closes
            // at the end of the block, which flushes the bytes before the listing.
            ASSERT_TRUE(file.seek(89 * 1024));
            ASSERT_EQ(file.write(QByteArray(64, '\x5a')), 64);
            break;
        }
        }
        // Taken after the fault was planted, so a difference can only come from the window.
        const QStringList before = env.dataListing();
        WindowRegistry registry;
        rollover::MainWindow window(registry);
        window.show();
        EXPECT_FALSE(window.load()) << int(fault);
        // An ASSERT, because the checks below read the last message and need one to exist.
        ASSERT_EQ(MessageService::shown().size(), 1) << int(fault);
        EXPECT_EQ(MessageService::lastShown().icon, MsgIcon::Critical) << int(fault);
        if (fault == Fault::NoControlRow) {
            EXPECT_EQ(MessageService::lastShown().text, controlRowFaultText(BracketStyle::Corner));
            EXPECT_EQ(MessageService::lastShown().title, QStringLiteral("管理マスタ 不正"));
        }
        if (fault == Fault::Damaged) {
            const QString text = MessageService::lastShown().text;
            EXPECT_TRUE(text.startsWith(QStringLiteral("月度データ（202405）を開くことができません。"))) << qPrintable(text);
            EXPECT_TRUE(text.contains(QStringLiteral("（%1）が壊れています。\r\nバックアップからファイルを戻してください。")
                                          .arg(QDir::toNativeSeparators(env.install->monthDbPath()))))
                << qPrintable(text);
        }
        // Unlike the refused second instance, which leaves this at 0, these failures go through
        // the fatal exit, once.
        EXPECT_EQ(env.fatalExits, 1) << int(fault);
        EXPECT_EQ(env.dataListing(), before) << int(fault);
    }
}

// A save while another program holds the month database: the user is told
// in Japanese to try again, the status line names no work once the save has
// failed, and the sheet on screen stays as it was entered.
#include "common/monthdb.h"
#include "platform/dbfailure.h"
#include "sheet/screen/tests/screenfixture.h"
#include "storedsheet/save/sheetchecks.h"

#include <QImage>
#include <QScreen>
#include <QStatusBar>

namespace kb::sheet {
namespace {

TEST(HeldMonth, SaveWhileAnotherProgramWritesKeepsTheEdits)
{
    test::ScreenEnv env;
    ASSERT_TRUE(env.start());
    MessageService::setResponder([](const MessageRequest &r) {
        return r.buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    });
    env.chooseMode(2);
    env.enterId(QStringLiteral("0001"));
    ASSERT_TRUE(env.window().editing());
    env.edit(QStringLiteral("患者名"))->setText(QStringLiteral("保留 花子"));

    Database other; // another program in the middle of writing the month
    other.open(env.month.path(), databasePassword());
    WriteTransaction write(other);
    other.exec(QStringLiteral("UPDATE [M_管理] SET [機関ID]=[機関ID]"));
    setBusyWaitLimit(300);
    MessageService::clearShown();
    // While it waits, the window says so over its status line, on the screen
    // too; the status line keeps the step's own text.
    auto *bar = env.control<QStatusBar>(QStringLiteral("StatusBar"));
    QString during;
    QString barDuring;
    QImage onScreen;
    QImage asItIs;
    setBusyWaitHook([&] {
        auto *notice = env.window().findChild<QWidget *>(QStringLiteral("BusyWaitNotice"));
        if (!during.isNull() || !notice)
            return;
        during = notice->accessibleName();
        barDuring = bar->currentMessage();
        const QRect area(notice->mapTo(&env.window(), QPoint(0, 0)), notice->size());
        onScreen = env.window().screen()->grabWindow(env.window().winId()).toImage().copy(area);
        asItIs = env.window().grab().toImage().copy(area);
    });
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    setBusyWaitHook({});
    setBusyWaitLimit(5000);
    EXPECT_TRUE(during.startsWith(QStringLiteral("※※　ほかのプログラムがデータ（"))) << qPrintable(during);
    EXPECT_TRUE(during.endsWith(QStringLiteral("を使い終わるのを待っています　※※"))) << qPrintable(during);
    EXPECT_EQ(barDuring, stageStatusText(5)); // 「※※　来院暦チェック中  ※※」
    EXPECT_TRUE(onScreen.convertToFormat(QImage::Format_RGB32) == asItIs.convertToFormat(QImage::Format_RGB32));

    const QString text = MessageService::lastShown().text;
    EXPECT_TRUE(text.contains(QStringLiteral("ほかのプログラムがデータ（"))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("しばらく待ってから、もう一度実行してください。"))) << qPrintable(text);
    // The wait's notice is gone, and the failed save names no work under way.
    EXPECT_EQ(env.window().findChild<QWidget *>(QStringLiteral("BusyWaitNotice")), nullptr);
    EXPECT_EQ(bar->currentMessage(), QString());
    EXPECT_TRUE(env.window().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("保留 花子"));

    // Once the other program is done, the same F12 saves what was kept.
    write.commit();
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    EXPECT_FALSE(env.window().editing()) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [患者ID]='0001' AND [患者名]='保留 花子'")), 1);
}

} // namespace
} // namespace kb::sheet

// A save while another program holds the month database: the user is told
// in Japanese to try again, and the sheet on screen stays as it was entered.
#include "common/monthdb.h"
#include "platform/dbfailure.h"
#include "sheet/screen/tests/screenfixture.h"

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
    // While it waits, the window's status bar says so, on the screen too.
    auto *bar = env.control<QStatusBar>(QStringLiteral("StatusBar"));
    QString during;
    QImage barOnScreen;
    QImage barAsItIs;
    setBusyWaitHook([&] {
        if (!during.isNull())
            return;
        during = bar->currentMessage();
        const QRect area(bar->mapTo(&env.window(), QPoint(0, 0)), bar->size());
        barOnScreen = env.window().screen()->grabWindow(env.window().winId()).toImage().copy(area);
        barAsItIs = bar->grab().toImage();
    });
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    setBusyWaitHook({});
    setBusyWaitLimit(5000);
    EXPECT_EQ(during, busyWaitText(env.month.path()));
    EXPECT_TRUE(barOnScreen.convertToFormat(QImage::Format_RGB32) == barAsItIs.convertToFormat(QImage::Format_RGB32));

    const QString text = MessageService::lastShown().text;
    EXPECT_TRUE(text.contains(QStringLiteral("ほかのプログラムがデータ（"))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("しばらく待ってから、もう一度実行してください。"))) << qPrintable(text);
    // The failing step's own text is back in place of the wait's.
    EXPECT_NE(bar->currentMessage(), during);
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

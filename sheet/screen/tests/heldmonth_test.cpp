// A save while another program holds the month database: the user is told
// in Japanese to try again, and the sheet on screen stays as it was entered.
#include "common/monthdb.h"
#include "platform/dbfailure.h"
#include "sheet/screen/tests/screenfixture.h"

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
    other.execScript(QStringLiteral("BEGIN EXCLUSIVE"));
    setBusyWaitLimit(50);
    MessageService::clearShown();
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    setBusyWaitLimit(5000);

    const QString text = MessageService::lastShown().text;
    EXPECT_TRUE(text.contains(QStringLiteral("ほかのプログラムがデータ（"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("しばらく待ってから、もう一度実行してください。")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("database is locked"))) << qPrintable(text);
    EXPECT_TRUE(env.window().editing());
    EXPECT_EQ(env.edit(QStringLiteral("患者名"))->text(), QStringLiteral("保留 花子"));

    // Once the other program is done, the same F12 saves what was kept.
    other.execScript(QStringLiteral("COMMIT"));
    env.key(QStringLiteral("患者名"), Qt::Key_F12);
    EXPECT_FALSE(env.window().editing()) << qPrintable(MessageService::lastShown().text);
    EXPECT_EQ(env.count(QStringLiteral("SELECT COUNT(*) FROM [E_受療者票] WHERE [患者ID]='0001' AND [患者名]='保留 花子'")), 1);
}

} // namespace
} // namespace kb::sheet

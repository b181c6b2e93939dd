#include "common/apppaths.h"
#include "common/programstart.h"
#include "platform/messageservice.h"
#include "platform/windowregistry.h"

#include <QApplication>
#include <QDir>
#include <QScopeGuard>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using kb::MessageService;

// A second copy is refused in a box above the running copy's windows: the
// updater's window stays above every other, and a box under it would be
// hidden.
TEST(SingleCopyTest, TheRefusalOfASecondCopyStandsAboveTheRunningCopysWindows)
{
    static int argc = 1;
    static char name[] = "programstart_test";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        kb::makeWindowApplication(argc, argv).release();
    MessageService::reset();
    MessageService::setScripted(true);
    const QString folder = QDir::tempPath() + "/kerbora-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/";
    // The installation as a program finds it: the refusal reads it first.
    const QByteArray saved = qgetenv("KERBORA_APPLICATION_PATH");
    qputenv("KERBORA_APPLICATION_PATH", folder.toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("KERBORA_APPLICATION_PATH", saved); });
    kb::WindowRegistry running;
    ASSERT_TRUE(running.announce(folder, "ケルボラ更新"));

    kb::WindowRegistry second;
    EXPECT_FALSE(kb::announceSingleInstance(second, {"ケルボラ更新", "ケルボラ 更新プログラムは、既に開かれています。"}));
    ASSERT_EQ(MessageService::shown().size(), 1);
    const kb::MessageRequest box = MessageService::lastShown();
    EXPECT_EQ(box.text, "ケルボラ 更新プログラムは、既に開かれています。");
    EXPECT_EQ(box.title, "ロードエラー");
    EXPECT_EQ(box.icon, kb::MsgIcon::Exclamation);
    EXPECT_TRUE(box.onTop);
    EXPECT_TRUE(running.isAnnounced());
    MessageService::reset();
}

} // namespace

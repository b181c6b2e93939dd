/*
 * Checks that runPickDialog() returns the key set while its dialog ran, without surrounding
 * spaces, and an empty string after a cancel or for no dialog.
 */
#include "common/pickedkey.h"
#include "common/programstart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace kb {
namespace {

QApplication &app()
{
    // These are static because QApplication refers to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "pickedkey_test";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = qApp ? nullptr : kb::makeWindowApplication(argc, argv).release();
    Q_UNUSED(instance);
    return *static_cast<QApplication *>(QCoreApplication::instance());
}

TEST(PickedKey, OnlyAPickReachesTheCaller)
{
    app();
    PickedKey() = QStringLiteral("stale");
    auto *picking = new QDialog;
    picking->setAttribute(Qt::WA_DeleteOnClose);
    // Queued first, since runPickDialog() blocks until the dialog closes.
    QTimer::singleShot(0, picking, [picking] {
        setPickedKey(QStringLiteral(" 0012 "));
        picking->close();
    });
    EXPECT_EQ(runPickDialog(picking), QStringLiteral("0012"));

    QDialog cancelling;
    QTimer::singleShot(0, &cancelling, [&cancelling] { cancelling.reject(); });
    EXPECT_EQ(runPickDialog(&cancelling), QString());
    EXPECT_EQ(runPickDialog(nullptr), QString());
}

} // namespace
} // namespace kb

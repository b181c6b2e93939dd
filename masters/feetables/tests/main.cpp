// The fee-table windows need a QApplication.
#include "platform/paintcache.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // A platform already set in the environment wins; the default must be in place before
    // QApplication picks its platform plugin.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kb::installPaintCachingStyle(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

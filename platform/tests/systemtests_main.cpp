// The platform tests need a QApplication (widgets, local sockets), and the
// window-registry tests start this same binary as a second program.
#include "platform/tests/registryhelper.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], kb::test::kRegistryHelperArgument) == 0)
        return kb::test::runRegistryHelper(argc, argv);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

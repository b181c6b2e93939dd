// The main() of the test programs that need a QApplication: windows, local
// sockets, fonts, PDF writing and report previews. Offscreen unless the
// environment names another platform.
#include "common/programstart.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const auto app = kb::makeWindowApplication(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Checks that the application path and the system settings survive a write and a read, what comes
 * back before anything is stored, and that an environment variable overrides the stored path. Each
 * test gets its own settings folder and starts without that variable; the fixture puts the
 * variable back afterwards.
 */
#include "platform/installsettings.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The settings are redirected into a temporary folder so that the tests never
// touch the user's real settings.
class InstallSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_dir.path() + "/sys");
        m_savedEnv = qgetenv("KERBORA_APPLICATION_PATH");
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // flag is what tells TearDown whether to restore or to unset.
        m_hadEnv = qEnvironmentVariableIsSet("KERBORA_APPLICATION_PATH");
        qunsetenv("KERBORA_APPLICATION_PATH");
    }
    void TearDown() override
    {
        if (m_hadEnv)
            qputenv("KERBORA_APPLICATION_PATH", m_savedEnv);
        else
            qunsetenv("KERBORA_APPLICATION_PATH");
    }

    QTemporaryDir m_dir;
    QByteArray m_savedEnv;
    bool m_hadEnv = false;
};

TEST_F(InstallSettingsTest, ApplicationPathRoundTripAndEnvironmentOverride)
{
    EXPECT_EQ(kb::readApplicationPathSetting(), std::nullopt);

    ASSERT_TRUE(kb::writeApplicationPathSetting("/opt/ケルボラ/"));
    EXPECT_EQ(kb::readApplicationPathSetting(), std::optional<QString>("/opt/ケルボラ/"));

    qputenv("KERBORA_APPLICATION_PATH", "/srv/other");
    EXPECT_EQ(kb::readApplicationPathSetting(), std::optional<QString>("/srv/other"));
    // Set but empty still wins: that is how a test says "no install folder".
    qputenv("KERBORA_APPLICATION_PATH", "");
    EXPECT_EQ(kb::readApplicationPathSetting(), std::optional<QString>(""));
}

TEST_F(InstallSettingsTest, SystemSettingsFallBackToTheDefault)
{
    // The second argument comes back only while nothing is stored: 42 here, 7 after the write.
    EXPECT_EQ(kb::readSystemSetting("Voice", 42).toInt(), 42);
    ASSERT_TRUE(kb::writeSystemSetting("Voice", 7));
    EXPECT_EQ(kb::readSystemSetting("Voice", 42).toInt(), 7);
}

} // namespace

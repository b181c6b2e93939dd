/*
 * Reads and writes settings through QSettings objects opened anew in each call under the same
 * names, so the functions share one store. The application path is one key in it, which an
 * environment variable overrides on reading.
 */
#include "platform/installsettings.h"

#include <QSettings>

namespace kb {

namespace {

const char kApplicationPathKey[] = "ApplicationPath";

} // namespace

std::optional<QString> readApplicationPathSetting()
{
    // A variable set to an empty value counts too: the result is then an empty string, not
    // nullopt.
    if (qEnvironmentVariableIsSet("KERBORA_APPLICATION_PATH"))
        return qEnvironmentVariable("KERBORA_APPLICATION_PATH");
    QSettings settings(QStringLiteral("KORVEL"), QStringLiteral("ケルボラ"));
    const QVariant value = settings.value(QLatin1String(kApplicationPathKey));
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

bool writeApplicationPathSetting(const QString &folder)
{
    return writeSystemSetting(QLatin1String(kApplicationPathKey), folder);
}

QVariant readSystemSetting(const QString &key, const QVariant &defaultValue)
{
    QSettings settings(QStringLiteral("KORVEL"), QStringLiteral("ケルボラ"));
    return settings.value(key, defaultValue);
}

bool writeSystemSetting(const QString &key, const QVariant &value)
{
    QSettings settings(QStringLiteral("KORVEL"), QStringLiteral("ケルボラ"));
    if (!settings.isWritable())
        return false;
    settings.setValue(key, value);
    // Writes now, so that status() can report a failed write.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString systemSettingsFile()
{
    return QSettings(QStringLiteral("KORVEL"), QStringLiteral("ケルボラ")).fileName();
}

} // namespace kb

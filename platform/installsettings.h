#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace kb {

// The machine-wide settings of the installation (organisation "KORVEL",
// application "ケルボラ"): the install folder and a few system values.

// The stored install folder, exactly as stored (no slash added, nothing cut).
// The environment variable KERBORA_APPLICATION_PATH, when set (even empty),
// takes the place of the stored value. std::nullopt when nothing is stored.
std::optional<QString> readApplicationPathSetting();

// Stores the install folder. Returns false when the settings cannot be written.
bool writeApplicationPathSetting(const QString &folder);

// Any other value of the same settings; defaultValue when it is missing.
QVariant readSystemSetting(const QString &key, const QVariant &defaultValue = QVariant());

// Stores a value of the same settings. Returns false when they cannot be written.
bool writeSystemSetting(const QString &key, const QVariant &value);

// The file that holds these settings (where there is one: on Windows they
// live in the registry), whether or not it exists yet.
QString systemSettingsFile();

} // namespace kb

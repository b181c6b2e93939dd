#pragma once

#include "common/apppaths.h"
#include "launcher/launcherstate.h"
#include "launcher/startup.h"
#include "platform/windowregistry.h"
#include "platform/messageservice.h"
#include "platform/processes.h"
#include "testsupport/programenv.h"
#include "testsupport/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace kb::test {

// The launcher's start-up as the program runs it: its caption announced
// through registry first, then the start-up.
inline std::optional<launcher::StartupResult> startLauncher(WindowRegistry &registry)
{
    if (!announceSingleInstance(registry, launcher::launcherCopy()))
        return std::nullopt;
    return launcher::runStartup();
}

// A fresh installation with the message boxes scripted, the program's end
// observed instead of done, and the start requests recorded.
class LauncherEnv : public ScriptedProgram
{
public:
    explicit LauncherEnv(const QDate &month = QDate(2025, 3, 1), TestInstall::Content content = TestInstall::Empty)
    {
        ProcessRecorder::setRecording(true);
        ProcessRecorder::clear();
        install = std::make_unique<TestInstall>(month, content);
        GetApplicationPath();
    }
    ~LauncherEnv()
    {
        ProcessRecorder::setRecording(false);
        ProcessRecorder::clear();
    }

    // Rewrites 環境設定.INI with exactly these lines.
    void writeEnvIni(const QString &text) const
    {
        QFile file(install->envIniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    void addInstitution(const QDate &month, qint64 id, const QString &name) const
    {
        Database db = install->openMonth(month);
        db.exec(QStringLiteral("INSERT INTO [M_機関] ([機関ID],[施術者名]) VALUES (?,?)"), id, name);
    }

    // The launcher's state for the installation's current month, institution 1.
    launcher::LauncherState state() const
    {
        launcher::LauncherState s;
        const AppPaths &p = appPaths();
        s.installFolder = p.InstallFolder;
        s.envIniPath = p.EnvIniPath;
        s.versionIniPath = p.VersionIniPath;
        s.dataFolder = p.DataFolder;
        s.reportsFolder = p.ReportsFolder;
        s.currentMonthFolder = install->month().toString(QStringLiteral("yyyyMM"));
        s.currentMonth = install->month().toString(QStringLiteral("yyyy/MM/dd"));
        s.currentInstitutionId = QStringLiteral("1");
        return s;
    }

    std::unique_ptr<TestInstall> install;
};

} // namespace kb::test

#pragma once

// The built programs and the set-up tool, each started as a process of its
// own on a demo installation and a home of the test's own, with no runtime
// folder named: they register in that home's cache, where the test looks too.

#include "platform/registryfolders.h"
#include "platform/tests/registryhome.h"
#include "platform/windowregistry.h"
#include "testsupport/testsupport.h"

#include <QDate>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace kb::test {

inline constexpr int StartLimitMs = 120000; // under the sanitizers on a busy machine
inline constexpr int EndLimitMs = 30000;

// What a finished process said and how it ended.
struct Outcome
{
    int exitCode = -1;
    QString output; // standard output and error
};

class ProgramsOnAHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(home.isValid());
        registryHome.emplace(home.path());
    }

    void TearDown() override
    {
        for (auto &process : running) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
        registryHome.reset();
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"),
                   (applicationPath.isEmpty() ? install.root() : applicationPath) + u'/');
        return env;
    }

    QProcess *start(const char *program, const QStringList &arguments = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment());
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(program), arguments);
        running.push_back(std::move(process));
        return running.back().get();
    }

    static Outcome finish(QProcess *process, int limitMs = StartLimitMs)
    {
        process->waitForFinished(limitMs);
        Outcome outcome;
        outcome.output = QString::fromUtf8(process->readAll());
        outcome.exitCode = process->state() == QProcess::NotRunning && process->exitStatus() == QProcess::NormalExit
                               ? process->exitCode()
                               : -1;
        return outcome;
    }

    Outcome checkClosed()
    {
        return finish(start("kerbora-setup", {QStringLiteral("--check-closed"), install.root()}));
    }

    // Starts program beside the stopped process holder that holds the lock
    // of its registration: it refuses, naming that process.
    void expectRefusedBesideStoppedHolder(const char *program, qint64 holder)
    {
        const Outcome second = finish(start(program));
        EXPECT_GT(second.exitCode, 0) << program << qPrintable(second.output);
        EXPECT_TRUE(second.output.contains(QStringLiteral(
            "message: ロードエラー: 起動中のプログラムを記録するファイルを、停止しているプロセスが使用しています。")))
            << program << qPrintable(second.output);
        EXPECT_TRUE(second.output.contains(QStringLiteral("プロセス番号：%1").arg(holder)))
            << program << qPrintable(second.output);
    }

    // The socket file of caption in the registry folders, or empty.
    QString socketFile(const QString &caption) const
    {
        for (const QString &folder : kb::lookFolders()) {
            const QString path = folder + u'/' + WindowRegistry::socketName(install.root(), caption);
            if (QFileInfo::exists(path))
                return path;
        }
        return {};
    }

    TestInstall install{QDate(2024, 9, 1), TestInstall::Demo};
    QTemporaryDir home;
    std::optional<RegistryHome> registryHome;
    std::vector<std::unique_ptr<QProcess>> running;
    QString applicationPath; // the installation as the programs are given it, where not by its path
};

} // namespace kb::test

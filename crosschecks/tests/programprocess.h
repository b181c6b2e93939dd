#pragma once

// A program of the build started as a process of its own on a demo
// installation, worked by its scripted input (common/scriptedinput.h), with
// its error output read line by line as it comes.

#include "testsupport/testsupport.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace kb::test {

template<typename Param>
class ProgramProcessTest : public ::testing::TestWithParam<Param>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(install.isValid()) << qPrintable(install.error());
        ASSERT_TRUE(temp.isValid());
        ASSERT_TRUE(installReportTemplates(QStringLiteral(KERBORA_SOURCE_DIR), install.reportsFolder()));
    }

    void TearDown() override
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Starts the program with the scripted input `input`, its temporary
    // folder the test's own and no printer, whatever the machine has; its
    // boxes real ones, or answered by script.
    void start(const char *program, const QString &input, bool scriptedBoxes,
               const QProcessEnvironment &more = QProcessEnvironment())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (scriptedBoxes)
            env.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"));
        env.insert(QStringLiteral("KERBORA_SCRIPTED_INPUT"), input);
        env.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), install.root() + u'/');
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        env.insert(QStringLiteral("CUPS_SERVER"), temp.filePath(QStringLiteral("no-printer")));
        env.insert(more);
        process.setProcessEnvironment(env);
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(KERBORA_PROGRAM_DIR "/") + QString::fromUtf8(program));
    }

    // Reads the error output up to a line `wanted` takes; false when the
    // program ended or the time ran out first.
    bool readUntil(const std::function<bool(const QString &)> &wanted, const QDeadlineTimer &limit)
    {
        return readLinesUntil(process, lines, wanted, limit);
    }

    // Waits for the end; then what the program wrote last is read too.
    bool waitForEnd(int ms)
    {
        if (!process.waitForFinished(ms))
            return false;
        lines.append(QString::fromUtf8(process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts));
        return true;
    }

    QString output() const { return lines.join(u'\n'); }

    TestInstall install{QDate(2024, 10, 1), TestInstall::Demo};
    QTemporaryDir temp;
    QProcess process;
    QStringList lines; // the error output read so far
};

} // namespace kb::test

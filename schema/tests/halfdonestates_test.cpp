// What a command stopped half way leaves, tried rather than assumed: a mark
// left empty by a kill says nothing changed; a command stopped with Ctrl+Z is
// named with its process and state by everyone it keeps out, and the line
// they print runs as printed once it is ended; a replacement run with the
// installation's own tool prints a line that still runs once that tool has
// moved with the old installation; and the guard every writer holds keeps
// every other writer and every program out for the writer's whole run.

#include "common/halfdone.h"
#include "common/installationguard.h"
#include "common/programs.h"
#include "common/updatemark.h"
#include "platform/heldfile.h"
#include "schema/setup/practicecopy.h"
#include "schema/setup/setup.h"
#include "schema/tests/stoppedruns.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

using kb::test::endProcess;
using kb::test::stoppedAt;

class HalfDoneStates : public kb::test::InstalledFolder
{
protected:
    std::pair<int, QString> tool(const QStringList &arguments) const { return kb::test::runTool(env, arguments); }
};

// An updater killed as it made its mark leaves it empty: no change was
// made, so nothing refuses, and the next update takes it as its own.
TEST_F(HalfDoneStates, anEmptyUpdateMarkNoOneHoldsSaysNothingChanged)
{
    const QString mark = kb::updateMarkPath(root);
    for (const QByteArray &left : {QByteArray(), QByteArray("{\"updater\":\"/opt/ケル")}) {
        SCOPED_TRACE(left.toStdString());
        {
            QFile file(mark);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(left);
        }
        EXPECT_FALSE(kb::updateMark(root));
        EXPECT_FALSE(kb::installationInUse(root)) << qPrintable(kb::installationInUse(root).value_or(QString()));
        const auto [code, said] = tool({QStringLiteral("--check-closed"), root});
        EXPECT_EQ(code, 0) << qPrintable(said);
        kb::UpdateMarkHold hold;
        EXPECT_EQ(hold.take(root, QStringLiteral("/opt/ケルボラ改版"), true), kb::UpdateMarkHold::Taken::Fresh);
        hold.drop();
        EXPECT_FALSE(QFileInfo::exists(mark));
    }
    // The same of a put-back's or a replacement's journal: the next command
    // that changes the installation removes it and goes on.
    for (const QString &journal : {kb::putBackJournalPath(root), kb::forceJournalPath(root)}) {
        SCOPED_TRACE(journal.toStdString());
        {
            QFile file(journal);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        EXPECT_FALSE(kb::halfDoneCommand(root));
        EXPECT_EQ(tool({QStringLiteral("--check-closed"), root}).first, 0);
        const auto [code, said] = tool({QStringLiteral("--refresh-work"), root});
        EXPECT_EQ(code, 0) << qPrintable(said);
        EXPECT_FALSE(QFileInfo::exists(journal));
    }
}

// A put-back stopped with Ctrl+Z after its journal is named with its process
// and its state by every command it keeps out, the programs' check too; once
// it is ended, the line the check prints undoes it, run in a new shell.
TEST_F(HalfDoneStates, aStoppedPutBackIsNamedWithItsProcessAndItsLineRunsOnceItIsEnded)
{
    const QString copy = parent.path() + QStringLiteral("/copy");
    ASSERT_EQ(tool({QStringLiteral("--copy-away"), copy, root}).first, 0);
    const QByteArray month = kb::test::sumOf(root + QStringLiteral("/Data/202410/ケルボラ.dat"));
    for (const QString &point : {QStringLiteral("put-back-journal"), QStringLiteral("put-back-aside")}) {
        SCOPED_TRACE(point.toStdString());
        const qint64 pid = stoppedAt(env, point, {QStringLiteral("--put-back"), copy, root});
        ASSERT_GT(pid, 0);
        const auto ended = qScopeGuard([pid] { endProcess(pid); });
        const QString named = QStringLiteral("プロセス番号：%1（kerbora-setup）、停止しています。kill -CONT %1 で再開するか、kill -9 %1 で終了してください")
                                  .arg(pid);
        const std::optional<kb::HalfDoneCommand> halfDone = kb::halfDoneCommand(root);
        ASSERT_TRUE(halfDone);
        EXPECT_TRUE(halfDone->running);
        EXPECT_TRUE(halfDone->stopped);
        for (const QStringList &arguments :
             {QStringList{QStringLiteral("--check-closed"), root}, QStringList{QStringLiteral("--recover"), root},
              QStringList{QStringLiteral("--refresh-work"), root}}) {
            const auto [code, said] = tool(arguments);
            EXPECT_EQ(code, 1) << qPrintable(said);
            EXPECT_TRUE(said.contains(named)) << qPrintable(arguments.first() + u' ' + said);
        }
        const std::optional<QString> inUse = kb::installationInUse(root);
        ASSERT_TRUE(inUse);
        EXPECT_TRUE(inUse->contains(QString::number(pid))) << qPrintable(*inUse);

        endProcess(pid);
        const auto [code, said] = tool({QStringLiteral("--check-closed"), root});
        EXPECT_EQ(code, 1) << qPrintable(said);
        const QStringList lines = kb::test::printedCommands(said);
        ASSERT_EQ(lines.size(), 1) << qPrintable(said);
        const auto [undoCode, undone] = kb::test::runInNewShell(lines.first(), home.path(), settings.path());
        EXPECT_EQ(undoCode, 0) << qPrintable(undone);
        EXPECT_FALSE(kb::halfDoneCommand(root));
        EXPECT_EQ(kb::test::sumOf(root + QStringLiteral("/Data/202410/ケルボラ.dat")), month);
        EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));
        EXPECT_EQ(tool({QStringLiteral("--check-closed"), root}).first, 0);
    }
}

// --force run with the installation's own Exe/kerbora-setup and killed once
// the old installation is set aside: the tool went with it, and the line
// every refusal prints names it there, and runs.
TEST_F(HalfDoneStates, aReplacementByTheInstallationsOwnToolPrintsALineThatRunsFromWhereTheToolWent)
{
    const QString own = root + QStringLiteral("/Exe/kerbora-setup");
    ASSERT_TRUE(QFile::copy(QStringLiteral(KERBORA_SETUP_EXE), own));
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    kb::test::StoppingProgram ownTool;
    ownTool.program = own;
    ASSERT_TRUE(kb::test::killedAt(env, QStringLiteral("force-set-aside"),
                                   {QStringLiteral("--no-register"), QStringLiteral("--force"), root}, ownTool));
    ASSERT_FALSE(QFileInfo::exists(own));

    const auto [code, said] = tool({QStringLiteral("--check-closed"), root});
    EXPECT_EQ(code, 1) << qPrintable(said);
    const QStringList lines = kb::test::printedCommands(said);
    ASSERT_EQ(lines.size(), 1) << qPrintable(said);
    EXPECT_TRUE(lines.first().contains(QStringLiteral("-置き換え前-"))) << qPrintable(lines.first());
    const auto [undoCode, undone] = kb::test::runInNewShell(lines.first(), home.path(), settings.path());
    EXPECT_EQ(undoCode, 0) << qPrintable(undone);
    EXPECT_TRUE(QFileInfo::exists(own));
    EXPECT_FALSE(kb::halfDoneCommand(root));
    EXPECT_TRUE(QDir(parent.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                    .filter(QStringLiteral(".kerbora-"))
                    .isEmpty());
}

// The guard a writer holds keeps every other writer and every program's
// start out for its whole run, naming it; one a kill left is no one's, and
// the next writer takes it over and removes it.
TEST_F(HalfDoneStates, theGuardKeepsOthersOutForTheWritersWholeRun)
{
    const QString copy = parent.path() + QStringLiteral("/copy");
    ASSERT_EQ(tool({QStringLiteral("--copy-away"), copy, root}).first, 0);
    // Stopped after its journal: the guard and the journal are both held.
    const qint64 pid = stoppedAt(env, QStringLiteral("put-back-journal"), {QStringLiteral("--put-back"), copy, root});
    ASSERT_GT(pid, 0);
    {
        const auto ended = qScopeGuard([pid] { endProcess(pid); });
        const std::optional<QString> writer = kb::writerAtWork(root, true);
        ASSERT_TRUE(writer);
        EXPECT_TRUE(writer->contains(QStringLiteral("kerbora-setup --put-back"))) << qPrintable(*writer);
        EXPECT_TRUE(writer->contains(QStringLiteral("kill -CONT %1").arg(pid))) << qPrintable(*writer);
        kb::InstallationGuard second;
        const std::optional<QString> refused = second.take(root, QStringLiteral("kerbora-setup --refresh-work"));
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->endsWith(QStringLiteral("何も変更していません。"))) << qPrintable(*refused);
    }
    // Killed: the guard it left is no one's.
    EXPECT_FALSE(kb::writerAtWork(root, true));
    ASSERT_TRUE(QFileInfo::exists(kb::installationGuardPath(root)));
    const auto [code, said] = tool({QStringLiteral("--recover"), root});
    EXPECT_EQ(code, 0) << qPrintable(said);
    EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));

    // Held here: a writer's own look is no refusal, another's is.
    kb::InstallationGuard guard;
    ASSERT_FALSE(guard.take(root, QStringLiteral("kerbora-setup --refresh-work")));
    EXPECT_FALSE(kb::writerAtWork(root, false));
    const auto [busyCode, busy] = tool({QStringLiteral("--refresh-work"), root});
    EXPECT_EQ(busyCode, 1) << qPrintable(busy);
    EXPECT_TRUE(busy.contains(QStringLiteral("を kerbora-setup --refresh-work が変更しています"))) << qPrintable(busy);
    guard.release();
    EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));
}

} // namespace

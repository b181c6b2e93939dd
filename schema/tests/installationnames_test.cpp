// One installation, however it is named: its path, a link to it, a link to
// its parent, a trailing "/", a path relative to where the tool runs, and a
// second mount of it (where the machine lets a test mount). Every command of
// the set-up tool and the updater's database part acts on it, or refuses,
// exactly as through its path; every guard, journal and mark is found
// through any of the names.

#include "common/halfdone.h"
#include "common/installationguard.h"
#include "common/programs.h"
#include "common/updatemark.h"
#include "platform/heldfile.h"
#include "platform/processes.h"
#include "platform/windowregistry.h"
#include "schema/setup/practicecopy.h"
#include "schema/setup/setup.h"
#include "schema/tests/stoppedruns.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kb::test::entriesOf;

const QString SetupTool = QStringLiteral(KERBORA_SETUP_EXE);
const QString Updater = QStringLiteral(KERBORA_UPDATER_EXE);

// A command of the installation: its program and its words before the
// installation's name.
struct Command
{
    QString program;
    QStringList arguments;
};

// The names an installation at parent/install is reached by, each with the
// folder the tool runs in.
struct Name
{
    QString label;
    QString given;
    QString workingFolder;
};

// A second mount of the installation, where this machine lets the test make
// one (as root, with mount rights): unmounted when it goes.
class BindMount
{
public:
    BindMount(const QString &source, const QString &target)
        : m_target(target)
    {
#ifdef Q_OS_LINUX
        if (::geteuid() == 0 && QDir().mkpath(target)
            && ::mount(QFile::encodeName(source).constData(), QFile::encodeName(target).constData(), nullptr, MS_BIND,
                       nullptr) == 0)
            m_mounted = true;
#endif
    }
    ~BindMount()
    {
#ifdef Q_OS_LINUX
        if (m_mounted)
            ::umount2(QFile::encodeName(m_target).constData(), MNT_DETACH);
#endif
    }
    bool mounted() const { return m_mounted; }

private:
    QString m_target;
    bool m_mounted = false;
};

class InstallationNames : public kb::test::InstalledFolder
{
protected:
    void SetUp() override
    {
        InstalledFolder::SetUp();
        const QString links = parent.path() + QStringLiteral("/links");
        ASSERT_TRUE(QDir().mkpath(links));
        ASSERT_TRUE(QFile::link(root, links + QStringLiteral("/リンク")));
        ASSERT_TRUE(QFile::link(parent.path(), links + QStringLiteral("/親")));
        names = {
            {QStringLiteral("path"), root, QDir::tempPath()},
            {QStringLiteral("link"), links + QStringLiteral("/リンク"), QDir::tempPath()},
            {QStringLiteral("linked parent"), links + QStringLiteral("/親/install"), QDir::tempPath()},
            {QStringLiteral("trailing slash"), root + u'/', QDir::tempPath()},
            {QStringLiteral("relative"), QStringLiteral("install"), parent.path()},
            {QStringLiteral("link with a space"), links + QStringLiteral("/my link"), QDir::tempPath()},
        };
        ASSERT_TRUE(QFile::link(root, links + QStringLiteral("/my link")));
        mount = std::make_unique<BindMount>(root, parent.path() + QStringLiteral("/mounted"));
        if (mount->mounted())
            names.append({QStringLiteral("second mount"), parent.path() + QStringLiteral("/mounted"), QDir::tempPath()});
    }

    // The command run as a practice runs it, given the installation by name.
    std::pair<int, QString> run(const Command &command, const Name &name) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(name.workingFolder);
        p.start(command.program, command.arguments + QStringList{name.given});
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    std::pair<int, QString> tool(const Name &name, const QStringList &arguments) const
    {
        return run({SetupTool, arguments}, name);
    }

    // The updater's window run, as a practice starts it from the update's
    // folder (System/ beside it, whose Exe/ holds UpdatedFile) with the
    // installation's path setting given by name: the window worked by `input`,
    // its boxes answered as they offer, all it said.
    std::pair<int, QString> windowRun(const Name &name, const QStringList &input)
    {
        const QString updater = update.path() + QStringLiteral("/ケルボラ改版");
        if (!QFileInfo::exists(updater)) {
            for (const char *folder : {"/System/Exe", "/System/Reports/データ"})
                EXPECT_TRUE(QDir().mkpath(update.path() + QString::fromUtf8(folder)));
            EXPECT_TRUE(QFile::copy(Updater, updater));
            QFile updated(update.path() + QStringLiteral("/System/Exe/") + UpdatedFile);
            EXPECT_TRUE(updated.open(QIODevice::WriteOnly));
        }
        QProcessEnvironment window = env;
        window.insert(QStringLiteral("KERBORA_APPLICATION_PATH"), name.given);
        window.insert(QStringLiteral("KERBORA_SCRIPTED_MESSAGES"), QStringLiteral("1"));
        window.insert(QStringLiteral("KERBORA_SCRIPTED_INPUT"), input.join(u'|'));
        window.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess p;
        p.setProcessEnvironment(window);
        p.setWorkingDirectory(name.workingFolder);
        p.start(updater, {});
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }
    static inline const QString UpdatedFile = QStringLiteral("更新済み.txt");

    QList<Name> names;
    std::unique_ptr<BindMount> mount;
    QTemporaryDir update;
};

TEST_F(InstallationNames, everyNameIsTheSameFolderAndTheSameKey)
{
    for (const Name &name : std::as_const(names)) {
        SCOPED_TRACE(name.label.toStdString());
        const QString given =
            QDir::isAbsolutePath(name.given) ? name.given : name.workingFolder + u'/' + name.given;
        EXPECT_EQ(kb::WindowRegistry::socketName(given, QStringLiteral("受療者票")),
                  kb::WindowRegistry::socketName(root, QStringLiteral("受療者票")));
        if (name.label != QStringLiteral("second mount")) {
            EXPECT_EQ(kb::folderPath(given), root);
        }
    }
}

// With a program of the installation running (registered through its path),
// every writing command given any name refuses and changes nothing, the
// updater's migration of the month databases too, and so does the updater's
// window run given the name as its path setting; with none, each goes ahead.
TEST_F(InstallationNames, everyCommandMeetsTheRunningProgramsThroughEveryName)
{
    int argc = 1;
    char program[] = "schema_setup_test";
    char *argv[] = {program, nullptr};
    QCoreApplication app(argc, argv);
    const QString work = root + QStringLiteral("/Exe/Work.mdb");
    const QString month = root + QStringLiteral("/Data/202410/ケルボラ.dat");
    const QByteArray workBefore = kb::test::sumOf(work);
    const QByteArray monthBefore = kb::test::sumOf(month);
    const QList<Command> writers = {
        {SetupTool, {QStringLiteral("--check-closed")}},
        {SetupTool, {QStringLiteral("--refresh-work")}},
        {SetupTool, {QStringLiteral("--copy-away"), parent.path() + QStringLiteral("/copy")}},
        {SetupTool, {QStringLiteral("--no-register"), QStringLiteral("--force")}},
        {Updater, {QStringLiteral("--databases")}},
    };
    {
        kb::WindowRegistry sheet;
        ASSERT_TRUE(sheet.announce(root, QStringLiteral("受療者票")));
        for (const Name &name : std::as_const(names)) {
            SCOPED_TRACE(name.label.toStdString());
            // A second mount is named as given: it is no link to follow.
            const QString folder = name.label == QStringLiteral("second mount") ? name.given : root;
            for (const Command &command : writers) {
                const auto [code, said] = run(command, name);
                EXPECT_EQ(code, 1) << qPrintable(command.arguments.first() + u' ' + said);
                EXPECT_TRUE(said.contains(QStringLiteral("受療者票（%1）を閉じてから").arg(folder))) << qPrintable(said);
            }
            // The window's 更新開始 is refused in a box, and 終了 ends it.
            const auto [windowCode, shown] = windowRun(name, {QStringLiteral("Cmd_開始"), QStringLiteral("Cmd_Esc")});
            EXPECT_EQ(windowCode, 0) << qPrintable(shown);
            EXPECT_TRUE(shown.contains(QStringLiteral("message: 更新プログラム実行不可: ケルボラ 更新プログラムを実行できません。 / "
                                                      "受療者票（%1）を閉じてから")
                                           .arg(folder)))
                << qPrintable(shown);
            EXPECT_FALSE(shown.contains(QStringLiteral("更新プログラム完了"))) << qPrintable(shown);
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Exe/") + UpdatedFile));
            EXPECT_EQ(kb::test::sumOf(work), workBefore);
            EXPECT_EQ(kb::test::sumOf(month), monthBefore);
            EXPECT_FALSE(QFileInfo::exists(parent.path() + QStringLiteral("/copy")));
            EXPECT_TRUE(entriesOf(parent.path()).filter(QStringLiteral("置き換え前")).isEmpty());
            EXPECT_FALSE(QFileInfo::exists(kb::updateMarkPath(root)));
        }
    }
    for (const Name &name : std::as_const(names)) {
        SCOPED_TRACE(name.label.toStdString());
        const QString folder = name.label == QStringLiteral("second mount") ? name.given : root;
        const auto [code, said] = tool(name, {QStringLiteral("--check-closed")});
        EXPECT_EQ(code, 0) << qPrintable(said);
        const auto [refreshCode, refreshed] = tool(name, {QStringLiteral("--refresh-work")});
        EXPECT_EQ(refreshCode, 0) << qPrintable(refreshed);
        EXPECT_TRUE(refreshed.contains(QStringLiteral("%1 の作業用データベース").arg(folder))) << qPrintable(refreshed);
        const auto [updateCode, updated] = run({Updater, {QStringLiteral("--databases")}}, name);
        EXPECT_EQ(updateCode, 0) << qPrintable(updated);
        EXPECT_TRUE(updated.contains(QStringLiteral("データベース 更新中(%1/Data/202410)").arg(folder))) << qPrintable(updated);
        // The window run migrates and copies the update's files in.
        const auto [windowCode, shown] = windowRun(name, {QStringLiteral("Cmd_開始")});
        EXPECT_EQ(windowCode, 0) << qPrintable(shown);
        EXPECT_TRUE(shown.contains(QStringLiteral("message: 更新プログラム完了: ケルボラ 更新プログラムが　完了しました。")))
            << qPrintable(shown);
        EXPECT_TRUE(QFile::remove(root + QStringLiteral("/Exe/") + UpdatedFile)) << qPrintable(shown);
        // Nothing of the guard or the mark is left behind.
        EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));
        EXPECT_FALSE(QFileInfo::exists(kb::updateMarkPath(root)));
    }
}

// The updater's database part killed, or stopped with Ctrl+Z, once its mark
// is whole and held, through one name, is met by the next command through
// another. A stopped one is named with its process and the lines that
// resume or end it; a killed one's mark gives the line that runs the update
// again. That line runs as printed in a new shell, the update ends, and
// nothing of it is left.
TEST_F(InstallationNames, anUpdaterStoppedAtItsMarkIsMetThroughEveryOtherName)
{
    const QString point = QStringLiteral("update-marked");
    const QRegularExpression againLine(QStringLiteral("（('[^']*' --databases '[^']*')）"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        // Stopped through each name, met through the path; stopped through
        // the path, met through the last name (a second mount where there is one).
        const Name &through = names.at(i);
        const Name &other = i == 0 ? names.last() : names.first();
        kb::test::StoppingProgram updater{Updater, QStringLiteral("KERBORA_UPDATE_STOP_AT"), through.workingFolder};
        const QStringList databases = {QStringLiteral("--databases"), through.given};
        {
            SCOPED_TRACE(("killed through " + through.label + ", met through " + other.label).toStdString());
            ASSERT_TRUE(kb::test::killedAt(env, point, databases, updater));
            const auto [code, said] = tool(other, {QStringLiteral("--check-closed")});
            EXPECT_EQ(code, 1) << qPrintable(said);
            EXPECT_TRUE(said.contains(QStringLiteral("更新が途中で止まっています"))) << qPrintable(said);
            const QRegularExpressionMatch line = againLine.match(said);
            ASSERT_TRUE(line.hasMatch()) << qPrintable(said);
            const auto [againCode, again] = kb::test::runInNewShell(line.captured(1), home.path(), settings.path());
            EXPECT_EQ(againCode, 0) << qPrintable(line.captured(1) + u'\n' + again);
        }
        EXPECT_EQ(tool(other, {QStringLiteral("--check-closed")}).first, 0);
        EXPECT_FALSE(QFileInfo::exists(kb::updateMarkPath(root)));
        EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));
        {
            SCOPED_TRACE(("stopped through " + through.label + ", met through " + other.label).toStdString());
            const qint64 pid = kb::test::stoppedAt(env, point, databases, updater);
            ASSERT_GT(pid, 0);
            const auto ended = qScopeGuard([pid] { kb::test::endProcess(pid); });
            const QString named = QStringLiteral("kill -CONT %1 で再開するか、kill -9 %1 で終了してください").arg(pid);
            for (const Command &command : {Command{SetupTool, {QStringLiteral("--check-closed")}},
                                           Command{SetupTool, {QStringLiteral("--refresh-work")}},
                                           Command{Updater, {QStringLiteral("--databases")}}}) {
                const auto [code, said] = run(command, other);
                EXPECT_EQ(code, 1) << qPrintable(said);
                EXPECT_TRUE(said.contains(QStringLiteral("プロセス番号：%1（ケルボラ改版）").arg(pid))) << qPrintable(said);
                EXPECT_TRUE(said.contains(named)) << qPrintable(said);
            }
            // The line that resumes it, as printed: the update goes on to its end.
            const auto [resumeCode, resumed] =
                kb::test::runInNewShell(QStringLiteral("kill -CONT %1").arg(pid), home.path(), settings.path());
            EXPECT_EQ(resumeCode, 0) << qPrintable(resumed);
            for (int tries = 0; tries < 600 && kb::processLives(pid); ++tries)
                QThread::msleep(50);
            EXPECT_FALSE(kb::processLives(pid));
        }
        EXPECT_EQ(tool(other, {QStringLiteral("--check-closed")}).first, 0);
        EXPECT_FALSE(QFileInfo::exists(kb::updateMarkPath(root)));
        EXPECT_FALSE(QFileInfo::exists(kb::installationGuardPath(root)));
    }
}

// A replacement stopped half way through one name is met through every
// other: the check refuses with the one line that finishes it, and that
// line, run as printed in a new shell, does.
TEST_F(InstallationNames, aStoppedReplacementIsFoundThroughEveryName)
{
    const QStringList force = {QStringLiteral("--no-register"), QStringLiteral("--force"), QStringLiteral("--month"),
                               QStringLiteral("202411")};
    const QString recoverLine = QStringLiteral("'%1' --recover '%2'").arg(QStringLiteral(KERBORA_SETUP_EXE), root);
    for (const QString &point : {QStringLiteral("force-listed"), QStringLiteral("force-set-aside"), QStringLiteral("force-in-place")}) {
        for (const Name &name : std::as_const(names)) {
            SCOPED_TRACE((point + u' ' + name.label).toStdString());
            // The second mount shows the folder it was made of, which the
            // replacement sets aside: its guard names the journal.
            QStringList arguments = force;
            arguments.append(names.at(1).given); // stopped through the link
            ASSERT_TRUE(kb::test::killedAt(env, point, arguments));
            const auto [code, said] = tool(name, {QStringLiteral("--check-closed")});
            EXPECT_EQ(code, 1) << qPrintable(said);
            EXPECT_EQ(kb::test::printedCommands(said), QStringList{recoverLine}) << qPrintable(said);
            const auto [recoverCode, recovered] = kb::test::runInNewShell(recoverLine, home.path(), settings.path());
            EXPECT_EQ(recoverCode, 0) << qPrintable(recovered);
            EXPECT_FALSE(kb::halfDoneCommand(root));
            // What a finished replacement set aside goes back, for the next round.
            for (const QString &kept : entriesOf(parent.path()).filter(QStringLiteral("install-置き換え前-"))) {
                ASSERT_TRUE(QDir(root).removeRecursively());
                ASSERT_TRUE(QDir().rename(parent.path() + u'/' + kept, root));
                QFile::remove(root + u'/' + QLatin1String(kb::setup::CopyListName));
            }
            EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202410/ケルボラ.dat")));
        }
    }
}

// --force given a link replaces the installation the link names and says so;
// the link stays a link, and the line it prints puts the old one back.
TEST_F(InstallationNames, aReplacementThroughALinkReplacesTheFolderItNames)
{
    const Name &link = names.at(1);
    const auto [code, said] = tool(link, {QStringLiteral("--no-register"), QStringLiteral("--force")});
    ASSERT_EQ(code, 0) << qPrintable(said);
    EXPECT_TRUE(said.startsWith(QStringLiteral("%1 は %2 へのリンクです。%2 について実行しました。").arg(link.given, root)))
        << qPrintable(said);
    EXPECT_TRUE(QFileInfo(link.given).isSymLink());
    const QStringList kept = entriesOf(parent.path()).filter(QStringLiteral("install-置き換え前-"));
    ASSERT_EQ(kept.size(), 1) << qPrintable(said);
    EXPECT_TRUE(said.contains(parent.path() + u'/' + kept.first())) << qPrintable(said);
    EXPECT_TRUE(QFileInfo::exists(parent.path() + u'/' + kept.first() + QStringLiteral("/Data/202410/ケルボラ.dat")));
    const QStringList lines = kb::test::printedCommands(said);
    ASSERT_EQ(lines.size(), 1) << qPrintable(said);
    const auto [backCode, back] = kb::test::runInNewShell(lines.first(), home.path(), settings.path());
    EXPECT_EQ(backCode, 0) << qPrintable(back);
}

// A put-back into the installation given by a link works as through its path.
TEST_F(InstallationNames, aPutBackThroughALinkWorks)
{
    const Name &link = names.at(1);
    const QString copy = parent.path() + QStringLiteral("/copy");
    const auto [copyCode, copied] = tool(link, {QStringLiteral("--copy-away"), copy});
    ASSERT_EQ(copyCode, 0) << qPrintable(copied);
    const auto [code, said] = tool(link, {QStringLiteral("--put-back"), copy});
    EXPECT_EQ(code, 0) << qPrintable(said);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/Data/202410/ケルボラ.dat")));
}

} // namespace
